// The textured style's knobs and trackers: descriptors read from small definitions over
// tiny generated images, painted into a drawer that records blits (with the clip they
// were made under) and texts, and the geometry the controls ask the style for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"

namespace {

using Text = MStringT<60>;
using Rect = MRectT<int>;
using TrackerDescriptor = MTexturedStyle::TrackerDescriptor;
// Given as the first of Paint's two values, it stands for "no interval": the second value alone is
// shown, selected from the start of the track.
constexpr double kNoValue = TrackerDescriptor::kNoValue;

// The length passed leaves out the terminating zero, so the reader is given the markup alone. The
// const_cast serves Attach's parameter type.
MXmlItem Parse(const char* xml) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(xml), static_cast<long long>(std::strlen(xml)));
  MXmlItem item;
  item.LoadXML(stream);
  return item;
}

// Writes left, top, right, bottom, so that one string comparison covers the whole rectangle and a
// failure prints readable numbers. Right and bottom are inclusive in these tests: a 40-pixel frame
// placed at 30 ends at 69.
std::string Show(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The images' colours tell the parts apart.
const MColor kRed(255, 0, 0, 255), kBlue(0, 0, 255, 255), kGreen(0, 255, 0, 255), kGrey(90, 90, 90, 255);

// Nothing is rasterised. The three bitmap calls end in Record and text calls end in m_Texts, both
// in painting order. The opacity and colour operation of a blit are dropped, so a test can't check
// them here.
class Recorder : public MDrawer {
 public:
  struct Blit {
    // m_Clip is the clip in force when the blit was made. The descriptor may cut a part by
    // clipping and still pass the full destination, so m_Dest alone doesn't tell what would be
    // visible.
    Rect m_Dest, m_Source, m_Clip;
    MColor m_Colour;  // the bitmap's first pixel
    int m_BitmapWidth = 0;
  };
  struct Words {
    Rect m_Rect;
    std::string m_Text;
    uint8_t m_Flags = 0;
    MColor m_Colour;
    bool m_Capitals = false;
  };
  int GetWidth() override { return 400; }
  int GetHeight() override { return 400; }
  MColor GetColor(MStdColor::Enum) override { return MColor(200, 200, 200, 255); }
  Rect GetClipRect() const override { return m_Clip; }
  void SetClipRect(const Rect& rect) override { m_Clip = rect; }
  void StretchBlt(Rect dst, MBitmap& bitmap, Rect src, unsigned char, MColorOp::Enum) override {
    Record(dst, bitmap, src);
  }
  void BitBlt(Rect dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char, MColorOp::Enum) override {
    // This call gives a source corner without a size, so right and bottom repeat it. Tests may
    // read the source's left and top whichever call was used, but not its width or height.
    Record(dst, bitmap, Rect(src.x, src.y, src.x, src.y));
  }
  void PatBltFromRect(Rect dst, MBitmap& bitmap, Rect src, unsigned char, MColorOp::Enum) override {
    Record(dst, bitmap, src);
  }
  void AlignedTextOutCore(MFont& font, Rect rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum) override {
    Words words;
    words.m_Rect = rect;
    // The buffer is held in a local so that its bytes live until they are copied. The copy uses
    // the explicit size and needs no terminator.
    MBuffer bytes = text.GetUTF8(0);
    words.m_Text.assign(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
    words.m_Flags = static_cast<uint8_t>(flags.GetBits());
    words.m_Colour = colour;
    // Copied at the time of the call: the font arrives by reference, and its capitals setting may
    // differ for the next text.
    words.m_Capitals = font.m_AllCapitals != 0;
    m_Texts.push_back(words);
  }
  // The blits of one colour.
  std::vector<Blit> Of(MColor colour) const {
    std::vector<Blit> found;
    for (const Blit& blit : m_Blits)
      if (blit.m_Colour.GetWord() == colour.GetWord()) found.push_back(blit);
    // Copies in painting order. They stay valid after m_Blits is cleared, and the order lets a
    // test tell the first pointer from the second.
    return found;
  }

  std::vector<Blit> m_Blits;
  std::vector<Words> m_Texts;
  // Wider than anything painted here. A recorded clip of exactly these numbers therefore means the
  // blit was made with no narrowing, and finding them after Paint means the clip was restored.
  Rect m_Clip{-1000, -1000, 1000, 1000};

 private:
  void Record(Rect dst, MBitmap& bitmap, Rect src) {
    Blit blit;
    blit.m_Dest = dst;
    blit.m_Source = src;
    blit.m_Clip = m_Clip;
    // The first pixel identifies the image, which works because each generated image is filled
    // with a single colour. A new image that shares a colour with another in the same test
    // couldn't be told apart by Of.
    blit.m_Colour = bitmap.GetColors()[0];
    blit.m_BitmapWidth = bitmap.GetWidth();
    m_Blits.push_back(blit);
  }
};

// A continuous value 0..1 with a chosen origin.
struct OriginValue : MValueDouble {
  // With the range 0 to 1 the value equals its position on the control, so the expected pixels can
  // be worked out directly from it. An origin of 0.5 makes it bipolar.
  OriginValue(double value, double origin) : MValueDouble(MTypeStorage<double, double>(value), 0.0, 1.0), origin(origin) {}
  double GetOrigin() const override { return origin; }
  double origin;
};

// A textured style that answers font requests from its fonts, so measuring drawers measure.
class FontStyle : public MTexturedStyle {
 public:
  MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) override {
    return MBaseStyle::GetFont(font, control, state);
  }
};

// The style, the window, the drawer and at most one knob are shared by the steps of a test. The
// recorder isn't reset between paints, so a test that paints repeatedly clears m_Blits or m_Texts
// itself.
class TexturedValuePainters : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    stylepack::Pack pack;
    // Strips of three square frames; the index keeps the names' texts: literals only.
    pack.Add("frames", stylepack::Tga(40, 120, 255, 0, 0, 255));
    // Same size as the red strip, so the colour is what shows which of the two was painted.
    pack.Add("centre", stylepack::Tga(40, 120, 0, 0, 255, 255));
    // The red strip at double size: with Oversampling="2" its 80-pixel frames stand for 40-pixel
    // ones.
    pack.Add("big", stylepack::Tga(80, 240, 255, 0, 0, 255));
    pack.Add("dot", stylepack::Tga(8, 8, 0, 255, 0, 255));
    pack.Add("box40", stylepack::Tga(40, 10, 90, 90, 90, 255));
    // 80 and 77 lie close to either side of the room limit for a horizontal value button: in a
    // tracker 100 wide, 80 x 1.3 = 104 leaves no button, while 77 is still accepted.
    pack.Add("box80", stylepack::Tga(80, 10, 90, 90, 90, 255));
    pack.Add("box77", stylepack::Tga(77, 10, 90, 90, 90, 255));
    pack.Add("track", stylepack::Tga(100, 10, 255, 0, 0, 255));
    pack.Add("selected", stylepack::Tga(100, 10, 0, 0, 255, 255));
    pack.Add("p10x20", stylepack::Tga(10, 20, 0, 255, 0, 255));
    pack.Add("p10x4", stylepack::Tga(10, 4, 0, 255, 0, 255));
    m_Style.SetResourceLibrary(*pack.Build());
    for (MColor& main : m_Style.m_MainColors) main = MColor(0, 0, 0, 0);
    m_Window.m_Style = &m_Style;

    MFont::Init();
    // Kept in a member, so the bytes outlast the streams attached to them below and are still
    // there when TearDown clears the fonts.
    m_FontBytes = stylepack::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    for (MStdFont::Enum font : {MStdFont::Normal, MStdFont::Bold}) {
      // A new stream for each font, so that both loads start at the first byte.
      MMemoryStream stream;
      stream.Attach(m_FontBytes.data(), static_cast<long long>(m_FontBytes.size()));
      m_Style.m_Fonts[font].LoadFile(stream, 0, 0, 10, 0);
    }
    // Knob() sets the matching flag on the control as well. With both on, a text recorded without
    // capitals shows that the descriptor's painting switched them off.
    m_Style.m_UpperCase = true;
  }
  // The order matters: the knob goes while its parent window and style still exist, the fonts are
  // cleared before the font library is closed, and the windows reference taken first in SetUp is
  // released last.
  void TearDown() override {
    delete m_Knob;
    for (MFont& font : m_Style.m_Fonts) font.Clear();
    while (MFont::GetInitCount() > 0) MFont::Close();
    MWindows::ReleaseReference();
  }

  // Index 0 is the main rotator and 1 the knob. The reference is to the style's own slot, so
  // another call with the same index changes what an earlier reference sees. Finish the checks on
  // one definition before loading the next.
  MTexturedStyle::RotatorDescriptor& LoadRotator(const char* xml, double factor = 1.0, int index = 1) {
    // Set before Load, because loading already depends on it: an oversampled strip is kept or
    // brought down according to this factor. Each call sets it again, to 1 unless told otherwise.
    m_Style.m_ResizeFactor = factor;
    MXmlItem item = Parse(xml);
    MTexturedStyle::RotatorDescriptor& rotator = m_Style.m_Rotators[index];
    rotator.Clear();
    rotator.Load(item, m_Style, index == 0);
    return rotator;
  }
  // Index 0 is the horizontal tracker, 1 the vertical one. Unlike LoadRotator this leaves the
  // resize factor as it is. The slot is reused, so an earlier reference to it sees the new
  // definition.
  TrackerDescriptor& LoadTracker(const char* xml, int index = 0) {
    MXmlItem item = Parse(xml);
    TrackerDescriptor& tracker = m_Style.m_Trackers[index];
    tracker.Clear();
    // Set after Clear and before Load, so the direction is in place while the definition is read.
    tracker.m_Vertical = index == 1;
    tracker.Load(item, m_Style);
    return tracker;
  }
  // A knob of size over value, its client rectangle the whole control.
  MKnob& Knob(MValue* value, MVector2DT<int> size = {100, 60}) {
    // The fixture owns a single knob. Each call destroys the previous one, so a reference from an
    // earlier call must not be used afterwards.
    delete m_Knob;
    m_Knob = new MKnob(m_Window, Text("Knob"), value, 1);
    m_Knob->m_Size = size;
    // Inclusive edges: 100 x 60 becomes 0,0,99,59.
    m_Knob->m_ClientRect = Rect(0, 0, size.x - 1, size.y - 1);
    m_Knob->SetLabelContent(MContent(Text("Gain"), MContent::kValueOptions));
    m_Knob->SetControlFlag(MControlFlag::kUpperCase, true);
    return *m_Knob;
  }

  FontStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  MKnob* m_Knob = nullptr;
  std::string m_FontBytes;
  Recorder m_Drawer;
};

