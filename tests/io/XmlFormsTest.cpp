// The stored forms of trees: binary XML, the load dispatch, XML text writing and reading.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "io/MEscapeConvertor.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "IoTestSupport.h"
#include "support/CountingAllocator.h"

namespace {
// The caller owns the stream and has to delete it. It is rewound because loading starts at the
// current position, which is the end after the write.
MMemoryStream* StreamOf(const std::string& bytes) {
  MMemoryStream* stream = new MMemoryStream();
  stream->Write(bytes.data(), static_cast<long long>(bytes.size()));
  stream->Seek(0, MStream::kSeekFromBeginning);
  return stream;
}

std::string Saved(const MXmlItem& item, bool compressed) {
  MMemoryStream stream;
  item.SaveMBX(stream, compressed);
  return BytesOf(stream);
}

std::string XmlText(const MXmlItem& item, bool minimalistic) {
  MMemoryStream stream;
  item.SaveXML(stream, 0, minimalistic);
  return BytesOf(stream);
}

void LoadXmlText(MXmlItem& item, const std::string& text) {
  std::unique_ptr<MMemoryStream> stream(StreamOf(text));
  item.LoadXML(*stream);
}

std::string Compressed(const std::string& bytes) {
  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  zlib.Write(bytes.data(), static_cast<long long>(bytes.size()));
  // Has to follow the last Write: a zlib stream is complete only when the compressor's remaining
  // output and the checksum are out.
  zlib.Finalize();
  zlib.Close();
  return BytesOf(target);
}

// The worked example: settings with Gain = 0.5 and one band with f = 1000.
void BuildExample(MXmlItem& root) {
  root.m_Name = "settings";
  root.SetAttribute("Gain", MVariant(0.5));
  // The item is linked below the root, which takes it over, so it is not deleted here.
  new MXmlItem("band", &root);
  root.GetSubItem("band")->SetAttribute("f", MVariant(int16_t(1000)));
}

// After the mark of four bytes, "X" opens an item and "A" an attribute, each with a
// zero-terminated name. A tagged value follows the attribute's name: "d" and eight bytes for 0.5,
// "2" and E8 03 for 1000 (03E8, low byte first). "/" closes the band and "~" ends the root. The
// string is put together in pieces with explicit lengths because of the zero bytes in it.
const std::string kExampleBytes = std::string("\0MBX", 4) + "Xsettings" + std::string(1, '\0') + "AGain" +
                                  std::string(1, '\0') + "d" + std::string("\0\0\0\0\0\0\xE0\x3F", 8) + "Xband" +
                                  std::string(1, '\0') + "Af" + std::string(1, '\0') + "2\xE8\x03" + "/~";
}  // namespace

// ---- Binary XML -------------------------------------------------------------------------------

TEST(BinaryXml, WorkedExampleGivesExactlyItsBytes) {
  MXmlItem root;
  BuildExample(root);
  EXPECT_EQ(Saved(root, false), kExampleBytes);

  MXmlItem loaded;
  std::unique_ptr<MMemoryStream> stream(StreamOf(kExampleBytes));
  loaded.LoadMBX(*stream);
  EXPECT_EQ(loaded.CompareTheEntireXML(root), 0);
}

// A memory stream's bytes are read in place from its position on; the stream ends past
// them as after reading them out, and a damaged tail still throws from within.
TEST(BinaryXml, MemoryStreamsLoadFromTheirPositionInPlace) {
  MXmlItem root;
  BuildExample(root);
  // Four foreign bytes stand in front, so a loader that started at byte 0 would miss the mark.
  std::unique_ptr<MMemoryStream> stream(StreamOf("head" + kExampleBytes));
  stream->Seek(4, MStream::kSeekFromBeginning);
  MXmlItem loaded;
  loaded.LoadMBX(*stream);
  EXPECT_EQ(loaded.CompareTheEntireXML(root), 0);
  EXPECT_EQ(stream->GetPosition(), stream->GetSize());

  // Six bytes less cut the data right behind the attribute name "f", whose terminating zero is
  // gone.
  std::unique_ptr<MMemoryStream> cut(StreamOf(kExampleBytes.substr(0, kExampleBytes.size() - 6)));
  MXmlItem partial;
  EXPECT_THROW(partial.LoadMBX(*cut), MException);
  // The position is at the end after the failure too, so another attempt on the stream has to seek
  // first.
  EXPECT_EQ(cut->GetPosition(), cut->GetSize());
}

TEST(BinaryXml, ValuesTakeTheNarrowestIntegerTag) {
  MXmlItem root("r");
  // An empty value leaves no trace in the bytes; a "V" record appears once there is one. In the
  // second form the 32-bit 300 (012C) shrinks to tag "2" with 2C 01.
  EXPECT_EQ(Saved(root, false), std::string("\0MBXXr\0~", 8));
  root.m_Value = MVariant(int32_t(300));
  EXPECT_EQ(Saved(root, false), std::string("\0MBXXr\0V2\x2C\x01~", 12));
}

