// Fonts over FreeType with real font files: the four DejaVu Serif faces copied into the
// company's all-users "Fonts" folder of the sandbox.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MFont.h"
#include "io/MBuffer.h"
#include "io/MFileStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// The fixture copies from here with fs::copy_file, which throws if a source file is absent, so the
// DejaVu fonts must be installed on the machine that runs these tests.
const char* const kSystemFontFolder = "/usr/share/fonts/truetype/dejavu/";
const char* const kSerifFiles[] = {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                                   "DejaVuSerif-BoldItalic.ttf"};

// The string is built from pointer and length while the buffer is still alive, so no terminating
// zero is needed and zero bytes inside the text would survive.
std::string Utf8(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Attach takes a non-const pointer, hence the const_cast. The buffer merely borrows the argument's
// bytes, and callers pass temporaries, so the returned text has to hold its own characters once
// SetUTF8 is done.
MStringT<60> FromUtf8(const std::string& bytes) {
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(bytes.data()), static_cast<long long>(bytes.size()));
  MStringT<60> text;
  text.SetUTF8(buffer);
  return text;
}

std::string FontsFolder() { return Utf8(MModule::GetDataPath_Global(MStringT<60>("Fonts"))); }

std::string CachePath() {
  return Utf8(MModule::GetDataPath_File_User_RootLevel(MStringT<60>("SystemFonts11all.cache"), 0));
}

std::string FileName(const MStringT<60>& path) { return fs::path(Utf8(path)).filename().string(); }

