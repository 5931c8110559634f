// File streams, file mapping and the path correction they use.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/MFileStream.h"
#include "kernel/MPathFormat.h"
#include "io/MXmlItem.h"
#include "IoTestSupport.h"
#include "support/LockedFolder.h"

namespace {
const MSet<unsigned char> kRead{MFileStream::kRead};
const MSet<unsigned char> kNew{MFileStream::kWrite, MFileStream::kCreate};

// HOME has to be set, since a std::string cannot be built from the null pointer getenv gives for
// an unknown name.
std::string Home() { return std::getenv("HOME"); }

// kNew replaces whatever stood under the name. The stream is a local, so it is gone before the
// caller opens the file again.
void WriteFile(const MStringT<60>& name, const std::string& bytes) {
  MFileStream file(name, kNew);
  file.Write(bytes.data(), static_cast<long long>(bytes.size()));
}
}  // namespace

// One case per rule: an empty path becomes the root, backslashes turn into slashes, a slash at the
// end is dropped unless it is the whole path, a leading ~ becomes HOME, and a relative path is put
// below the current one.
TEST(PathFormat, CorrectedPaths) {
  EXPECT_EQ(Ascii(MPathFormat<0>::GetCorrectPath("")), "/");
  EXPECT_EQ(Ascii(MPathFormat<0>::GetCorrectPath("/a\\b\\")), "/a/b");
  EXPECT_EQ(Ascii(MPathFormat<0>::GetCorrectPath("/")), "/");
  EXPECT_EQ(Ascii(MPathFormat<0>::GetCorrectPath("~/x")), Home() + "/x");
  EXPECT_EQ(Ascii(MPathFormat<0>::GetCorrectPath("rel/y")), Ascii(MPathFormat<0>::GetCurrentPath()) + "/rel/y");
}

// The exception codes tell the kinds of failure apart: 257 for a file that cannot be opened or
// created, 258 for a call on a stream that is not open and, in the tests below, 256 for a failed
// write or truncation.
TEST(FileStream, MissingFileFailsAndLeavesTheStreamClosed) {
  MFileStream file;
  ExpectThrows([&] { file.Open("~/missing.bin", kRead); },
               "File \"" + Home() + "/missing.bin\" could not be opened. Make sure that it exists.", 257);
  EXPECT_FALSE(file.IsOpen());
  char byte;
  ExpectThrows([&] { file.Read(&byte, 1); }, "File stream is not initialized.", 258);
  ExpectThrows([&] { file.GetSize(); }, "File stream is not initialized.", 258);
  // Closing a stream whose Open failed has to pass without an exception.
  file.Close();
  // A read-only open of a folder can succeed on Linux, so this pins that the stream reports a
  // folder as a failed open.
  ExpectThrows([&] { MFileStream("~", kRead); }, "File \"" + Home() + "\" could not be opened. Make sure that it exists.", 257);
  ExpectThrows([&] { MFileStream("~/no/such/folder/f", kNew); },
               "File \"" + Home() +
                   "/no/such/folder/f\" could not be created. Make sure there is no write-protected file already existing.",
               257);
}

TEST(FileStream, CreateReplacesReadsAreShortAtTheEndAndTruncateCuts) {
  WriteFile("~/data.bin", "0123456789abcdefghij");
  {
    MFileStream file("~/data.bin", kNew);  // an existing file is replaced by an empty one
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_TRUE(file.Eof());
    file.Write("0123456789abcdefghij", 20);
  }
  MFileStream file("~/data.bin", kRead);
  EXPECT_EQ(file.GetSize(), 20);
  // 20 - 10 puts the position at 10, so a request for 100 bytes returns the 10 that are left. The
  // next read returns 0 instead of throwing.
  file.Seek(-10, MStream::kSeekFromEnd);
  char buffer[100];
  EXPECT_EQ(file.Read(buffer, 100), 10);
  EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
  EXPECT_EQ(file.Read(buffer, 100), 0);
  EXPECT_TRUE(file.Eof());
  file.Seek(3, static_cast<MStream::SeekOrigin>(7));  // an unknown origin counts from the start
  EXPECT_EQ(file.GetPosition(), 3);
  // A stream opened for reading refuses the write with the same text as a full disk, so that
  // message alone does not tell the two apart.
  ExpectThrows([&] { file.Write("x", 1); }, "Error writing to file \"" + Home() + "/data.bin\". Probably the disk is full.",
               256);
  ExpectThrows([&] { file.Truncate(); }, "Could not truncate file \"" + Home() + "/data.bin\".", 256);

  // Without kCreate the 20 bytes stay. Truncate cuts at the current position, so the seek to 2
  // leaves a size of 2.
  MFileStream both("~/data.bin", MSet<unsigned char>{MFileStream::kRead, MFileStream::kWrite});
  both.Seek(2, MStream::kSeekFromBeginning);
  both.Truncate();
  EXPECT_EQ(both.GetSize(), 2);
}

