// The meter displays: the bar meter's ranges and segments, the classic and from-top meters
// with their panels, texts, resets and menu, the views' feeding and menus, and the time
// graphs' settings, histories, sweep marker and decibel guide line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "editors/MAxisRenderer.h"
#include "editors/MGraphEditor.h"
#include "editors/MLineGraph.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/meters/MBarMeter.h"
#include "gui/meters/MMeterClassic.h"
#include "gui/meters/MMeterViews.h"
#include "gui/meters/MTimeGraph.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "platform/appkit/InputEvent.h"

namespace {

using namespace widget_kit;
using Maximize = MMeters::MSourceSingleValueMultiChannelMaximize;

// The kit's style with a green bar colour, settable metrics and a vertical unit of
// yScale pixels; horizontal units are two pixels (the sweep marker is 10 wide).
struct MeterStyle : KitStyle {
  // The same opaque green for any bar, easy to tell from the red used above a threshold.
  MColor GetBarMeterColor(MBarMeter&) override { return MColor(0, 255, 0, 255); }
  // Metrics other than these two read as 0, so a test controls just the line size and the alpha.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::BarMeterLineSize) return lineSize;
    if (metric == MStyleMetrics::BarMeterAlpha) return alpha;
    return 0;
  }
  int ConvertStandardX(int value) override { return 2 * value; }
  int ConvertStandardY(int value) override { return yScale * value; }
  // Segment pitch in pixels, gap included. Values below 2 give a solid bar.
  int lineSize = 0;
  // 0 leaves the bar at its own alpha of 200; otherwise the low byte is used, so 0x180 counts as
  // 0x80.
  int alpha = 0;
  int yScale = 1;
};

// The software drawer, with its rectangle fills recorded (a gradient counts once).
struct Recorder : PixelDrawer {
  using PixelDrawer::PixelDrawer;
  // One recorded fill, with the rectangle as it was passed. Right and bottom are inclusive, so a
  // two-pixel segment has right - left equal to 1.
  struct Op {
    char kind;  // 'R' fill, 'G' gradient
    MRectT<int> rect;
    // Equal for a plain fill; the two ends for a gradient.
    MColor first, second;
  };
  // The base class may draw a gradient through this override. The flag keeps such inner fills out
  // of the list, while they still reach the bitmap.
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override {
    if (!inGradient) ops.push_back({'R', rect, colour, colour});
    PixelDrawer::FillRectangle(rect, colour, op);
  }
  void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                             MColorOp::Enum op) override {
    ops.push_back({'G', rect, first, second});
    // Has to be set before the base call and cleared after it, otherwise one gradient could be
    // counted several times.
    inGradient = true;
    PixelDrawer::FillRectangleGradient(rect, first, second, orientation, op);
    inGradient = false;
  }
  bool inGradient = false;
  std::vector<Op> ops;
};

// Compares the packed colour, so a difference in alpha fails as well.
bool Same(MColor a, MColor b) { return a.GetWord() == b.GetWord(); }

std::string Text(const MStringT<60>& s) { return Utf8(s); }

// A peak source that records what it is fed, and may offer no maximum.
struct RecordingSource : Maximize {
  void ProcessSamples(int channel, float* samples, int count) override {
    runs.push_back(count);
    // Keeps the last sample of the run; the check on count avoids reading before the buffer when a
    // run is empty.
    if (count > 0) values.push_back(samples[count - 1]);
    Maximize::ProcessSamples(channel, samples, count);
  }
  void ProcessChannels(float** channels, int count, int channelCount) override {
    // Records the count as it arrives from the view, which lets a test see how far the view has
    // cut it down.
    channelCounts.push_back(channelCount);
    Maximize::ProcessChannels(channels, count, channelCount);
  }
  // Lets a test take the maximum away and watch the menu entry disappear.
  bool IsMaxValueAvailable() override { return withMaximum; }
  std::vector<int> runs;
  std::vector<float> values;
  std::vector<int> channelCounts;
  bool withMaximum = true;
};
using RecordingView = MMeters::MViewMT<RecordingSource, MMeters::MMeterClassic, MMeters::MTimeGraphSingle>;

void Declare(MMeters::MView& view, MMeters& meters, const char* name) {
  // Has to come first: AddObjects hands over the source, meter and graph that are made here.
  view.CreateObjects(MStringT<60>(name), MStringT<60>(name));
  view.AddObjects(meters);
}

// n samples of v on every channel.
void Feed(MMeters::MSource& source, float v, int n = 480, int channels = 2) {
  // Every channel gets its own buffer, so processing one in place cannot change another.
  std::vector<std::vector<float>> data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), v));
  std::vector<float*> pointers;
  // Taken by reference: a copy of the vector would die at the end of the iteration and leave a
  // dangling pointer. data must not be resized after this.
  for (auto& d : data) pointers.push_back(d.data());
  source.ProcessChannels(pointers.data(), n, channels);
}

// Puts MeterStyle on the owner, so a test can change the line size or alpha between paints, and
// keeps the bitmap and recorder of the last Paint for inspection.
class MeterFixture : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    m_Owner->m_Style = &m_MeterStyle;
  }
  void TearDown() override {
    // Undone before the base teardown, the reverse of the order in SetUp.
    m_Owner->m_Style = nullptr;
    WidgetFixture::TearDown();
  }
  // Paints bar into a fresh recorder over a black bitmap of its size.
  Recorder& Paint(MBarMeter& bar) {
    // Right and bottom are inclusive, so the bitmap needs at least one pixel more than they say; 2
    // leaves one to spare. It is replaced first because the new recorder draws into it.
    m_Bitmap = BlackBitmap(Point(bar.m_ClientRect.right + 2, bar.m_ClientRect.bottom + 2));
    m_Recorder = std::make_unique<Recorder>(bar, m_MeterStyle, m_Bitmap);
    bar.Paint(*m_Recorder);
    // The reference holds until the next Paint, which replaces the recorder.
    return *m_Recorder;
  }
  // The recorded fills after the background.
  std::vector<Recorder::Op> RangeOps() {
    // Call this after Paint. It skips the first fill, the background, and so needs at least one
    // recorded entry.
    return std::vector<Recorder::Op>(m_Recorder->ops.begin() + 1, m_Recorder->ops.end());
  }
  // Clicks and menu requests queue their notifications. A test has to run this before it can see
  // their effect.
  void Run() { MEventProcessor::Global.ExecuteEvents(); }

  MeterStyle m_MeterStyle;
  MBitmap m_Bitmap{Point(1, 1)};
  std::unique_ptr<Recorder> m_Recorder;
};

// ---- Bar meter --------------------------------------------------------------------------------

struct StretchCase {
  const char* name;
  // Positions on a bar running from 0 to 1. A threshold of 5 lies beyond the bar, so nothing turns
  // red.
  double from, to, threshold;
  bool enabled;
  // Expected fills after the background: left, right and 'g' green / 'r' red.
  std::vector<std::pair<std::pair<int, int>, char>> fills;
};

