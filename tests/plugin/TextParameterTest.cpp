// Text parameters: the file list of a file path, stepping through a folder by value, the
// texts, the stored form, dropped files and the favourite locations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/MBuffer.h"
#include "io/MFile.h"
#include "kernel/MModule.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MParameterText.h"
#include "support/AlertRecorder.h"

namespace {

// A copy of the text (a const char* would be kept as a pointer to a literal).
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// Takes the length from the buffer, so an empty text gives an empty std::string without looking
// for a terminator.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

class TextParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root = std::filesystem::path(std::getenv("HOME")) / "text-parameter";
    // The file lists are compared by exact count and order, so files left from an earlier run
    // would break them.
    std::filesystem::remove_all(m_Root);
    std::filesystem::create_directories(m_Root);
  }
  // The name may hold several levels, such as "lib/drums", and an empty file list gives an empty
  // folder. Returns the full path for use as a base folder.
  std::string Folder(const std::string& name, const std::vector<std::string>& files) {
    const std::filesystem::path folder = m_Root / name;
    std::filesystem::create_directories(folder);
    for (const std::string& file : files) std::ofstream(folder / file) << "x";
    return folder.string();
  }
  void FileParameter(MParameterText& parameter, const std::string& base, const char* text,
                     const MFileFilterBase* filter = nullptr) {
    // Without a plugin, as most tests here need just the parameter and the disk. Mode 2 makes the
    // text a file path, which is what gives it a file list and a value.
    parameter.SetT(nullptr, "Sample", "Sample", "", MStringT<60>(text), 2, filter);
    parameter.m_BaseFolder = Str(base);
  }
  std::filesystem::path m_Root;
};

// Natural order compares the digits as numbers: a 1, a 2, a 10, b, c. Plain character order would
// put "a 10" before "a 2" and shift the indices used below.
TEST_F(TextParameters, AValueStepsThroughTheFolderInNaturalOrder) {
  const std::string base = Folder("kit", {"c.wav", "a 10.wav", "b.wav", "a 2.wav", "a 1.wav"});
  MParameterText sample;
  FileParameter(sample, base, "a 1.wav");
  EXPECT_EQ(sample.GetParameterEdited(), 0);
  EXPECT_TRUE(sample.SetParameterEdited(0.6));  // 4 × 0.6 = 2.4 → the third file
  EXPECT_EQ(Text(sample.m_Text), "a 10.wav");
  // The value reads back as index / (count - 1), here 2 / 4 = 0.5, and not as the 0.6 that was
  // set.
  EXPECT_EQ(sample.GetParameterEdited(), 0.5);
  EXPECT_EQ(sample.GetParameterProcessing(), 0.5);
  // 4 × 0.55 = 2.2 still leads to index 2. False means that the text did not change.
  EXPECT_FALSE(sample.SetParameterEdited(0.55));  // still the third
  EXPECT_EQ(Text(sample.GetParameterValueText()), "a 10");
  EXPECT_EQ(Text(sample.GetParameterValueTextFrom01(1)), "c");
  // 4 × 0.3 = 1.2 leads to index 1, "a 2". The -5 in the next check is held at the lower end and
  // gives the first file.
  EXPECT_EQ(Text(sample.GetParameterValueTextFrom01(0.3)), "a 2");
  EXPECT_EQ(Text(sample.GetParameterValueTextFrom01(-5)), "a 1");
}

TEST_F(TextParameters, AFileInASubFolderKeepsItsFolderPart) {
  Folder("lib/drums", {"kick.wav", "snare.wav"});
  MParameterText sample;
  FileParameter(sample, (m_Root / "lib").string(), "drums/kick.wav");
  // The files are listed from lib/drums, the folder the text points into, not from the base. The
  // step replaces the file name and leaves "drums/" in front of it.
  EXPECT_TRUE(sample.SetParameterEdited(1));
  EXPECT_EQ(Text(sample.m_Text), "drums/snare.wav");

  // With custom path the text is absolute and keeps its whole folder.
  sample.m_CustomPath = true;
  sample.m_Text = Str((m_Root / "lib/drums/snare.wav").string());
  EXPECT_TRUE(sample.SetParameterEdited(0));
  EXPECT_EQ(Text(sample.m_Text), (m_Root / "lib/drums/kick.wav").string());
}

