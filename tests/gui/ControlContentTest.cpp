// Content controls: their content handle, the vertical text, measuring through the style
// (or the drawer the window's renderer lends), the background of controls without one,
// clipped painting and the immediate change notification.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MFont.h"
#include "gui/core/MControlContent.h"
#include "gui/core/MRenderer.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "styles/MPlainStyle.h"

// Tests a content control from setup to painting with doubles whose numbers are easy to predict.
// The fixture links a style to a window and puts the control under that window, so measuring finds
// its font through the style, or through a renderer's drawer when a test installs one. Painting
// tests pass in a drawer that records calls instead of drawing, and the assertions read its lists
// afterwards. The expected pixel sizes follow from the fixed font metrics, so changing those
// constants changes results across the tests. Rectangles include their right and bottom edges: a
// width of 40 ends at 39.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Copies the bytes into the returned string before the local buffer is destroyed, so callers own
// the result. Reading stops at the first zero byte.
std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// advance pixels per character, lines of 12 pixels, a 5 x 8 glyph for all but the blank.
class FixedFont : public MFont {
 public:
  explicit FixedFont(int advance = 7) : m_Advance(advance) {}
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return m_Advance; }
  int GetLineHeight() const override { return 12; }
  int GetAscent() const override { return 9; }
  // The mask is made on the first request, whatever the character, and reused after that. Both
  // results point at members, so they are valid only while this font lives.
  const MFontCharacter* GetGlyph(MChar c) override {
    if (!m_Glyph.m_Mask) {
      m_Glyph.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
      m_Glyph.m_Mask->Fill(255);
      m_Glyph.m_Top = 8;
    }
    return c == ' ' ? &m_Blank : &m_Glyph;
  }
  int m_Advance;
  MFontCharacter m_Glyph, m_Blank;
};

// The plain style with a font and a count of the backgrounds it paints.
struct TestStyle : MPlainStyle {
  // Counts every request, so a test can prove that measuring did not go through the style. The
  // font belongs to the style, which must outlive its users.
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override {
    ++fontRequests;
    return &font;
  }
  // Counts without drawing, so a recorded fill can only come from the control itself.
  void PaintBackground(MControl&, MDrawer&) override { ++backgrounds; }
  FixedFont font;
  int fontRequests = 0;
  int backgrounds = 0;
};

struct Fill {
  MRectT<int> rect;
  MColor colour;
};

// Records fills and text; "shape" is settable; the clip is its own.
class RecordingDrawer : public MDrawer {
 public:
  explicit RecordingDrawer(int advance = 7) : m_Font(advance) {}
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  // Colours other than Shape are opaque black, which keeps the inversion tests dependent on one
  // input.
  MColor GetColor(MStdColor::Enum color) override { return color == MStdColor::Shape ? m_Shape : MColor(0, 0, 0, 255); }
  int GetMetrics(MStyleMetrics::Enum) override { return 0; }
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override { m_Fills.push_back({rect, colour}); }
  // Stores the clip in force during the call. The control restores the clip before Paint returns,
  // so checking it afterwards would not show what limited the text.
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>& text, MSet<char>, MColor colour,
                          MColorOp::Enum) override {
    m_Texts.push_back(Text(text));
    m_TextRects.push_back(rect);
    m_TextClips.push_back(m_Clip);
    m_TextAlpha = colour.a;
  }

  FixedFont m_Font;
  MColor m_Shape{50, 60, 70, 255};
  MRectT<int> m_Clip{0, 0, 999, 999};
  std::vector<Fill> m_Fills;
  std::vector<std::string> m_Texts;
  std::vector<MRectT<int>> m_TextRects;
  std::vector<MRectT<int>> m_TextClips;
  // Not a valid alpha, so a drawer that received no text can be told from one that drew fully
  // transparent text.
  int m_TextAlpha = -1;
};