// gcount tells how much was really read. A file shorter than count gives a shorter string and a
// file that can't be opened gives an empty one, so a comparison fails instead of reading stale
// bytes.
std::string FileStart(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The length is passed explicitly because the literal starts with a zero byte; built from the
// pointer alone, the string would come out empty.
const std::string kMbxMagic("\0MBX", 4);

// Load has to accept both forms of the cache, since tests call this after a scan has written
// binary XML and again after RewriteCacheAsText.
MXmlItem LoadCache() {
  MXmlItem tree;
  tree.Load(FromUtf8(CachePath()));
  return tree;
}

// The cache rewritten as XML text: a later save turns it back into binary XML, so the
// form of the file tells whether the scan saved it.
void RewriteCacheAsText(const MXmlItem& tree) { tree.SaveXML(FromUtf8(CachePath()), 0); }

// The iterator stands before the first match, and it++ both advances and tells whether there is an
// item, which is why the loop has no separate increment.
int FontItemCount(MXmlItem& tree) {
  int count = 0;
  for (MXmlItem::IteratorName it(tree, MStringT<60>("Font")); it++;) ++count;
  return count;
}

// Matches on the file name without its folder. The result points into the tree, so the tree must
// stay alive while it is used; it is null when no entry names the file.
MXmlItem* FontItemOfFile(MXmlItem& tree, const std::string& file) {
  for (MXmlItem::IteratorName it(tree, MStringT<60>("Font")); it++;)
    if (FileName(it.m_Current->GetAttribute("Path", MStringT<60>())) == file) return it.m_Current;
  return nullptr;
}

// The first lookup after Init triggers the scan, so files and cache must be prepared before
// calling this. The order is bold, then italic, the reverse of the Expected rows in the scan test.
MFontDescriptor Lookup(const char* name, char bold, char italic, char anyStyle) {
  MFontDescriptor result;
  MFont::GetSystemFontDescriptor(FromUtf8(name), bold, italic, anyStyle, result);
  return result;
}

// Turns the exception into plain text that a table can compare. A lookup that succeeds gives "no
// failure", which matches none of the expected messages; an exception of another type still
// escapes and fails the test.
std::string LookupFailure(const char* name, char bold, char italic, char anyStyle) {
  try {
    Lookup(name, bold, italic, anyStyle);
  } catch (MException& e) {
    return Utf8(e.m_Message);
  }
  return "no failure";
}

// A positive and a negative height are different requests: the negative one is a size in pixels.
// With anyStyle set, a face lacking the wanted styles is accepted and the missing ones are
// imitated by the processor.
MFontStyle Style(const char* face, char bold, char italic, char anyStyle, double height, double width = 0) {
  MFontStyle style;
  style.m_Face = face;
  style.m_Bold = bold;
  style.m_Italic = italic;
  style.m_AnyStyle = anyStyle;
  style.m_Height = height;
  style.m_Width = width;
  return style;
}

// The font system up, a fresh scan ahead, and the company's "Fonts" folder holding exactly
// the four serif faces.
class FontSystem : public testing::Test {
 protected:
  // The order matters: the folder is emptied first so that fonts added by an earlier test are
  // gone, the old cache is deleted so that the scan must open the files, and Init comes after
  // both.
  void SetUp() override {
    fs::remove_all(FontsFolder());
    fs::create_directories(FontsFolder());
    for (const char* file : kSerifFiles) fs::copy_file(std::string(kSystemFontFolder) + file, FontsFolder() + "/" + file);
    fs::remove(CachePath());
    MFont::Init();
  }
  // Font list, scan flag and init count are static and outlive the test object. Closing until the
  // count is zero keeps a test that left the system open from passing its list on to the next one.
  void TearDown() override {
    while (MFont::GetInitCount() > 0) MFont::Close();
  }
  // The last Close and a new Init: the next lookup scans again.
  static void Restart() {
    // SetUp called Init once, so this Close is the last one and must empty the list and reset the
    // scan flag. The cache file stays on disk, which is what the cache tests build on. A failed
    // ASSERT here leaves Restart but not the calling test.
    MFont::Close();
    ASSERT_EQ(MFont::SystemFonts.GetCount(), 0);
    ASSERT_EQ(MFont::SystemFontsScanned, 0);
    MFont::Init();
  }
  // Counts the processors registered for sharing. Those made by LoadFile are not registered, so
  // the file font tests expect zero here.
  static int SharedCount() { return MGlobalsInstance.m_FontProcessors.GetCount(); }
};

// ---- The scan and the cache ------------------------------------------------------------------

TEST_F(FontSystem, ScanListsFacesInOrderAndWritesTheCache) {
  // Calls the scan directly, without a lookup, so that the list can be checked by position.
  MFont::ScanSystemFonts();
  struct Expected {
    const char* face;
    char italic, bold;
    const char* file;
  };
  // The Bold and Italic files go by the family name, while Book and Bold Italic carry their style
  // in the face name. Two entries therefore share "DejaVu Serif", and the bold one must come
  // first.
  const Expected expected[] = {{"DejaVu Serif", 0, 1, "DejaVuSerif-Bold.ttf"},
                               {"DejaVu Serif", 1, 0, "DejaVuSerif-Italic.ttf"},
                               {"DejaVu Serif Bold Italic", 1, 1, "DejaVuSerif-BoldItalic.ttf"},
                               {"DejaVu Serif Book", 0, 0, "DejaVuSerif.ttf"}};
  // An ASSERT, because the loop below indexes four entries and must not run on a shorter list.
  ASSERT_EQ(MFont::SystemFonts.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const MFontDescriptor& font = *MFont::SystemFonts[i];
    EXPECT_EQ(Utf8(font.m_Face), expected[i].face) << i;
    EXPECT_EQ(font.m_Italic, expected[i].italic) << i;
    EXPECT_EQ(font.m_Bold, expected[i].bold) << i;
    EXPECT_EQ(FileName(font.m_Path), expected[i].file) << i;
  }

  EXPECT_EQ(FileStart(CachePath(), 4), kMbxMagic);
  MXmlItem cache = LoadCache();
  EXPECT_EQ(Utf8(cache.m_Name), "MSystemFontCacheAll");
  EXPECT_EQ(cache.GetSubItemCount(), 4);
  // Entries are found by file name, so the order of the items inside the cache is not fixed by
  // this test.
  for (const Expected& font : expected) {
    MXmlItem* item = FontItemOfFile(cache, font.file);
    ASSERT_NE(item, nullptr) << font.file;
    EXPECT_EQ(Utf8(item->GetAttribute("Face", MStringT<60>())), font.face);
    EXPECT_EQ(Utf8(item->GetAttribute("Path", MStringT<60>())), FontsFolder() + "/" + font.file);
    EXPECT_EQ(item->HasAttribute("I"), font.italic != 0) << font.file;
    if (font.italic) {
      // GetAttribute without a name reads the attribute that HasAttribute has just found, so no
      // other attribute lookup may come between the two calls. The same goes for B below.
      EXPECT_EQ(item->GetAttribute().GetInt8(), 1);
    }
    EXPECT_EQ(item->HasAttribute("B"), font.bold != 0) << font.file;
    if (font.bold) {
      EXPECT_EQ(item->GetAttribute().GetInt8(), 1);
    }
  }

  // The scan flag is still set, so this call must return without adding the four faces a second
  // time.
  MFont::ScanSystemFonts();
  EXPECT_EQ(MFont::SystemFonts.GetCount(), 4) << "one scan while the system is up";
}

// Two failures are told apart: a name that is not listed, and a listed name without the wanted
// styles. For example, "DejaVu Serif" with 0, 0 fails because its entries are bold and italic;
// with anyStyle it gives the first of them, the bold file. Case and accents are ignored, but the
// name must match as a whole, so "DejaVu" finds nothing.
TEST_F(FontSystem, LookupFindsTheFileByNameAndStyles) {
  struct Case {
    const char* name;
    char bold, italic, anyStyle;
    const char* file;  // null: fails with message
    const char* message;
  };
  const Case cases[] = {
      {"dejavu serif", 1, 0, 0, "DejaVuSerif-Bold.ttf", nullptr},
      {"dejavu serif", 0, 1, 0, "DejaVuSerif-Italic.ttf", nullptr},
      {"DEJAVU SÉRIF", 0, 1, 0, "DejaVuSerif-Italic.ttf", nullptr},
      {"DejaVu Serif", 0, 0, 0, nullptr, "Font DejaVu Serif was not found in the system with correct styles."},
      {"DejaVu Serif", 0, 0, 1, "DejaVuSerif-Bold.ttf", nullptr},
      // the face with the style name Bold Italic is listed under its own name
      {"DejaVu Serif", 1, 1, 0, nullptr, "Font DejaVu Serif was not found in the system with correct styles."},
      {"DejaVu Serif Bold Italic", 1, 1, 0, "DejaVuSerif-BoldItalic.ttf", nullptr},
      {"DejaVu Serif Book", 0, 1, 1, "DejaVuSerif.ttf", nullptr},
      {"Roboto", 0, 0, 1, nullptr, "Font Roboto was not found in the system."},
      {"DejaVu", 0, 0, 1, nullptr, "Font DejaVu was not found in the system."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) {
      MFontDescriptor found = Lookup(c.name, c.bold, c.italic, c.anyStyle);
      EXPECT_EQ(FileName(found.m_Path), c.file);
    } else {
      EXPECT_EQ(LookupFailure(c.name, c.bold, c.italic, c.anyStyle), c.message);
    }
  }
  // Asks for italic and gets the upright Book face. The descriptor must describe the file and not
  // echo the request, as otherwise nobody could tell that the slant still has to be imitated.
  MFontDescriptor book = Lookup("DejaVu Serif Book", 0, 1, 1);
  EXPECT_EQ(Utf8(book.m_Face), "DejaVu Serif Book");
  EXPECT_EQ(book.m_Italic, 0) << "the entry's own flags";
}

TEST_F(FontSystem, KnownFilesComeFromTheCacheWithoutBeingOpened) {
  MFont::ScanSystemFonts();
  // Without the restart the list from the first scan would stay in use and the changed cache would
  // never be read.
  Restart();
  // A face name FreeType would never report: only the cache can bring it.
  MXmlItem cache = LoadCache();
  FontItemOfFile(cache, "DejaVuSerif.ttf")->SetAttribute("Face", MVariant("Cached Only"));
  RewriteCacheAsText(cache);

  // The planted face name is found, so the entry was taken from the cache. The next check covers
  // the reverse: the file's real name is unknown, which it would not be had the file been opened.
  EXPECT_EQ(FileName(Lookup("cached only", 0, 0, 0).m_Path), "DejaVuSerif.ttf");
  EXPECT_EQ(LookupFailure("DejaVu Serif Book", 0, 0, 1), "Font DejaVu Serif Book was not found in the system.");
  EXPECT_EQ(FileStart(CachePath(), 5), "<?xml") << "nothing new: no save";
}

TEST_F(FontSystem, AGoneFileLeavesTheListButStaysInTheCacheUntilANewFontIsSaved) {
  MFont::ScanSystemFonts();
  Restart();
  // Rewriting the tree unchanged marks the file: it now starts with "<?xml" and keeps doing so
  // until a scan saves it.
  RewriteCacheAsText(LoadCache());
  fs::remove(FontsFolder() + "/DejaVuSerif-Italic.ttf");

  // The message speaks of styles, not of an unknown font, because the bold file still provides the
  // name "DejaVu Serif".
  EXPECT_EQ(LookupFailure("DejaVu Serif", 0, 1, 0), "Font DejaVu Serif was not found in the system with correct styles.");
  EXPECT_EQ(MFont::SystemFonts.GetCount(), 3);
  EXPECT_EQ(FileStart(CachePath(), 5), "<?xml");
  MXmlItem unchanged = LoadCache();
  // The list holds three faces but the file still four, since a missing font alone is no reason to
  // save.
  EXPECT_EQ(FontItemCount(unchanged), 4);

  Restart();
  // A file not known to the cache forces a save, and that save writes the current list: three
  // serif faces and the new sans face.
  fs::copy_file(std::string(kSystemFontFolder) + "DejaVuSans.ttf", FontsFolder() + "/DejaVuSans.ttf");
  EXPECT_EQ(FileName(Lookup("DejaVu Sans Book", 0, 0, 0).m_Path), "DejaVuSans.ttf");
  EXPECT_EQ(FileStart(CachePath(), 4), kMbxMagic);
  MXmlItem saved = LoadCache();
  // The count is four before and after the save, so it proves nothing by itself; the two checks by
  // file name show that one entry went and another came.
  EXPECT_EQ(FontItemCount(saved), 4);
  EXPECT_EQ(FontItemOfFile(saved, "DejaVuSerif-Italic.ttf"), nullptr);
  EXPECT_NE(FontItemOfFile(saved, "DejaVuSans.ttf"), nullptr);
}

TEST_F(FontSystem, AFileFreeTypeRejectsNeverEntersTheCache) {
  MFont::ScanSystemFonts();
  Restart();
  RewriteCacheAsText(LoadCache());
  std::ofstream(FontsFolder() + "/Broken.ttf", std::ios::binary) << "this is no font";
  // Opening the stream and letting it go at once leaves a file of zero bytes.
  std::ofstream(FontsFolder() + "/Empty.otf", std::ios::binary);

  // The second round shows that a rejected file causes no save on a later scan either, though the
  // cache still knows nothing about it.
  for (int round = 0; round < 2; ++round) {
    MFont::ScanSystemFonts();
    EXPECT_EQ(MFont::SystemFonts.GetCount(), 4);
    EXPECT_EQ(FileStart(CachePath(), 5), "<?xml") << "no save for a rejected file";
    Restart();
  }
  MXmlItem cache = LoadCache();
  EXPECT_EQ(FontItemCount(cache), 4);
}

// Covers a cache that can't be parsed, one that breaks off early and one that parses but has
// another root. In each case the scan must open the fonts again and write a good cache.
TEST_F(FontSystem, ADamagedCacheCountsAsEmpty) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"garbage", "\x01\x02garbage"},
                        {"cut binary XML", std::string("\0MBX\x05\x01", 6)},
                        {"foreign tree", "<Other><Thing Path=\"x\"/></Other>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the scan reads them.
    std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << c.bytes;
    MFont::ScanSystemFonts();
    EXPECT_EQ(MFont::SystemFonts.GetCount(), 4);
    EXPECT_EQ(FileName(Lookup("DejaVu Serif", 1, 0, 0).m_Path), "DejaVuSerif-Bold.ttf");
    MXmlItem cache = LoadCache();
    EXPECT_EQ(FontItemCount(cache), 4);
    // Resets the scan flag so that the next case's bytes are read at all.
    Restart();
  }
}

