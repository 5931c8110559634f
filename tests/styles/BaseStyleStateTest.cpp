// The base style's state: what Initialize builds from a style pack (resize factor, metrics,
// icons, bitmaps, fonts, colours) and how the lookups and the frame geometry answer from it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "MStyleImages.h"
#include "graphics/ImageFileTestSupport.h"
#include "graphics/MDrawerToMBitmap.h"
#include "graphics/MDrawerUsingStyle.h"
#include "gui/meters/MBarMeter.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MSelector.h"
#include "params/MValue.h"
#include "params/MValueNumberTypes.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "styles/MBaseStyle.h"
#include "styles/MPlainStyle.h"
#include "styles/StylePackFixture.h"

namespace {

using stylepack::Key;
using Text = MStringT<60>;

// The length comes from the buffer's size field, so the result holds exactly the bytes the buffer
// reports and needs no terminator.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Packs the channels into one integer, so a single comparison covers red, green, blue and alpha
// together and a failure prints one number for either side.
uint32_t Word(MColor colour) { return colour.GetWord(); }

// The base style's own lookups and geometry over a test frame: border (3, 2) outside,
// (1, 1) inside, caption 20 (12 for a window root), and a settable DPI factor.
struct StateStyle : MPlainStyleOperations<MBaseStyle> {
  using Base = MBaseStyle;
  // The overrides down to ClientAreaSizeToSize name MBaseStyle explicitly in their calls, so the
  // answer comes from the base style whatever MPlainStyleOperations puts in between. An
  // unqualified call here would dispatch back to the override itself and recurse without end.
  MAlphaMask* GetIcon(MStdIcon::Enum i, MControl* c, MControlState::Set s) override { return Base::GetIcon(i, c, s); }
  MBitmap* GetBitmap(MStdBitmap::Enum b, MControl* c, MControlState::Set s) override { return Base::GetBitmap(b, c, s); }
  MFont* GetFont(MStdFont::Enum f, MControl* c, MControlState::Set s) override { return Base::GetFont(f, c, s); }
  MCursor* GetCursor(MStdCursor::Enum k, MControl* c, MControlState::Set s) override { return Base::GetCursor(k, c, s); }
  MColor GetColor(MStdColor::Enum k, MControl* c, MControlState::Set s) override { return Base::GetColor(k, c, s); }
  void FinishClientRectangle(MControl& c, MRectT<int>& r) override { Base::FinishClientRectangle(c, r); }
  int GetSizeFromClientSize(MControl& c, char v, int s) override { return Base::GetSizeFromClientSize(c, v, s); }
  int GetClientSizeFromSize(MControl& c, char v, int s) override { return Base::GetClientSizeFromSize(c, v, s); }
  void SetupControlClientArea(MControl& c, MRectT<int>& a, MRectT<int>& b) override {
    Base::SetupControlClientArea(c, a, b);
  }
  bool IsInsideControlCaption(MControl& c, const MVector2DT<int>& p) override { return Base::IsInsideControlCaption(c, p); }
  MVector2DT<int> GetMinimalClientSize(MControl& c) override { return Base::GetMinimalClientSize(c); }
  MVector2DT<int> GetCollapsedControlSize(MControl& c) override { return Base::GetCollapsedControlSize(c); }
  void SetMinimalSizeAfterCollapse(MControl& c) override { Base::SetMinimalSizeAfterCollapse(c); }
  MVector2DT<int> ClientAreaSizeToSize(MControl& c, MVector2DT<int> s, int f) override {
    return Base::ClientAreaSizeToSize(c, s, f);
  }

  // The control type and caption type are ignored, so a height comes back even for
  // MCaptionType::None. A captionless result without the 20 or 12 therefore shows that the base
  // style itself left the caption out.
  int GetCaptionHeight(MControlType::Enum, MCaptionType::Enum, char windowRoot) override { return windowRoot ? 12 : 20; }
  MVector2DT<int> GetBorderSize(MControlType::Enum, char inner) override { return inner ? m_Inner : m_Border; }
  double GetSystemDPIFactor() override { return m_DPI; }

  // The x and y values differ, so a result that mixed up the axes would not match the expected
  // sizes. The geometry test also sets this to a negative border, which the lookups read on their
  // next call.
  MVector2DT<int> m_Border{3, 2};
  MVector2DT<int> m_Inner{1, 1};
  // Build does not reset this, so a value set for one Build stays in force for the next ones in
  // the same test.
  double m_DPI = 1.0;
};

// Holds one style that a test may build several times, together with a pack it can edit first.
// Edits to m_Pack stay for later Builds in the same test, while attributes passed to Build go into
// the style's own definition and last until the next Build replaces it. The members are destroyed
// in reverse order, so the module and the pack go before the style.
class BaseStyleState : public ::testing::Test {
 protected:
  // The window reference is taken before the font system starts, and TearDown gives them back in
  // the opposite order.
  void SetUp() override {
    MWindows::AddReference();
    MFont::Init();
  }
  // Closing repeats until the count is zero, because the number of Init calls may be more than the
  // one made in SetUp. A count left above zero would carry the font system's state into the next
  // test of the same process.
  void TearDown() override {
    // The shared font processors go with the font system: the style lets go of them first.
    for (MFont& font : m_Style.m_Fonts) font.Clear();
    while (MFont::GetInitCount() > 0) MFont::Close();
    MWindows::ReleaseReference();
  }
  // Initialises the style from the pack with the root attributes.
  void Build(const stylepack::Pack& pack, std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
    // The order matters: Definition() reaches into the library that this call installs, so
    // attributes written earlier would go to the previous definition. They must also be in place
    // before Initialize, which reads them.
    m_Style.SetResourceLibrary(*pack.Build());
    for (const auto& [name, value] : attributes) Definition().SetAttribute(Key(name), MVariant(value));
    m_Style.Initialize(m_Module);
  }
  // This is the definition the style holds, not m_Pack.m_Definition, so a change made through it
  // does not reach the pack.
  MXmlItem& Definition() { return m_Style.GetResources().m_Definition; }
  // Returns the message of an MException, or a marker text when nothing was thrown, so a call that
  // unexpectedly succeeds shows up as a plain string mismatch. Other exception types are not
  // caught and fail the test by themselves.
  static std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (MException& exception) {
      return Utf8(exception.m_Message);
    }
    return "<no error>";
  }