TEST_F(MeterFixture, BarMeterRangesPaintTheirStretchesOnly) {
  // A horizontal client area 201 pixels wide from x = 5: one pixel per 1/200 of the range.
  const std::vector<StretchCase> cases = {
      {"split at the threshold", 0, 0.8, 0.5, true, {{{5, 105}, 'g'}, {{105, 165}, 'r'}}},
      {"below the threshold", 0, 0.4, 0.5, true, {{{5, 85}, 'g'}}},
      {"reversed by more than 1e-6", 0.6, 0.5, 0.5, true, {}},
      {"reversed within 1e-6", 0.3 + 5e-7, 0.3, 0.5, true, {{{65, 65}, 'g'}}},
      {"disabled", 0, 0.8, 0.5, false, {}},
      {"clamped to the bar", -1, 3, 5, true, {{{5, 205}, 'g'}}},
      {"starts beyond the bar", 1.5, 2, 5, true, {}},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    MBarMeter bar(*m_Owner, MStringT<60>("bar"));
    // From 5 to 205 are 200 steps: 0.5 lands on 5 + 100 = 105 and 0.8 on 5 + 160 = 165, the edges
    // in the first row.
    bar.m_ClientRect = MRectT<int>(5, 2, 205, 11);
    MBarMeter::Range2Colors range;
    range.m_Threshold = c.threshold;
    // SetFrom and SetTo write the source side of the range. Painting then copies it into m_From
    // and m_To, the snapshot that is drawn.
    range.SetFrom(c.from);
    range.SetTo(c.to);
    range.m_Enabled = c.enabled;
    range.m_From = 7;  // a disabled range keeps its old snapshot
    bar.m_Ranges.Add(&range);
    Paint(bar);
    const std::vector<Recorder::Op> ops = RangeOps();
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(ops.size(), c.fills.size());
    for (size_t i = 0; i < ops.size(); ++i) {
      EXPECT_EQ(ops[i].rect.left, c.fills[i].first.first);
      EXPECT_EQ(ops[i].rect.right, c.fills[i].first.second);
      EXPECT_EQ(ops[i].rect.top, 2);
      EXPECT_EQ(ops[i].rect.bottom, 11);
      // Solid bars are drawn at ((255 + 1) x 200) >> 8 of the colour's alpha.
      const MColor want = c.fills[i].second == 'g' ? MColor(0, 255, 0, 200) : MColor(255, 0, 0, 200);
      EXPECT_TRUE(Same(ops[i].first, want));
    }
    // A snapshot would have replaced the 7 with the 0 given to SetFrom, so a 7 left standing shows
    // that a disabled range takes none.
    if (!c.enabled) {
      EXPECT_EQ(range.m_From, 7);
    }
  }
}

TEST_F(MeterFixture, BarMeterPixelsShowTheBandsOverTheBackground) {
  MBarMeter bar(*m_Owner, MStringT<60>("bar"));
  bar.m_ClientRect = MRectT<int>(0, 0, 200, 9);
  MBarMeter::Range2Colors range;
  range.SetTo(0.8);
  bar.m_Ranges.Add(&range);
  Paint(bar);
  // The three columns stand for 0.25, 0.65 and 0.9 of the bar: below the range's default
  // threshold, above it, and past the end of the range at 0.8.
  const MColor green = PixelAt(m_Bitmap, 50, 5), red = PixelAt(m_Bitmap, 130, 5), rest = PixelAt(m_Bitmap, 180, 5);
  // Loose bounds, because the bar is blended: 255 at alpha 200 gives about 200 rather than full
  // green.
  EXPECT_GT(green.g, 150);
  EXPECT_LT(green.r, 60);
  EXPECT_GT(red.r, 150);
  EXPECT_LT(red.g, 60);
  // Beyond the range only the faint background: the shape colour at alpha 32.
  EXPECT_LT(rest.r, 40);
  // The shape colour's 200 at alpha 32 over black is about 25, between the two bounds.
  EXPECT_GT(rest.r, 10);
}

TEST_F(MeterFixture, BarMeterPaintsNothingForAnEmptyRangeOrNonFiniteEnds) {
  const double nan = std::nan("");
  const double inf = 1.0 / 0.0;
  struct Case {
    double minimum, maximum, from, to;
  };
  // The second row shows that a span of 1e-11 counts as empty. Infinite ends draw nothing at all,
  // whereas a finite end outside the bar, such as -1 in the test above, is clamped to it.
  for (const Case& c : {Case{0.3, 0.3, 0, 1}, Case{0.3, 0.3 + 1e-11, 0, 1}, Case{0, 1, 0, nan}, Case{0, 1, nan, 0.5},
                        Case{0, 1, -inf, 0.5}, Case{0, 1, 0, inf}, Case{nan, 1, 0, 0.5}}) {
    MBarMeter bar(*m_Owner, MStringT<60>("bar"));
    bar.m_ClientRect = MRectT<int>(0, 0, 200, 9);
    bar.m_Minimum = c.minimum;
    bar.m_Maximum = c.maximum;
    MColor colour(255, 0, 0, 255);
    m_Bitmap = BlackBitmap(Point(202, 11));
    Recorder recorder(bar, m_MeterStyle, m_Bitmap);
    // Called directly, without Paint, so no background fill is recorded and an empty list means
    // that nothing was drawn.
    bar.PaintLines(recorder, c.from, c.to, colour);
    EXPECT_TRUE(recorder.ops.empty()) << c.minimum << " " << c.maximum << " " << c.from << " " << c.to;
  }
}

TEST_F(MeterFixture, BarMeterAlphaFollowsTheStyle) {
  MBarMeter bar(*m_Owner, MStringT<60>("bar"));
  bar.m_ClientRect = MRectT<int>(0, 0, 100, 9);
  m_Bitmap = BlackBitmap(Point(102, 11));
  Recorder recorder(bar, m_MeterStyle, m_Bitmap);
  MColor colour(1, 2, 3, 99);
  bar.PaintLines(recorder, 0, 0.75, colour);
  // 100 x 200 = 20000, shifted right by 8, is 78. The first factor is the old alpha of 99 plus
  // one.
  EXPECT_EQ(colour.a, (100 * 200) >> 8) << "adjusted in place";
  EXPECT_EQ(recorder.ops.back().rect.right, 75);
  m_MeterStyle.alpha = 0x180;  // the low byte counts
  // Set back because the call above changed it to 78. With the low byte 0x80 the result is 12800
  // >> 8 = 50.
  colour.a = 99;
  bar.PaintLines(recorder, 0, 0.75, colour);
  EXPECT_EQ(colour.a, (100 * 0x80) >> 8);
  // A stretch over 9999 pixels is not drawn.
  bar.m_ClientRect = MRectT<int>(0, 0, 20000, 9);
  // Drops the earlier fills, so that just the 20000-pixel stretch is judged.
  recorder.ops.clear();
  bar.PaintLines(recorder, 0, 1, colour);
  EXPECT_TRUE(recorder.ops.empty());
}

// The largest component goes up by 32, or down by 32 if that would pass 255, and the others scale
// with it; alpha stays. 100 becomes 132 and 50 becomes 66; 240 becomes 208 and 120 becomes 104.
// Black has no ratio to scale by and turns into an even grey of 32.
TEST(BarMeterColours, CompanionColourShiftsTheLargestComponentBy32) {
  struct Case {
    MColor in, out;
  };
  for (const Case& c : {Case{MColor(100, 50, 0, 77), MColor(132, 66, 0, 77)},
                        Case{MColor(240, 120, 0, 9), MColor(208, 104, 0, 9)},
                        Case{MColor(0, 0, 0, 255), MColor(32, 32, 32, 255)},
                        Case{MColor(250, 10, 250, 1), MColor(218, 8, 218, 1)}})
    EXPECT_TRUE(Same(MBarMeter::GetCompanionColor(c.in), c.out))
        << int(c.in.r) << " -> " << int(MBarMeter::GetCompanionColor(c.in).r);
}

