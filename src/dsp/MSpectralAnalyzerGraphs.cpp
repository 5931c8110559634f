/*
 * Turns an analyser's 1024-point results into pictures: curves or bars with optional peak labels
 * and colour strips, and a scrolling sonogram. A curve refreshed by ProcessSource is scaled
 * against a peak, mapped to 0..1 between the display floor and 0 dB, then read at each pixel or
 * bar through a read-out chosen for the zoom. The sonogram is fed from the block callback into a
 * small pending list, and its next paint moves that list into a ring with one row per pixel row,
 * kept as rendered bitmap strips. Its lock covers just the exchange between the two threads; ring
 * contents, write index and strips are otherwise used while painting. Display values and read-out
 * mode are shared state, so both must be set before ReadDisplay is called.
 */
#include "dsp/MSpectralAnalyzerGraphs.h"

#include <algorithm>
#include <optional>
#include <cmath>

#include "dsp/MSmoothingGauss.h"
#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "kernel/MException.h"
#include "kernel/MLocale.h"
#include "platform/accelerate/vDSP.h"

using Analyzer = MSpectralAnalyzerT<float, 1024>;

namespace {
// The result is linear, as curves stay linear until MakeDisplayValues; a value above 1 therefore
// lies above 0 dB.
float Largest(const MFFTState1024& curve) {
  float largest;
  vDSP_maxv(curve.m_Values, 1, &largest, 1024);
  return largest;
}

// The sonogram colours an analyser starts with.
const MValueToColor<5>& DefaultColorMap() {
  // Built once on first use and kept, so GetColorMap can hand out a reference that stays valid.
  static const MValueToColor<5> map = [] {
    MValueToColor<5> colors;
    const uint32_t words[5] = {0x00000000, 0xFF783C14, 0xFF006EBE, 0xFF00BEFF, 0xFFFFFFFF};
    for (int i = 0; i < 5; ++i) colors.m_Colors[i] = MColor::FromWord(words[i]);
    return colors;
  }();
  return map;
}

float Unit(float value) { return value > 0 ? (value < 1 ? value : 1) : 0; }  // NaN gives 0

MColor WithAlpha(MColor colour, int alpha) {
  colour.a = static_cast<uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
  return colour;
}

// The curve painter's rainbow, from the left end of the frequency axis to the right.
constexpr MColor kRainbow[9] = {{80, 0, 0, 255},    {255, 0, 0, 255},  {255, 118, 0, 255},
                                {255, 230, 0, 255}, {23, 184, 47, 255}, {2, 220, 248, 255},
                                {29, 2, 152, 255},  {143, 47, 230, 255}, {180, 10, 238, 255}};
}  // namespace

// ---- GraphBaseC ---------------------------------------------------------------------------

void Analyzer::GraphBaseC::ProcessBeforePainting() {
  // Scales m_Curve in place, so the curve has to be refilled by ProcessSource before the next
  // paint; with a shared peak above 1 a second pass would shrink it again. Unset option pointers
  // have defaults: no normalising, but values above 0 dB are brought down.
  const bool normalize = m_Normalize && *m_Normalize;
  const bool above0 = !m_NormalizeAbove0 || *m_NormalizeAbove0;
  if (m_NormalizeAbove0 && !normalize && !above0) return;
  const bool shared = m_PeakMax && (!m_UsePeakMax || *m_UsePeakMax);
  // With the shared peak, curves keep their levels relative to each other; with its own maximum,
  // each curve would reach the top by itself.
  const float reference = shared ? *m_PeakMax : Largest(m_Curve);
  if (normalize || (above0 && reference > 1)) {
    // A peak of 4 gives a scale of 0.25, so the top lands on 0 dB. The lower bound of 0.0001
    // limits the boost to 10000 times and avoids dividing by zero on a silent curve.
    const float scale = 1.0f / std::max(reference, 0.0001f);
    vDSP_vsmul(m_Curve.m_Values, 1, &scale, m_Curve.m_Values, 1, 1024);
  }
}

