// The textured style's painters: loaded from small definitions over tiny generated images
// and painted into a drawer that records its calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"

namespace {

using Text = MStringT<60>;
using Key = MStringAndHashT<24>;
using Painter = MTexturedStyle::Painter;
using ControlPainter = MTexturedStyle::ControlPainter;
constexpr double kPi = std::numbers::pi;

using Rect = MRectT<int>;

// One drawing call as the drawer received it.
struct Call {
  // The drawer method that was called, by the name Recorder gives it; Of selects by this text.
  std::string m_Kind;
  Rect m_Dest;
  Rect m_Source;  // BitBlt: the source position in left and top
  // Stays -1 for rectangles, which take no alpha argument and carry it in their colours instead.
  int m_Alpha = -1;
  int m_Op = -1;
  // RotatedBlt fills m_From with its one angle; StretchBltArc fills both.
  double m_From = 0, m_To = 0;  // angles
  MColor m_First, m_Second;     // fills and gradients
  // Null for rectangles, which is how Blits tells the kinds apart. The call does not own the
  // bitmap, so the pointer is for comparing addresses, not for reading pixels later.
  const MBitmap* m_Bitmap = nullptr;
  // Copied at the time of the call, so it can be read even if the bitmap has changed or gone
  // since.
  MVector2DT<int> m_BitmapSize;
};

// A drawer that paints nothing and keeps each call in order. Image methods go through Blit and
// rectangle methods through Shape, so tests can check the kind, the place, the colours and the
// order of what a painter does.
class Recorder : public MDrawer {
 public:
  int GetWidth() override { return 400; }
  int GetHeight() override { return 400; }
  Rect GetClipRect() const override { return m_Clip; }
  // The rectangle becomes current as well as being logged, so a painter that saves the clip,
  // narrows it and puts it back works here as it would on a real drawer.
  void SetClipRect(const Rect& rect) override {
    m_Clip = rect;
    m_Clips.push_back(rect);
  }
  void PatBltFromRect(Rect dst, MBitmap& bitmap, Rect src, unsigned char alpha, MColorOp::Enum op) override {
    Blit("PatBlt", dst, bitmap, src, alpha, op);
  }
  void BitBlt(Rect dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op) override {
    // BitBlt gets only a source position. It is stored as a rectangle whose corners coincide, so
    // right and bottom say nothing about the size here.
    Blit("BitBlt", dst, bitmap, Rect(src.x, src.y, src.x, src.y), alpha, op);
  }
  void StretchBlt(Rect dst, MBitmap& bitmap, Rect src, unsigned char alpha, MColorOp::Enum op) override {
    Blit("StretchBlt", dst, bitmap, src, alpha, op);
  }
  void StretchBltH(Rect dst, MBitmap& bitmap, Rect src, unsigned char alpha, MColorOp::Enum op) override {
    Blit("StretchBltH", dst, bitmap, src, alpha, op);
  }
  void StretchBltV(Rect dst, MBitmap& bitmap, Rect src, unsigned char alpha, MColorOp::Enum op) override {
    Blit("StretchBltV", dst, bitmap, src, alpha, op);
  }
  void RotatedBlt(Rect dst, MBitmap& bitmap, Rect src, float angle, unsigned char alpha, MColorOp::Enum op) override {
    // Blit returns the entry just stored, so the angle can be added to it. The reference holds
    // only until the next call is appended, because the vector may then move its entries.
    Blit("RotatedBlt", dst, bitmap, src, alpha, op).m_From = angle;
  }
  void StretchBltArc(Rect dst, MBitmap& bitmap, Rect src, double from, double to, unsigned char alpha,
                     MColorOp::Enum op) override {
    Call& call = Blit("StretchBltArc", dst, bitmap, src, alpha, op);
    call.m_From = from;
    call.m_To = to;
  }
  // A plain fill stores its one colour twice, so code that reads either end of a gradient also
  // works for it.
  void FillRectangle(Rect rect, MColor colour, MColorOp::Enum op) override { Shape("FillRectangle", rect, colour, colour, op); }
  // The orientation is not recorded. Tests tell a gradient's direction by the rectangles and
  // colours alone.
  void FillRectangleGradient(Rect rect, MColor first, MColor second, MOrientation::Enum, MColorOp::Enum op) override {
    Shape("Gradient", rect, first, second, op);
  }
  // The corner radius is dropped as well; only the rectangle, the colour and the operation are
  // kept.
  void FillRoundRectangle(Rect rect, int, MColor colour, MColorOp::Enum op) override {
    Shape("FillRoundRectangle", rect, colour, colour, op);
  }
  void RoundRectangle(Rect rect, int, MColor colour, MColorOp::Enum op) override {
    Shape("RoundRectangle", rect, colour, colour, op);
  }

  // The calls of one kind.
  std::vector<Call> Of(const std::string& kind) const {
    std::vector<Call> found;
    for (const Call& call : m_Calls)
      if (call.m_Kind == kind) found.push_back(call);
    return found;
  }
  // Counts image calls by their bitmap pointer, whichever image method was used.
  int Blits() const {
    int count = 0;
    for (const Call& call : m_Calls) count += call.m_Bitmap != nullptr;
    return count;
  }

  std::vector<Call> m_Calls;
  std::vector<Rect> m_Clips;
  // Larger than any rectangle painted in these tests, so nothing is clipped at the start. The
  // caption test expects exactly this rectangle back after painting.
  Rect m_Clip{-1000, -1000, 1000, 1000};

 private:
  // The single place where image calls are recorded. The bitmap's address is kept so that a test
  // can tell the image itself from a colourised copy of it.
  Call& Blit(const char* kind, Rect dst, MBitmap& bitmap, Rect src, unsigned char alpha, MColorOp::Enum op) {
    Call call;
    call.m_Kind = kind;
    call.m_Dest = dst;
    call.m_Source = src;
    call.m_Alpha = alpha;
    call.m_Op = op;
    call.m_Bitmap = &bitmap;
    call.m_BitmapSize = bitmap.GetSize();
    m_Calls.push_back(call);
    return m_Calls.back();
  }
  // Leaves the bitmap null and the alpha at -1, which marks the entry as a rectangle.
  void Shape(const char* kind, Rect rect, MColor first, MColor second, MColorOp::Enum op) {
    Call call;
    call.m_Kind = kind;
    call.m_Dest = rect;
    call.m_First = first;
    call.m_Second = second;
    call.m_Op = op;
    m_Calls.push_back(call);
  }
};

// A textured style that records the caption content it is asked to paint.
class RecordingStyle : public MTexturedStyle {
 public:
  void PaintCaptionContent(MControl&, MDrawer&) override { ++m_CaptionContents; }
  int m_CaptionContents = 0;
};

// The const_cast serves the stream's parameter type; the text is only read. The unnamed namespace
// keeps this function apart from helpers of the same name in other test sources.
MXmlItem Parse(const char* xml) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(xml), static_cast<long long>(std::strlen(xml)));
  MXmlItem item;
  item.LoadXML(stream);
  return item;
}