  StateStyle m_Style;
  MWindowsModule m_Module;
  stylepack::Pack m_Pack = stylepack::WithFonts();
};

// ---- Resize, metrics, icons and bitmaps ---------------------------------------------------------

TEST_F(BaseStyleState, ResizeFactorIsTheSettingTimesTheDPIFactor) {
  struct Case {
    const char* resize;
    double dpi;
    double factor;
  };
  // A setting that is too small (0.05), too large (11) or not a number counts as 1, while 10 is
  // still accepted. The DPI factor then multiplies the result: 2 x 2 gives 4 and 1.5 x 2 gives 3.
  const Case cases[] = {{"0.05", 1, 1.0}, {"2", 2, 4.0}, {"nan", 1, 1.0}, {"11", 1, 1.0}, {"10", 1, 10.0}, {"1.5", 2, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resize);
    m_Style.m_DPI = c.dpi;
    Build(m_Pack, {{"Resize", c.resize}});
    EXPECT_DOUBLE_EQ(m_Style.GetResizeFactor(), c.factor);
  }
  // The last case left the DPI factor at 2. Without this reset the next factor would be 2.01
  // instead of 1.005, far from the range that counts as unscaled.
  m_Style.m_DPI = 1;
  Build(m_Pack, {{"Resize", "1.005"}});
  // Scaling would give 200 x 1.005 = 201, so an answer of 200 shows that the factor was not
  // applied.
  EXPECT_EQ(m_Style.ConvertStandardX(200), 200) << "within 1 % of 1: unscaled";
  Build(m_Pack, {{"Resize", "1.3"}});
  EXPECT_EQ(m_Style.ConvertStandardX(200), 260);
}

// A standard length scales to the nearest pixel with halves going to the even one, and a
// factor that is not a number leaves it alone.
TEST_F(BaseStyleState, StandardLengthsRoundHalvesToEven) {
  struct Case {
    double factor;
    int value, converted;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The products are chosen to land on halves: 7 x 1.5 = 10.5 goes down to 10, 9 x 1.5 = 13.5 up
  // to 14, 1 x 2.5 = 2.5 down to 2 and 3 x 2.5 = 7.5 up to 8. Rounding halves upwards would give
  // 11 and 3 for the first and fourth. The last case has a product beyond the range of int and
  // expects INT_MAX instead of a wrapped number.
  const Case cases[] = {{1.5, 7, 10},  {1.5, 9, 14},   {1.5, -7, -10},   {2.5, 1, 2},     {2.5, 3, 8},
                        {1.3, 200, 260}, {nan, 37, 37}, {1.005, 200, 200}, {3.0, INT_MAX, INT_MAX}};
  for (const Case& c : cases) {
    // Writing the field directly goes around Initialize, which replaces a setting that is not a
    // number by 1. This way NaN reaches the conversion itself, and no pack has to be built.
    m_Style.m_ResizeFactor = c.factor;
    EXPECT_EQ(m_Style.ConvertStandardX(c.value), c.converted) << c.factor << " x " << c.value;
    EXPECT_EQ(m_Style.ConvertStandardY(c.value), c.converted) << c.factor << " x " << c.value;
  }
}

TEST_F(BaseStyleState, IconSizeAndSetFollowTheResizeFactor) {
  struct Case {
    const char* resize;
    double dpi;
    int side, set;
  };
  // The side is 13 times the factor, rounded: 16.9 gives 17, 18.2 gives 18 and 13 x 4 gives 52.
  // The set does not scale but switches between 13 and 26. At 1.3 the smaller set is still used
  // and at 1.4 the larger, so the switch lies between those two factors.
  for (const Case& c : {Case{"1", 1, 13, 13}, Case{"1.3", 1, 17, 13}, Case{"1.4", 1, 18, 26}, Case{"2", 2, 52, 26}}) {
    SCOPED_TRACE(c.resize);
    m_Style.m_DPI = c.dpi;
    Build(m_Pack, {{"Resize", c.resize}});
    EXPECT_EQ(m_Style.GetIconSize(), MVector2DT<int>(c.side, c.side));
    EXPECT_EQ(m_Style.GetIconSetSize(), c.set);
    MAlphaMask* icon = m_Style.GetIcon(MStdIcon::Enum(12), nullptr, {});
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetSize(), MVector2DT<int>(c.side, c.side)) << "decoded at the icon size";
  }
}

TEST_F(BaseStyleState, IconsDecodeOnceAndOutOfRangeIndicesGiveAnEmptyMask) {
  Build(m_Pack);
  MAlphaMask* first = m_Style.GetIcon(MStdIcon::Enum(0), nullptr, {});
  ASSERT_FALSE(first->IsEmpty());
  // A mask can have a size and still be blank, so the pixels with coverage are counted as well.
  int covered = 0;
  for (int y = 0; y < first->GetHeight(); ++y)
    for (int x = 0; x < first->GetWidth(); ++x) covered += first->GetValue(x, y) > 0;
  EXPECT_GT(covered, 0) << "the icon is drawn";
  // The pointer leads to the style's own stored mask, so this write marks it. The mark is still
  // there on the next lookup only if the stored mask is handed out again; a fresh decode would
  // overwrite it.
  first->At(0, 0) = 77;
  EXPECT_EQ(m_Style.GetIcon(MStdIcon::Enum(0), nullptr, {})->GetValue(0, 0), 77) << "not decoded again";
  EXPECT_NE(m_Style.GetIcon(MStdIcon::Enum(137), nullptr, {}), first);
  EXPECT_FALSE(m_Style.GetIcon(MStdIcon::Enum(137), nullptr, {})->IsEmpty()) << "the last icon";
  // The valid indices run from 0 to 137. One past the end, a negative index and a far larger one
  // give an empty mask and not a null pointer, so a caller can ask for its size without a check.
  for (int outside : {138, -1, 1000}) {
    SCOPED_TRACE(outside);
    MAlphaMask* none = m_Style.GetIcon(MStdIcon::Enum(outside), nullptr, {});
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsEmpty());
  }
  // From here on the icon is fetched anew and the earlier pointer is no longer used, since
  // initialising clears what it pointed to.
  Build(m_Pack);
  EXPECT_NE(m_Style.GetIcon(MStdIcon::Enum(0), nullptr, {})->GetValue(0, 0), 77) << "initialising clears the icons";
}