double Analyzer::GraphBaseC::GetDisplayFloor() const { return m_Analyzer ? m_Analyzer->m_DisplayFloor : -80.0; }

// Converts a copy, because the caller's curve must stay linear. With a floor of -80 dB, a point at
// -20 dB becomes (-20 + 80) / 80 = 0.75; anything below the floor becomes 0 and anything above 0
// dB becomes 1.
void Analyzer::GraphBaseC::MakeDisplayValues(const MFFTState1024& curve) {
  MFFTState1024 dB = curve;
  dB.ConvertTodB();
  const double floor = GetDisplayFloor();
  if (floor < -1e-10) {
    const float add = static_cast<float>(-floor), scale = static_cast<float>(1 / -floor);
    for (int i = 0; i < 1024; ++i) m_Display.m_Values[i] = Unit((dB.m_Values[i] + add) * scale);
  } else {
    // A floor at 0 dB or above leaves no range to map into.
    for (int i = 0; i < 1024; ++i) m_Display.m_Values[i] = dB.m_Values[i] >= floor ? 1.0f : 0.0f;
  }
}

// Picks the read-out by how many of the 1024 points fall on one pixel, so that narrow peaks are
// not skipped when zoomed out. At full zoom, 2048 pixels give 0.5 points and interpolation, 512
// give 2 and ReadMax, 256 give 4 and a maximum with half width 2. Without pixels it returns false
// and leaves the previous choice standing.
bool Analyzer::GraphBaseC::ChooseReadOut(double zoomWidth, int pixels) {
  if (pixels <= 0) return false;
  const double perPixel = zoomWidth * 1024 / pixels;
  // Written as a negation so that a NaN or negative zoom width also ends up in the interpolating
  // branch.
  if (!(perPixel > 1)) {
    m_ReadOut = ReadInterpolated;
    m_Display.m_HalfWidth = -1;
  } else if (perPixel <= 3) {
    m_ReadOut = ReadMax;
    m_Display.m_HalfWidth = 0;
  } else {
    m_ReadOut = ReadArrayMax;
    // The cap is applied before the conversion to int, which keeps a huge ratio from overflowing;
    // the half width is at most 1024.
    m_Display.m_HalfWidth = static_cast<int>(std::min(perPixel, 2048.0)) / 2;
  }
  return true;
}

float Analyzer::GraphBaseC::ReadDisplay(double position) const {
  switch (m_ReadOut) {
    case ReadMax: return m_Display.GetValue_Max(position);
    case ReadArrayMax: return m_Display.GetValue_ArrayMax(position);
    default: return m_Display.GetValue_Interpolated(position);
  }
}

const MValueToColor<5>& Analyzer::GraphBaseC::GetColorMap() const {
  return m_ColorMap ? *m_ColorMap : DefaultColorMap();
}

// Refreshes m_Curve and returns its largest value as it is before ProcessBeforePainting scales it,
// which makes the result usable as a peak reference for several graphs.
float Analyzer::GraphBaseC::ProcessSource() {
  if (!m_Decay) {
    ProcessInput(m_Curve);
    if (m_Analyzer) m_Analyzer->PostProcessResults(m_Curve);
  } else {
    MFFTState1024 newest;
    ProcessInput(newest);
    if (m_Analyzer) m_Analyzer->PostProcessResults(newest);
    const float fall = static_cast<float>(std::sqrt(*m_Decay));
    // A peak hold that falls by a constant factor per call, so its speed follows the refresh rate.
    // With a decay of 0.25 the factor is 0.5: a held 1.0 against a new 0.3 gives 0.5, and the next
    // call gives 0.3.
    for (int i = 0; i < 1024; ++i) m_Held.m_Values[i] = std::max(m_Held.m_Values[i] * fall, newest.m_Values[i]);
    // The hold is copied out because later steps change m_Curve in place; normalising m_Held
    // itself would feed the scale back into the decay.
    m_Curve = m_Held;
  }
  ProcessBeforeMax();
  return Largest(m_Curve);
}