const char* const kFramesAndCentre = R"(<knob hascenterimage="1">
    <image><normal><image id="frames"/></normal></image>
    <imagecenter><normal><image id="centre"/></normal></imagecenter></knob>)";

// ---- Knob frames ------------------------------------------------------------------------------

TEST_F(TexturedValuePainters, ABipolarValueTakesTheCentreFramesOnlyWithThemLoadedAndAnOriginOfExactlyTheMiddle) {
  // The cases differ from the first in one respect each: an origin 0.00002 off the middle, an
  // origin at the start, the flag without centre images, and centre images without the flag. All
  // four fall back to the ordinary red frames.
  struct Case {
    const char* xml;
    double origin;
    MColor frames;
  } cases[] = {
      {kFramesAndCentre, 0.5, kBlue},
      {kFramesAndCentre, 0.50002, kRed},
      {kFramesAndCentre, 0.0, kRed},
      {R"(<knob hascenterimage="1"><image><normal><image id="frames"/></normal></image></knob>)", 0.5, kRed},
      {R"(<knob><image><normal><image id="frames"/></normal></image>
            <imagecenter><normal><image id="centre"/></normal></imagecenter></knob>)", 0.5, kRed},
  };
  for (const Case& c : cases) {
    MTexturedStyle::RotatorDescriptor& knob = LoadRotator(c.xml);
    m_Drawer.m_Blits.clear();
    knob.Paint(m_Style, m_Drawer, Knob(new OriginValue(1.0, c.origin)), 0, MControlState::Set{});
    ASSERT_EQ(m_Drawer.m_Blits.size(), 1u) << c.xml << " " << c.origin;
    const Recorder::Blit& blit = m_Drawer.m_Blits[0];
    EXPECT_EQ(blit.m_Colour.GetWord(), c.frames.GetWord()) << c.xml << " " << c.origin;
    // (100 - 40) / 2 = 30 and (60 - 40) / 2 = 10; the inclusive far edges are 39 further, at 69
    // and 49.
    EXPECT_EQ(Show(blit.m_Dest), "30,10,69,49") << "centred in a 100 x 60 knob";
    // The strip holds 120 / 40 = 3 frames, so the last one starts at row 2 x 40 = 80.
    EXPECT_EQ(blit.m_Source.top, 80) << "the last frame for the value 1";
  }
}