TEST_F(BaseStyleState, MetricsTakeTheirDefaultsAndConversions) {
  // A factor of 2 separates the converted metrics from the others: XSpaceInMContent goes from 5 to
  // 10, while TabSetLeftSize stays at the 9 it was given. The splitter's 12 is a default of 6
  // after conversion.
  m_Style.m_DPI = 2;
  Build(m_Pack, {{"AutoColorInvertLimit", "0"}, {"TabSetLeftSize", "9"}, {"XSpaceInMContent", "5"}});
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::VSplitterSize), 12);
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::HSplitterSize), 12);
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::DefaultListBoxItemHeight), 14) << "not converted";
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::DefLayoutSpace), 3) << "1 + 2 x 2 - 2";
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::WindowBorderSizeY), 6);
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::AutoColorInvertLimit), 128) << "0 becomes 128";
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::TabSetLeftSize), 9);
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::XSpaceInMContent), 10);
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::SelectorAlpha), 200);
  EXPECT_EQ(m_Style.GetMetrics(MStyleMetrics::UnitAlphaTracker), 255);
}

TEST_F(BaseStyleState, ContentRenderingSetsEachControlTypesTextShadow) {
  // The pack's definition is edited before Build, because the style takes its values when it is
  // initialised. The shadow is set for the button entry alone, so the 0 expected for a window
  // shows that the value does not spread to another control type.
  m_Pack.m_Definition.GetSubItem(Text("contentrendering"))
      ->GetSubItem(Text("button"))
      ->SetAttribute(Key("textshadowalpha"), MVariant(int32_t(90)));
  Build(m_Pack);
  MControl control(nullptr, Text("Control"));
  control.m_ControlType = MControlType::Button;
  EXPECT_EQ(m_Style.GetTextShadowAlpha(control), 90);
  control.m_ControlType = MControlType::Window;
  EXPECT_EQ(m_Style.GetTextShadowAlpha(control), 0);
}

TEST_F(BaseStyleState, StandardBitmapsLoadScaleAndInvert) {
  m_Pack.Add("bitmapyes", stylepack::Tga(4, 2, 10, 20, 30, 200));
  Build(m_Pack);
  MBitmap* yes = m_Style.GetBitmap(MStdBitmap::Yes, nullptr, {});
  ASSERT_EQ(yes->GetSize(), MVector2DT<int>(4, 2));
  EXPECT_EQ(yes->GetPixel(0, 0), MColor(10, 20, 30, 200).GetWord());
  EXPECT_FALSE(yes->IsModified());
  // A missing resource is no error: the bitmap becomes a single transparent pixel, so it can still
  // be drawn. An index outside the bitmaps gives an empty bitmap instead, which has no pixels at
  // all.
  MBitmap* missing = m_Style.GetBitmap(MStdBitmap::No, nullptr, {});
  ASSERT_EQ(missing->GetSize(), MVector2DT<int>(1, 1));
  EXPECT_EQ(missing->GetPixel(0, 0), 0u) << "transparent black";
  EXPECT_TRUE(m_Style.GetBitmap(MStdBitmap::Enum(5), nullptr, {})->IsEmpty()) << "outside the bitmaps";

  // Bitmaps do not follow small changes of the factor. At 1.2 a scaled width would be 4.8, yet the
  // image stays 4 x 2; at 1.5 it becomes 6 x 3 and at 0.5 it shrinks to 2 x 1. Alpha masks differ
  // in this, as StyleAlphaMasksAlwaysScale shows.
  Build(m_Pack, {{"Resize", "1.2"}});
  EXPECT_EQ(m_Style.GetBitmap(MStdBitmap::Yes, nullptr, {})->GetSize(), MVector2DT<int>(4, 2)) << "pixels kept";
  Build(m_Pack, {{"Resize", "1.5"}});
  EXPECT_EQ(m_Style.GetBitmap(MStdBitmap::Yes, nullptr, {})->GetSize(), MVector2DT<int>(6, 3)) << "resampled";
  Build(m_Pack, {{"Resize", "0.5"}});
  EXPECT_EQ(m_Style.GetBitmap(MStdBitmap::Yes, nullptr, {})->GetSize(), MVector2DT<int>(2, 1));

  Build(m_Pack, {{"invertbitmaps", "1"}});
  // Each colour channel is subtracted from 255, so 10, 20, 30 become 245, 235, 225, and the alpha
  // of 200 stays.
  EXPECT_EQ(m_Style.GetBitmap(MStdBitmap::Yes, nullptr, {})->GetPixel(0, 0), MColor(245, 235, 225, 200).GetWord())
      << "colours inverted, alpha kept";
}

