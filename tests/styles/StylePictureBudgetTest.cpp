// What one load of a style pack keeps is held to one budget, counted before each picture is
// made: the standard bitmaps, their copies resized to the style's size, the painters'
// recoloured copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "graphics/ImageFileTestSupport.h"
#include "graphics/MPictureBudget.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"
#include "styles/TestBaseStyle.h"
#include "support/ChildCost.h"

namespace {

using Text = MStringT<60>;

std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A flat arithmetic-coded JPEG of side x side from a 64 x 64 one: a few hundred bytes.
std::string FlatJpeg(int side) {
  glarvex_test::Bytes rgb(64 * 64 * 3, 90);
  glarvex_test::Bytes jpeg = glarvex_test::MakeJpeg(64, 64, rgb, 3, 90, true, false);
  for (size_t at = 2; at + 8 < jpeg.size(); ++at) {
    if (jpeg[at] != 0xFF || jpeg[at + 1] != 0xC9) continue;
    jpeg[at + 5] = jpeg[at + 7] = static_cast<unsigned char>(side >> 8);
    jpeg[at + 6] = jpeg[at + 8] = static_cast<unsigned char>(side);
  }
  return std::string(jpeg.begin(), jpeg.end());
}

// The resources of the five standard bitmaps.
const char* const kStandardBitmaps[] = {"bitmapyes", "bitmapno", "bitmapnotice", "bitmapquestion", "bitmapexclamation"};

// A pack whose five standard bitmaps are flat pictures of side x side, for a style resized
// by resize.
stylepack::Pack PackOfFive(int side, const char* resize) {
  stylepack::Pack pack = stylepack::WithFonts();
  const std::string jpeg = FlatJpeg(side);
  for (const char* name : kStandardBitmaps) pack.Add(name, jpeg);
  pack.m_Definition.SetAttribute(stylepack::Key("Resize"), MVariant(resize));
  return pack;
}

class StylePictureBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    MFont::Init();
  }
  void TearDown() override {
    for (MFont& font : m_Style.m_Fonts) font.Clear();
    while (MFont::GetInitCount() > 0) MFont::Close();
    MWindows::ReleaseReference();
  }
  // Initialises the style from pack; the MException's message ("" for none).
  std::string Initialize(const stylepack::Pack& pack) {
    m_Style.SetResourceLibrary(*pack.Build());
    try {
      m_Style.Initialize(m_Module);
    } catch (MException& exception) {
      return Utf8(exception.m_Message);
    }
    return "";
  }

  TestBaseStyle m_Style;
  MWindowsModule m_Module;
};

TEST_F(StylePictureBudget, TheResizedCopiesAreWhatIsCounted) {
  // Five pictures of 512 x 512 at twice the size: 4 MiB each once resized.
  ASSERT_EQ(Initialize(PackOfFive(512, "2")), "");
  EXPECT_FALSE(m_Style.WerePicturesRefused());
  for (const MBitmap& bitmap : m_Style.m_Bitmaps) EXPECT_EQ(bitmap.GetSize(), (MVector2DT<int>{1024, 1024}));
  EXPECT_EQ(m_Style.m_PictureBudget.GetKept(), 5 * (4LL << 20));
}

// Five pictures of 2048 x 2048 (16 MiB each) in a style four times the size: each copy would
// be 256 MiB, so the first one is refused before it is made, and the pack with it.
TEST_F(StylePictureBudget, APackWhoseResizedCopiesPassTheBudgetIsRefusedBeforeTheyAreMade) {
  const stylepack::Pack pack = PackOfFive(2048, "4");
  const ChildCost cost = CostInChild([&] {
    const std::string message = Initialize(pack);
    return message + (m_Style.WerePicturesRefused() ? " (refused)" : "");
  });
  ASSERT_TRUE(cost.exited) << "the loading process died";
  EXPECT_EQ(cost.text, std::string(MBaseStyle::kPicturesRefused) + " (refused)");
  EXPECT_LE(cost.peakGrowthKb, 64 * 1024) << "KiB";
}

TEST_F(StylePictureBudget, APictureBeyondTheReadersLimitRefusesThePack) {
  EXPECT_EQ(Initialize(PackOfFive(23170, "1")), "Error loading JPEG file - Image of more than 33554432 pixels");
  EXPECT_TRUE(m_Style.WerePicturesRefused());
  for (const MBitmap& bitmap : m_Style.m_Bitmaps) EXPECT_TRUE(bitmap.IsEmpty());
}