TEST_F(TexturedValuePainters, WithoutFramesOrWithASquareUnderOnePixelNoFrameIsDrawnButBothTextsAre) {
  MTexturedStyle::RotatorDescriptor& bare = LoadRotator(R"(<knob/>)");
  bare.Paint(m_Style, m_Drawer, Knob(new OriginValue(0.3, 0.0)), 0, MControlState::Set{});
  EXPECT_TRUE(m_Drawer.m_Blits.empty());
  ASSERT_EQ(m_Drawer.m_Texts.size(), 2u);
  EXPECT_EQ(m_Drawer.m_Texts[0].m_Text, "Gain");

  // A tiny style rounds the 40-pixel frame to a 0-pixel square: nothing to fit it into.
  MTexturedStyle::RotatorDescriptor& knob = LoadRotator(R"(<knob><image><normal><image id="frames"/></normal></image></knob>)");
  // Changed after loading on purpose: the strip is still 40 pixels wide and only the size computed
  // while painting shrinks, 40 x 0.01 = 0.4. Passing the factor to LoadRotator would bring loading
  // into the check too.
  m_Style.m_ResizeFactor = 0.01;
  m_Drawer.m_Texts.clear();
  knob.Paint(m_Style, m_Drawer, Knob(new OriginValue(0.3, 0.0)), 0, MControlState::Set{});
  EXPECT_TRUE(m_Drawer.m_Blits.empty());
  EXPECT_EQ(m_Drawer.m_Texts.size(), 2u);
}