TEST_F(BaseStyleState, ANonTgaBitmapIsReadAsJpeg) {
  // The source holds three bytes per pixel, every one of them 200, which makes a uniform grey
  // image.
  const glarvex_test::Bytes jpeg = glarvex_test::MakeJpeg(3, 2, glarvex_test::Bytes(3 * 2 * 3, 200));
  m_Pack.Add("bitmapquestion", std::string(jpeg.begin(), jpeg.end()));
  Build(m_Pack);
  MBitmap* question = m_Style.GetBitmap(MStdBitmap::Question, nullptr, {});
  ASSERT_EQ(question->GetSize(), MVector2DT<int>(3, 2));
  // JPEG is lossy, so the grey may come back a little off 200. The format carries no alpha, so the
  // pixels must be opaque after loading.
  EXPECT_NEAR(question->GetColors()[0].g, 200, 3);
  EXPECT_EQ(question->GetColors()[0].a, 255);

  // A resource that starts as a JPEG does reports the JPEG reader's error, any other the
  // TGA reader's.
  m_Pack.Add("bitmapnotice", std::string(jpeg.begin(), jpeg.begin() + 40));
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the beginning of the message. The text after it is left open.
  EXPECT_EQ(ErrorOf([&] { Build(m_Pack); }).rfind("Error loading JPEG file", 0), 0u) << "the JPEG reader's error";
  // A new pack is used because m_Pack now carries the cut-off JPEG under the same name.
  stylepack::Pack other = stylepack::WithFonts();
  other.Add("bitmapnotice", std::string("neither TGA nor JPEG"));
  EXPECT_EQ(ErrorOf([&] { Build(other); }), "Invalid file contents. Invalid TGA header.");
}

TEST_F(BaseStyleState, StyleAlphaMasksAlwaysScale) {
  // The resource is four letters, four 32-bit integers starting with 2 and 2, and then one byte
  // for each of the 2 x 2 pixels: 4 + 16 + 4 = 24 bytes. The lengths are given explicitly because
  // the header contains zero bytes, at which a plain C string would end.
  std::string mask("MASK", 4);
  const int32_t header[4] = {2, 2, 0, 0};
  mask.append(reinterpret_cast<const char*>(header), sizeof header);
  mask += std::string("\x10\x20\x30\x40", 4);
  m_Pack.Add("mask", mask);
  Build(m_Pack, {{"Resize", "1.2"}});
  MAlphaMask loaded;
  m_Style.LoadStyleAlphaMask(loaded, Text("mask"), 1);
  EXPECT_EQ(loaded.GetSize(), MVector2DT<int>(2, 2)) << "1.2 x 2 rounds to 2";
  Build(m_Pack, {{"Resize", "2"}});
  m_Style.LoadStyleAlphaMask(loaded, Text("mask"), 1);
  EXPECT_EQ(loaded.GetSize(), MVector2DT<int>(4, 4));
  EXPECT_FALSE(loaded.IsModified());
  // The mask still holds the 4 x 4 image from the load before. Asking for a name that the pack
  // lacks must empty it and not leave the old pixels in place.
  m_Style.LoadStyleAlphaMask(loaded, Text("nothing"), 0);
  EXPECT_TRUE(loaded.IsEmpty());
}

// ---- Cursors ------------------------------------------------------------------------------------

TEST_F(BaseStyleState, CursorsAreBuiltFromTheEmbeddedImages) {
  Build(m_Pack);
  MCursor* arrows = m_Style.GetCursor(MStdCursor::ArrowLR, nullptr, {});
  ASSERT_NE(arrows->m_Image, nullptr);
  EXPECT_EQ(arrows->m_HotSpot, MVector2DT<int16_t>(36, 16));
  EXPECT_EQ(arrows->m_Image->m_Density, 2);
  EXPECT_EQ(m_Style.GetCursor(MStdCursor::ArrowLR, nullptr, {}), arrows);
  // Comparing the image pointer as well as the cursor shows that a second request does not build a
  // new image inside the same cursor.
  EXPECT_EQ(m_Style.GetCursor(MStdCursor::ArrowLR, nullptr, {})->m_Image, arrows->m_Image) << "built once";
  for (int i = 0; i < MStdCursor::Count; ++i) {
    SCOPED_TRACE(i);
    MCursor* cursor = m_Style.GetCursor(MStdCursor::Enum(i), nullptr, {});
    ASSERT_NE(cursor->m_Image, nullptr);
    EXPECT_NE(cursor, &MCursor::GetPlain(i));
    // The start value of -1 matches no index in the loop, so a call that reported success without
    // writing the number would be noticed.
    int64_t number = -1;
    ASSERT_TRUE(cursor->GetTagValue(MBaseStyle::kCursorTag, number));
    EXPECT_EQ(number, i);
  }
  // Compares the tag's bytes as they lie in memory, so it holds for the stored byte order and not
  // just for a numeric value.
  EXPECT_EQ(std::memcmp(&MBaseStyle::kCursorTag, "Scri", 4), 0);
  EXPECT_EQ(MStyleCursors[14].m_Data, MStyleCursors[15].m_Data) << "one image for both drag-and-drop cursors";
  MBitmap* accepted = m_Style.GetCursor(MStdCursor::DropAccepted, nullptr, {})->m_Image;
  MBitmap* refused = m_Style.GetCursor(MStdCursor::DropRefused, nullptr, {})->m_Image;
  // The sizes must agree before the pixels are compared, because the next comparison takes its
  // length from the first image and would read past the end of a smaller second one.
  ASSERT_EQ(accepted->GetSize(), refused->GetSize());
  EXPECT_EQ(std::memcmp(accepted->GetColors(), refused->GetColors(), accepted->GetWidth() * accepted->GetHeight() * 4), 0);
  EXPECT_EQ(m_Style.GetCursor(MStdCursor::Enum(16), nullptr, {}), &MCursor::GetPlain(16)) << "outside the cursors";
}

// ---- Fonts --------------------------------------------------------------------------------------