// ---- GraphFunctionBase -----------------------------------------------------------------------

void Analyzer::GraphFunctionBase::Paint(MGraphEditor& editor, MDrawer& drawer) {
  // The order matters: scaling works on linear values, the display values are made from the scaled
  // curve, and peaks, strip and curve all read those display values.
  ProcessBeforePainting();
  MakeDisplayValues(m_Curve);
  if (!ChooseReadOut(editor.GetZoomMaxX() - editor.GetZoomMinX(), editor.m_FieldRight - editor.m_FieldLeft)) return;
  int bars = 0;
  // A positive bar count from the post-processor wins over the view type and is limited to one bar
  // per point. The range check on the view type keeps the table index valid.
  if (PostProcessor::m_BarCount && *PostProcessor::m_BarCount > 0)
    bars = std::min(*PostProcessor::m_BarCount, kPoints);
  else if (m_ViewType && *m_ViewType >= 1 && *m_ViewType <= 2)
    bars = BarGraphTypeCount[*m_ViewType];
  m_BarCount = bars;
  // Labels and strip belong to curves, not bars, and are drawn first so that the curve lies over
  // them. PaintPeaks also needs the analyser for its frequency scale.
  if (bars == 0 && m_Analyzer) {
    const MColor colour = GetColorValue(editor, drawer);
    if (*m_Peaks) PaintPeaks(editor, drawer, colour);
    if (m_ShowColorValues || m_ShowColorValuesFill) PaintColorStrip(editor, drawer, colour);
  }
  MFunctionGraphT<MGraphWithRanges<GraphBaseC>>::Paint(editor, drawer);
}

// Writes up to capacity peaks, highest first, and returns their number; equal heights keep the
// lower index first. A curve lying wholly on the floor has no peaks.
int Analyzer::GraphFunctionBase::FindPeaks(TrackPeak* peaks, int capacity) const {
  const float* d = m_Display.m_Values;
  const float largest = *std::max_element(d, d + kPoints);
  if (!(largest > 1e-10f)) return 0;
  // A peak stands above its two neighbours on each side, so peaks lie at least three
  // points apart: at most 340 of them.
  TrackPeak found[512];
  int count = 0;
  for (int i = 2; i <= kPoints - 3; ++i) {
    const float v = d[i] - 1e-10f;
    // The strict comparisons rule out plateaus. The 10 percent threshold applies to display
    // values, not to linear level: with a floor of -80 dB and a largest value of 1, peaks must
    // stand above -72 dB.
    if (v > 0.1f * largest && v > d[i - 2] && v > d[i - 1] && v > d[i + 1] && v > d[i + 2]) found[count++] = {i, d[i]};
  }
  std::stable_sort(found, found + count, [](const TrackPeak& a, const TrackPeak& b) { return a.value > b.value; });
  count = std::min(count, capacity);
  std::copy(found, found + count, peaks);
  return count;
}