// A window with the test style and one content control in it.
class ContentControl : public testing::Test {
 protected:
  ContentControl() { m_Window.m_Style = &m_Style; }
  // The order of these members matters: the control's initializer needs the window, and the style
  // is destroyed after the window that points to it.
  TestStyle m_Style;
  MControl m_Window{nullptr, MStringT<60>("Window")};
  MControlContent* m_Control = new MControlContent(m_Window, MStringT<60>("Content"), MContent("abc", MSet<char>{}));
};

// ---- The content handle ---------------------------------------------------------------------

TEST_F(ContentControl, CenteredLabelMakesDataOrCopiesTheSharedOne) {
  MControlContent bare(m_Window, MStringT<60>("Bare"), MContent());
  bare.m_LayoutRatio.x = 0;
  bare.SetCenteredLabel();
  ASSERT_NE(bare.m_Content.GetData(), nullptr) << "default data is made for a handle without";
  // Option sets are compared as bit masks: 25 is 1 + 8 + 16, so options 0, 3 and 4 are set.
  EXPECT_EQ(bare.m_Content.GetOptions().GetBits(), 25);
  EXPECT_EQ(bare.m_LayoutRatio.x, 100);
  EXPECT_EQ(bare.m_LayoutPlacement, MAlignment::ParseString(MStringT<60>("center,center")));

  // Option 3 alone gives the mask 8. Two controls take the same handle, so changing the first
  // one's options to 25 must leave the second with both the old data pointer and the old mask.
  const MContent shared("shared", MSet<char>{3});
  MControlContent first(m_Window, MStringT<60>("First"), shared);
  MControlContent second(m_Window, MStringT<60>("Second"), shared);
  first.SetCenteredLabel();
  EXPECT_EQ(first.m_Content.GetOptions().GetBits(), 25);
  EXPECT_EQ(Text(first.m_Content.GetText()), "shared");
  EXPECT_EQ(second.m_Content.GetData(), shared.GetData()) << "the other control still shares the old data";
  EXPECT_EQ(second.m_Content.GetOptions().GetBits(), 8);
}

TEST_F(ContentControl, DefinitionReadsControlAndContentAttributes) {
  const MContent shared("old", MSet<char>{});
  m_Control->SetContent(shared);
  MXmlItem item(MStringT<60>("static"));
  item.SetAttribute(MStringT<60>("text"), MVariant(MStringT<60>("new")));
  item.SetAttribute(MStringT<60>("plastic"), MVariant(MStringT<60>("1")));
  m_Control->LoadDefinition(item);
  EXPECT_TRUE(m_Control->HasControlFlag(MControlFlag::kPlastic));
  EXPECT_EQ(Text(m_Control->m_Content.GetText()), "new");
  EXPECT_EQ(Text(shared.GetText()), "old") << "the shared data is copied before it is read into";
}

// ---- Vertical text --------------------------------------------------------------------------

