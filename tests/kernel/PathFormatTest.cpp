/*
 * Checks the path functions, environment lookup, file filters and system folders, mostly with
 * tables of inputs and expected texts. Several of the tables pin down unusual results that callers
 * may depend on, such as which parts of a path are left unresolved. The environment and the
 * current folder belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/MFile.h"
#include "kernel/MPathFormat.h"
#include "kernel/StringTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

using P = MPathFormat<0>;
using Text = MStringT<60>;

struct Case {
  const char* in;
  const char* out;
};

TEST(PathFormat, SplitsFolderNameAndExtension) {
  // Spelling out Case in the first entry lets the compiler deduce the list's type; the others
  // convert to it. A backslash takes precedence over a slash: "dir\x/y" is cut at the backslash
  // into "dir" and "x/y", although a slash comes later. A name with no folder reports "/".
  for (Case c : {Case{"a/b/c.txt", "a/b"}, {"a/b/", "a/b"}, {"/file", "/"}, {"file", "/"}, {"", "/"}, {"dir\\x/y", "dir"}})
    EXPECT_EQ(Utf8(P::ExtractPath(c.in)), c.out) << c.in;
  for (Case c : {Case{"a/b/c.txt", "c.txt"}, {"a/b/", ""}, {"c.txt", "c.txt"}, {"dir\\x/y", "x/y"}})
    EXPECT_EQ(Utf8(P::ExtractFileName(c.in)), c.out) << c.in;
  // The extension starts after the last dot of the file name. A dot in a folder name does not
  // count, and ".profile" is all extension, so its name without extension is empty.
  for (Case c : {Case{"a/b.tar.gz", "gz"}, {"a/.profile", "profile"}, {"a/file.", ""}, {"a.d/file", ""}})
    EXPECT_EQ(Utf8(P::ExtractExtension(c.in)), c.out) << c.in;
  for (Case c : {Case{"a/b.tar.gz", "b.tar"}, {"a/.profile", ""}, {"a.d/file", "file"}})
    EXPECT_EQ(Utf8(P::ExtractFileNameNoExt(c.in)), c.out) << c.in;
}

TEST(PathFormat, ChangesExtensions) {
  // An empty extension still leaves the dot, giving "b.", and ".profile" becomes ".txt" because
  // its whole name counts as the extension.
  const struct {
    const char *path, *extension, *result;
  } cases[] = {{"a/b.txt", "wav", "a/b.wav"}, {"a.d/b", "wav", "a.d/b.wav"}, {"b", "wav", "b.wav"},
               {"", "wav", ".wav"},           {"b.txt", "", "b."},             {".profile", "txt", ".txt"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::ChangeExtension(c.path, c.extension)), c.result) << c.path;
}

TEST(PathFormat, RelativePaths) {
  // The shared leading folders are dropped and each folder left in the base becomes a "..": from
  // "/a/x/y" to "/a/b/c.txt" they share "/a", two steps lead up, then "b/c.txt" follows. Case and
  // a trailing slash in the base are ignored, and equal paths give an empty text. A relative path,
  // or a base of "/", returns the path unchanged.
  const struct {
    const char *path, *base, *result;
  } cases[] = {{"/a/b/c/d.txt", "/a/b", "c/d.txt"}, {"/a/b/c.txt", "/a/x/y", "../../b/c.txt"},
               {"/a", "/a/b/c", "../.."},            {"/Users/A/x", "/users/a/", "x"},
               {"/a/b", "/A/B", ""},                 {"a/b", "/a", "a/b"},
               {"/a/b", "/", "/a/b"},                {"/a/b", "/c/d", "../../a/b"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::GetRelativePath(c.path, c.base)), c.result) << c.path << " " << c.base;
}

TEST(PathFormat, AppendsNames) {
  // Leading ".." parts of the name remove folders from the end of the path, so "/a/b" with
  // "../../c" is "/c". A folder that itself ends in ".." cannot be shortened that way, and the
  // parts are joined as they are: "/a/.." with "../x" is "/a/../../x". A lone ".." leaves the
  // trailing slash, as in "/a/".
  const struct {
    const char *folder, *name, *result;
  } cases[] = {{"", "x", "x"},          {"/a", "", "/a"},           {"/a", "/", "/a"},        {"/a", "\\", "/a"},
               {"/", "x", "/x"},        {"/", "/x", "/x"},         {"/a", "b", "/a/b"},
               {"/a/", "/b", "/a/b"},   {"/a/b", "../c", "/a/c"},   {"/a/b", "..", "/a/"},    {"/a/b", "../../c", "/c"},
               {"..", "..", "../.."},   {"/a/..", "../x", "/a/../../x"}, {"../..", "../x", "../../../x"},
               {"x", "", "x"},          {"a", "../b", "b"},         {"/a/b/", "/c", "/a/b/c"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::AppendPath(c.folder, c.name)), c.result) << c.folder << " + " << c.name;
}

TEST(PathFormat, CorrectPathUsesHomeAndTheCurrentFolder) {
  const std::string home = std::getenv("HOME");
  const std::string current = std::filesystem::current_path().string();
  // Backslashes become slashes and a trailing one goes, but "." and ".." and doubled slashes
  // inside the path stay. A drive letter does not make a path absolute here, so it lands under the
  // current folder. The tilde is replaced as plain text, which is why "~x" becomes the home path
  // with "x" attached directly.
  const struct {
    const char* in;
    std::string out;
  } cases[] = {{"", "/"},
               {"/", "/"},
               {"//", "/"},
               {"\\a\\b\\", "/a/b"},
               {"/a/b/", "/a/b"},
               {"/a/./b", "/a/./b"},
               {"/a//b/../c", "/a//b/../c"},
               {"rel", current + "/rel"},
               {"C:\\data\\", current + "/C:/data"},
               {"~", home},
               {"~/x", home + "/x"},
               {"~x", home + "x"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::GetCorrectPath(c.in)), c.out) << c.in;
}

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  // A null value removes the variable for the lifetime of the object. The old value is copied
  // before setenv, which may invalidate the pointer getenv returned.
  ScopedVariable(const char* name, const char* value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old, m_HadOld = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_HadOld) setenv(m_Name.c_str(), m_Old.c_str(), 1);
    else unsetenv(m_Name.c_str());
  }

 private:
  std::string m_Name, m_Old;
  // Tells a variable that was unset from one that was set to an empty text, so the destructor
  // restores the right one.
  bool m_HadOld = false;
};

TEST(PathFormat, CorrectPathWithoutHomeStartsAtTheRoot) {
  ScopedVariable home("HOME", nullptr);
  EXPECT_EQ(Utf8(P::GetCorrectPath("~/x")), "/x");
  EXPECT_EQ(Utf8(P::GetCorrectPath("~")), "/");
}

TEST(PathFormat, CurrentPathOfARemovedFolderIsTheRoot) {
  const std::string before = std::filesystem::current_path().string();
  EXPECT_EQ(Utf8(P::GetCurrentPath()), before);
  const std::string gone = glarvex_test::SandboxFolder() + "/gone";
  std::filesystem::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  std::filesystem::remove(gone);
  // Both results are taken while the process stands in the deleted folder, and the checks wait
  // until it has moved back. The lookup falls back to "/", and joining "x" to that with a slash
  // gives "//x".
  const std::string current = Utf8(P::GetCurrentPath());
  const std::string relative = Utf8(P::GetCorrectPath("x"));
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(current, "/");
  EXPECT_EQ(relative, "//x") << "still absolute";
}

TEST(EnvVariable, ReadsTheSystemsVariables) {
  EXPECT_EQ(Utf8(MGetEnvVariable("HOME")), std::getenv("HOME"));
  ScopedVariable unset("GLARVEX_UNSET", nullptr);
  // An unset variable and an empty one both read as an empty text, so callers cannot tell them
  // apart.
  EXPECT_EQ(MGetEnvVariable("GLARVEX_UNSET").GetLength(), 0);
  ScopedVariable empty("GLARVEX_EMPTY", "");
  EXPECT_EQ(MGetEnvVariable("GLARVEX_EMPTY").GetLength(), 0);
}

TEST(EnvVariable, NamesAboveLatin1AreLookedUpByTheirBaseLetter) {
  ScopedVariable plain("GLARVEX_E", "found");
  EXPECT_EQ(Utf8(MGetEnvVariable(Units(u"GLARV\u0112X_E"))), "found");  // E with macron
  EXPECT_EQ(Utf8(MGetEnvVariable(Units(u"GLARVEX_\u0112"))), "found");
  // A character whose low byte is zero would cut the name short: it names nothing.
  ScopedVariable prefix("GLARVEX", "wrong");
  // A name cut at this character would be "GLARVEX", set just above, so "wrong" would come back
  // instead of an empty text.
  EXPECT_EQ(MGetEnvVariable(Units(u"GLARVEX\u4E00_E")).GetLength(), 0);
}

TEST(EnvVariable, ValuesAreDecodedAsUtf8ByteByByteWhereBroken) {
  // Where a sequence is not valid UTF-8, its bytes become one character of the same value each.
  // The valid four-byte note symbol turns into a surrogate pair, so that text has three units with
  // the "!". The literal after \xFF is split because "b" would otherwise be read as another hex
  // digit.
  const struct {
    const char* value;
    std::u16string text;
  } cases[] = {{"caf\xC3\xA9", u"caf\u00E9"},
               {"\xF0\x9F\x8E\xB5!", u"\U0001F3B5!"},
               {"a\xFF" "b", u"a\u00FF" "b"},
               {"x\xC3", u"x\u00C3"},                   // cut off at the end
               {"\xC3(", u"\u00C3("},                    // broken by a non-continuation byte
               {"\xC0\xAF", u"\u00C0\u00AF"},            // overlong form
               {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"}};  // a surrogate's code point
  for (const auto& c : cases) {
    ScopedVariable variable("GLARVEX_VALUE", c.value);
    MStringT<60> value = MGetEnvVariable("GLARVEX_VALUE");
    std::u16string units;
    for (int i = 0; i < value.GetLength(); ++i) units.push_back(static_cast<char16_t>(value[i]));
    EXPECT_TRUE(units == c.text) << c.value;
  }
}

TEST(FileFilter, MatchesExtensionsIgnoringCase) {
  MFileFilter filter("wav;aiff");
  for (const char* name : {"x.WAV", "y.aiff"}) EXPECT_TRUE(filter.Is(name)) << name;
  for (const char* name : {"z.mp3", "noextension"}) EXPECT_FALSE(filter.Is(name)) << name;

  MFileFilter any;
  // A type with an empty extension list matches every name, even one without an extension. It was
  // added first, so it also wins the lookup for "wav" over the Wave type.
  any.Add("Anything", "");
  any.Add("Wave", "wav");
  EXPECT_TRUE(any.Is("noextension"));
  EXPECT_EQ(any.GetByExtension("wav"), any.GetType(0));

  EXPECT_TRUE(MFileFilter::Audio.Is("take.Flac"));
  EXPECT_TRUE(MFileFilter::Images.Is("cover.jpeg"));
  EXPECT_FALSE(MFileFilter::Text.Is("notes"));
  EXPECT_TRUE(MFileFilter::NAM.Is("amp.nam"));
  EXPECT_EQ(Utf8(MFileFilter::Audio.GetType(0)->m_Description), "Audio files");
  EXPECT_EQ(MFileFilter::Audio.GetType(0)->m_Extensions.GetCount(), 16);
}

TEST(Files, SystemFoldersLiveUnderHomeAndTheSystemRoot) {
  const std::string sandbox = glarvex_test::SandboxFolder();
  EXPECT_EQ(Utf8(MFile::SystemPath::Get(MFile::SystemPath::UserData)), sandbox + "/home/.local/share/Ferndusk");
  EXPECT_EQ(Utf8(MFile::SystemPath::Get(MFile::SystemPath::GlobalData)), sandbox + "/root/usr/local/share/Ferndusk");
  EXPECT_FALSE(std::filesystem::exists(sandbox + "/root/usr")) << "the system's folders are never made";
  // Unlike the lookups above, which only name the all-users folder, asking for a log path creates
  // the folder that will hold the file.
  EXPECT_EQ(Utf8(MFile::GetLogPath("x.log")), sandbox + "/home/.local/state/Ferndusk/logs/x.log");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox + "/home/.local/state/Ferndusk/logs")) << "made to be written";
}

}  // namespace