TEST_F(TextParameters, OneFileNoFileAndAMissingFile) {
  MParameterText one;
  FileParameter(one, Folder("one", {"only.wav"}), "only.wav");
  // With one file, index / (count - 1) would divide by zero; the value is 0 instead.
  EXPECT_EQ(one.GetParameterEdited(), 0);
  // Every value leads to the same single file, so nothing changes and the result is false.
  EXPECT_FALSE(one.SetParameterEdited(0.9));
  EXPECT_EQ(Text(one.m_Text), "only.wav");
  EXPECT_EQ(Text(one.GetParameterValueTextFrom01(0.7)), "only");

  MParameterText none;
  FileParameter(none, Folder("none", {}), "gone.wav");
  EXPECT_EQ(Text(none.GetParameterValueTextFrom01(0.5)), "Undefined");
  // With an empty list there is nothing to step to, so the text keeps naming the file that is
  // gone.
  EXPECT_FALSE(none.SetParameterEdited(0.5));
  EXPECT_EQ(Text(none.m_Text), "gone.wav");

  MParameterText missing;
  FileParameter(missing, Folder("three", {"x.wav", "y.wav", "z.wav"}), "deleted.wav");
  // A text that names no listed file counts as index 0, though the file there is x.wav. The text
  // itself is not replaced by asking.
  EXPECT_EQ(missing.GetCurrentIndex(), 0);
  EXPECT_EQ(missing.GetParameterEdited(), 0);
}

TEST_F(TextParameters, TheFilterDecidesWhatIsListed) {
  // Declared before the parameter that receives its address, so it outlives it.
  MFileFilter wav("wav");
  MParameterText sample;
  FileParameter(sample, Folder("mixed", {"a.wav", "b.txt", "c.wav"}), "a.wav", &wav);
  EXPECT_EQ(sample.GetFileList().GetCount(), 2);
  // Index 1 of the filtered list a.wav, c.wav. Were b.txt counted, the list would hold three
  // files.
  EXPECT_TRUE(sample.SetParameterEdited(1));
  EXPECT_EQ(Text(sample.m_Text), "c.wav");
}

TEST_F(TextParameters, TheListIsBuiltAgainOnlyWhenThePathChanges) {
  const std::string base = Folder("grow", {"a.wav", "b.wav"});
  MParameterText sample;
  FileParameter(sample, base, "a.wav");
  EXPECT_EQ(sample.GetFileList().GetCount(), 2);
  // Added behind the parameter's back: the text still says a.wav, so the list read before stays in
  // use and the count remains 2.
  std::ofstream(std::filesystem::path(base) / "c.wav") << "x";
  EXPECT_EQ(sample.GetFileList().GetCount(), 2);
  EXPECT_TRUE(sample.SetParameterEdited(1));  // the last of the two listed: b.wav
  EXPECT_EQ(Text(sample.m_Text), "b.wav");
  EXPECT_EQ(sample.GetFileList().GetCount(), 3) << "the path changed: the folder is read again";
  // The list is now a.wav, b.wav, c.wav, so b.wav keeps index 1 but is no longer the last, and the
  // next step to 1 can reach c.wav.
  EXPECT_EQ(sample.GetCurrentIndex(), 1);
  EXPECT_TRUE(sample.SetParameterEdited(1));
  EXPECT_EQ(Text(sample.m_Text), "c.wav");
}

// The host steps through the folder on its thread while the editor side reads the text and
// the list: every text read names a listed file.
TEST_F(TextParameters, HostStepsAndEditorReadsMeetUnderTheLock) {
  const std::string base = Folder("busy", {"a.wav", "b.wav", "c.wav", "d.wav"});
  MParameterText sample;
  FileParameter(sample, base, "a.wav");
  // Written by the host thread and read by this one, hence atomic.
  std::atomic<bool> done{false};
  std::thread host([&] {
    // i % 4 gives 0 to 3, so the values are 0, 1/3, 2/3 and 1, one for each of the four files in
    // turn.
    for (int i = 0; i < 400; ++i) sample.SetParameterEdited((i % 4) / 3.0);
    done = true;
  });
  int reads = 0;
  // The second condition gives at least one pass even if the host thread finishes before this loop
  // begins.
  while (!done || reads == 0) {
    // Goes through GetText rather than reading m_Text, which the host thread may be writing at
    // that moment.
    const std::string name = Text(sample.GetText());
    EXPECT_TRUE(name == "a.wav" || name == "b.wav" || name == "c.wav" || name == "d.wav") << name;
    // Steps stay within one folder, so the count has to be 4 even when the list is read between
    // two of them.
    EXPECT_EQ(sample.GetFileList().GetCount(), 4);
    const double edited = sample.GetParameterEdited();
    EXPECT_TRUE(edited >= 0 && edited <= 1);
    ++reads;
  }
  // Has to come before the end of the test: the thread uses sample and done by reference, and
  // destroying a thread that is still joinable terminates the program.
  host.join();
}