// Right and bottom belong to the rectangle in these tests: Rect(0, 0, 3, 3) covers 4 x 4 pixels.
bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string Show(MColor c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// A style whose pack holds tiny images named by their size: "w4h4" is 4 x 4, and so on.
class TexturedPainters : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    stylepack::Pack pack;
    // The index keeps the names' texts without copying them: literals only.
    const struct {
      const char* name;
      int width, height;
    } images[] = {{"w4h4", 4, 4},   {"w8h8", 8, 8}, {"w16h16", 16, 16}, {"w10h40", 10, 40},
                  {"w10h45", 10, 45}, {"w10h5", 10, 5}, {"w20h10", 20, 10}};
    for (const auto& image : images)
      pack.Add(image.name, stylepack::Tga(image.width, image.height, 200, 100, 50, 255));
    m_Style.SetResourceLibrary(*pack.Build());
    // With alpha 0 the main colours tint nothing. Tests about tinting set their own colours before
    // they load.
    for (MColor& main : m_Style.m_MainColors) main = MColor(0, 0, 0, 0);
    m_Window.m_Style = &m_Style;
  }
  void TearDown() override { MWindows::ReleaseReference(); }

  // The scaling argument decides about the images: 0 converts those with an Oversampling above 1,
  // 1 converts all of them, and -1 leaves them as decoded. At factor 1.5 an 8 pixel image with
  // Oversampling 2 becomes 8 x 1.5 / 2 = 6 under 0, while one without it stays 8.
  ControlPainter LoadControlPainter(const char* xml, int scaling = 0) {
    MXmlItem item = Parse(xml);
    ControlPainter painter;
    painter.Load(item, m_Style, scaling);
    return painter;
  }
  Painter LoadPainter(const char* xml, int scaling = 0) {
    MXmlItem item = Parse(xml);
    Painter painter;
    painter.Load(item, m_Style, MTexturedStyle::LoadingDefaults(), scaling);
    return painter;
  }
  // The inherited settings are a default-constructed object, so what comes back reflects the
  // element's own attributes and the built-in defaults. The prefix is put before each attribute
  // name.
  MTexturedStyle::ColorizationSettings LoadSettings(const char* xml, const char* prefix = "") {
    MXmlItem item = Parse(xml);
    MTexturedStyle::ColorizationSettings settings;
    settings.Load(item, m_Style, MTexturedStyle::ColorizationSettings(), Text(prefix));
    return settings;
  }

  RecordingStyle m_Style;
  // Members are built in this order and destroyed in reverse: the window needs to exist before the
  // control is attached to it, and the style outlives the window that points to it.
  MControl m_Window{nullptr, Text("Window")};
  // Created on the heap and handed to its parent through the constructor; the fixture itself does
  // not delete it.
  MControl& m_Control = *new MControl(&m_Window, Text("Control"));
  Recorder m_Drawer;
};

// Puts the four conditions into bits 0 to 3 of the state set: enabled, focused, highlighted,
// clicked.
MControlState::Set State(bool enabled, bool focused, bool highlighted, bool clicked) {
  MControlState::Set state;
  if (enabled) state << 0;
  if (focused) state << 1;
  if (highlighted) state << 2;
  if (clicked) state << 3;
  return state;
}

// ---- State rule --------------------------------------------------------------------------------

TEST_F(TexturedPainters, StatesWithoutTheirOwnPainterBorrowAnotherButKeepTheirAlpha) {
  // Each state has its own alpha from 10 to 70, so the returned number shows which state's alpha
  // was used. There is deliberately no element for clicked, clicked highlighted or disabled, which
  // forces the borrowing.
  ControlPainter painter = LoadControlPainter(
      R"(<button normalalpha="10" Focusedalpha="20" HLalpha="30" FocusedHLalpha="40" Clickedalpha="50"
                 ClickedHLalpha="60" Disabledalpha="70">
           <normal/><focused/><hl/><focusedhl/>
         </button>)");
  enum { N = ControlPainter::kNormal, F = ControlPainter::kFocused, H = ControlPainter::kHighlighted,
         FH = ControlPainter::kFocusedHighlighted };
  // Clicked states borrow the painter of the same state without the click. Clicked and focused
  // uses the focused painter, but at the clicked alpha 50 and not at the focused alpha 20.
  struct Case {
    bool enabled, focused, highlighted, clicked;
    int painter, alpha;
  } cases[] = {
      {false, false, false, false, N, 70}, {false, true, true, true, N, 70},  // disabled: normal at "Disabledalpha"
      {true, false, false, false, N, 10},  {true, true, false, false, F, 20},
      {true, false, true, false, H, 30},   {true, true, true, false, FH, 40},
      {true, false, false, true, N, 50},   {true, false, true, true, H, 60},  // clicked: "Clickedalpha"/"ClickedHLalpha"
      {true, true, false, true, F, 50},    {true, true, true, true, FH, 60},
  };
  for (const Case& c : cases) {
    uint8_t alpha = 0;
    // ChoosePainter returns a reference into the control painter, so the address tells which entry
    // was chosen. The alpha comes back through the second argument.
    const Painter& chosen = painter.ChoosePainter(State(c.enabled, c.focused, c.highlighted, c.clicked), alpha);
    EXPECT_EQ(&chosen, &painter.m_Painters[c.painter]) << c.enabled << c.focused << c.highlighted << c.clicked;
    EXPECT_EQ(alpha, c.alpha) << c.enabled << c.focused << c.highlighted << c.clicked;
  }

  // Once a disabled painter exists, the disabled state uses it and no longer borrows the normal
  // one.
  ControlPainter full = LoadControlPainter(R"(<button><normal/><clicked/><disabled/></button>)");
  uint8_t alpha = 0;
  EXPECT_EQ(&full.ChoosePainter(State(false, false, false, false), alpha), &full.m_Painters[ControlPainter::kDisabled]);
  EXPECT_EQ(&full.ChoosePainter(State(true, false, true, true), alpha), &full.m_Painters[ControlPainter::kClicked])
      << "clicked stands in for a missing clickedhl";
}

TEST_F(TexturedPainters, TheStateAlphaScalesThePainterAlpha) {
  // Two alphas of 128 do not give 128 again. The state alpha plus one times the painter alpha,
  // shifted by 8, gives (255 + 1) x 128 / 256 = 128 for the normal state and (128 + 1) x 128 / 256
  // = 64 for the clicked one. The added one makes 255 exactly neutral.
  ControlPainter painter = LoadControlPainter(
      R"(<button Clickedalpha="128"><normal alpha="128"><image id="w4h4"/></normal></button>)");
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), State(true, false, false, false), 1);
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), State(true, false, false, true), 1);
  ASSERT_EQ(m_Drawer.Blits(), 2);
  EXPECT_EQ(m_Drawer.m_Calls[0].m_Alpha, 128) << "painter alpha 128 at 255";
  EXPECT_EQ(m_Drawer.m_Calls[1].m_Alpha, 64) << "(129 x 128) >> 8";
}

// ---- Images ------------------------------------------------------------------------------------

TEST_F(TexturedPainters, TheFirstImageWhoseMinimalSizeFitsIsDrawn) {
  // The images are tried in the order they are written, so the most demanding one has to come
  // first. Each has a different width, which identifies it in the recorded call.
  Painter painter = LoadPainter(
      R"(<normal color="FF000080" cornertype="Normal">
           <image id="w16h16" minw="16" minh="12"/>
           <image id="w8h8" minw="8" minh="8"/>
           <image id="w4h4" minw="6" minh="4"/>
         </normal>)");
  // Sizes are right - left + 1. Rect(0, 0, 15, 11) is 16 x 12 and just meets the first image; one
  // row less makes 16 x 11 and falls through to the second. Rect(0, 0, 4, 20) is 5 wide, below the
  // last minimum of 6, and Rect(0, 0, 19, 2) is only 3 high.
  struct Case {
    Rect rect;
    int drawnWidth;  // 0: no image
  } cases[] = {
      {Rect(0, 0, 15, 11), 16}, {Rect(0, 0, 15, 10), 8}, {Rect(0, 0, 7, 7), 8},
      {Rect(0, 0, 6, 4), 4},    {Rect(0, 0, 4, 20), 0},  {Rect(0, 0, 19, 2), 0},
  };
  for (const Case& c : cases) {
    m_Drawer.m_Calls.clear();
    painter.Paint(m_Control, m_Drawer, c.rect, 255, 1);
    // Exactly one image or none: a later image that would fit too is not drawn over the first.
    ASSERT_EQ(m_Drawer.Blits(), c.drawnWidth ? 1 : 0) << Show(c.rect);
    if (c.drawnWidth) {
      EXPECT_EQ(m_Drawer.m_Calls[0].m_BitmapSize.x, c.drawnWidth) << Show(c.rect);
    }
    EXPECT_FALSE(m_Drawer.Of("Gradient").empty()) << "the rectangle is drawn in every case " << Show(c.rect);
  }
}