void Analyzer::GraphFunctionBase::PaintPeaks(MGraphEditor& editor, MDrawer& drawer, MColor colour) {
  TrackPeak peaks[kMaxPeakLabels];
  const int count = FindPeaks(peaks, kMaxPeakLabels);
  if (count == 0) return;
  const float* d = m_Display.m_Values;
  const MLogScaleFrequencyConvertor<float>& scale = m_Analyzer->GetMainScale().GetFrequencies();
  const bool scaled = scale.GetCount() == kPoints;
  auto logFrequency = [&](int j) {
    // Without a matching scale the points are taken as evenly spaced over the three decades from
    // 20 Hz to 20 kHz; point 341 is then one decade up, at 200 Hz.
    return scaled ? std::log10(static_cast<double>(scale.GetFrequency(j))) : std::log10(20.0) + 3.0 * j / (kPoints - 1);
  };
  const double left = editor.m_FieldLeft, right = editor.m_FieldRight;
  const double top = editor.m_FieldTop, bottom = editor.m_FieldBottom;
  const double zoomX = editor.GetZoomMaxX() - editor.GetZoomMinX();
  const double zoomY = editor.GetZoomMaxY() - editor.GetZoomMinY();
  // Both spans are divisors below; the negated form turns away NaN as well as a collapsed zoom.
  if (!(std::fabs(zoomX) >= 1e-12) || !(std::fabs(zoomY) >= 1e-12)) return;
  MFont* font = editor.GetFontObject();
  if (!font) font = drawer.GetFont(MStdFont::Default);

  // The fourth highest first, the highest last and fully weighted.
  for (int k = count - 1; k >= 0; --k) {
    const int i = peaks[k].index;
    const double a = std::exp(d[i - 1]), b = std::exp(d[i]), c = std::exp(d[i + 1]);
    const double s = a + c - 2 * b;
    // The vertex of a parabola through the three points, as an offset from the middle one. For a =
    // 1, b = 2, c = 1.5, s is -1.5 and the offset is 0.25 / 1.5, about 0.17 towards the higher
    // neighbour. Nearly equal points would make the division unstable, so they keep offset 0.
    const double delta = std::fabs(s / 2) >= 1e-10 ? (a - b - s / 2) / s : 0;
    const double at = logFrequency(i);
    // The offset is applied between the logarithms of neighbouring point frequencies, on the side
    // its sign names, so an uneven scale is respected too.
    const double logF = delta >= 0 ? at + (logFrequency(i + 1) - at) * delta : at + (logFrequency(i - 1) - at) * -delta;
    const double frequency = std::pow(10.0, logF);
    if (!(frequency >= 20 && frequency <= 20000)) continue;
    const double x = left + (right - left) * ((logF - std::log10(20.0)) / 3 - editor.GetZoomMinX()) / zoomX;
    const double y = bottom - (bottom - top) * (d[i] - editor.GetZoomMinY()) / zoomY;
    if (!(x >= left && x <= right && y >= top && y <= bottom)) continue;
    const MVector2DT<int> peak(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));

    // The weights run 255, 224, 193, 162 from the highest peak down. Adding 1 before the shift
    // lets the highest keep the full alpha: 256 * 200 >> 8 is 200, while the second gets 225 * 200
    // >> 8 = 175.
    const int factor = 255 - 31 * k;
    const MColor label = WithAlpha(colour, std::max(1, ((factor + 1) * colour.a) >> 8));
    drawer.FillCircle(peak, 2, label, MColorOp::AlphaBlend);
    // Without any font the dots are still drawn, just without text and leader.
    if (!font) continue;
    MStringT<60> text = MFREQUENCYTOSTRING(frequency);
    text << MStringT<60>("\n") << MFREQUENCYTOSTRINGASNOTE(frequency);
    const MVector2DT<int> textSize = font->GetTextSize(text);
    const MVector2DT<int> size(textSize.x + 4, textSize.y + 4);
    const MRectT<int> box =
        editor.GetRectInField(MVector2DT<int>(peak.x - size.x / 2, peak.y - 20 - size.y), size, 0, 0);
    // The leader ends in the middle of the box's edge that faces the peak.
    MVector2DT<int> edge((box.left + box.right) / 2, box.bottom);
    // The box may end up below or beside the peak instead of above it, so the leader's end is
    // chosen from where the box really lies: its top edge when it is below, a side edge when it
    // spans the peak's height.
    if (box.top > peak.y) edge.y = box.top;
    else if (box.bottom >= peak.y) edge = MVector2DT<int>(box.right < peak.x ? box.right : box.left, (box.top + box.bottom) / 2);
    MLineParams leader;
    leader.m_Color = label;
    leader.m_Width = 1;
    drawer.LineFinish();
    drawer.LineTo(peak, leader);
    drawer.LineTo(edge, leader);
    drawer.LineFinish();
    // The weights add up to 65536, so white gives exactly 255. Pure green gives 149 and gets black
    // ink, pure red gives 76 and gets white.
    const int luminance = (19595 * label.r + 38470 * label.g + 7471 * label.b) >> 16;
    const MColor ink = luminance >= 128 ? MColor(0, 0, 0, label.a) : MColor(255, 255, 255, label.a);
    editor.PaintText(drawer, text, ink, label, *font, box);
  }
}

