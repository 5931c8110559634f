// The base style: its packs, its key-wise configuration with the colour-scheme presets, the
// main colours and font dimensions, and the interface's own answers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MStringList.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"
#include "styles/TestBaseStyle.h"

namespace {

using Text = MStringT<60>;

// The length comes from m_Size, so the text needs no terminating zero. The buffer is a local that
// stays alive until the string has copied its bytes.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(Text(name)); }

std::string Attribute(const MXmlItem& item, const char* name) {
  const MAttribute* attribute = item.FindAttribute(Key(name));
  return attribute ? Utf8(attribute->m_Value.GetString()) : std::string("<none>");
}

// Values go in as C strings, so the style under test has to parse numbers and colours itself. An
// empty list gives an item with no attributes.
MXmlItem Item(std::initializer_list<std::pair<const char*, const char*>> attributes) {
  MXmlItem item(Text("StyleConfiguration"));
  for (const auto& [name, value] : attributes) item.SetAttribute(Key(name), MVariant(value));
  return item;
}

// Writes the colour-scheme database of a style: one preset per colour, each inverted.
void WriteSchemes(const char* style, std::initializer_list<const char*> colours) {
  // SetStyleName comes before SaveXML because the name decides which database is written. Clear
  // removes whatever the database already holds, since leftover presets would shift the scheme
  // numbers.
  MBaseStylePresetManager manager;
  manager.SetStyleName(Text(style));
  manager.m_Database.Clear();
  for (const char* colour : colours) {
    // The new preset is attached to the database through its parent argument and is not deleted
    // here. The order of creation gives the scheme number, counted from 0, so the third colour in
    // the list is scheme 2.
    auto* preset = new MXmlItem(Text("preset"), &manager.m_Database);
    preset->SetAttribute(Key("MainColor0"), MVariant(colour));
    preset->SetAttribute(Key("InvertColors"), MVariant(int32_t(1)));
  }
  manager.SaveXML();
}

// Gives the tests a style that already holds a resource pack with fonts, plus two scheme databases
// on disk. The style is not configured or initialised yet; a test does that itself, mostly through
// Apply.
class BaseStyle : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    MFont::Init();
    // Neon is the style whose schemes are used when a configuration has no Style key. Tests that
    // give a bare ColorScheme therefore read these three colours as schemes 0 to 2.
    WriteSchemes("Neon", {"000000FF", "111111FF", "AABBCCFF"});
    WriteSchemes("Dark Blue 2", {"0F0F0FFF"});
    m_Style.SetResourceLibrary(*stylepack::WithFonts().Build());  // initialising needs the fonts
  }
  // m_Style is a fixture member and is destroyed only after TearDown returns, so waiting for its
  // destructor to drop the fonts would be too late.
  void TearDown() override {
    // The shared font processors go with the font system: the style lets go of them first.
    for (MFont& font : m_Style.m_Fonts) font.Clear();
    while (MFont::GetInitCount() > 0) MFont::Close();
    // The library is global and one test loads a broken "mstyle" into it. Without this, later
    // tests in the same process would find that entry.
    MGlobalsInstance.m_ResourceLibrary.Clear();
    MWindows::ReleaseReference();
  }
  MXmlItem& Definition() { return m_Style.GetResources().m_Definition; }
  // Configures the style with configuration and builds its state from the definition.
  void Apply(MXmlItem configuration) {
    // Loading writes the keys into the definition, and Initialize then turns the definition into
    // fields such as the colours and the resize factor. Swapping the two would build the state
    // from the old values. The item is taken by value because LoadConfiguration needs a non-const
    // reference, which a temporary could not bind to.
    m_Style.LoadConfiguration(configuration);
    m_Style.Initialize(m_Module);
  }

  TestBaseStyle m_Style;
  MWindowsModule m_Module;
};

