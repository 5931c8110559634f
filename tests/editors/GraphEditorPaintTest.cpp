// The graph editor's painting (axes, labels, grid, graph order, cursor lines and texts, the
// zoom rectangle) and the line, areas and array graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "editors/MAreasGraph.h"
#include "editors/MArrayGraph.h"
#include "editors/MAxisRenderer.h"
#include "editors/MGraphEditor.h"
#include "editors/MLineGraph.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "platform/runloop/RunLoop.h"
#include "params/MValueFrequency.h"
#include "styles/MPlainStyle.h"
#include "support/FixedFont.h"

namespace {

using Text = MStringT<60>;
using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;

// The buffer is read as a C string, so its bytes must end in a zero. The std::string is built
// while b is still alive, so nothing points into the buffer after the return.
std::string Utf8(const Text& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// The style of the editor's window: a "shape" colour, the default graph metrics, the
// fixed font and a GUI scale.
struct PaintStyle : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  // Every index but Blue gets the same shape colour, so an expected colour in a test can be worked
  // out from shape alone.
  MColor GetColor(MStdColor::Enum index, MControl*, MControlState::Set) override {
    return index == MStdColor::Blue ? blue : shape;
  }
  // The three alphas differ so that a test can tell lines apart by alpha: on an opaque shape, 140
  // is an axis line or label, 70 a grid line and 35 a minor one. Changing one of them breaks the
  // tests that sort lines this way.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    switch (metric) {
      case MStyleMetrics::GraphUnitsAlpha: return 140;
      case MStyleMetrics::GraphGridAlpha: return 70;
      case MStyleMetrics::GraphGridSmallAlpha: return 35;
      default: return 0;
    }
  }
  int ConvertStandardX(int value) override { return Convert(value); }
  int ConvertStandardY(int value) override { return Convert(value); }
  // A scale within 0.01 of 1 leaves the value as it is; any other scale multiplies and rounds to
  // the nearest integer. At scale 2, a distance of 8 becomes 16.
  int Convert(int value) const { return std::fabs(scale - 1) >= 0.01 ? static_cast<int>(std::lround(value * scale)) : value; }
  FixedFont font;
  MColor shape{40, 40, 40, 255};
  MColor blue{0, 0, 255, 255};
  double scale = 1.0;
};

