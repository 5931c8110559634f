#include "modules/dynamics/MDynamicsProcessor.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"

const char* const MDynamicsProcessor::MShapeProcessor::Mode::Names[Count] = {"Linear", "Squared", "Logarithmic"};

using Shape = MDynamicsProcessor::MShapeProcessor;

namespace {

// Blocks up to this many samples keep their scratch on the stack.
constexpr int kStackSamples = 1024;
// The smallest level the block path divides by: levels are raised to it (follower off)
// and it is added before the lookup.
constexpr float kLevelFloor = 1e-15f;

// ---- Transfer curve helpers ----------------------------------------------------------------

constexpr double kFloorDb = -140.0;
constexpr double kUnlimitedRange = 96.0;
constexpr double kInfiniteRatio = 1.7e308;
// The smallest threshold the builder takes: log10 of anything smaller would leave the floor.
constexpr double kSmallestThreshold = 1e-7;

double Decibels(double linear) { return 20.0 * std::log10(linear); }
// dB back to linear; the floor and anything below it is silence.
double Linear(double db) { return db <= -139.9999999999 ? 0.0 : std::pow(10.0, db / 20.0); }
double SafeThreshold(double threshold) { return threshold >= kSmallestThreshold ? threshold : kSmallestThreshold; }

using ShapePoint = MDynamicsProcessor::ShapePoint;
// Room for four items with their bends, a gate, the floor and the anchor without the heap.
using ShapeList = MStaticList<ShapePoint, 16>;
// The envelope's points while they are built, by value.
using StagedPoints = MEnvelopeT<MStaticList<MEnvelopeItem, 16>>;

ShapePoint MakePoint(double x, double ratioBelow, double ratioAbove, double knee, double range, double y) {
  return ShapePoint{x, ratioBelow, ratioAbove, knee, range, y};
}

// Removes the points after the first one and before index end.
void DeleteAfterFirst(ShapeList& list, int end) {
  for (int k = end - 1; k >= 1; --k) list.Delete(k);
}

void ShiftY(ShapeList& list, int end, double offset) {
  if (offset == 0) return;
  for (int k = 0; k < end; ++k) list[k].y += offset;
}

// The outputs of the working list, breakpoint by breakpoint: each item's ratio acts on the
// segment it starts (compression) or bends the curve below its threshold (expansion).
void WalkShape(ShapeList& list) {
  int i = 1;
  while (i < list.GetCount()) {
    ShapePoint& p = list[i - 1];
    ShapePoint& c = list[i];
    const double d = c.x - p.x;
    c.y = p.y + d / p.ratioAbove;
    if (c.ratioBelow <= 0) {
      // A compression point or the anchor: its ratio stops range dB above it.
      if (c.ratioAbove > 0 && i != list.GetCount() - 1 && list[i + 1].x - 1e-10 > c.x + c.range) {
        const ShapePoint end = MakePoint(c.x + c.range, -1, p.ratioAbove, c.knee, kUnlimitedRange, c.y);
        list.Insert(i + 1, end);
      }
      ++i;
      continue;
    }
    const double g = c.ratioBelow;
    const double rangeFloor = std::fabs(c.range - kUnlimitedRange) >= 1e-10 ? c.x - c.range : kFloorDb;
    if (rangeFloor - 1e-10 > p.x || std::fabs(p.ratioAbove - 1.0) >= 1e-10) {
      const double m = (p.x + c.x) / 2;
      const double s = std::max(rangeFloor, m);
      const double q = c.y + (s - c.x) * g;
      if (q > kFloorDb) {
        c.ratioAbove = p.ratioAbove;
        const double e = std::min(q - (p.y + d / (2 * p.ratioAbove)), 0.0);
        const ShapePoint bend = MakePoint(s, g, g, c.knee, kUnlimitedRange, q);
        list.Insert(i, bend);
        ShiftY(list, i, e);
        i += 2;
      } else {
        const ShapePoint bottom = MakePoint(c.x + (kFloorDb - c.y) / g, g, c.ratioAbove, c.knee, kUnlimitedRange, kFloorDb);
        DeleteAfterFirst(list, i);
        list.Insert(1, bottom);
        i = 3;
      }
      continue;
    }
    if (c.y - d * g >= kFloorDb) {
      // The expansion line reaches p: the curve below c moves to meet it.
      p.ratioAbove = g;
      ShiftY(list, i, c.y - d * g - p.y);
      ++i;
    } else {
      const ShapePoint bottom = MakePoint(c.x + (kFloorDb - c.y) / g, g, g, c.knee, c.range, kFloorDb);
      list.Insert(i, bottom);
      DeleteAfterFirst(list, i);
      i = 3;
    }
  }
}

// Everything below the floor is the floor: the segment crossing it is cut where it does.
void ClipAtFloor(ShapeList& list) {
  const int n = list.GetCount();
  int k = 0;
  while (k < n && list[k].y < kFloorDb - 1e-10) ++k;
  if (k == n || k == 0) return;
  ShapePoint& a = list[k - 1];
  const ShapePoint& b = list[k];
  a.x = a.x + (b.x - a.x) * (kFloorDb - a.y) / (b.y - a.y);
  for (int j = 0; j < k; ++j) list[j].y = kFloorDb;
}

void AddGate(ShapeList& list, const MDynamicsProcessor::GateSettings& gate) {
  const double g = Decibels(SafeThreshold(gate.threshold));
  const int n = list.GetCount();
  int l = n - 1;
  if (n < 3) {
    l = 1;
  } else {
    for (int k = 1; k <= n - 2; ++k) {
      if (g <= list[k].x + 1e-10) {
        l = k;
        break;
      }
    }
  }
  const ShapePoint& a = list[l - 1];
  const ShapePoint& b = list[l];
  // A segment of no width (an item on the floor) has no slope to follow.
  const double width = b.x - a.x;
  const double yAtG = std::fabs(width) < 1e-10 ? b.y : a.y + (b.y - a.y) * (g - a.x) / width;
  const double floorDb = Decibels(std::max(gate.floor, 1e-40));
  DeleteAfterFirst(list, l);
  list.Insert(1, MakePoint(g, -1, 1, gate.knee, kUnlimitedRange, yAtG));
  list.Insert(1, MakePoint(g - gate.width, -1, 1, gate.knee, kUnlimitedRange, floorDb));
  list[0].y = std::min(list[0].y, floorDb);
}

// ---- Block helpers -------------------------------------------------------------------------

// A report holds at least count values; it never shrinks.
void FitReport(MStaticList<float>& report, int count) {
  if (report.GetCount() < count) report.AddMultiple(count - report.GetCount(), 0.0f);
}

void Fill(float* data, float value, int count) {
  for (int i = 0; i < count; ++i) data[i] = value;
}

// out[i] = sqrt(in[i]) four at a time (the C library's form would not vectorise).
void SquareRoots(float* out, const float* in, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(out + i, _mm_sqrt_ps(_mm_loadu_ps(in + i)));
  for (; i < count; ++i) out[i] = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(in[i])));
}