TEST_F(TexturedPainters, WithoutStretchTheImageKeepsItsSizeInTheMiddle) {
  // The area is 20 x 10 and the image 4 x 4. The free space is halved, (20 - 4) / 2 = 8 and (10 -
  // 4) / 2 = 3, so the image covers columns 8 to 11 and rows 3 to 6.
  Painter painter = LoadPainter(R"(<normal><image id="w4h4"/></normal>)");
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 9), 255, 0);
  ASSERT_EQ(m_Drawer.m_Calls.size(), 1u);
  EXPECT_EQ(m_Drawer.m_Calls[0].m_Kind, "BitBlt");
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Dest, Rect(8, 3, 11, 6))) << Show(m_Drawer.m_Calls[0].m_Dest);

  m_Drawer.m_Calls.clear();
  // Only the last argument changes to 1, and the same painter fills the whole area instead.
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 9), 255, 1);
  ASSERT_EQ(m_Drawer.m_Calls.size(), 1u);
  EXPECT_EQ(m_Drawer.m_Calls[0].m_Kind, "StretchBlt");
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Dest, Rect(0, 0, 19, 9)));
}

// ---- Value drawings ----------------------------------------------------------------------------

TEST_F(TexturedPainters, AValuePicksOneSquareFrameOfTheStrip) {
  // A strip has height / width square frames, and the value selects frame round((frames - 1) x
  // value). For 10 x 40 and 0.5 that is round(1.5) = 2, rows 20 to 29; for 1/6 it is round(0.5),
  // which goes to the even 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* id;
    double value;
    int top, bottom;
  } cases[] = {
      {"w10h40", 0.5, 20, 29},      {"w10h40", 1.0 / 6, 0, 9},  // (4 - 1) x value, halves to even
      {"w10h40", 1.0, 30, 39},      {"w10h40", 0.0, 0, 9},
      {"w10h45", 1.0, 30, 39},  // 45 rows are still four frames
      {"w10h40", 7.0, 30, 39},      {"w10h40", -2.0, 0, 9},  {"w10h40", nan, 0, 9},  // held to 0..1
      {"w10h5", 1.0, 0, 4},  // shorter than wide: one frame, cut to the strip
  };
  for (const Case& c : cases) {
    const std::string xml = std::string("<normal><image id=\"") + c.id + "\"/></normal>";
    Painter painter = LoadPainter(xml.c_str());
    // The painter keeps a pointer to the value and not a copy, so the variable has to live until
    // Paint has run.
    double value = c.value;
    painter.m_ValueSource = &value;
    m_Drawer.m_Calls.clear();
    painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 19), 255, 1);
    ASSERT_EQ(m_Drawer.Blits(), 1) << c.id << " " << c.value;
    // The rows checked are the source rows in the strip. The 45 row strip has 45 / 10 = 4 whole
    // frames, so its last five rows are not part of any frame.
    EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Source, Rect(0, c.top, 9, c.bottom)))
        << c.id << " " << c.value << ": " << Show(m_Drawer.m_Calls[0].m_Source);
  }
}

TEST_F(TexturedPainters, AStripWithoutWidthDrawsNoImage) {
  // The number of frames is a division by the strip's width, so an empty bitmap needs a path of
  // its own. The value source is set because that is what turns frame selection on.
  Painter painter = LoadPainter(R"(<normal color="00FF00FF"><image id="w10h40"/></normal>)");
  // The image is emptied after loading, through its own bitmap, since a name missing from the pack
  // would give a 1 x 1 picture and not an empty one.
  painter.m_Images[0]->GetOwnBitmap().Clear();
  double value = 0.5;
  painter.m_ValueSource = &value;
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 19), 255, 1);
  EXPECT_EQ(m_Drawer.Blits(), 0);
  EXPECT_FALSE(m_Drawer.m_Calls.empty()) << "the rectangle still follows";
}

TEST_F(TexturedPainters, ArcsSpanFromTheStartToTheValueOutsideTheDeadZone) {
  // Alpha 200 and the operation Add are set to see that the arc call receives both like any other
  // image call.
  Painter painter = LoadPainter(R"(<normal alpha="200" op="Add"><image id="w10h40"/></normal>)");
  double value = 0.75, start = 0.25;
  painter.m_ValueSource = &value;
  painter.m_ArcStartSource = &start;
  painter.m_IsArc = true;
  // The base angle is the dead zone on each side, so the usable range is 2 pi - 2 x pi / 4 = 1.5
  // pi.
  painter.m_BaseAngle = kPi / 4;
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 19), 255, 1);
  ASSERT_EQ(m_Drawer.m_Calls.size(), 1u);
  const Call& arc = m_Drawer.m_Calls[0];
  EXPECT_EQ(arc.m_Kind, "StretchBltArc");
  // The arc starts at pi / 4 + 0.25 x 1.5 pi = 0.625 pi and ends at pi / 4 + 0.75 x 1.5 pi = 1.375
  // pi.
  EXPECT_NEAR(arc.m_From, 0.625 * kPi, 1e-12);
  EXPECT_NEAR(arc.m_To, 1.375 * kPi, 1e-12);
  // The value still selects the frame under the arc: round(3 x 0.75) = round(2.25) = 2, which is
  // rows 20 to 29.
  EXPECT_TRUE(SameRect(arc.m_Source, Rect(0, 20, 9, 29)));
  EXPECT_EQ(arc.m_Alpha, 200);
  EXPECT_EQ(arc.m_Op, MColorOp::Add);

  // The painter reads both variables through its pointers at paint time, so changing them here is
  // enough; nothing has to be loaded or wired again.
  value = 1.0, start = 0.0;
  m_Drawer.m_Calls.clear();
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 19), 255, 1);
  ASSERT_EQ(m_Drawer.m_Calls.size(), 1u);
  EXPECT_EQ(m_Drawer.m_Calls[0].m_Kind, "StretchBlt") << "the whole range is the plain frame";
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Source, Rect(0, 30, 9, 39)));
}

TEST_F(TexturedPainters, RotationTurnsTheWholeImageByTheValue) {
  // The image is square and makes one frame, so the source is the whole picture at any value and
  // only the angle changes.
  Painter painter = LoadPainter(R"(<normal><image id="w8h8"/></normal>)");
  double value = 0.5;
  painter.m_ValueSource = &value;
  painter.m_Rotate = true;
  painter.m_BaseAngle = kPi / 4;
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 7, 7), 255, 1);
  ASSERT_EQ(m_Drawer.m_Calls.size(), 1u);
  EXPECT_EQ(m_Drawer.m_Calls[0].m_Kind, "RotatedBlt");
  // The range is again 1.5 pi, taken negative and multiplied by the value: -1.5 pi x 0.5 = -0.75
  // pi. The tolerance is wider than for arcs because RotatedBlt takes its angle as a float.
  EXPECT_NEAR(m_Drawer.m_Calls[0].m_From, (2 * kPi / 4 - 2 * kPi) * 0.5, 1e-6);
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Source, Rect(0, 0, 7, 7)));
}

// ---- Rectangles --------------------------------------------------------------------------------