// Records what is drawn, in order; colours, fonts and scaling come from the style.
struct Recorder : MDrawer {
  // One drawing call. Fields that a kind doesn't use keep their defaults, so flags means alignment
  // bits for a text, the line width for a float line and 0 for the rest.
  struct Op {
    char kind = 0;  // 'l' line, 'f' float line, 'F' fill, 'R' rectangle, 'T' text, 'P' polygon
    Rect rect;  // a line's ends as (from.x, from.y, to.x, to.y)
    MColor colour;
    std::string text;
    int flags = 0;
    // The exact start x of a float line, kept because rect holds that position cut to an integer.
    double fx = 0;
    std::vector<Point> points;
  };
  static Op Make(char kind, Rect rect, MColor colour, std::string text = std::string()) {
    Op op;
    op.kind = kind, op.rect = rect, op.colour = colour, op.text = std::move(text);
    return op;
  }
  // Keeps a reference to the style, so the style must outlive the recorder. Changes a test makes
  // to the style between two paints take effect at once.
  explicit Recorder(PaintStyle& s) : MDrawer(nullptr, Point(0, 0), Point(2000, 2000)), style(s) {}
  MFont* GetFont(MStdFont::Enum) override { return &style.font; }
  MColor GetColor(MStdColor::Enum index) override { return style.GetColor(index, nullptr, MControlState::Set()); }
  int ConvertStandardX(int v) override { return style.Convert(v); }
  int ConvertStandardY(int v) override { return style.Convert(v); }
  MRectT<int> GetClipRect() const override { return clip; }
  void SetClipRect(const MRectT<int>& rect) override { clip = rect; }
  void Line(const Point& a, const Point& b, const MLineParams& p) override {
    ops.push_back(Make('l', Rect(a.x, a.y, b.x, b.y), p.m_Color));
  }
  void LineF(const MVector2DT<double>& a, const MVector2DT<double>& b, const MLineParams& p) override {
    // The int casts cut off the fraction, so a test of the exact position has to use fx rather
    // than rect.
    Op op = Make('f', Rect(int(a.x), int(a.y), int(b.x), int(b.y)), p.m_Color);
    op.fx = a.x;
    op.flags = p.m_Width;
    ops.push_back(op);
  }
  void FillRectangle(Rect r, MColor c, MColorOp::Enum) override { ops.push_back(Make('F', r, c)); }
  void Rectangle(Rect r, MColor c, MColorOp::Enum) override { ops.push_back(Make('R', r, c)); }
  void AlignedTextOutCore(MFont&, Rect r, const Text& text, MSet<char> flags, MColor c, MColorOp::Enum) override {
    Op op = Make('T', r, c, Utf8(text));
    op.flags = flags.GetBits();
    ops.push_back(op);
  }
  void FillPolygon(IntPolygon& polygon, MColor c, MColorOp::Enum, const Point&) override {
    Op op = Make('P', Rect(), c);
    // The points are copied one by one, so the record doesn't depend on what the caller does with
    // its polygon after this call.
    for (int i = 0; i < polygon.m_Points.GetCount(); ++i) op.points.push_back(polygon.m_Points[i]);
    ops.push_back(op);
  }
  // Returns copies in drawing order. A test can therefore hold on to the result while the next
  // Paint() of the fixture empties ops.
  std::vector<Op> Of(char kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  // Vertical lines spanning rows top .. bottom.
  std::vector<Op> Columns(int top, int bottom) const {
    // Both ends must match exactly, and float lines are left out because they are recorded as 'f'.
    // A vertical axis line with the same span does count, so a test that turns axis lines on has
    // to sort it out by its alpha.
    std::vector<Op> out;
    for (const Op& op : Of('l'))
      if (op.rect.left == op.rect.right && op.rect.top == top && op.rect.bottom == bottom) out.push_back(op);
    return out;
  }
  PaintStyle& style;
  Rect clip{0, 0, 1999, 1999};
  std::vector<Op> ops;
};

bool Same(MColor a, MColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
::testing::AssertionResult Colour(MColor actual, MColor expected) {
  // The failure message casts the channels to int so that they print as numbers and not as
  // characters.
  if (Same(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
                                       << int(actual.a);
}

class Painting : public ::testing::Test {
 protected:
  // The style is attached before the editor is created in the window. The field is set last, so
  // its edges are the ones given here whatever ActualiseState does before.
  Painting() {
    m_Window.m_Style = &m_Style;
    m_Editor = new MGraphEditor(m_Window, Text("Graph"));  // owned by the window
    m_Editor->m_ClientRect = Rect(0, 0, 700, 260);
    m_Editor->ActualiseState();
    SetField(40, 5, 639, 205);  // 600 x 201 pixels
  }
  // Edges are inclusive: 40 to 639 is 600 pixels and 5 to 205 is 201. A right edge one less than
  // the left makes the field empty.
  void SetField(int left, int top, int right, int bottom) {
    m_Editor->m_FieldLeft = left, m_Editor->m_FieldTop = top, m_Editor->m_FieldRight = right,
    m_Editor->m_FieldBottom = bottom;
  }
  // Starts each paint with an empty record. Tests that paint a graph directly, or call the
  // editor's text painting themselves, have to clear ops on their own.
  void Paint() {
    m_Drawer.ops.clear();
    m_Editor->Paint(m_Drawer);
  }
  MGraphEditor& E() { return *m_Editor; }

  // The order of these members matters. The window and the recorder both refer to the style, so it
  // is declared first and destroyed last; the editor goes with the window while the style is still
  // there.
  PaintStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  MGraphEditor* m_Editor;
  Recorder m_Drawer{m_Style};
};

// ---- Axes and grid --------------------------------------------------------------------------------------

TEST_F(Painting, FallbackXAxisLabelsAndGridFollowTheFieldWidth) {
  // Labels stand 60 pixels apart: 600 / 60 gives 10 parts and 9 labels between the ends, 300 / 60
  // gives 5 parts and 4 labels. Lines stand 7.5 pixels apart, with each fourth one a grid line: 80
  // parts give 79 lines, 19 of them grid and 60 minor; 40 parts give 39, split into 9 and 30.
  struct Case {
    int right, middleLabels, grid, minor;
  } cases[] = {{639, 9, 19, 60}, {339, 4, 9, 30}};
  for (const Case& c : cases) {
    SetField(40, 5, c.right, 205);
    E().m_Options = MGraphEditor::kLabelsX | MGraphEditor::kGridX;
    Paint();
    const std::vector<Recorder::Op> texts = m_Drawer.Of('T');
    // The two end labels are drawn before the middle ones, so texts[2] is the first label inside
    // the axis.
    ASSERT_EQ(texts.size(), size_t(2 + c.middleLabels)) << c.right;
    EXPECT_EQ(texts[0].text, "0.00%");
    EXPECT_EQ(texts[1].text, "100.0%");
    EXPECT_EQ(texts[1].flags & 0x2, 0x2);  // the right end right-aligned
    // For both widths the first middle label is centred at 40 + 60 = 100, with a box of 60 pixels
    // to either side. It reaches from the row under the field, 206, to the bottom of the client
    // rectangle, 260.
    EXPECT_EQ(texts[2].rect, Rect(40 + (c.right - 39) / (c.middleLabels + 1) - 60, 206, 40 + (c.right - 39) / (c.middleLabels + 1) + 60, 260));
    int grid = 0, minor = 0;
    // Grid lines take the contrast of shape and not shape itself: (40, 40, 40) is scaled up to
    // (255, 255, 255).
    const MColor gridColour = m_Editor->Contrast(m_Style.shape);
    for (const Recorder::Op& line : m_Drawer.Columns(5, 205)) {
      (line.colour.a == 70 ? grid : minor)++;
      EXPECT_EQ(line.colour.r, gridColour.r);
    }
    EXPECT_EQ(grid, c.grid);
    EXPECT_EQ(minor, c.minor);
    // Fallback lines give nothing to snap to.
    EXPECT_DOUBLE_EQ(E().SnapToGridX(0.37), 0.37);
  }
}

TEST_F(Painting, ColoursComeFromShapeAndTheMetricsUnlessOverridden) {
  // The alpha of shape is multiplied by the metric and the result cut down. With 200 that gives
  // 200 x 140 / 255 = 109 for axis and labels, 54 for the grid and 27 for minor lines. The grid
  // colour is the contrast of shape, where 60 x 255 / 100 = 153.
  m_Style.shape = MColor(0, 60, 100, 200);
  E().m_Options = MGraphEditor::kLabelsX | MGraphEditor::kGridX | MGraphEditor::kAxisLines;
  Paint();
  const std::vector<Recorder::Op> lines = m_Drawer.Of('l');
  // The two axis lines come first, so line k of the grid is at index k + 1.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(Colour(lines[0].colour, MColor(0, 60, 100, 109)));  // the axis line
  EXPECT_TRUE(Colour(m_Drawer.Of('T')[0].colour, MColor(0, 60, 100, 109)));
  EXPECT_TRUE(Colour(lines[2].colour, MColor(0, 153, 255, 27)));  // k = 1: minor
  EXPECT_TRUE(Colour(lines[5].colour, MColor(0, 153, 255, 54)));  // k = 4: grid

  // Set colours are taken as they are: no contrast and no metric alpha is applied. Minor lines get
  // half the alpha of the grid colour, so 200 becomes 100.
  E().m_GridColor = MColor(10, 20, 30, 200);
  E().m_AxisColor = MColor(1, 2, 3, 50);
  Paint();
  const std::vector<Recorder::Op> again = m_Drawer.Of('l');
  EXPECT_TRUE(Colour(again[0].colour, MColor(1, 2, 3, 50)));
  EXPECT_TRUE(Colour(again[2].colour, MColor(10, 20, 30, 100)));
  EXPECT_TRUE(Colour(again[5].colour, MColor(10, 20, 30, 200)));
}

// The brightest channel decides. Up to 127 all channels are scaled so that it reaches 255, as in 1
// x 255 / 127 = 2; from 128 on the result is black. Pure black has nothing to scale and becomes
// white. Alpha passes through unchanged in all four cases.
TEST(GraphContrast, ScalesDarkColoursUpAndTurnsLightOnesBlack) {
  struct Case {
    MColor in, out;
  } cases[] = {{MColor(0, 0, 0, 9), MColor(255, 255, 255, 9)},
               {MColor(0, 60, 100, 200), MColor(0, 153, 255, 200)},
               {MColor(127, 1, 0, 5), MColor(255, 2, 0, 5)},
               {MColor(128, 0, 0, 255), MColor(0, 0, 0, 255)}};
  for (const Case& c : cases) EXPECT_TRUE(Colour(MGraphEditor::Contrast(c.in), c.out));
}

// Labels at given pixels and whole-axis values, with optional ticks.
struct FixedRenderer : MAxisRenderer {
  // Hands the editor a fixed set of labels and ticks, so that the expected lines don't depend on a
  // real renderer's choice of steps. A refusal returns before anything is added to the result, and
  // the editor then draws its fallback axis.
  bool Process(MDrawer&, const MRectT<int>&, MOrientation::Enum, Result& result, Params& params, double, double,
               MStdFont::Enum) override {
    ++calls;
    // Kept for the tests: the editor passes 0 when just the grid is wanted and 1 when labels are
    // to be painted.
    measure = params.m_Measure;
    if (!accept) return false;
    // pixels and values run in parallel, with values[i] standing at pixels[i]. The loop goes by
    // the length of pixels, so values must be at least as long.
    for (size_t i = 0; i < pixels.size(); ++i) {
      auto* item = new Item;
      item->m_Content = MContent(Text("L"), MSet<char>{3, 4});
      item->m_Position = pixels[i];
      item->m_Value = values[i];
      item->m_Rect = Rect(int(pixels[i]) - 5, 210, int(pixels[i]) + 5, 220);
      result.m_Labels.Add(item);
    }
    for (const Tick& tick : ticks) result.m_Ticks.Add(tick);
    return true;
  }
  // The half pixel in 100.5 checks the conversion to a column: the grid line is expected at 100,
  // not at 101.
  std::vector<double> pixels{100.5, 300, 500}, values{0.1, 0.5, 0.9};
  std::vector<Tick> ticks;
  bool accept = true;
  int calls = 0, measure = -1;
};

// With axis lines on, the first and last labels get no grid line, which leaves 300 alone; without
// them all three labels do. The minor lines are the same in both cases.
TEST_F(Painting, RendererGridLinesStandAtTheLabelsAndFillTheSnapList) {
  FixedRenderer renderer;
  E().m_XRenderer = &renderer;
  struct Case {
    uint32_t axisLines;
    std::vector<int> major;
  } cases[] = {{MGraphEditor::kAxisLines, {300}}, {0, {100, 300, 500}}};
  for (const Case& c : cases) {
    E().m_Options = MGraphEditor::kGridX | c.axisLines;
    Paint();
    std::vector<int> major;
    int minor = 0;
    for (const Recorder::Op& line : m_Drawer.Columns(5, 205)) {
      // The axis line spans the same rows as the grid lines, so Columns() returns it too and it
      // has to be skipped before counting.
      if (line.colour.a == 140) continue;  // the axis line
      if (line.colour.a == 70) major.push_back(line.rect.left);
      else ++minor;
    }
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, 6);  // no ticks: 3 lines between each two labels
    EXPECT_EQ(renderer.measure, 0);
  }
  // Snapping works on what this paint drew: labels and the minor values between them.
  EXPECT_DOUBLE_EQ(E().SnapToGridX(0.48), 0.5);
  // The values between 0.1 and 0.5 are 0.2, 0.3 and 0.4, and 0.26 is nearer to 0.3 (0.04 away)
  // than to 0.2 (0.06 away).
  EXPECT_DOUBLE_EQ(E().SnapToGridX(0.26), 0.3);

  // Ticks from the renderer replace the interpolated minor lines. The options are still those of
  // the last case, without axis lines, so every column that isn't a grid line is a minor one.
  renderer.ticks = {{150, 0.2}, {450, 0.8}};
  Paint();
  std::vector<int> minor;
  for (const Recorder::Op& line : m_Drawer.Columns(5, 205))
    if (line.colour.a != 70) minor.push_back(line.rect.left);
  EXPECT_EQ(minor, (std::vector<int>{150, 450}));
  EXPECT_DOUBLE_EQ(E().SnapToGridX(0.76), 0.8);

  // After a refusal the fallback grid comes back, 19 + 60 = 79 lines, and the snap values of the
  // earlier paint must be gone: 0.76 is returned as it came in instead of moving to 0.8.
  renderer.accept = false;
  Paint();
  EXPECT_EQ(m_Drawer.Columns(5, 205).size(), 79u);  // the fallback's grid
  EXPECT_DOUBLE_EQ(E().SnapToGridX(0.76), 0.76);
  // The renderer is a local of the test while the editor lives on until the fixture is destroyed,
  // so the pointer is cleared before the renderer goes out of scope.
  E().m_XRenderer = nullptr;
}

TEST_F(Painting, RendererLabelsPaintInTheLabelColour) {
  FixedRenderer renderer;
  E().m_XRenderer = &renderer;
  E().m_Options = MGraphEditor::kLabelsX;
  Paint();
  const std::vector<Recorder::Op> texts = m_Drawer.Of('T');
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].text, "L");
  EXPECT_TRUE(Colour(texts[1].colour, MColor(40, 40, 40, 140)));
  EXPECT_EQ(renderer.measure, 1);
  E().m_XRenderer = nullptr;
}

// ---- Order, cursor lines and texts --------------------------------------------------------------------

struct OrderGraph : MGraph {
  // The log is held by reference and shared by several graphs, which is what puts their paints
  // into one sequence.
  OrderGraph(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
  void Paint(MGraphEditor& editor, MDrawer& drawer) override {
    log.push_back(name);
    // A graph hands its text to the editor during its own paint. Alpha 0 in the colour leaves the
    // choice of colour to the editor.
    if (deferred) {
      Text text(deferred);
      editor.PaintCursorText(drawer, text, MColor(0, 0, 0, 0));
    }
  }
  std::vector<std::string>& log;
  const char* name;
  const char* deferred = nullptr;
};

struct PaintLog : MEventTarget {
  void OnPaint(MOnNotifyParams&) { log->push_back("OnPaint"); }
  // Has no default value and must be set before the first paint, since OnPaint uses it unchecked.
  std::vector<std::string>* log;
};

TEST_F(Painting, GraphsPaintLastFirstOnTopAfterwardsOverlaysNever) {
  // EnableGPU is static and outlives this test, so its old value is put back at the end. The
  // checks in between are EXPECTs, which carry on after a failure; an ASSERT would return early
  // and skip both the restore and the RemoveGraph calls.
  const int previousGPU = MWindows::EnableGPU;
  MWindows::EnableGPU = 0;
  std::vector<std::string> log;
  PaintLog handler;
  handler.log = &log;
  E().m_OnPaint.Add(&handler, &PaintLog::OnPaint);
  OrderGraph a(log, "a"), top(log, "top"), b(log, "b"), overlay(log, "overlay"), hidden(log, "hidden");
  top.m_Flags |= MGraph::kOnTop;
  overlay.m_Flags |= MGraph::kOverlay;
  hidden.SetVisible(false);
  // The order of adding is a, top, b, so painting backwards gives b before a. top is held back
  // until the others are done, and the overlay and the hidden graph don't appear in the log at
  // all.
  for (MGraph* g : std::initializer_list<MGraph*>{&a, &top, &b, &overlay, &hidden}) E().AddGraph(*g, 0);
  E().m_Options = MGraphEditor::kAxisLines;
  Paint();
  EXPECT_EQ(log, (std::vector<std::string>{"OnPaint", "b", "a", "top"}));

  log.clear();
  // The right edge lies one left of the left edge, so there is no column to paint. The editor then
  // does nothing at all: even the OnPaint notification is left out.
  SetField(40, 5, 39, 205);  // empty
  Paint();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(m_Drawer.ops.empty());
  // The graphs are locals and the editor outlives them, so they are taken out before they are
  // destroyed.
  for (MGraph* g : std::initializer_list<MGraph*>{&a, &top, &b, &overlay, &hidden}) E().RemoveGraph(*g);
  MWindows::EnableGPU = previousGPU;
}

// Without a native window the pointer reads (0, 0): a field at the origin holds it.
TEST_F(Painting, CursorLinesCrossThePointerInShapeAtReducedAlpha) {
  // The field has to include (0, 0), where the pointer reads. The lines cross the whole field
  // through that point, and alpha falls from 200 to 62 while the other channels stay as in shape.
  SetField(0, 0, 300, 200);
  m_Style.shape = MColor(10, 20, 30, 200);
  E().m_Options = MGraphEditor::kCursorLineX | MGraphEditor::kCursorLineY;
  Paint();
  const std::vector<Recorder::Op> lines = m_Drawer.Of('l');
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rect, Rect(0, 0, 300, 0));  // horizontal first
  EXPECT_EQ(lines[1].rect, Rect(0, 0, 0, 200));
  EXPECT_TRUE(Colour(lines[1].colour, MColor(10, 20, 30, 62)));
}

TEST_F(Painting, ADeferredCursorTextReplacesThePositionReadOut) {
  SetField(0, 0, 300, 200);
  std::vector<std::string> log;
  OrderGraph graph(log, "g");
  E().AddGraph(graph, 0);
  E().m_Options = MGraphEditor::kCursorText;
  Paint();
  std::vector<Recorder::Op> texts = m_Drawer.Of('T');
  ASSERT_EQ(texts.size(), 1u);
  // The pointer is in the top left corner. x counts from the left and gives 0 %, y counts from the
  // bottom and gives 100 %.
  EXPECT_EQ(texts[0].text, "0.00%\n100.0%");
  // One text is still drawn after this, so the graph's text takes the place of the position
  // instead of being added to it. Six characters of 7 pixels make the width of 42 used below.
  graph.deferred = "440 Hz";
  Paint();
  texts = m_Drawer.Of('T');
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "440 Hz");
  // Next to the pointer: 20 pixels right of and below it, the box w + 4 by h + 4.
  EXPECT_EQ(m_Drawer.Of('R')[0].rect, Rect(20, 20, 20 + 42 + 3, 20 + 12 + 3));
  E().RemoveGraph(graph);
}