TEST_F(BaseStyleState, FontsComeFromTheFileAndLargeFourFromLargeThree) {
  // A spacing of 0.5 is expected as 32, so letter spacing is kept in 64ths. The vertical shift of
  // 2 is stored as it is. Both expectations rely on a resize factor of 1.
  m_Pack.Font("normal", "10").SetAttribute(Key("spacebetweenchars"), MVariant("0.5"));
  m_Pack.Font("small", "8").SetAttribute(Key("verticalshift"), MVariant("2"));
  m_Pack.Font("large3", "16").SetAttribute(Key("width"), MVariant("5"));
  Build(m_Pack);
  MFont* normal = m_Style.GetFont(MStdFont::Normal, nullptr, {});
  ASSERT_NE(normal->m_Processor, nullptr);
  EXPECT_EQ(normal->m_LetterSpacing, 32);
  EXPECT_EQ(m_Style.GetFont(MStdFont::Small, nullptr, {})->m_BaselineShift, 2);
  // The pack sets large3 to height 16 and width 5, and large4 is derived from it with both
  // tripled: 48 and 15. A change to large3 in a pack therefore changes large4 too.
  MFont* large3 = m_Style.GetFont(MStdFont::Large3, nullptr, {});
  MFont* large4 = m_Style.GetFont(MStdFont::Large4, nullptr, {});
  ASSERT_NE(large4->m_Processor, nullptr);
  EXPECT_NE(large3, large4);
  EXPECT_NEAR(large4->m_Processor->m_Height, 48.0, 0.01) << "three times large3's height";
  EXPECT_NEAR(large4->m_Processor->m_Width, 15.0, 0.01) << "and width";
  EXPECT_GT(large4->GetCharacterWidth('M'), large3->GetCharacterWidth('M'));
  EXPECT_EQ(m_Style.GetFont(MStdFont::Enum(8), nullptr, {}), normal) << "outside the fonts: normal";
}

TEST_F(BaseStyleState, TheUpperCaseSwitchIsSetPerRequest) {
  // The requests below ask for the same bold font, and the capitals switch is written into the
  // font on each one. Without a control the style's setting decides; with one, the control's flag
  // has to be set as well. Read the switch right after the request, since a later request for
  // another control may change it.
  Build(m_Pack, {{"EnableUpperCase", "1"}});
  MControl control(nullptr, Text("Control"));
  control.SetControlFlag(MControlFlag::kUpperCase, false);
  EXPECT_EQ(m_Style.GetFont(MStdFont::Bold, nullptr, {})->m_AllCapitals, 1);
  EXPECT_EQ(m_Style.GetFont(MStdFont::Bold, &control, {})->m_AllCapitals, 0) << "the control's mark counts";
  control.SetControlFlag(MControlFlag::kUpperCase, true);
  EXPECT_EQ(m_Style.GetFont(MStdFont::Bold, &control, {})->m_AllCapitals, 1);
}

TEST_F(BaseStyleState, AFaceWithoutNameIsSkippedAndNotRemembered) {
  MXmlItem& normal = *m_Pack.m_Definition.GetSubItem(Text("fonts"))->GetSubItem(Text("normal"));
  // Without the id the font has no file to come from, so the face entries are tried in its place.
  normal.DeleteAttribute(Key("id"));
  auto* unnamed = new MXmlItem(Text("face"), &normal);
  // The two heights tell the faces apart afterwards. The nameless face has 50 and the unknown one
  // 20, so a result of 20 proves that the nameless face was passed over and left no size behind.
  unnamed->SetAttribute(Key("name"), MVariant(""));
  unnamed->SetAttribute(Key("height"), MVariant("50"));
  auto* missing = new MXmlItem(Text("face"), &normal);
  missing->SetAttribute(Key("name"), MVariant("No Such Face Anywhere"));
  missing->SetAttribute(Key("height"), MVariant("20"));
  // The only system font: none of the fallback names, so the first system font is taken.
  const std::filesystem::path fonts = Utf8(MModule::GetDataPath_Global(Text("Fonts")));
  std::filesystem::create_directories(fonts);
  // Without the overwrite option copy_file throws when the target already exists, for example
  // after a run that was cut short.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "DejaVuSans.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  Build(m_Pack);
  MFont* font = m_Style.GetFont(MStdFont::Normal, nullptr, {});
  ASSERT_NE(font->m_Processor, nullptr) << "the system font";
  EXPECT_NEAR(font->m_Processor->m_Height, 20.0, 0.01) << "the remembered face's size";
  // Takes the folder away again, so the font copied here is not found as a system font by later
  // tests.
  std::filesystem::remove_all(fonts);
}

TEST_F(BaseStyleState, FontFailures) {
  // No face, no file, no fallback name and no system font.
  MXmlItem& bold = *m_Pack.m_Definition.GetSubItem(Text("fonts"))->GetSubItem(Text("bold"));
  // An id that matches no file makes the lookup go on to the face below, whose name is unknown as
  // well.
  bold.SetAttribute(Key("id"), MVariant("no such file"));
  (new MXmlItem(Text("face"), &bold))->SetAttribute(Key("name"), MVariant("No Such Face Anywhere"));
  MFont::SystemFonts.Clear();
  // The empty list has to be marked as scanned. Otherwise a new scan could fill it and the last
  // fallback would find a font.
  MFont::SystemFontsScanned = 1;
  EXPECT_EQ(ErrorOf([&] { Build(m_Pack); }), "No fonts are available on the system.");

  stylepack::Pack noFonts;
  EXPECT_EQ(ErrorOf([&] { Build(noFonts); }), "Could not find required subitem (fonts).");
  // The large3 entry is required, although the other sizes do not depend on it, and large4 is
  // derived from it. The message names the missing entry in brackets, as it does for the whole
  // fonts section.
  stylepack::Pack noLarge3 = stylepack::WithFonts();
  noLarge3.m_Definition.GetSubItem(Text("fonts"))->DeleteSubItems(Text("large3"));
  EXPECT_EQ(ErrorOf([&] { Build(noLarge3); }), "Could not find required subitem (large3).");
}

// ---- Colours ------------------------------------------------------------------------------------