// The resource name as a compressed one of the pack: its bytes zlib-compressed.
void AddCompressed(stylepack::Pack& pack, const char* name, const std::string& bytes) {
  const glarvex_test::Bytes packed = glarvex_test::Deflate(glarvex_test::Bytes(bytes.begin(), bytes.end()));
  pack.Add(name, std::string(packed.begin(), packed.end()));
  MXmlItem* index = pack.m_Definition.GetSubItem(Text(MResourceLibrary::RootName));
  index->GetLastSubItem()->SetAttribute(stylepack::Key(MResourceLibrary::AttributeCompressed), MVariant(1));
}

// A pack whose three check marks are compressed masks of side x side, for a style resized by
// resize: some 32 KB each at 5792 x 5792.
stylepack::Pack PackOfCheckMarks(int side, const char* resize) {
  stylepack::Pack pack = stylepack::WithFonts();
  const std::string mask = stylepack::Mask(side, side, 255);
  for (const char* name : {"bigon", "bigoff", "biggrayed"}) AddCompressed(pack, name, mask);
  MXmlItem& checks = *pack.m_Definition.GetSubItem(Text("controlcheckbox"));
  checks.SetAttribute(stylepack::Key("iconon"), MVariant("bigon"));
  checks.SetAttribute(stylepack::Key("iconoff"), MVariant("bigoff"));
  checks.SetAttribute(stylepack::Key("icongrayed"), MVariant("biggrayed"));
  pack.m_Definition.SetAttribute(stylepack::Key("Resize"), MVariant(resize));
  return pack;
}

// Packs of a few kilobytes whose pictures claim 5792 x 5792: refused having cost what their
// data held, or, for masks whose copies the budget cannot keep, before any is decoded. A
// compressed resource cannot tell its size, so its TGA reader cannot weigh the data it
// claims: the picture's pages are touched only as its packets arrive, and the error is the
// TGA reader's, not that of the JPEG tried after it.
TEST(StylePictureCost, APackWithinTheLimitCostsWhatItsDataHolds) {
  std::string tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(5792 & 0xFF), 5792 >> 8,
                     static_cast<char>(5792 & 0xFF), 5792 >> 8, 32, 0x20};
  for (int i = 0; i < 16 / 4; ++i) tga += std::string("\x80\x10\x20\x30\xff", 5).substr(0, 4);
  stylepack::Pack runs = stylepack::WithFonts();
  AddCompressed(runs, "bitmapyes", tga);
  // The 18-byte header of a picture of a depth the reader does not decode, five times.
  const std::string depth15 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(5792 & 0xFF), 5792 >> 8,
                               static_cast<char>(5792 & 0xFF), 5792 >> 8, 15, 0x20};
  stylepack::Pack headers = stylepack::WithFonts();
  for (const char* name : kStandardBitmaps) headers.Add(name, depth15);
  const struct {
    const char* what;
    stylepack::Pack pack;
    std::string message;
    bool textured;  // through the textured style, which loads the check marks
  } cases[] = {
      {"compressed TGA of one-pixel runs", runs, "Could not read the required data from stream.", false},
      {"five 5792 x 5792 TGA headers of depth 15", headers, "Invalid file contents. Invalid TGA header.", false},
      {"three 5792 x 5792 check marks at Resize 2", PackOfCheckMarks(5792, "2"), MBaseStyle::kPicturesRefused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildCost cost = CostInChild([&] {
      MWindows::AddReference();
      MFont::Init();
      MWindowsModule module;
      std::string message;
      bool refused = false;
      {
        std::unique_ptr<MResourceLibrary> library(c.pack.Build());
        TestBaseStyle base;
        MTexturedStyle textured;
        MBaseStyle& style = c.textured ? static_cast<MBaseStyle&>(textured) : base;
        style.SetResourceLibrary(*library.release());
        try {
          style.Initialize(module);
        } catch (MException& exception) {
          message = Utf8(exception.m_Message);
        }
        refused = style.WerePicturesRefused();
      }
      return message + (refused ? " (refused)" : "");
    });
    ASSERT_TRUE(cost.exited) << "the loading process died";
    EXPECT_EQ(cost.text, c.message + " (refused)");
    EXPECT_LE(cost.peakGrowthKb, 64 * 1024) << "KiB";
    EXPECT_LE(cost.seconds, 2.0);
    std::printf("  %s: %.1f ms, resident peak +%ld KiB: \"%s\"\n", c.what, cost.seconds * 1000, cost.peakGrowthKb,
                cost.text.c_str());
  }
}