// Folder and file name both contain letters outside ASCII, and the file lies one level below
// "Fonts", so the scan must also go into subfolders.
TEST_F(FontSystem, FontPathsReachFreeTypeAsTheFileSystemNamesThem) {
  const std::string folder = FontsFolder() + "/Écriture ñ";
  fs::create_directories(folder);
  fs::rename(FontsFolder() + "/DejaVuSerif.ttf", folder + "/Sérif.ttf");
  MFontDescriptor book = Lookup("DejaVu Serif Book", 0, 0, 0);
  EXPECT_EQ(Utf8(book.m_Path), folder + "/Sérif.ttf");
  // Comparing the path is not enough: loading the font makes FreeType open the file by that path,
  // and a positive width proves that glyphs came out of it.
  MFont font;
  font.Load(Style("DejaVu Serif Book", 0, 0, 0, 12));
  EXPECT_GT(font.GetTextWidth(MStringT<60>("abc")), 0);
}

TEST_F(FontSystem, WithoutCompanyFontsTheSystemFoldersAreScanned) {
  // The folder must be gone, not just empty of some fonts, before the first scan of this test.
  // SetUp creates it again for the next one.
  fs::remove_all(FontsFolder());
  const std::string root = glarvex_test::SandboxFolder() + "/root";
  const std::string home = glarvex_test::SandboxFolder() + "/home";
  const std::string places[] = {home + "/.fonts", root + "/usr/share/fonts/truetype/x", home + "/.local/share/fonts"};
  // One different file per folder, so that a count of three means that each of the folders was
  // visited.
  const char* files[] = {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSans.ttf"};
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(places[i]);
    fs::copy_file(std::string(kSystemFontFolder) + files[i], places[i] + "/" + files[i]);
  }
  MFont::ScanSystemFonts();
  EXPECT_EQ(MFont::SystemFonts.GetCount(), 3);
  EXPECT_EQ(Utf8(Lookup("DejaVu Sans Book", 0, 0, 0).m_Path), places[2] + "/DejaVuSans.ttf");
  EXPECT_EQ(Utf8(Lookup("DejaVu Serif", 1, 0, 0).m_Path), places[1] + "/DejaVuSerif-Bold.ttf");
  // SetUp resets the company folder alone, so the folders made here have to be removed by the test
  // itself.
  for (const std::string& place : places) fs::remove_all(place);
}