TEST_F(BaseStyleState, TextAndShapeColoursFollowMainColourTwo) {
  struct Case {
    const char* main2;
    // A null pointer here means that the attribute is left out of the Build, which is different
    // from setting it to 0.
    const char* noColor2;
    MColor normal, inverted, red, invertedRed;
  };
  // The first colour has a value of 200 and is used as it stands; red takes the same value. The
  // second has a value of 40, too dark for normal text, so it is raised to 255 with its
  // proportions kept: 20 x 255 / 40 = 127.5 gives 127. Its original form then serves as the
  // inverted colour. Black has no hue to keep and becomes white. Leaving the switch out gives
  // white and black whatever main colour 2 is.
  const Case cases[] = {
      {"C86432FF", "0", {200, 100, 50, 255}, {0, 0, 0, 255}, {200, 0, 0, 255}, {128, 0, 0, 255}},
      {"28140AFF", "0", {255, 127, 63, 255}, {40, 20, 10, 255}, {255, 0, 0, 255}, {128, 0, 0, 255}},
      {"000000FF", "0", {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}, {128, 0, 0, 255}},
      {"C86432FF", nullptr, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}, {128, 0, 0, 255}},
  };
  m_Pack.m_Definition.GetSubItem(Text("colors"))->SetAttribute(Key("red"), MVariant("FF0000"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.main2 << " " << (c.noColor2 ? c.noColor2 : "-"));
    if (c.noColor2) Build(m_Pack, {{"MainColor2", c.main2}, {"NoColor2ForTextAndShapes", c.noColor2}});
    else Build(m_Pack, {{"MainColor2", c.main2}});
    EXPECT_EQ(Word(m_Style.m_Colors[MStdColor::Text]), Word(c.normal));
    EXPECT_EQ(Word(m_Style.m_InvertedColors[MStdColor::Text]), Word(c.inverted));
    EXPECT_EQ(Word(m_Style.m_Colors[MStdColor::Shape]), Word(c.normal));
    EXPECT_EQ(Word(m_Style.m_Colors[MStdColor::Red]), Word(c.red));
    EXPECT_EQ(Word(m_Style.m_InvertedColors[MStdColor::Red]), Word(c.invertedRed));
  }
  EXPECT_EQ(Word(m_Style.m_Colors[MStdColor::Green]), Word(MColor(255, 255, 255, 255)))
      << "a missing colour parses black, without saturation: at value 255 white";
  // Inversion turns the brightness round and keeps the hue. 643200 is (100, 50, 0) with value 100,
  // which becomes 155, and green follows in proportion: 50 x 155 / 100 = 77.5 gives 77.
  // Subtracting each channel from 255 would give (155, 205, 255), a different hue.
  Build(m_Pack, {{"InvertColors", "1"}, {"MainColor0", "FFFFFFFF"}, {"MainColor1", "643200FF"}});
  EXPECT_EQ(Word(m_Style.m_MainColors[0]), Word(MColor(0, 0, 0, 255)));
  EXPECT_EQ(Word(m_Style.m_MainColors[1]), Word(MColor(155, 77, 0, 255)));
}

TEST_F(BaseStyleState, ColourQueriesApplyTheStateAndTheInversion) {
  MXmlItem& colors = *m_Pack.m_Definition.GetSubItem(Text("colors"));
  colors.SetAttribute(Key("focusedalpha"), MVariant("0.5"));
  colors.SetAttribute(Key("highlightedalpha"), MVariant("0.5"));
  colors.SetAttribute(Key("disabledalpha"), MVariant("0.5"));
  // A factor above 1 is chosen on purpose: 255 x 4 does not fit a channel, so the result must be
  // held at 255 and not wrap.
  colors.SetAttribute(Key("clickedalpha"), MVariant("4"));
  Build(m_Pack);
  MControl control(nullptr, Text("Control"));
  // A control counts as disabled when state 0 is absent, so the empty set is the disabled state.
  const MControlState::Set disabled;
  EXPECT_EQ(m_Style.GetColor(MStdColor::Text, nullptr, disabled).a, 255) << "no control: alpha untouched";
  EXPECT_EQ(m_Style.GetColor(MStdColor::Text, &control, disabled).a, 127);
  // The factors of several states multiply: 255 x 0.5 x 0.5 = 63.75 gives 63. State 0 is in the
  // set, so the disabled factor stays out.
  EXPECT_EQ(m_Style.GetColor(MStdColor::Text, &control, MControlState::Set{0, 1, 2}).a, 63);
  EXPECT_EQ(m_Style.GetColor(MStdColor::Text, &control, MControlState::Set{0, 3}).a, 255) << "clamped";
  EXPECT_EQ(Word(m_Style.GetColor(MStdColor::Enum(5), &control, {0})), Word(MColor(0, 0, 0, 255)));

  control.SetControlFlag(MControlFlag::kColorInversion, true);
  EXPECT_TRUE(m_Style.IsInverted(control, {}));
  EXPECT_EQ(Word(m_Style.GetColor(MStdColor::Text, &control, {0})), Word(MColor(0, 0, 0, 255))) << "the twin";
  // The two marks work as an exclusive or: one of them inverts the control, both together leave it
  // as it was.
  control.SetControlFlag(MControlFlag::kColorInversionSpare, true);
  EXPECT_FALSE(m_Style.IsInverted(control, {})) << "both marks cancel";
}

TEST_F(BaseStyleState, AdjustColorKeepsColoursReadableOnTheBackground) {
  Build(m_Pack, {{"MainColor2", "C8C8C8FF"}, {"NoColor2ForTextAndShapes", "0"}});  // a light shape colour
  MControl control(nullptr, Text("Control"));
  // The value of (50, 60, 70) is 70, too dark here, so it is raised to 255 and the saturation is
  // held to 128 at most. The hue may move by 2 because of rounding in 8-bit channels. The colour
  // (130, 20, 20) below, with a value of 130, passes unchanged.
  const MColor adjusted = m_Style.AdjustColor(MColor(50, 60, 70, 255), &control, {0});
  unsigned char hue = 0, saturation = 0, value = 0, oldHue = 0, oldSaturation = 0, oldValue = 0;
  adjusted.GetHSV(hue, saturation, value);
  MColor(50, 60, 70, 255).GetHSV(oldHue, oldSaturation, oldValue);
  EXPECT_EQ(value, 255);
  EXPECT_LE(saturation, 128);
  EXPECT_NEAR(hue, oldHue, 2);
  EXPECT_EQ(Word(m_Style.AdjustColor(MColor(130, 20, 20, 255), &control, {0})), Word(MColor(130, 20, 20, 255)));
  EXPECT_EQ(Word(m_Style.AdjustColor(MColor(130, 20, 20, 255), nullptr, {0})), Word(MColor(130, 20, 20, 255)))
      << "no control: not inverted";
  control.SetControlFlag(MControlFlag::kColorInversion, true);
  MColor dark = m_Style.AdjustColor(MColor(250, 250, 250, 255), &control, {0});
  dark.GetHSV(hue, saturation, value);
  EXPECT_EQ(value, 96) << "an inverted control's light colour darkens";
}