TEST_F(Painting, TheCursorTextBoxFlipsBeforeTheFieldsEdges) {
  SetField(0, 0, 300, 200);
  m_Style.shape = MColor(0, 60, 100, 255);
  Text text("abcd");  // 28 x 12
  // The position is set by hand and the painting called directly, because a pointer at (0, 0)
  // would never come near the right or bottom edge.
  E().m_CursorPosition = Point(290, 195);
  E().PaintCursorTextImmediately(m_Drawer, text, MColor(0, 0, 0, 0), Point(MGraphEditor::kNextToPointer, 0));
  const Recorder::Op outline = m_Drawer.Of('R')[0];
  // To the right the box would start at 290 + 20 = 310, beyond the field's edge at 300, so it
  // moves to the left of the pointer and starts at 237. In the same way its top goes above the
  // pointer, to 158.
  EXPECT_EQ(outline.rect.left, 290 - 28 - 20 - 5);
  EXPECT_EQ(outline.rect.top, 195 - 12 - 20 - 5);
  // Alpha 0: the contrast of shape; the background the grey of that colour's contrast.
  const Recorder::Op written = m_Drawer.Of('T')[0];
  EXPECT_TRUE(Colour(written.colour, MColor(0, 153, 255, 255)));
  EXPECT_TRUE(Colour(outline.colour, MColor(0, 0, 0, 255)));
  // The text keeps 2 pixels from the outline on all four sides, which is where the extra 4 in the
  // box's width and height come from.
  EXPECT_EQ(written.rect, Rect(outline.rect.left + 2, outline.rect.top + 2, outline.rect.right - 2, outline.rect.bottom - 2));
  EXPECT_EQ(m_Drawer.Of('F')[0].colour.a, (255 * 100 + 100) / 256);

  // At a given position there is no offset.
  m_Drawer.ops.clear();
  // The box begins exactly at the given point. Edges are inclusive, so 10 to 41 holds the 28
  // pixels of text plus 4.
  E().PaintCursorTextImmediately(m_Drawer, text, MColor(1, 2, 3, 255), Point(10, 10));
  EXPECT_EQ(m_Drawer.Of('R')[0].rect, Rect(10, 10, 10 + 31, 10 + 15));
}