TEST_F(TextParameters, FreeTextAndFolderModesHaveNoNumber) {
  for (int mode : {0, 1}) {
    MParameterText text;
    // The text has both slashes and a dot to show how the short form is cut: the folder part
    // "/a/b/" goes, then everything from the dot on, which leaves "in".
    text.SetT(nullptr, "Expression", "Expression", "", MStringT<60>("/a/b/in.x + 1"), mode, nullptr);
    EXPECT_EQ(text.GetParameterType(), 6);
    EXPECT_TRUE(text.HasFlag(MParameter::kUnlisted)) << "not offered to the host";
    EXPECT_TRUE(text.HasFlag(MParameter::kDiscrete));
    EXPECT_FALSE(text.HasFlag(MParameter::kChangeForwarding));
    EXPECT_FALSE(text.SetParameterEdited(1));
    EXPECT_EQ(text.GetParameterEdited(), 0);
    EXPECT_EQ(Text(text.GetParameterValueTextFrom01(0.5)), "");
    EXPECT_EQ(Text(text.GetParameterValueText()), "in");
  }
  MParameterText file;
  file.SetT(nullptr, "Sample", "Sample", "", MStringT<60>(), 2, nullptr);
  // A file path does have a value to step by, so it stays listed for the host.
  EXPECT_FALSE(file.HasFlag(MParameter::kUnlisted));
}

TEST_F(TextParameters, StoredForm) {
  MParameterText expression;
  expression.SetT(nullptr, "Expression", "Expression", "", MStringT<60>("x"), 0, nullptr);
  MXmlStoreSave saved("state");
  expression.Store(saved, 0);
  // The fallback "missing" tells an attribute that was not written from one written with another
  // text.
  EXPECT_EQ(Text(saved.GetRoot().GetAttribute("#Expression", MStringT<60>("missing"))), "x")
      << "a free text is written even at its default";

  MParameterText sample;
  sample.SetT(nullptr, "Sample", "Sample", "", MStringT<60>(), 2, nullptr);
  sample.m_Text = "/abs/kick.wav";
  sample.m_CustomPath = true;
  MXmlStoreSave file("state");
  sample.Store(file, 0);
  // The attribute is written while custom path is on and left out otherwise, so its absence has to
  // be read as off.
  EXPECT_TRUE(file.GetRoot().HasAttribute("#SampleCustomPath"));
  sample.m_CustomPath = false;
  MXmlStoreSave relative("state");
  sample.Store(relative, 0);
  EXPECT_FALSE(relative.GetRoot().HasAttribute("#SampleCustomPath"));

  // Works on the tree inside file through a pointer, so file has to stay alive while load is in
  // use.
  MXmlStore load(MXmlStore::kNewParameterIDs, &file.GetRoot());
  // Text and custom path now both differ from what was saved, so the checks below can pass only if
  // both come from the tree.
  sample.m_Text = "";
  sample.Store(load, 0);
  EXPECT_EQ(Text(sample.m_Text), "/abs/kick.wav");
  EXPECT_TRUE(sample.m_CustomPath);

  MXmlItem empty("state");
  MXmlStore loadEmpty(MXmlStore::kNewParameterIDs, &empty);
  // A tree without the attributes resets the parameter to its defaults instead of keeping what was
  // loaded before: the empty text from SetT and custom path off.
  sample.Store(loadEmpty, 0);
  EXPECT_EQ(Text(sample.m_Text), "");
  EXPECT_FALSE(sample.m_CustomPath);

  // Not stored in presets: a preset tree leaves it alone.
  expression.SetFlag(MParameter::kStoredInPresets, false);
  MXmlItem preset("preset");
  preset.m_Marks = MXmlItem::kMarkPreset;
  MXmlStore loadPreset(MXmlStore::kNewParameterIDs, &preset);
  expression.Store(loadPreset, 0);
  EXPECT_EQ(Text(expression.m_Text), "x");
}