// Draws one column per pixel, coloured by the curve's display value there. The division by the
// field width relies on Paint having returned early for a field without width.
void Analyzer::GraphFunctionBase::PaintColorStrip(MGraphEditor& editor, MDrawer& drawer, MColor colour) {
  const MValueToColor<5>& map = GetColorMap();
  const int h = drawer.ConvertStandardY(10);
  const int left = editor.m_FieldLeft, right = editor.m_FieldRight, bottom = editor.m_FieldBottom;
  const double start = editor.GetZoomMinX(), width = editor.GetZoomMaxX() - start;
  // Strips of several curves stack upwards by legend index: with h = 10 and a bottom of 300, index
  // 1 covers 280 to 290. In fill mode the strip reaches the top of the field and is drawn at half
  // alpha so that overlapping curves stay visible.
  const int upper = m_ShowColorValuesFill ? editor.m_FieldTop - 1 : bottom - (m_LegendIndex + 1) * h;
  const int lower = bottom - m_LegendIndex * h;
  for (int x = left; x <= right; ++x) {
    MColor c = map.GetColor(ReadDisplay(start + width * (x - left) / (right - left)));
    int alpha = (c.a + 1) * colour.a / 256;
    if (m_ShowColorValuesFill) alpha /= 2;
    drawer.FillRectangle(MRectT<int>(x, upper, x, lower), WithAlpha(c, alpha), MColorOp::AlphaBlend);
  }
}

// Draws either bars or a curve from the display values. The caller must already have set
// m_Display, the read-out and m_BarCount, since nothing here computes them.
template <>
void MFunctionGraphT<MGraphWithRanges<Analyzer::GraphBaseC>>::Paint(MGraphEditor& editor, MDrawer& drawer) {
  MClipRect clip(drawer, MRectT<int>(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom),
                 true);
  if (clip.IsEmpty()) return;
  // Taken after clipping to the field, so the column loop below visits just the part that can
  // show.
  const MRectT<int> area = drawer.GetClipRect();
  MColor colour = GetColorValue(editor, drawer);
  if (m_PaintFlags & kAdjustColor) colour = drawer.AdjustColor(colour);
  const int a = colour.a;

  MGraphColorsValueToColorT<9> rainbow;
  if (m_RainbowOn) {
    const float alpha = m_Alpha * 255.0f * m_RainbowOpacity;
    // With an alpha of 0.75 and a rainbow opacity of 0.6 this is 0.75 * 255 * 0.6 = 114. The
    // comparison with 0 turns a NaN into 0 before the conversion to int.
    for (int i = 0; i < 9; ++i) rainbow.m_Colors[i] = WithAlpha(kRainbow[i], alpha > 0 ? static_cast<int>(std::min(alpha, 255.0f)) : 0);
    rainbow.m_ColorBase = colour;
  }

  if (m_BarCount > 0) {
    const int n = m_BarCount;
    const int base = ValueToPixelY(m_Baseline);
    int end = 0;
    for (int k = 0; k < n; ++k) {
      // Starting two pixels after the previous end leaves a one-pixel gap between bars. Ends are
      // computed from k rather than summed up, so rounding does not accumulate across the axis.
      const int start = k == 0 ? ValueToPixelX(0) : end + 2;
      end = ValueToPixelX(static_cast<double>(k + 1) / n);
      if (start > end) continue;
      const float value = Unit(ReadDisplay((k + 0.5) / n));
      const MColor first = m_RainbowOn ? rainbow.GetColor(static_cast<float>(k) / n) : colour;
      // The gradient's second colour has about 39 percent of the first one's alpha: 255 becomes
      // 100.
      const MColor second = WithAlpha(first, (first.a * 100 + 100) / 256);
      drawer.FillRectangleGradient(MRectT<int>(start, ValueToPixelY(value), end, base), first, second,
                                   MOrientation::Vertical, MColorOp::AlphaBlend);
    }
    return;
  }

  const bool interval = (m_PaintFlags & kIntervalGraph) != 0;
  MDrawer::FloatPolygon upper, lower;
  for (int x = area.left; x <= area.right; ++x) {
    const double y = ValueToPixelYD(Unit(ReadDisplay(PixelToValueX(x))));
    // Unit already bounds the value, but the zoom mapping can still yield a non-finite coordinate,
    // which must not reach the polygon.
    upper.Add(MVector2DT<double>(x, std::isfinite(y) ? y : 0.0));
    if (interval) lower.Add(MVector2DT<double>(x, ValueToPixelYD(0)));
  }
  const MVector2DT<int> origin(0, 0);
  if (m_FillOpacity > 1e-10f) {
    const int fillAlpha = static_cast<int>(std::min(m_FillOpacity * a, 255.0f));
    if (interval) {
      drawer.PaintHorizontalIntervalGraph(upper, lower, WithAlpha(colour, fillAlpha), MColorOp::AlphaBlend, origin);
    } else if (m_RainbowOn) {
      MGraphColorsValueToColorT<9> fill = rainbow;
      fill.SetAlpha(m_FillOpacity);
      fill.m_ColorBase = WithAlpha(colour, fillAlpha);
      drawer.PaintHorizontalGraph(upper, ValueToPixelY(m_Baseline), fill, MColorOp::AlphaBlend, origin);
    } else {
      MGraphColorsConstant fill(WithAlpha(colour, fillAlpha));
      drawer.PaintHorizontalGraph(upper, ValueToPixelY(m_Baseline), fill, MColorOp::AlphaBlend, origin);
    }
  }
  if (m_LineOpacity > 1e-10f) {
    MLineParams line;
    line.m_Color = WithAlpha(colour, static_cast<int>(std::min(m_LineOpacity * a, 255.0f)));
    // Widths from 2 up scale with the display; thinner lines are passed on unscaled and stay thin.
    line.m_Width = m_LineWidth >= 2 ? drawer.ConvertStandardX(m_LineWidth) : m_LineWidth;
    drawer.PaintHorizontalPolyLine(upper, line, origin);
  }
}