// A child is closed by "/" and the root by "~", and mixing them up fails in two ways: "/" at the
// root is an incorrect ending, and "~" while the child c is open is an unexpected end. The lengths
// are explicit because the rows hold zero bytes.
TEST(BinaryXml, MalformedDataIsRejected) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string("\0MBXXr\0/", 8), "Incorrect MBX ending."},
      {std::string("\0MBXXr\0Xc\0~", 11), "Unexpected MBX end."},
      {std::string("\0MB", 3), "Not an MBX file."},
      {std::string("<MBXXr\0~", 8), "Not an MBX file."},
      {std::string("\0MBX~", 5), "Unexpected MBX end."},
      {std::string("\0MBXXr\0Q", 8), "Incorrect MBX command identifier."},
      {std::string("\0MBXXr\0", 7), "Unexpected MBX end."},
      {std::string("\0MBXXr", 6), "Not a terminated string for GetStringLength."},
      {std::string("\0MBXAx\0" "1\1~", 10), "MBX command found outside of any item."},
  };
  for (const Case& c : cases) {
    // A new item for each row, so that nothing a failed load leaves behind reaches the next one.
    MXmlItem item;
    std::unique_ptr<MMemoryStream> stream(StreamOf(c.bytes));
    ExpectThrows([&] { item.LoadMBX(*stream); }, c.message, 0);
  }
}

TEST(BinaryXml, AttributeNamesLoseBlanksAndRepeatsStay) {
  // As an array, the data keeps its zero bytes in sizeof, and the 1 taken off is the literal's own
  // terminator. The literal is split where a digit after \0, or an A after \x05, would be drawn
  // into the escape.
  static const char raw[] = "\0MBXXr\0AGain level\0" "1\x05" "AGain level\0" "1\x06~";
  std::string bytes(raw, sizeof(raw) - 1);
  MXmlItem item;
  std::unique_ptr<MMemoryStream> stream(StreamOf(bytes));
  item.LoadMBX(*stream);
  ASSERT_EQ(item.GetAttributeCount(), 2);
  EXPECT_EQ(Ascii(item.GetFirstAttribute()->m_Name.GetString()), "Gainlevel");
  // The lookup ignores case and keeps what it has found: GetAttribute without a name then returns
  // that attribute. Of the two equal names the first one wins, so the value is 5 and not 6.
  ASSERT_TRUE(item.HasAttribute("gainlevel"));
  EXPECT_EQ(item.GetAttribute().GetInt32(), 5);
}

// The reader copies names it met lately instead of decoding them again: names that look
// alike to its table (same length, same first and last bytes), more of them than the table
// holds, names too long for it, the empty name and item names must all come back exactly,
// in order, with their hashes.
TEST(BinaryXml, LookAlikeAndLongNamesReadBackExactly) {
  MXmlItem root("root");
  std::vector<std::vector<std::string>> written;
  for (int i = 0; i < 150; ++i) {
    // Every third item is called "Preset", and the other names come back after 40 items, so
    // repeated and new names alternate.
    MXmlItem* item = new MXmlItem(i % 3 ? Copied("Item" + std::to_string(i % 40)) : MStringT<60>("Preset"), &root);
    std::vector<std::string> names;
    for (int k = 0; k < i % 9 + 1; ++k) {
      // As n has two digits, 10 to 99, names such as "a17zz" and "a42zz" agree in length and in
      // both ends and differ only in the middle. The sixth attribute gets the long name and the
      // eighth the empty one.
      const int n = (i * 7 + k * 13) % 90 + 10;
      std::string name = k == 5 ? "AnAttributeNameTooLongForTheTable" + std::to_string(n)
                                : k == 7 ? std::string() : "a" + std::to_string(n) + "zz";
      // AppendAttribute is used because the names of one item may repeat and each has to stay. The
      // value i * 100 + k is different for each attribute, as k stays below 9, so a mix-up of
      // names or order shows.
      item->AppendAttribute(new MAttribute(MStringAndHashT<24>(Copied(name)), MVariant(int32_t(i * 100 + k))));
      names.push_back(name);
    }
    written.push_back(names);
  }
  std::unique_ptr<MMemoryStream> stream(StreamOf(Saved(root, false)));
  MXmlItem loaded;
  loaded.LoadMBX(*stream);
  ASSERT_EQ(loaded.GetSubItemCount(), 150);
  int i = 0;
  // Both lists are walked in step; the count checked above keeps the original from running out
  // first.
  for (MXmlItem *item = loaded.GetFirstSubItem(), *original = root.GetFirstSubItem(); item;
       item = item->m_Next, original = original->m_Next, ++i) {
    EXPECT_EQ(Ascii(item->m_Name), Ascii(original->m_Name));
    std::vector<std::string> names;
    int k = 0;
    for (MAttribute* a = item->GetFirstAttribute(); a; a = a->m_Next, ++k) {
      names.push_back(Ascii(a->m_Name.GetString()));
      // The hash is worked out anew from the text that was read. A name copied with the hash of
      // another one would look right as text and still fail here.
      EXPECT_EQ(a->m_Name.GetHash(), MStringAndHashT<24>(Copied(names.back())).GetHash());
      EXPECT_EQ(a->m_Value.GetInt32(), i * 100 + k);
    }
    EXPECT_EQ(names, written[static_cast<size_t>(i)]) << "item " << i;
  }
}