TEST_F(ContentControl, VerticalTextReplacesTheContentOnceUntilTheStyleGoes) {
  // Only stores the text; the measuring call below turns it into a mask and swaps the content.
  m_Control->SetVerticalText(MStringT<60>("V"), 1);
  EXPECT_EQ(Text(m_Control->m_Content.GetText()), "abc") << "nothing is rendered before measuring";

  int width = 0, height = 0;
  m_Control->GetMinimalClientAreaSize(width, height);
  // The address is kept to detect a second rendering: later checks compare pointers, not just
  // equal contents.
  const MContentData* rotated = m_Control->m_Content.GetData();
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->m_ImageKind, MContentData::kAlphaMask);
  EXPECT_EQ(rotated->m_Image.m_Object, &m_Control->m_VerticalTextMask);
  EXPECT_EQ(rotated->m_ImageColor, MStdColor::Shape);
  // One character is 7 wide and 12 high, so the turned mask is 12 wide and 7 high, and the
  // measured client size equals it.
  EXPECT_EQ(m_Control->m_VerticalTextMask.GetSize(), MVector2DT<int>(12, 7)) << "one character turned a quarter";
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 7);
  m_Control->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(m_Control->m_Content.GetData(), rotated) << "the mask is rendered once";

  // An empty text stops further rendering but does not bring back the earlier content.
  m_Control->SetVerticalText(MStringT<60>(""), 1);
  m_Control->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(m_Control->m_Content.GetData(), rotated) << "the replaced content stays until SetContent";
  m_Control->SetContent(MContent("plain", MSet<char>{}));
  m_Control->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(Text(m_Control->m_Content.GetText()), "plain");

  m_Control->SetVerticalText(MStringT<60>("VV"), 0);
  m_Control->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(m_Control->m_VerticalTextMask.GetSize(), MVector2DT<int>(12, 14));
  m_Control->DeInitializeStyle();
  EXPECT_TRUE(m_Control->m_VerticalTextMask.IsEmpty()) << "a new style renders the text again";
  m_Control->m_ClientRect = MRectT<int>(0, 0, 19, 19);
  // Paint is the only call between the emptied mask and the check, so the mask can only have been
  // rendered by it. This drawer's font has the same default metrics as the style's, hence the same
  // size.
  RecordingDrawer drawer;
  m_Control->Paint(drawer);
  EXPECT_EQ(m_Control->m_VerticalTextMask.GetSize(), MVector2DT<int>(12, 14)) << "painting renders it as well";
}

// ---- Measuring ------------------------------------------------------------------------------

TEST_F(ContentControl, PlasticControlsReportTheirLongestWord) {
  m_Control->SetContent(MContent("alpha beta gamma", MSet<char>{}));
  int width = 0, height = 0;
  m_Control->GetMinimalClientAreaSize(width, height);
  // The text has 5 + 1 + 4 + 1 + 5 = 16 characters, spaces included, so 112 pixels.
  EXPECT_EQ(width, 16 * 7) << "a fixed control takes the whole line";
  EXPECT_EQ(height, 12);

  m_Control->SetControlFlag(MControlFlag::kPlastic, true);
  m_Control->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(width, 5 * 7) << "the longest word";
  EXPECT_EQ(height, 12);
  // With 0 the second argument is a width and the result a height; with 1 it is the other way
  // round. At 35 pixels only five characters fit, so each word takes its own line: 3 lines of 12
  // make 36.
  EXPECT_EQ(m_Control->GetPlasticClientSize(0, 5 * 7), 3 * 12) << "wrapped word by word";
  EXPECT_EQ(m_Control->GetPlasticClientSize(1, 12), 16 * 7) << "one line high: the whole line";
}

// A renderer that lends a drawer of its own (10 pixels per character) and counts.
struct LendingRenderer : MRenderer {
  MDrawer* GetControlDrawer(MControl&) override {
    ++lent;
    // Each loan is a new object that the release call deletes, so every drawer must come back
    // exactly once.
    return new RecordingDrawer(10);
  }
  void ReleaseControlDrawer(MControl&, MDrawer& drawer) override {
    ++returned;
    delete &drawer;
  }
  int lent = 0, returned = 0;
};

TEST_F(ContentControl, TheRenderersDrawerIsBorrowedForMeasuringAndGivenBack) {
  auto* renderer = new LendingRenderer;
  m_Window.m_Renderer = renderer;
  int width = 0, height = 0;
  m_Control->GetMinimalClientAreaSize(width, height);
  // Three characters at 10 pixels give 30; the style's font would have given 21, so the two
  // sources can't be confused.
  EXPECT_EQ(width, 30) << "measured with the lent drawer's font";
  EXPECT_EQ(m_Control->GetPlasticClientSize(1, 12), 30);
  // Each of the two measuring calls borrows and returns one drawer.
  EXPECT_EQ(renderer->lent, 2);
  EXPECT_EQ(renderer->returned, 2);
  EXPECT_EQ(m_Style.fontRequests, 0);
}