TEST_F(MeterFixture, BarMeterSegmentsKeepTheirPixels) {
  // Segment k covers the same pixels whatever the stretch: p - 1 pixels from the left edge
  // (horizontal) or up from the bottom edge (vertical), a one-pixel gap between.
  struct Case {
    int orientation, pitch;
  };
  for (const Case& c : {Case{1, 3}, Case{1, 5}, Case{2, 3}, Case{2, 5}, Case{2, 4}}) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " pitch " << c.pitch);
    m_MeterStyle.lineSize = c.pitch;
    MBarMeter bar(*m_Owner, MStringT<60>("bar"));
    bar.m_ClientRect = c.orientation == 1 ? MRectT<int>(3, 0, 203, 9) : MRectT<int>(0, 4, 9, 204);
    bar.m_Orientation = c.orientation;
    const MRectT<int> r = bar.m_ClientRect;
    // 0.13 of 200 pixels is 26, which is no multiple of 3 or 5. The modulo checks below therefore
    // fail if segments are counted from the start of the stretch instead of the bar's edge.
    for (double from : {0.0, 0.13, 0.4}) {
      m_Bitmap = BlackBitmap(Point(212, 212));
      Recorder recorder(bar, m_MeterStyle, m_Bitmap);
      // PaintLines changes the alpha of this variable, so the comparisons after the call use the
      // colour as it was drawn.
      MColor colour(100, 50, 0, 255);
      bar.PaintLines(recorder, from, 0.7, colour);
      ASSERT_FALSE(recorder.ops.empty());
      for (const Recorder::Op& op : recorder.ops) {
        if (c.orientation == 1) {
          EXPECT_EQ((op.rect.left - r.left) % c.pitch, 0);
          // Both edges are inclusive: at pitch 5 a segment is 4 pixels wide and the fifth is the
          // gap.
          EXPECT_EQ(op.rect.right - op.rect.left + 1, c.pitch - 1);
          EXPECT_EQ(op.rect.top, r.top);
          EXPECT_EQ(op.rect.bottom, r.bottom);
        } else if (c.pitch == 4) {
          // Three rows a segment: shaded, lit, shaded.
          const int row = (r.bottom - op.rect.top) % 4;
          EXPECT_NE(row, 3) << "the gap row";
          // Rows count up from the bottom edge: 0 and 2 take the companion colour, 1 the bar's own
          // colour and 3 is the gap.
          EXPECT_TRUE(Same(op.first, row == 1 ? colour : MBarMeter::GetCompanionColor(colour)));
        } else {
          // Vertical segments hang on the bottom edge, so distances are measured up from there.
          EXPECT_EQ((r.bottom - op.rect.bottom) % c.pitch, 0);
          EXPECT_EQ(op.rect.bottom - op.rect.top + 1, c.pitch - 1);
          EXPECT_EQ(op.rect.left, r.left);
        }
      }
      // Pitch 4 is left out because its rows were checked one by one above. The others record a
      // segment as one gradient that ends in the companion colour.
      if (c.pitch != 4) {
        EXPECT_EQ(recorder.ops[0].kind, 'G');
        EXPECT_TRUE(Same(recorder.ops[0].second, MBarMeter::GetCompanionColor(colour)));
      }
    }
  }
  // A pitch the style converts below 2 is a solid bar; 2 draws every other column.
  m_MeterStyle.lineSize = 2;
  MBarMeter bar(*m_Owner, MStringT<60>("bar"));
  bar.m_ClientRect = MRectT<int>(0, 0, 100, 9);
  m_Bitmap = BlackBitmap(Point(102, 11));
  Recorder two(bar, m_MeterStyle, m_Bitmap);
  MColor colour(100, 50, 0, 255);
  bar.PaintLines(two, 0, 0.1, colour);
  // The stretch covers columns 0 to 10, and every other one is drawn: 0, 2, 4, 6, 8 and 10, six
  // fills of one pixel.
  ASSERT_EQ(two.ops.size(), 6u);
  EXPECT_EQ(two.ops[5].rect.left, 10);
  EXPECT_EQ(two.ops[5].rect.right, 10);
  // A skin's absurd line size is held to the longest stretch: one segment, no overflow.
  bar.m_LineSize = 2147483647;
  two.ops.clear();
  bar.PaintLines(two, 0, 1, colour);
  ASSERT_EQ(two.ops.size(), 1u);
  // The pitch is cut to 9999. Less the gap that leaves 9998 pixels, which from column 0 end at
  // 9997.
  EXPECT_EQ(two.ops[0].rect.right, 9997);
}

TEST_F(MeterFixture, BarMeterTextButtonFiresTheClickEvent) {
  struct Clicks : MEventTarget {
    void On(MOnNotifyParams&) { ++count; }
    int count = 0;
  } clicks;
  MBarMeter& bar = *new MBarMeter(*m_Owner, MStringT<60>("bar"), 1, 1, MStdFont::Normal, 40, 16);
  ASSERT_NE(bar.GetTextButton(), nullptr);
  // The trailing 40 and 16 of the constructor are the button's least size; x is checked on this
  // bar and y on the next.
  EXPECT_EQ(bar.GetTextButton()->m_MinimalClientSize.x, 40);
  EXPECT_EQ(bar.m_ControlType, MControlType::NoBackground);
  EXPECT_FALSE(bar.m_Flags.Has(MControlFlag::kTabStop));
  bar.m_OnClick.Add(&clicks, &Clicks::On);
  bar.GetTextButton()->Click();
  // The click has just queued the event; the count is still 0 until this runs.
  Run();
  EXPECT_EQ(clicks.count, 1);
  MBarMeter& below = *new MBarMeter(*m_Owner, MStringT<60>("below"), 1, 0, MStdFont::Normal, 40, 16);
  EXPECT_EQ(below.GetTextButton()->m_MinimalClientSize.y, 16);
  // Without the text arguments a bar has no button, so callers have to expect null.
  EXPECT_EQ(MBarMeter(*m_Owner, MStringT<60>("plain")).GetTextButton(), nullptr);
}

// ---- Classic meter ------------------------------------------------------------------------------

// A meters object at 48 kHz with a host control for the meters' panels.
struct Hosted {
  // Sets the host control before any view is added, because adding a view builds its panel there.
  // Two channels at 48000 Hz are the base that the tests count from.
  explicit Hosted(MControl& owner, uint8_t flags = MMeters::kShowValueText) {
    meters.m_Attached = true;
    meters.m_DisplayFlags = flags;
    host = new MContainer(owner, MStringT<60>("host"));
    new MLayoutVertical(*host);
    meters.m_HostControl = host;
    meters.Initialize(2, 48000);
  }
  // The body runs before the members are destroyed, so the host and the controls in it go while
  // the meters object still exists.
  ~Hosted() { delete host; }
  MMeters meters;
  // Owned by this object through the delete in the destructor, although it is also a child of the
  // owner passed in.
  MContainer* host;
};