TEST_F(TexturedPainters, TransparentColoursDrawNoRectangle) {
  // Both colours have full colour channels but an alpha of 00 in the last two digits, so it is the
  // alpha that decides whether a fill or an outline is drawn.
  Painter painter = LoadPainter(R"(<normal color="FF000000" rectanglecolor="00FF0000"/>)");
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 9, 9), 255, 1);
  EXPECT_TRUE(m_Drawer.m_Calls.empty());
}

TEST_F(TexturedPainters, CopyBlendsTranslucentColoursOnlyOverImages) {
  // The alpha FE is one step below opaque. A plain copy of that colour would overwrite the image
  // drawn before it, so over images the fill blends; without images there is nothing to keep and
  // the written operation stands.
  const char* withImages = R"(<normal op="Copy" color="102030FE" cornertype="Normal"><image id="w4h4"/></normal>)";
  const char* without = R"(<normal op="Copy" color="102030FE" cornertype="Normal"/>)";
  struct Case {
    const char* xml;
    int fillOp;
  } cases[] = {{withImages, MColorOp::AlphaBlend}, {without, MColorOp::Copy}};
  for (const Case& c : cases) {
    Painter painter = LoadPainter(c.xml);
    m_Drawer.m_Calls.clear();
    painter.Paint(m_Control, m_Drawer, Rect(0, 0, 9, 9), 255, 1);
    const std::vector<Call> fills = m_Drawer.Of("Gradient");
    ASSERT_FALSE(fills.empty()) << c.xml;
    for (const Call& fill : fills) EXPECT_EQ(fill.m_Op, c.fillOp) << c.xml;
    // The fill's change of operation must not reach the images, which were drawn with Copy as
    // written.
    for (const Call& call : m_Drawer.m_Calls)
      if (call.m_Bitmap) {
        EXPECT_EQ(call.m_Op, MColorOp::Copy) << "images keep the painter's operation";
      }
  }
}

TEST_F(TexturedPainters, TheGradientStepsTheLargestChannelTowardsTheMiddle) {
  // The largest channel moves by 16, up when it is dark and down when it is bright, and the others
  // keep their ratio to it. For (100, 50, 0) that is 100 + 16 = 116 and 50 x 116 / 100 = 58; for
  // (200, 100, 50) it is 184, 92 and 46. Black has no ratio to keep and becomes an even grey of
  // 16.
  struct Case {
    const char* color;
    MColor gradient;
  } cases[] = {
      {"643200FF", MColor(116, 58, 0, 255)},  {"000000FF", MColor(16, 16, 16, 255)},
      {"C86432FF", MColor(184, 92, 46, 255)}, {"281400FF", MColor(56, 28, 0, 255)},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string("<normal cornertype=\"Normal\" color=\"") + c.color + "\"/>";
    Painter painter = LoadPainter(xml.c_str());
    m_Drawer.m_Calls.clear();
    painter.Paint(m_Control, m_Drawer, Rect(0, 0, 9, 9), 255, 1);
    const std::vector<Call> halves = m_Drawer.Of("Gradient");
    // The double gradient is drawn as two rectangles that meet in the middle. The stepped colour
    // is therefore the end of the first and the start of the second, which avoids a seam.
    ASSERT_EQ(halves.size(), 2u) << "vertical double by default";
    EXPECT_EQ(Show(halves[0].m_Second), Show(c.gradient)) << c.color;
    EXPECT_EQ(Show(halves[1].m_First), Show(c.gradient)) << c.color;
  }

  // No step: the inside runs to transparent black, never flat.
  Painter flat = LoadPainter(R"(<normal cornertype="Normal" gradient="0" gradienttype="Vertical" color="643200FF"/>)");
  m_Drawer.m_Calls.clear();
  flat.Paint(m_Control, m_Drawer, Rect(0, 0, 9, 9), 255, 1);
  const std::vector<Call> fill = m_Drawer.Of("Gradient");
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(Show(fill[0].m_Second), Show(MColor(0, 0, 0, 0)));
}

TEST_F(TexturedPainters, TheRectangleMovesByItsInsetAndOffsetAndTakesTheCallersAlpha) {
  // Inset and offset combine per edge. Across, 0 + 2 + 1 = 3 on the left and 19 - 2 + 1 = 18 on
  // the right; down, 0 + 1 - 1 = 0 at the top and 9 - 1 - 1 = 7 at the bottom.
  Painter painter = LoadPainter(
      R"(<normal cornertype="Normal" alpha="10" color="FF0000FF" rectangleborderx="2" rectanglebordery="1"
                 rectangleofsx="1" rectangleofsy="-1"/>)");
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 19, 9), 128, 1);
  const std::vector<Call> halves = m_Drawer.Of("Gradient");
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].m_Dest.left, 3);
  EXPECT_EQ(halves[0].m_Dest.top, 0);
  EXPECT_EQ(halves[1].m_Dest.right, 18);
  EXPECT_EQ(halves[1].m_Dest.bottom, 7);
  // The colour's alpha is 255, so (255 + 1) x 128 / 256 gives 128. If the painter's alpha 10 took
  // part, the result would be far smaller.
  EXPECT_EQ(halves[0].m_First.a, 128) << "(256 x 128) >> 8; the painter's own alpha is for its images";
}

// ---- Colourisation ------------------------------------------------------------------------------

TEST_F(TexturedPainters, ColorizationAmountsAndFlagsFromTheirAttributes) {
  // When no colourise amount is written, or a negative one, it is derived as the largest of the
  // main-colour amounts 0 to 3: 30 and 40 give 40. A written 0 is kept, so the 200 beside it does
  // not replace it.
  struct Case {
    const char* xml;
    int fillColorize, rectColorize;
  } cases[] = {
      {R"(<x changecolortomain2="255"/>)", 255, 0},  // derived from the main-colour amounts
      {R"(<x changecolortomain4="255"/>)", 0, 0},    // amount 4 does not count
      {R"(<x changecolortomain1="200" changecolorbycolorize="0"/>)", 0, 0},
      {R"(<x changerectcolortomain3="90" changecolortomain0="256"/>)", 0, 90},  // 256 is stored as 0
      {R"(<x changecolorbycolorize="-4" changecolortomain0="30" changecolortomain3="40"/>)", 40, 0},
  };
  for (const Case& c : cases) {
    const MTexturedStyle::ColorizationSettings settings = LoadSettings(c.xml);
    EXPECT_EQ(settings.m_ChangeColorByColorize, c.fillColorize) << c.xml;
    EXPECT_EQ(settings.m_ChangeRectColorByColorize, c.rectColorize) << c.xml;
  }
  // The amount is kept in one byte, so 256 wraps to 0 and behaves like no amount at all.
  EXPECT_EQ(LoadSettings(R"(<x changecolortomain0="256"/>)").m_ChangeColorToMain[0], 0);

  // With both saturation attributes set, the general flag stays on while the one for images goes
  // off, so the second attribute takes the images out of it.
  const auto both = LoadSettings(R"(<x colorizewithsaturation="1" colorizewithsaturation2="1"/>)");
  EXPECT_TRUE(both.m_ColorizeWithSaturation);
  EXPECT_FALSE(both.m_ImageColorizeWithSaturation);
  const auto plain = LoadSettings(R"(<x colorizewithsaturation="0" colorizewithbrightness="0"
                                        colorizationalgorithm="linear BRIGHTNESS"/>)");
  // Keywords are matched without regard to case, and a word that is not known, such as "sepia",
  // gives the full brightness algorithm without an error.
  EXPECT_FALSE(plain.m_ColorizeWithSaturation);
  EXPECT_FALSE(plain.m_ImageColorizeWithSaturation);
  EXPECT_FALSE(plain.m_ColorizeWithBrightness);
  EXPECT_EQ(plain.m_Algorithm, MColorizationBrightnessAlgorithm::LinearBrightness);
  EXPECT_EQ(LoadSettings(R"(<x colorizationalgorithm="sepia"/>)").m_Algorithm,
            MColorizationBrightnessAlgorithm::FullBrightness);

  // With a prefix the plain attribute is not a fallback: changecolortomain1="9" leaves the label's
  // amount 1 at 0. Each text part reads only its own attributes.
  const auto label = LoadSettings(R"(<x labelchangecolortomain0="7" changecolortomain1="9" unitschangecolortomain2="5"/>)",
                                  "label");
  EXPECT_EQ(label.m_ChangeColorToMain[0], 7);
  EXPECT_EQ(label.m_ChangeColorToMain[1], 0) << "unprefixed keys are not the label's";
  EXPECT_EQ(label.m_ChangeColorToMain[2], 0);
  EXPECT_EQ(LoadSettings(R"(<x unitschangecolortomain2="5"/>)", "units").m_ChangeColorToMain[2], 5);
}

