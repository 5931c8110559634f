// A style's colour schemes: the database a style's schemes live in, the strip of colours a
// scheme shows in the preset list, and what saving and loading a scheme do to the style.
#include <gtest/gtest.h>

#include <string>

#include "graphics/MBitmap.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "styles/MBaseStyle.h"
#include "styles/TestBaseStyle.h"

namespace {

using Text = MStringT<60>;

std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(Text(name)); }

std::string Attribute(const MXmlItem& item, const char* name) {
  const MAttribute* attribute = item.FindAttribute(Key(name));
  return attribute ? Utf8(attribute->m_Value.GetString()) : std::string("<none>");
}

MColor Colour(const char* text) {
  MColor colour;
  colour.ParseString(Text(text));
  return colour;
}

// The pixel as a colour.
MColor Pixel(const MBitmap& bitmap, int x, int y) {
  const uint32_t p = bitmap.GetPixel(x, y);
  return MColor(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
}

TEST(ColorSchemes, EachStyleHasADatabaseNamedByTheLettersAndDigitsOfItsName) {
  MBaseStylePresetManager manager;
  EXPECT_EQ(Utf8(manager.m_Name), "StyleSettings");
  manager.SetStyleName(Text("My Style-2"));
  EXPECT_EQ(Utf8(manager.m_Name), "StyleSettings_MyStyle2");
  manager.SetStyleName(Text("Ünï.cødé!"));
  EXPECT_EQ(Utf8(manager.m_Name), "StyleSettings_ncd") << "ASCII letters and digits only";
}

TEST(ColorSchemes, TheListPictureIsAStripOfTheSchemesFiveColoursSetNotBlended) {
  MBaseStylePresetManager manager;
  MXmlItem preset(Text("preset"));
  preset.SetAttribute(Key("MainColor0"), MVariant("FF0000FF"));
  preset.SetAttribute(Key("MainColor3"), MVariant("336699FF"));
  MContent content;
  MControl control(nullptr, Text("List"));
  EXPECT_TRUE(manager.m_StyleTarget.IsPresetContentNeedData());
  ASSERT_TRUE(manager.m_StyleTarget.GetPresetContent(preset, content, control));
  ASSERT_NE(content.GetData(), nullptr);
  ASSERT_NE(content.GetData()->m_OwnedImage, nullptr);
  auto* bitmap = dynamic_cast<MBitmap*>(content.GetData()->m_OwnedImage->m_Image.get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetSize(), MVector2DT<int>(120, 24));
  const char* expected[] = {"FF0000FF", "7F7F7FFF", "7F7F7FFF", "336699FF", "33669900"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    for (int x : {24 * i, 24 * i + 23})
      for (int y : {0, 23}) EXPECT_EQ(Pixel(*bitmap, x, y), Colour(expected[i])) << x << "," << y;
  }

  // Asked again, the content takes the new picture and lets the old one go (the address
  // sanitizer reports a leak or a double free otherwise).
  ASSERT_TRUE(manager.m_StyleTarget.GetPresetContent(preset, content, control));
}

TEST(ColorSchemes, SavingWritesTheConfiguredSchemeAndLoadingSetsItWithoutInitialising) {
  TestBaseStyle style;
  MBaseStylePresetManager manager;
  manager.m_StyleTarget.m_PresetStyle = &style;
  const char* colours[] = {"617C8AFF", "171717FF", "FFFFFFFF", "007F7DFF", "7F000000"};
  for (int i = 0; i < 5; ++i) style.m_ConfiguredMainColors[i] = Colour(colours[i]);
  style.m_InvertColors = false;
  style.m_UpperCase = true;
  MXmlItem saved(Text("preset"));
  MControl control(nullptr, Text("Owner"));
  ASSERT_TRUE(manager.m_StyleTarget.SavePreset(saved, 0, control, 1, Text("Scheme")));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Attribute(saved, ("MainColor" + std::to_string(i)).c_str()), colours[i]);
  EXPECT_EQ(saved.FindAttribute(Key("InvertColors"))->m_Value.GetInt32(), 0);
  EXPECT_EQ(saved.FindAttribute(Key("EnableUpperCase"))->m_Value.GetInt32(), 1);

  // An empty scheme: four greys and a transparent fifth, no inversion, upper case; the
  // colours in force stay until the style is initialised again.
  style.m_InvertColors = true;
  style.m_UpperCase = false;
  const MColor inForce = style.m_Colors[0];
  MXmlItem empty(Text("preset"));
  ASSERT_TRUE(manager.m_StyleTarget.LoadPreset(empty, nullptr));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(style.m_ConfiguredMainColors[i], MColor(127, 127, 127, 255)) << i;
    EXPECT_EQ(style.m_MainColors[i], MColor(127, 127, 127, 255)) << i;
  }
  EXPECT_EQ(style.m_ConfiguredMainColors[4], MColor(127, 127, 127, 0));
  EXPECT_FALSE(style.m_InvertColors);
  EXPECT_TRUE(style.m_UpperCase);
  EXPECT_EQ(style.m_Colors[0], inForce);

  ASSERT_TRUE(manager.m_StyleTarget.LoadPreset(saved, nullptr));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(style.m_ConfiguredMainColors[i], Colour(colours[i])) << i;
}

}  // namespace