TEST_F(TexturedValuePainters, OversampledFramesStayForEnlargedStylesWithMultiImageAndAreBroughtDownOtherwise) {
  const char* xml = R"(<knob enablemultiimage="1"><image><normal><image id="big" Oversampling="2"/></normal></image></knob>)";
  struct Case {
    double factor;
    int bitmapWidth;
    const char* dest;
  } cases[] = {
      {1.25, 80, "25,5,74,54"},  // a 40-pixel frame shown 50 pixels wide, from the 80-pixel strip
      {1.0, 40, "30,10,69,49"},
  };
  for (const Case& c : cases) {
    MTexturedStyle::RotatorDescriptor& knob = LoadRotator(xml, c.factor);
    // Looked at before any painting, so it shows that the strip is kept or reduced by Load. The
    // blit's width, checked further down, shows that the painter uses that same bitmap.
    EXPECT_EQ(knob.m_Image.m_Painters[0].m_Images[0]->GetBitmap().GetWidth(), c.bitmapWidth) << c.factor;
    m_Drawer.m_Blits.clear();
    knob.Paint(m_Style, m_Drawer, Knob(new OriginValue(0.0, 0.0)), 0, MControlState::Set{});
    ASSERT_EQ(m_Drawer.m_Blits.size(), 1u) << c.factor;
    // At 1.25 the frame is 80 / 2 x 1.25 = 50 pixels, placed at (100 - 50) / 2 = 25 and (60 - 50)
    // / 2 = 5. At 1.0 it is the plain 40-pixel square.
    EXPECT_EQ(Show(m_Drawer.m_Blits[0].m_Dest), c.dest) << c.factor;
    EXPECT_EQ(m_Drawer.m_Blits[0].m_BitmapWidth, c.bitmapWidth) << c.factor;
  }
}

// ---- Knob geometry ----------------------------------------------------------------------------

TEST_F(TexturedValuePainters, WithAValueButtonTheKnobSitsAtTheLeftAndTheClientAreaStartsAtItsRightEdge) {
  const char* xml = R"(<knob enablevaluebutton="1"><image><normal><image id="frames"/></normal></image>
      <valuebutton><normal><image id="box40"/></normal></valuebutton></knob>)";
  MTexturedStyle::RotatorDescriptor& knob = LoadRotator(xml);
  MKnob& control = Knob(new OriginValue(0.0, 0.0));
  // The square covers columns 0 to 39 and the client area starts on 39, so the two share one
  // column. The rows are those of the square, not of the whole control.
  EXPECT_EQ(Show(knob.GetClientRect(m_Style, control)), "39,10,99,49");
  knob.Paint(m_Style, m_Drawer, control, 0, MControlState::Set{});
  const std::vector<Recorder::Blit> frames = m_Drawer.Of(kRed), button = m_Drawer.Of(kGrey);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Show(frames[0].m_Dest), "0,10,39,49") << "at the left edge";
  // How many blits the button's image is painted with is left open; the first must span the client
  // area.
  ASSERT_FALSE(button.empty());
  EXPECT_EQ(button[0].m_Dest.left, 39);
  EXPECT_EQ(button[0].m_Dest.right, 99);

  // This loads into the slot that knob refers to as well, so the button's definition is gone from
  // here on. With no button, the client area takes the full width but keeps the square's rows, 10
  // to 49.
  MTexturedStyle::RotatorDescriptor& centred = LoadRotator(R"(<knob><image><normal><image id="frames"/></normal></image></knob>)");
  EXPECT_EQ(Show(centred.GetClientRect(m_Style, control)), "0,10,99,49");

  // The button is made at least 60 standard pixels wide.
  MTexturedStyle::RotatorDescriptor& large = LoadRotator(xml, 1.5);
  // The image is 40 pixels wide, or 60 when enlarged by 1.5; both are under 60 x 1.5 = 90, so the
  // minimum decides.
  EXPECT_EQ(large.m_ValueButton.m_Painters[0].m_Width, m_Style.ConvertStandardX(60));
  EXPECT_EQ(m_Style.ConvertStandardX(60), 90);
}

