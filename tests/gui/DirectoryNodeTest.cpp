// The nodes of the folder trees: lazy listing with hidden folders skipped, the order of
// the children, ".dirsettings", the emptiness probe, the fixed listing of the file-system
// root, paths, and what a row shows. Folders are built under the test HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/lists/MDirectoryNode.h"
#include "io/MFile.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"

namespace {

namespace fs = std::filesystem;

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// Tests build their folders with Folder and File, make a root node with Root and then call
// EnsureSubItems, because a new node has no children yet. HOME must be set: getenv returns null
// otherwise, and a path cannot be built from that.
class DirectoryNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Base = fs::path(std::getenv("HOME")) / "directory-nodes";
    // Most tests compare a complete listing, so one folder left by an earlier test or run would
    // show up as an extra child. There is no TearDown; the last test's folders stay until the next
    // SetUp.
    fs::remove_all(m_Base);
    fs::create_directories(m_Base);
  }
  void Folder(const std::string& name) { fs::create_directories(m_Base / name); }
  // An ofstream does not create folders, so the parent is made first. File("files/only.txt")
  // therefore also creates "files".
  void File(const std::string& name, const std::string& content = "x") {
    fs::create_directories((m_Base / name).parent_path());
    std::ofstream(m_Base / name, std::ios::binary) << content;
  }
  // A root node over the test folder (or a folder below it).
  MDirectoryTreeDynamic Root(char showFiles, char withIcons, const std::string& below = "") const {
    // The empty case is handled apart because joining a path with "" adds a trailing separator.
    // The node is returned as a temporary, so it is built directly in the caller's variable and
    // the children's m_Parent can point at it.
    return MDirectoryTreeDynamic(Str((below.empty() ? m_Base : m_Base / below).string()), showFiles, withIcons, 0);
  }
  // Reads just the children already in the node and does not list the disk, so it gives an empty
  // vector until EnsureSubItems has run.
  static std::vector<std::string> Names(const MDirectoryTreeDynamic& node) {
    std::vector<std::string> names;
    for (int i = 0; i < node.m_Children.GetCount(); ++i) names.push_back(Utf8(node.m_Children[i]->GetName()));
    return names;
  }
  // A descriptor for nodes that are put together by hand, without a folder on disk. Fields other
  // than the name and the folder flag stay as the constructor left them.
  static MFileDescriptor Entry(const char* name, char folder = 1) {
    MFileDescriptor entry;
    entry.Name = MStringT<60>(name);
    entry.IsDirectory = folder;
    return entry;
  }

  fs::path m_Base;
};

// The settings are read through a real listing. A font of -1 means that no font was read, while a
// font attribute with an empty or unknown value gives 0, the same as "normal". The "broken" text
// ends inside the tag, so even its complete font attribute has no effect.
TEST_F(DirectoryNodeTest, DirectorySettingsGiveTheFontAndThePriority) {
  struct Case {
    const char* folder;
    const char* settings;  // null: no file
    int font;
    int priority;
  } cases[] = {
      {"bold", "<s font=\"Bold\"/>", 1, 0},
      {"large", "<s font=\"LARGE2\"/>", 5, 0},
      {"normal", "<s font=\"normal\"/>", 0, 0},
      {"unknown", "<s font=\"heavy\"/>", 0, 0},
      {"empty", "<s font=\"\"/>", 0, 0},
      {"nofont", "<s priority=\"3\"/>", -1, 3},
      {"nofile", nullptr, -1, 0},
      {"broken", "<s font=\"bold\" priority=", -1, 0},
      {"minus", "<s priority=\"-1\" font=\"italic\"/>", 2, -1},
  };
  for (const Case& c : cases) {
    Folder(c.folder);
    if (c.settings) File(std::string(c.folder) + "/.dirsettings", c.settings);
  }
  MDirectoryTreeDynamic root = Root(0, 1);
  root.EnsureSubItems();
  for (const Case& c : cases) {
    // The children are sorted, so the table's order cannot serve as the index: "minus" has
    // priority -1 and moves to the front. The assertion stops the test before a failed search is
    // used as an index.
    const int index = root.SearchSubItem(MStringT<60>(c.folder));
    ASSERT_GE(index, 0) << c.folder;
    EXPECT_EQ(root.m_Children[index]->m_Font, c.font) << c.folder;
    // The cast compares the stored byte as a signed number; read as an unsigned one, -1 would come
    // out as 255.
    EXPECT_EQ(static_cast<signed char>(root.m_Children[index]->m_Priority), c.priority) << c.folder;
  }

  // Without icons no settings are read.
  MDirectoryTreeDynamic plain = Root(0, 0);
  plain.EnsureSubItems();
  EXPECT_EQ(plain.m_Children[plain.SearchSubItem(MStringT<60>("bold"))]->m_Font, -1);
  EXPECT_EQ(plain.m_Children[plain.SearchSubItem(MStringT<60>("bold"))]->m_SharedIcon, nullptr);
}