// ---- GraphSonogramBase --------------------------------------------------------------------

namespace {
// Holds a lock the caller entered and leaves it on every way out.
struct Entered {
  MLock& lock;
  ~Entered() { lock.Exit(0); }
};
// A NaN counts as different, so a layout holding one is rebuilt rather than taken as unchanged.
bool Differs(double a, double b) { return !(std::fabs(a - b) < 1e-10); }
}  // namespace

Analyzer::GraphSonogramBase::GraphSonogramBase() {
  for (int i = 0; i < 4; ++i) m_CachedColors.m_Colors[i] = MColor(0, 0, 0, 0);
  m_CachedColors.m_Colors[4] = MColor(255, 255, 255, 255);
  Clear();
}

Analyzer::GraphSonogramBase::~GraphSonogramBase() = default;

// Runs on the feeding thread and writes into slots LayOut has already allocated. It leaves m_Curve
// alone, because CreateBitmap uses that as working space on the GUI thread. Until the first
// layout, or when the pending list is full, the block is dropped.
void Analyzer::GraphSonogramBase::BlockProcessed(State&) {
  // The GUI thread holds the lock only to move results out or to lay the ring out: a block
  // that meets it there is dropped rather than waited for.
  if (!m_Lock.Enter(false, 0, false)) return;
  Entered entered{m_Lock};
  if (m_RingLength == 0 || m_PendingCount >= static_cast<int>(m_Pending.size())) return;
  // The result is read through the analyser's scales, which the GUI thread's reads hold
  // while they convert: a block that finds them in use is dropped as well, never waited for
  // (the state's lock the read takes is this thread's already: the block runs under it).
  std::optional<MTryLocker> scales;
  if (m_Analyzer) {
    scales.emplace(m_Analyzer->GetScaleLock());
    if (!scales->IsHeld()) return;
  }
  ProcessInput(*m_Pending[static_cast<size_t>(m_PendingCount)]);
  ++m_PendingCount;
}

