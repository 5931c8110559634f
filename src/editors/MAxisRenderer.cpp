/*
 * Builds the labels of graph axes and lays them out for a zoom window. The renderers fill one
 * shared label list, either in a constructor or in Initialize; a label has a value, where 0 to 1
 * is the whole axis, a text and a level, 0 being the coarsest. Process then measures the labels
 * the zoom admits, places them from coarse to fine wherever there is room, and hands copies to the
 * result, with tick marks for labels that found none. The list has to be in ascending order, since
 * its first and last entries are taken as the ends of the axis. The list's lock keeps filling and
 * layout apart.
 */
#include "editors/MAxisRenderer.h"

#include <climits>
#include <cmath>

#include "graphics/MDrawer.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"

namespace {

// Slack for comparing window ends, pixel positions and values that should be whole, so that
// rounding errors of double arithmetic don't decide a case.
constexpr double kEpsilon = 1e-10;
// A time axis with more labels than this is a step far too fine for its range (a million
// labels hold some hundred megabytes and take seconds to lay out): it gets none.
constexpr double kMaxTimeLabels = 1000000;

// Pixel coordinates are truncated toward zero; far zooms and empty windows give huge or
// undefined positions, kept inside a range where sizes can still be added without
// overflow.
int TruncateToPixel(double position) {
  // Only NaN differs from itself. It comes from a window of zero width, where a label's offset may
  // be divided as 0 / 0, and neither comparison below would catch it before the cast, which is
  // undefined for NaN.
  if (position != position) return 0;
  if (position < -1e9) return -1000000000;
  if (position > 1e9) return 1000000000;
  return static_cast<int>(position);
}

// Nearest integer, halves to even, inside the int range.
int RoundToIntClamped(double value) {
  if (value != value) return 0;
  const double rounded = std::nearbyint(value);
  if (rounded <= double(INT_MIN)) return INT_MIN;
  if (rounded >= double(INT_MAX)) return INT_MAX;
  return static_cast<int>(rounded);
}

MStringT<60> DecibelText(int decibels) {
  return MString::Format("{0} dB").arg(static_cast<long long>(decibels)).GetString();
}

// The tolerance matters because callers pass seconds multiplied by 1000, which may miss the whole
// number by a rounding error.
bool IsWhole(double value) { return std::fabs(value - std::nearbyint(value)) <= kEpsilon; }

// A ratio whose span may be 0 (a range with equal ends): its labels sit at the start.
double Ratio(double offset, double span) { return span == 0 ? 0 : offset / span; }

// The first divisor of n among the subdivisions that read well, or 0.
int NiceDivisor(int n) {
  // The order is the preference, not the size: 30 is divided by 5 although 10, 6 and 3 fit as
  // well.
  static const int kOptimalSubdivisions[] = {5, 10, 6, 8, 4, 9, 3, 2};
  for (int d : kOptimalSubdivisions)
    if (n % d == 0) return d;
  return 0;
}

// Sorts grid values into levels for one step. The tests go from coarse to fine, as a multiple of
// the step is also a multiple of the finer spacings. With step 20 (substeps 5, 1, 1), 40 gets
// level 0, 15 level 1 and 7 level 2. Negative values work too, since only a zero remainder counts.
// The step must not be 0.
struct Substeps {
  int step, first, second, third;
  explicit Substeps(int s) : step(s) { GetNiceSubsteps(s, first, second, third); }
  int LevelOf(long long v) const {
    if (v % step == 0) return 0;
    if (v % first == 0) return 1;
    if (v % second == 0) return 2;
    return 3;
  }
};

// One ready-made label of the logarithmic frequency scale. Level 0 goes to the starts 1, 2 and 5
// of a decade, level 1 to the other whole multiples, and level 2 to the halves and the extra
// values above 10 kHz.
struct FrequencyRow {
  double frequency;
  int level;
  const char* text;
};
// Ascending; the four decades 1 Hz to 9.5 kHz in halves of their start, then the top.
const FrequencyRow kFrequencies[] = {
    {1, 0, "1"}, {1.5, 2, "1.5"}, {2, 0, "2"}, {2.5, 2, "2.5"}, {3, 1, "3"}, {3.5, 2, "3.5"}, {4, 1, "4"},
    {4.5, 2, "4.5"}, {5, 0, "5"}, {5.5, 2, "5.5"}, {6, 1, "6"}, {6.5, 2, "6.5"}, {7, 1, "7"}, {7.5, 2, "7.5"},
    {8, 1, "8"}, {8.5, 2, "8.5"}, {9, 1, "9"}, {9.5, 2, "9.5"}, {10, 0, "10"}, {15, 2, "15"}, {20, 0, "20"},
    {25, 2, "25"}, {30, 1, "30"}, {35, 2, "35"}, {40, 1, "40"}, {45, 2, "45"}, {50, 0, "50"}, {55, 2, "55"},
    {60, 1, "60"}, {65, 2, "65"}, {70, 1, "70"}, {75, 2, "75"}, {80, 1, "80"}, {85, 2, "85"}, {90, 1, "90"},
    {95, 2, "95"}, {100, 0, "100"}, {150, 2, "150"}, {200, 0, "200"}, {250, 2, "250"}, {300, 1, "300"},
    {350, 2, "350"}, {400, 1, "400"}, {450, 2, "450"}, {500, 0, "500"}, {550, 2, "550"}, {600, 1, "600"},
    {650, 2, "650"}, {700, 1, "700"}, {750, 2, "750"}, {800, 1, "800"}, {850, 2, "850"}, {900, 1, "900"},
    {950, 2, "950"}, {1000, 0, "1k"}, {1500, 2, "1.5k"}, {2000, 0, "2k"}, {2500, 2, "2.5k"}, {3000, 1, "3k"},
    {3500, 2, "3.5k"}, {4000, 1, "4k"}, {4500, 2, "4.5k"}, {5000, 0, "5k"}, {5500, 2, "5.5k"}, {6000, 1, "6k"},
    {6500, 2, "6.5k"}, {7000, 1, "7k"}, {7500, 2, "7.5k"}, {8000, 1, "8k"}, {8500, 2, "8.5k"}, {9000, 1, "9k"},
    {9500, 2, "9.5k"}, {10000, 0, "10k"}, {12000, 2, "12k"}, {15000, 2, "15k"}, {18000, 2, "18k"},
    {20000, 0, "20k"},
};
// 18 rows for each of the four decades plus the five from 10 kHz up; a row lost or doubled while
// editing the table stops the build.
static_assert(sizeof(kFrequencies) / sizeof(kFrequencies[0]) == 77);

}  // namespace