TEST_F(MeterFixture, ClassicMeterBuildsABarPerPossibleChannel) {
  Hosted h(*m_Owner);
  MMetersPeakView view;
  Declare(view, h.meters, "Level");
  MMeters::MMeterClassic& meter = *view.m_Meter;
  meter.InitializeGUI();
  ASSERT_NE(meter.GetPanel(), nullptr);
  // Eight bars are built however many channels are in use. InitializeGUI then shows the first
  // ones, here two.
  EXPECT_EQ(meter.GetBarCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(meter.GetBar(i).m_Flags.Has(MControlFlag::kVisible), i < 2) << i;
  EXPECT_EQ(Text(meter.GetBar(3).m_ID), "Channel3");
  // Orientation 2 is vertical and 1 horizontal, as in the segment test.
  EXPECT_EQ(meter.GetBar(0).m_Orientation, 2);
  EXPECT_EQ(meter.GetPanel()->m_LayoutRatio.x, 100);
  ASSERT_NE(meter.GetValueButton(), nullptr);
  EXPECT_EQ(meter.GetValueButton()->m_LayoutRatio.x, 100);
  // Without kChannelValueTexts there is one value button for the whole meter and none on the bars.
  EXPECT_EQ(meter.GetBar(0).GetTextButton(), nullptr);
  // Each bar paints its value range and then its peak range.
  ASSERT_EQ(meter.GetBar(1).m_Ranges.GetCount(), 2);
  // The bar holds pointers to the meter's own ranges, not copies, so UpdateMeter reaches the bar
  // without touching it.
  EXPECT_EQ(meter.GetBar(1).m_Ranges[0], meter.m_ValueRanges2[1]);
  EXPECT_EQ(meter.GetBar(1).m_Ranges[1], meter.m_PeakRanges2[1]);

  // Four channels: layout ratio 50 x min(2, 4) is still 100; four bars shown.
  h.meters.Initialize(4, 48000);
  // The second call changes which bars show; the eight built earlier are reused.
  meter.InitializeGUI();
  EXPECT_TRUE(meter.GetBar(3).m_Flags.Has(MControlFlag::kVisible));
  EXPECT_FALSE(meter.GetBar(4).m_Flags.Has(MControlFlag::kVisible));
  // An unavailable meter hides its panel.
  meter.m_Available = false;
  meter.InitializeGUI();
  EXPECT_FALSE(meter.GetPanel()->m_Flags.Has(MControlFlag::kVisible));
}

// ---- What the meters object owns -----------------------------------------------------------

struct Deletions {
  int objects = 0;
  // -1 means that no time graph has been destroyed yet, so a graph that was not deleted cannot
  // pass for an empty editor.
  int graphsShownAtTimeGraphDeletion = -1;  // graphs left in the editor when a time graph went
};
// Reports its own deletion. It keeps a reference, so the Deletions object has to outlive it.
struct CountedObject : MTaggedObject {
  explicit CountedObject(Deletions& d) : deletions(d) {}
  ~CountedObject() override { ++deletions.objects; }
  Deletions& deletions;
};
struct CountedHost : MMeters::MHost {
  CountedHost(Deletions& d, MControl* c) : deletions(d), control(c) {}
  // Adds to the same counter as CountedObject, which is why the test expects a total of 3.
  ~CountedHost() override { ++deletions.objects; }
  MControl* GetHostControl() override { return control; }
  Deletions& deletions;
  MControl* control;
};
// Looks into the editor from its destructor, at the very moment it is deleted. The editor must
// still be alive then.
struct WatchingTimeGraph : MMeters::MTimeGraphSingle {
  WatchingTimeGraph(Deletions& d, MGraphEditor& e) : deletions(d), editor(e) {}
  ~WatchingTimeGraph() override { deletions.graphsShownAtTimeGraphDeletion = editor.GetGraphCount(); }
  Deletions& deletions;
  MGraphEditor& editor;
};

TEST_F(MeterFixture, TheMetersOwnGuideLinesRenderersAndTheGuisObjects) {
  // Declared outside the inner block, together with the editor, because destructors running at the
  // end of that block still write to one and read the other.
  Deletions deletions;
  MGraphEditor editor;
  auto* nested = new MContainer(*m_Owner, MStringT<60>("nested"));
  new MLayoutVertical(*nested);
  {
    Hosted h(*m_Owner);
    MMeters& meters = h.meters;
    // Each guide line shows its own guide, and a drag of it writes there.
    for (int i = 0; i < MMeters::kGuideLines; ++i) meters.m_Guides[i] = 0.1 * (i + 1);
    for (int i = 0; i < MMeters::kGuideLines; ++i) {
      ASSERT_NE(meters.GetGuideLine(i).m_Value, nullptr);
      EXPECT_DOUBLE_EQ(meters.GetGuideLine(i).m_Value->GetValue(), 0.1 * (i + 1)) << i;
    }
    // Writing through the line must arrive in the array itself, which shows that the line holds a
    // link to its guide and not a copied number.
    meters.GetGuideLine(3).m_Value->SetValue(0.75);
    EXPECT_DOUBLE_EQ(meters.m_Guides[3], 0.75);
    EXPECT_NE(&meters.GetLevelAxisRenderer(0), &meters.GetLevelAxisRenderer(1));

    // The nested host's control takes the meter controls in place of the host control.
    meters.m_NestedHost = std::make_unique<CountedHost>(deletions, nested);
    MMetersPeakView view;
    // The panel is made during this call, so the nested host had to be in place before it.
    Declare(view, meters, "Level");
    ASSERT_NE(view.m_Meter->GetPanel(), nullptr);
    EXPECT_EQ(view.m_Meter->GetPanel()->m_Parent, nested);
    EXPECT_EQ(h.host->GetChildCount(), 0);

    // An alternative display makes a hidden container's meters count as shown.
    MControl container;
    meters.m_Container = &container;
    // Needed for the meters to take in the state of the new container. The alternative display set
    // below takes effect without another update.
    meters.Update();
    EXPECT_FALSE(meters.IsMeterVisible(*view.m_Meter));
    meters.m_AlternativeDisplay = std::make_unique<CountedObject>(deletions);
    EXPECT_TRUE(meters.IsMeterVisible(*view.m_Meter));
    // The container is a local of this block and is destroyed before the meters object, so the
    // pointer is cleared by hand.
    meters.m_Container = nullptr;

    meters.m_GuiObject = std::make_unique<CountedObject>(deletions);
    for (int i = 0; i < MMeters::kGuideLines; ++i) editor.AddGraph(meters.GetGuideLine(i), 0);
    // The meters object takes ownership and deletes the graph at the end of the block. The guide
    // lines were put into the editor just before, so the count seen at that point tells which went
    // first.
    meters.AddTimeGraph(*new WatchingTimeGraph(deletions, editor));
  }
  EXPECT_EQ(deletions.objects, 3) << "nested host, alternative display and the further object";
  EXPECT_EQ(deletions.graphsShownAtTimeGraphDeletion, 0) << "the guide lines went before the time graphs";
  EXPECT_EQ(editor.GetGraphCount(), 0);
  // The meters object used this control but does not own it, so it is still there after the block.
  delete nested;
}

TEST_F(MeterFixture, ClassicMeterWithChannelTextsResetsFromEachBar) {
  Hosted h(*m_Owner, MMeters::kShowValueText | MMeters::kChannelValueTexts | MMeters::kHorizontal);
  MMetersPeakView view;
  Declare(view, h.meters, "Level");
  MMeters::MMeterClassic& meter = *view.m_Meter;
  // Texts on the bars take the place of the shared value button.
  EXPECT_EQ(meter.GetValueButton(), nullptr);
  EXPECT_EQ(meter.GetBar(0).m_Orientation, 1);
  for (int i = 0; i < meter.GetBarCount(); ++i) ASSERT_NE(meter.GetBar(i).GetTextButton(), nullptr);
  Feed(*view.m_Source, 0.5f);
  meter.Update();
  // The second argument of GetString is 0 here because kTextsWithUnit is not set; the tests with
  // that flag pass 1.
  EXPECT_EQ(Text(meter.GetBar(1).GetTextButton()->m_Content.GetText()), Text(view.m_Source->GetString(0.5, 0)));
  meter.GetBar(1).GetTextButton()->Click();
  Run();
  // The click was on bar 1, yet channel 0 is back at 0 too: a bar's button resets the whole meter,
  // not just its channel.
  EXPECT_EQ(view.m_Source->GetChannelTopValue(0), 0.0);
}

TEST_F(MeterFixture, ClassicMeterMovesValueAndPeakRanges) {
  Hosted h(*m_Owner);
  MMetersPeakView view;
  Declare(view, h.meters, "Level");
  MMeters::MMeterClassic& meter = *view.m_Meter;
  // Takes the channel, the value and the peak. The value range runs from 0 up to 0.5; the peak
  // becomes a sliver starting at 1.0 that is 0.00001 long.
  meter.UpdateMeter(0, 0.5, 1.0);
  const MBarMeter::Range2Colors& value = *meter.m_ValueRanges2[0];
  const MBarMeter::Range2Colors& peak = *meter.m_PeakRanges2[0];
  EXPECT_EQ(value.m_ToSource.Get(), 0.5);
  EXPECT_EQ(value.m_FromSource.Get(), 0.0);
  EXPECT_EQ(peak.m_FromSource.Get(), 1.0);
  EXPECT_DOUBLE_EQ(peak.m_ToSource.Get(), 1.00001);
  EXPECT_DOUBLE_EQ(value.m_Threshold, 8.0 / 9.0);
  // Valid indices run from 0 to 7. Both calls outside them must be ignored, not written past the
  // lists.
  meter.UpdateMeter(8, 0.5, 0.5);  // no such bar
  meter.UpdateMeter(-1, 0.5, 0.5);

  // From the source, per channel, through the source's conversion.
  Feed(*view.m_Source, 0.25f);
  meter.Update();
  // Read from channel 1, so the check also covers that Update goes on beyond the first channel.
  EXPECT_NEAR(meter.m_ValueRanges2[1]->m_ToSource.Get(), 0.25, 1e-3);
  EXPECT_EQ(Text(meter.GetValueButton()->m_Content.GetText()), Text(view.m_Source->GetString(view.m_Source->GetTextValue(), 0)));

  // The ranges stay where the bars point, however their lists grow.
  for (int i = 0; i < 100; ++i) meter.m_ValueRanges2.Add(new MBarMeter::Range2Colors());
  meter.UpdateMeter(0, 0.7, 0.2);
  // UpdateMeter writes the source side; this call copies it into m_To, as a paint would. The bar's
  // pointer has to survive the hundred additions for 0.7 to arrive.
  meter.GetBar(0).m_Ranges[0]->PreparePaint();
  EXPECT_EQ(meter.GetBar(0).m_Ranges[0]->m_To, 0.7);
}

TEST_F(MeterFixture, MeterAndControlsMayGoInEitherOrder) {
  Hosted h(*m_Owner);
  // The panel first: the meter forgets its controls and updates without them.
  MMetersPeakView view;
  Declare(view, h.meters, "Level");
  // Deletes the bars and the value button along with the panel, so the meter must drop its
  // pointers to them.
  delete view.m_Meter->GetPanel();
  EXPECT_EQ(view.m_Meter->GetPanel(), nullptr);
  EXPECT_EQ(view.m_Meter->GetBarCount(), 0);
  EXPECT_EQ(view.m_Meter->GetValueButton(), nullptr);
  Feed(*view.m_Source, 0.5f);
  // There is no result to compare: the check is that neither call touches the deleted controls.
  view.m_Meter->Update();
  view.m_Meter->InitializeGUI();
  // The meter first: its bars, still in the tree, no longer reach its ranges.
  auto* meter = new MMeters::MMeterClassic(MStringT<60>("Alone"));
  // Builds the controls straight into the host, without a meters object or a source.
  meter->CreateMeter(*h.host);
  MBarMeter& bar = meter->GetBar(0);
  bar.m_ClientRect = MRectT<int>(0, 0, 9, 99);
  // The bar belongs to the host's tree and lives on, but its ranges go with the meter. They have
  // to leave the bar's list here, or the next paint would read freed memory.
  delete meter;
  EXPECT_EQ(bar.m_Ranges.GetCount(), 0);
  Paint(bar);
  EXPECT_EQ(m_Recorder->ops.size(), 1u) << "the background only";
}

TEST_F(MeterFixture, ValueButtonShowsTheMaximumWhenAsked) {
  Hosted h(*m_Owner, MMeters::kShowValueText | MMeters::kTextsWithUnit);
  MMetersPeakView view;
  Declare(view, h.meters, "Level");
  MMeters::MMeterClassic& meter = *view.m_Meter;
  Feed(*view.m_Source, 0.9f);
  // Three seconds of silence at 48000 samples a second, long enough for the text value to fall
  // while the maximum stays.
  Feed(*view.m_Source, 0.0f, 48000 * 3);
  // If the two values were close, both texts could be the same and the switch below would prove
  // nothing.
  ASSERT_GT(view.m_Source->GetMaxValue(), view.m_Source->GetTextValue() + 0.1);
  meter.Update();
  EXPECT_EQ(Text(meter.GetValueButton()->m_Content.GetText()), Text(view.m_Source->GetString(view.m_Source->GetTextValue(), 1)));
  meter.m_DisplayMaximum = true;
  meter.Update();
  EXPECT_EQ(Text(meter.GetValueButton()->m_Content.GetText()), Text(view.m_Source->GetString(view.m_Source->GetMaxValue(), 1)));
}

TEST_F(MeterFixture, ValueButtonResetsOneMeterWithCommandElseAll) {
  for (bool command : {true, false}) {
    SCOPED_TRACE(command ? "Command held" : "no modifier");
    // Fresh meters for each round, so the reset of the first cannot carry over into the second.
    Hosted h(*m_Owner);
    MMetersPeakView first, second;
    Declare(first, h.meters, "First");
    Declare(second, h.meters, "Second");
    Feed(*first.m_Source, 0.5f);
    Feed(*second.m_Source, 0.5f);
    // Set before the click and held until the events have run, so the modifier is in place
    // whenever the handler looks at it.
    m_System.GetServer().SetModifierFlags(command ? static_cast<uint32_t>(appkit::kCommandKeyMask) : 0u);
    first.m_Meter->GetValueButton()->Click();
    Run();
    m_System.GetServer().SetModifierFlags(0);
    EXPECT_EQ(first.m_Source->GetChannelTopValue(0), 0.0);
    // With Command the second meter keeps its peak and both sides are true; without it the peak is
    // gone and both sides are false.
    EXPECT_EQ(second.m_Source->GetChannelTopValue(0) > 0.4, command);
  }
  // Without an owner the meter resets its own source.
  MMeters::MMeterClassic lone;
  Maximize source;
  source.Initialize(2, 48000);
  lone.m_Source = &source;
  Feed(source, 0.5f);
  MOnNotifyParams params;
  // Calls the handler directly, since this meter has neither controls nor a meters object to send
  // the event.
  lone.OnResetMeters(params);
  EXPECT_EQ(source.GetChannelTopValue(0), 0.0);
}

TEST_F(MeterFixture, FromTopMeterRunsFromTheReadingToTheTop) {
  Hosted h(*m_Owner);
  MMeters::MViewGainReduction view;
  Declare(view, h.meters, "Gain reduction");
  MMeters::MMeterFromTop& meter = *view.m_Meter;
  EXPECT_EQ(meter.m_Threshold1, 0.25);
  EXPECT_EQ(meter.m_Threshold2, 0.5);
  struct Case {
    double value, hold, from, to, holdFrom;
  };
  // A reading of 0.5 gives a stretch from 0.5 to 1.01, just past the top. Readings at or above 1,
  // or within 1e-11 of it, start at 1.01 as well, which lies beyond the bar and so paints nothing.
  // The hold follows the same rule but is a sliver of 1e-5.
  for (const Case& c : {Case{0.5, 0.6, 0.5, 1.01, 0.6}, Case{0.4, 0.6, 0.4, 1.01, 0.6},
                        Case{1.0 - 1e-11, 1.0, 1.01, 1.01, 1.01}, Case{3.0, 0.2, 1.01, 1.01, 0.2}}) {
    meter.UpdateMeter(0, c.value, c.hold);
    const MBarMeter::Range2Colors& value = *meter.m_ValueRanges2[0];
    const MBarMeter::Range2Colors& hold = *meter.m_PeakRanges2[0];
    EXPECT_EQ(value.m_FromSource.Get(), c.from);
    EXPECT_EQ(value.m_ToSource.Get(), c.to);
    EXPECT_EQ(hold.m_FromSource.Get(), c.holdFrom);
    EXPECT_DOUBLE_EQ(hold.m_ToSource.Get(), c.holdFrom + 1e-5);
    // The two-colour range splits at m_Threshold2; m_Threshold1 matters for the three-colour
    // ranges below.
    EXPECT_EQ(value.m_Threshold, 0.5);
    EXPECT_EQ(value.m_Color1, MStdColor::Red);
    EXPECT_EQ(value.m_Color2, MStdColor::Shape);
  }
  // Three-colour ranges: red, blue, then the bar colour, split at both thresholds.
  meter.m_ThreeColorRanges = true;
  // A new update is needed after the switch, because the update decides which set of ranges is
  // filled.
  meter.UpdateMeter(0, 0.5, 0.6);
  const MBarMeter::Range3Colors& three = *meter.m_ValueRanges3[0];
  EXPECT_EQ(three.m_Color2, MStdColor::Blue);
  EXPECT_EQ(three.m_Threshold1, 0.25);
  EXPECT_EQ(three.m_FromSource.Get(), 0.5);
}

// ---- Meter base: store and menu ---------------------------------------------------------------

TEST(MeterBase, StoresDisplayMaximumOnlyWhenChangedAndNoSourceItem) {
  MMeters::MMeterClassic meter(MStringT<60>("Level"));
  Maximize source;
  meter.m_Source = &source;
  MXmlItem item(MStringT<60>("LevelM"));
  MXmlStore save(MXmlStore::kSave, &item);
  // The flag is still false, its default, so saving writes no attribute.
  meter.Store(save);
  EXPECT_EQ(item.GetAttributeCount(), 0);
  EXPECT_EQ(item.GetExistingSubItem(MStringT<60>("Source")), nullptr) << "the source needs no storing";
  meter.m_DisplayMaximum = true;
  meter.Store(save);
  EXPECT_EQ(item.GetAttribute(MStringAndHashT<24>("DisplayMaximum"), MStringT<60>()).GetDouble(), 1);
  MXmlItem empty(MStringT<60>("LevelM"));
  // Loading from an item without the attribute brings back the default and does not leave the true
  // set above.
  MXmlStore load(0, &empty);
  meter.Store(load);
  EXPECT_FALSE(meter.m_DisplayMaximum);
}

TEST(MeterBase, MaximumValueEntryOnlyWithAMaximum) {
  // Holds the window system for as long as the controls exist. The inner block makes sure that the
  // root and the menus are destroyed before the matching release.
  MWindows::AddReference();
  {
    MControl root;
    MMeters::MMeterClassic meter;
    RecordingSource source;
    meter.m_Source = &source;
    MMenu menu(root, MStringT<60>());
    meter.AddMenuItems(menu);
    ASSERT_EQ(menu.GetItemCount(), 1);
    EXPECT_EQ(menu.GetMenuItem(0).m_ID, 1000);
    EXPECT_EQ(Text(menu.GetMenuItem(0).m_Text), "Maximum value");
    EXPECT_EQ(menu.GetMenuItem(0).m_Icon, MStdIcon::ParseString(MStringT<60>("checkboxoff")));
    // Toggles the flag and returns true for its own id; another id, such as 999, returns false and
    // leaves the flag alone.
    EXPECT_TRUE(meter.ProcessMenu(menu, 1000, root));
    EXPECT_TRUE(meter.m_DisplayMaximum);
    EXPECT_FALSE(meter.ProcessMenu(menu, 999, root));
    // Adds a second entry to the same menu, so the new icon is looked up at index 1.
    meter.AddMenuItems(menu);
    EXPECT_EQ(menu.GetMenuItem(1).m_Icon, MStdIcon::ParseString(MStringT<60>("checkboxon")));
    source.withMaximum = false;
    // A new menu, because the first still holds its two entries.
    MMenu none(root, MStringT<60>());
    meter.AddMenuItems(none);
    EXPECT_EQ(none.GetItemCount(), 0);
  }
  MWindows::ReleaseReference();
}

// ---- Views --------------------------------------------------------------------------------------

TEST(MeterViews, FeedOnlyWhenAddedAndShown) {
  MMeters meters;
  meters.m_Attached = true;
  RecordingView view;
  view.CreateObjects(MStringT<60>("Level"), MStringT<60>("Level"));
  float samples[64] = {0.5f};
  float* channels[2] = {samples, samples};
  // The view has its objects but belongs to no meters object yet, so the samples go nowhere.
  view.ProcessChannels(channels, 64, 2);
  view.ProcessSamplesConst(0, 0.5f, 64);
  view.SetVisible(0);  // nothing either
  EXPECT_TRUE(view.m_Source->runs.empty());
  EXPECT_TRUE(view.m_Source->channelCounts.empty());
  EXPECT_TRUE(view.m_Meter->m_Visible);

  view.AddObjects(meters);
  meters.Initialize(8, 48000);
  std::vector<float> block(64, 0.25f);
  // Ten channel pointers share one buffer, which is enough to show that the view passes on just
  // the 8 channels set by Initialize.
  std::vector<float*> ten(10, block.data());
  view.ProcessChannels(ten.data(), 64, 10);
  ASSERT_EQ(view.m_Source->channelCounts.size(), 1u);
  EXPECT_EQ(view.m_Source->channelCounts[0], 8);

  // A constant in runs of 64 through the last channel.
  view.ProcessSamplesConst(7, 0.75f, 130);
  // 130 samples are split as 64 + 64 + 2.
  EXPECT_EQ(view.m_Source->runs, (std::vector<int>{64, 64, 2}));
  EXPECT_EQ(view.m_Source->values, (std::vector<float>{0.75f, 0.75f, 0.75f}));
  EXPECT_NEAR(view.m_Source->GetChannelValue(7), 0.75, 1e-3);

  // Hidden meter and graph: the source keeps its last values.
  meters.m_Enabled = false;
  view.ProcessSamplesConst(7, 0.1f, 64);
  // Still the three runs from before: the call made while the meters were disabled did not reach
  // the source.
  EXPECT_EQ(view.m_Source->runs.size(), 3u);
  meters.m_Enabled = true;
  // Cleared: forgotten, and fed no more.
  RecordingSource* source = view.m_Source;
  view.Clear();
  EXPECT_EQ(view.m_Source, nullptr);
  view.ProcessSamplesConst(7, 0.1f, 64);
  // Read through the pointer saved earlier. Clear drops the view's pointer, while the source
  // itself stays alive.
  EXPECT_EQ(source->runs.size(), 3u);
}

TEST(MeterViews, SettersReachMeterAndTimeGraph) {
  MMeters meters;
  MMetersPeakView view;
  Declare(view, meters, "Level");
  view.SetVisible(0);
  view.SetColor(MColor(1, 2, 3, 4));
  view.SetColorAdjustable(0);
  view.SetGroups(MStringT<60>("a,b"));
  view.SetGroupName(MStringT<60>("a"));
  view.SetAvailable(0);
  // SetVisible changes both the current state of the meter and the default, and on the graph the
  // default too.
  EXPECT_FALSE(view.m_Meter->m_Visible || view.m_Meter->m_DefaultVisible || view.m_TimeGraph->m_DefaultVisible);
  EXPECT_TRUE(Same(view.m_TimeGraph->m_DefaultColor, MColor(1, 2, 3, 4)));
  EXPECT_FALSE(view.m_TimeGraph->m_ColorAdjustable);
  EXPECT_EQ(Text(view.m_Meter->m_Groups), "a,b");
  EXPECT_EQ(Text(view.m_TimeGraph->m_GroupName), "a");
  EXPECT_FALSE(view.m_Meter->m_Available || view.m_TimeGraph->m_Available);
  EXPECT_EQ(view.m_Source->m_MeterDisplayMode, 2);

  MMeters::MViewWaveformAbs waveform;
  Declare(waveform, meters, "Input");
  EXPECT_FLOAT_EQ(waveform.m_TimeGraph->m_FillAlpha, 0.8f);
  EXPECT_EQ(waveform.m_Source->m_MeterDisplayMode, 0);
  // The waveform view brings a time graph but no meter, so two views make one meter and two
  // graphs.
  EXPECT_EQ(meters.GetMeterCount(), 1);
  EXPECT_EQ(meters.GetTimeGraphCount(), 2);
}

TEST_F(MeterFixture, MeterMenuOpensOnRightClickAndTogglesTheMaximum) {
  Hosted h(*m_Owner);
  RecordingView view;
  Declare(view, h.meters, "Level");
  MButton& button = *view.m_Meter->GetValueButton();
  // The button has not been laid out in this test. Without an active area and a size the point (5,
  // 5) would hit nothing.
  button.m_ActiveRect = MRectT<int>(0, 0, 39, 15);
  button.m_Size = Point(40, 16);
  // The meter's right click reaches the view through the show-menu event.
  Perform(button, E::kRightButtonDown, Point(5, 5));
  Perform(button, E::kRightButtonUp, Point(5, 5));
  // Delivers the show-menu event; the popup does not exist before this.
  Run();
  MMenu* menu = view.GetPopupMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetItemCount(), 1);
  EXPECT_TRUE(menu->IsWindowVisible());
  // Stands for the user's choice: the id is set by hand and the handler is called as if the menu
  // had closed.
  menu->m_ResultId = 1000;
  MOnNotifyParams closed;
  view.OnShowMenuHandler(closed);
  EXPECT_EQ(view.GetPopupMenu(), nullptr);
  EXPECT_TRUE(view.m_Meter->m_DisplayMaximum);
  MXmlItem item(MStringT<60>("Meters"));
  MXmlStore save(MXmlStore::kSave, &item);
  h.meters.Store(save);
  // The sub-item's name is the meter's name followed by "M".
  ASSERT_NE(item.GetExistingSubItem(MStringT<60>("LevelM")), nullptr);
  EXPECT_EQ(item.GetExistingSubItem(MStringT<60>("LevelM"))->GetAttribute(MStringAndHashT<24>("DisplayMaximum"), MStringT<60>()).GetDouble(), 1);

  // Without a maximum the menu would be empty: it is made but not shown.
  view.m_Source->withMaximum = false;
  view.ShowMenu(button);
  ASSERT_NE(view.GetPopupMenu(), nullptr);
  EXPECT_EQ(view.GetPopupMenu()->GetItemCount(), 0);
  EXPECT_FALSE(view.GetPopupMenu()->IsWindowVisible());
}