// Priority outranks the kind of entry: "first" has -1 and precedes the files although it is a
// folder, and "last" with 5 ends the list. Between them, at priority 0, files come before folders.
// Digits compare as numbers, so "Take 2" precedes "Take 10", which a comparison by character would
// turn round.
TEST_F(DirectoryNodeTest, ChildrenSortByPriorityThenFilesBeforeFoldersThenNaturalName) {
  for (const char* name : {"b", "a", "Take 10", "Take 2", "first", "last", ".git"}) Folder(name);
  File("first/.dirsettings", "<s priority=\"-1\"/>");
  File("last/.dirsettings", "<s priority=\"5\"/>");
  File("z.txt");
  File(".hidden.txt");
  const std::vector<std::string> folders = {"first", "a", "b", "Take 2", "Take 10", "last"};
  MDirectoryTreeDynamic root = Root(0, 1);
  root.EnsureSubItems();
  EXPECT_EQ(Names(root), folders) << "hidden folders are skipped";

  MDirectoryTreeDynamic withFiles = Root(1, 1);
  withFiles.EnsureSubItems();
  EXPECT_EQ(Names(withFiles),
            (std::vector<std::string>{"first", ".hidden.txt", "z.txt", "a", "b", "Take 2", "Take 10", "last"}))
      << "hidden files are listed with the files";

  // The links follow the sorted order.
  const int count = withFiles.m_Children.GetCount();
  for (int i = 0; i < count; ++i) {
    MDirectoryTreeDynamic* child = withFiles.m_Children[i];
    EXPECT_EQ(child->m_Parent, &withFiles);
    EXPECT_EQ(child->m_Depth, 1);
    EXPECT_EQ(child->m_Previous, i > 0 ? withFiles.m_Children[i - 1] : nullptr);
    EXPECT_EQ(child->m_Next, i + 1 < count ? withFiles.m_Children[i + 1] : nullptr);
    EXPECT_EQ(child->m_Options, withFiles.m_Options);
    EXPECT_EQ(child->m_State.GetBits(), 0x24);
  }
  // The mask leaves other flags out of the comparison; the point is that listing marks the parent
  // as loaded.
  EXPECT_EQ(withFiles.m_NodeFlags & MDirectoryTreeDynamic::kLoaded, MDirectoryTreeDynamic::kLoaded);
  // Children list their own children only when asked.
  EXPECT_EQ(withFiles.m_Children[0]->m_NodeFlags, 0);
}

// This needs a stable sort. The folder order on disk is up to the file system, so the expected
// names are read with MFile::Iterator instead of being written down.
TEST_F(DirectoryNodeTest, NamesEqualWithoutCaseKeepTheOrderInWhichTheFolderListedThem) {
  Folder("abc");
  Folder("ABC");
  // Where case is ignored, the second Folder call finds the first folder, so both names exist but
  // are equivalent. The test needs two separate folders and is skipped then.
  if (!fs::is_directory(m_Base / "abc") || !fs::is_directory(m_Base / "ABC") ||
      fs::equivalent(m_Base / "abc", m_Base / "ABC"))
    GTEST_SKIP() << "the file system ignores case";
  std::vector<std::string> listed;
  MFile::Iterator iterator(Str(m_Base.string()), 1, 0, nullptr);
  MFileDescriptor entry;
  while (iterator.GetNext(entry)) listed.push_back(Utf8(entry.Name));
  MDirectoryTreeDynamic root = Root(0, 0);
  root.EnsureSubItems();
  EXPECT_EQ(Names(root), listed);
  // A result of 0 shows that the comparison has no tie-break by case, so the order checked above
  // can come only from the listing.
  EXPECT_EQ(MDirectoryTreeDynamic::Compare(*root.m_Children[0], *root.m_Children[1]), 0);
}