// ---- Processors -----------------------------------------------------------------------------

TEST_F(FontSystem, FontsOfEqualFaceStylesAndSizeShareOneProcessor) {
  // Sharing rests on a reference count: the first Load creates and registers the processor, the
  // second finds it and raises the count to 2, and the last Clear takes it out of the registry.
  MFont first, second;
  first.Load(Style("DejaVu Serif", 1, 0, 0, 12));
  second.Load(Style("DejaVu Serif", 1, 0, 0, 12));
  ASSERT_NE(first.m_Processor, nullptr);
  EXPECT_EQ(first.m_Processor, second.m_Processor);
  EXPECT_EQ(first.m_Processor->m_ReferenceCount.load(), 2);
  EXPECT_EQ(SharedCount(), 1);
  EXPECT_EQ(FileName(first.m_Processor->m_Path), "DejaVuSerif-Bold.ttf");

  // A plain pointer that holds no reference. It may be read after first.Clear() because second
  // still keeps the processor alive, but not after second.Clear().
  MFontProcessor* shared = first.m_Processor;
  first.Load(Style("DejaVu Serif", 1, 0, 0, 12));
  EXPECT_EQ(shared->m_ReferenceCount.load(), 2) << "an equal request changes nothing";
  first.Clear();
  EXPECT_EQ(first.m_Processor, nullptr);
  EXPECT_EQ(shared->m_ReferenceCount.load(), 1);
  second.Clear();
  EXPECT_EQ(SharedCount(), 0);

  struct Size {
    double height;
    bool shares;
  };
  // Heights are compared with a small tolerance: a difference of 0.00001 counts as equal, one of
  // 0.001 does not. The value -12 never matches 12, as it is a pixel size.
  for (Size size : {Size{12.00000001, true}, Size{12.001, false}, Size{11.99999, true}, Size{-12, false}}) {
    SCOPED_TRACE(size.height);
    // Both fonts end with the iteration and release their processors, so the count starts from
    // zero for each size.
    MFont base, other;
    base.Load(Style("DejaVu Serif", 1, 0, 0, 12));
    other.Load(Style("DejaVu Serif", 1, 0, 0, size.height));
    EXPECT_EQ(base.m_Processor == other.m_Processor, size.shares);
    EXPECT_EQ(SharedCount(), size.shares ? 1 : 2);
  }
  EXPECT_EQ(SharedCount(), 0);
}