TEST_F(BaseStyleState, ValueButtonAndSelectorAlphaOverrides) {
  Build(m_Pack, {{"ValueButtonColorize", "0"}});
  MControl window(nullptr, Text("Window"));
  // The style is set on the window, and the child controls created below resolve their colours
  // through it.
  window.m_Style = &m_Style;
  auto* value = new MValueInt(MTypeStorage<int, int>(2), 0, 9);
  auto* control = new MControlValue(window, Text("Value"), value, 1, nullptr, 0);
  auto* selector = new MSelector(window, Text("Selector"), nullptr, 0, 0);
  // With no colourising on either control, the alpha is what the expectations below depend on.
  control->m_ColorizeAmount = 0;
  selector->m_ColorizeAmount = 0;
  const uint8_t shape = control->GetColor(MStdColor::Shape).a;
  control->m_FillAlpha = 0;
  selector->m_Alpha = 0;
  // The same number means different things to the two controls: a fill alpha of 0 on the value
  // control leaves the shape's alpha alone, while 0 on the selector makes it fully transparent.
  // For both, -1 hands the choice to the style's metric.
  EXPECT_EQ(m_Style.GetValueButtonColor(*control).a, shape) << "0 keeps the alpha";
  EXPECT_EQ(m_Style.GetSelectorColor(*selector).a, 0) << "0 is transparent";
  control->m_FillAlpha = -1;
  selector->m_Alpha = -1;
  // Adding 1 before the shift lets an opaque shape pass the metric through whole: 256 x 50 >> 8 is
  // 50, where 255 x 50 >> 8 would be 49.
  EXPECT_EQ(m_Style.GetValueButtonColor(*control).a, ((shape + 1) * 50) >> 8) << "the metric's alpha";
  EXPECT_EQ(m_Style.GetSelectorColor(*selector).a, ((shape + 1) * 50) >> 8);
}

// The bar colour: main colour 0 given the shape colour's brightness, raised to the least
// lightness, and blended over the shape colour by the colourise amount; 0 leaves the shape.
TEST_F(BaseStyleState, BarMeterColourTintsTheShapeWithMainColourZero) {
  struct Case {
    const char* amount;
    const char* least;
    uint8_t red;  // with colour 0 pure red and the whole amount, the bar is (red, 0, 0)
  };
  // The shape colour 8C8C8C has a brightness of 140. That is below the least lightness of 200, so
  // the bar is raised to 200; with a least lightness of 0 it stays at 140.
  for (const Case& c : {Case{"255", "200", 200}, Case{"255", "0", 140}}) {
    SCOPED_TRACE(c.least);
    Build(m_Pack, {{"MainColor0", "FF0000FF"}, {"MainColor2", "8C8C8CFF"}, {"NoColor2ForTextAndShapes", "0"},
                   {"BarMeterColorize", c.amount}, {"BarMeterMinLightness", c.least}});
    // The window lives inside the loop body, so it is gone before the next case builds the style
    // again.
    MControl window(nullptr, Text("Window"));
    window.m_Style = &m_Style;
    auto* meter = new MBarMeter(window, Text("Meter"));
    const MColor shape = meter->GetColor(MStdColor::Shape);
    ASSERT_EQ(std::max({shape.r, shape.g, shape.b}), 140) << "the shape colour is main colour 2";
    const MColor bar = m_Style.GetBarMeterColor(*meter);
    EXPECT_EQ(Word(bar), Word(MColor(c.red, 0, 0, shape.a)));
  }
  Build(m_Pack, {{"MainColor2", "8C8C8CFF"}, {"NoColor2ForTextAndShapes", "0"}, {"BarMeterColorize", "0"}});
  MControl window(nullptr, Text("Window"));
  window.m_Style = &m_Style;
  auto* meter = new MBarMeter(window, Text("Meter"));
  EXPECT_EQ(Word(m_Style.GetBarMeterColor(*meter)), Word(meter->GetColor(MStdColor::Shape))) << "amount 0";
}

// ---- Geometry -----------------------------------------------------------------------------------