TEST(BinaryXml, NestingBeyondTheLimitThrowsInsteadOfOverflowing) {
  std::string bytes("\0MBX", 4);
  // Each three bytes open one more child and none is closed. Descending 100000 levels by recursion
  // would use up the call stack, so the depth has to be checked on the way down.
  for (int i = 0; i < 100000; ++i) bytes += std::string("Xd\0", 3);
  MXmlItem item;
  std::unique_ptr<MMemoryStream> stream(StreamOf(bytes));
  ExpectThrows([&] { item.LoadMBX(*stream); }, "The items are nested too deeply.", 256);
}

// ---- Load dispatch ------------------------------------------------------------------------------

TEST(LoadDispatch, EveryStoredFormGivesTheSameTree) {
  MXmlItem root;
  BuildExample(root);
  root.GetSubItem("band")->m_Value = MVariant("low band");
  std::string plainXml = XmlText(root, false);
  // The binary form is encoded without its "$", which is added by hand, and no line end follows,
  // unlike the SaveBASE64 form in the list.
  std::string base64Plain = "$" + Ascii([&] {
    MMemoryStream s;
    root.SaveMBX(s, 0);
    return s.GetBASE64String(1, 0);
  }());
  std::string forms[] = {Saved(root, true), Saved(root, false), Compressed(plainXml), plainXml,
                         Ascii(root.SaveBASE64()) + "\n", base64Plain};
  // Load gets no hint about the form; it has to tell all of them apart by their bytes.
  for (const std::string& form : forms) {
    MXmlItem loaded;
    std::unique_ptr<MMemoryStream> stream(StreamOf(form));
    loaded.Load(*stream);
    // XML text brings every value back as text, which compares equal to the number.
    EXPECT_EQ(loaded.CompareTheEntireXML(root), 0) << form.substr(0, 8);
  }
}

TEST(LoadDispatch, EmptyStreamAndForeignBytes) {
  MXmlItem item;
  MMemoryStream empty;
  ExpectThrows([&] { item.Load(empty); }, "Could not read the required data from stream.", 256);
  std::unique_ptr<MMemoryStream> foreign(StreamOf("no tree here"));
  // The call returns normally though no tree was read, so a return from Load is no proof that
  // something was loaded.
  item.Load(*foreign);  // none of the forms and no "$": nothing is raised
  // The "$" announces Base64, and what fails is reading the line that should follow it.
  std::unique_ptr<MMemoryStream> dollar(StreamOf("$"));
  ExpectThrows([&] { item.Load(*dollar); }, "Could not load a line from stream.", 256);
}

TEST(LoadDispatch, DisabledBinaryWritesXmlTextThatStillLoads) {
  MXmlItem root;
  BuildExample(root);
  // The switch is static and applies to the whole process. It is set back right after the two
  // saves, before the checks, as other tests expect the binary form.
  MXmlItem::DisableMBX = true;
  std::string plain = Saved(root, false);
  std::string compressed = Saved(root, true);
  MXmlItem::DisableMBX = false;
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the declaration.
  EXPECT_EQ(plain.rfind("<?xml", 0), 0u);
  for (const std::string& form : {plain, compressed}) {
    MXmlItem loaded;
    std::unique_ptr<MMemoryStream> stream(StreamOf(form));
    loaded.Load(*stream);
    EXPECT_EQ(loaded.CompareTheEntireXML(root), 0);
  }
}

// ---- XML text writer ----------------------------------------------------------------------------