TEST_F(Painting, TheZoomRectangleIsASelectionInBlue) {
  SetField(0, 0, 400, 200);
  m_Style.blue = MColor(0, 0, 250, 255);
  E().m_Options = MGraphEditor::kZoomRectangle;
  // The corners are given with X1 right of X2, as after a drag to the left. They have to be sorted
  // before drawing: 0.25 and 0.5 of 400 give 100 and 200, and the rows are 50 and 150 of 200.
  E().m_SelectionX1 = 0.5, E().m_SelectionY1 = 0.25, E().m_SelectionX2 = 0.25, E().m_SelectionY2 = 0.75;
  Paint();
  const std::vector<Recorder::Op> fills = m_Drawer.Of('F'), outlines = m_Drawer.Of('R');
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(fills[0].rect, Rect(100, 50, 200, 150));
  EXPECT_TRUE(Colour(fills[0].colour, MColor(0, 0, 250, 50)));
  EXPECT_TRUE(Colour(outlines[0].colour, MColor(0, 0, 250, 255)));
}

// ---- Line graphs ----------------------------------------------------------------------------------------

class Lines : public Painting {
 protected:
  // The field is 400 pixels wide from x = 0, so a value v stands at 400 x v and the starting 0.25
  // at pixel 100. Actualise comes after the value is set and the line is added; the tests below
  // rely on that position for hits and drags.
  Lines() {
    SetField(0, 10, 400, 210);
    E().m_Options = 0;
    m_Line.m_Value = &m_Value;
    E().AddGraph(m_Line, 0);
    m_Line.Actualise(E());
  }
  // m_Line is destroyed before the members of Painting, so it has to leave the editor here, while
  // both still exist.
  ~Lines() override { E().RemoveGraph(m_Line); }
  int Send(int kind, Point at, uint8_t keys = 0) {
    // E is also a method of the fixture, but a name in front of :: is looked up among types and
    // namespaces, so this finds the alias for MSystemEventParams.
    E::Kind k = static_cast<E::Kind>(kind);
    MSystemEventParams event;
    event.m_Kind = k;
    event.m_X = at.x;
    event.m_Y = at.y;
    event.m_KeyState = keys;
    return m_Line.Event(E(), event);
  }
  // Declared before the line that points to it, so it is destroyed after it.
  MValueDouble m_Value{MTypeStorage<double, double>(0.25), 0.0, 1.0};
  MLineGraphVertical m_Line;
};