TEST_F(TexturedPainters, MainColoursTintInTheirOrderAndTransparentOnesDoNothing) {
  // The third colour has alpha 0 and yet an amount of 255, to show that a transparent main colour
  // does nothing however large its amount is.
  m_Style.m_MainColors[0] = MColor(255, 0, 0, 255);
  m_Style.m_MainColors[1] = MColor(0, 0, 255, 128);
  m_Style.m_MainColors[2] = MColor(0, 255, 0, 0);
  const auto settings =
      LoadSettings(R"(<x changecolortomain0="255" changecolortomain1="200" changecolortomain2="255"/>)");
  const MColor start(40, 120, 200, 77);

  MColor expected = start;
  expected.Colorize(MColor(255, 0, 0, 255), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  // Amount and main-colour alpha multiply into the strength of the tint: (200 x 129) >> 8 = 100.
  // For the first colour 255 x 256 >> 8 stays 255.
  expected.Colorize(MColor(0, 0, 255, (200 * 129) >> 8), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  // The same two tints in the opposite order. If both orders gave one colour, the test could not
  // notice a change of order, hence the assertion below.
  MColor reversed = start;
  reversed.Colorize(MColor(0, 0, 255, (200 * 129) >> 8), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  reversed.Colorize(MColor(255, 0, 0, 255), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  ASSERT_NE(expected, reversed) << "the fixture must tell the orders apart";
  EXPECT_EQ(Show(settings.Colorize(start, m_Style, 0)), Show(expected));
  // The last argument selects the set of amounts: 0 for the fill and 1 for the outline, which has
  // none written here.
  EXPECT_EQ(Show(settings.Colorize(start, m_Style, 1)), Show(start)) << "the outline amounts are all 0";

  const auto onlyTransparent = LoadSettings(R"(<x changecolortomain2="255"/>)");
  EXPECT_EQ(Show(onlyTransparent.Colorize(start, m_Style, 0)), Show(start));
}

TEST_F(TexturedPainters, LoadedColoursFollowTheMainColoursAndPaintedOnesTheControl) {
  // Must be set before loading, because the main colours are worked into m_Color once, while the
  // painter loads.
  m_Style.m_MainColors[3] = MColor(0, 0, 255, 255);
  Painter painter = LoadPainter(R"(<normal color="FF0000FF" rectanglecolor="00FF00FF" changecolortomain3="255"/>)");
  MColor loaded = MColor(255, 0, 0, 255);
  loaded.Colorize(MColor(0, 0, 255, 255), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  EXPECT_EQ(Show(painter.m_Color), Show(loaded));
  EXPECT_EQ(Show(painter.m_RectangleColor), Show(MColor(0, 255, 0, 255))) << "outline amounts are 0";

  // The control's colourise colour is applied later, at paint time, on top of the colour that
  // already holds the main-colour tint. The order of the two steps is part of the expected result.
  m_Control.m_Colorize = MColor(0, 255, 0, 255);
  MColor fill, outline;
  painter.GetColors(m_Control, fill, outline);
  MColor expected = loaded;
  expected.Colorize(MColor(0, 255, 0, 255), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  EXPECT_EQ(Show(fill), Show(expected)) << "derived colourise amount 255";
  // The outline's colourise amount is derived from the outline amounts, all 0 here, so it stays as
  // loaded.
  EXPECT_EQ(Show(outline), Show(MColor(0, 255, 0, 255)));
}

// ---- Colourised image cache --------------------------------------------------------------------

TEST_F(TexturedPainters, TheColourisedCacheKeepsTheRecentColoursAndReusesHits) {
  // The amount is written as 255, so painting with an opaque colourise colour makes a colourised
  // copy of the image for that colour.
  Painter painter = LoadPainter(R"(<normal changecolorbycolorize="255"><image id="w4h4"/></normal>)");
  Painter::Image& image = *painter.m_Images[0];
  // Each number gives a different colour and therefore a different cache key; alpha 255 keeps
  // colourising switched on.
  const auto colour = [](int i) { return MColor(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9, 255); };
  for (int i = 0; i < 40; ++i) {
    m_Control.m_Colorize = colour(i);
    painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), 255, 1);
  }
  // The list is cut to 32 entries and the new one is then added, so it settles at 33. The newest
  // is at the front: after colours 0 to 39, entry i holds colour 39 - i, and the last entry is
  // colour 7.
  ASSERT_EQ(image.m_ColorizedBitmaps.GetCount(), 33) << "cut to 32 before each insertion";
  EXPECT_EQ(image.m_ColorizedBitmaps[0]->m_Key, colour(39).GetWord());
  EXPECT_EQ(image.m_ColorizedBitmaps[32]->m_Key, colour(7).GetWord());
  EXPECT_NE(m_Drawer.m_Calls.back().m_Bitmap, &image.GetBitmap()) << "a colourised copy is drawn";

  // A hit moves to the front and is drawn as it is: a mark put into the cached copy stays.
  MBitmap& cached = image.m_ColorizedBitmaps[20]->m_Bitmap;
  cached.GetColors()[0] = MColor(1, 2, 3, 4);
  m_Control.m_Colorize = colour(19);
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), 255, 1);
  EXPECT_EQ(image.m_ColorizedBitmaps.GetCount(), 33);
  EXPECT_EQ(image.m_ColorizedBitmaps[0]->m_Key, colour(19).GetWord());
  // The hit is moved and not copied, so the former front entry is now second and the count does
  // not change.
  EXPECT_EQ(image.m_ColorizedBitmaps[1]->m_Key, colour(39).GetWord());
  EXPECT_EQ(m_Drawer.m_Calls.back().m_Bitmap, &cached);
  EXPECT_EQ(Show(cached.GetColors()[0]), Show(MColor(1, 2, 3, 4)));

  // A colour that was not seen before. The list is cut from 33 to 32, which drops colour 7 at its
  // end, and colour 8 becomes the last one.
  m_Control.m_Colorize = colour(100);
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), 255, 1);
  EXPECT_EQ(image.m_ColorizedBitmaps.GetCount(), 33);
  EXPECT_EQ(image.m_ColorizedBitmaps[32]->m_Key, colour(8).GetWord()) << "the least recently used went";

  // Only the alpha is cleared; the rest of the colour stays, so the alpha alone switches
  // colourising off.
  m_Control.m_Colorize.a = 0;
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), 255, 1);
  EXPECT_EQ(m_Drawer.m_Calls.back().m_Bitmap, &image.GetBitmap()) << "no colourise colour: the image itself";
}