// ---- Time graphs --------------------------------------------------------------------------------

TEST_F(MeterFixture, TimeGraphColourAdaptsToTheColourControl) {
  struct Case {
    MColor background, colour, adapted;
  };
  MContainer& control = *new MContainer(*m_Owner, MStringT<60>("colour"));
  // In the first row the background's largest component, 160, lifts 100 to 160, and the others
  // scale by 1.6: 50 to 80 and 25 to 40. Over the dark background 100 stays as it is with its
  // alpha, but 200 is brought down to 128 and 100 to 64. Black has no ratio to scale by and
  // becomes a grey of 200.
  for (const Case& c : {Case{MColor(160, 90, 10, 255), MColor(100, 50, 25, 255), MColor(160, 80, 40, 255)},
                        Case{MColor(60, 60, 60, 255), MColor(100, 50, 25, 7), MColor(100, 50, 25, 7)},
                        Case{MColor(60, 60, 60, 255), MColor(200, 100, 0, 255), MColor(128, 64, 0, 255)},
                        Case{MColor(200, 0, 0, 255), MColor(0, 0, 0, 255), MColor(200, 200, 200, 255)}}) {
    MMeters meters;
    meters.m_ColorControl = &control;
    // The graph's colour is judged against the style's shape colour, so each row sets its
    // background here.
    m_MeterStyle.shape = c.background;
    MMeters::MViewGainReduction view;
    Declare(view, meters, "Gain reduction");
    view.m_TimeGraph->m_Color = c.colour;
    view.m_TimeGraph->m_MarkerSize = 2;
    view.m_TimeGraph->InitializeGUI();
    const MArrayGraphFromListWithCopyT<float>& graph = view.m_TimeGraph->m_Graph;
    EXPECT_TRUE(Same(graph.m_Color, c.adapted)) << int(graph.m_Color.r) << "," << int(graph.m_Color.g);
    EXPECT_TRUE(graph.IsVisible());
    EXPECT_EQ(graph.m_Baseline, 1.0) << "gain reduction rests at 1";
    EXPECT_FLOAT_EQ(graph.m_FillOpacity, 0.5f);
    EXPECT_EQ(graph.m_MarkerOpacity, 1.0f);
    EXPECT_EQ(graph.m_MarkerSize, 2);
  }
  // Unavailable: hidden. Meters disabled: hidden and nothing else copied.
  MMeters meters;
  MMeters::MViewWaveformAbs view;
  Declare(view, meters, "Input");
  view.m_TimeGraph->m_Available = false;
  view.m_TimeGraph->InitializeGUI();
  EXPECT_FALSE(view.m_TimeGraph->m_Graph.IsVisible());
  view.m_TimeGraph->m_Available = true;
  meters.m_Enabled = false;
  view.m_TimeGraph->m_FillAlpha = 0.3f;
  // Shown by hand first; the graph was already hidden, so the check below would pass without
  // InitializeGUI doing anything.
  view.m_TimeGraph->m_Graph.SetVisible(true);
  view.m_TimeGraph->InitializeGUI();
  EXPECT_FALSE(view.m_TimeGraph->m_Graph.IsVisible());
  // Still the 0.8 copied by the earlier call, not the 0.3 set since: a disabled meters object
  // leaves the settings alone.
  EXPECT_FLOAT_EQ(view.m_TimeGraph->m_Graph.m_FillOpacity, 0.8f);
}