TEST_F(FontSystem, AFailedLookupKeepsTheProcessor) {
  MFont font;
  font.Load(Style("DejaVu Serif", 1, 0, 0, 12));
  MFontProcessor* processor = font.m_Processor;
  // The lookup must fail before the old processor is let go. Had it been released first, the font
  // would be left without one after a simple misspelt name.
  EXPECT_THROW(font.Load(Style("Roboto", 0, 0, 1, 12)), MException);
  EXPECT_EQ(font.m_Processor, processor);
  EXPECT_EQ(processor->m_ReferenceCount.load(), 1);
}

TEST_F(FontSystem, BytesThatAreNoFontFailButTheFileProcessorStays) {
  std::string text;
  while (text.size() < 1000) text += "a text file, certainly not a font. ";
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // FreeType names a format only when the bytes are long enough for its probes.
  const Case cases[] = {{"a text file", text, "Invalid file contents. Unknown font file format."},
                        {"a few bytes", "not a font", "Invalid file contents. Invalid font file format."},
                        {"nothing", "", "Invalid file contents. Invalid font file format."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MMemoryStream junk;
    junk.Write(c.bytes.data(), static_cast<long long>(c.bytes.size()));
    // Writing leaves the position at the end of the stream; LoadFile would find nothing to read
    // there.
    junk.Seek(0, MStream::SeekOrigin(0));
    MFont font;
    try {
      font.LoadFile(junk, 0, 0, 12, 0);
      ADD_FAILURE() << "no failure";
    } catch (MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), c.message);
      EXPECT_EQ(e.m_Code, 256);
    }
    // The font keeps its private processor after the failure, but with no face and no file bytes.
    // Measuring must cope with that state and give 0.
    ASSERT_NE(font.m_Processor, nullptr);
    EXPECT_EQ(font.m_Processor->m_Shared, 0);
    EXPECT_EQ(font.m_Processor->m_File.m_Size, 0) << "the bytes are dropped";
    EXPECT_EQ(font.GetCharacterWidth('a'), 0) << "a processor without face measures nothing";
    EXPECT_EQ(SharedCount(), 0);
    font.Clear();
    EXPECT_EQ(font.m_Processor, nullptr);
  }
}

TEST_F(FontSystem, AFileFontIsPrivateAndSurvivesTheEndOfTheLibrary) {
  // The font comes from a stream and not from the list, so no scan is needed and no face name is
  // looked up.
  MFileStream file(FromUtf8(std::string(kSystemFontFolder) + "DejaVuSerif.ttf"), MSet<unsigned char>{MFileStream::kRead});
  MFont font;
  font.LoadFile(file, 1, 0, 12, 0);
  ASSERT_NE(font.m_Processor, nullptr);
  EXPECT_EQ(font.m_Processor->m_Shared, 0);
  EXPECT_EQ(font.m_Processor->m_Bold, 1) << "bold imitated";
  EXPECT_EQ(SharedCount(), 0);
  EXPECT_GT(font.GetTextWidth(MStringT<60>("abc")), 0);
  // The last Close ends FreeType and with it the face; the font's later release must
  // not close that face a second time.
  MFont::Close();
  // Brings up a new library before the release, so that Clear runs with FreeType working again
  // while the font's face belongs to the ended one.
  MFont::Init();
  font.Clear();
  EXPECT_EQ(font.m_Processor, nullptr);
}