// A pack whose button names the flat picture "big" of side x side in its five states, each
// with the given attributes.
stylepack::Pack PackNamingOnePicture(int side, const char* attributes) {
  stylepack::Pack pack = stylepack::WithFonts();
  pack.Add("big", FlatJpeg(side));
  MXmlItem& button = *pack.m_Definition.GetSubItem(Text("button"))->GetSubItem(Text("image"));
  for (const char* state : {"normal", "focused", "hl", "clicked", "disabled"}) {
    MXmlItem* image = new MXmlItem(Text("image"), button.GetSubItem(Text(state)));
    image->SetAttribute(stylepack::Key("id"), MVariant("big"));
    if (*attributes) image->SetAttribute(stylepack::Key("changecontrast"), MVariant(attributes));
  }
  return pack;
}

// A picture that several elements name is decoded once, and drawn by every element that
// leaves it as it is: five states naming one picture of 64 MiB keep 64 MiB (decoded five
// times, they passed the budget). Elements that change it keep copies of their own, each
// counted.
TEST(StylePictureSharing, AStyleLoadDecodesEachPictureOnceWhateverNamesIt) {
  const struct {
    const char* what;
    stylepack::Pack pack;
    long long kept;  // pixel bytes the budget counts, beside the pack's 1 x 1 stand-ins and check marks
    int pictures;    // distinct bitmaps the five states draw
    long mostKb;     // at the resident peak: less than the pictures and one copy more
  } cases[] = {
      {"five states naming one 4096 x 4096 picture", PackNamingOnePicture(4096, ""), 64LL << 20, 1, 128 * 1024},
      {"five states changing one 1024 x 1024 picture", PackNamingOnePicture(1024, "2"), 5 * (4LL << 20), 5, 64 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildCost cost = CostInChild([&] {
      MWindows::AddReference();
      MFont::Init();
      MWindowsModule module;
      std::string report;
      {
        MTexturedStyle style;
        style.SetResourceLibrary(*c.pack.Build());
        try {
          style.Initialize(module);
        } catch (MException& exception) {
          return Utf8(exception.m_Message);
        }
        std::set<const MBitmap*> drawn;
        for (const MTexturedStyle::Painter& painter : style.m_Buttons[0].m_Painter.m_Painters)
          if (painter.m_Images.GetCount() > 0) drawn.insert(&painter.m_Images[0]->GetBitmap());
        report = std::to_string(style.m_PictureBudget.GetKept()) + " " + std::to_string(drawn.size());
        for (MFont& font : style.m_Fonts) font.Clear();
      }
      while (MFont::GetInitCount() > 0) MFont::Close();
      MWindows::ReleaseReference();
      return report;
    });
    ASSERT_TRUE(cost.exited) << "the loading process died";
    long long kept = -1;
    int pictures = -1;
    ASSERT_EQ(std::sscanf(cost.text.c_str(), "%lld %d", &kept, &pictures), 2) << cost.text;
    EXPECT_GE(kept, c.kept);
    EXPECT_LE(kept, c.kept + 4096);
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_LE(cost.peakGrowthKb, c.mostKb) << "KiB";
    std::printf("  %s: %.1f ms, resident peak +%ld KiB, %lld bytes kept\n", c.what, cost.seconds * 1000, cost.peakGrowthKb,
                kept);
  }
}

// An image's recoloured copies for the controls' colours count too: beyond the budget the
// image is drawn as it is.
TEST(StylePictureBudgetColours, RecolouredCopiesBeyondTheBudgetAreNotMade) {
  MTexturedStyle::Painter::Image image;
  image.GetOwnBitmap().Create({1024, 1024});  // 4 MiB
  MPictureBudget budget;
  budget.Start(Text("refused"));
  budget.Keep(MPictureBudget::kBytes - (6LL << 20));
  image.m_Budget = &budget;
  MTexturedStyle::ColorizationSettings settings;
  settings.m_ChangeColorByColorize = 255;
  MBitmap& red = image.GetColorizedBitmap(MColor(255, 0, 0, 255), settings);
  EXPECT_NE(&red, &image.GetBitmap());
  EXPECT_EQ(budget.GetKept(), MPictureBudget::kBytes - (2LL << 20));
  EXPECT_EQ(&image.GetColorizedBitmap(MColor(0, 0, 255, 255), settings), &image.GetBitmap());
  EXPECT_EQ(&image.GetColorizedBitmap(MColor(255, 0, 0, 255), settings), &red) << "a copy made stays";
  EXPECT_EQ(image.m_ColorizedBitmaps.GetCount(), 1);
}

}  // namespace