void GetNiceSubsteps(int step, int& first, int& second, int& third) {
  if (step < 10) {
    first = second = third = 1;
    return;
  }
  struct Fixed {
    int step, first, second, third;
  };
  static const Fixed kFixed[] = {{10, 2, 1, 1},  {12, 2, 1, 1},   {20, 5, 1, 1},  {25, 5, 1, 1},
                                 {50, 10, 2, 1}, {60, 20, 5, 1}, {100, 20, 5, 1}, {180, 60, 10, 2}};
  // The table has to be searched before the general rule, because the two disagree: 100 gives 20,
  // 5, 1 here, while the rule would give 20, 4, 1.
  for (const Fixed& f : kFixed)
    if (f.step == step) {
      first = f.first, second = f.second, third = f.third;
      return;
    }
  // Each stage divides by the first subdivision that fits; a number none fits ends the
  // chain and stands for every later stage.
  auto next = [](int n) {
    const int d = NiceDivisor(n);
    return d ? n / d : n;
  };
  // For example 1000 gives 200, 40 and 8, and 24 gives 4, 1 and 1. For 11 no subdivision fits, so
  // all three stay 11 and the axis has labels at multiples of the step only.
  first = next(step);
  second = next(first);
  third = next(second);
}

// ---- MAxisRendererList ---------------------------------------------------------------------

void MAxisRendererList::Add(double value, const MContent& content) {
  MLockerT<1> locker(m_Lock);
  m_Labels.Add(new ListItem(value, content, 0));
}

// The Initialize methods call this while they already hold the lock, so the lock has to allow the
// same thread to take it twice. Their outer hold is what stops Process from seeing an emptied or
// half-filled list.
void MAxisRendererList::Clear() {
  MLockerT<1> locker(m_Lock);
  m_Labels.Clear();
}