TEST(TimeGraphs, IntervalGraphCopiesBothHistoriesOldestFirst) {
  MMeters meters;
  meters.m_Attached = true;
  meters.m_TimeGraphStatic = false;  // scrolling: the rings start where they are written next
  MMeters::MViewWaveformAbs view;
  Declare(view, meters, "Input");
  meters.Initialize(1, 48000);
  MGraphEditor editor;
  view.m_TimeGraph->CreateTimeGraphs(&editor);
  EXPECT_EQ(view.m_TimeGraph->m_Graph.GetEditor(), &editor);
  EXPECT_TRUE(view.m_TimeGraph->m_Graph.m_PaintFlags & MArrayGraphFromListWithCopyT<float>::kIntervalGraph);
  // Sets the history length before any samples arrive; the second call after feeding is the one
  // that copies the data.
  view.m_TimeGraph->PreparePainting(5);
  // Seven pixels (240 samples each) of rising magnitudes: the ring of five wraps.
  for (int p = 1; p <= 7; ++p) {
    // The first sample of a block is its smallest at 0.01p and the rest are 0.1p, so the low and
    // high histories hold different numbers.
    std::vector<float> block(240, 0.1f * p);
    block[0] = 0.01f * p;
    float* channel = block.data();
    view.ProcessChannels(&channel, 240, 1);
  }
  view.m_TimeGraph->PreparePainting(5);
  MStaticList<float> low, high;
  int lowStart = -1, highStart = -1;
  view.m_Source->GetChannelTimeBuffer(0, low, lowStart);
  view.m_Source->GetChannelTimeBuffer(1, high, highStart);
  ASSERT_EQ(low.GetCount(), 5);
  // A start of 0 would let a plain copy pass as well. Seven pixels in five slots move it off 0.
  ASSERT_GT(lowStart, 0);
  const std::vector<float>& lowCopy = view.m_TimeGraph->m_Graph.m_Copies[0];
  const std::vector<float>& highCopy = view.m_TimeGraph->m_Graph.m_Copies[1];
  ASSERT_EQ(lowCopy.size(), 5u);
  ASSERT_EQ(highCopy.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // The ring is read from its start index and wraps at 5; the copy must already be in that
    // order.
    EXPECT_EQ(lowCopy[static_cast<size_t>(i)], low[(lowStart + i) % 5]);
    EXPECT_EQ(highCopy[static_cast<size_t>(i)], high[(highStart + i) % 5]);
  }
  // Oldest first: the newest pixel (the seventh) comes last.
  EXPECT_FLOAT_EQ(highCopy[4], 0.7f);
  EXPECT_FLOAT_EQ(lowCopy[4], 0.07f);
  EXPECT_LT(highCopy[3], highCopy[4]);
}