TEST_F(TexturedValuePainters, MeasuringTakesTheMainRotatorForRotatorsAndTheKnobOtherwiseAndLeavesTheLabelFont) {
  // The label and units fonts are crossed between the two definitions. The font left on the
  // control thus proves two things at once: the wrong descriptor, or the units font left behind,
  // would each give the opposite answer.
  LoadRotator(R"(<rotator fontlabel="bold" fontunits="normal"/>)", 1.0, 0);
  LoadRotator(R"(<knob fontlabel="normal" fontunits="bold"/>)", 1.0, 1);
  // A panel variant never measures.
  m_Style.m_RotatorsInContainer[1][0].m_FontLabel = MStdFont::Italic;
  // The variant is really hooked up, with a third font, so using it for measuring would show as
  // Italic.
  m_Style.m_RotatorsForContainer[1][0] = &m_Style.m_RotatorsInContainer[1][0];
  struct Case {
    MControlType::Enum type;
    MStdFont::Enum font;
  } cases[] = {{MControlType::Rotator, MStdFont::Bold}, {MControlType::Knob, MStdFont::Normal}};
  for (const Case& c : cases) {
    MKnob& knob = Knob(new OriginValue(0.25, 0.0));
    // The object stays an MKnob; the type field alone picks the descriptor.
    knob.m_ControlType = c.type;
    int width = 0, height = 0;
    m_Style.GetKnobMinimalClientAreaSize(knob, width, height);
    EXPECT_EQ(knob.m_ControlFont, c.font) << c.type;
    // The size depends on the font's metrics, so it is only required to be positive.
    EXPECT_GT(width, 0) << c.type;
    EXPECT_GT(height, 0) << c.type;
  }
}

// ---- Knob pointer and texts -------------------------------------------------------------------

TEST_F(TexturedValuePainters, ThePointerRunsFromTheLowerLeftOverTheTopToTheLowerRight) {
  MTexturedStyle::RotatorDescriptor& knob = LoadRotator(R"(<knob enablepointer="1" selectorratio="0.5">
      <image><normal><image id="frames"/></normal></image>
      <selector><normal><image id="dot"/></normal></selector></knob>)");
  // A quarter of pi, or 45 degrees: the gap left on either side of straight down. The pointer's
  // sweep is the remaining 270 degrees.
  EXPECT_DOUBLE_EQ(knob.m_BaseAngle, 0.7853981633974483);
  // A 40 x 40 knob: centre (19, 19); the 8 x 8 pointer's corner is 4 less.
  struct Case {
    // The angle from straight down is 45 + 270 x value degrees, and the distance 0.5 x 20 = 10
    // pixels. For 0 the offset is 10 x sin 45 = 7.07 to the left and down, which moves the corner
    // from 15,15 to 8,22. For 1 it is mirrored to 22,22.
    double value;
    const char* pointer;
  } cases[] = {
      {0.5, "15,5,22,12"},   // centred 10 pixels above the centre
      {0.0, "8,22,15,29"},   // lower left
      {1.0, "22,22,29,29"},  // lower right
  };
  for (const Case& c : cases) {
    m_Drawer.m_Blits.clear();
    knob.Paint(m_Style, m_Drawer, Knob(new OriginValue(c.value, 0.0), {40, 40}), 0, MControlState::Set{});
    const std::vector<Recorder::Blit> pointer = m_Drawer.Of(kGreen);
    ASSERT_EQ(pointer.size(), 1u) << c.value;
    EXPECT_EQ(Show(pointer[0].m_Dest), c.pointer) << c.value;
  }
}

TEST_F(TexturedValuePainters, TheLabelTakesTheUpperHalfAndTheValueTheLowerDimmedAndNeverInCapitals) {
  struct Case {
    const char* xml;
    // The two flag sets differ in the lowest bit alone, the one that goes with centertext. It
    // applies to the label and the value alike.
    uint8_t flags;
    bool labelCapitals;
  } cases[] = {
      {R"(<knob/>)", 0x19, true},
      {R"(<knob centertext="0" uppercasename="0"/>)", 0x18, false},
  };
  for (const Case& c : cases) {
    MTexturedStyle::RotatorDescriptor& knob = LoadRotator(c.xml);
    // The definition's own value opacity is full, so the 180 expected below for the value's colour
    // isn't simply this field.
    EXPECT_EQ(knob.m_ValueAlpha, 255);
    m_Drawer.m_Texts.clear();
    MKnob& control = Knob(new OriginValue(0.25, 0.0));
    knob.Paint(m_Style, m_Drawer, control, 0, MControlState::Set{});
    ASSERT_EQ(m_Drawer.m_Texts.size(), 2u) << c.xml;
    const Recorder::Words& label = m_Drawer.m_Texts[0];
    const Recorder::Words& value = m_Drawer.m_Texts[1];
    EXPECT_EQ(label.m_Text, "Gain");
    EXPECT_EQ(label.m_Rect.top, 0) << c.xml;
    EXPECT_EQ(label.m_Rect.bottom, 29) << c.xml;
    // The halves meet on a shared row: 59 / 2 gives 29, which ends the label and starts the value.
    EXPECT_EQ(value.m_Rect.top, 29) << c.xml;
    EXPECT_EQ(value.m_Rect.bottom, 59) << c.xml;
    EXPECT_EQ(label.m_Flags, c.flags) << c.xml;
    EXPECT_EQ(value.m_Flags, c.flags) << c.xml;
    EXPECT_EQ(label.m_Colour.a, 255) << c.xml;
    EXPECT_EQ(value.m_Colour.a, 180) << c.xml;
    EXPECT_EQ(label.m_Capitals, c.labelCapitals) << c.xml;
    EXPECT_FALSE(value.m_Capitals) << c.xml;
    // Painting the value without capitals must not leave the control's flag cleared, or the next
    // paint would lose them in the label too.
    EXPECT_TRUE(control.HasControlFlag(MControlFlag::kUpperCase)) << "given back";
  }
}