TEST_F(Lines, AVerticalLineStandsAtItsValueAndNothingWithoutOne) {
  Paint();
  const std::vector<Recorder::Op> lines = m_Drawer.Of('f');
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].fx, 100);
  EXPECT_EQ(lines[0].rect.top, 10);
  EXPECT_EQ(lines[0].rect.bottom, 210);
  EXPECT_EQ(lines[0].flags, 1);
  // 255 x 0.9 = 229.5, and the fraction is cut off.
  EXPECT_EQ(lines[0].colour.a, 229);  // 255 x 0.9

  // A line without a value is allowed: it draws nothing, leaves events unhandled and offers no
  // cursor, even at the pixel where it stood before.
  m_Line.m_Value = nullptr;
  Paint();
  EXPECT_TRUE(m_Drawer.Of('f').empty());
  EXPECT_EQ(Send(E::kButtonPress, Point(100, 50)), 0);
  EXPECT_EQ(m_Line.GetCursor(E(), Point(100, 50), nullptr), -1);
}

TEST_F(Lines, PressesGrabWithinEightScaledPixels) {
  // The reach of 8 pixels goes through the style's scale and becomes 16. A press 12 pixels away on
  // either side takes hold, while one at exactly 16 does not, so the limit itself is outside.
  m_Style.scale = 2;
  struct Case {
    int distance, handled;
  } cases[] = {{12, 1}, {-12, 1}, {16, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Send(E::kButtonPress, Point(100 + c.distance, 50)), c.handled) << c.distance;
    EXPECT_EQ(m_Line.m_DragContact, c.handled ? 0 : -1);
    // Ends the drag of this case, so that the next press starts from an idle line.
    Send(E::kButtonRelease, Point(0, 0));
  }
}