TEST(TimeGraphs, SingleGraphCopiesItsHistory) {
  MMeters meters;
  meters.m_Attached = true;
  MMetersPeakView view;
  Declare(view, meters, "Level");
  meters.Initialize(1, 48000);
  // No editor is given, and the graph still has to keep its copies.
  view.m_TimeGraph->CreateTimeGraphs(nullptr);
  view.m_TimeGraph->PreparePainting(4);
  // 480 samples fill two pixels of 240, so entries 0 and 1 hold the value and the last one is
  // still 0.
  view.ProcessSamplesConst(0, 0.5f, 480);
  view.m_TimeGraph->PreparePainting(4);
  const std::vector<float>& copy = view.m_TimeGraph->m_Graph.m_Copies[0];
  ASSERT_EQ(copy.size(), 4u);
  EXPECT_GT(copy[0], 0.4f);
  EXPECT_GT(copy[1], 0.4f);
  EXPECT_EQ(copy[3], 0.0f) << "a static graph fills from the start";
}

TEST_F(MeterFixture, SweepMarkerEndsAtTheMarkerColumn) {
  MGraphEditor editor;
  editor.m_FieldLeft = 20, editor.m_FieldTop = 5, editor.m_FieldRight = 120, editor.m_FieldBottom = 50;
  MMeters meters;
  MMeters::TimeGraphPosGraphType& marker = meters.GetTimeGraphPosGraph();
  // Counted from the field's left edge: 20 + 30 puts the column at 50, the right end of the fill.
  marker.m_Position = 30;
  MContainer& control = *new MContainer(*m_Owner, MStringT<60>("graph"));
  struct Case {
    MColor own;
    float multiplier;
    MColor first;
    int secondAlpha;
  };
  // The style's shape colour is (200, 200, 200, 255).
  for (const Case& c : {Case{MColor(255, 255, 255, 0), 1.0f, MColor(200, 200, 200, 255), 120},
                        Case{MColor(10, 20, 30, 200), 0.5f, MColor(10, 20, 30, 100), 47},
                        Case{MColor(255, 255, 255, 0), 0.001f, MColor(200, 200, 200, 1), 0}}) {
    marker.m_Color = c.own;
    marker.m_Alpha = c.multiplier;
    m_Bitmap = BlackBitmap(Point(200, 60));
    Recorder recorder(control, m_MeterStyle, m_Bitmap);
    marker.Paint(editor, recorder);
    ASSERT_EQ(recorder.ops.size(), 1u);
    const Recorder::Op& op = recorder.ops[0];
    EXPECT_EQ(op.kind, 'G');
    EXPECT_EQ(op.rect.left, 40) << "ConvertStandardX(5) = 10 pixels before the column";
    EXPECT_EQ(op.rect.right, 50);
    EXPECT_EQ(op.rect.top, 5);
    EXPECT_EQ(op.rect.bottom, 50);
    EXPECT_TRUE(Same(op.first, c.first)) << int(op.first.a);
    EXPECT_EQ(op.second.a, c.secondAlpha);
  }
}