// The segment of x, stepping from the one used last in either direction; beyond the ends
// the end segments continue. A curve without segments gives 0.
double LookUp(MEnvelopeComputer& computer, double x) {
  const int last = computer.Segments.GetCount() - 1;
  if (last < 0) return 0;
  int segment = std::clamp(static_cast<int>(computer.Cursor), 0, last);
  while (segment > 0 && x < computer.Segments[segment - 1].GetEnd()) --segment;
  while (segment < last && x >= computer.Segments[segment].GetEnd()) ++segment;
  computer.Cursor = segment;
  computer.LastX = x;
  return computer.Segments[segment].Get(x);
}

MEnvelopeComputer& DisplayCurve(Shape::Params& params) {
  return params.display.Segments.GetCount() > 0 ? params.display : params.shape;
}

double LinearGain(MEnvelopeComputer& curve, double v) { return LookUp(curve, v) / v; }
double SquaredGain(MEnvelopeComputer& curve, double v) {
  const double u = LookUp(curve, std::sqrt(v));
  return u * u / v;
}
double LogarithmicGain(MEnvelopeComputer& curve, double v) {
  if (v <= 1e-10) return 1.0;
  return std::exp(LookUp(curve, std::log(v))) / v;
}

// The points of a curve moved into the domain of a shape mode.
void ConvertPoints(MEnvelope& envelope, int mode) {
  if (mode == Shape::Mode::Squared) {
    for (int i = 0; i < envelope.GetCount(); ++i) {
      MEnvelopeItem& point = envelope.Point(i);
      point.x = std::sqrt(std::max(point.x, 0.0));
      point.y = std::sqrt(std::max(point.y, 0.0));
    }
  } else if (mode == Shape::Mode::Logarithmic) {
    for (int i = 0; i < envelope.GetCount(); ++i) {
      MEnvelopeItem& point = envelope.Point(i);
      point.x = std::log(std::max(point.x, 1e-30));
      point.y = std::log(std::max(point.y, 1e-30));
    }
    envelope.MinX = envelope.MinY = -690;
    envelope.MaxX = envelope.MaxY = 690;
    envelope.Repair();
  } else {
    return;
  }
  envelope.AdvanceChangeStamp();
}

}  // namespace