TEST_F(Lines, DragsMoveTheValueFineWithCtrlAndStopAtTheRange) {
  int changes = 0;
  struct Counter : MEventTarget {
    void On(MOnNotifyParams&) { ++*count; }
    int* count;
  } counter;
  counter.count = &changes;
  m_Line.m_OnChange.Add(&counter, &Counter::On);

  ASSERT_EQ(Send(E::kButtonPress, Point(103, 50)), 1);
  // The distance from pointer to line at the press, 100 - 103. Plain moves add it back, so the
  // line doesn't jump under the pointer when grabbed off centre.
  EXPECT_EQ(m_Line.m_GrabOffset, -3);
  // Fine: 100 pixels add 0.02; without a native window the anchor follows the pointer.
  EXPECT_EQ(Send(E::kPointerMove, Point(203, 50), E::kCommandKey), 1);
  EXPECT_NEAR(m_Value.GetValue(), 0.27, 1e-12);
  EXPECT_EQ(m_Line.m_DragAnchor, Point(203, 50));
  // During a drag the cursor doesn't depend on the position: (0, 0) is far from the line and still
  // gives the drag's cursor.
  EXPECT_EQ(m_Line.GetCursor(E(), Point(0, 0), nullptr), MStdCursor::Hollow);
  // Plain: the line follows the pointer keeping the grab offset, within the range.
  Send(E::kPointerMove, Point(203, 50));
  // 203 - 3 = 200 of 400 pixels is 0.5. A plain move sets the value from the pointer's place, so
  // the earlier fine step leaves no trace in it.
  EXPECT_NEAR(m_Value.GetValue(), 0.5, 1e-12);
  EXPECT_EQ(m_Line.GetCursor(E(), Point(0, 0), nullptr), MStdCursor::ArrowLR);
  Send(E::kPointerMove, Point(900, 50));
  EXPECT_DOUBLE_EQ(m_Value.GetValue(), 1.0);
  // The three moves gave one notification each, including the one that was stopped at the end of
  // the range. The press gave none.
  EXPECT_EQ(changes, 3);
  // Another button's release keeps the drag, the left one ends it.
  EXPECT_EQ(Send(E::kRightButtonUp, Point(900, 50)), 0);
  EXPECT_EQ(m_Line.m_DragContact, 0);
  EXPECT_EQ(Send(E::kButtonRelease, Point(900, 50)), 1);
  EXPECT_EQ(m_Line.m_DragContact, -1);
  EXPECT_EQ(Send(E::kPointerMove, Point(100, 50)), 0);
  EXPECT_DOUBLE_EQ(m_Value.GetValue(), 1.0);
}

// With a native window the pointer is held at the anchor during a fine drag; in tablet
// mode it cannot be, and the anchor follows the pointer.
class LineWarp : public ::testing::Test {
 protected:
  // The order matters: the reference is taken before MWindows::Instance is used, and the main loop
  // and the screens are in place before Initialize. TearDown goes back in reverse.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }
  void TearDown() override {
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    // The test ends with tablet mode switched on. The flag is static, so it is cleared here for
    // the tests that follow.
    MWindows::EnableTabletMode = 0;
  }
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
};

TEST_F(LineWarp, AFineDragPutsThePointerBackUnlessInTabletMode) {
  PaintStyle style;
  MControl window(nullptr, Text("Window"));
  window.m_Style = &style;
  window.m_Size = Point(500, 300);
  window.SetControlFlag(MControlFlag::kFitFixedDimensions, false);
  window.CreateSystemWindow(Text("Caption"), 0, {0, 0}, window.m_Size, nullptr, 0);
  auto* editor = new MGraphEditor(window, Text("Graph"));
  editor->m_FieldLeft = 0, editor->m_FieldRight = 400, editor->m_FieldTop = 10, editor->m_FieldBottom = 210;
  MValueDouble value{MTypeStorage<double, double>(0.25), 0.0, 1.0};
  MLineGraphVertical line;
  line.m_Value = &value;
  editor->AddGraph(line, 0);
  line.Actualise(*editor);
  appkit::HeadlessWindowServer& server = m_System.GetServer();
  // The window's place on the screen.
  server.SetPointer({0, 0});
  // With the pointer at the screen's origin, its place within the window is the negative of the
  // window's position. Subtracting it from (0, 0) gives that position.
  const Point origin = Point(0, 0) - window.GetLocalCursorPos();
  for (const bool tablet : {false, true}) {
    MWindows::EnableTabletMode = tablet ? 1 : 0;
    // The value is reset and the warps counted again for each mode, since the server's list keeps
    // growing over both rounds.
    value.SetValue(0.25);
    const size_t warps = server.GetWarps().size();
    MSystemEventParams press;
    press.m_X = 100, press.m_Y = 50;
    ASSERT_EQ(line.Event(*editor, press), 1);
    // The window system pins the pointer where the first step finds it and puts it back
    // there on the next.
    for (const int x : {150, 200}) {
      // The server's pointer is moved along with each event, converted to screen coordinates, so
      // that both agree on where the pointer is.
      server.SetPointer({double(origin.x + x), double(origin.y + 50)});
      MSystemEventParams move;
      move.m_Kind = E::kPointerMove, move.m_X = x, move.m_Y = 50, move.m_KeyState = E::kCommandKey;
      line.Event(*editor, move);
    }
    EXPECT_NEAR(value.GetValue(), 0.27, 1e-12);  // 2 x 50 pixels
    EXPECT_EQ(line.m_DragAnchor, tablet ? Point(200, 50) : Point(150, 50)) << tablet;
    EXPECT_EQ(server.GetWarps().size(), warps + (tablet ? 0 : 1)) << tablet;
    MSystemEventParams release;
    release.m_Kind = E::kButtonRelease;
    line.Event(*editor, release);
  }
  // The line and its value are locals, so the line leaves the editor before they go out of scope.
  editor->RemoveGraph(line);
  m_System.SetMouseCapture(window, 0);
  window.DestroySystemWindow();
}

TEST_F(Lines, CursorsNameTheLinesDirection) {
  MLineGraphHorizontal horizontal;
  MValueDouble level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  horizontal.m_Value = &level;
  // This line is never added to the editor. Actualise alone gives it its place in the field, so
  // there is nothing to remove at the end.
  horizontal.Actualise(E());
  EXPECT_EQ(m_Line.GetCursor(E(), Point(104, 50), nullptr), MStdCursor::ArrowLR);
  EXPECT_EQ(m_Line.GetCursor(E(), Point(120, 50), nullptr), -1);
  EXPECT_EQ(horizontal.GetCursor(E(), Point(5, 112), nullptr), MStdCursor::ArrowUD);  // y = 110
  EXPECT_EQ(horizontal.GetCursor(E(), Point(5, 130), nullptr), -1);
  MSystemEventParams press;
  press.m_X = 5, press.m_Y = 112;
  ASSERT_EQ(horizontal.Event(E(), press), 1);
  MSystemEventParams move;
  move.m_Kind = E::kPointerMove, move.m_X = 5, move.m_Y = 62;
  // The grab offset is 110 - 112 = -2, so the line goes to 62 - 2 = 60, and (210 - 60) / 200 =
  // 0.75. Values grow upwards while pixels grow downwards.
  horizontal.Event(E(), move);
  EXPECT_NEAR(level.GetValue(), 0.75, 1e-12);  // 50 pixels up of 200
  EXPECT_EQ(horizontal.GetCursor(E(), Point(0, 0), nullptr), MStdCursor::ArrowUD);
}

