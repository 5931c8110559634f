/*
 * Builds archives from a folder of generated files and checks that the same files come out again,
 * both through a mapped file and through a stream. Compile writes the file blocks, then the
 * definition, then a 28-byte tail; Load starts from that tail, and GetFile uses an item's
 * "filestart" and "filesize" to hand out a loader whose output is read. The tests that inspect raw
 * bytes rely on this layout. Others damage the tail, the definition or an item's range and expect
 * an MException.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "IoTestSupport.h"
#include "io/MFile.h"
#include "io/MHashStream.h"
#include "io/MLargeResourceLibrary.h"
#include "support/TestEnvironment.h"

namespace {
using Text = MStringT<60>;
using Library = MLargeResourceLibrary;

// A folder of files to archive: some compress well, one is empty, one sits in a sub-folder.
class LargeLibrary : public testing::Test {
 protected:
  // The counter gives each test in the process a folder of its own, which keeps their files apart.
  // The "sub" folder has to exist before the files are written, since an ofstream creates no
  // folders.
  void SetUp() override {
    static std::atomic<int> counter{0};
    m_Root = glarvex_test::SandboxFolder() + "/large" + std::to_string(counter++);
    MFile::CreatePath(Copied(m_Root + "/sub"));
    m_Files = {{"a.txt", std::string(5000, 'a')}, {"empty", ""}, {"sub/b.bin", Noise(70000)}};
    for (int i = 0; i < 70; ++i) m_Files["many" + std::to_string(i)] = "file number " + std::to_string(i);
    for (auto& [name, bytes] : m_Files) std::ofstream(m_Root + "/" + name, std::ios::binary) << bytes;
  }
  // A fixed seed makes the bytes the same in each run. The arithmetic is unsigned, so it wraps
  // modulo 2^32, and the top byte is taken because the low bits of such a generator repeat after
  // short periods, which would compress well.
  static std::string Noise(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
  }
  // A definition of every file (relative paths) and the "sub" folder.
  void Define(MXmlItem& definition) {
    MStringList paths;
    for (auto& entry : m_Files) paths.Add(Copied(entry.first));
    Library::CreateDefinitionFromPath(paths, definition);
    (new MXmlItem("dir", &definition))->SetAttribute("path", MVariant("sub"));
  }
  std::string Build(int flags) {
    MXmlItem definition("backup");
    Define(definition);
    MMemoryStream out;
    Library::MItemResolver resolver;
    Library::Compile(Copied(m_Root), definition, out, resolver, flags);
    return BytesOf(out);
  }
  static std::map<std::string, std::string> ExtractEach(Library& library) {
    std::map<std::string, std::string> files;
    MXmlItem::IteratorName items(library.m_Definition, "file");
    while (items++) {
      std::unique_ptr<MLargeResourceLibraryLoader> loader(library.GetFile(*items.m_Current));
      // 128 KiB is more than the largest file (70000 bytes), so a single Read takes each file
      // whole and the count it returns is the file's size.
      std::string bytes(1 << 17, '\0');
      long long n = loader->GetOutput().Read(bytes.data(), static_cast<long long>(bytes.size()));
      bytes.resize(static_cast<size_t>(n));
      files[Ascii(items.m_Current->GetAttribute("path", ""))] = bytes;
    }
    return files;
  }
  std::string Save(const std::string& bytes, const std::string& name) {
    std::string path = m_Root + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string m_Root;
  std::map<std::string, std::string> m_Files;
};

// The tail is 16 bytes of digest, 8 of definition size and 4 of flags: 28 in all. A shorter
// archive would make the subtraction wrap and substr throw.
std::string Tail(const std::string& archive) { return archive.substr(archive.size() - 28); }
// The size begins 12 bytes before the end (8 for itself, 4 for the flags) and is copied out
// because that position need not be aligned for an int64_t.
int64_t DefinitionSize(const std::string& archive) {
  int64_t size;
  std::memcpy(&size, archive.data() + archive.size() - 12, 8);
  return size;
}

// The stream is not rewound after writing, so Load has to find the tail without relying on the
// position. The cast selects the overload for a general MStream.
void LoadBytes(Library& library, MMemoryStream& stream, const std::string& bytes) {
  stream.Write(bytes.data(), static_cast<long long>(bytes.size()));
  library.Load(static_cast<MStream&>(stream));
}
}  // namespace

TEST_F(LargeLibrary, EveryFlagCombinationGivesTheFilesBack) {
  for (int flags : {0, 1, 2, 3, 3 | 0x08, 3 | 0x04, 3 | 0x04 | 0x08, 3 | 0x10, 3 | 0x10 | 0x08, 0x40 | 3}) {
    std::string archive = Build(flags);
    int32_t storedFlags;
    std::memcpy(&storedFlags, archive.data() + archive.size() - 4, 4);
    EXPECT_EQ(storedFlags, flags);
    Library mapped;
    mapped.Load(Copied(Save(archive, "archive" + std::to_string(flags))));
    EXPECT_EQ(ExtractEach(mapped), m_Files) << "flags " << flags;
    EXPECT_EQ(mapped.GetFlags(), flags);
    Library streamed;
    MMemoryStream stream;
    LoadBytes(streamed, stream, archive);
    EXPECT_EQ(ExtractEach(streamed), m_Files) << "flags " << flags << " from a stream";
  }
}

// Loaders let go of their decompressors when dropped halfway, and the library closes its
// mapped archive: no descriptor stays open (the sanitizer build also sees the memory).
TEST_F(LargeLibrary, TeardownMidReadReleasesDecompressorsAndTheMapping) {
  auto openDescriptors = [] {
    // The iterator's own descriptor is counted too, but it is open in each call and so cancels out
    // when two counts are compared.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.exists() ? 1 : 0;
    return count;
  };
  for (int flags : {3, 3 | 0x04}) {
    const std::string path = Save(Build(flags), "halfway" + std::to_string(flags));
    const int before = openDescriptors();
    {
      // The inner scope matters: the library must be destroyed before the descriptors are counted
      // again.
      Library library;
      library.Load(Copied(path));
      EXPECT_EQ(openDescriptors(), before + 1);
      MXmlItem* item = library.m_Definition.GetExistingSubItem("file", "path", MVariant("sub/b.bin"));
      ASSERT_NE(item, nullptr);
      // 100 of 70000 bytes leave the decompressor in the middle of its data. The second round
      // shows that a new loader starts at the beginning of the file again, whatever the dropped
      // one had read.
      for (int i = 0; i < 2; ++i) {
        MLargeResourceLibraryLoader* loader = library.GetFile(*item);
        char bytes[100];
        EXPECT_EQ(loader->GetOutput().Read(bytes, sizeof bytes), 100);
        EXPECT_EQ(std::string(bytes, 100), m_Files["sub/b.bin"].substr(0, 100)) << flags;
        delete loader;
      }
    }
    EXPECT_EQ(openDescriptors(), before) << "flags " << flags;
  }
}

TEST_F(LargeLibrary, TailHoldsDigestSizeAndFlags) {
  std::string archive = Build(0);
  const int64_t size = DefinitionSize(archive);
  // The definition lies directly before the tail, so it starts at the archive's size - 28 - its
  // own size.
  const std::string definition = archive.substr(archive.size() - 28 - size, size);
  EXPECT_EQ(definition.substr(0, 4), std::string("\0MBX", 4));  // plain binary XML
  MMD5Stream md5;
  // The digest covers the definition as stored, not the file blocks.
  md5.Write(definition.data(), size);
  md5.Finalize();
  MMemoryStream digest;
  md5.WriteHash(digest);
  EXPECT_EQ(Tail(archive).substr(0, 16), BytesOf(digest));
  // Flags 0: blocks are the bytes unchanged, found through "filestart".
  Library library;
  MMemoryStream stream;
  LoadBytes(library, stream, archive);
  MXmlItem* a = library.m_Definition.GetExistingSubItem("file", "path", MVariant("a.txt"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(archive.substr(a->GetExistingAttribute("filestart").GetInt64(), 5000), std::string(5000, 'a'));
  EXPECT_EQ(a->GetExistingAttribute("filesize").GetInt64(), 5000);
  MXmlItem* dir = library.m_Definition.GetExistingSubItem("dir");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->FindAttribute("filestart"), nullptr);
  MXmlItem* empty = library.m_Definition.GetExistingSubItem("file", "path", MVariant("empty"));
  EXPECT_EQ(empty->GetExistingAttribute("filesize").GetInt64(), 0);
}

TEST_F(LargeLibrary, CompressedArchiveUsesZlibStreams) {
  std::string archive = Build(3);
  const int64_t size = DefinitionSize(archive);
  // 0x78 is the usual first byte of a zlib stream; it is looked for at the start of the definition
  // and of the first block.
  EXPECT_EQ(static_cast<unsigned char>(archive[archive.size() - 28 - size]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(archive[0]), 0x78);
  // The files hold 75970 bytes in all: 5000 + 70000 + 970 in the 70 small ones. The noise hardly
  // shrinks, so staying below 75000 with definition and tail included needs the rest to be
  // compressed.
  EXPECT_LT(archive.size(), 70000u + 5000u);
}

TEST_F(LargeLibrary, ArchiveWithoutFilesIsDefinitionAndTail) {
  MXmlItem definition("root");
  definition.SetAttribute("x", MVariant("y"));
  (new MXmlItem("dir", &definition))->SetAttribute("path", MVariant("sub"));
  MMemoryStream out;
  out.Write("prefix", 6);  // offsets count from where the archive starts
  Library::MItemResolver resolver;
  Library::Compile(Copied(m_Root), definition, out, resolver, 3);
  std::string archive = BytesOf(out).substr(6);
  // No blocks precede the definition, and the stored size is that of its compressed form, as flags
  // 3 apply here.
  EXPECT_EQ(static_cast<int64_t>(archive.size()), DefinitionSize(archive) + 28);
  Library library;
  MMemoryStream stream;
  LoadBytes(library, stream, archive);
  EXPECT_EQ(library.m_Definition.CompareTheEntireXML(definition), 0);
}

TEST_F(LargeLibrary, SourcePathIsReadButPathKept) {
  MXmlItem definition("root");
  MXmlItem* item = new MXmlItem("File", &definition);  // names compare ignoring case
  item->SetAttribute("path", MVariant("restored/name.txt"));
  item->SetAttribute("srcpath", MVariant("a.txt"));
  MMemoryStream out;
  Library::MItemResolver resolver;
  Library::Compile(Copied(m_Root), definition, out, resolver, 1);
  Library library;
  MMemoryStream stream;
  LoadBytes(library, stream, BytesOf(out));
  EXPECT_EQ(ExtractEach(library).count("restored/name.txt"), 1u);  // kept under its "path"
  std::unique_ptr<MLargeResourceLibraryLoader> loader(library.GetFile(*library.m_Definition.GetFirstSubItem()));
  // Asking for 6000 and getting 5000 shows that reading stops at the end of the file.
  std::string bytes(6000, '\0');
  EXPECT_EQ(loader->GetOutput().Read(bytes.data(), 6000), 5000);
  const std::string folder = m_Root + "/restore";
  library.ExtractAll(Copied(folder));
  std::ifstream restored(folder + "/restored/name.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), std::string(5000, 'a'));
}

TEST_F(LargeLibrary, CompileStopsAtAMissingSourceOrPath) {
  MXmlItem definition("root");
  (new MXmlItem("file", &definition))->SetAttribute("path", MVariant("missing"));
  for (int flags : {0, 1}) {
    MMemoryStream out;
    Library::MItemResolver resolver;
    ExpectThrows([&] { Library::Compile(Copied(m_Root), definition, out, resolver, flags); },
                 "File \"" + m_Root + "/missing\" could not be opened. Make sure that it exists.", 257);
    EXPECT_EQ(out.m_Size, 0);  // no definition, no tail
  }
  MXmlItem noPath("root");
  new MXmlItem("file", &noPath);
  MMemoryStream out;
  Library::MItemResolver resolver;
  ExpectThrows([&] { Library::Compile(Copied(m_Root), noPath, out, resolver, 0); },
               "Could not find required attribute (path).", 0);
}

TEST_F(LargeLibrary, DamagedTailsAndDefinitionsAreRefused) {
  const std::string archive = Build(0);
  const int64_t size = DefinitionSize(archive);
  auto withSize = [&](int64_t value) {
    std::string bytes = archive;
    std::memcpy(bytes.data() + bytes.size() - 12, &value, 8);
    return bytes;
  };
  std::string flipped = archive;
  // One flipped bit inside the definition makes it differ from the digest in the tail.
  flipped[archive.size() - 28 - size + 10] ^= 0x01;
  // Byte 0 belongs to the first file's block, which the digest does not cover.
  std::string blockDamaged = archive;
  blockDamaged[0] ^= 0x01;
  // 2097152 bytes (2 MiB) is the largest size the range check lets through; one more is refused by
  // that check, while 2 MiB itself fails later because this archive is far shorter. The 20 bytes
  // of the last case cannot hold a 28-byte tail.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"size 2097153", withSize(2097153), "Invalid large resource library format (incorrect definition size 2097153)."},
      {"negative size", withSize(-1), "Invalid large resource library format (incorrect definition size -1)."},
      {"size 2 MiB, more than the archive", withSize(2097152), "Resource library file is corrupt."},
      {"flipped definition byte", flipped, "Resource library file is corrupt."},
      {"short tail", archive.substr(archive.size() - 20), "Could not read the required data from stream."},
  };
  for (const Case& c : cases) {
    Library library;
    MMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<long long>(c.bytes.size()));
    try {
      library.Load(static_cast<MStream&>(stream));
      ADD_FAILURE() << c.what << " loaded";
    } catch (MException& e) {
      EXPECT_EQ(Ascii(e.m_Message), c.message) << c.what;
    }
  }
  Library library;  // a damaged block does not affect loading
  MMemoryStream stream;
  LoadBytes(library, stream, blockDamaged);
}

TEST_F(LargeLibrary, BlocksOutsideTheArchiveThrow) {
  const std::string archive = Build(0);
  const std::string compressed = Build(3);
  // The ranges fail in different ways: a negative start or size, an empty block that starts one
  // byte past the end, a block reaching 10 bytes past it, and 1 + the largest long long, a sum
  // that would overflow if it were formed. The last case puts the start outside a compressed
  // archive.
  struct Case {
    const std::string* archive;
    long long start, size;
  } cases[] = {{&archive, -1, 4},
               {&archive, 0, -1},
               {&archive, static_cast<long long>(archive.size()) + 1, 0},
               {&archive, 10, static_cast<long long>(archive.size())},
               {&archive, 1, std::numeric_limits<long long>::max()},
               {&compressed, static_cast<long long>(compressed.size()) + 100, 10}};
  for (const Case& c : cases) {
    for (bool mapped : {true, false}) {
      Library library;
      MMemoryStream stream;
      if (mapped) library.Load(Copied(Save(*c.archive, "hostile")));
      else LoadBytes(library, stream, *c.archive);
      MXmlItem item("file");
      item.SetAttribute("filestart", MVariant(c.start));
      item.SetAttribute("filesize", MVariant(c.size));
      try {
        delete library.GetFile(item);
        ADD_FAILURE() << c.start << "+" << c.size << " accepted";
      } catch (MException& e) {
        EXPECT_EQ(e.m_Code, 256) << Ascii(e.m_Message);
      }
    }
  }
  Library library;
  MMemoryStream stream;
  LoadBytes(library, stream, archive);
  MXmlItem item("file");
  ExpectThrows([&] { delete library.GetFile(item); }, "Could not find required attribute (filestart).", 0);
}

TEST_F(LargeLibrary, RestorePathsStayInsideTheirFolder) {
  // ".." is refused as a whole path component, so "a..b" and "..x" pass. "a/.." is refused
  // although it only leads back to the folder itself, and a backslash counts as a separator as
  // well as a slash.
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {{"a/b.txt", true},      {"a..b/c", true},   {"..", false},      {"../x", false},
               {"a/../../x", false},   {"a/..", false},    {"/etc/x", false},  {"~/x", false},
               {"a\\..\\..\\x", false}, {"", false},        {"..x/y", true}};
  for (const Case& c : cases) {
    MXmlItem item("file");
    item.SetAttribute("path", MVariant(c.path));
    try {
      EXPECT_EQ(Ascii(Library::GetRestorePath("/restore", item)).rfind("/restore/", 0), 0u) << c.path;
      EXPECT_TRUE(c.safe) << c.path << " accepted";
    } catch (MException& e) {
      EXPECT_FALSE(c.safe) << c.path << " refused";
      EXPECT_EQ(e.m_Code, 256);
    }
  }
}