// ---- Background -----------------------------------------------------------------------------

TEST_F(ContentControl, InvertedControlsWithoutBackgroundFillWithTheBrightenedShape) {
  struct Case {
    MColor shape, fill;
  };
  // A dark colour is scaled so that its largest channel reaches 255, rounding down: for (100, 50,
  // 0), 50 * 255 / 100 = 127.5 becomes 127. A largest channel of 127 is still stretched, while 200
  // turns black. Black has no channel to scale and becomes white.
  const Case cases[] = {
      {MColor(200, 10, 10, 255), MColor(0, 0, 0, 255)},      // bright: black
      {MColor(100, 50, 0, 255), MColor(255, 127, 0, 255)},   // dark: stretched to 255
      {MColor(127, 127, 1, 90), MColor(255, 255, 2, 90)},    // the alpha stays
      {MColor(0, 0, 0, 255), MColor(255, 255, 255, 255)},    // black: white
  };
  m_Control->m_ControlType = MControlType::NoBackground;
  m_Control->m_Size = MVector2DT<int>(40, 30);
  m_Control->SetControlFlag(MControlFlag::kColorInversion, true);
  for (const Case& c : cases) {
    // A fresh drawer per case keeps the count of fills at one.
    RecordingDrawer drawer;
    drawer.m_Shape = c.shape;
    EXPECT_TRUE(m_Control->PaintBackground(drawer));
    ASSERT_EQ(drawer.m_Fills.size(), 1u);
    EXPECT_EQ(drawer.m_Fills[0].colour, c.fill) << int(c.shape.r) << "," << int(c.shape.g);
    EXPECT_EQ(drawer.m_Fills[0].rect, MRectT<int>(0, 0, 39, 29));
  }
  EXPECT_EQ(m_Style.backgrounds, 0);

  m_Control->SetControlFlag(MControlFlag::kColorInversion, false);
  RecordingDrawer plain;
  EXPECT_TRUE(m_Control->PaintBackground(plain));
  EXPECT_TRUE(plain.m_Fills.empty()) << "not inverted: nothing";
  m_Control->m_ControlType = MControlType::Static;
  EXPECT_TRUE(m_Control->PaintBackground(plain));
  EXPECT_TRUE(plain.m_Fills.empty());
  // Still one in total: the earlier calls without a background never reached the style, yet
  // PaintBackground returned true for them too.
  EXPECT_EQ(m_Style.backgrounds, 1) << "types with a background are the style's";
}

TEST_F(ContentControl, CollapsedInvertedEmptyControlFillsItsCollapsedStrip) {
  m_Control->m_ControlType = MControlType::Empty;
  m_Control->SetControlFlag(MControlFlag::kColorInversion, true);
  m_Control->m_Size = MVector2DT<int>(40, 30);
  m_Control->SetCollapsed(MTypeStorage<char, char>(char(1)));
  // Checked first because an expanded control would be filled at its full 40 by 30 size, making
  // the rectangles below meaningless.
  ASSERT_TRUE(m_Control->IsCollapsed());
  // The control is 40 wide. A collapsed width of 60 wins and ends at 59; a collapsed width of 20
  // loses, so the strip ends at 39. The height is 8 in both, so the bottom is 7.
  for (const auto& [collapsed, right] : {std::pair{MVector2DT<int>(60, 8), 59}, std::pair{MVector2DT<int>(20, 8), 39}}) {
    m_Control->m_CollapsedSize = collapsed;
    RecordingDrawer drawer;
    m_Control->PaintBackground(drawer);
    ASSERT_EQ(drawer.m_Fills.size(), 1u);
    EXPECT_EQ(drawer.m_Fills[0].rect, MRectT<int>(0, 0, right, 7)) << "the wider width, the collapsed height";
  }
}