// ---- Per-level functions -------------------------------------------------------------------

double Shape::Linear(Params& params, double level) { return LinearGain(params.shape, level); }
double Shape::LinearShow(Params& params, double level) { return LinearGain(DisplayCurve(params), level); }
double Shape::Squared(Params& params, double level) { return SquaredGain(params.shape, level); }
double Shape::SquaredShow(Params& params, double level) { return SquaredGain(DisplayCurve(params), level); }
double Shape::Logarithmic(Params& params, double level) { return LogarithmicGain(params.shape, level); }
double Shape::LogarithmicShow(Params& params, double level) { return LogarithmicGain(DisplayCurve(params), level); }

// ---- Transfer shape builder ----------------------------------------------------------------

double MDynamicsProcessor::CreateShape(ItemSettings* items, int count, GateSettings* gate, MEnvelope& envelope,
                                       double anchor, char extend, MEnvelope* spares) {
  StagedPoints points;
  points.Add(MEnvelopeItem(0, 0, 0));

  ShapeList list;
  list.Add(MakePoint(kFloorDb, -1, 1, 0, kUnlimitedRange, kFloorDb));
  double smallest = kInfiniteRatio;
  for (int k = 0; k < count; ++k) {
    const ItemSettings& item = items[k];
    const double threshold = SafeThreshold(item.threshold);
    const double ratio = std::fabs(item.ratio - 20.0) < 1e-10 ? kInfiniteRatio : item.ratio;
    const double below = item.ratioAbove ? -1.0 : ratio;
    const double above = item.ratioAbove ? ratio : 1.0;
    list.Add(MakePoint(Decibels(threshold), below, above, item.knee, item.range, 0));
    smallest = std::min(smallest, threshold);
  }
  list.Add(MakePoint(anchor, -1, 1, 0, kUnlimitedRange, 0));

  // x within 1e-10 count as equal and keep their order.
  list.MergeSort([](const ShapePoint& lhs, const ShapePoint& rhs) {
    if (lhs.x - rhs.x > 1e-10) return 1;
    return rhs.x - lhs.x > 1e-10 ? -1 : 0;
  });

  WalkShape(list);
  ClipAtFloor(list);
  if (gate) AddGate(list, *gate);

  const int n = list.GetCount();
  for (int k = 0; k < n; ++k) {
    const ShapePoint& point = list[k];
    MEnvelopeItem item(Linear(point.x), Linear(point.y), 0);
    item.SmoothX1 = item.SmoothX2 = point.knee;
    points.Add(item);
  }
  if (extend && n >= 2) {
    const ShapePoint& a = list[n - 2];
    const ShapePoint& b = list[n - 1];
    if (std::fabs(b.x - a.x) >= 1e-10) {
      const double y = b.y + (64.0 - b.x) * (b.y - a.y) / (b.x - a.x);
      points.Add(MEnvelopeItem(1584.893192461113, std::pow(10.0, y / 20.0), 0));
    }
  }

  // Sorted, and every point equal to the one kept before it dropped.
  points.SortPoints();
  int kept = 1;
  for (int k = 1; k < points.GetCount(); ++k) {
    const MEnvelopeItem& last = points[kept - 1];
    const MEnvelopeItem& point = points[k];
    if (std::fabs(point.x - last.x) < 1e-10 && std::fabs(point.y - last.y) < 1e-10) continue;
    points[kept++] = point;
  }
  if (spares) envelope.AssignPoints(&points[0], kept, *spares);
  else envelope.AssignPoints(&points[0], kept);
  envelope.Point(0).Flags |= MEnvelopeItem::FixedX;
  envelope.Point(envelope.GetCount() - 1).Flags |= MEnvelopeItem::FixedX;
  envelope.AdvanceChangeStamp();
  return smallest;
}

// ---- Set-up --------------------------------------------------------------------------------

void MDynamicsProcessor::State::Clear() {
  MDynamicsProcessorFollower::ResetState(*this);
  rms.Clear();
  hold.SetWindowSize(1, 1);
  levelReport.Clear(0, 1);
  gainReport.Clear(0, 1);
}