TEST(TimeGraphs, SweepMarkerSitsWhereTheGraphPaintsThePosition) {
  MMeters::TimeGraphPosGraphType marker;
  struct Case {
    int position, length, width, column;
  };
  // The position is first held to 0 .. length - 1 and then multiplied by a whole step of width /
  // length, at least 1. 60 of 50 over 100 is 49 x 2 = 98, and 7 of 3 over 10 is 2 x 3 = 6. 150 of
  // 400 over 200 keeps a step of 1 and stays 150.
  for (const Case& c : {Case{10, 100, 200, 20}, Case{150, 400, 200, 150}, Case{0, 50, 100, 0}, Case{-3, 50, 100, 0},
                        Case{60, 50, 100, 98}, Case{7, 3, 10, 6}}) {
    marker.SetPosition(c.position, c.length, c.width);
    EXPECT_EQ(marker.m_Position, c.column) << c.position << " of " << c.length << " over " << c.width;
  }
  marker.SetPosition(5, 0, 100);
  marker.SetPosition(5, 10, 0);
  // The 6 is left from the last row above. A zero length or width returns before any division.
  EXPECT_EQ(marker.m_Position, 6) << "no ring or no area: unchanged";
}

// The scale is linear over 80 decibels: -20 maps to (-20 + 80) / 80 = 0.75, and 0.5 maps back to
// 0.5 x 80 - 80 = -40.
TEST(TimeGraphs, DecibelGuideLineSpansMinus80To0) {
  MLineGraphHorizontaldBLR1 line;
  EXPECT_DOUBLE_EQ(line.PutValueInto01(-20), 0.75);
  EXPECT_NEAR(line.PutValueInto01(-80), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(line.PutValueInto01(0), 1.0);
  EXPECT_DOUBLE_EQ(line.GetValueFrom01(0.5), -40);
  // The two conversions have to be exact inverses, or a guide line would shift whenever its value
  // is converted there and back.
  EXPECT_DOUBLE_EQ(line.GetValueFrom01(line.PutValueInto01(-13)), -13);
}

}  // namespace