TEST_F(TextParameters, DroppedFiles) {
  const std::string base = Folder("samples", {"in.wav"});
  const std::string outside = Folder("samplesX", {"out.wav", "notes.txt"});
  MFileFilter wav("wav");
  MParameterText sample;
  FileParameter(sample, base, "", &wav);
  int edits = 0;
  // Counts through a pointer, as a local struct cannot use the test's local variables directly.
  struct Counter : MEventTarget {
    int* count;
    void On(MOnNotifyParams&) { ++*count; }
  } counter;
  counter.count = &edits;
  sample.m_OnEdited.Add(&counter, &Counter::On);

  auto drop = [&](const std::string& path) {
    MStringList files;
    files.Add(Str(path));
    return sample.AcceptFiles(files);
  };
  EXPECT_EQ(drop(outside + "/out.wav"), 0);
  EXPECT_TRUE(sample.m_CustomPath) << "a folder that only starts like the base is outside it";
  EXPECT_EQ(Text(sample.m_Text), outside + "/out.wav");
  EXPECT_EQ(edits, 1);

  // Inside the base folder the text becomes relative, "in.wav", and the custom path turned on by
  // the first drop is switched off.
  drop(base + "/in.wav");
  EXPECT_FALSE(sample.m_CustomPath);
  EXPECT_EQ(Text(sample.m_Text), "in.wav");
  EXPECT_EQ(edits, 2);

  // The first of these passes the filter but does not exist; the second exists but does not pass.
  // Neither may change the text or count as an edit.
  drop(base + "/absent.wav");
  drop(outside + "/notes.txt");
  EXPECT_EQ(Text(sample.m_Text), "in.wav");
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(sample.AcceptFiles(MStringList()), 0);
}

// The favourites menu chooses the row the test names ("" = nothing) and keeps the rows.
struct MenuScript {
  std::string choose;
  std::vector<std::string> rows;
  // A plain function, with the script travelling through the context pointer. It returns the index
  // of the chosen row, or -1 for none.
  static int Run(const MStringList& rows, void* context) {
    auto* script = static_cast<MenuScript*>(context);
    script->rows.clear();
    int chosen = -1;
    for (int i = 0; i < rows.GetCount(); ++i) {
      script->rows.push_back(Text(rows[i]));
      // A separator arrives as an empty row, so an empty choice must not be compared or it would
      // pick one. There is no break, so all rows are recorded and the last equal row wins.
      if (!script->choose.empty() && script->rows.back() == script->choose) chosen = i;
    }
    return chosen;
  }
};

std::vector<std::string>& g_Alerts = AlertRecorder::Alerts();

class Favourites : public TextParameters {
 protected:
  void SetUp() override {
    // The base version goes first, as it prepares the test folder.
    TextParameters::SetUp();
    m_Module.SetModuleName("Product");
    // Given a plugin whose module has a name, because without a module there is no favourites
    // file, as the orphan in the last test shows.
    m_Sample.SetT(&m_Plugin, "Sample", "Sample", "", MStringT<60>(), 2, nullptr);
    std::filesystem::remove(Text(m_Sample.GetFavoritesPath()));
  }
  std::vector<std::string> Run(const std::string& choice) {
    // Lives on the stack, which works because the menu function is called before OnFileFavorites
    // returns.
    MenuScript script{choice, {}};
    m_Sample.OnFileFavorites(&MenuScript::Run, &script);
    return script.rows;
  }
  MModule m_Module;
  MAudioPlugin m_Plugin{MPluginCreateParams{&m_Module, "Product", ""}};
  MParameterText m_Sample;
};