TEST_F(BaseStyle, ConfigurationGoesIntoTheDefinitionKeyByKey) {
  MXmlItem configuration = Item({{"InvertColors", "1"}, {"MainColor3", "FF000080"}, {"Unknown", "x"}});
  m_Style.LoadConfiguration(configuration);
  EXPECT_EQ(Attribute(Definition(), "Resize"), "1") << "a missing resize becomes the text 1";
  // The filled-in default must be text like a configured value, not a number that merely prints as
  // 1.
  EXPECT_EQ(Definition().FindAttribute(Key("Resize"))->m_Value.GetType(), MVariant(Text("1")).GetType());
  EXPECT_EQ(Attribute(Definition(), "InvertColors"), "1");
  // Missing keys are treated in two ways: a switch such as EnableUpperCase is written as 0, while
  // a missing colour gets no attribute at all.
  EXPECT_EQ(Attribute(Definition(), "EnableUpperCase"), "0");
  EXPECT_EQ(Attribute(Definition(), "MainColor3"), "FF000080");
  EXPECT_EQ(Attribute(Definition(), "MainColor4"), "<none>");
  EXPECT_EQ(Attribute(Definition(), "Unknown"), "<none>") << "only the style's keys";

  MXmlItem resized = Item({{"Resize", "1.5"}});
  m_Style.LoadConfiguration(resized);
  EXPECT_EQ(Attribute(Definition(), "Resize"), "1.5");
  m_Style.Initialize(m_Module);
  EXPECT_DOUBLE_EQ(m_Style.GetResizeFactor(), 1.5);
  // 10 * 1.5 is exactly 15. The next check uses 3 * 1.5 = 4.5, a tie, where rounding half up would
  // give 5 instead of 4.
  EXPECT_EQ(m_Style.ConvertStandardX(10), 15);
  EXPECT_EQ(m_Style.ConvertStandardY(3), 4) << "4.5 rounds to the even neighbour";
}

// Parsing takes the leading digits and ignores the rest, so "12abc" is 12, and text without
// leading digits is 0. Values outside 32 bits stop at the nearest limit: 2147483648 is one too
// many and becomes INT_MAX, while -2147483648 still fits exactly.
TEST_F(BaseStyle, ColorSchemeParsesSaturatesAndIsSavedOnlyWhenNotNegative) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {{"-3", -3},        {"2", 2},           {"", 0},
                        {"12abc", 12},     {"abc", 0},         {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MBaseStyle::ParseColorScheme(Text(c.text)), c.value);
  }

  Apply(Item({{"ColorScheme", "-3"}}));
  // A negative scheme is kept in the field but left out when saving, so a reloaded configuration
  // has no ColorScheme key at all.
  EXPECT_EQ(m_Style.m_ColorScheme, -3);
  MXmlItem saved(Text("StyleConfiguration"));
  m_Style.SaveConfiguration(saved);
  EXPECT_EQ(Attribute(saved, "ColorScheme"), "<none>");
  EXPECT_EQ(Attribute(saved, "Resize"), "1");
  // No colour was configured, so the default grey is saved: 127, 127, 127 with alpha 255.
  EXPECT_EQ(Attribute(saved, "MainColor0"), "7F7F7FFF");

  Apply(Item({{"ColorScheme", "2"}}));
  // A fresh item, so the attribute found below must come from this save and not from the earlier
  // one.
  MXmlItem again(Text("StyleConfiguration"));
  m_Style.SaveConfiguration(again);
  EXPECT_EQ(Attribute(again, "ColorScheme"), "2");
}

// A missing resize counts as 1 and a missing switch as 0, while a missing colour is not compared.
// That is why an empty item equals this configuration although MainColor2 is set. Resize is
// compared as a number, so "1.0" matches "1".
TEST_F(BaseStyle, SameConfigurationComparesResizeInversionAndThePresentColours) {
  Apply(Item({{"MainColor2", "10203040"}, {"InvertColors", "0"}}));
  struct Case {
    const char* what;
    MXmlItem item;
    bool same;
  };
  Case cases[] = {
      {"the same", Item({{"MainColor2", "10203040"}}), true},
      {"nothing given", Item({}), true},
      {"resize 1.0 against 1", Item({{"Resize", "1.0"}}), true},
      {"another resize", Item({{"Resize", "1.25"}}), false},
      {"one byte of a colour", Item({{"MainColor2", "10203041"}}), false},
      {"inversion", Item({{"InvertColors", "1"}}), false},
      {"upper case", Item({{"EnableUpperCase", "2"}}), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m_Style.IsSameConfiguration(c.item), c.same);
  }
}