TEST_F(Lines, TheDraggedValueIsTheCursorText) {
  E().SetXUnitCallback(MGraphEditor::NumberUnitNameCallback);
  // The press alone is enough, without a move: the next paint puts the value into the cursor text.
  // The paint after the release must clear it again, or the old value would stay on screen.
  Send(E::kButtonPress, Point(100, 50));
  Paint();
  EXPECT_EQ(Utf8(E().m_CursorText), "0.25");
  Send(E::kButtonRelease, Point(100, 50));
  Paint();
  EXPECT_TRUE(E().m_CursorText.IsEmpty());
}

// Values are the base 10 logarithm of the frequency, placed at (v - log10(20)) / 3. For 2000 Hz
// that is log10(100) / 3 = 2/3. Both directions clamp: 0 stands for 1 Hz and lands at 0, and a
// position of 1.5 gives 20 kHz.
TEST(LogFrequencyLine, MapsThreeDecadesFrom20Hz) {
  MLineGraphVerticalLogFrequency line;
  EXPECT_NEAR(line.PutValueInto01(std::log10(2000.0)), 2.0 / 3, 1e-12);
  EXPECT_NEAR(line.PutValueInto01(std::log10(200.0)), 1.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(line.PutValueInto01(0), 0);
  EXPECT_DOUBLE_EQ(line.PutValueInto01(9), 1);
  EXPECT_NEAR(line.GetValueFrom01(1.5), std::log10(20000.0), 1e-12);
  EXPECT_NEAR(line.GetValueFrom01(-1), std::log10(20.0), 1e-12);
  MGraphEditor editor;
  EXPECT_EQ(Utf8(line.GetValueText(editor, 3)), Utf8(MFREQUENCYTOSTRING(1000)));
}

TEST_F(Lines, LabelTextIsWhiteOnDarkAndBlackOnLightColours) {
  m_Line.m_Name = Text("Cut");
  // The choice goes by overall lightness and not by the brightest channel as in Contrast: green at
  // 200 still counts as dark and gets white text. The text has the same alpha as the line, 229.
  struct Case {
    MColor colour, text;
  } cases[] = {{MColor(0, 200, 0, 255), MColor(255, 255, 255, 229)},
               {MColor(255, 255, 0, 255), MColor(0, 0, 0, 229)},
               {MColor(200, 200, 200, 255), MColor(0, 0, 0, 229)},
               {MColor(20, 40, 160, 255), MColor(255, 255, 255, 229)}};
  for (const Case& c : cases) {
    m_Line.m_Color = c.colour;
    Paint();
    const std::vector<Recorder::Op> texts = m_Drawer.Of('T');
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Colour(texts[0].colour, c.text));
  }
  // Side 0, position 0: centred on the line at the top, the box grown by 2 and 1.
  const Rect box = m_Drawer.Of('F')[0].rect;
  // "Cut" is 21 x 12, which makes the box 87 to 113 across and 9 to 30 down.
  EXPECT_EQ(box, Rect(100 - 11 - 2, 10 - 1, 100 - 11 + 21 + 1 + 2, 10 + 12 + 7 + 1));
  // Pixel 92 is 8 away from the line, just out of its reach, so the hit can only come from the
  // label.
  EXPECT_EQ(m_Line.GetCursor(E(), Point(92, 15), nullptr), MStdCursor::ArrowLR);  // inside the label
  m_Line.m_Flags &= ~MGraph::kNameLabel;
  Paint();
  EXPECT_TRUE(m_Drawer.Of('T').empty());
  // Right and bottom lie before left and top, so the rectangle is empty and the place of the old
  // label no longer counts as a hit.
  EXPECT_EQ(m_Line.m_LabelRect, Rect(0, 0, -1, -1));
}

TEST_F(Lines, HorizontalLabelsAreTabsWithASlantedTip) {
  MLineGraphHorizontal line;
  MValueDouble level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  line.m_Value = &level;
  line.m_Name = Text("Gate");  // 28 x 12: W = 36, box height 15 (side +-1), A = 7
  line.Actualise(E());
  const int L = 0, R = 400, y = 110;
  using P = std::vector<Point>;
  struct Case {
    double position;
    int side;
    P points;
  } cases[] = {
      {0, -1, P{{L, y}, {L, y + 14}, {L + 35, y + 14}, {L + 35 + 7, y}}},
      {0, 1, P{{L, y - 14}, {L, y}, {L + 35 + 7, y}, {L + 35, y - 14}}},
      {1, 0, P{{R, 103}, {R, 116}, {R - 35, 116}, {R - 35 - 7, 109}, {R - 35, 103}}},
  };
  for (const Case& c : cases) {
    line.m_LabelPosition = c.position;
    line.m_LabelSide = static_cast<int8_t>(c.side);
    m_Drawer.ops.clear();
    // The line paints directly into the recorder, so the record holds its own drawing and nothing
    // of the editor's.
    line.Paint(E(), m_Drawer);
    const std::vector<Recorder::Op> polygons = m_Drawer.Of('P');
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].points, c.points) << c.position << " " << c.side;
  }
}

// ---- Areas and arrays -----------------------------------------------------------------------------------