// ---- Tracker geometry -------------------------------------------------------------------------

class TrackerControl : public MTracker {
 public:
  using MTracker::MTracker;
  // Counts instead of drawing, so a test sees that the descriptor painted the control's content
  // without extra blits reaching the recorder.
  void Paint(MDrawer&) override { ++m_Paints; }
  int m_Paints = 0;
};

TEST_F(TexturedValuePainters, TheValueRangeLeavesTheBordersAndHalfThePointerAndGivesTheTrackerItsRatios) {
  LoadTracker(R"(<tracker bordersize="3" valuebordersize="2" enablepointer="1" resizepointerx="0" resizepointery="0">
      <pointer><normal><image id="p10x20"/></normal></pointer></tracker>)");
  auto* tracker = new TrackerControl(m_Window, Text("Tracker"), new OriginValue(0.0, 0.0), 1);
  tracker->m_Size = MVector2DT<int>(100, 20);
  Rect track(0, 0, 99, 19), button;
  MVector2DT<int> pointer;
  int start = 0, end = 0;
  m_Style.m_Trackers[0].GetValuePositionRange(*tracker, track, pointer, button, start, end, 1);
  // 3 of border, 2 of value border and 10 / 2 = 5 for half the pointer make 10. The other end
  // mirrors it: 99 - 10 = 89.
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 89);
  EXPECT_EQ(pointer.x, 10);
  EXPECT_EQ(pointer.y, 20);
  EXPECT_TRUE(button.IsEmpty());
  EXPECT_DOUBLE_EQ(m_Style.GetTrackerRatio(*tracker, 10), 0.0);
  EXPECT_DOUBLE_EQ(m_Style.GetTrackerRatio(*tracker, 89), 1.0);
  // (position - start) / (end - start), that is (50 - 10) / (89 - 10).
  EXPECT_DOUBLE_EQ(m_Style.GetTrackerRatio(*tracker, 50), 40.0 / 79.0);

  // 21 pixels leave start and end on the same pixel: no range to divide by.
  tracker->m_Size = MVector2DT<int>(21, 20);
  // Start is 10 and end is 20 - 10 = 10. The result must be a plain 0 even though 15 lies beyond
  // both.
  EXPECT_EQ(m_Style.GetTrackerRatio(*tracker, 15), 0.0);
}

TEST_F(TexturedValuePainters, AHorizontalValueButtonNeedsRoomAndAVerticalOneIsAtLeastSixteenStandardRows) {
  struct Case {
    const char* id;
    // -1 marks the case where no button is expected.
    int left;  // of the button; the track ends a pixel before it
  } cases[] = {{"box80", -1}, {"box77", 22}};
  for (const Case& c : cases) {
    const std::string xml = std::string(R"(<tracker enablevaluebutton="1"><valuebutton><normal><image id=")") + c.id +
                            R"("/></normal></valuebutton></tracker>)";
    LoadTracker(xml.c_str());
    // Neither a value nor a label is needed to ask for the button area.
    auto* tracker = new TrackerControl(m_Window, Text("Tracker"), nullptr, 0);
    tracker->m_Size = MVector2DT<int>(100, 20);
    const Rect button = m_Style.GetTrackerButtonArea(*tracker);
    if (c.left < 0) {
      EXPECT_TRUE(button.IsEmpty()) << c.id << ": 80 x 1.3 is more than 100";
    } else {
      EXPECT_EQ(Show(button), "22,0,99,19") << c.id;
    }
    // This says something for box77 alone, where a button was just found; for box80 the area was
    // empty already.
    tracker->SetValueFlag(MControlValue::kTrackerTextArea, false);
    EXPECT_TRUE(m_Style.GetTrackerButtonArea(*tracker).IsEmpty()) << "not asked for";
  }

  LoadTracker(R"(<vtracker enablevaluebutton="1"><valuebutton><normal><image id="box40"/></normal></valuebutton></vtracker>)", 1);
  auto* vertical = new MVTracker(m_Window, Text("Vertical"), nullptr, 0);
  vertical->m_Size = MVector2DT<int>(30, 200);
  for (double factor : {1.0, 2.0}) {
    // Changed without loading again: the height is worked out at each request. The image has 10
    // rows, fewer than the 16 standard ones, so the minimum decides.
    m_Style.m_ResizeFactor = factor;
    const Rect button = m_Style.GetVTrackerButtonArea(*vertical);
    EXPECT_EQ(button.GetHeight(), m_Style.ConvertStandardY(16) + 1) << factor << ": from bottom - b to bottom";
    EXPECT_EQ(button.bottom, 199);
  }
}