TEST(XmlWriter, EmptyItemWithAttribute) {
  MXmlItem a("a");
  a.SetAttribute("x", MVariant(int32_t(1)));
  EXPECT_EQ(XmlText(a, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a x=\"1\"/>\n");
}

TEST(XmlWriter, IndentedValuesChildrenAndEscapes) {
  MXmlItem a("a");
  // The line feed inside the value is written as a reference. The writer's own line breaks are
  // layout, and the reader folds those into blanks.
  a.m_Value = MVariant("one\ntwo");
  MXmlItem* c = new MXmlItem("c", &a);
  c->SetAttribute("q", MVariant("<&\""));
  c->m_Value = MVariant(int32_t(0));  // a number has content, zero included
  EXPECT_EQ(XmlText(a, false),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\n\tone&#10;two\n\t<c q=\"&lt;&amp;&quot;\">\n\t\t0\n\t</c>\n</a>\n");
}

TEST(XmlWriter, LongValuesWrapAtTheFirstSpaceFromSixty) {
  std::string words;
  // Twenty words of nine letters with single blanks make 199 characters, with blanks at 9, 19, up
  // to 189. The first blank from 60 on is at 69, so a line takes 69 characters and drops the
  // blank. Of the 129 left another 69 go, and 59 remain for the last line.
  for (int i = 0; i < 20; ++i) {
    if (i) words.push_back(' ');
    words.append(9, static_cast<char>('a' + i));
  }
  MXmlItem a("a");
  a.m_Value = MVariant(MStringT<60>(const_cast<char*>(words.c_str())));
  std::string text = XmlText(a, false);
  std::string body = text.substr(text.find("<a>\n") + 4);
  std::vector<size_t> lengths;
  // Goes through the lines that begin with the value's single tab and stops at the closing tag.
  // The tab is not counted in the length.
  for (size_t at = 0; body[at] == '\t' && body[at + 1] != '<';) {
    size_t end = body.find('\n', at);
    lengths.push_back(end - at - 1);
    at = end + 1;
  }
  EXPECT_EQ(lengths, (std::vector<size_t>{69, 69, 59}));

  MXmlItem b("b");
  // The blank at 60 is a place to wrap, but nothing follows it, so no empty line may appear.
  b.m_Value = MVariant(MStringT<60>(const_cast<char*>((std::string(60, 'x') + " ").c_str())));
  EXPECT_EQ(XmlText(b, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<b>\n\t" + std::string(60, 'x') + "\n</b>\n");
}

TEST(XmlWriter, IndentationStopsAtThirtyTwoTabs) {
  MXmlItem root("r");
  MXmlItem* item = &root;
  // Each new item becomes the parent of the next one, so the innermost lies 40 levels below the
  // root. It is still written behind 32 tabs, and 33 in a row occur nowhere.
  for (int i = 0; i < 40; ++i) item = new MXmlItem("d", item);
  std::string text = XmlText(root, false);
  EXPECT_NE(text.find(std::string(32, '\t') + "<d/>"), std::string::npos);
  EXPECT_EQ(text.find(std::string(33, '\t')), std::string::npos);
}

TEST(XmlWriter, MinimalisticFormBreaksOnlyAfterTheRootsChildren) {
  MXmlItem root("r");
  // The grandchildren stay on the line of their parent; a break follows only </a> and </b>.
  new MXmlItem("x", new MXmlItem("a", &root));
  new MXmlItem("y", new MXmlItem("b", &root));
  EXPECT_EQ(XmlText(root, true), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r><a><x/></a>\n<b><y/></b>\n</r>\n");
  MXmlItem unnamed;
  // The two forms treat an item without a name differently: the short one throws, the indented one
  // writes an empty tag.
  ExpectThrows([&] { XmlText(unnamed, true); }, "XML entity cannot have empty name.", 0);
  EXPECT_EQ(XmlText(unnamed, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n</>\n");
}

// One convertor has its encoder initialised and the other does not, and the static ConvertToXML is
// the third way. All three must give the same text: a line feed becomes a reference and a tab
// stays as it is.
TEST(XmlWriter, BothEscapingWaysAgree) {
  MEscapeConvertor plain, bulk;
  bulk.InitializeEncoder();
  MStringT<60> text("a&b<c>d'e\"f\ng\th");
  EXPECT_EQ(Ascii(plain.ConvertSpecialChars(text)), "a&amp;b&lt;c&gt;d&apos;e&quot;f&#10;g\th");
  EXPECT_EQ(Ascii(bulk.ConvertSpecialChars(text)), Ascii(plain.ConvertSpecialChars(text)));
  EXPECT_EQ(Ascii(MEscapeConvertor::ConvertToXML(text)), Ascii(plain.ConvertSpecialChars(text)));
}

// ---- XML text reader ----------------------------------------------------------------------------

TEST(XmlReader, FormatErrors) {
  struct Case {
    const char* text;
    const char* message;
    int code;
  } cases[] = {
      {"<a b>", "Invalid file contents. Invalid character found where attribute was expected. '>'", 256},
      {"<a></b>", "Invalid file contents. Invalid closing element name.", 256},
      {"<a x=\"1", "Invalid file contents. No ending delimiter found.", 256},
      {"<a><!-- open", "Invalid file contents. No ending delimiter found.", 256},
      {"<a></a b>", "Invalid file contents. Invalid closing element syntax. 'a'", 256},
      {"<a ? x>", "Invalid file contents. Invalid special element sequence. ' '", 256},
      {"<a / x>", "Invalid file contents. Invalid element finishing sequence. ' '", 256},
      {"<a x=1 !>", "Invalid file contents. Special character found where attribute was expected. '!'", 256},
      {"<", "Invalid file contents. No element name found. ' '", 256},
      {"</a>", "Invalid file contents. Closing element found outside of any element.", 256},
      {"", "Error parsing a XML file.", 0},
      {"  \n ", "Error parsing a XML file.", 0},
      {"<?xml version=\"1.0\"?>", "The XML does not contain any elements.", 0},
      {"hello world, this text is longer than thirty-two characters <a/>",
       "Text outside of any element. 'hello world, this text is longer'", 0},
  };
  // Errors that begin with "Invalid file contents" carry the code 256, those about the document as
  // a whole the code 0. In the last row the message quotes just the first 32 characters of the
  // stray text.
  for (const Case& c : cases) {
    MXmlItem item;
    ExpectThrows([&] { LoadXmlText(item, c.text); }, c.message, c.code);
  }
}

TEST(XmlReader, TextsAndAttributes) {
  MXmlItem item;
  // One text for many rules. Element names match without regard to case, so </root> closes <Root>.
  // Runs of blanks fold into one, also around CDATA, whose markup characters stay as they are. A
  // line feed within an attribute is dropped, and single quotes do not delimit but belong to the
  // value. Reading stops once the root is closed, so the broken element behind it does no harm.
  LoadXmlText(item,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE x>\n<!-- note -->\n"
              "<Root a=\"one\ntwo\" b='x' c = 3 c=\"4\">first  word\n second<child/>more"
              "<![CDATA[  <raw & text>  ]]>&#10;end &amp;lt; &QUOT;</root> <broken");
  EXPECT_EQ(Ascii(item.m_Name), "Root");
  EXPECT_EQ(Ascii(item.m_Value.GetString()), "first word second more <raw & text> end &lt; \"");
  ASSERT_EQ(item.GetAttributeCount(), 4);
  EXPECT_EQ(Ascii(item.GetAttribute("a", "")), "onetwo");
  EXPECT_EQ(Ascii(item.GetAttribute("b", "")), "'x'");
  EXPECT_EQ(Ascii(item.GetAttribute("c", "")), "3");  // the first of two
  EXPECT_EQ(item.GetFirstAttribute()->m_Value.GetType(), MVariant::kString);
  ASSERT_EQ(item.GetSubItemCount(), 1);
  // The text behind <child/> belongs to Root and not to the child.
  EXPECT_TRUE(item.GetFirstSubItem()->m_Value.IsEmpty());
}

TEST(XmlReader, EntitiesDecodeOnceAndLeaveUnknownOnes) {
  MEscapeConvertor convertor;
  // A decoded character is not looked at again: "&amp;lt;" ends as "&lt;" and not as "<". Unknown
  // references stay as written, and "&amp" is understood without its semicolon.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"&amp;lt;", "&lt;"}, {"&LT;&Gt;", "<>"}, {"&unknown; &", "&unknown; &"},
               {"a&#10;b", "a\nb"},  {"&amp", "&"},       {"&#100;", "\n;"}};
  for (const Case& c : cases) EXPECT_EQ(Ascii(convertor.ConvertEscapeSequencies(c.in)), c.out) << c.in;

  MXmlItem item;
  // The reference gives a line feed at the start of the value, where it is trimmed like any blank.
  LoadXmlText(item, "<a>&#10;word</a>");
  EXPECT_EQ(Ascii(item.m_Value.GetString()), "word");
}

TEST(XmlReader, OpenElementsAtTheEndStayAndDeclaredCodecsApply) {
  MXmlItem item;
  // A text that ends with open elements is no error, in contrast to the binary form. The recursive
  // count finds c two levels below the root.
  LoadXmlText(item, "<a><b x=\"1\"><c>");
  EXPECT_EQ(item.GetSubItemCountRecursive("c"), 1);

  // Latin-1 after the declaration's line: the byte E9 is an e with an acute accent.
  MXmlItem latin;
  LoadXmlText(latin, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a>caf\xE9</a>");
  EXPECT_EQ(Units(latin.m_Value.GetString()), u"caf\u00E9");
}

TEST(XmlReader, DeepNestingThrowsInsteadOfOverflowing) {
  std::string text;
  // The same guard as in the binary reader, here for elements that are opened and not closed.
  for (int i = 0; i < 100000; ++i) text += "<d>";
  MXmlItem item;
  ExpectThrows([&] { LoadXmlText(item, text); }, "Invalid file contents. Elements are nested too deeply.", 256);
}

TEST(XmlReader, CompressedTextAndPlainFallback) {
  MXmlItem root("r");
  root.SetAttribute("a", MVariant("1"));
  new MXmlItem("c", &root);
  // Second argument of SaveXML: true compresses, false writes plain text. LoadXMLCompressed has to
  // take both.
  for (bool compressed : {true, false}) {
    MMemoryStream stream;
    root.SaveXML(stream, compressed, 0);
    stream.Seek(0, MStream::kSeekFromBeginning);
    MXmlItem loaded;
    loaded.LoadXMLCompressed(stream);
    EXPECT_EQ(loaded.CompareTheEntireXML(root), 0);
  }
}

// Random trees written as text read back equal: names, attribute texts and values (without
// blanks at the ends or in runs, which the reader folds).
TEST(XmlReader, WrittenTextReadsBackToAnEqualTree) {
  // A fixed seed gives the same trees in each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::u16string alphabet = u"abcXYZ019 &<>'\"\n\t\u00E9\u4E2D;#";
  // Names are drawn from plain letters and are not left empty. Texts draw from an alphabet with
  // markup characters, blanks and units beyond ASCII.
  auto text = [&](int maximum, bool name) {
    std::u16string s;
    int length = static_cast<int>(random() % (maximum + 1));
    for (int i = 0; i < length; ++i) {
      char16_t c = name ? u"abcdefXYZ"[random() % 9] : alphabet[random() % alphabet.size()];
      s.push_back(c);
    }
    if (name && s.empty()) s.push_back(u'n');
    if (!name) {
      // The reader folds runs of blanks and trims both ends: keep single inner spaces only.
      std::u16string clean;
      // Folds as the reader does: a blank is dropped at the start or after another one, and a tab
      // becomes a space, so "a", tab, space, "b" ends as "a b". Without this the comparison would
      // fail on text the reader changes by design.
      for (char16_t c : s) {
        bool blank = c == u' ' || c == u'\t';
        if (blank && (clean.empty() || clean.back() == u' ')) continue;
        clean.push_back(blank ? u' ' : c);
      }
      // Line feeds are blanks at the ends too (inside they survive as references).
      while (!clean.empty() && (clean.back() == u' ' || clean.back() == u'\n')) clean.pop_back();
      while (!clean.empty() && (clean.front() == u'\n' || clean.front() == u' ')) clean.erase(0, 1);
      s = clean;
    }
    return TextOf(s);
  };
  for (int round = 0; round < 200; ++round) {
    MXmlItem root(text(6, true));
    std::vector<MXmlItem*> items{&root};
    int count = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      // Picking the parent among all items made so far gives trees of random shape. The list only
      // borrows the items: the root is local, and the others belong to their parents.
      MXmlItem* parent = items[random() % items.size()];
      MXmlItem* item = new MXmlItem(text(6, true), parent);
      items.push_back(item);
    }
    for (MXmlItem* item : items) {
      int attributes = static_cast<int>(random() % 3);
      for (int a = 0; a < attributes; ++a) item->SetAttribute(MStringT<60>(text(5, true)), MVariant(text(12, false)));

      // With up to 80 units some values pass the 60 characters from which the writer wraps, so
      // wrapped lines have to read back as one text.
      if (random() % 2) item->m_Value = MVariant(text(80, false));
    }
    for (bool minimalistic : {false, true}) {
      MXmlItem loaded;
      LoadXmlText(loaded, XmlText(root, minimalistic));
      ASSERT_EQ(loaded.CompareTheEntireXML(root), 0) << XmlText(root, minimalistic);
    }
  }
}

TEST(BinaryXml, ItemNamesBeyondAsciiSurviveARoundTrip) {
  MXmlItem root(TextOf(u"r\u00E9glage"));
  // Item names may go beyond 8 bits; an attribute name that does so makes Pack refuse the tree
  // (see the packing tests below).
  new MXmlItem(TextOf(u"\u4E2D"), &root);
  MXmlItem loaded;
  std::unique_ptr<MMemoryStream> stream(StreamOf(Saved(root, false)));
  loaded.LoadMBX(*stream);
  EXPECT_EQ(Units(loaded.m_Name), u"r\u00E9glage");
  EXPECT_EQ(loaded.CompareTheEntireXML(root), 0);
}

// ---- Packed trees -------------------------------------------------------------------------

namespace {
// Every kind the binary form keeps: numbers of each width in their narrowest kind, texts
// beyond 8 bits (a surrogate pair among them), buffers plain and compressed, values on
// items, names beyond ASCII, nesting.
void BuildPackable(MXmlItem& root) {
  // The integers are chosen just wide enough for their kind: 1000 misses 8 bits, 100000 misses 16
  // and 1 << 40 misses 32. A narrower number would come back in another kind, and Pack would
  // refuse the tree.
  root.m_Name = "bank";
  root.SetAttribute("i8", MVariant(int8_t(-7)));
  root.SetAttribute("i16", MVariant(int16_t(1000)));
  root.SetAttribute("i32", MVariant(int32_t(100000)));
  root.SetAttribute("i64", MVariant(static_cast<long long>(1) << 40));
  root.SetAttribute("f", MVariant(0.25f));
  root.SetAttribute("d", MVariant(0.1));
  root.SetAttribute("t", MVariant(TextOf(u"caf\u00E9 \u4E2D \U0001F600")));
  root.SetAttribute("empty", MVariant(""));
  MXmlItem* child = new MXmlItem(TextOf(u"r\u00E9glage"), &root);
  child->m_Value = MVariant("value");
  MXmlItem* grandchild = new MXmlItem("deep", child);
  // The last argument asks for compression, so this value is the compressed buffer and the
  // attribute "raw" below the plain one. The length 3 there is needed for the zero byte.
  grandchild->SetValue("\x01\x02\x03", 3, 1);
  grandchild->SetAttribute("raw", MVariant("\xFF\x00\x7F", 3));
  new MXmlItem("bare", &root);
}
}  // namespace

TEST(PackedTree, PackingKeepsOnlyTheStoredFormAndUnpackingGivesTheTreeBack) {
  MXmlItem original;
  BuildPackable(original);
  // Packs a copy, as the original is needed unchanged for the comparisons.
  MXmlItem tree(original);
  ASSERT_TRUE(tree.Pack());
  EXPECT_TRUE(tree.IsPacked());
  // The attributes, the children and the root's own value now exist only inside the buffer that
  // has become the item's value.
  EXPECT_EQ(tree.GetAttributeCount() + tree.GetSubItemCount(), 0);
  EXPECT_EQ(tree.m_Value.GetType(), MVariant::kBuffer);
  EXPECT_FALSE(tree.Pack()) << "a packed item is not packed again";

  MXmlItem copy;
  copy = tree;
  EXPECT_TRUE(copy.IsPacked()) << "the copy of a packed item reads its value as the tree";
  // The copy is unpacked after the item it came from, so it must not depend on that item's buffer.
  for (MXmlItem* item : {&tree, &copy}) {
    item->Unpack();
    EXPECT_FALSE(item->IsPacked());
    EXPECT_EQ(Saved(*item, false), Saved(original, false));
    EXPECT_EQ(XmlText(*item, false), XmlText(original, false));
    EXPECT_EQ(item->CompareTheEntireXML(original), 0);
    // Checked on its own because the comparison treats equal integers of different kinds as equal.
    EXPECT_EQ(item->GetExistingAttribute("i32").GetType(), MVariant::kInt32);
  }
  tree.Unpack();  // not packed: nothing
  EXPECT_EQ(Saved(tree, false), Saved(original, false));

  // The parent stays; the name is the tree's own.
  MXmlItem parent("parent");
  MXmlItem* inside = new MXmlItem("bank", &parent);
  *inside = original;
  // The assignment above replaced the content but left the item in its parent's list; packing and
  // unpacking must leave it there too.
  ASSERT_TRUE(inside->Pack());
  inside->Unpack();
  EXPECT_EQ(inside->m_Parent, &parent);
  EXPECT_EQ(inside->CompareTheEntireXML(original), 0);
}

// The instances of a product pack the same banks: a tree whose stored form was packed
// before takes a copy of that value instead of a compressor (whose state alone is a few
// hundred kilobytes), and a tree of as many bytes but other ones is compressed for itself.
TEST(PackedTree, PackingTheSameStoredFormAgainCopiesTheValueMadeBefore) {
  // Trees no other test packs, and no earlier round of this one (the values made before
  // stay for the process).
  static int s_Round = 0;
  // Keeps the marks different when the tests are repeated within one process: the first round uses
  // 1 and 2, the second 3 and 4.
  ++s_Round;
  auto make = [](int8_t mark) {
    MXmlItem tree;
    BuildPackable(tree);
    // An 8-bit mark is in its narrowest kind, so the tree can be packed, and two marks give stored
    // forms of equal size with different bytes.
    tree.SetAttribute("again", MVariant(mark));
    return tree;
  };
  const MXmlItem original = make(static_cast<int8_t>(2 * s_Round - 1)), other = make(static_cast<int8_t>(2 * s_Round));
  MXmlItem first(original), second(original), third(other);
  long long firstBytes = 0, secondBytes = 0;
  {
    // The counter lives just for this block, so it sees the allocations of this one Pack; the sum
    // is read before the block ends.
    Counting counting;
    ASSERT_TRUE(first.Pack());
    firstBytes = counting.Bytes();
  }
  {
    Counting counting;
    ASSERT_TRUE(second.Pack());
    secondBytes = counting.Bytes();
  }
  ASSERT_TRUE(third.Pack());
#if GLARVEX_COUNT_MALLOC
  // Checked only where allocations are counted. The bounds lie well apart, as a compressor's state
  // alone exceeds the first, while a copy of the small value stays below the second.
  EXPECT_GT(firstBytes, 100 * 1024) << "the first pack compresses";
  EXPECT_LT(secondBytes, 64 * 1024) << "the second copies";
#endif
  (void)firstBytes;
  (void)secondBytes;
  ASSERT_NE(first.m_Value.GetBufferObject(), nullptr);
  ASSERT_NE(second.m_Value.GetBufferObject(), nullptr);
  const MBuffer& a = *first.m_Value.GetBufferObject();
  const MBuffer& b = *second.m_Value.GetBufferObject();
  // The sizes have to agree before memcmp, which would otherwise read past the shorter block.
  ASSERT_EQ(a.m_Size, b.m_Size);
  EXPECT_EQ(std::memcmp(a.m_Data, b.m_Data, static_cast<size_t>(a.m_Size)), 0);
  EXPECT_NE(a.m_Data, b.m_Data) << "each item owns its value";
  for (MXmlItem* item : {&first, &second}) {
    item->Unpack();
    EXPECT_EQ(item->CompareTheEntireXML(original), 0);
  }
  third.Unpack();
  EXPECT_EQ(third.CompareTheEntireXML(other), 0);
  // Were a stored value chosen by its size alone, this tree would come back as the original with
  // the other mark.
  EXPECT_NE(third.CompareTheEntireXML(original), 0);
}

TEST(PackedTree, TreesTheStoredFormWouldChangeStayAsTheyAre) {
  const std::u16string loneSurrogate(1, u'\xD800');
  // The count 3 keeps the zero unit and the letter behind it; without it the text would end at
  // "a".
  const std::u16string withNul(u"a\0b", 3);
  // Each change is something the stored form cannot give back: a 32-bit 5 would return as an 8-bit
  // one, and "a b" as "ab". Pack has to notice this and refuse, as nothing but the stored form
  // would remain.
  const struct {
    const char* what;
    // Holds lambdas with and without captures; some refer to the two local strings above, which
    // outlive the table.
    std::function<void(MXmlItem&)> change;
  } cases[] = {
      {"an integer wider than its value", [](MXmlItem& t) { t.SetAttribute("w", MVariant(int32_t(5))); }},
      {"an attribute name with a blank", [](MXmlItem& t) { t.SetAttribute("a b", MVariant(1.0)); }},
      {"an attribute name beyond 8 bits", [](MXmlItem& t) { t.SetAttribute(TextOf(u"\u0101"), MVariant(1.0)); }},
      {"a lone surrogate in a text", [&](MXmlItem& t) { t.SetAttribute("s", MVariant(TextOf(loneSurrogate))); }},
      {"a NUL in a text", [&](MXmlItem& t) { t.SetAttribute("s", MVariant(TextOf(withNul))); }},
      {"a NUL in an item name", [&](MXmlItem& t) { new MXmlItem(TextOf(withNul), &t); }},
      {"a mark below the root", [](MXmlItem& t) { t.GetFirstSubItem()->m_Marks = MXmlItem::kMarkPreset; }},
      {"a mark on the root", [](MXmlItem& t) { t.m_Marks = MXmlItem::kMarkRandomize; }},
  };
  for (const auto& c : cases) {
    MXmlItem tree;
    // Each row starts from a tree that can be packed, so a refusal comes from its one change.
    BuildPackable(tree);
    c.change(tree);
    // Taken after the change and before Pack, to show that a refused Pack leaves the tree
    // untouched.
    const MXmlItem before(tree);
    EXPECT_FALSE(tree.Pack()) << c.what;
    EXPECT_FALSE(tree.IsPacked()) << c.what;
    EXPECT_EQ(tree.CompareTheEntireXML(before), 0) << c.what;
  }
  MXmlItem bare("bank");
  EXPECT_FALSE(bare.Pack()) << "an item without attributes and children is smaller as it is";

  // Deeper than the readers take: kept as a tree.
  MXmlItem deep("deep");
  MXmlItem* level = &deep;
  // Goes one level past the limit below the root; packed, such a tree could not be unpacked again.
  for (int i = 0; i < MXmlItem::kMaxDepth + 1; ++i) level = new MXmlItem("l", level);
  EXPECT_FALSE(deep.Pack());
  EXPECT_EQ(deep.GetSubItemCount(), 1);
}