class Areas : public Painting {
 protected:
  using Graph = MAreasGraphT<MValueFrequencyLog>;
  Areas() { SetField(0, 0, 300, 300); }
  // The area covers the whole frequency range and so the full width of the field, which leaves the
  // rows as the one thing that varies. row is the first row it covers and span how many.
  Graph::Item* Add(int row, int span, bool checked) {
    auto* item = new Graph::Item();
    item->row = row;
    item->height = span;
    item->SetCheck(checked ? 1 : 0);
    item->minimum.SetValue(MValueFrequencyLog::kLog20);
    item->maximum.SetValue(MValueFrequencyLog::kLog20000);
    m_Graph.m_Areas.Add(item);
    return item;
  }
  std::vector<Rect> Fills() {
    m_Drawer.ops.clear();
    m_Graph.Paint(E(), m_Drawer);
    std::vector<Rect> out;
    for (const Recorder::Op& op : m_Drawer.Of('F')) out.push_back(op.rect);
    return out;
  }
  Graph m_Graph;
};

TEST_F(Areas, FitRowsShareTheFieldHeightAmongTheCheckedRows) {
  // The unchecked area covers rows 0 to 4 but doesn't count, so the rows run from 1 up to but not
  // including 4. Rows 1 and 2 fill y = 100 to 300 and row 3 the 100 pixels above; counting from
  // the top mirrors this.
  Add(1, 2, true);
  Add(0, 5, false);
  Add(3, 1, true);
  // Rows 1 .. 4: three rows of 100 pixels from the bottom.
  EXPECT_EQ(Fills(), (std::vector<Rect>{Rect(0, 100, 300, 300), Rect(0, 0, 300, 100)}));
  m_Graph.m_FromTop = 1;
  EXPECT_EQ(Fills(), (std::vector<Rect>{Rect(0, 0, 300, 200), Rect(0, 200, 300, 300)}));
}

TEST_F(Areas, UncheckedOrHeightlessRowsDrawNothing) {
  Add(1, 2, false);
  EXPECT_TRUE(Fills().empty());
  // Checked areas spanning no row at all would make rows infinitely high.
  Add(2, 0, true);
  Add(2, 0, true);
  EXPECT_TRUE(Fills().empty());
  // Not just the fills: no outline or name may be drawn either.
  EXPECT_TRUE(m_Drawer.ops.empty());
}

TEST_F(Areas, FillOutlineAndNameFollowTheAreasColour) {
  Graph::Item* area = Add(0, 1, true);
  area->name = Text("Low end");
  area->color = MColor(0, 0, 0, 255);
  m_Drawer.ops.clear();
  m_Graph.Paint(E(), m_Drawer);
  ASSERT_EQ(m_Drawer.Of('F').size(), 1u);
  // The default fill factor 127 stays below half opacity: the outline is shape's.
  EXPECT_EQ(m_Drawer.Of('F')[0].colour.a, 127);
  EXPECT_TRUE(Colour(m_Drawer.Of('R')[0].colour, MColor(40, 40, 40, 255)));
  // A full fill gets an outline and name by the colour's luma (white on black).
  m_Graph.m_Alpha = 1.0;
  // The border has its own factor: 255 x 0.5 gives 127 for the outline, while the name keeps the
  // full 255.
  m_Graph.m_BorderAlpha = 0.5;
  m_Drawer.ops.clear();
  m_Graph.Paint(E(), m_Drawer);
  EXPECT_TRUE(Colour(m_Drawer.Of('R')[0].colour, MColor(255, 255, 255, 127)));
  const Recorder::Op name = m_Drawer.Of('T')[0];
  EXPECT_EQ(name.text, "Low end");
  EXPECT_TRUE(Colour(name.colour, MColor(255, 255, 255, 255)));
  // A narrow area breaks its name into lines that overflow sideways.
  area->maximum.SetValue(MValueFrequencyLog::kLog20 + 0.01);
  // With alpha 100 even a full fill factor stays below half opacity, so the outline goes back to
  // the colour of shape, still at the border's 127.
  area->color = MColor(255, 0, 0, 100);
  m_Drawer.ops.clear();
  m_Graph.Paint(E(), m_Drawer);
  const Recorder::Op narrow = m_Drawer.Of('T')[0];
  EXPECT_EQ(narrow.text, "Low\nend");
  // The text's rectangle starts far outside the field, so the words keep their full width although
  // the area is narrower than they are.
  EXPECT_EQ(narrow.rect.left, -999);
  EXPECT_TRUE(Colour(m_Drawer.Of('R')[0].colour, MColor(40, 40, 40, 127)));
}

TEST(ArrayGraph, CopiesRingsOldestFirst) {
  MArrayGraphFromListWithCopy graph;
  MStaticList<float> first, second;
  for (float v : {0.f, 1.f, 2.f, 3.f}) first.Add(v);
  for (float v : {5.f, 6.f}) second.Add(v);
  // The number is the index of the oldest element. Copying starts there and wraps round at the
  // end: from index 3 of 0, 1, 2, 3 comes 3, 0, 1, 2.
  graph.m_Sources[0] = {&first, 3};
  graph.m_Sources[1] = {&second, 1};
  graph.PreparePainting();
  EXPECT_EQ(graph.m_Copies[0], (std::vector<float>{3, 0, 1, 2}));
  EXPECT_EQ(graph.m_Copies[1], (std::vector<float>{6, 5}));
  // An empty first source empties its copy and leaves the second alone.
  MStaticList<float> empty;
  // Changed to show whether the second source is read again: a fresh copy would be 6, 9, but the
  // old 6, 5 has to remain.
  second[0] = 9;
  graph.m_Sources[0] = {&empty, 0};
  graph.PreparePainting();
  EXPECT_TRUE(graph.m_Copies[0].empty());
  EXPECT_EQ(graph.m_Copies[1], (std::vector<float>{6, 5}));

  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldRight = 100, editor.m_FieldTop = 0, editor.m_FieldBottom = 50;
  graph.m_MinX = 0, graph.m_MaxX = 10, graph.m_MinY = -1, graph.m_MaxY = 1;
  // The ranges and the field must be set before this call. Then 5 of 0 to 10 falls on pixel 50 of
  // 100, and the largest y value on the top row, 0.
  graph.Actualise(editor);
  EXPECT_EQ(graph.ValueToPixelX(5), 50);
  EXPECT_EQ(graph.ValueToPixelY(1), 0);
}

}  // namespace