TEST_F(TexturedValuePainters, AResizedPointerKeepsItsAspectAndOneWithoutImagesKeepsItsSize) {
  struct Case {
    const char* pointer;
    int width, height;
  } cases[] = {
      {R"(<normal><image id="p10x20"/></normal>)", 16, 30},  // ((10 + 1) x 30 - 1) / 20
      {R"(<normal/>)", 0, 30},                               // nothing to divide by
  };
  for (const Case& c : cases) {
    const std::string xml = std::string(R"(<tracker enablepointer="1"><pointer>)") + c.pointer + "</pointer></tracker>";
    LoadTracker(xml.c_str());
    // A plain control, not a tracker, is enough for the geometry. Its track is 200 x 30, so the
    // pointer's height becomes 30 and the width follows from the image's aspect, if there is an
    // image.
    MControl control(&m_Window, Text("Track"));
    Rect track(0, 0, 199, 29), button;
    MVector2DT<int> pointer;
    int start = 0, end = 0;
    m_Style.m_Trackers[0].GetValuePositionRange(control, track, pointer, button, start, end, 0);
    EXPECT_EQ(pointer.x, c.width) << c.pointer;
    EXPECT_EQ(pointer.y, c.height) << c.pointer;
  }
}

TEST_F(TexturedValuePainters, HugeBordersAndPointersFromAPackAreHeldToTheIntegerRange) {
  // The value border is the most negative integer so that it offsets the other two: the final
  // positions fit in 32 bits, but the sum on the way to them doesn't.
  LoadTracker(R"(<tracker bordersize="2147483647" valuebordersize="-2147483648" enablepointer="1">
      <image><normal><image id="track"/></normal></image>
      <pointer><normal width="2147483647" height="2147483647"><image id="p10x4"/></normal></pointer></tracker>)");
  auto* tracker = new TrackerControl(m_Window, Text("Tracker"), new OriginValue(0.5, 0.0), 1);
  tracker->m_Size = MVector2DT<int>(100, 20);
  Rect track(0, 0, 99, 19), button;
  MVector2DT<int> pointer;
  int start = 0, end = 0;
  m_Style.m_Trackers[0].GetValuePositionRange(*tracker, track, pointer, button, start, end, 0);
  EXPECT_EQ(track.left, 2147483647);
  EXPECT_EQ(track.right, 99 - 2147483647);
  // In 64 bits: 2^31 - 1 + (2^31 - 1) / 2 - 2^31, and its mirror from 99 - (2^31 - 1).
  EXPECT_EQ(start, 1073741822);
  // The end lies below the start, so the ratio is taken over a negative span, -2147483545, which
  // still fits an int.
  EXPECT_EQ(end, -1073741723);
  const double ratio = m_Style.GetTrackerRatio(*tracker, 50);
  // NaN is the one value that differs from itself.
  EXPECT_TRUE(ratio == ratio) << "a number";
  // The value 2.0 is outside 0 to 1 as well, so painting has to cope with both extremes together.
  EXPECT_FALSE(m_Style.m_Trackers[0].Paint(*tracker, m_Drawer, kNoValue, 2.0, Rect(0, 0, 99, 19),
                                           MControlState::Set{}, 0));
}

// ---- Tracker painting -------------------------------------------------------------------------

const char* const kTrackAndSelection = R"(<tracker>
    <image><normal><image id="track"/></normal></image>
    <selector><normal><image id="selected"/></normal></selector></tracker>)";