void MDynamicsProcessor::Initialize(Settings& settings) {
  MDynamicsProcessorFollower::Initialize(settings);

  m_Amount = settings.amount;
  m_OneMinusAmount = 1.0 - settings.amount;
  m_DetectorGain = settings.detectorGain;
  double outputGain = settings.outputGain;
  const double makeup = settings.makeupAmount;
  if (makeup > 1e-8 && settings.shape.GetCount() > 0) {
    // The curve's output at 0 dBFS input, lifted towards 0 dBFS by the makeup amount.
    // The curve is read through a computer the processor keeps, so that its storage is
    // reused from one Initialize to the next.
    m_FullScaleCurve.Initialize(settings.shape, 0, 1);
    const double atFullScale = std::max(m_FullScaleCurve.Get(1.0), 1e-5);
    outputGain *= makeup / atFullScale + 1.0 - makeup;
  }
  m_OutputGain = outputGain;
  const double k = settings.detectorGain * settings.secondOutputGain * outputGain;
  m_OutputScale = settings.invert ? -settings.amount * k : settings.amount * k;

  const int mode = settings.shapeMode;
  m_ShapeMode = mode;
  ConvertPoints(settings.shape, mode);
  if (settings.separateDisplayShape) ConvertPoints(settings.displayShape, mode);
  switch (mode) {
    case Shape::Mode::Linear:
      m_LevelFunction = &Shape::Linear;
      m_DisplayFunction = &Shape::LinearShow;
      break;
    case Shape::Mode::Squared:
      m_LevelFunction = &Shape::Squared;
      m_DisplayFunction = &Shape::SquaredShow;
      break;
    case Shape::Mode::Logarithmic:
      m_LevelFunction = &Shape::Logarithmic;
      m_DisplayFunction = &Shape::LogarithmicShow;
      break;
    default:
      break;  // owners never set another mode; the block path reads it as logarithmic
  }

  m_ShapeParams.shape.Initialize(settings.shape, 0, 1);
  if (settings.separateDisplayShape) {
    if (settings.displayShape.GetCount() == 0) settings.displayShape = settings.shape;
    m_ShapeParams.display.Initialize(settings.displayShape, 0, 0);
  } else {
    m_ShapeParams.display.Clear();
  }
}

// ---- Processing ----------------------------------------------------------------------------

void MDynamicsProcessor::ProcessSamples(State& s, float* buffer, int count) {
  if (count <= 0) return;
  if (m_FollowerOn) {
    ProcessFollower(s, buffer, count);
  } else {
    for (int i = 0; i < count; ++i) buffer[i] = buffer[i] > kLevelFloor ? buffer[i] : kLevelFloor;
    s.level = buffer[count - 1];
  }
  if (m_LevelReport) {
    FitReport(s.levelReport, count);
    std::memcpy(s.levelReport.GetData(), buffer, sizeof(float) * static_cast<size_t>(count));
  }
  if (count <= kStackSamples) {
    alignas(32) float scratch[kStackSamples];
    Gains(s, buffer, scratch, count);
  } else {
    MTemp temp;
    Gains(s, buffer, static_cast<float*>(temp.GetBuffer(static_cast<int>(sizeof(float)) * count)), count);
  }
}

// Levels in buffer become gains; scratch holds count floats.
void MDynamicsProcessor::Gains(State& s, float* buffer, float* scratch, int count) {
  for (int i = 0; i < count; ++i) buffer[i] += kLevelFloor;
  MEnvelopeComputer& curve = m_ShapeParams.shape;
  if (m_ShapeMode == Shape::Mode::Linear) {
    curve.GetByIndices(scratch, buffer, count);
    for (int i = 0; i < count; ++i) scratch[i] = scratch[i] / buffer[i];
  } else if (m_ShapeMode == Shape::Mode::Squared) {
    SquareRoots(scratch, buffer, count);
    curve.GetByIndices(scratch, scratch, count);
    for (int i = 0; i < count; ++i) scratch[i] = scratch[i] * scratch[i] / buffer[i];
  } else {
    vvlogf(scratch, buffer, &count);
    curve.GetByIndices(scratch, scratch, count);
    vvexpf(scratch, scratch, &count);
    for (int i = 0; i < count; ++i) scratch[i] = scratch[i] / buffer[i];
  }
  const float rest = static_cast<float>(m_OneMinusAmount);
  if (m_GainReport) {
    FitReport(s.gainReport, count);
    float* report = s.gainReport.GetData();
    const float amount = static_cast<float>(m_Amount);
    for (int i = 0; i < count; ++i) report[i] = scratch[i] * amount + rest;
  }
  const float scale = static_cast<float>(m_OutputScale);
  for (int i = 0; i < count; ++i) buffer[i] = scratch[i] * scale + rest;
}

