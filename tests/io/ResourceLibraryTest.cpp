/*
 * Builds packs by hand and checks how MResourceLibrary loads, serves, saves and finds them. A pack
 * is a 12-byte header, an XML definition and a data blob; entries under "resources" name a piece
 * of the blob by offset and size. Loading embedded bytes uses the blob in place, so those bytes
 * must outlive the library, while loading through a plain MStream makes a copy. Get then looks an
 * entry up by id and gives a stream over its piece, unpacked where the entry is compressed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "IoTestSupport.h"
#include "io/MFile.h"
#include "io/MResourceLibrary.h"
#include "io/MZLibStream.h"
#include "support/TestEnvironment.h"

namespace {
using Text = MStringT<60>;

// Little-endian bytes: 1000 (0x3E8) becomes E8 03 00 00. The cast to unsigned gives negative
// values a defined bit pattern, -1 becoming four FF bytes.
std::string Int32(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

// The header holds a zero, the definition's length and the data's length, four bytes each. Both
// lengths are taken from the real parts, so tests of wrong lengths put the header together
// themselves.
std::string Pack(const std::string& definition, const std::string& data) {
  return Int32(0) + Int32(static_cast<int32_t>(definition.size())) + Int32(static_cast<int32_t>(data.size())) +
         definition + data;
}

std::string PlainMBX(const MXmlItem& tree) {
  MMemoryStream out;
  tree.SaveMBX(out, 0);
  return BytesOf(out);
}

std::string Zlib(const std::string& bytes) {
  MMemoryStream out;
  MZLibStream z;
  z.Reset(&out, 1, 100);
  z.Write(bytes.data(), static_cast<long long>(bytes.size()));
  // The compressor may still hold output, so the result is complete only once it is finalized;
  // BytesOf must come after that.
  z.Finalize();
  z.Close();
  return BytesOf(out);
}

// With the default -1 the "compressed" attribute is left out altogether, which is a different case
// from storing 0.
MXmlItem* Entry(MXmlItem* index, const char* itemName, const char* id, int offset, int size, int compressed = -1) {
  MXmlItem* entry = new MXmlItem(itemName, index);
  entry->SetAttribute("id", MVariant(id));
  entry->SetAttribute("offset", MVariant(int32_t(offset)));
  entry->SetAttribute("size", MVariant(int32_t(size)));
  if (compressed >= 0) entry->SetAttribute("compressed", MVariant(int32_t(compressed)));
  return entry;
}

// A read shorter than the buffer ends the loop. For a length that is a multiple of 1000, such as
// the 3000 bytes of "knob", a further read returning 0 is what ends it.
std::string ReadAll(MStream& stream) {
  std::string out;
  char buffer[1000];
  for (;;) {
    long long n = stream.Read(buffer, sizeof buffer);
    out.append(buffer, static_cast<size_t>(n));
    if (n < static_cast<long long>(sizeof buffer)) return out;
  }
}

// A style pack: compressed entries named "resource" + id, one plain entry, one ignored.
std::string StylePack(std::string& dataOut) {
  std::string image1 = Zlib(std::string(3000, 'a')), image2 = Zlib("second image");
  dataOut = image1 + image2 + "plain!";
  MXmlItem tree("style");
  tree.SetAttribute("name", MVariant("Dark"));
  MXmlItem* index = new MXmlItem("resources", &tree);
  // Offsets count from the start of the blob: "knob" begins at 0, "back" where image1 ends, and
  // "raw" after both images, covering the 6 bytes of "plain!".
  Entry(index, "resourceknob", "knob", 0, static_cast<int>(image1.size()), 1);
  Entry(index, "resourceback", "back", static_cast<int>(image1.size()), static_cast<int>(image2.size()), 257);
  Entry(index, "other", "ignored", 0, 1);
  Entry(index, "RESOURCE", "raw", static_cast<int>(image1.size() + image2.size()), 6, 0);
  Entry(index, "resource", "knob", 0, 1);  // a second "knob": the first one wins
  MMemoryStream definition;
  tree.SaveXML(definition, 1, 1);  // style packs keep compressed XML text
  return Pack(BytesOf(definition), dataOut);
}
}  // namespace

TEST(ResourceLibrary, ProductPackHoldsTheStylePackInPlace) {
  std::string styleData;
  std::string style = StylePack(styleData);
  MXmlItem tree("resources");
  Entry(new MXmlItem("resources", &tree), "resource", "mstyle", 0, static_cast<int>(style.size()));
  std::string product = Pack(PlainMBX(tree), style);

  MResourceLibrary library;
  ASSERT_TRUE(library.LoadEmbedded(reinterpret_cast<const unsigned char*>(product.data()),
                                   static_cast<int32_t>(product.size())));
  ASSERT_EQ(library.GetCount(), 1);
  EXPECT_TRUE(library.m_Data.IsAttached());  // used in place, not copied
  // The blob is the last part of the pack, so it starts at the pack's size minus the style's size.
  EXPECT_EQ(library.m_Data.m_Data, reinterpret_cast<const unsigned char*>(product.data()) + product.size() - style.size());
  MMemoryStream& window = library.Get("MSTYLE").GetMemoryStream();  // case ignored
  EXPECT_EQ(window.m_Size, static_cast<long long>(style.size()));

  MResourceLibrary styles;
  styles.Load(static_cast<MStream&>(library.Get("mstyle").GetStream()));
  EXPECT_FALSE(styles.m_Data.IsAttached());
  EXPECT_EQ(Ascii(styles.m_Definition.GetAttribute("name", "")), "Dark");
  // The second "knob" is counted although Get does not reach it by id.
  EXPECT_EQ(styles.GetCount(), 4);  // "other" is not an entry
  EXPECT_TRUE(styles.Exists("Knob"));
  EXPECT_FALSE(styles.Exists("ignored"));
  EXPECT_EQ(ReadAll(styles.Get("knob").GetStream()), std::string(3000, 'a'));
  EXPECT_EQ(ReadAll(styles.Get("knob").GetStream()), std::string(3000, 'a'));  // again from the start
  EXPECT_EQ(ReadAll(styles.Get("back").GetStream()), "second image");  // low byte of 257 is 1
  EXPECT_EQ(ReadAll(styles.Get("raw").GetStream()), "plain!");
  EXPECT_EQ(ReadAll(styles.Get("raw").GetMemoryStream()), "plain!");
  // A memory stream exposes the stored bytes directly, which for a compressed entry would be zlib
  // data and not the content.
  ExpectThrows([&] { styles.Get("knob").GetMemoryStream(); },
               "Attempt to attach compressed resource using memory-stream.", 0);
  ExpectThrows([&] { styles.Get("x"); }, "Cannot find requested resource (x).", 0);
  EXPECT_EQ(styles.Get("knob").m_Entry, styles.GetItem(0).m_Entry);
}

TEST(ResourceLibrary, SaveAndLoadKeepTheDataBlobIdentical) {
  std::string data;
  std::string pack = StylePack(data);
  MResourceLibrary library;
  MMemoryStream source;
  source.Write(pack.data(), static_cast<long long>(pack.size()));
  // Writing leaves the position at the end, and Load reads the header from the current position,
  // so the stream has to be rewound.
  source.Seek(0, MStream::kSeekFromBeginning);
  library.Load(source);
  library.m_Definition.SetAttribute("edited", MVariant(int32_t(1)));  // changes since loading are saved
  MMemoryStream saved;
  library.Save(saved);
  std::string bytes = BytesOf(saved);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), Int32(0));
  int32_t definitionSize;
  std::memcpy(&definitionSize, bytes.data() + 4, 4);
  EXPECT_EQ(bytes.substr(8, 4), Int32(static_cast<int32_t>(data.size())));
  // The definition may change its length when saved, so the blob is found through the stored
  // length: 12 header bytes plus definitionSize.
  EXPECT_EQ(bytes.substr(12 + definitionSize), data);
  EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 0x78);  // the definition is a zlib stream

  MResourceLibrary again;
  saved.Seek(0, MStream::kSeekFromBeginning);
  again.Load(static_cast<MStream&>(saved));
  EXPECT_EQ(Ascii(again.m_Definition.GetAttribute("edited", "")), "1");
  EXPECT_EQ(ReadAll(again.Get("back").GetStream()), "second image");
}

TEST(ResourceLibrary, DefinitionWithoutIndexGivesNoItems) {
  MXmlItem tree("resources");
  new MXmlItem("something", &tree);
  std::string pack = Pack(PlainMBX(tree), "xyz");
  MMemoryStream stream;
  stream.Attach(pack.data(), static_cast<long long>(pack.size()));
  MResourceLibrary library;
  library.Load(stream);
  EXPECT_EQ(library.GetCount(), 0);
  EXPECT_NE(library.m_Definition.GetExistingSubItem("resources"), nullptr);  // made empty
  EXPECT_EQ(stream.GetPosition(), static_cast<long long>(pack.size() - 3));  // left before the data
}

TEST(ResourceLibrary, HostilePacksThrowInsteadOfReadingOutside) {
  MXmlItem good("r");
  Entry(new MXmlItem("resources", &good), "resource", "a", 0, 4);
  MXmlItem outside("r");
  // 2 + 4 = 6 ends past the 4 bytes of "abcd".
  Entry(new MXmlItem("resources", &outside), "resource", "a", 2, 4);
  MXmlItem negative("r");
  // -1 + 2 = 1 would pass a test of the end alone, so this case needs the start to be checked as
  // well.
  Entry(new MXmlItem("resources", &negative), "resource", "a", -1, 2);
  MXmlItem noId("r");
  (new MXmlItem("resource", new MXmlItem("resources", &noId)))->SetAttribute("offset", MVariant(int32_t(0)));
  const std::string def = PlainMBX(good);
  // Code 256 is expected for wrong lengths and ranges, code 0 for the missing "id". A data length
  // of 0x7FFFFFFF is the largest int32_t; adding the header and the definition to it would
  // overflow 32 bits.
  struct Case {
    const char* what;
    std::string pack;
    int code;
  } cases[] = {
      {"short header", std::string("\0\0\0\0\1\0", 6), 256},
      {"negative definition length", Int32(0) + Int32(-5) + Int32(0), 256},
      {"negative data length", Int32(0) + Int32(0) + Int32(-1), 256},
      {"definition past the end", Int32(0) + Int32(1000) + Int32(0) + def, 256},
      {"data past the end", Int32(0) + Int32(static_cast<int32_t>(def.size())) + Int32(0x7FFFFFFF) + def + "abcd", 256},
      {"entry outside the data", Pack(PlainMBX(outside), "abcd"), 256},
      {"negative offset", Pack(PlainMBX(negative), "abcd"), 256},
      {"entry without id", Pack(PlainMBX(noId), "abcd"), 0},
  };
  for (const Case& c : cases) {
    for (bool inPlace : {true, false}) {
      MMemoryStream stream;
      std::string copy = c.pack;
      stream.Attach(copy.data(), static_cast<long long>(copy.size()));
      MResourceLibrary library;
      try {
        if (inPlace) library.Load(stream);
        else library.Load(static_cast<MStream&>(stream));
        ADD_FAILURE() << c.what << " loaded";
      } catch (MException& e) {
        EXPECT_EQ(e.m_Code, c.code) << c.what << ": " << Ascii(e.m_Message);
      }
    }
  }
  ExpectThrows(
      [&] {
        MResourceLibrary library;
        MMemoryStream empty;
        library.Load(static_cast<MStream&>(empty));
      },
      "Could not read the required data from stream.", 256);
}

TEST(ResourceLibrary, PackFileBesideTheBundleOrInsideIt) {
  const std::string folder = glarvex_test::SandboxFolder() + "/bundles";
  MFile::CreatePath(Copied(folder + "/A.vst3/Contents/Resources"));
  MFile::CreatePath(Copied(folder + "/B.vst3/Contents/Resources"));
  MXmlItem tree("resources");
  Entry(new MXmlItem("resources", &tree), "resource", "inside", 0, 1);
  std::ofstream(folder + "/B.vst3/Contents/Resources/B.mrf", std::ios::binary) << Pack(PlainMBX(tree), "x");
  std::ofstream(folder + "/A.mrf", std::ios::binary) << Pack(PlainMBX(tree), "y");
  // A has a Resources folder without a pack, so its pack is found beside the bundle; B has one
  // inside only; C has neither, and the answer is an empty path.
  EXPECT_EQ(Ascii(MResourceLibrary::FindPackFile(Copied(folder + "/A.vst3"))), folder + "/A.mrf");
  EXPECT_EQ(Ascii(MResourceLibrary::FindPackFile(Copied(folder + "/B.vst3"))), folder + "/B.vst3/Contents/Resources/B.mrf");
  EXPECT_EQ(Ascii(MResourceLibrary::FindPackFile(Copied(folder + "/C.vst3"))), "");

  MResourceLibrary library;
  library.LoadForModule(Copied(folder + "/B.vst3"));
  EXPECT_EQ(ReadAll(library.Get("inside").GetStream()), "x");
  // An embedded pack takes precedence: a loaded library is not replaced.
  library.LoadForModule(Copied(folder + "/A.vst3"));
  // A's pack also has an entry "inside", but with the data "y", so "x" shows that the second call
  // changed nothing.
  EXPECT_EQ(ReadAll(library.Get("inside").GetStream()), "x");
  MResourceLibrary missing;
  missing.LoadForModule(Copied(folder + "/C.vst3"));  // nothing there: quietly empty
  EXPECT_TRUE(missing.IsEmpty());
}