TEST_F(TexturedValuePainters, TheTrackIsDrawnOutsideTheSelectedIntervalAndAReversedIntervalSelectsNothing) {
  struct Case {
    // With no pointer or borders the range is 0 to 99 and a value lands on trunc(98 x value): 0.2
    // gives 19, 0.5 gives 49, 0.8 gives 78. The selection runs from lo to hi; the track is painted
    // up to lo - 1 and from hi + 1.
    double value1, value2;
    // Listed in painting order, left piece first; the comparison checks the order too. In the
    // reversed case the two pieces overlap from 20 to 77, so the track has no gap.
    std::vector<std::string> trackClips;
    std::vector<std::string> selectedClips;
  } cases[] = {
      // One value at 0: a single column at the left edge.
      {kNoValue, 0.0, {"1,0,99,9"}, {"0,0,0,9"}},
      {kNoValue, 0.5, {"50,0,99,9"}, {"0,0,49,9"}},
      {0.2, 0.8, {"0,0,18,9", "79,0,99,9"}, {"19,0,78,9"}},
      // Reversed: lo 78, hi 19.
      {0.8, 0.2, {"0,0,77,9", "20,0,99,9"}, {}},
  };
  LoadTracker(kTrackAndSelection);
  MControl control(&m_Window, Text("Track"));
  for (const Case& c : cases) {
    m_Drawer.m_Blits.clear();
    EXPECT_TRUE(m_Style.m_Trackers[0].Paint(control, m_Drawer, c.value1, c.value2, Rect(0, 0, 99, 9),
                                            MControlState::Set{}, 0));
    std::vector<std::string> track, selected;
    for (const Recorder::Blit& blit : m_Drawer.Of(kRed)) track.push_back(Show(blit.m_Clip));
    for (const Recorder::Blit& blit : m_Drawer.Of(kBlue)) selected.push_back(Show(blit.m_Clip));
    EXPECT_EQ(track, c.trackClips) << c.value1 << " " << c.value2;
    EXPECT_EQ(selected, c.selectedClips) << c.value1 << " " << c.value2;
    // A clip left narrowed would cut whatever is painted next with this drawer.
    EXPECT_EQ(Show(m_Drawer.m_Clip), "-1000,-1000,1000,1000") << "the clip given back";
  }

  // With the overlay the track is drawn whole under the selection.
  LoadTracker(R"(<tracker selectoroverlay="1"><image><normal><image id="track"/></normal></image></tracker>)");
  m_Drawer.m_Blits.clear();
  m_Style.m_Trackers[0].Paint(control, m_Drawer, kNoValue, 0.5, Rect(0, 0, 99, 9), MControlState::Set{}, 0);
  ASSERT_EQ(m_Drawer.Of(kRed).size(), 1u);
  EXPECT_EQ(Show(m_Drawer.Of(kRed)[0].m_Clip), "-1000,-1000,1000,1000");
}

TEST_F(TexturedValuePainters, PointersFollowTheContentExceptOnAProgressBar) {
  LoadTracker(R"(<tracker enablepointer="1" resizepointery="0"><image><normal><image id="track"/></normal></image>
      <pointer><normal><image id="p10x4"/></normal></pointer></tracker>)");
  TrackerDescriptor& descriptor = m_Style.m_Trackers[0];
  // One value at 0.5 on 0..99: start 5, end 94, the value at 5 + trunc(88 x 0.5) = 49.
  auto* tracker = new TrackerControl(m_Window, Text("Tracker"), new OriginValue(0.5, 0.0), 1);
  // False goes with the descriptor having painted the control's content itself, beneath the
  // pointer. For the progress bar below it returns true and leaves the content unpainted.
  EXPECT_FALSE(descriptor.Paint(*tracker, m_Drawer, kNoValue, 0.5, Rect(0, 0, 99, 19), MControlState::Set{}, 0));
  EXPECT_EQ(tracker->m_Paints, 1) << "the content under the pointer";
  std::vector<Recorder::Blit> pointers = m_Drawer.Of(kGreen);
  ASSERT_EQ(pointers.size(), 1u);
  // 49 - 10 / 2 = 44 across, and (20 - 4) / 2 = 8 down for the 10 x 4 pointer.
  EXPECT_EQ(Show(pointers[0].m_Dest), "44,8,53,11") << "centred on the value and across the track";
  const std::vector<Recorder::Blit> track = m_Drawer.Of(kRed);
  ASSERT_FALSE(track.empty());
  // (20 - 10) / 2 = 5, to 14.
  EXPECT_EQ(track[0].m_Dest.top, 5) << "the track narrowed to its image's 10 rows, centred";
  EXPECT_EQ(track[0].m_Dest.bottom, 14);

  // An interval: the first pointer at the upper value, the second at the lower.
  auto* interval = new TrackerControl(m_Window, Text("Interval"), new OriginValue(0.0, 0.0), 1,
                                      new OriginValue(1.0, 0.0), 1);
  m_Drawer.m_Blits.clear();
  descriptor.Paint(*interval, m_Drawer, 0.0, 1.0, Rect(0, 0, 99, 19), MControlState::Set{}, 0);
  pointers = m_Drawer.Of(kGreen);
  ASSERT_EQ(pointers.size(), 2u);
  // The value 1 lands at 5 + 88 = 93, less half the pointer's 10 pixels. The lower pointer is
  // centred on the start, 5, and so begins at 0.
  EXPECT_EQ(pointers[0].m_Dest.left, 5 + 88 - 5);
  EXPECT_EQ(pointers[1].m_Dest.left, 0);

  auto* bar = new TrackerControl(m_Window, Text("Bar"), new OriginValue(0.5, 0.0), 1);
  // The descriptor and its pointer image are unchanged; the control's type alone keeps the
  // pointers from being painted.
  bar->m_ControlType = MControlType::ProgressBar;
  m_Drawer.m_Blits.clear();
  EXPECT_TRUE(descriptor.Paint(*bar, m_Drawer, 0.0, 0.5, Rect(0, 0, 99, 19), MControlState::Set{}, 0));
  EXPECT_TRUE(m_Drawer.Of(kGreen).empty());
  EXPECT_EQ(bar->m_Paints, 0);
}

}  // namespace