TEST(FileStream, NamesReachTheSystemAsUtf8) {
  WriteFile(TextOf(u"~/caf\u00E9 \u4E2D.bin"), "x");
  // stat gets the raw bytes and bypasses the stream classes: U+00E9 has to arrive as C3 A9 and
  // U+4E2D as E4 B8 AD.
  struct stat info;
  EXPECT_EQ(stat((Home() + "/caf\xC3\xA9 \xE4\xB8\xAD.bin").c_str(), &info), 0);

  MStdFileStream std;
  MStringT<60> name(const_cast<char*>((Home() + "/").c_str()));
  name << TextOf(u"caf\u00E9 \u4E2D.bin");
  std.Open(name, kRead);
  EXPECT_EQ(std.GetSize(), 1);
}

TEST(StdFileStream, TruncateKeepsTheHandleWritable) {
  MStringT<60> name(const_cast<char*>((Home() + "/std.bin").c_str()));
  MStdFileStream file;
  ExpectThrows([&] { file.GetPosition(); }, "File stream is not initialized.", 258);
  ExpectThrows([&] { file.Open("", kRead); }, "Empty filename cannot be created. This is an internal error.", 0);
  file.Open(name, kNew);
  const char* data = "abcd";
  // The bytes go straight into m_Output and may still sit in its stdio buffer, so Seek and
  // Truncate have to cope with unwritten data: 4 bytes in, cut at 2.
  std::fwrite(data, 1, 4, file.m_Output);
  file.Seek(2, MStream::kSeekFromBeginning);
  file.Truncate();
  EXPECT_EQ(file.GetSize(), 2);
  EXPECT_EQ(std::fwrite("Z", 1, 1, file.m_Output), 1u);  // still open for writing
  // Pushes the "Z" out of the stdio buffer before the size is asked for. It lands at offset 2,
  // which gives 3; a position left at the old end would give 5.
  file.Flush();
  EXPECT_EQ(file.GetSize(), 3);
  MStdFileStream missing;
  try {
    missing.Open(MStringT<60>(const_cast<char*>((Home() + "/none.bin").c_str())), kRead);
    ADD_FAILURE();
  } catch (MException& e) {
    EXPECT_EQ(e.m_Code, 257);
    // Unlike the MFileStream message, this one has a second line with the system's reason. Taking
    // it from strerror keeps the test independent of the C library's wording.
    EXPECT_EQ(Ascii(e.m_Message), "File \"" + Home() + "/none.bin\" could not be opened. Make sure that it exists.\nError: \"" +
                                      std::strerror(ENOENT) + "\".");
  }
}

// ---- Replacing a file --------------------------------------------------------------------------

namespace {
// Reads with plain stdio, so the check does not depend on the classes under test. The marker for a
// missing file keeps it distinct from an empty one.
std::string ReadAll(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  std::string bytes;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

// The names in folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  // directory_iterator gives no fixed order, hence the sort. It leaves out "." and "..", but a
  // hidden temporary file would show up.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

MStringT<60> Path(const std::string& path) { return MStringT<60>(const_cast<char*>(path.c_str())); }

// A fresh, empty folder below HOME.
std::string NewFolder(const std::string& name) {
  // Leftovers of an earlier run must go first, because the tests compare the complete list of
  // entries.
  const std::string folder = Home() + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// While it lives, files may grow to at most limit bytes; a write beyond fails instead of
// stopping the process.
class FileSizeLimit {
 public:
  // SIGXFSZ ends the process by default, so it is ignored before the limit drops; a write past the
  // limit then fails with an error code. Only the soft limit is lowered, because an ordinary user
  // could not raise a lowered hard limit again.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_Previous);
    m_PreviousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = m_Previous;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    // Reverse order of the constructor: the old limit is back before the signal gets its former
    // handler.
    setrlimit(RLIMIT_FSIZE, &m_Previous);
    std::signal(SIGXFSZ, m_PreviousSignal);
  }

 private:
  rlimit m_Previous{};
  void (*m_PreviousSignal)(int) = nullptr;
};
}  // namespace

TEST(FileReplacement, TheOldFileStaysUntilTheCommitPutsTheNewOneInItsPlace) {
  const std::string folder = NewFolder("replace");
  const std::string path = folder + "/data.bin";
  WriteFile(Path(path), "old");
  {
    MFileReplacement file(Path(path));
    file.Write("new bytes", 9);
    EXPECT_EQ(ReadAll(path), "old") << "written aside";
    // data.bin and the temporary file, which lies in the same folder as its target.
    EXPECT_EQ(Entries(folder).size(), 2u);
    file.Commit();
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadAll(path), "new bytes");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"data.bin"})) << "no temporary file is left";

  // Given up before the commit (a failure on the way): the old file, and nothing else.
  {
    // Going out of scope without Commit has to discard the temporary file.
    MFileReplacement file(Path(path));
    file.Write("lost", 4);
  }
  EXPECT_EQ(ReadAll(path), "new bytes");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"data.bin"}));

  // A file that did not exist yet.
  MFileReplacement fresh(Path(folder + "/fresh.bin"));
  fresh.Write("f", 1);
  fresh.Commit();
  EXPECT_EQ(ReadAll(folder + "/fresh.bin"), "f");
}