void MDynamicsProcessor::ProcessChannels(float** detector, float** output, int count, int channels, State** states,
                                         double link, char gainOnly) {
  if (count <= 0 || channels <= 0) return;
  const bool squared = m_FollowerOn;
  const double b = m_DetectorGain;
  const double factor = squared ? b * b : b;
  const size_t bytes = sizeof(float) * static_cast<size_t>(count);
  auto apply = [&](float* out, const float* gains) {
    if (gainOnly) {
      if (out != gains) std::memcpy(out, gains, bytes);
    } else {
      for (int i = 0; i < count; ++i) out[i] *= gains[i];
    }
  };
  auto raw = [squared](float x) { return squared ? x * x : x; };

  MTemp temp;
  alignas(32) float stack[kStackSamples];
  const bool partial = channels > 1 && std::fabs(link - 1.0) >= 1e-10 && std::fabs(link) >= 1e-10;
  // Partial link keeps every channel's raw detector after the gain buffer, so no output
  // is written before all detectors are read.
  float* t = stack;
  if (partial || count > kStackSamples) {
    const int floats = partial ? count * (channels + 1) : count;
    t = static_cast<float*>(temp.GetBuffer(static_cast<int>(sizeof(float)) * floats));
  }

  if (std::fabs(link - 1.0) < 1e-10) {
    const float scale = static_cast<float>(factor / channels);
    for (int i = 0; i < count; ++i) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += raw(detector[c][i]);
      t[i] = sum * scale;
    }
    ProcessSamples(*states[0], t, count);
    m_ReportChannels = 1;
    for (int c = 0; c < channels; ++c) apply(output[c], t);
    return;
  }
  m_ReportChannels = channels;
  if (!partial) {
    const float scale = static_cast<float>(factor);
    for (int c = 0; c < channels; ++c) {
      const float* in = detector[c];
      for (int i = 0; i < count; ++i) t[i] = raw(in[i]) * scale;
      ProcessSamples(*states[c], t, count);
      apply(output[c], t);
    }
    return;
  }
  const double q = link / channels;
  const float own = static_cast<float>((1.0 - link + q) * factor);
  const float other = static_cast<float>(q * factor);
  float* raws = t + count;
  for (int c = 0; c < channels; ++c) {
    const float* in = detector[c];
    float* to = raws + static_cast<size_t>(c) * count;
    for (int i = 0; i < count; ++i) to[i] = raw(in[i]);
  }
  for (int c = 0; c < channels; ++c) {
    const float* mine = raws + static_cast<size_t>(c) * count;
    for (int i = 0; i < count; ++i) t[i] = mine[i] * own;
    for (int j = 0; j < channels; ++j) {
      if (j == c) continue;
      const float* theirs = raws + static_cast<size_t>(j) * count;
      for (int i = 0; i < count; ++i) t[i] += theirs[i] * other;
    }
    ProcessSamples(*states[c], t, count);
    apply(output[c], t);
  }
}

void MDynamicsProcessor::ProcessSamplesSilence(State& s, int count) {
  if (count <= 0) return;
  if (m_FollowerOn) {
    if (m_LevelReport) {
      // The report itself is the follower's buffer.
      FitReport(s.levelReport, count);
      float* levels = s.levelReport.GetData();
      Fill(levels, 0.0f, count);
      ProcessFollower(s, levels, count);
    } else if (count <= kStackSamples) {
      alignas(32) float zeros[kStackSamples];
      Fill(zeros, 0.0f, count);
      ProcessFollower(s, zeros, count);
    } else {
      MTemp temp;
      float* zeros = static_cast<float*>(temp.GetBuffer(static_cast<int>(sizeof(float)) * count));
      Fill(zeros, 0.0f, count);
      ProcessFollower(s, zeros, count);
    }
  } else {
    s.level = 0;
    if (m_LevelReport) {
      FitReport(s.levelReport, count);
      Fill(s.levelReport.GetData(), 0.0f, count);
    }
  }
  if (m_GainReport) {
    FitReport(s.gainReport, count);
    Fill(s.gainReport.GetData(), 1.0f, count);
  }
}

void MDynamicsProcessor::GenerateNullReports(State& s, int count) {
  m_ReportChannels = 1;
  if (count <= 0) return;
  if (m_LevelReport) {
    FitReport(s.levelReport, count);
    Fill(s.levelReport.GetData(), 0.0f, count);
  }
  if (m_GainReport) {
    FitReport(s.gainReport, count);
    Fill(s.gainReport.GetData(), 1.0f, count);
  }
}