// Takes no lock: Initialize methods hold it around their calls, and constructors run before the
// object can be shared. The level is narrowed to a char, so callers must keep it small.
void MAxisRendererList::AddLabel(double value, const MStringT<60>& text, int level) {
  m_Labels.Add(new ListItem(value, MContent(text, MContent::kValueOptions), static_cast<char>(level)));
}

void MAxisRendererList::AddIntegers(long long start, long long last, int step, double origin, double span,
                                    const MStringT<60>& suffix) {
  // A step of 0 or less has no grid: no labels rather than a division by zero.
  if (step < 1) return;
  const Substeps substeps(step);
  // Advances by the finest substep, so the labels for deep zooms are in the list from the start
  // and Process picks among them by level. From 0 to 100 with step 20 that makes 101 labels, of
  // which 6 have level 0. The 64-bit counter can't overflow when last is the largest int.
  for (long long v = start; v <= last; v += substeps.third) {
    MStringT<60> text = MString::Format("{0}").arg(v).GetString();
    text << suffix;
    AddLabel(Ratio(double(v) - origin, span), text, substeps.LevelOf(v));
  }
}

// Places the list's labels for the window windowStart to windowEnd, both fractions of the whole
// axis. Works along one direction first, with each extent in the rectangle's left and right, and
// turns that into screen rectangles at the end. An empty list returns false and leaves the result
// untouched.
bool MAxisRendererList::Process(MDrawer& drawer, const MRectT<int>& rect, MOrientation::Enum orientation,
                                Result& result, Params& params, double windowStart, double windowEnd,
                                MStdFont::Enum font) {
  MLockerT<1> locker(m_Lock);
  const int count = m_Labels.GetCount();
  if (count == 0) return false;

  const double span = windowEnd - windowStart;
  const bool zoomed = !(std::fabs(windowStart) <= kEpsilon && std::fabs(windowEnd - 1) <= kEpsilon);
  int threshold = 0;
  // The narrower the window, the finer the levels that may carry text: a window from 0.2 to 0.5
  // spans 0.3 and admits levels 0 and 1. The whole axis admits level 0 only.
  if (zoomed) threshold = span > 0.5 ? 0 : span > 0.25 ? 1 : span > 0.1 ? 2 : 3;

  const bool horizontal = orientation == MOrientation::Horizontal;
  // A vertical axis is laid out from 0 upwards, as a distance from the rectangle's bottom; the
  // last loop flips it into screen coordinates.
  const int offset = horizontal ? rect.left : 0;
  const int farEnd = horizontal ? rect.right : rect.bottom - rect.top;
  const int length = farEnd - offset;

  // Labels of higher levels are never placed in the middle, so they keep their last size.
  for (int i = 0; i < count; ++i) {
    ListItem& label = *m_Labels[i];
    if (label.m_Level > threshold) continue;
    // Without measuring, labels count as zero pixels long, so the gap alone decides how close they
    // may come.
    if (!params.m_Measure) {
      label.m_Size = 0;
      continue;
    }
    if (font != MStdFont::Default) {
      const MContentData* data = label.m_Content.GetData();
      // GetWritable copies data it shares, so the caller's content keeps its own font.
      if (!data || data->m_Font != font) label.m_Content.GetWritable().m_Font = font;
    }
    int width = 0, height = 0;
    label.m_Content.GetSize(drawer, width, height);
    label.m_Size = horizontal ? width : height;
  }

  int visible = 0;
  // Sets the label's place along the axis for an anchor at its pixel; the extent goes in
  // the rectangle's left and right until the output geometry.
  auto place = [&](ListItem& label, int alignment) {
    label.m_Relative = (label.m_Value - windowStart) / span;
    label.m_Position = label.m_Relative * length + offset;
    const int p = TruncateToPixel(label.m_Position);
    int start;
    if (alignment < 0) start = p;  // forward from the anchor
    else if (alignment > 0) start = p - label.m_Size + 1;  // backward
    else start = p - label.m_Size / 2;
    label.m_Rect = MRectT<int>(start, 0, start + label.m_Size - 1, 0);
    // Counts a label whose extent touches the axis at the moment it is tried, also when it then
    // finds no room and ends as a tick.
    if (label.m_Rect.right >= offset && label.m_Rect.left <= farEnd) ++visible;
  };

  // The first list keeps this list's own labels in axis coordinates for the collision test; the
  // second remembers the copies made in this call, so that the final conversion touches each of
  // them once and leaves labels already in the result alone.
  MPointerList<ListItem, 16> placed;
  MPointerList<Item, 16> added;
  auto accept = [&](ListItem& label) {
    InsertSortedByPosition(placed, &label);
    Item* copy = new Item(label);
    InsertSortedByPosition(result.m_Labels, copy);
    added.Add(copy);
  };

  result.m_Ticks.Clear();
  auto addTick = [&](ListItem& label) {
    // In a zoomed window, labels outside it give no tick; the window's end itself counts as
    // outside. Needs the label's relative position to be set beforehand.
    if (zoomed && !(label.m_Relative >= 0 && label.m_Relative < 1)) return;
    const double along = label.m_Relative * length;
    result.m_Ticks.Add(MAxisRenderer::Tick{horizontal ? offset + along : rect.bottom - along, label.m_Value});
  };

  // The ends are placed before anything else and without a collision test, so they keep their room
  // whatever their level. The first runs forward from its anchor and the last backward, which
  // keeps both inside an axis that shows its whole range.
  ListItem& first = *m_Labels[0];
  place(first, -1);
  placed.Add(&first);
  Item* firstCopy = new Item(first);
  result.m_Labels.Add(firstCopy);
  added.Add(firstCopy);
  if (count >= 2) {
    ListItem& last = *m_Labels[count - 1];
    place(last, 1);
    accept(last);
  }

  // Whole levels go in turn, so a fine label can never take the room of a coarser one.
  for (int level = 0; level <= threshold; ++level) {
    for (int i = 1; i < count - 1; ++i) {
      ListItem& label = *m_Labels[i];
      if (label.m_Level != level) continue;
      place(label, 0);
      // The placed neighbours around the new position: the first one at or after it.
      int lo = 0, hi = placed.GetCount();
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (placed[mid]->m_Position < label.m_Position - kEpsilon) lo = mid + 1;
        else hi = mid;
      }
      // Keeps the neighbours a valid pair when the label sorts before the first or after the last
      // placed one. This needs two placed labels, which holds because the loop body runs only with
      // three or more in the list.
      const int next = lo == 0 ? 1 : lo == placed.GetCount() ? lo - 1 : lo;
      const ListItem& before = *placed[next - 1];
      const ListItem& after = *placed[next];
      if (label.m_Rect.left >= before.m_Rect.right + params.m_Gap &&
          label.m_Rect.right <= after.m_Rect.left - params.m_Gap)
        accept(label);
      else
        addTick(label);
    }
  }
  // The first level too fine for text still shows as ticks, hinting at the next subdivision. These
  // labels were neither measured nor placed, so their relative position is worked out here.
  for (int i = 1; i < count - 1; ++i) {
    ListItem& label = *m_Labels[i];
    if (label.m_Level != threshold + 1) continue;
    label.m_Relative = (label.m_Value - windowStart) / span;
    addTick(label);
  }

  for (int i = 0; i < added.GetCount(); ++i) {
    Item& item = *added[i];
    if (horizontal) {
      item.m_Rect.top = rect.top;
      item.m_Rect.bottom = rect.bottom;
    } else {
      // Flipping swaps the edges. With bottom 110, an extent of 20 to 29 becomes top 81 and bottom
      // 90.
      const int start = item.m_Rect.left, end = item.m_Rect.right;
      item.m_Position = rect.bottom - item.m_Position;
      item.m_Rect = MRectT<int>(rect.left, rect.bottom - end, rect.right, rect.bottom - start);
    }
  }
  // False means a deep zoom with too few labels in sight; labels and ticks are in the result
  // either way.
  return span >= 0.2 || visible >= 4;
}