TEST_F(BaseStyle, DefaultColorsMergeTheSchemeOfTheNamedStyle) {
  // PreProcessConfiguration changes the item in place. The scheme's attributes overwrite those of
  // the same name, and MainColor1 survives because the presets hold only MainColor0 and
  // InvertColors.
  MXmlItem configuration = Item({{"SetDefaultColors", "1"}, {"ColorScheme", "2"}, {"MainColor1", "123456FF"}});
  m_Style.PreProcessConfiguration(configuration);
  EXPECT_EQ(Attribute(configuration, "MainColor0"), "AABBCCFF") << "scheme 2 of Neon's database";
  EXPECT_EQ(Attribute(configuration, "InvertColors"), "1");
  EXPECT_EQ(Attribute(configuration, "MainColor1"), "123456FF") << "what the scheme lacks stays";

  // The Style key picks the database, and the spaces in the name are dropped when its file name is
  // formed. Scheme 0 also exists for Neon, with 000000FF, so the expected colour shows which
  // database was read.
  MXmlItem named = Item({{"SetDefaultColors", "1"}, {"ColorScheme", "0"}, {"Style", "Dark Blue 2"}});
  m_Style.PreProcessConfiguration(named);
  EXPECT_EQ(Attribute(named, "MainColor0"), "0F0F0FFF") << "the database of \"StyleSettings_DarkBlue2\"";

  MXmlItem off = Item({{"SetDefaultColors", "0"}, {"ColorScheme", "2"}, {"MainColor0", "010101FF"}});
  m_Style.PreProcessConfiguration(off);
  EXPECT_EQ(Attribute(off, "MainColor0"), "010101FF") << "no scheme without the switch";
}

TEST_F(BaseStyle, ASchemeTheDatabaseLacksDropsTheConfiguredColours) {
  // Neon has schemes 0 to 2. These are one past the end, one below the start, and a number too
  // large for 32 bits.
  for (const char* scheme : {"3", "-1", "99999999999"}) {
    SCOPED_TRACE(scheme);
    MXmlItem configuration = Item({{"SetDefaultColors", "1"}, {"ColorScheme", scheme}, {"InvertColors", "1"},
                                   {"MainColor0", "1"}, {"MainColor1", "2"}, {"MainColor2", "3"},
                                   {"MainColor3", "4"}, {"MainColor4", "5"}, {"EnableUpperCase", "1"}});
    m_Style.PreProcessConfiguration(configuration);
    for (const char* key : {"InvertColors", "MainColor0", "MainColor1", "MainColor2", "MainColor3", "MainColor4"})
      EXPECT_EQ(Attribute(configuration, key), "<none>") << key;
    // Only the inversion switch and the five main colours belong to a scheme. Other keys must
    // survive when the scheme is not found.
    EXPECT_EQ(Attribute(configuration, "EnableUpperCase"), "1");
  }
}

TEST_F(BaseStyle, SchemeNumbersCountOnlyTheSchemesAtTheTopOfTheDatabase) {
  // A scheme saved into a folder of Neon's database: it comes after the three top-level
  // schemes in the preset list, but takes no scheme number.
  {
    MBaseStylePresetManager manager;
    manager.SetStyleName(Text("Neon"));
    // Loads the three existing presets first, so that SaveXML writes them back together with the
    // new folder.
    manager.LoadXML();
    auto* folder = new MXmlItem(Text("Directory"), &manager.m_Database);
    folder->SetAttribute(Key("Name"), MVariant("Mine"));
    // The parent is the folder and not the database, which is what keeps this preset out of the
    // numbering.
    auto* preset = new MXmlItem(Text("preset"), folder);
    preset->SetAttribute(Key("MainColor0"), MVariant("FEDCBAFF"));
    manager.SaveXML();
  }
  MXmlItem last = Item({{"SetDefaultColors", "1"}, {"ColorScheme", "2"}});
  m_Style.PreProcessConfiguration(last);
  EXPECT_EQ(Attribute(last, "MainColor0"), "AABBCCFF");
  // Counting through the flat preset list would make number 3 the folder's FEDCBAFF. Numbering
  // stops at the top level, so 3 does not exist and the configured colour is dropped.
  MXmlItem past = Item({{"SetDefaultColors", "1"}, {"ColorScheme", "3"}, {"MainColor0", "010101FF"}});
  m_Style.PreProcessConfiguration(past);
  EXPECT_EQ(Attribute(past, "MainColor0"), "<none>") << "a scheme the top level lacks, not the folder's";
}