// The face's transform is in 16.16 fixed point, where 0x10000 is 1. An xy of 0x4000 moves a point
// right by a quarter of its height, and an xx of 0x14000 stretches it to 1.25 times its width.
// Both apply together for bold italic.
TEST_F(FontSystem, MissingStylesAreImitatedBySlantAndWidth) {
  MFont plain;
  plain.Load(Style("DejaVu Serif Book", 0, 0, 0, 20));
  // Copied as a number, to be compared with the widths measured by the other processors below.
  const int plainWidth = plain.m_Processor->GetCharacter('M').m_AdvanceX;

  struct Case {
    char bold, italic;
    FT_Fixed xx, xy;
  };
  for (Case c : {Case{0, 1, 0x10000, 0x4000}, Case{1, 0, 0x14000, 0}, Case{1, 1, 0x14000, 0x4000}}) {
    SCOPED_TRACE(testing::Message() << "bold " << int(c.bold) << " italic " << int(c.italic));
    MFont font;
    font.Load(Style("DejaVu Serif Book", c.bold, c.italic, 1, 20));
    MFontProcessor& processor = *font.m_Processor;
    EXPECT_EQ(FileName(processor.m_Path), "DejaVuSerif.ttf");
    EXPECT_EQ(processor.m_Italic, c.italic);
    EXPECT_EQ(processor.m_Bold, c.bold);
    FT_Matrix matrix;
    FT_Get_Transform(processor.m_FreeTypeFace, &matrix, nullptr);
    EXPECT_EQ(matrix.xx, c.xx);
    EXPECT_EQ(matrix.xy, c.xy);
    EXPECT_EQ(matrix.yx, 0);
    EXPECT_EQ(matrix.yy, 0x10000);
    const int width = processor.GetCharacter('M').m_AdvanceX;
    // The allowance of 64 is one whole pixel, as scaling and rounding of the advance may happen in
    // either order.
    EXPECT_NEAR(width, c.bold ? plainWidth * 1.25 : plainWidth, 64) << "advance in 1/64 pixel";
  }

  // A real italic face is not slanted again.
  MFont italic;
  // The file is italic already, so the request is met by the face itself and the transform must
  // stay without slant.
  italic.Load(Style("DejaVu Serif", 0, 1, 0, 20));
  FT_Matrix matrix;
  FT_Get_Transform(italic.m_Processor->m_FreeTypeFace, &matrix, nullptr);
  EXPECT_EQ(matrix.xy, 0);
}

TEST_F(FontSystem, SizesGiveMetricsAndUnusableSizesFail) {
  MFont font;
  font.Load(Style("DejaVu Serif Book", 0, 0, 0, 24));
  const MFontProcessor& processor = *font.m_Processor;
  EXPECT_EQ(processor.m_Height, 24);
  EXPECT_GT(processor.m_Ascent, 15);
  EXPECT_GT(processor.m_Descent, 2);
  // Holds for any usable font here: with a smaller line height, the descenders of one line would
  // run into the next.
  EXPECT_GE(processor.m_LineHeight, processor.m_Ascent + processor.m_Descent);
  EXPECT_EQ(font.GetLineHeight(), processor.m_LineHeight);
  EXPECT_EQ(font.GetAscent(), processor.m_Ascent);

  // A pixel size: the em square of 24 pixels again.
  MFont pixels;
  // The sign selects another way of asking for the size, so this is a separate processor, yet it
  // must arrive at the same ascent.
  pixels.Load(Style("DejaVu Serif Book", 0, 0, 0, -24));
  EXPECT_EQ(pixels.m_Processor->m_Ascent, processor.m_Ascent);

  // A processor made by hand, with no font loaded into it.
  MFontProcessor lone;
  EXPECT_THROW(lone.SetSize(12, 0), MException) << "no face: every attempt refused";
  // EXPECT_THROW above already ensures that there is an exception; this second call exists to read
  // its message.
  try {
    lone.SetSize(12, 0);
  } catch (MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Unable to accept required font size.");
  }
}

// ---- Glyphs and measuring ---------------------------------------------------------------

TEST_F(FontSystem, GlyphsAreCachedOncePerCharacter) {
  MFont font;
  font.Load(Style("DejaVu Serif Book", 0, 0, 0, 16));
  MFontProcessor& processor = *font.m_Processor;
  const MFontCharacter& y = processor.GetCharacter(MChar(255));
  const MFontCharacter& a = processor.GetCharacter(MChar(256));
  EXPECT_EQ(&y, &processor.m_Characters[255]);
  EXPECT_NE(&a, &y);
  EXPECT_EQ(processor.m_CharacterMap.GetCount(), 1);
  ASSERT_NE(a.m_Mask, nullptr);
  EXPECT_GT(a.m_AdvanceX, 0);
  // The clip rectangle includes its last column and row, hence the minus one.
  EXPECT_EQ(a.m_Mask->GetClipRect(), MRectT<int>(0, 0, a.m_Mask->m_Width - 1, a.m_Mask->m_Height - 1));
  EXPECT_GT(a.m_Top, 0);

  // A second lookup returns the entry as it is, without rendering it again.
  const_cast<MFontCharacter&>(a).m_AdvanceX = 12345;
  const_cast<MFontCharacter&>(y).m_AdvanceX = 54321;
  EXPECT_EQ(processor.GetCharacter(MChar(256)).m_AdvanceX, 12345);
  EXPECT_EQ(processor.GetCharacter(MChar(255)).m_AdvanceX, 54321);
  EXPECT_EQ(processor.m_CharacterMap.GetCount(), 1);

  // The blank has an advance but no pixels; a character without glyph is looked up once.
  const MFontCharacter& blank = processor.GetCharacter(' ');
  EXPECT_GT(blank.m_AdvanceX, 0);
  EXPECT_EQ(blank.m_Mask, nullptr);
  // The entry is stored with m_Loaded set although there is no glyph. Without it, every later use
  // of the character would ask the font again.
  const MFontCharacter& missing = processor.GetCharacter(MChar(0xFFFF));
  EXPECT_EQ(missing.m_Loaded, 1);
  EXPECT_EQ(missing.m_GlyphIndex, 0u);
  EXPECT_EQ(missing.m_AdvanceX, 0);
  EXPECT_EQ(&processor.GetCharacter(MChar(0xFFFF)), &missing);
  EXPECT_EQ(processor.m_CharacterMap.GetCount(), 2);
}