// ---- The renderers -------------------------------------------------------------------------

void MAxisRendererPercents::Initialize(int from, int to, int step) {
  MLockerT<1> locker(m_Lock);
  Clear();
  if (to < from) return;
  AddIntegers(from, to, step, from, double(to) - from, MStringT<60>("%"));
}

void MAxisRendererIntegers::Initialize(int from, int to, int step) {
  MLockerT<1> locker(m_Lock);
  Clear();
  if (to < from) return;
  AddIntegers(from, to, step, from, double(to) - from, MStringT<60>());
}

void MAxisRendererIntegersLastOneEmpty::Initialize(int from, int to, int step) {
  MLockerT<1> locker(m_Lock);
  Clear();
  if (step < 1) return;
  // Values stop one short of the end but are spaced as if it were there: 0 to 4 with step 1 gives
  // 0, 0.25, 0.5 and 0.75, and the blank label takes position 1.
  if (from < to) AddIntegers(from, static_cast<long long>(to) - 1, step, from, double(to) - from, MStringT<60>());
  AddLabel(1, MStringT<60>(), 0);
}

MAxisRendererVolumedB::MAxisRendererVolumedB(int top) : m_Top(top) {
  // Levels by the decibel's distance from a multiple of 6: 6 dB steps first, then 3 dB.
  static const int kZooms[6] = {0, 2, 2, 1, 2, 2};
  AddLabel(0, MStringT<60>("silence"), 0);
  if (top < -120) return;
  // Position is the square root of the amplitude ratio, which gives quiet levels more room: with
  // top 0, -6 dB sits near 0.71 instead of 0.5. The absolute value keeps the table index from
  // going negative.
  for (int d = -120; d <= top; ++d)
    AddLabel(std::sqrt(std::pow(10.0, (d - top) / 20.0)), DecibelText(d), kZooms[std::abs(d) % 6]);
}