// Gives the ring one row per pixel row; earlier history is not carried over. Pending slots are
// made just when absent, so results waiting there survive a change of height. The old buffers
// swapped into the locals are freed after the lock is released.
void Analyzer::GraphSonogramBase::LayOut(int height) {
  // Everything is made before the lock is taken, so the audio side's try meets it only
  // for the exchange.
  std::vector<std::unique_ptr<MFFTState1024>> pending;
  if (m_Pending.size() < static_cast<size_t>(kMaxPending)) {
    pending.reserve(kMaxPending);
    for (int i = 0; i < kMaxPending; ++i) pending.push_back(std::make_unique<MFFTState1024>());
  }
  std::vector<MFFTState1024> history(static_cast<size_t>(height));
  {
    MLockerT<1> locker(m_Lock);
    if (!pending.empty()) {
      m_Pending.swap(pending);
      m_PendingCount = 0;
    }
    m_History.swap(history);
    m_RingLength = height;
  }
  m_WriteIndex = m_RenderCursor = 0;
  const size_t strips = static_cast<size_t>((height + kStripRows - 1) / kStripRows);
  m_Strips.resize(strips);
  for (std::unique_ptr<MBitmap>& strip : m_Strips)
    if (!strip) strip = std::make_unique<MBitmap>();
}

void Analyzer::GraphSonogramBase::Paint(MGraphEditor& editor, MDrawer& drawer) {
  int moved = 0;
  {
    // Held while the pending results are copied, not while they are rendered, to keep the time
    // short in which an arriving block would be dropped.
    MLockerT<1> locker(m_Lock);
    if (m_RingLength > 0) {
      for (int i = 0; i < m_PendingCount; ++i) {
        m_History[static_cast<size_t>(m_WriteIndex)] = *m_Pending[static_cast<size_t>(i)];
        m_WriteIndex = (m_WriteIndex + 1) % m_RingLength;
      }
      moved = m_PendingCount;
    }
    m_PendingCount = 0;
  }
  // The new rows; when a whole ring's worth arrived, every row is new.
  if (m_RingLength > 0 && moved > 0) {
    const int fresh = std::min(moved, m_RingLength);
    // The remainder of a negative number is negative, hence the added ring length. With 300 rows,
    // a write index of 2 and 5 new rows, the first is 297, followed by 298, 299, 0 and 1.
    int row = ((m_WriteIndex - fresh) % m_RingLength + m_RingLength) % m_RingLength;
    for (int i = 0; i < fresh; ++i, row = (row + 1) % m_RingLength) CreateBitmap(editor, row);
  }
  m_RenderCursor = m_WriteIndex;

  const int width = editor.m_FieldRight - editor.m_FieldLeft;
  const int height = editor.m_FieldBottom - editor.m_FieldTop + 1;
  if (width <= 0 || height <= 0) return;
  Layout now;
  now.slope = GetSlope();
  now.gain = GetGain();
  if (m_Smoother) {
    now.smoothMin = m_Smoother->GetMinimumWidth();
    now.smoothMax = m_Smoother->GetMaximumWidth();
  }
  now.zoomStart = editor.GetZoomMinX();
  now.zoomEnd = editor.GetZoomMaxX();
  now.width = width;
  now.floor = GetDisplayFloor();
  const MValueToColor<5>& colours = GetColorMap();
  // Strips hold finished pixels, so a change in anything that went into them makes every row
  // stale. Otherwise just the new rows were rendered above, which keeps ordinary scrolling cheap.
  const bool rebuild = colours != m_CachedColors || height != m_RingLength || width != m_Layout.width ||
                       Differs(now.slope, m_Layout.slope) || Differs(now.gain, m_Layout.gain) ||
                       Differs(now.smoothMin, m_Layout.smoothMin) || Differs(now.smoothMax, m_Layout.smoothMax) ||
                       Differs(now.zoomStart, m_Layout.zoomStart) || Differs(now.zoomEnd, m_Layout.zoomEnd) ||
                       Differs(now.floor, m_Layout.floor);
  if (rebuild) {
    m_CachedColors = colours;
    // Colours and layout are stored before any row is rendered because CreateBitmap reads width,
    // zoom and colours from these members.
    m_Layout = now;
    if (height != m_RingLength) LayOut(height);
    // History keeps the results as they came in, without post-processing, so changed settings show
    // in old rows too.
    for (int row = 0; row < m_RingLength; ++row) CreateBitmap(editor, row);
  }

  // The oldest row at the top: ring rows from the write index on, then those before it.
  const float graphAlpha = m_Alpha * 255.0f;
  const int a = graphAlpha > 0 ? (graphAlpha < 255 ? static_cast<int>(graphAlpha) : 255) : 0;
  const int alpha = (a + 1) * drawer.GetColor(MStdColor::Shape).a / 256;
  int y = editor.m_FieldTop;
  auto blit = [&](int from, int to) {
    // Splits a run of rows at strip borders, since one BitBlt reads from one bitmap. If strips had
    // 64 rows, rows 50 to 129 would go out as 50..63, 64..127 and 128..129, with y carried on
    // between them.
    for (int row = from; row < to;) {
      const int strip = row / kStripRows;
      const int end = std::min(to, (strip + 1) * kStripRows);
      drawer.BitBlt(MRectT<int>(editor.m_FieldLeft, y, editor.m_FieldRight - 1, y + (end - row) - 1),
                    *m_Strips[static_cast<size_t>(strip)], MVector2DT<int>(0, row % kStripRows),
                    static_cast<unsigned char>(alpha), MColorOp::AlphaBlend);
      y += end - row;
      row = end;
    }
  };
  blit(m_WriteIndex, m_RingLength);
  blit(0, m_WriteIndex);
}