TEST(FileReplacement, AFolderThatTakesNoNewFileFailsWithTheCreationMessageAndKeepsTheOldOne) {
  const std::string folder = NewFolder("locked");
  const std::string path = folder + "/data.bin";
  WriteFile(Path(path), "old");
  const std::string cannot = "\" could not be created. Make sure there is no write-protected file already existing.";
  ExpectThrows([&] { MFileReplacement{Path(folder)}; }, "File \"" + folder + cannot, 257);
  // Parent folders are not created, and the message names the requested target instead of the
  // temporary file.
  ExpectThrows([&] { MFileReplacement{Path(folder + "/no/such/f")}; }, "File \"" + folder + "/no/such/f" + cannot, 257);
  {
    // The replacement needs a second entry in the folder, so it has to fail in the constructor
    // although data.bin already exists. The inner scope ends the lock again, also when the test is
    // skipped.
    LockedFolder locked(folder);
    if (!locked.IsLocked()) GTEST_SKIP() << "the file system cannot lock a folder";
    ExpectThrows([&] { MFileReplacement{Path(path)}; }, "File \"" + path + cannot, 257);
  }
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"data.bin"}));
}

// Both file forms of the XML tree go through the replacement: a tree too big for the disk
// fails with the write error and the file keeps the last tree that fitted.
TEST(FileReplacement, AnXmlTreeWriteThatFailsMidwayLeavesTheOldFile) {
  const std::string folder = NewFolder("xmlfull");
  const std::string path = folder + "/tree.xml";
  MXmlItem small("settings");
  small.SetAttribute("Gain", MVariant(0.25));
  MXmlItem big("settings");
  for (int i = 0; i < 200; ++i) new MXmlItem(MStringT<60>("entry with a long name"), &big);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    if (binary) small.SaveMBX(Path(path), 0);
    else small.SaveXML(Path(path), 0);
    // Taken anew in each round, since the second round saves the small tree in the text form over
    // the binary one.
    const std::string before = ReadAll(path);
    {
      // 200 entries with names of 22 characters do not fit into 1024 bytes, so the save breaks off
      // midway. The block ends the limit before the file is checked.
      FileSizeLimit limit(1024);
      ExpectThrows([&] { binary ? big.SaveMBX(Path(path), 0) : big.SaveXML(Path(path), 0); },
                   "Error writing to file \"" + path + "\". Probably the disk is full.", 256);
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"tree.xml"}));
    MXmlItem loaded;
    loaded.Load(Path(path));
    EXPECT_EQ(loaded.CompareTheEntireXML(small), 0);
  }
}

TEST(FileMapping, ReadsWhatAFileStreamWrote) {
  MXmlItem root("settings");
  root.SetAttribute("Gain", MVariant(0.25));
  root.SaveMBX("~/settings.mbx", 1);
  MStringT<60> path(const_cast<char*>((Home() + "/settings.mbx").c_str()));
  MFileMapping mapping;
  mapping.Open(path);
  EXPECT_TRUE(mapping.IsOpen());
  MXmlItem loaded;
  loaded.Load(mapping);
  EXPECT_EQ(loaded.CompareTheEntireXML(root), 0);

  MXmlItem fromFile;
  fromFile.Load("~/settings.mbx");
  EXPECT_EQ(fromFile.CompareTheEntireXML(root), 0);

  WriteFile("~/three.bin", "xyz");
  // The mapping is still open on settings.mbx; Open has to change over to the new file without a
  // Close in between.
  mapping.Open(MStringT<60>(const_cast<char*>((Home() + "/three.bin").c_str())));
  // 3 - 1 puts the position at 2, so one of the five requested bytes is left to read.
  mapping.Seek(-1, MStream::kSeekFromEnd);
  char buffer[5];
  EXPECT_EQ(mapping.Read(buffer, 5), 1);
  EXPECT_EQ(buffer[0], 'z');
  ExpectThrows([&] { mapping.Read(buffer, -1); }, "Trying to read a block of negative size.", 0);
  // Stricter than MFileStream, which takes an unknown origin as the start of the file.
  ExpectThrows([&] { mapping.Seek(0, static_cast<MStream::SeekOrigin>(3)); }, "Invalid seek origin.", 2);
  // A seek past the end stops at the size, so 100 becomes 3.
  mapping.Seek(100, MStream::kSeekFromBeginning);
  EXPECT_EQ(mapping.GetPosition(), 3);

  WriteFile("~/empty.bin", "");
  std::string empty = Home() + "/empty.bin";
  // mmap refuses a length of zero, so an empty file fails with the mapping message, while a
  // missing one fails earlier with the opening message.
  ExpectThrows([&] { mapping.Open(MStringT<60>(const_cast<char*>(empty.c_str()))); },
               "Could not map file " + empty + " to memory.", 0);
  std::string none = Home() + "/none";
  ExpectThrows([&] { mapping.Open(MStringT<60>(const_cast<char*>(none.c_str()))); },
               "Could not open file " + none + " for mapping.", 0);
}