TEST_F(BaseStyleState, ClientGeometryUsesBorderAndCaption) {
  Build(m_Pack);
  MControl window(nullptr, Text("Window"));
  MControl& control = *new MControl(window, Text("Control"));
  control.m_CaptionType = MCaptionType::Normal;
  // The caption takes the place of the top border and is not added to it: the height is 50 + 20 +
  // 2 = 72 and the width 100 + 2 x 3 = 106. With the flag set the inner border of 1 is used,
  // giving 102 and 71. Without a caption both horizontal borders count, so the height is 50 + 2 x
  // 2 = 54.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(control, {100, 50}, 0), MVector2DT<int>(106, 72));
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(control, {100, 50}, 1), MVector2DT<int>(102, 71)) << "the flag's border";
  control.m_CaptionType = MCaptionType::None;
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(control, {100, 50}, 0), MVector2DT<int>(106, 54));
  // The second argument picks the axis: 0 takes the side borders off, 100 - 6 = 94, and 1 the top
  // and bottom ones, 100 - 4 = 96. GetSizeFromClientSize is the way back and must give the 100
  // again.
  EXPECT_EQ(m_Style.GetClientSizeFromSize(control, 0, 100), 94);
  EXPECT_EQ(m_Style.GetClientSizeFromSize(control, 1, 100), 96);
  EXPECT_EQ(m_Style.GetSizeFromClientSize(control, 1, 96), 100);

  control.m_Size = MVector2DT<int>(60, 40);
  MRectT<int> client, inner;
  m_Style.SetupControlClientArea(control, client, inner);
  // Right and bottom are the last pixels inside the area, not one past it: 60 - 1 - 3 = 56 and 40
  // - 1 - 2 = 37.
  EXPECT_EQ(client, MRectT<int>(3, 2, 56, 37));
  EXPECT_EQ(inner, MRectT<int>(1, 1, 58, 38));
  // Without a caption just the top row counts, as high as the inner border. With a caption the
  // area is rows 0 to 19, and row 20 is where the client area starts.
  EXPECT_TRUE(m_Style.IsInsideControlCaption(control, {5, 0}));
  EXPECT_FALSE(m_Style.IsInsideControlCaption(control, {5, 1}));
  control.m_CaptionType = MCaptionType::Normal;
  m_Style.SetupControlClientArea(control, client, inner);
  EXPECT_EQ(client, MRectT<int>(3, 20, 56, 37));
  EXPECT_TRUE(m_Style.IsInsideControlCaption(control, {5, 19}));
  EXPECT_FALSE(m_Style.IsInsideControlCaption(control, {5, 20}));

  EXPECT_EQ(m_Style.GetMinimalClientSize(control), MVector2DT<int>(0, 0));
  m_Style.m_Border = MVector2DT<int>(-3, -2);
  EXPECT_EQ(m_Style.GetMinimalClientSize(control), MVector2DT<int>(6, 4)) << "only a negative border asks";
  // The negative border is still set, so the zero comes from this control type being left out of
  // the rule.
  control.m_ControlType = MControlType::Enum(25);
  EXPECT_EQ(m_Style.GetMinimalClientSize(control), MVector2DT<int>(0, 0));
  EXPECT_EQ(m_Style.GetDefaultLayoutBorder(control), MVector2DT<int32_t>(0, 0));
}

TEST_F(BaseStyleState, AWindowUsesTheWindowBorderMetricsAndItsCaption) {
  Build(m_Pack, {{"WindowBorderSizeX", "4"}, {"WindowBorderSizeY", "5"}});
  MControl window(nullptr, Text("Window"));
  window.m_CaptionType = MCaptionType::Normal;
  // A control without a parent is a window root, so its border comes from the metrics 4 and 5 and
  // its caption is 12 high: 100 + 2 x 4 = 108 and 50 + 12 + 5 = 67. The flag that selected the
  // inner border for a child control makes no difference here.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(window, {100, 50}, 1), MVector2DT<int>(108, 67));
  EXPECT_EQ(m_Style.GetCollapsedControlSize(window), MVector2DT<int>(0, 12));

  window.m_Size = MVector2DT<int>(80, 60);
  // The collapsed size is stored first, because the client area of a collapsed window takes its
  // height from it. Collapsing affects the height alone; the width still comes from the full 80.
  window.m_CollapsedSize = m_Style.GetCollapsedControlSize(window);
  window.SetCollapsed(MTypeStorage<char, char>(char(1)));
  MRectT<int> client, inner;
  m_Style.SetupControlClientArea(window, client, inner);
  EXPECT_EQ(client.bottom, 12 - 1 - 5) << "the collapsed height";
  EXPECT_EQ(client.right, 80 - 1 - 4) << "the full width";
  EXPECT_EQ(inner, client) << "a window's inner border is its border";

  window.m_CaptionType = MCaptionType::None;
  EXPECT_EQ(m_Style.GetCollapsedControlSize(window), MVector2DT<int>(0, 2)) << "twice the inner border";
  // For a window without a caption this sets the height and the minimal height to 0, although the
  // collapsed size just asked for is 2.
  m_Style.SetMinimalSizeAfterCollapse(window);
  EXPECT_EQ(window.m_Size.y, 0);
  EXPECT_EQ(window.m_MinimalSize.y, 0);
}

// ---- The style-aware drawer ---------------------------------------------------------------------

TEST_F(BaseStyleState, AMeasuringDrawerAnswersFromTheBaseStyle) {
  MXmlItem& colors = *m_Pack.m_Definition.GetSubItem(Text("colors"));
  colors.SetAttribute(Key("disabledalpha"), MVariant("0.5"));
  Build(m_Pack, {{"Resize", "2"}});
  MDrawerUsingStyle<MDrawerToMBitmap> drawer;
  drawer.m_Style = &m_Style;
  // The default font is a placeholder that the drawer resolves: to the normal font while it has no
  // control, and to the control's own font, bold in this case, once one is set.
  EXPECT_EQ(drawer.GetFont(MStdFont::Default), m_Style.GetFont(MStdFont::Normal, nullptr, {}));
  EXPECT_EQ(drawer.GetMetrics(MStyleMetrics::VSplitterSize), 12);
  EXPECT_EQ(drawer.ConvertStandardX(10), 20);
  EXPECT_EQ(drawer.GetColor(MStdColor::Text).a, 255) << "no control: untouched";
  EXPECT_EQ(drawer.GetIcon(MStdIcon::Enum(3))->GetSize(), MVector2DT<int>(26, 26));

  MControl control(nullptr, Text("Control"));
  control.m_ControlFont = MStdFont::Bold;
  drawer.m_Control = &control;
  // The empty state set means disabled, so the alpha is halved, 255 x 0.5 giving 127. This needs
  // the control set above, since without one the style leaves the alpha alone.
  drawer.SetControlState(MControlState::Set{});
  EXPECT_EQ(drawer.GetColor(MStdColor::Text).a, 127) << "disabled";
  EXPECT_EQ(drawer.GetFont(MStdFont::Default), m_Style.GetFont(MStdFont::Bold, nullptr, {})) << "the control's font";
}

}  // namespace