TEST_F(BaseStyle, ResourceListNamesTheStylePacksInOrder) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "glarvex-style-list";
  // Clears what an interrupted earlier run may have left, since extra files would change the list.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The files are created out of order and with one foreign extension. The expected result
  // therefore covers the sorting, the filter on .mstyle and the removal of the extension.
  for (const char* name : {"b.mstyle", "a.mstyle", "c.txt"}) std::ofstream(folder / name) << "x";
  std::string path = folder.string();
  m_Style.m_ResourcePath = Text(path.data());
  MStringList list;
  m_Style.GetResourceList(list);
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(Utf8(list[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  std::filesystem::remove_all(folder);
}

// SetUp has already given the style a working pack, so the check on HasResources also shows that a
// failed load drops the earlier pack instead of keeping it.
TEST_F(BaseStyle, APackThatFailsToLoadLeavesNoResources) {
  MMemoryStream broken;
  const char garbage[] = "not a style pack at all";
  broken.Write(garbage, sizeof garbage);
  // Writing leaves the position at the end, so Load would otherwise start reading after the data.
  broken.Seek(0, MStream::kSeekFromBeginning);
  EXPECT_THROW(m_Style.Load(broken), MException);
  EXPECT_FALSE(m_Style.HasResources());
  MMemoryStream out;
  // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE reports
  // the case where Save returns normally.
  try {
    m_Style.Save(out);
    ADD_FAILURE() << "saved without a pack";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "Style resources have not been loaded.");
  }
  MXmlItem configuration;
  EXPECT_THROW(m_Style.LoadConfiguration(configuration), MException);
  EXPECT_THROW(m_Style.SaveConfiguration(configuration), MException);
}

// Records the configurations it is given instead of applying them.
struct RecordingStyle : TestBaseStyle {
  // The base method is not called, so no pack gets loaded here. The number stored is attributes
  // plus sub-items, and 0 stands for an empty item.
  void LoadConfiguration(MXmlItem& configuration) override {
    loaded.push_back(configuration.GetAttributeCount() + configuration.GetSubItemCount());
  }
  std::vector<int> loaded;
};

TEST_F(BaseStyle, ABrokenBuiltInPackLetsTheStyleChooseItsOwn) {
  // A product library whose "mstyle" holds no pack.
  MResourceLibrary product;
  product.m_Definition.m_Name = Text("product");
  MXmlItem* index = product.m_Definition.GetSubItem(Text(MResourceLibrary::RootName));
  auto* entry = new MXmlItem(Text("resource"), index);
  entry->SetAttribute(Key("id"), MVariant("mstyle"));
  // Offset and size must describe the data block allocated below, 8 bytes from its start. The
  // entry itself is then valid and only its content is not a pack.
  entry->SetAttribute(Key("offset"), MVariant(int32_t(0)));
  entry->SetAttribute(Key("size"), MVariant(int32_t(8)));
  product.m_Data.Allocate(8);
  // Copies exactly the 8 characters, without the terminating zero, which would not fit.
  std::memcpy(product.m_Data.m_Data, "garbage!", 8);
  MMemoryStream bytes;
  product.Save(bytes);
  bytes.Seek(0, MStream::kSeekFromBeginning);
  // The library goes through Save and Load because the style looks for its built-in pack in the
  // global instance, not in this local one.
  MGlobalsInstance.m_ResourceLibrary.Load(static_cast<MStream&>(bytes));
  // Without the entry, LoadDefaults would meet a missing pack instead of a broken one and the test
  // would prove something else.
  ASSERT_TRUE(MGlobalsInstance.m_ResourceLibrary.Exists(Text("mstyle")));

  RecordingStyle style;
  style.LoadDefaults();
  // The braces make a vector with one element of value 0, not an empty vector. It means
  // LoadConfiguration was called once, and the failure of the built-in pack did not escape from
  // LoadDefaults.
  EXPECT_EQ(style.loaded, std::vector<int>{0}) << "one configuration, an empty item";
  EXPECT_FALSE(style.HasResources());
}

// Colours 1 and 2 are missing and become the grey 127 with alpha 255. Colour 4 does not use the
// grey but follows colour 3: FF000080 gives 255, 0, 0 with its alpha of 128 replaced by 0.
TEST_F(BaseStyle, MainColoursFillTheGapsFromGreyAndColourThree) {
  MBaseStyle::MainColors colours;
  MXmlItem item = Item({{"MainColor0", "01020304"}, {"MainColor3", "FF000080"}});
  MBaseStyle::LoadMainColors(item, colours);
  EXPECT_EQ(colours[0].GetWord(), MColor(1, 2, 3, 4).GetWord());
  EXPECT_EQ(colours[1].GetWord(), MColor(127, 127, 127, 255).GetWord());
  EXPECT_EQ(colours[2].GetWord(), MColor(127, 127, 127, 255).GetWord());
  EXPECT_EQ(colours[4].GetWord(), MColor(255, 0, 0, 0).GetWord()) << "colour 3 with alpha 0";

  Apply(Item({{"MainColor4", "102030C8"}}));
  // The inactive colour is colour 4 with half its alpha: C8 is 200, so 100 is expected, and the
  // other channels stay as they are.
  EXPECT_EQ(m_Style.GetInactiveColor(nullptr).GetWord(), MColor(0x10, 0x20, 0x30, 100).GetWord());
}

// The style keeps two sets of colours, the configured ones and those derived from them for use.
// Inversion changes only the derived set.
TEST_F(BaseStyle, InvertedMainColoursKeepTheConfiguredOnes) {
  Apply(Item({{"InvertColors", "1"}, {"MainColor0", "FF8000FF"}, {"MainColor1", "000000FF"}}));
  EXPECT_EQ(m_Style.m_ConfiguredMainColors[0].GetWord(), MColor(255, 128, 0, 255).GetWord());
  // Inverting channel by channel would turn FF8000 into 007FFF. The expected black shows that
  // brightness is turned round instead, with the alpha kept.
  EXPECT_EQ(m_Style.m_MainColors[0].GetWord(), MColor(0, 0, 0, 255).GetWord()) << "the brightest becomes dark";
  EXPECT_EQ(m_Style.m_MainColors[1].GetWord(), MColor(255, 255, 255, 255).GetWord());
  MXmlItem saved(Text("StyleConfiguration"));
  m_Style.SaveConfiguration(saved);
  // Saving the derived colour next to InvertColors would have it inverted a second time on the
  // next load.
  EXPECT_EQ(Attribute(saved, "MainColor0"), "FF8000FF") << "the configured colour is saved";
}

TEST_F(BaseStyle, FontDimensionsScaleAndConvert) {
  struct Case {
    const char* height;
    const char* width;
    float scale;
    double resize;
    float expectedWidth, expectedHeight;
  };
  // Sizes are multiplied by scale and resize: 10 * 3 gives 30, and 10 with resize 2 gives 20. A
  // missing width, or one as small as 0.5, takes the height. Without a height both outputs stay
  // untouched, even if a width is given. The huge height ends at 1000, and the width that is not a
  // number follows it.
  const Case cases[] = {
      {"10", nullptr, 3.0f, 1.0, 30.0f, 30.0f},
      {"10", "4", 1.0f, 1.0, 4.0f, 10.0f},
      {"10", "0.5", 1.0f, 1.0, 10.0f, 10.0f},
      {"10", nullptr, 1.0f, 2.0, 20.0f, 20.0f},
      {nullptr, "7", 1.0f, 1.0, -1.0f, -2.0f},
      {"1e30", "nan", 1.0f, 1.0, 1000.0f, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.height ? c.height : "-") << " " << (c.width ? c.width : "-"));
    // Resize is written straight into the definition, bypassing LoadConfiguration, so Initialize
    // must run again in each round to pick it up.
    Definition().SetAttribute(Key("Resize"), MVariant(c.resize));
    m_Style.Initialize(m_Module);
    MXmlItem item(Text("font"));
    if (c.height) item.SetAttribute(Key("height"), MVariant(c.height));
    if (c.width) item.SetAttribute(Key("width"), MVariant(c.width));
    // Two different start values, so that an output left alone can be told from one that was
    // written or swapped with the other.
    float width = -1.0f, height = -2.0f;
    m_Style.LoadFontDimensions(item, c.scale, width, height);
    EXPECT_FLOAT_EQ(width, c.expectedWidth);
    EXPECT_FLOAT_EQ(height, c.expectedHeight);
  }
}