// Renders one ring row into its place in the strip. Exceptions are caught here, so one row that
// cannot be made does not stop the rest of the paint.
void Analyzer::GraphSonogramBase::CreateBitmap(MGraphEditor&, int row) {
  try {
    const int width = m_Layout.width;
    if (row < 0 || row >= m_RingLength || width <= 0) return;
    MBitmap& strip = *m_Strips[static_cast<size_t>(row / kStripRows)];
    strip.Create(MVector2DT<int>(width, kStripRows));
    // Works on a copy, because the steps below change the curve and the stored row must remain
    // usable for later rebuilds.
    m_Curve = m_History[static_cast<size_t>(row)];
    if (m_Analyzer) m_Analyzer->PostProcessResults(m_Curve);
    ProcessResultPre(m_Curve);
    MakeDisplayValues(m_Curve);
    const double start = m_Layout.zoomStart, span = m_Layout.zoomEnd - start;
    ChooseReadOut(span, width);
    MColor* pixels = strip.GetColors() + static_cast<long long>(row % kStripRows) * width;
    // Dividing by the width, which equals right minus left of the field, puts each column at the
    // same axis position as in the curves drawn over it.
    for (int x = 0; x < width; ++x) pixels[x] = m_CachedColors.GetColor(ReadDisplay(start + span * x / width));
  } catch (MException&) {
    // The row keeps what it had.
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("Sonogram::CreateBitmap"));
  }
}

// Drops history and pending results. With a ring length of 0, BlockProcessed ignores blocks until
// the next Paint finds the height changed and calls LayOut. The buffers are swapped out so that
// freeing them happens outside the lock; the strips need no lock, as the feeding thread does not
// touch them.
void Analyzer::GraphSonogramBase::Clear() {
  std::vector<MFFTState1024> history;
  std::vector<std::unique_ptr<MFFTState1024>> pending;
  {
    MLockerT<1> locker(m_Lock);
    m_History.swap(history);
    m_Pending.swap(pending);
    m_RingLength = m_WriteIndex = m_RenderCursor = m_PendingCount = 0;
  }
  m_Strips.clear();
}