MAxisRendererVolumedBLinear::MAxisRendererVolumedBLinear(int top) : m_Top(top) {
  AddLabel(0, MStringT<60>("silence"), 0);
  if (top < -90) return;
  for (int d = -90; d <= top; ++d) {
    // Low levels crowd together on a linear amplitude scale (-20 dB already sits at 0.1 with top
    // 0), so every 24 dB below the top is one level finer. The cap keeps a large distance within
    // the char that holds the level.
    const int level = (top - d) / 24;
    AddLabel(std::pow(10.0, (d - top) / 20.0), DecibelText(d), level > 100 ? 100 : level);
  }
}

void MAxisRendererVolumedBValues::Initialize(double minimum, double maximum, int step, const MStringT<60>& unit) {
  MLockerT<1> locker(m_Lock);
  Clear();
  m_Minimum = minimum;
  m_Maximum = maximum;
  m_Step = step;
  m_Unit = unit;
  ++m_InitializeCount;
  if (!(minimum < maximum - kEpsilon) || step < 1) return;
  MStringT<60> suffix;
  if (!unit.IsEmpty()) suffix << " " << unit;
  long long lo = RoundToIntClamped(minimum);
  const long long hi = RoundToIntClamped(maximum);
  // Toward zero onto the grid, so that 0 is a label.
  if (lo < 0 && hi >= 0) lo -= lo % step;
  // Texts use the rounded ends but positions the exact ones: for -10.4 to 9.6 the label -10 sits
  // at 0.02.
  AddIntegers(lo, hi, step, minimum, maximum - minimum, suffix);
}

MAxisRendererFrequencyLn::MAxisRendererFrequencyLn(int minimum, int maximum) : m_Minimum(minimum), m_Maximum(maximum) {
  // The scale is logarithmic: no position exists for 0 Hz or below.
  if (minimum <= 0) return;
  const double lnMinimum = std::log(double(minimum));
  const double lnSpan = std::log(double(maximum)) - lnMinimum;
  for (const FrequencyRow& row : kFrequencies) {
    const double rounded = std::nearbyint(row.frequency);
    // Both ends are known to be positive wherever a label is added, so the logarithms are finite.
    // From 20 to 20000 the label 200 lands at one third.
    if (rounded < minimum || rounded > maximum) continue;
    AddLabel(Ratio(std::log(row.frequency) - lnMinimum, lnSpan), MStringT<60>(row.text), row.level);
  }
}