TEST_F(DirectoryNodeTest, OnlyHiddenSubFoldersMakeAFolderEmpty) {
  Folder("hidden/.a");
  Folder("hidden/.b");
  File("files/only.txt");
  Folder("full/Visible");
  MDirectoryTreeDynamic root = Root(1, 0);
  root.EnsureSubItems();
  // Looks the node up by name, since the sorted position is of no interest here. The name must
  // exist, as the index is used unchecked.
  auto child = [&](const char* name) { return root.m_Children[root.SearchSubItem(MStringT<60>(name))]; };
  EXPECT_TRUE(child("hidden")->IsEmpty());
  EXPECT_TRUE(child("files")->IsEmpty()) << "files do not count, even with files shown";
  EXPECT_FALSE(child("full")->IsEmpty());
  // Listing the folder must agree with the probe: ".a" and ".b" are skipped here as well.
  child("hidden")->EnsureSubItems();
  EXPECT_EQ(child("hidden")->m_Children.GetCount(), 0);
  // A file node is never empty and lists nothing.
  MDirectoryTreeDynamic* file = child("files");
  file->EnsureSubItems();
  ASSERT_EQ(file->m_Children.GetCount(), 1);
  EXPECT_FALSE(file->m_Children[0]->IsEmpty());
  file->m_Children[0]->EnsureSubItems();
  EXPECT_EQ(file->m_Children[0]->m_Children.GetCount(), 0);
}

TEST_F(DirectoryNodeTest, TheEmptinessProbeRunsOnceUntilTheNodeIsListedAgain) {
  Folder("later");
  MDirectoryTreeDynamic root = Root(0, 0);
  root.EnsureSubItems();
  MDirectoryTreeDynamic* later = root.m_Children[0];
  EXPECT_TRUE(later->IsEmpty());
  // The folder is created after the first probe, so a second "empty" can come only from the answer
  // kept in the node.
  Folder("later/New");
  EXPECT_TRUE(later->IsEmpty()) << "the stored answer";
  // Clearing both flags makes the node forget its answer and its listing. The complement is
  // computed as an int, hence the cast back to the width of the flags.
  later->m_NodeFlags &= static_cast<uint8_t>(~(MDirectoryTreeDynamic::kLoaded | MDirectoryTreeDynamic::kEmptinessKnown));
  EXPECT_FALSE(later->IsEmpty());
  later->EnsureSubItems();
  EXPECT_EQ(Names(*later), (std::vector<std::string>{"New"}));
}

TEST_F(DirectoryNodeTest, AFolderDeletedOnDiskListsNothingAndRaisesNothing) {
  Folder("gone/sub");
  MDirectoryTreeDynamic root = Root(1, 1);
  root.EnsureSubItems();
  // The node is taken while the folder still exists; the folder then disappears before the node
  // lists it for the first time.
  MDirectoryTreeDynamic* gone = root.m_Children[0];
  fs::remove_all(m_Base / "gone");
  EXPECT_NO_THROW(gone->EnsureSubItems());
  EXPECT_EQ(gone->m_Children.GetCount(), 0);
  EXPECT_TRUE(gone->IsEmpty());
  MDirectoryTreeDynamic missing(Str((m_Base / "never").string()), 1, 1, 0);
  EXPECT_TRUE(missing.IsEmpty()) << "probed: no sub-folder";
  EXPECT_NO_THROW(missing.EnsureSubItems());
  EXPECT_EQ(missing.m_Children.GetCount(), 0);
}

TEST_F(DirectoryNodeTest, TheFileSystemRootListsTheSystemFoldersThenTheUsersPlaces) {
  // With files shown: the fixed entries come once, not again as files.
  MDirectoryTreeDynamic root(MStringT<60>("/"), 1, 0, 0);
  root.EnsureSubItems();
  // These entries carry their full path as the name, unlike the five system folders, whose names
  // are relative to "/".
  const std::vector<std::string> places = {Utf8(MFile::SystemPath::Get(MFile::SystemPath::Home)),
                                           Utf8(MFile::SystemPath::Get(MFile::SystemPath::Desktop)),
                                           Utf8(MFile::SystemPath::Get(MFile::SystemPath::Documents)),
                                           Utf8(MFile::SystemPath::Get(MFile::SystemPath::Downloads))};
  std::vector<std::string> expected = {"Applications", "Library", "System", "Users", "Volumes"};
  expected.insert(expected.end(), places.begin(), places.end());
  // Fatal on a mismatch, because the loop below indexes the expected names by the child count.
  ASSERT_EQ(Names(root), expected);
  for (int i = 0; i < root.m_Children.GetCount(); ++i) {
    const MDirectoryTreeDynamic& child = *root.m_Children[i];
    EXPECT_TRUE(child.IsSystemEntry()) << i;
    EXPECT_TRUE(child.IsDirectory()) << i;
    EXPECT_EQ(child.m_Priority, i < 5 ? 0 : 1) << i;
    // For a place the caption is just the last part of its path, so a home of "/x/me" would show
    // "me". Its path is the name itself; putting "/" in front, as for "Users", would give
    // "//x/me".
    EXPECT_EQ(Utf8(child.GetCaption()), i < 5 ? expected[i] : fs::path(expected[i]).filename().string()) << i;
    EXPECT_EQ(Utf8(child.GetPath()), i < 5 ? "/" + expected[i] : expected[i]) << i;
  }
}