TEST_F(BaseStyle, InterfaceAnswers) {
  try {
    // Duplicate is expected to throw before delete is reached. If it did return a style, delete
    // would free it and the next line would report the failure.
    delete m_Style.Duplicate();
    ADD_FAILURE() << "duplicated";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "Service \"Clone style\" is not implemented.");
  }
  MControl control(nullptr, Text("Control"));
  control.m_ControlType = MControlType::Button;
  // The alpha comes from a table indexed by control type, so the control needs its type set before
  // it is asked for.
  m_Style.m_TextShadowAlphas[MControlType::Button] = 77;
  EXPECT_EQ(m_Style.GetTextShadowAlpha(control), 77);
  EXPECT_EQ(m_Style.ShowConfiguration(control), nullptr) << "the base style has no settings window";
  m_Style.m_Metrics[12] = 5;
  EXPECT_EQ(m_Style.GetMetrics(static_cast<MStyleMetrics::Enum>(12)), 5);
  // Valid indexes run from 0 to 49, so 50 is the first one outside. It must give 0 and not read
  // past the table.
  EXPECT_EQ(m_Style.GetMetrics(static_cast<MStyleMetrics::Enum>(50)), 0) << "past the fifty metrics";
  m_Style.m_ResourcePath = Text("/styles/here");
  EXPECT_EQ(Utf8(m_Style.GetResourcePath()), "/styles/here");
}