TEST_F(Favourites, CreateChooseAndDelete) {
  m_Sample.m_Text = "/lib/one";
  // The empty first row is the separator, which this menu shows even when no favourites stand
  // above it. The last row offers creation because the current text is not stored yet.
  EXPECT_EQ(Run(""), (std::vector<std::string>{"", "Create new favorite"}));
  Run("Create new favorite");
  EXPECT_EQ(Run(""), (std::vector<std::string>{"/lib/one", "", "Delete this favorite"}));

  m_Sample.m_Text = "/lib/two";
  // Custom path is saved with the entry, so choosing "/lib/two" later has to bring it back.
  m_Sample.m_CustomPath = true;
  Run("Create new favorite");
  EXPECT_EQ(Run(""), (std::vector<std::string>{"/lib/one", "/lib/two", "", "Delete this favorite"}));

  // Switched off by hand, so that the next choices show what each entry itself does to the
  // setting.
  m_Sample.m_CustomPath = false;
  Run("/lib/one");
  EXPECT_EQ(Text(m_Sample.m_Text), "/lib/one");
  EXPECT_FALSE(m_Sample.m_CustomPath);
  Run("/lib/two");
  EXPECT_TRUE(m_Sample.m_CustomPath) << "an entry stored as global turns custom path on";

  // Deletes the entry that matches the current text, which is "/lib/two" since the last choice.
  Run("Delete this favorite");
  MXmlItem written("x");
  written.Load(m_Sample.GetFavoritesPath());
  EXPECT_EQ(Text(written.m_Name), "FavoriteDirectories");
  ASSERT_EQ(written.GetSubItemCount(), 1);
  EXPECT_EQ(Text(written.GetFirstSubItem()->GetAttribute("Path", MStringT<60>())), "/lib/one");
  // The text still says "/lib/two", which is no longer stored, so the menu offers creation again.
  EXPECT_EQ(Run(""), (std::vector<std::string>{"/lib/one", "", "Create new favorite"}));
}

TEST_F(Favourites, EntriesWithoutPathAttributeAndTheLastOfEqualEntries) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the menu reads it. An entry without a Path attribute is listed by its content, one with
  // an empty Path as "default".
  std::ofstream(Text(m_Sample.GetFavoritesPath()))
      << "<FavoriteDirectories><Dir>/content/path</Dir><Dir Path=\"/same\"/><Dir Path=\"\"/>"
         "<Dir Path=\"/SAME\" Global=\"1\"/></FavoriteDirectories>";
  m_Sample.m_Text = "/same";
  EXPECT_EQ(Run(""), (std::vector<std::string>{"/content/path", "/same", "default", "/SAME", "", "Delete this favorite"}));
  Run("Delete this favorite");
  // "/same" matches both entries because case is ignored, and the later one, "/SAME", was deleted.
  // The earlier one still matches, so deletion is offered once more.
  EXPECT_EQ(Run(""), (std::vector<std::string>{"/content/path", "/same", "default", "", "Delete this favorite"}));
  Run("/content/path");
  EXPECT_EQ(Text(m_Sample.m_Text), "/content/path");
}

TEST_F(Favourites, FailuresAreShownAndChangeNothing) {
  std::ofstream(Text(m_Sample.GetFavoritesPath())) << "not a favourites file \x01\x02";
  m_Sample.m_Text = "/lib/one";
  EXPECT_EQ(Run(""), (std::vector<std::string>{"", "Create new favorite"})) << "an unreadable file lists nothing";

  // A favourites path that is a folder cannot be written.
  std::filesystem::remove(Text(m_Sample.GetFavoritesPath()));
  std::filesystem::create_directories(Text(m_Sample.GetFavoritesPath()));
  {
    AlertRecorder alerts;
    // The failed write must raise its alert while the recorder exists, hence the block around the
    // call.
    Run("Create new favorite");
  }
  EXPECT_EQ(g_Alerts.size(), 1u);
  EXPECT_EQ(Text(m_Sample.m_Text), "/lib/one");
  std::filesystem::remove_all(Text(m_Sample.GetFavoritesPath()));

  MParameterText orphan;
  orphan.SetT(nullptr, "Sample", "Sample", "", MStringT<60>("x"), 2, nullptr);
  MenuScript script{"Create new favorite", {}};
  {
    AlertRecorder alerts;
    orphan.OnFileFavorites(&MenuScript::Run, &script);
  }
  EXPECT_EQ(g_Alerts.size(), 1u) << "no module: no favourites file";
  // The rows are filled by the menu function alone, so an empty list shows that the menu was never
  // run.
  EXPECT_TRUE(script.rows.empty());
}

}  // namespace