void MAxisRendererTimeMS::Initialize(double minimum, double maximum, double step, double end) {
  MLockerT<1> locker(m_Lock);
  Clear();
  if (!(minimum < maximum) || !(step > 0)) return;
  if (end == kToMaximum) end = maximum;
  const double minimumMs = minimum * 1000, maximumMs = maximum * 1000, stepMs = step * 1000;
  // With whole milliseconds the grid is counted in integers, so no error builds up and the level
  // test by remainder is exact. A step of 0.5 s becomes 500, with substeps 100, 20 and 4.
  if (IsWhole(minimumMs) && IsWhole(maximumMs) && IsWhole(stepMs) && stepMs >= 1) {
    const int minMs = RoundToIntClamped(minimumMs), maxMs = RoundToIntClamped(maximumMs);
    const int endMs = RoundToIntClamped(end * 1000);
    const Substeps substeps(RoundToIntClamped(stepMs));
    if ((double(endMs) - minMs) / substeps.third >= kMaxTimeLabels) return;
    // Position 1 is the given end here, so labels fill the axis up to it even when the maximum
    // differs.
    const double span = end * 1000 - minMs;
    for (long long v = minMs; v <= endMs; v += substeps.third)
      AddLabel(Ratio(double(v - minMs), span), Locale.TimeToStringMSInt(static_cast<int>(v), maxMs <= 10000),
               substeps.LevelOf(v));
    return;
  }
  if ((maximum - minimum) / step >= kMaxTimeLabels) return;
  // A step too small to move t any more ends the labels instead of repeating the last.
  for (double t = minimum; t <= maximum; t += step) {
    AddLabel((t - minimum) / (maximum - minimum), Locale.TimeToStringMSInt(RoundToIntClamped(t * 1000), 1), 0);
    if (t + step == t) break;
  }
}

MAxisRendererMusical::MAxisRendererMusical() {
  for (int group = 1; group <= 4; ++group) {
    const double start = (group - 1) / 4.0;
    AddLabel(start, MString::Format("{0}").arg(static_cast<long long>(group)).GetString(), 0);
    // Beats follow their group's own label, which keeps the list ascending: group 2 starts at 0.25
    // and its beat 2 sits at 0.3125.
    for (long long beat = 2; beat <= 4; ++beat) {
      MStringT<60> text = MString::Format("{0}.{1}").arg(static_cast<long long>(group)).arg(beat).GetString();
      AddLabel(start + double(beat - 1) / 16.0, text, 1);
    }
  }
  AddLabel(1, MStringT<60>(), 0);
}

bool MAxisRendererLevelGeneralized::Process(MDrawer& drawer, const MRectT<int>& rect, MOrientation::Enum orientation,
                                            Result& result, Params& params, double windowStart, double windowEnd,
                                            MStdFont::Enum font) {
  if (m_ScaleType < 1 || m_ScaleType > kScaleCount) return false;
  // Renderers are built at the first use of their scale and kept, so switching back to a scale
  // reuses its labels. Scale types count from 1, slots from 0.
  std::unique_ptr<MAxisRendererList>& renderer = m_Renderers[m_ScaleType - 1];
  if (!renderer) {
    switch (m_ScaleType) {
      case 1: {
        auto percents = std::make_unique<MAxisRendererPercents>();
        percents->Initialize(0, 100, 20);
        renderer = std::move(percents);
        break;
      }
      case 2: {
        auto percents = std::make_unique<MAxisRendererPercents>();
        percents->Initialize(-100, 100, 20);
        renderer = std::move(percents);
        break;
      }
      case 3: renderer = std::make_unique<MAxisRendererVolumedB>(0); break;
      case 4: renderer = std::make_unique<MAxisRendererVolumedBValues>(-48, 48, 6, MStringT<60>("dB")); break;
      case 5: renderer = std::make_unique<MAxisRendererVolumedBValues>(-80, 0, 10, MStringT<60>("dB")); break;
      case 6: renderer = std::make_unique<MAxisRendererVolumedBValues>(-40, 0, 10, MStringT<60>("dB")); break;
      case 7: renderer = std::make_unique<MAxisRendererVolumedBValues>(-18, 9, 3, MStringT<60>("LU")); break;
      case 8: renderer = std::make_unique<MAxisRendererVolumedBValues>(-36, 18, 6, MStringT<60>("LU")); break;
      default: renderer = std::make_unique<MAxisRendererVolumedBValues>(-54, 27, 9, MStringT<60>("LU")); break;
    }
  }
  return renderer->Process(drawer, rect, orientation, result, params, windowStart, windowEnd, font);
}