TEST_F(FontSystem, TextIsMeasuredByRoundedAdvances) {
  MFont font;
  font.Load(Style("DejaVu Serif Book", 0, 0, 0, 15));
  auto width = [&font](const char* text) { return font.GetTextWidth(MStringT<60>(text)); };
  const int lower = width("abc"), upper = width("ABC");
  // The capitals check below would prove nothing if both words had the same width.
  ASSERT_NE(lower, upper);
  int sum = 0;
  // The division comes before the addition. Two advances of 100 would give 1 + 1 = 2 pixels,
  // whereas dividing their sum would give 200 / 64 = 3.
  for (char c : std::string("abc")) sum += font.m_Processor->GetCharacter(c).m_AdvanceX / 64;
  EXPECT_EQ(lower, sum) << "each character rounded on its own";

  font.m_AllCapitals = 1;
  EXPECT_EQ(width("abc"), upper);
  font.m_AllCapitals = 0;
  // Letter spacing is in 1/64 pixel too, so 64 adds one pixel to each character, the last one
  // included: three pixels for "abc".
  font.m_LetterSpacing = 64;
  EXPECT_EQ(width("abc"), lower + 3);
  font.m_LetterSpacing = 0;
  EXPECT_EQ(font.GetTextSize(MStringT<60>("abc")), MVector2DT<int>(lower, font.GetLineHeight()));
}