TEST_F(DirectoryNodeTest, PathsJoinTheNamesUpToTheRoot) {
  MDirectoryTreeDynamic root(MStringT<60>("/"), 0, 0, 0);
  // Nodes added by hand need no folder on disk. AddChild returns the added node, so the next level
  // can be hung below it.
  auto* users = root.AddChild(new MDirectoryTreeDynamic(MStringT<60>("/"), 0, 0, Entry("Users")));
  auto* shared = users->AddChild(new MDirectoryTreeDynamic(MStringT<60>("/Users"), 0, 0, Entry("Shared")));
  EXPECT_EQ(Utf8(root.GetPath()), "/");
  EXPECT_EQ(Utf8(root.GetSubPath()), "");
  // The root's path already ends in a slash, so the join must not add a second one. The sub-path
  // leaves the root out altogether and is therefore empty for the root itself.
  EXPECT_EQ(Utf8(users->GetPath()), "/Users");
  EXPECT_EQ(Utf8(users->GetSubPath()), "Users");
  EXPECT_EQ(Utf8(shared->GetPath()), "/Users/Shared");
  EXPECT_EQ(Utf8(shared->GetSubPath()), "Users/Shared");
  EXPECT_EQ(shared->m_Depth, 2);

  // Listed nodes below a folder root name their folders on disk.
  Folder("a/b");
  MDirectoryTreeDynamic home = Root(0, 0);
  home.EnsureSubItems();
  home.m_Children[0]->EnsureSubItems();
  const MDirectoryTreeDynamic& b = *home.m_Children[0]->m_Children[0];
  EXPECT_EQ(Utf8(b.GetPath()), (m_Base / "a" / "b").string());
  EXPECT_EQ(Utf8(b.GetSubPath()), "a/b");
}

TEST_F(DirectoryNodeTest, ARowShowsTheCaptionWithTheIconAndTheSettingsFont) {
  Folder("bold");
  File("bold/.dirsettings", "<s font=\"bold\"/>");
  Folder("plain");
  MDirectoryTreeDynamic root = Root(0, 1);
  root.EnsureSubItems();
  // The root node has no caption of its own; its row takes the text from the control it is drawn
  // for.
  MControl tree(nullptr, MStringT<60>("Tree"));
  tree.SetCaption(MStringT<60>("Folders"), MCaptionType::Normal);
  EXPECT_EQ(Utf8(root.GetContent(&tree, MListItemState::Set()).GetText()), "Folders");
  EXPECT_EQ(Utf8(root.GetCaption()), "");
  for (const char* name : {"bold", "plain"}) {
    const MDirectoryTreeDynamic& child = *root.m_Children[root.SearchSubItem(MStringT<60>(name))];
    ASSERT_NE(child.m_SharedIcon, nullptr) << name;
    MContent content = child.GetContent(&tree, MListItemState::Set());
    EXPECT_EQ(Utf8(content.GetText()), name);
    EXPECT_EQ(content.GetOptions().GetBits(), 0x18);
    const MContentData* data = content.GetData();
    EXPECT_TRUE(data->m_ContentFlags & MContentData::kHasImage) << name;
    // The row refers to the very icon object the node holds, not to another one that looks alike.
    EXPECT_EQ(data->m_Image.m_Object, child.m_SharedIcon) << name;
    EXPECT_EQ(data->m_Font, std::string(name) == "bold" ? MStdFont::Bold : MStdFont::Default) << name;
  }
}

// Calling the loader directly reads the settings even for a node without icons. It throws on an
// empty stream, whereas listing a folder with a broken file, as in the first test, goes on without
// an exception.
TEST_F(DirectoryNodeTest, SettingsFromAStreamKeepWhatWasReadBeforeAFailure) {
  MDirectoryTreeDynamic node(MStringT<60>("/"), 0, 0, 0);
  const std::string text = "<s font=\"small\" priority=\"7\"/>";
  MMemoryStream stream;
  // The stream is attached to the string's own buffer, so the text has to stay alive and unchanged
  // while it is read.
  stream.Attach(reinterpret_cast<uint8_t*>(const_cast<char*>(text.data())), static_cast<long long>(text.size()));
  node.LoadDirectorySettings(stream);
  EXPECT_EQ(node.m_Font, 3);
  EXPECT_EQ(node.m_Priority, 7);
  MMemoryStream empty;
  EXPECT_THROW(node.LoadDirectorySettings(empty), MException);
  EXPECT_EQ(node.m_Font, 3);
}

}  // namespace