TEST_F(TexturedPainters, TheColourisedCopyTakesTheColouriseColourByTheAmount) {
  // An amount of 128 with an opaque colourise colour gives a tint of strength 128 x 256 >> 8 =
  // 128, which is the alpha of the colour used for the expected value.
  Painter painter = LoadPainter(R"(<normal changecolorbycolorize="128"><image id="w4h4"/></normal>)");
  m_Control.m_Colorize = MColor(0, 0, 255, 255);
  painter.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), 255, 1);
  MColor expected(200, 100, 50, 255);
  expected.Colorize(MColor(0, 0, 255, 128), 1, 1, MColorizationBrightnessAlgorithm::FullBrightness);
  ASSERT_EQ(painter.m_Images[0]->m_ColorizedBitmaps.GetCount(), 1);
  // Any pixel would do, as the picture is of one colour; 5 is merely not the first.
  EXPECT_EQ(Show(painter.m_Images[0]->m_ColorizedBitmaps[0]->m_Bitmap.GetColors()[5]), Show(expected));
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(TexturedPainters, OversamplingIsNotInheritedAndNeverBelowOne) {
  // The part's hcorner reaches the image two levels below, but its Oversampling does not. If it
  // were inherited, the 8 pixel image would be halved to 4 under scaling 0. Written values of 0
  // and -3 are raised to 1, since the images and borders are divided by this number.
  ControlPainter painter = LoadControlPainter(
      R"(<part Oversampling="2" hcorner="3"><normal><image id="w8h8"/></normal>
           <hl Oversampling="0"><image id="w8h8" Oversampling="-3"/></hl></part>)");
  const Painter& normal = painter.m_Painters[ControlPainter::kNormal];
  EXPECT_EQ(normal.m_Oversampling, 1);
  EXPECT_EQ(normal.m_Images[0]->m_Oversampling, 1);
  EXPECT_EQ(normal.m_Images[0]->m_HCorner, 3) << "what is written on the part is inherited";
  // Two corners of 3 and one pixel between them make 7, although no minimal width is written.
  EXPECT_EQ(normal.m_Images[0]->m_MinW, 7) << "the minimal width covers both corners";
  EXPECT_EQ(normal.m_Images[0]->GetBitmap().GetWidth(), 8) << "not scaled";
  const Painter& hl = painter.m_Painters[ControlPainter::kHighlighted];
  EXPECT_EQ(hl.m_Oversampling, 1);
  EXPECT_EQ(hl.m_Images[0]->m_Oversampling, 1);
}

TEST_F(TexturedPainters, BordersOfOversampledImagesAreConvertedAndDivided) {
  // bordery is not written, so borderY follows the default border 2. The columns separate three
  // rules: borders and offsets are converted and divided only with oversampling, the layout border
  // is converted in each case, and the image has its own size.
  struct Case {
    double factor;
    const char* oversampling;
    int borderX, borderY, contentOffsetY, layoutBorderX, normalWidth;
  } cases[] = {
      {1.0, "2", 2, 1, 3, 4, 4},   // ConvertStandardX(4) / 2; the default border 2 too
      {1.5, "2", 3, 1, 4, 6, 6},   // 6 / 2, 3 / 2, 9 / 2; the layout border is always converted
      {1.5, "1", 4, 2, 6, 6, 8},   // as written
  };
  for (const Case& c : cases) {
    // Set before loading, since the conversion happens while the painter is loaded.
    m_Style.m_ResizeFactor = c.factor;
    const std::string xml = std::string(R"(<part borderx="4" contentoffsety="6" deflayoutborderx="4">)") +
                            R"(<normal><image id="w8h8" Oversampling=")" + c.oversampling + R"("/></normal>)" +
                            R"(<clicked><image id="w16h16"/></clicked></part>)";
    ControlPainter painter = LoadControlPainter(xml.c_str());
    const std::string label = std::to_string(c.factor) + " x" + c.oversampling;
    EXPECT_EQ(painter.m_BorderX, c.borderX) << label;
    EXPECT_EQ(painter.m_BorderY, c.borderY) << label;
    EXPECT_EQ(painter.m_ContentOffsetY, c.contentOffsetY) << label;
    EXPECT_EQ(painter.m_DefaultLayoutBorderX, c.layoutBorderX) << label;
    EXPECT_EQ(painter.m_Painters[ControlPainter::kNormal].m_Images[0]->GetBitmap().GetWidth(), c.normalWidth) << label;
    EXPECT_EQ(painter.m_Painters[ControlPainter::kClicked].m_Images[0]->GetBitmap().GetWidth(), 16)
        << "images drawn at their use size stay " << label;
  }
}

TEST_F(TexturedPainters, ScalingOneConvertsImagesAndThePaintersOwnSizes) {
  // A factor of 2 doubles each converted measure, so a value that was missed or converted twice
  // shows up at once.
  m_Style.m_ResizeFactor = 2.0;
  Painter painter = LoadPainter(
      R"(<normal width="3" height="2" linewidth="1" cornersize="4" rectangleborderx="1" rectangleofsy="2">
           <image id="w8h8" hcorner="2" vcorner="1"/></normal>)",
      1);
  const Painter::Image& image = *painter.m_Images[0];
  EXPECT_EQ(image.GetBitmap().GetWidth(), 16);
  EXPECT_EQ(image.m_HCorner, 4);
  EXPECT_EQ(image.m_VCorner, 2);
  // The written width 3 becomes 6, which is less than the scaled image's 16, so the painter takes
  // the image's width.
  EXPECT_EQ(painter.m_Width, 16) << "converted, then raised to the image";
  EXPECT_EQ(painter.m_LineWidth, 2);
  EXPECT_EQ(painter.m_CornerSize, 8);
  EXPECT_EQ(painter.m_RectangleBorderX, 2);
  EXPECT_EQ(painter.m_RectangleOfsY, 4);
  EXPECT_EQ(painter.m_ImageSize.x, 16);

  // The scaling argument governs the images. The line width is still converted, from 1 to 2, so
  // with -1 the images and the painter's own measures can follow different scales.
  Painter asDrawn = LoadPainter(R"(<normal linewidth="1"><image id="w8h8" Oversampling="2"/></normal>)", -1);
  EXPECT_EQ(asDrawn.m_Images[0]->GetBitmap().GetWidth(), 8) << "-1 leaves the images alone";
  EXPECT_EQ(asDrawn.m_LineWidth, 2) << "but the painter's sizes follow the style";
}

TEST_F(TexturedPainters, KeywordsAndEmptyTextsOfThePainterValues) {
  // The part supplies a value for each keyword, so a state that shows something else got it from
  // its own attribute. Empty, unknown and known words behave differently, and not alike for all
  // attributes.
  ControlPainter painter = LoadControlPainter(
      R"(<part op="Add" fill="Pattern" hfill="HPattern" gradienttype="Horizontal" cornertype="Triangle"
              inversion="Inverted" color="11223344">
           <normal op="" fill="" hfill="nonsense" cornertype="round LEFT line" gradienttype="" color=""/>
           <hl op="sparkle" inversion="by the parent"/>
           <clicked op="Multiply" fill="Tiles"/>
         </part>)");
  const Painter& normal = painter.m_Painters[ControlPainter::kNormal];
  EXPECT_EQ(normal.m_Op, MColorOp::Add) << "empty: the part's";
  EXPECT_EQ(normal.m_Fill, MBitmapFill::Pattern) << "empty: the part's";
  // An unknown word is not treated like an empty one: it gives the stretch mode and not the part's
  // HPattern.
  EXPECT_EQ(normal.m_HFill, MBitmapFill::Stretch) << "unknown word";
  EXPECT_EQ(normal.m_CornerType, MCornerType::RoundLeftLine);
  // Here an empty text does not inherit. The part says Horizontal, yet the state gets Vertical.
  EXPECT_EQ(normal.m_GradientType, MGradientType::Vertical) << "an empty keyword gives the table's first";
  EXPECT_EQ(normal.m_Inversion, MControlInversionAlgorithm::Inverted);
  EXPECT_EQ(Show(normal.m_Color), Show(MColor(0x11, 0x22, 0x33, 0x44)));
  const Painter& hl = painter.m_Painters[ControlPainter::kHighlighted];
  // "sparkle" falls back to alpha blending, not to the part's Add.
  EXPECT_EQ(hl.m_Op, MColorOp::AlphaBlend);
  EXPECT_EQ(hl.m_GradientType, MGradientType::Horizontal);
  EXPECT_EQ(hl.m_Inversion, MControlInversionAlgorithm::ByTheParent);
  const Painter& clicked = painter.m_Painters[ControlPainter::kClicked];
  EXPECT_EQ(clicked.m_Op, MColorOp::AlphaBlend) << "no operation of this style";
  EXPECT_EQ(clicked.m_Fill, MBitmapFill::Stretch) << "no fill word";
}

