/*
 * Runs the MFile calls against real files and folders: queries, times, creation, copying,
 * renaming, deletion, listing and temporary names. Tests on the Files fixture each work in a
 * numbered folder of their own; P gives a path in it as MFile takes it, N the same path for system
 * calls and expected messages. Put, mkdir and symlink set the scene, and Get, Mode or lstat look
 * at the result without going through MFile. Failures are checked by message and code, often
 * followed by a look that nothing was changed. The iterator and temporary-name tests outside the
 * fixture use the system's own folders instead.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <atomic>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>

#include "IoTestSupport.h"
#include "io/MDirectoryTreeBase.h"
#include "io/MFile.h"
#include "kernel/MDateTime.h"
#include "kernel/MPathFormat.h"
#include "support/TestEnvironment.h"

namespace {
using Text = MStringT<60>;

// A fresh folder per test inside the sandbox.
class Files : public testing::Test {
 protected:
  // The counter is shared by all tests of the process, so the first gets files0 and the next
  // files1, and no test sees another's entries.
  void SetUp() override {
    static std::atomic<int> counter{0};
    m_Root = glarvex_test::SandboxFolder() + "/files" + std::to_string(counter++);
    mkdir(m_Root.c_str(), 0777);
  }
  Text P(const std::string& relative) const { return Copied(m_Root + "/" + relative); }
  std::string N(const std::string& relative) const { return m_Root + "/" + relative; }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next call looks at it. Existing contents are replaced.
  void Put(const std::string& relative, const std::string& bytes) const {
    std::ofstream(N(relative), std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so compare with non-empty contents when the file's
  // existence matters.
  std::string Get(const std::string& relative) const {
    std::ifstream in(N(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Permission bits together with set-id and sticky bits, or -1 when the path cannot be looked up.
  static int Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  }
  std::string m_Root;
};

std::vector<std::string> Strings(const MStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(Ascii(list[i]));
  return out;
}

class ExtensionFilter : public MFileFilterBase {
 public:
  // ExtractExtension gives the extension without its dot.
  bool Is(const Text& name) const override { return Ascii(MPathFormat<0>::ExtractExtension(name)) == "txt"; }
};
}  // namespace

TEST_F(Files, QueriesTellFilesFoldersAndMissingPaths) {
  Put("f", "12345");
  Put("empty", "");
  mkdir(N("d").c_str(), 0777);
  struct Case {
    const char* path;
    bool exists, file, folder;
    long long size;
  } cases[] = {{"f", true, true, false, 5}, {"empty", true, true, false, 0}, {"d", true, false, true, -1},
               {"missing", false, false, false, -1}, {"missing/below", false, false, false, -1}};
  // The size is -1 for a folder as well as for a missing path, so it cannot tell these two apart;
  // an empty file gives 0. IsPathAccessible is true for the folder alone, not for a file that
  // exists.
  for (const Case& c : cases) {
    EXPECT_EQ(MFile::Exists(P(c.path)), c.exists) << c.path;
    EXPECT_EQ(MFile::IsFile(P(c.path)), c.file) << c.path;
    EXPECT_EQ(MFile::IsDirectory(P(c.path)), c.folder) << c.path;
    EXPECT_EQ(MFile::IsPathAccessible(P(c.path)), c.folder) << c.path;
    EXPECT_EQ(MFile::GetFileSize(P(c.path)), c.size) << c.path;
  }
  // The second argument decides: a name with a leading dot is hidden, whatever the first one
  // holds. An empty name counts as visible.
  EXPECT_TRUE(MFile::IsHidden("ignored", ".DS_Store"));
  EXPECT_FALSE(MFile::IsHidden(".hidden", ""));
  EXPECT_FALSE(MFile::IsHidden("", "visible"));
}

TEST_F(Files, FileTimesInUtcToTheSecond) {
  Put("dated.txt", "x");
  // 2001-02-03 04:05:06 UTC modified, 1969-12-31 23:59:59 UTC accessed (before the epoch).
  const struct timespec times[2] = {{-1, 0}, {981173106, 999999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, N("dated.txt").c_str(), times, 0), 0);
  MDateTime created, modified, accessed;
  // A marker value that shows whether GetFileTime touches a field it should leave alone.
  modified.m_Microseconds = accessed.m_Microseconds = 123;
  MFile::GetFileTime(P("dated.txt"), &created, &modified, &accessed);
  EXPECT_EQ(Ascii(modified.GetString()), "2001-02-03 04:05:06");
  EXPECT_EQ(modified.m_Microseconds, 123) << "fields other than date and time stay";
  EXPECT_EQ(Ascii(accessed.GetString()), "1969-12-31 23:59:59");
  // Creation: the file system's own time when it keeps one, else the modification time;
  // never later than now.
  EXPECT_LE(created.Compare(MDateTime::GetCurrentUTC()), 0);
  EXPECT_GE(created.m_Year, 2001);

  MDateTime folder;
  // A null pointer means that this time is not wanted, so any of the three may be left out.
  MFile::GetFileTime(Copied(m_Root), nullptr, &folder, nullptr);
  EXPECT_EQ(folder.GetDaysSince(MDateTime::GetCurrentUTC()), 0) << "the folder was made today";
  MFile::GetFileTime(P("dated.txt"), nullptr, nullptr, nullptr);  // nothing asked: still fine
  // The file is looked up even when no time is asked for, so a missing one still throws.
  ExpectThrows([&] { MFile::GetFileTime(P("missing.txt"), nullptr, nullptr, nullptr); },
               "Cannot retrieve file time of  \"" + N("missing.txt") + "\".", 0);
}

TEST_F(Files, SizeAndTimeInOneLook) {
  Put("dated.txt", "four");
  // UTIME_OMIT leaves the access time as it is; only the modification time is set.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {981173106, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, N("dated.txt").c_str(), times, 0), 0);
  long long size = 0;
  MDateTime modified;
  ASSERT_TRUE(MFile::GetFileSizeAndTime(P("dated.txt"), size, modified));
  EXPECT_EQ(size, 4);
  EXPECT_EQ(Ascii(modified.GetString()), "2001-02-03 04:05:06");
  ASSERT_TRUE(MFile::GetFileSizeAndTime(Copied(m_Root), size, modified));
  EXPECT_EQ(size, -1) << "a folder, as GetFileSize says";
  // A marker: on failure the call returns false and must leave the caller's size untouched.
  size = 7;
  EXPECT_FALSE(MFile::GetFileSizeAndTime(P("missing.txt"), size, modified));
  EXPECT_EQ(size, 7);
}

// The size-and-time look and the kind queries convert a plain absolute path without the
// general normalising; every other form must still reach the same file.
TEST_F(Files, SizeAndTimeFindTheFileInEveryFormOfItsPath) {
  const std::string name = "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x8E\xB5.txt";  // two- to four-byte forms
  Put(name, "seven!!");
  // The bytes go through SetUTF8 because the name holds characters outside ASCII. The const_cast
  // is there because Attach takes a non-const pointer.
  const auto utf8 = [](const std::string& bytes) {
    MBuffer buffer;
    buffer.Attach(const_cast<char*>(bytes.data()), static_cast<long long>(bytes.size()));
    Text text;
    text.SetUTF8(buffer);
    return text;
  };
  // Two of the forms are relative, so the test moves into its folder. The current folder belongs
  // to the whole process and is put back at the end; the checks in between are EXPECTs, since a
  // failing ASSERT would return before that.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(m_Root.c_str()), 0);
  std::string backslashed = N(name);
  // Only the last separator is swapped, so the path mixes slashes with one backslash and still
  // starts like a plain absolute one.
  backslashed.replace(backslashed.rfind('/'), 1, "\\");
  for (const std::string& form : {N(name), backslashed, name, "./" + name}) {
    SCOPED_TRACE(form);
    long long size = 0;
    MDateTime modified;
    EXPECT_TRUE(MFile::GetFileSizeAndTime(utf8(form), size, modified));
    EXPECT_EQ(size, 7);
    EXPECT_TRUE(MFile::IsFile(utf8(form)));
  }
  EXPECT_TRUE(MFile::IsDirectory(utf8(m_Root + "/")));
  EXPECT_FALSE(MFile::IsFile(utf8(N("\xC3\xA9t\xC3\xA9.txt"))));
  ASSERT_EQ(chdir(previous), 0);
}

TEST_F(Files, CreatePathMakesEveryMissingFolderUnderTheUmask) {
  mkdir(N("a").c_str(), 0777);
  // The umask is process-wide, so it is set just around the call. With 022, the 0777 asked for
  // becomes 0755.
  mode_t previous = umask(022);
  MFile::CreatePath(P("a/b/c"));
  umask(previous);
  EXPECT_TRUE(MFile::IsDirectory(P("a/b")));
  EXPECT_TRUE(MFile::IsDirectory(P("a/b/c")));
  // Made 0777 under the umask, never widened afterwards.
  EXPECT_EQ(Mode(N("a/b/c")), 0755);
  MFile::CreatePath(P("a/b/c"));  // exists: nothing happens
  MFile::CreatePath("");
}

TEST_F(Files, CreatePathFromTheRootCreatesAllThree) {
  // Rooted at the sandbox: "/x/y/z" below it as an absolute path.
  MFile::CreatePath(P("x/y/z"));
  EXPECT_TRUE(MFile::IsDirectory(P("x")));
  EXPECT_TRUE(MFile::IsDirectory(P("x/y")));
  EXPECT_TRUE(MFile::IsDirectory(P("x/y/z")));
}

TEST_F(Files, CreateFailuresNameTheCallersPath) {
  Put("file", "x");
  // CreateDir makes a single level. With the parent missing it throws, and the parent is not
  // created on the way.
  ExpectThrows([&] { MFile::CreateDir(P("no/parent")); }, "Could not create path \"" + N("no/parent") + "\".", 0);
  EXPECT_FALSE(MFile::Exists(P("no")));
  // The folder above that cannot be made is the one named.
  ExpectThrows([&] { MFile::CreatePath(P("file/sub")); }, "Could not create path \"" + N("file") + "\".", 0);
  ExpectThrows([&] { MFile::CreatePath("x"); }, "Could not create path \"x\".", 0);
}

TEST_F(Files, CopyFileReplacesTheDestinationWithoutWideningItsMode) {
  std::string big(200000, '\0');
  // As 7 and 256 have no common factor, i * 7 runs through all 256 byte values, zeros included, so
  // a copy that stopped at a zero would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  Put("src", big);
  chmod(N("src").c_str(), 0600);
  Put("dst", "old contents that are longer than nothing");
  mode_t previous = umask(022);
  MFile::CopyFile(P("src"), P("dst"));
  umask(previous);
  EXPECT_EQ(Get("dst"), big);
  // 0666 under the umask 022 gives 0644. The source has 0600, so its mode is not carried over.
  EXPECT_EQ(Mode(N("dst")), 0644);
  ExpectThrows([&] { MFile::CopyFile(P("missing"), P("dst2")); },
               "File \"" + N("missing") + "\" could not be opened. Make sure that it exists.", 257);
}

TEST_F(Files, CopyOfAFolderTakesHiddenFilesAndEmptyFolders) {
  // The empty folder has no file below it that would cause it to be made, so the copy has to
  // create folders for their own sake.
  MFile::CreatePath(P("tree/sub/empty"));
  Put("tree/.hidden", "h");
  Put("tree/sub/file", "f");
  MFile::Copy(P("tree"), P("copy"));
  EXPECT_EQ(Get("copy/.hidden"), "h");
  EXPECT_EQ(Get("copy/sub/file"), "f");
  EXPECT_TRUE(MFile::IsDirectory(P("copy/sub/empty")));
}

TEST_F(Files, DeleteAndRename) {
  Put("a", "A");
  Put("b", "B");
  // The system's rename would silently replace an existing file, so Rename has to refuse a taken
  // target itself, and both files must keep their contents.
  ExpectThrows([&] { MFile::Rename(P("a"), P("b")); },
               "Could not rename file \"" + N("a") + "\" to \"" + N("b") + "\".", 0);
  EXPECT_EQ(Get("a"), "A");
  EXPECT_EQ(Get("b"), "B");  // the existing file survives
  // The message names the paths as the caller wrote them, not as corrected.
  const std::string slashed = m_Root + "\\a", target = m_Root + "/b/";
  ExpectThrows([&] { MFile::Rename(Copied(slashed), Copied(target)); },
               "Could not rename file \"" + slashed + "\" to \"" + target + "\".", 0);
  EXPECT_EQ(Get("a"), "A");
  EXPECT_EQ(Get("b"), "B");
  MFile::Rename(P("a"), P("c"));
  EXPECT_FALSE(MFile::Exists(P("a")));
  EXPECT_EQ(Get("c"), "A");
  MFile::CreatePath(P("folder"));
  MFile::Rename(P("folder"), P("folder2"));
  EXPECT_TRUE(MFile::IsDirectory(P("folder2")));
  MFile::DeleteFile(P("c"));
  EXPECT_FALSE(MFile::Exists(P("c")));
  ExpectThrows([&] { MFile::DeleteFile(P("c")); }, "There is no file \"" + N("c") + "\".", 0);
  // DeleteFile turns down a folder with the same message as a missing file; Delete is the call
  // that takes folders.
  ExpectThrows([&] { MFile::DeleteFile(P("folder2")); }, "There is no file \"" + N("folder2") + "\".", 0);
}

TEST_F(Files, DeleteRemovesAWholeTreeButNoLinkedTarget) {
  Put("outside", "keep");
  MFile::CreatePath(P("outer"));
  Put("outer/target", "keep");
  MFile::CreatePath(P("tree/sub/deeper"));
  Put("tree/file", "x");
  Put("tree/.hidden", "x");
  Put("tree/sub/deeper/file", "x");
  // Three links, to a file, to a folder and to nothing. Delete has to remove the links themselves:
  // following them would destroy the targets, and the dangling one would look missing and keep the
  // tree from being emptied.
  ASSERT_EQ(symlink(N("outside").c_str(), N("tree/to_file").c_str()), 0);
  ASSERT_EQ(symlink(N("outer").c_str(), N("tree/sub/to_folder").c_str()), 0);
  ASSERT_EQ(symlink(N("nowhere").c_str(), N("tree/dangling").c_str()), 0);

  ExpectThrows([&] { MFile::DeleteFile(P("tree")); }, "There is no file \"" + N("tree") + "\".", 0);
  EXPECT_TRUE(MFile::IsDirectory(P("tree")));
  MFile::Delete(P("tree"));
  EXPECT_FALSE(MFile::Exists(P("tree")));
  EXPECT_EQ(Get("outside"), "keep");
  EXPECT_EQ(Get("outer/target"), "keep");
}

TEST_F(Files, DeleteOfALinkRemovesOnlyTheLink) {
  MFile::CreatePath(P("folder"));
  Put("folder/file", "keep");
  ASSERT_EQ(symlink(N("folder").c_str(), N("link").c_str()), 0);
  // With the slash left on, the system would resolve the link to the folder behind it, so the
  // correction has to come before the look at the entry.
  MFile::Delete(P("link/"));  // the final slash goes with the correction
  struct stat info;
  // lstat looks at the link itself, whereas stat would answer for its target.
  EXPECT_NE(lstat(N("link").c_str(), &info), 0);
  EXPECT_EQ(Get("folder/file"), "keep");
  MFile::Delete(P("folder/file"));
  EXPECT_FALSE(MFile::Exists(P("folder/file")));
}

TEST_F(Files, DeleteRefusesTheRootAndDotNamesBeforeTouchingAnything) {
  MFile::CreatePath(P("a/b"));
  Put("a/file", "keep");
  // These spellings reach the real root or a folder above the last name, so the refusal has to
  // come before the first removal. "a/b/.." is "a" itself: a check made after emptying it would
  // already have cost a/file and a/b, which are looked at below.
  for (const std::string& path :
       {std::string(""), std::string("/"), std::string("//"), std::string("\\"), std::string("/."), std::string("/.."),
        m_Root + "/a/b/..", m_Root + "/a/.", std::string("/tmp/../")})
    ExpectThrows([&] { MFile::Delete(Copied(path)); }, "Could not delete object \"" + path + "\".", 0);
  EXPECT_EQ(Get("a/file"), "keep");
  EXPECT_TRUE(MFile::IsDirectory(P("a/b")));
  ExpectThrows([&] { MFile::Delete(P("missing")); }, "Could not delete object \"" + N("missing") + "\".", 0);
}

// While it lives, the folder refuses changes to its entries: read-only for an ordinary
// user, immutable for the superuser (whom permissions do not bind).
class LockedFolder {
 public:
  // The lock is tried at once, and the outcome is kept so that the destructor undoes just what
  // succeeded. Ask IsLocked before relying on it.
  explicit LockedFolder(const std::string& folder) : m_Folder(folder) { m_Locked = Set(true); }
  ~LockedFolder() {
    if (m_Locked) Set(false);
  }
  bool IsLocked() const { return m_Locked; }

 private:
  bool Set(bool on) const {
    // 0500 still lets the owner list and enter the folder but not add or remove entries.
    if (geteuid() != 0) return chmod(m_Folder.c_str(), on ? 0500 : 0700) == 0;
    const int fd = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // Each step runs only if the one before succeeded, so flags are written back only after they
    // were read, and the folder's other flags survive. A file system without such flags gives
    // false.
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
  }
  std::string m_Folder;
  bool m_Locked = false;
};

TEST_F(Files, DeleteStopsAtAFolderItCannotEmpty) {
  MFile::CreatePath(P("tree/locked"));
  Put("tree/locked/file", "keep");
  // Declared as a local so that the folder is unlocked again on every way out, including the skip.
  LockedFolder lock(N("tree/locked"));
  if (!lock.IsLocked()) GTEST_SKIP() << "this file system cannot lock a folder";
  // The message names the path handed to Delete, not the inner folder that stopped it.
  ExpectThrows([&] { MFile::Delete(P("tree")); }, "Could not delete object \"" + N("tree") + "\".", 0);
  EXPECT_EQ(Get("tree/locked/file"), "keep");
}

TEST_F(Files, IteratorListsAFolderWithIncludeFlagsAndFilter) {
  Put("one.txt", "");
  Put("two.wav", "");
  MFile::CreatePath(P("sub"));
  auto list = [&](char folders, char files, const MFileFilterBase* filter) {
    // A set, because the order of the entries is not part of what is checked here.
    std::set<std::string> seen;
    MFile::Iterator iterator(P(""), folders, files, filter);
    MFileDescriptor entry;
    while (iterator.GetNext(entry)) seen.insert(Ascii(entry.Name) + (entry.IsDirectory ? "/" : ""));
    // Once the end is reached, a further call has to return false again instead of starting over.
    EXPECT_FALSE(iterator.GetNext(entry));  // stays at the end
    return seen;
  };
  ExtensionFilter filter;
  EXPECT_EQ(list(1, 1, nullptr), (std::set<std::string>{"one.txt", "two.wav", "sub/"}));
  EXPECT_EQ(list(1, 0, nullptr), (std::set<std::string>{"sub/"}));
  EXPECT_EQ(list(0, 1, &filter), (std::set<std::string>{"one.txt"}));
  EXPECT_EQ(list(1, 1, &filter), (std::set<std::string>{"one.txt", "sub/"}));  // folders pass unfiltered
  // A folder that does not exist gives an empty listing, not an exception.
  MFile::Iterator missing(P("missing"), 1, 1, nullptr);
  MFileDescriptor entry;
  EXPECT_FALSE(missing.GetNext(entry));
}

TEST(FileIterator, RootYieldsTheNineFixedEntries) {
  // Both include flags are 0, yet the fixed entries still come.
  MFile::Iterator iterator("/", 0, 0, nullptr);
  MFileDescriptor entry;
  std::vector<std::string> names;
  std::vector<int> priorities;
  while (iterator.GetNext(entry)) {
    names.push_back(Ascii(entry.Name));
    priorities.push_back(entry.Priority);
    EXPECT_EQ(entry.IsDirectory, 1);
    EXPECT_EQ(entry.NameIsPath, 1);
  }
  // An ASSERT, because the checks below index up to names[8].
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"Applications", "Library", "System", "Users", "Volumes"}));
  EXPECT_EQ(names[5], Ascii(MFile::SystemPath::Get(MFile::SystemPath::Home)));
  EXPECT_EQ(names[8], Ascii(MFile::SystemPath::Get(MFile::SystemPath::Downloads)));
  EXPECT_EQ(priorities, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
  // The last GetNext returned false without overwriting entry, so it still holds the ninth one. As
  // its name is a full path, the node takes it as m_Path and shows the last part.
  MDirectoryTreeBase node(entry);  // the downloads folder's full path
  EXPECT_EQ(Ascii(node.m_Path), names[8]);
  EXPECT_EQ(Ascii(node.m_DisplayName), "Downloads");
}

TEST(FileIterator, UsersFolderEndsWithTheCurrentUsersFolder) {
  MFile::Iterator iterator("/Users", 1, 1, nullptr);
  MFileDescriptor entry;
  // Only the last entry is compared, so other users' folders before it do not matter. entry keeps
  // its values after the loop ends.
  std::string last;
  while (iterator.GetNext(entry)) last = Ascii(entry.Name);
  EXPECT_EQ(last, Ascii(MPathFormat<0>::ExtractFileName(MFile::SystemPath::Get(MFile::SystemPath::Home))));
  EXPECT_EQ(entry.NameIsPath, 1);
  EXPECT_EQ(entry.Priority, 1);
}

TEST_F(Files, FileListSortsAlphanumericallyWithPrefixes) {
  Put("file 10", "");
  Put("file 2", "");
  Put("file10", "");  // numbers inside a word compare by value too
  Put("file9", "");
  MFile::CreatePath(P("sub"));
  Put("sub/file 1", "");
  MStringList bare;
  bare.Add(Text("file 3"));  // entries already there are sorted together with the new ones
  bare.Add(Text("zzz"));
  bare.Add(Text("file 1"));
  // The third argument is the base that is cut off the results, the fourth the place to search,
  // the fifth turns on the recursion. Here it is off, so "sub" is listed but "sub/file 1" is not.
  MFile::GetFileList(1, 1, P(""), P(""), 0, bare);
  // Digits compare by value, so 3 comes before 10. "file 10" precedes "file9" because a space
  // sorts before a digit.
  EXPECT_EQ(Strings(bare),
            (std::vector<std::string>{"file 1", "file 2", "file 3", "file 10", "file9", "file10", "sub", "zzz"}));

  MStringList absolute;
  // With an empty base nothing is cut off and the full paths remain.
  MFile::GetFileList(0, 1, "", P(""), 1, absolute);  // recursive: sub searched, not listed
  EXPECT_EQ(Strings(absolute),
            (std::vector<std::string>{N("file 2"), N("file 10"), N("file9"), N("file10"), N("sub/file 1")}));

  MStringList relative;
  // The search starts in "sub" but the base is the folder above, so the results keep the "sub/" in
  // front.
  MFile::GetFileList(1, 1, P(""), P("sub"), 1, relative);
  EXPECT_EQ(Strings(relative), (std::vector<std::string>{"sub/file 1"}));

  MStringList single;
  // A path to a file instead of a folder lists just that file.
  MFile::GetFileList(1, 1, P(""), P("file 2"), 0, single);
  EXPECT_EQ(Strings(single), (std::vector<std::string>{"file 2"}));
}

TEST_F(Files, LinksAreListedAsFilesSoCyclesEnd) {
  MFile::CreatePath(P("tree/sub"));
  // "up" leads back to "tree". Entering it would give sub/up/sub/up and so on without end, so the
  // link is listed but not searched.
  ASSERT_EQ(symlink("..", N("tree/sub/up").c_str()), 0);
  MStringList list;
  MFile::GetFileList(1, 1, P("tree"), P("tree"), 1, list);
  EXPECT_EQ(Strings(list), (std::vector<std::string>{"sub", "sub/up"}));
}

TEST_F(Files, FileListObserverCanSkipFolders) {
  MFile::CreatePath(P("keep"));
  MFile::CreatePath(P("skip"));
  Put("keep/a", "");
  Put("skip/b", "");
  struct SkipOne : MFile::GetFileListProgress {
    // OnFolder gets the folder's path; returning false keeps its contents out of the list, so
    // skip/b is missing.
    bool OnFolder(const Text& folder) override { return Ascii(MPathFormat<0>::ExtractFileName(folder)) != "skip"; }
  } observer;
  MStringList list;
  MFile::GetFileList(0, 1, P(""), P(""), 1, list, nullptr, &observer);
  EXPECT_EQ(Strings(list), (std::vector<std::string>{"keep/a"}));
}

TEST(TemporaryFileName, NumberedNamesAreReservedOneByOne) {
  // Used as the front part of the names, with no slash added: number, if any, and extension follow
  // directly.
  const std::string base = Ascii(MFile::SystemPath::Get(MFile::SystemPath::Temporary));
  // The folder an earlier round left in the first name's place (below) goes first.
  std::filesystem::remove_all(base + ".jpg");
  std::filesystem::remove_all(base + "1.jpg");
  Text first = MFile::GetTemporaryFileName(1, ".jpg");
  EXPECT_EQ(Ascii(first), base + ".jpg");
  EXPECT_TRUE(MFile::IsFile(first));  // made, so nobody else gets the name
  // A stale file of the name is deleted and the name used again.
  EXPECT_EQ(Ascii(MFile::GetTemporaryFileName(1, ".jpg")), base + ".jpg");
  // A name taken by a folder cannot be deleted: the next number is used.
  MFile::DeleteFile(first);
  // A folder now holds the first name, so the numbering has to move on from no number to 1.
  MFile::CreatePath(first);
  EXPECT_EQ(Ascii(MFile::GetTemporaryFileName(1, ".jpg")), base + "1.jpg");
}

TEST(TemporaryFileName, RandomNamesAreDistinctFiles) {
  Text a = MFile::GetTemporaryFileName(0, ".x");
  // Asked for while the first file still exists, so both names are taken at the same time.
  Text b = MFile::GetTemporaryFileName(0, ".x");
  EXPECT_NE(Ascii(a), Ascii(b));
  EXPECT_TRUE(MFile::IsFile(a));
  EXPECT_TRUE(MFile::IsFile(b));
  // rfind with position 0 can only match at the start, so 0 means that the name begins with the
  // temporary path.
  EXPECT_EQ(Ascii(a).rfind(Ascii(MFile::SystemPath::Get(MFile::SystemPath::Temporary)), 0), 0u);
}

TEST(PathFormat, ChangeFileNameKeepsTheFolder) {
  EXPECT_EQ(Ascii(MPathFormat<0>::ChangeFileName("/a/b/c.txt", "d.txt")), "/a/b/d.txt");
}