// ---- Painting -------------------------------------------------------------------------------

TEST_F(ContentControl, PaintingStaysInsideTheClientAreaAndTheClip) {
  m_Control->m_ClientRect = MRectT<int>(10, 10, 59, 29);
  m_Control->m_ContentAlpha = 128;
  RecordingDrawer outside;
  // The clip starts at 70, right of the client area's last column 59, so nothing overlaps and no
  // text may be drawn. The clip must still be unchanged afterwards.
  outside.m_Clip = MRectT<int>(70, 0, 99, 99);
  m_Control->Paint(outside);
  EXPECT_TRUE(outside.m_Texts.empty());
  EXPECT_EQ(outside.m_Clip, MRectT<int>(70, 0, 99, 99));

  RecordingDrawer drawer;
  drawer.m_Clip = MRectT<int>(0, 0, 39, 99);
  m_Control->Paint(drawer);
  ASSERT_EQ(drawer.m_Texts.size(), 1u);
  EXPECT_EQ(drawer.m_Texts[0], "abc");
  // The overlap takes the inner edge on each side: left 10 over 0, top 10 over 0, right 39 over
  // 59, bottom 29 over 99.
  EXPECT_EQ(drawer.m_TextClips[0], MRectT<int>(10, 10, 39, 29)) << "client area within the clip";
  EXPECT_EQ(drawer.m_TextAlpha, 128) << "the content alpha";
  EXPECT_EQ(drawer.m_Clip, MRectT<int>(0, 0, 39, 99)) << "the clip is given back";
}

// ---- Change notification --------------------------------------------------------------------

std::vector<std::string> g_FatalTexts;
// The observer is a plain function with no object to hold results, so it writes to a list shared
// by the whole file, which a test must clear before use.
void RecordFatal(const MStringT<60>& text) { g_FatalTexts.push_back(Text(text)); }

// Each handler counts before it throws, so the total shows how many were entered, not how many
// finished.
struct Handlers : MEventTarget {
  void Foreign(MOnNotifyParams&) {
    ++calls;
    throw std::runtime_error("foreign");
  }
  void Own(MOnNotifyParams&) {
    ++calls;
    throw MException(MStringT<60>(""), MStringT<60>("own"), 0);
  }
  void Count(MOnNotifyParams& params) {
    ++calls;
    sender = params.m_Sender;
  }
  int calls = 0;
  void* sender = nullptr;
};

TEST_F(ContentControl, ImmediateChangeReportsForeignExceptionsAsTheChangeAndGoesOn) {
  Handlers handlers;
  // The throwing handlers are added first, so the last one runs only if both exceptions are caught
  // per handler.
  m_Control->m_OnChange.Add(&handlers, &Handlers::Foreign);
  m_Control->m_OnChange.Add(&handlers, &Handlers::Own);
  m_Control->m_OnChange.Add(&handlers, &Handlers::Count);
  g_FatalTexts.clear();
  MFatalExceptionObserver previous = MSetFatalExceptionObserver(&RecordFatal);
  m_Control->ExecuteOnChangeImmediately();
  // The previous observer is put back before the checks, so a failing assertion that leaves the
  // test early can't leave the recorder installed for later tests.
  MSetFatalExceptionObserver(previous);
  EXPECT_EQ(handlers.calls, 3) << "every handler runs, in order";
  // The pointer is converted to the base class before void*, because a void* comparison makes no
  // adjustment between a derived object and its base.
  EXPECT_EQ(handlers.sender, static_cast<void*>(static_cast<MControl*>(m_Control)));
  ASSERT_EQ(g_FatalTexts.size(), 1u) << "the MException is dropped";
  // The report names the notification that was running; the exception's own text, "foreign", does
  // not appear in it.
  EXPECT_EQ(g_FatalTexts[0], "SYSTEM EXCEPTION! ExecuteOnChange");
}

}  // namespace