TEST_F(FontSystem, LengthToFitBreaksAfterBlanks) {
  MFont font;
  font.Load(Style("DejaVu Serif Book", 0, 0, 0, 15));
  auto width = [&font](const char* text) { return font.GetTextWidth(MStringT<60>(text)); };
  const MStringT<60> hello("hello world");
  const MStringT<60> lines("ab\ncd");
  // The text is held by reference, so hello and lines must be declared before the table and
  // outlive it.
  struct Case {
    const char* what;
    const MStringT<60>& text;
    int maxWidth;
    int count, used;         // with word breaks
    int countNWA, usedNWA;   // without
  };
  // One pixel more than eight characters need, so "hello wo" fits and the next letter does not.
  // With word breaks the result goes back to 6, just after the blank, while the used width leaves
  // that blank out.
  const int insideWorld = width("hello wo") + 1;
  const int insideHello = width("hel") + 1;
  // Without a blank to go back to, the word itself is cut, so both functions return 3. They differ
  // at the line feed: the breaking one consumes it and returns 3, the other stops before it and
  // returns 2.
  const Case cases[] = {
      {"ends inside the second word", hello, insideWorld, 6, width("hello"), 8, width("hello wo")},
      {"ends inside the first word", hello, insideHello, 3, width("hel"), 3, width("hel")},
      {"everything fits", hello, 100000, 11, width("hello world"), 11, width("hello world")},
      {"a line feed ends the line", lines, 100000, 3, width("ab"), 2, width("ab")},
      {"nothing fits", hello, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at -1, a value no measurement gives, so that a result of 0 is known to have been
    // written.
    int used = -1;
    EXPECT_EQ(font.GetTextLengthToFit(c.text, c.maxWidth, &used), c.count);
    EXPECT_EQ(used, c.used);
    used = -1;
    EXPECT_EQ(font.GetTextLengthToFitNWA(c.text, c.maxWidth, &used), c.countNWA);
    EXPECT_EQ(used, c.usedNWA);
  }
  int used = -1;
  EXPECT_EQ(font.GetTextLengthToFitNWA(MStringT<60>(""), 10, &used), 0);
  EXPECT_EQ(used, 0);
  // A control character breaks without taking room; a null pointer is not written.
  EXPECT_EQ(font.GetTextLengthToFit(MStringT<60>("ab\x01" "cd"), width("abc"), nullptr), 3);
}

// ---- Glyph bitmaps -------------------------------------------------------------------------

// FreeType's bitmaps are read at their pitch, never past their rows.
TEST(GlyphMask, CopiesRowsByPitchInEveryLayout) {
  struct Case {
    const char* what;
    unsigned char mode;
    int width, rows, pitch;
    std::vector<unsigned char> bytes;  // exactly the buffer
    std::vector<unsigned char> expected;  // top row first; empty: no mask
  };
  // A negative pitch means that the buffer starts with the bottom row: 7, 8, 1, 2 becomes 1, 2, 7,
  // 8. One-bit rows are read from the highest bit, so 0x81 gives 255, six zeros and 255. From
  // colour pixels the fourth byte, the alpha, is taken. Layouts that can't be read this way give
  // no mask.
  const Case cases[] = {
      {"grey, padded rows", FT_PIXEL_MODE_GRAY, 3, 2, 4, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
      {"grey, bottom row first", FT_PIXEL_MODE_GRAY, 2, 2, -2, {7, 8, 1, 2}, {1, 2, 7, 8}},
      {"one bit", FT_PIXEL_MODE_MONO, 10, 2, 2, {0x81, 0x40, 0xFF, 0x80},
       {255, 0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}},
      {"one bit, bottom row first", FT_PIXEL_MODE_MONO, 3, 2, -1, {0xA0, 0x40}, {0, 255, 0, 255, 0, 255}},
      {"colour", FT_PIXEL_MODE_BGRA, 2, 1, 8, {1, 2, 3, 40, 5, 6, 7, 80}, {40, 80}},
      {"pitch shorter than a row", FT_PIXEL_MODE_GRAY, 4, 2, 2, {1, 2, 3, 4}, {}},
      {"sub-pixel layout", FT_PIXEL_MODE_LCD, 1, 1, 3, {1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of its own, because FT_Bitmap wants a writable pointer. It is exactly as long as the
    // case says, so a read past the rows leaves the allocation.
    std::vector<unsigned char> buffer(c.bytes);
    FT_Bitmap bitmap{};
    bitmap.width = static_cast<unsigned>(c.width);
    bitmap.rows = static_cast<unsigned>(c.rows);
    bitmap.pitch = c.pitch;
    bitmap.buffer = buffer.data();
    bitmap.pixel_mode = c.mode;
    bitmap.num_grays = c.mode == FT_PIXEL_MODE_GRAY ? 256 : 2;
    // The mask returned belongs to the caller, hence the unique_ptr.
    std::unique_ptr<MAlphaMask> mask(MFontProcessor::CreateGlyphMask(bitmap));
    if (c.expected.empty()) {
      EXPECT_EQ(mask, nullptr);
      continue;
    }
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->m_Width, c.width);
    ASSERT_EQ(mask->m_Height, c.rows);
    std::vector<unsigned char> got(mask->m_Pixels, mask->m_Pixels + c.width * c.rows);
    EXPECT_EQ(got, c.expected);
  }
}

// ---- Text rendered through the layout ----------------------------------------------------------

TEST_F(FontSystem, TextRendersIntoMasksInsideItsMeasuredSize) {
  MFileStream file(FromUtf8(std::string(kSystemFontFolder) + "DejaVuSerif.ttf"), MSet<unsigned char>{MFileStream::kRead});
  MFont font;
  font.LoadFile(file, 0, 0, 14, 0);
  const MStringT<60> text("Hello");
  const MVector2DT<int> size = font.GetTextSize(text);
  ASSERT_GT(size.x, 20);
  EXPECT_EQ(size.y, font.GetLineHeight());

  // Twenty pixels larger than the text in both directions, which leaves a margin of ten on each
  // side to catch stray glyph pixels.
  MAlphaMask mask(MVector2DT<int>(size.x + 20, size.y + 20));
  MAlphaOp::Add op;
  // The rectangle includes its last column and row, so its far corner is the start plus the size
  // minus one.
  mask.AlignedTextOut(MRectT<int>(10, 10, 10 + size.x - 1, 10 + size.y - 1), text, font, MSet<char>(), op);
  long long inside = 0, outside = 0;
  for (int y = 0; y < mask.m_Height; ++y)
    for (int x = 0; x < mask.m_Width; ++x)
      (x >= 10 && y >= 10 && x < 10 + size.x && y < 10 + size.y ? inside : outside) += mask.GetValue(x, y);
  // Requires the coverage of at least twenty fully set pixels, so that an almost blank mask does
  // not pass.
  EXPECT_GT(inside, 255 * 20);
  EXPECT_EQ(outside, 0) << "the glyphs stay inside the text's box";

  MAlphaMask upwards, downwards;
  font.GetVerticalTextAlphaMask(text, upwards, 1);
  font.GetVerticalTextAlphaMask(text, downwards, 0);
  EXPECT_EQ(upwards.GetSize(), MVector2DT<int>(size.y, size.x));
  EXPECT_EQ(downwards.GetSize(), MVector2DT<int>(size.y, size.x));
  // the two directions are each other turned by half a turn
  long long sum = 0;
  bool same = true;
  // Turned text has its sides swapped: rows run up to size.x and columns up to size.y.
  for (int y = 0; y < size.x; ++y)
    for (int x = 0; x < size.y; ++x) {
      sum += upwards.GetValue(x, y);
      same = same && upwards.GetValue(x, y) == downwards.GetValue(size.y - 1 - x, size.x - 1 - y);
    }
  // Two blank masks would also be equal to each other, so the sum must show that something was
  // drawn.
  EXPECT_GT(sum, 255 * 20);
  EXPECT_TRUE(same);
}

}  // namespace
