// The font block of the skinnable controls: its defaults, the attribute forms, font
// templates and the disabled-alpha chain; text post-processing; and fitting the font to
// the control's scale with its fall-back face.
#include <memory>
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomControlWithFollow.h"

namespace {
using namespace knob_test;

// Colours are compared as the eight hex digits GetString gives, alpha last, so a failing check
// prints them in the form the skin attributes use.
std::string Hex(const MColor& colour) { return Utf8(colour.GetString()); }

// Reads the attributes only and never calls UpdateFont, so no face is loaded and its callers can
// be plain TESTs without the fixture's font folder.
std::unique_ptr<MCustomControlWithFont> Loaded(Skin& skin) {
  auto block = std::make_unique<MCustomControlWithFont>();
  block->LoadFontDefinition(skin.Control());
  return block;
}

TEST(FontBlock, WithoutAttributesItIsRobotoTwentyHighBlackAndCentred) {
  Skin skin(Element(""));
  MCustomControlWithFont block;
  block.m_DisabledAlpha = 7;  // the load sets every member
  // 7 and 3 differ from the defaults 30 and 20, so a load that left a member alone when its
  // attribute is absent would fail below.
  block.m_FontHeight = 3;
  block.LoadFontDefinition(skin.Control());
  EXPECT_EQ(Utf8(block.m_FontName), "Roboto");
  EXPECT_EQ(block.m_FontHeight, 20.0);
  EXPECT_EQ(block.m_FontWidth, 0.0);
  EXPECT_EQ(block.m_Bold + block.m_Italic, 0);
  EXPECT_EQ(Hex(block.m_Color), "000000FF");
  EXPECT_EQ(block.m_Alignment.GetBits(), 9);
  EXPECT_EQ(block.m_TextShift, Size(0, 0));
  EXPECT_EQ(block.m_DisabledAlpha, 30);
  EXPECT_EQ(Utf8(block.m_SpaceChars), " ");
  EXPECT_EQ(block.m_Font.m_Processor, nullptr) << "the face waits for the first paint";
}

TEST(FontBlock, DisabledAlphaComesFromTheElementThenItsParent) {
  struct Case {
    const char* root;
    const char* element;
    int alpha;
  };
  // In order: neither element has the attribute, only the parent has it, both have it. In the last
  // case the element's 60 wins over the parent's 100.
  const Case cases[] = {{"", "", 30}, {"disabledalpha=\"100\"", "", 100}, {"disabledalpha=\"100\"", "disabledalpha=\"60\"", 60}};
  for (const Case& c : cases) {
    Skin skin(Element(c.element, c.root));
    EXPECT_EQ(MLoadDisabledAlpha(skin.Control()), c.alpha) << c.root << " " << c.element;
    // The block must reach the same alpha as the free function called on its own.
    EXPECT_EQ(Loaded(skin)->m_DisabledAlpha, c.alpha);
  }
}

TEST(FontBlock, AttributeFormsReadAsFarAsTheyGo) {
  struct Case {
    const char* attributes;
    const char* colour;
    Size shift;
    int alignment;
  };
  // Six colour digits get alpha FF. A shift takes a comma or a semicolon; a single number sets x
  // and leaves y at 0, and a word reads as 0. Layout names ignore case: left is 8, middle 9 and
  // right 10, and an empty name gives the same 9 as no attribute.
  const Case cases[] = {
      {"color=\"FFFFFF\"", "FFFFFFFF", {0, 0}, 9},
      {"color=\"FFFFFFFF\" fontshift=\"0,4\"", "FFFFFFFF", {0, 4}, 9},
      {"color=\"202020FF\" fontshift=\"3;5\" fontlayout=\"right\"", "202020FF", {3, 5}, 10},
      {"fontshift=\"7\" fontlayout=\"Left\"", "000000FF", {7, 0}, 8},
      {"fontshift=\"none\" fontlayout=\"middle\"", "000000FF", {0, 0}, 9},
      {"fontlayout=\"\"", "000000FF", {0, 0}, 9},
  };
  for (const Case& c : cases) {
    Skin skin(Element(c.attributes));
    const auto owned = Loaded(skin);
    const MCustomControlWithFont& block = *owned;
    EXPECT_EQ(Hex(block.m_Color), c.colour) << c.attributes;
    EXPECT_EQ(block.m_TextShift, c.shift) << c.attributes;
    EXPECT_EQ(block.m_Alignment.GetBits(), c.alignment) << c.attributes;
  }
}

TEST(FontBlock, ATemplateFillsWhatTheElementLeavesAndDecidesTheDisabledAlpha) {
  // The template name "Big" selects the element fontBig beside the control. Both set a height and
  // an alpha, with opposite winners: the control's height 14 beats 31, but the template's alpha 80
  // beats the control's 60 and the root's 100.
  Skin skin(
      "<skin disabledalpha=\"100\"><control fonttemplate=\"Big\" fontheight=\"14\" disabledalpha=\"60\"/>"
      "<fontBig font=\"DejaVu Sans\" fontheight=\"31\" fontverticalshift=\"12px\" fontbold=\"x\" "
      "fontspacebetweenchars=\"1.5\" disabledalpha=\"80\"/></skin>");
  const auto owned = Loaded(skin);
    const MCustomControlWithFont& block = *owned;
  EXPECT_EQ(Utf8(block.m_FontName), "DejaVu Sans");
  EXPECT_EQ(block.m_FontHeight, 14.0) << "the element's own value wins";
  EXPECT_EQ(block.m_VerticalShift, 12) << "a template number stops at the first letter";
  EXPECT_EQ(block.m_Bold, 0) << "letters alone read 0";
  EXPECT_EQ(block.m_SpaceBetweenChars, 1.5);
  EXPECT_EQ(block.m_DisabledAlpha, 80) << "the template's chain, not the element's own";

  // A template name that matches no element is no error: the control's own attributes count and
  // the rest keep their defaults.
  Skin missing("<skin><control fonttemplate=\"Nowhere\" fontheight=\"14\"/></skin>");
  const auto plainOwned = Loaded(missing);
  const MCustomControlWithFont& plain = *plainOwned;
  EXPECT_EQ(Utf8(plain.m_FontName), "Roboto");
  EXPECT_EQ(plain.m_FontHeight, 14.0);
}

TEST(FontBlock, ProcessTextPreparesValueTexts) {
  struct Case {
    const char* flags;  // spaceisnewline, uppercase, removeunits, removedecimals as "0000"
    const char* spaceChars;
    const char* text;
    const char* shown;
  };
  // With no flag set, ^ still becomes a line break and a lone # goes together with one of its
  // spaces. Decimals are cut, not rounded: 0.5 shows 0. Only the characters in spaceChars break
  // lines, so with "-" the blank in "b c" stays. 1001 yields 12 without its unit, although 0001
  // keeps "12 dB". Upper-casing leaves the non-ASCII letter as it is.
  const Case cases[] = {
      {"0000", " ", "Low^Cut", "Low\nCut"},
      {"0000", " ", "Cat # Name", "Cat Name"},
      {"1000", "-", "a-b c", "a\nb c"},
      {"0010", " ", "12.50 dB", "12.50"},
      {"0001", " ", "12.50 dB", "12 dB"},
      {"0011", " ", "12.50 dB", "12"},
      {"0100", " ", "12.50 dB", "12.50 DB"},
      {"1000", " ", "12.50 dB", "12.50\ndB"},
      {"1001", " ", "12.50 dB", "12"},
      {"0001", " ", "-3.2 %", "-3 %"},
      {"0001", " ", "0.5", "0"},
      {"0001", " ", "100 %", "100 %"},
      {"0100", " ", "mix \xC3\xA4", "MIX \xC3\xA4"},
  };
  for (const Case& c : cases) {
    MUnitTextPostProcessing processing;
    // Each digit character minus '0' gives 0 or 1, so "1001" sets the first and the last flag.
    processing.m_SpaceIsNewLine = c.flags[0] - '0';
    processing.m_UpperCase = c.flags[1] - '0';
    processing.m_RemoveUnits = c.flags[2] - '0';
    processing.m_RemoveDecimals = c.flags[3] - '0';
    processing.m_SpaceChars = Text(c.spaceChars);
    EXPECT_EQ(Utf8(processing.ProcessText(FromUtf8(c.text))), c.shown) << c.flags << " " << c.text;
  }
}

// ---- Fitting the font to the scale ----------------------------------------------------------------

using FontFitting = CustomKnobKit;

TEST_F(FontFitting, TheFaceReloadsOnlyWhenTheScaleChanges) {
  Skin skin(Element("fontspacebetweenchars=\"1.5\" fontverticalshift=\"3\" fontverticalspace=\"-5\""));
  MCustomControlWithFont block;
  block.LoadFontDefinition(skin.Control());
  // The first call creates the face; until then m_Processor is null.
  block.UpdateFont({1.0, 1.0});
  ASSERT_NE(block.m_Font.m_Processor, nullptr);
  EXPECT_NEAR(block.m_Font.m_Processor->m_Height, 20.0, 1e-9);
  block.UpdateFont({2.0, 2.0});
  // Kept to tell by identity, further down, whether the face was replaced.
  MFontProcessor* twice = block.m_Font.m_Processor;
  EXPECT_NEAR(twice->m_Height, 40.0, 1e-9);
  EXPECT_EQ(block.m_Font.m_LetterSpacing, 192) << "1.5 skin pixels at x scale 2, in 1/64 pixel";
  EXPECT_EQ(block.m_Font.m_BaselineShift, 6);
  EXPECT_EQ(block.m_Font.m_LineSpacing, -10);

  // The same scale again: no new face, the settings recomputed from changed lengths.
  block.m_FontHeight = 50;
  block.m_VerticalShift = 4;
  block.UpdateFont({2.0, 2.0});
  // Height 50 would mean 100 at this scale, yet the face stays at 40 because the scale did not
  // change. The shift is taken at once: 4 x 2 = 8.
  EXPECT_EQ(block.m_Font.m_Processor, twice);
  EXPECT_NEAR(block.m_Font.m_Processor->m_Height, 40.0, 1e-9);
  EXPECT_EQ(block.m_Font.m_BaselineShift, 8);

  // 3 x 1.5 = 4.5 rounds to even.
  block.m_VerticalShift = 3;
  block.UpdateFont({1.0, 1.5});
  EXPECT_EQ(block.m_Font.m_BaselineShift, 4);
  // Letter spacing follows the x scale alone: 1.5 x 1 x 64 = 96. The vertical shift above used the
  // y scale.
  EXPECT_EQ(block.m_Font.m_LetterSpacing, 96);
}

// The skin names its segment display face as its artwork was drawn; the platform installs
// that face as "DSEG14 Modern" (fonts-dseg).
TEST_F(FontFitting, TheSkinsSegmentFaceIsTheInstalledFourteenSegmentFamily) {
  const std::string face = "/usr/share/fonts/truetype/dseg/DSEG14Modern-Regular.ttf";
  if (!std::filesystem::exists(face)) GTEST_SKIP() << "fonts-dseg is not installed";
  // The copy goes into the folder SetUp filled, and TearDown deletes it along with that folder.
  std::filesystem::copy_file(face, m_Fonts + "/DSEG14Modern-Regular.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  // Emptying the list and zeroing the flag makes the next lookup scan again and find the copied
  // face.
  MFont::SystemFonts.Clear();
  MFont::SystemFontsScanned = 0;
  Skin skin(Element("font=\"Segment14mod\" fontheight=\"32\""));
  MCustomControlWithFont block;
  block.LoadFontDefinition(skin.Control());
  block.UpdateFont({0.5, 0.5});
  ASSERT_NE(block.m_Font.m_Processor, nullptr);
  // m_Face holds the installed family's name, not the name the skin wrote.
  EXPECT_EQ(Utf8(block.m_Font.m_Face), "DSEG14 Modern");
}

TEST_F(FontFitting, AFaceTheSystemLacksFallsBackToRoboto) {
  Skin skin(Element("font=\"No Such Face\" fontheight=\"10\""));
  MCustomControlWithFont block;
  block.LoadFontDefinition(skin.Control());
  block.UpdateFont({1.0, 1.0});
  ASSERT_NE(block.m_Font.m_Processor, nullptr);
  EXPECT_EQ(Utf8(block.m_Font.m_Face), "Roboto");

  // Without Roboto the second failure reaches the painter.
  std::filesystem::remove_all(m_Fonts);
  // Roboto was found just above, so the list has to be emptied or the deleted face would still be
  // known. TearDown removes the folder a second time, which remove_all accepts.
  MFont::SystemFonts.Clear();
  MFont::SystemFontsScanned = 0;
  MCustomControlWithFont lost;
  lost.LoadFontDefinition(skin.Control());
  try {
    lost.UpdateFont({1.0, 1.0});
    ADD_FAILURE() << "no face at all";
  } catch (const MException& e) {
    // The message names the fall-back face, not the one the skin asked for, because the second
    // lookup is the one that throws.
    EXPECT_EQ(Utf8(e.m_Message), "Font Roboto was not found in the system.");
  }
}

}  // namespace