TEST_F(TexturedPainters, InvertedColoursAreInvertedAtEveryLevel) {
  // Colours are inverted as they are loaded, so the flag must be set before.
  m_Style.m_InvertColors = true;
  ControlPainter painter = LoadControlPainter(R"(<part color="204060FF"><normal/></part>)");
  // The state writes no colour and inherits the part's already inverted one, then inverts it
  // again. Two levels cancel out, so how deep a colour is inherited decides whether it ends up
  // inverted.
  EXPECT_EQ(Show(painter.m_Painters[ControlPainter::kNormal].m_Color), Show(MColor(0x20, 0x40, 0x60, 0xFF)))
      << "inverted on the part and again on the state";
  Painter once = LoadPainter(R"(<normal color="204060FF"/>)");
  // The largest channel is mirrored and the others keep their ratio to it: 96 becomes 255 - 96 =
  // 159, and 32 and 64 become 53 and 106. Inverting once more leads back to 32, 64, 96.
  EXPECT_EQ(Show(once.m_Color), Show(MColor(0x35, 0x6A, 0x9F, 0xFF)));
}

TEST_F(TexturedPainters, RotateSwapsTheMeasuresItNames) {
  // Each pair of measures has two different values, so a swap that was left out or done twice
  // cannot pass.
  ControlPainter painter = LoadControlPainter(
      R"(<part borderx="1" bordery="2" contentoffsetx="3" contentoffsety="4" deflayoutborderx="5" deflayoutbordery="6">
           <normal minw="7" minh="8" hfill="Pattern" width="30" height="20" rectangleborderx="1" rectanglebordery="2"
                   rectangleofsx="3" rectangleofsy="4" gradienttype="Horizontal">
             <image id="w20h10" hcorner="2" vcorner="3" minw="11" minh="12" fill="VPattern"/>
           </normal></part>)");
  painter.Rotate();
  const Painter& normal = painter.m_Painters[ControlPainter::kNormal];
  const Painter::Image& image = *normal.m_Images[0];
  EXPECT_EQ(image.GetBitmap().GetWidth(), 10);
  EXPECT_EQ(image.GetBitmap().GetHeight(), 20);
  EXPECT_EQ(image.m_MinW, 12);
  EXPECT_EQ(image.m_MinH, 11);
  EXPECT_EQ(image.m_HCorner, 3);
  EXPECT_EQ(image.m_VCorner, 2);
  // The painter's horizontal and vertical fill modes trade places below, but an image's own fill
  // mode is left alone.
  EXPECT_EQ(image.m_Fill, MBitmapFill::VPattern) << "the images' fill modes stay";
  EXPECT_EQ(normal.m_MinW, 8);
  EXPECT_EQ(normal.m_MinH, 7);
  // The vertical fill was not written and had the default Stretch, which the horizontal one now
  // receives in exchange for Pattern.
  EXPECT_EQ(normal.m_HFill, MBitmapFill::Stretch);
  EXPECT_EQ(normal.m_VFill, MBitmapFill::Pattern);
  EXPECT_EQ(normal.m_Width, 20);
  EXPECT_EQ(normal.m_Height, 30);
  EXPECT_EQ(normal.m_RectangleBorderX, 2);
  EXPECT_EQ(normal.m_RectangleBorderY, 1);
  EXPECT_EQ(normal.m_RectangleOfsX, 4);
  EXPECT_EQ(normal.m_RectangleOfsY, 3);
  // The gradient type is not among the swapped values: it stays horizontal after the turn.
  EXPECT_EQ(normal.m_GradientType, MGradientType::Horizontal);
  EXPECT_EQ(painter.m_BorderX, 2);
  EXPECT_EQ(painter.m_BorderY, 1);
  EXPECT_EQ(painter.m_ContentOffsetX, 4);
  EXPECT_EQ(painter.m_ContentOffsetY, 3);
  EXPECT_EQ(painter.m_DefaultLayoutBorderX, 6);
  EXPECT_EQ(painter.m_DefaultLayoutBorderY, 5);
}

TEST_F(TexturedPainters, DownsampleBringsOversampledImagesToTheirUseSize) {
  // Scaling -1 loads the picture at its full 16 pixels and keeps the written corners and minimal
  // sizes, which leaves the division by 2 for Downsample to do.
  Painter painter = LoadPainter(
      R"(<normal><image id="w16h16" Oversampling="2" hcorner="4" vcorner="2" minw="12" minh="10"/>
                 <image id="w8h8"/></normal>)",
      -1);
  ASSERT_EQ(painter.m_ImageSize.x, 16);
  painter.Downsample();
  const Painter::Image& image = *painter.m_Images[0];
  EXPECT_EQ(image.GetBitmap().GetWidth(), 8);
  EXPECT_EQ(image.m_HCorner, 2);
  EXPECT_EQ(image.m_VCorner, 1);
  EXPECT_EQ(image.m_MinW, 6);
  EXPECT_EQ(image.m_MinH, 5);
  // The image is now at the size it is used at, and its oversampling says so.
  EXPECT_EQ(image.m_Oversampling, 1);
  // The painter's own record of the image size has to follow the first image from 16 to 8. The
  // second image has no oversampling and is not touched.
  EXPECT_EQ(painter.m_ImageSize.x, 8);
  EXPECT_EQ(painter.m_Images[1]->GetBitmap().GetWidth(), 8);
}

TEST_F(TexturedPainters, ACopiedControlPainterOwnsItsImagesAndCaches) {
  // The original paints once with a colourise colour before it is copied, so that there is a cache
  // entry whose ownership can be checked as well.
  ControlPainter original = LoadControlPainter(
      R"(<part borderx="5"><normal changecolorbycolorize="255"><image id="w4h4"/></normal></part>)");
  m_Control.m_Colorize = MColor(0, 0, 255, 255);
  original.Paint(m_Control, m_Drawer, Rect(0, 0, 3, 3), State(true, false, false, false), 1);
  ControlPainter copy;
  copy = original;
  Painter::Image& from = *original.m_Painters[0].m_Images[0];
  Painter::Image& to = *copy.m_Painters[0].m_Images[0];
  EXPECT_NE(&from, &to);
  EXPECT_EQ(copy.m_BorderX, 5);
  // The copy gets the cached bitmap too, but as an entry of its own. With a shared pointer both
  // painters would hold the same bitmap, and neither could drop it without regard to the other.
  ASSERT_EQ(to.m_ColorizedBitmaps.GetCount(), 1);
  EXPECT_NE(to.m_ColorizedBitmaps[0], from.m_ColorizedBitmaps[0]);
  // GetOwnBitmap gives a bitmap that belongs to this image, so the write must not show in the
  // copy, although both began with the same picture from the pack.
  from.GetOwnBitmap().GetColors()[0] = MColor(9, 9, 9, 9);
  EXPECT_EQ(Show(to.GetBitmap().GetColors()[0]), Show(MColor(200, 100, 50, 255)));
  original = ControlPainter();  // the copy outlives the original's images (ASan)
  EXPECT_EQ(to.GetBitmap().GetWidth(), 4);
}