TEST_F(BaseStyle, TheTexturedStyleAddsItsStyleNameToTheBaseKeys) {
  // The pack "Dusk" in the style folder (initialising needs the fonts and check marks).
  const std::string folder = stylepack::StyleFolder("BaseKeys");
  stylepack::WritePack(stylepack::WithFonts(), folder, "Dusk.mstyle");
  // A local style, so it is destroyed at the end of the test body, before TearDown closes the font
  // system.
  MTexturedStyle style;
  // The folder must be set before LoadConfiguration, which looks up the pack named by the Style
  // key there.
  style.m_ResourcePath = Text(folder.c_str());
  MXmlItem configuration = Item({{"Style", "Dusk"}, {"Resize", "1.5"}, {"MainColor1", "01020304"}});
  style.LoadConfiguration(configuration);
  EXPECT_EQ(Utf8(style.GetStyleName()), "Dusk");
  EXPECT_EQ(Attribute(style.GetResources().m_Definition, "Resize"), "1.5") << "the base keys reach the pack";
  // The style name is held by the style itself and not written into the pack's definition, yet it
  // appears again when the configuration is saved below.
  EXPECT_EQ(Attribute(style.GetResources().m_Definition, "Style"), "<none>");
  style.Initialize(m_Module);

  MXmlItem saved(Text("StyleConfiguration"));
  style.SaveConfiguration(saved);
  EXPECT_EQ(Attribute(saved, "Style"), "Dusk");
  EXPECT_EQ(Attribute(saved, "MainColor1"), "01020304");
  EXPECT_EQ(Attribute(saved, "Resize"), "1.5");

  // MainColor1 is left out here and the result is still the same, since the base comparison skips
  // absent colours.
  MXmlItem otherCase = Item({{"Style", "dusk"}, {"Resize", "1.5"}});
  EXPECT_TRUE(style.IsSameConfiguration(otherCase)) << "names compare without case";
  MXmlItem otherStyle = Item({{"Style", "Neon"}, {"Resize", "1.5"}});
  EXPECT_FALSE(style.IsSameConfiguration(otherStyle));
  // Style and resize match, and the colour differs only in its last byte, the alpha, 4 against 5.
  // The base comparison must therefore still run after the names have matched.
  MXmlItem otherColour = Item({{"Style", "Dusk"}, {"Resize", "1.5"}, {"MainColor1", "01020305"}});
  EXPECT_FALSE(style.IsSameConfiguration(otherColour));
}

}  // namespace