TEST_F(TexturedPainters, AnImageWithoutIdFailsTheLoad) {
  MXmlItem item = Parse(R"(<part><normal><image/></normal></part>)");
  ControlPainter painter;
  // The message is checked as well as the exception, so the test is written out with try and
  // catch. FAIL leaves the test at once when nothing is thrown.
  try {
    painter.Load(item, m_Style, 0);
    FAIL() << "no exception";
  } catch (const MException& error) {
    MBuffer bytes = error.m_Message.GetUTF8(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size)),
              "Could not find required attribute (id).");
  }
  // Only the missing attribute is an error. A name that cannot be found gives a picture of one
  // pixel, and loading goes on.
  Painter missing = LoadPainter(R"(<normal><image id="absent"/></normal>)");
  EXPECT_EQ(missing.m_Images[0]->GetBitmap().GetWidth(), 1) << "a name the pack lacks is a 1 x 1 image";
}

// ---- Inversion ---------------------------------------------------------------------------------

TEST_F(TexturedPainters, InversionByRuleByParentOrByBrightness) {
  // The automatic rule compares a brightness with this limit, and the physical metric selects
  // which brightness. For pure red the luminance 76 lies below 128 and does not invert; the
  // largest channel 255 lies above it and does.
  m_Style.m_Metrics[MStyleMetrics::AutoColorInvertLimit] = 128;
  Painter automatic = LoadPainter(R"(<normal color="FF0000FF" inversion="Automatic"/>)");
  struct Case {
    int physical;
    bool inverted;
  } cases[] = {{1, false}, {0, true}};  // luminance 76 against the largest channel 255
  for (const Case& c : cases) {
    m_Style.m_Metrics[MStyleMetrics::AutoColorInvertPhysical] = c.physical;
    // The flag is first set to the opposite of what is expected, so the check cannot pass on a
    // value left from before.
    m_Control.SetControlFlag(MControlFlag::kColorInversion, !c.inverted);
    // The return value differs between the modes: false for the automatic rule and for the fixed
    // one below, true when the result is taken from the parent.
    EXPECT_FALSE(automatic.SetupInversion(m_Control));
    EXPECT_EQ(m_Control.HasControlFlag(MControlFlag::kColorInversion), c.inverted) << c.physical;
  }

  Painter byParent = LoadPainter(R"(<normal inversion="By the parent"/>)");
  // Window and control start with opposite flags in both rounds, so the control can only match by
  // taking over the parent's flag.
  for (bool parent : {true, false}) {
    m_Window.SetControlFlag(MControlFlag::kColorInversion, parent);
    m_Control.SetControlFlag(MControlFlag::kColorInversion, !parent);
    EXPECT_TRUE(byParent.SetupInversion(m_Control));
    EXPECT_EQ(m_Control.HasControlFlag(MControlFlag::kColorInversion), parent);
  }
  m_Window.SetControlFlag(MControlFlag::kColorInversion, true);
  // The window has no parent to ask. Its flag was set just before and is cleared, and the call
  // still returns true.
  EXPECT_TRUE(byParent.SetupInversion(m_Window));
  EXPECT_FALSE(m_Window.HasControlFlag(MControlFlag::kColorInversion)) << "no parent: not inverted";

  Painter fixed = LoadPainter(R"(<normal inversion="Inverted"/>)");
  EXPECT_FALSE(fixed.SetupInversion(m_Control));
  EXPECT_TRUE(m_Control.HasControlFlag(MControlFlag::kColorInversion));
  // Both fixed rules are run on the same control: the one before left the flag set, so this one
  // has to clear it.
  Painter none = LoadPainter(R"(<normal inversion="Not inverted"/>)");
  none.SetupInversion(m_Control);
  EXPECT_FALSE(m_Control.HasControlFlag(MControlFlag::kColorInversion));
}

// ---- Captions ----------------------------------------------------------------------------------

TEST_F(TexturedPainters, AHighCaptionStripIsClippedToTheCaption) {
  // Each caption has an image of a different width, so the recorded size shows which strip was
  // drawn. The attributes also differ, to cover the three ways a strip and a body can be laid out.
  MXmlItem item = Parse(
      R"(<panel><image><normal><image id="w16h16"/></normal></image>
           <normalcaption captionheight="20"><normal><image id="w8h8"/></normal></normalcaption>
           <smallcaption captionheight="12" painthighcaption="0"><normal><image id="w4h4"/></normal></smallcaption>
           <largecaption captionheight="30" backgroundundercaption="1"><normal><image id="w20h10"/></normal></largecaption>
         </panel>)");
  MTexturedStyle::ControlWithCaptionPainter painter;
  painter.Load(item, m_Style);
  ASSERT_EQ(painter.m_Captions[1].m_CaptionImageHeight, 20);
  const Rect whole(0, 0, 99, 79);
  const MControlState::Set enabled = State(true, false, false, false);

  m_Control.m_CaptionType = MCaptionType::Normal;
  // The body is drawn first and the strip over it. The strip's rectangle reaches far below the
  // caption, down to 256, and the clip cuts it to the 20 caption rows 0 to 19, so only the top of
  // the high picture shows.
  painter.Paint(m_Control, m_Drawer, m_Style, whole, enabled);
  ASSERT_EQ(m_Drawer.Blits(), 2);
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Dest, whole)) << "the body under all of it";
  EXPECT_EQ(m_Drawer.m_Calls[1].m_BitmapSize.x, 8);
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[1].m_Dest, Rect(0, 0, 99, 256))) << Show(m_Drawer.m_Calls[1].m_Dest);
  // Two clip changes in all: one that narrows the area for the strip and one that puts the earlier
  // rectangle back. If the second were left out, later drawing would stay cut to the caption.
  ASSERT_EQ(m_Drawer.m_Clips.size(), 2u);
  EXPECT_TRUE(SameRect(m_Drawer.m_Clips[0], Rect(0, 0, 99, 19)));
  EXPECT_TRUE(SameRect(m_Drawer.m_Clips[1], Rect(-1000, -1000, 1000, 1000))) << "the clip is given back";
  EXPECT_EQ(m_Style.m_CaptionContents, 1);

  m_Drawer.m_Calls.clear();
  m_Control.m_CaptionType = MCaptionType::Small;
  painter.Paint(m_Control, m_Drawer, m_Style, whole, enabled);
  ASSERT_EQ(m_Drawer.Blits(), 2);
  // With painthighcaption="0" the strip is drawn at exactly the caption's height of 12, rows 0 to
  // 11, and not at the tall size.
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[1].m_Dest, Rect(0, 0, 99, 11)));

  m_Drawer.m_Calls.clear();
  m_Control.m_CaptionType = MCaptionType::Large;
  painter.Paint(m_Control, m_Drawer, m_Style, whole, enabled);
  ASSERT_EQ(m_Drawer.Blits(), 2);
  // With backgroundundercaption="1" the two do not overlap: the strip takes rows 0 to 29 and the
  // body starts at row 30, so the body is no longer seen through the strip.
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[0].m_Dest, Rect(0, 0, 99, 29))) << "the strip first";
  EXPECT_TRUE(SameRect(m_Drawer.m_Calls[1].m_Dest, Rect(0, 30, 99, 79))) << "the body below it";

  m_Drawer.m_Calls.clear();
  m_Control.m_CaptionType = MCaptionType::None;
  painter.Paint(m_Control, m_Drawer, m_Style, whole, enabled);
  ASSERT_EQ(m_Drawer.Blits(), 1);
  // The counter was not reset between the parts of this test: the three captions add one each and
  // the last paint adds nothing.
  EXPECT_EQ(m_Style.m_CaptionContents, 3) << "no caption, no caption content";
}

}  // namespace
