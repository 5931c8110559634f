// Pictures of audio buffers: the waveform (MAudioBuffer::CreateBitmap) and the spectrogram
// (MAudioBufferSpectrumBitmapGenerator).
#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/MAudioBuffer.h"
#include "dsp/MAudioBufferSpectrumBitmapGenerator.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MSystemInformation.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"

namespace {

[[noreturn]] void ThrowNotInitialized() { throw MException(MStringT<60>(), MStringT<60>("Bitmap is not initialized."), 0); }

// Averages with the pixel (an empty pixel takes the colour) and raises alpha to 240.
using WaveformOp = MCompoundProcessor<MColorOp::AverageOp, MAlphaOp::Max>;
constexpr unsigned char kWaveformAlpha = 240;

// An unlisted value falls to AudioSampleTransformNone. CreateBitmap compares the returned pointer
// with that function to tell whether the picture is folded.
double (*TransformationOf(MAudioBuffer::BitmapTransformation::Enum transformation))(double) {
  switch (transformation) {
    case MAudioBuffer::BitmapTransformation::Abs: return &MAudioBuffer::AudioSampleTransformAbs;
    case MAudioBuffer::BitmapTransformation::Sqr: return &MAudioBuffer::AudioSampleTransformSqr;
    case MAudioBuffer::BitmapTransformation::dBLR1: return &MAudioBuffer::AudioSampleTransformdBLR1;
    case MAudioBuffer::BitmapTransformation::dBLR0: return &MAudioBuffer::AudioSampleTransformdBLR0;
    default: return &MAudioBuffer::AudioSampleTransformNone;
  }
}

// The smallest and largest sample of [from, to) of a channel of length samples; positions
// outside the buffer read silence. An empty run gives 0 and 0.
void RunMinMax(const float* samples, long long length, long long from, long long to, float& lo, float& hi) {
  lo = hi = 0;
  if (to <= from) return;
  const long long inFrom = std::max(from, 0LL), inTo = std::min(to, length);
  bool any = false;
  // With length 100, the run [95, 110) sets this flag, so the 0 takes part in the result. A run
  // wholly inside leaves it unset and the first piece replaces the zeros; otherwise samples of 0.2
  // .. 0.4 would report a minimum of 0.
  if (from < inFrom || to > inTo) any = true;  // some silence: 0 is already in lo and hi
  for (long long at = inFrom; at < inTo;) {
    // ippsMinMax_32f counts in int: long runs go in pieces.
    const int piece = static_cast<int>(std::min(inTo - at, 1LL << 30));
    float pieceLo, pieceHi;
    ippsMinMax_32f(samples + at, piece, &pieceLo, &pieceHi);
    if (!any) {
      lo = pieceLo, hi = pieceHi, any = true;
    } else {
      lo = std::min(lo, pieceLo), hi = std::max(hi, pieceHi);
    }
    at += piece;
  }
}

// Within -1 .. 1, NaN as 0.
float Limited(float value) { return value > -1 ? (value < 1 ? value : 1) : (value <= -1 ? -1 : 0); }

}  // namespace

// ---- Waveform -------------------------------------------------------------------------------

double MAudioBuffer::AudioSampleTransformAbs(double x) { return std::fabs(x); }

// Maps the logarithm of the magnitude onto a line: 1 gives 1, 0.01 gives 0.5 and 0.0001 gives 0.
// Smaller magnitudes and NaN fail the comparison and give 0, so the logarithm of zero is not
// taken.
double MAudioBuffer::AudioSampleTransformdBLR1(double x) {
  const double magnitude = std::fabs(x);
  return magnitude >= static_cast<double>(0.0001f) ? std::log(magnitude) * 0.10857362047581297 + 1 : 0;
}

// The same line with a lower floor: 0.001 gives 0.5 and 0.000001 gives 0.
double MAudioBuffer::AudioSampleTransformdBLR0(double x) {
  const double magnitude = std::fabs(x);
  return magnitude >= static_cast<double>(0.000001f) ? std::log(magnitude) * 0.07238241365054197 + 1 : 0;
}

// Draws the channels over one another in one of two ways. With fewer sample steps than pixels on
// the time axis, a polyline joins the samples; otherwise a stroke per pixel line covers the range
// of its run. The sample at last is included; a last before first draws nothing.
void MAudioBuffer::CreateBitmap(MBitmap& bitmap, char vertical, int first, int last, double minValue,
                                double maxValue, MColor colorEven, MColor colorOdd,
                                BitmapTransformation::Enum transformation) {
  if (bitmap.IsEmpty()) ThrowNotInitialized();
  if (m_Length <= 0 || m_ChannelCount <= 0 || !bitmap.GetColors()) return;
  const int timeExtent = vertical ? bitmap.m_Height : bitmap.m_Width;
  const int valueExtent = vertical ? bitmap.m_Width : bitmap.m_Height;
  const double range = maxValue - minValue;
  // An empty (or non-finite) value range has no scale.
  if (!(std::fabs(range) > 0) || !std::isfinite(range)) return;
  // Puts maxValue at coordinate 0 and minValue at valueExtent. For 200 pixels and -1 .. 1 the
  // scale is 100: 0.5 lands at 50, 0 at 100 and -1 at 200, one past the last pixel. A maxValue
  // below minValue turns the picture round.
  const double scale = valueExtent / range;
  double (*const transform)(double) = TransformationOf(transformation);
  const bool folded = transform != &AudioSampleTransformNone;
  // Huge or NaN samples would give coordinates beyond int: held to one extent around the
  // bitmap, NaN as 0.
  auto coordinate = [&](double value) {
    // The NaN test has to come before the cast: a NaN passes through std::clamp, and converting it
    // to int is undefined. With 200 pixels the result stays within -200 .. 400.
    const double c = std::trunc((maxValue - transform(value)) * scale);
    if (!(c == c)) return 0;
    return static_cast<int>(std::clamp(c, -static_cast<double>(valueExtent), 2.0 * valueExtent));
  };
  const long long n = static_cast<long long>(last) - first;
  const MRectT<int>& clip = bitmap.GetClipRect();

  for (int channel = 0; channel < m_ChannelCount; ++channel) {
    const MColor colour = channel % 2 ? colorOdd : colorEven;
    const float* samples = GetChannel(channel);
    auto sample = [&](long long index) -> double {
      return index >= 0 && index < m_Length ? static_cast<double>(samples[index]) : 0.0;
    };

    if (n < timeExtent) {
      // A polyline through every sample.
      const MColor lineColour(colour.r, colour.g, colour.b, kWaveformAlpha);
      const WaveformOp op{{lineColour}, {kWaveformAlpha}};
      MVector2DT<int> pen = vertical ? MVector2DT<int>(valueExtent / 2, timeExtent - 1)
                                     : MVector2DT<int>(0, valueExtent / 2);
      if (n == 0) {
        // One sample: a line across the whole time axis at its value.
        const int v = coordinate(sample(first));
        const MVector2DT<int> from = vertical ? MVector2DT<int>(v, 0) : MVector2DT<int>(0, v);
        pen = vertical ? MVector2DT<int>(v, timeExtent) : MVector2DT<int>(timeExtent, v);
        bitmap.Line(from, pen, op);
      }
      for (long long k = 0; n > 0 && k <= n; ++k) {
        // With n = 4 and 100 pixels the points lie at 0, 25, 50, 75 and 100, so the last segment
        // runs to the edge. Vertical pictures count from n down to 0, which makes time run upward.
        const int t = static_cast<int>((vertical ? n - k : k) * timeExtent / n);
        const int v = coordinate(sample(first + k));
        const MVector2DT<int> point = vertical ? MVector2DT<int>(v, t) : MVector2DT<int>(t, v);
        if (point.x == pen.x && point.y == pen.y) continue;
        bitmap.Line(pen, point, op);
        pen = point;
      }
      bitmap.m_LinePosition = pen;
      continue;
    }

    // Each pixel line summarises its run of samples.
    const WaveformOp op{{colour}, {kWaveformAlpha}};
    const int valueLow = vertical ? clip.left : clip.top, valueHigh = vertical ? clip.right : clip.bottom;
    const int timeLow = vertical ? clip.top : clip.left, timeHigh = vertical ? clip.bottom : clip.right;
    // Starting from 0 makes the first line reach the zero level: a first run of 0.3 .. 0.5 is
    // drawn as 0 .. 0.5.
    float previousLo = 0, previousHi = 0;
    for (int k = 0; k < timeExtent; ++k) {
      // Ten samples on 4 lines give the runs [0, 2), [2, 5), [5, 7) and [7, 10), without gap or
      // overlap. n is at least timeExtent here, so each run has at least one sample.
      const long long from = first + static_cast<long long>(k) * (n + 1) / timeExtent;
      const long long to = first + static_cast<long long>(k + 1) * (n + 1) / timeExtent;
      float lo, hi;
      RunMinMax(samples, m_Length, from, to, lo, hi);
      lo = Limited(lo), hi = Limited(hi);
      // Every line reaches the one before it.
      const float joinedLo = std::min(lo, previousHi), joinedHi = std::max(hi, previousLo);
      // The joined range is kept, not the run's own, since it is what the line covers. After 0.2
      // .. 0.4, a run of 0.6 .. 0.8 becomes 0.4 .. 0.8 and the outline has no hole.
      previousLo = joinedLo, previousHi = joinedHi;
      int a, b;
      // When a folded run crosses zero, its two ends are not enough. With Abs, -0.3 .. 0.5 would
      // become 0.3 .. 0.5 and lose the part down to 0, so the stroke goes from the larger
      // magnitude to the last pixel of the value axis.
      if (folded && joinedLo < 0 && joinedHi > 0) {
        a = coordinate(std::max(-joinedLo, joinedHi));
        b = valueExtent - 1;
      } else {
        a = coordinate(joinedHi);
        b = coordinate(joinedLo);
      }
      if (a > b) std::swap(a, b);
      a = std::max(a, valueLow), b = std::min(b, valueHigh);
      const int line = vertical ? timeExtent - 1 - k : k;
      // A stroke wholly outside the clip has a > b after the cut. The skip comes after previousLo
      // and previousHi are stored, so a line at the clip's edge still joins its hidden neighbour.
      if (a > b || line < timeLow || line > timeHigh) continue;
      if (vertical) bitmap.HLine(a, line, b, op);
      else bitmap.VLine(line, a, b, op);
    }
  }
}

// ---- Spectrogram ----------------------------------------------------------------------------

namespace {
// Working memory of one line (the transform and the 1024 levels) lies on the stack up to
// this many floats (128 KiB): transforms up to 31744 points.
constexpr int kStackFloats = 32768;
constexpr int kLevels = 1024;
}  // namespace

MAudioBufferSpectrumBitmapGenerator::MAudioBufferSpectrumBitmapGenerator() {
  const uint32_t words[5] = {0x00000000, 0xFF783C14, 0xFF006EBE, 0xFF00BEFF, 0xFFFFFFFF};
  for (int i = 0; i < 5; ++i) m_Colors.m_Colors[i] = MColor::FromWord(words[i]);
}

MAudioBufferSpectrumBitmapGenerator::~MAudioBufferSpectrumBitmapGenerator() = default;

int MAudioBufferSpectrumBitmapGenerator::GetFFTSize(double sampleRate) {
  double s = std::nearbyint(0.08533333333333333 * sampleRate);
  // A rate from a file is outside input: keep the transform to a sane size.
  if (!(s >= 16)) s = 16;
  if (s > 65536) s = 65536;
  const long long wanted = static_cast<long long>(s);
  long long power = 1;
  while (power < wanted) power <<= 1;
  // At 44100 Hz wanted is 3763: 4096 is 333 away and 2048 is 1715 away, so 4096 wins. At 32000 Hz,
  // 2731 gives 2048. A tie, 3072 at 36000 Hz, takes the smaller.
  return static_cast<int>(power - wanted < wanted - power / 2 ? power : power / 2);
}

// Destroys the old tasks with their scratch memory. GenerateBitmap hands the pool raw pointers to
// them, so no picture may be under way.
void MAudioBufferSpectrumBitmapGenerator::SetTaskCount(int count) {
  m_Tasks.clear();
  for (int i = 0; i < std::max(1, count); ++i) m_Tasks.push_back(std::make_unique<MProcessingTask>(*this));
}

void MAudioBufferSpectrumBitmapGenerator::GenerateBitmap(MAudioBuffer& buffer, MBitmap& bitmap) {
  if (bitmap.IsEmpty()) ThrowNotInitialized();
  if (!bitmap.GetColors()) return;
  if (buffer.GetLength() <= 0 || buffer.GetChannelCount() <= 0) {
    bitmap.Fill(MColor(0, 0, 0, 0));
    return;
  }
  MThreadPool& pool = MGlobalsInstance.m_ThreadPool;
  if (pool.GetThreadCount() == 0) pool.Initialize(-1);
  if (m_Tasks.empty()) {
    const int cpus = MSystemInformation::GetCPUCount();
    SetTaskCount(cpus <= 2 ? 1 : cpus - 1);
  }
  const int lines = m_Vertical ? bitmap.m_Height : bitmap.m_Width;
  const int count = std::min(GetTaskCount(), lines);
  for (int i = 0; i < GetTaskCount(); ++i) {
    MProcessingTask& task = *m_Tasks[static_cast<size_t>(i)];
    task.m_Buffer = &buffer;
    task.m_Bitmap = &bitmap;
    // Ten lines over 3 tasks give [0, 3), [3, 6) and [6, 10). The shares meet without overlap, so
    // the tasks write without a lock; tasks beyond count get an empty share.
    task.m_FirstLine = i < count ? static_cast<int>(static_cast<long long>(i) * lines / count) : 0;
    task.m_EndLine = i < count ? static_cast<int>(static_cast<long long>(i + 1) * lines / count) : 0;
  }
  for (int i = 0; i < count; ++i) pool.AddTask(m_Tasks[static_cast<size_t>(i)].get(), 0, false);
  // The tasks borrow buffer and bitmap, so the call must not return before they finish.
  for (int i = 0; i < count; ++i) m_Tasks[static_cast<size_t>(i)]->TaskWait(false);
}

void MAudioBufferSpectrumBitmapGenerator::MProcessingTask::ProcessTask() {
  const MAudioBufferSpectrumBitmapGenerator& generator = *m_Generator;
  MAudioBuffer& buffer = *m_Buffer;
  MBitmap& bitmap = *m_Bitmap;
  const double rate = buffer.m_SampleRate;
  const int size = GetFFTSize(rate);
  m_Convertor.Initialize(size, kLevels, std::isfinite(rate) && rate >= 1 ? rate : 1, 20, 20000);
  m_Window.Actualise(size, MSignalWindowType::Hann, 0);
  m_FFT.SetSize(size);

  const double minDb = std::isfinite(generator.m_MinDb) ? generator.m_MinDb : -140;
  // Keeps the limits at least 1 dB apart, so levelScale does not divide by zero: -60 and -80
  // become -60 .. -59.
  const double maxDb = std::max(minDb + 1, std::isfinite(generator.m_MaxDb) ? generator.m_MaxDb : 0);
  const float low = static_cast<float>(std::pow(10.0, minDb / 20)), high = static_cast<float>(std::pow(10.0, maxDb / 20));

  float stackBlock[kStackFloats];
  float* work = stackBlock;
  // Of the power-of-two sizes, 32768 and 65536 go to m_Scratch: 32768 + 1024 = 33792 floats grow
  // it to 65536. It is not shrunk here, so later pictures reuse it.
  if (size + kLevels > kStackFloats) {
    const size_t needed = static_cast<size_t>(size) + kLevels;
    if (m_Scratch.size() < needed) {
      size_t grown = 1;
      while (grown < needed) grown <<= 1;
      try {
        m_Scratch.resize(grown);
      } catch (const std::bad_alloc&) {
        throw MException(MStringT<60>(), MStringT<60>("Out of memory."), 0);
      }
    }
    work = m_Scratch.data();
  }
  float* input = work;
  float* levels = work + size;

  const int timeExtent = generator.m_Vertical ? bitmap.m_Height : bitmap.m_Width;
  const int frequencyExtent = generator.m_Vertical ? bitmap.m_Width : bitmap.m_Height;
  const long long first = generator.m_FirstSample, last = generator.m_LastSample;
  const long long length = buffer.GetLength();
  const float* samples = buffer.GetChannel(0);
  const float* window = m_Window.GetValues();
  const float sum = m_Window.GetSum();
  const float gain = sum > 0 ? 1.0f / sum : 1.0f;
  const bool scaled = std::fabs(gain - 1.0f) >= 1e-10f;
  const float levelScale = static_cast<float>(1 / (maxDb - minDb));
  const float offset = static_cast<float>(-minDb);
  bool converted[kLevels];
  const double start = generator.m_FrequencyStart, span = generator.m_FrequencyEnd - start;
  MColor* pixels = bitmap.GetColors();
  const int width = bitmap.m_Width;

  for (int line = m_FirstLine; line < m_EndLine; ++line) {
    // The first line is centred on first and the last line on last. A single line has no step
    // between lines and would divide by zero.
    const long long centre =
        timeExtent == 1 ? first
                        : first + static_cast<long long>(std::nearbyint(static_cast<double>(line) * (last - first) /
                                                                        (timeExtent - 1)));
    // At most size - 1 samples from centre - size / 2 on; positions outside the buffer stay 0.
    std::fill(input, input + size, 0.0f);
    // With size 4096 and centre 0, from is -2048: in a long enough buffer, samples 0 .. 2046 go to
    // slots 2048 .. 4094, and the slots before them stay silent.
    const long long from = centre - size / 2;
    const long long copyFrom = std::max(from, 0LL), copyTo = std::min(from + size - 1, length);
    if (copyTo > copyFrom)
      std::copy(samples + copyFrom, samples + copyTo, input + (copyFrom - from));

    vDSP_vmul(input, 1, window, 1, input, 1, static_cast<vDSP_Length>(size));
    m_FFT.Forward(input);
    // The pairs' magnitudes, in place (pair k is read before slot k is written); the first
    // pair holds DC and Nyquist. The scale reads one bin past the pairs.
    for (int k = 0; k < size / 2; ++k) {
      const float re = input[2 * k], im = input[2 * k + 1];
      input[k] = std::sqrt(re * re + im * im) * (scaled ? gain : 1.0f);
    }
    // The loop ends one slot short of this one, which still holds a part of pair size / 4; without
    // the reset it would be taken for a magnitude.
    input[size / 2] = 0;
    m_Convertor.ConvertMagnitudes(input, levels, 0, 0);
    // A pixel reads two neighbouring bins: only the bins read are turned into levels
    // (limited to the level range, in dB, mapped onto 0 .. 1), which saves the logarithms
    // of up to half the axis on pictures of fewer than 512 pixels.
    std::fill(std::begin(converted), std::end(converted), false);
    auto level = [&](int bin) {
      if (!converted[bin]) {
        float v = std::clamp(levels[bin], low, high);
        // A NaN passes the clamp but fails this comparison, so it takes the floor too. The floor
        // also keeps the logarithm finite when low is so small that it rounds to 0.
        if (!(v >= 1e-15f)) v = 1e-15f;
        // The natural logarithm times 8.685889 is decibels. With -140 .. 0 dB, 0.001 is -60 dB and
        // becomes 80 / 140, about 0.57.
        levels[bin] = (std::log(v) * 8.685889f + offset) * levelScale;
        converted[bin] = true;
      }
      return levels[bin];
    };

    for (int j = 0; j < frequencyExtent; ++j) {
      // On the full axis and 2048 pixels, pixel 3 gives p = 1.5, halfway between bins 1 and 2; on
      // 256 pixels, pixel 1 gives bin 4.
      double p = kLevels * (start + span * j / frequencyExtent);
      // Keeps bin inside the 1024 levels when the frequency fractions leave 0 .. 1; NaN becomes 0.
      p = p > 0 ? (p < kLevels - 1 ? p : kLevels - 1) : 0;
      const int bin = static_cast<int>(p);
      float value;
      if (bin >= kLevels - 1) {
        value = level(kLevels - 1);
      } else {
        const float a = level(bin), b = level(bin + 1);
        value = static_cast<float>(a + (b - a) * (p - bin));
      }
      const MColor colour = generator.m_Colors.GetColor(value);
      const long long x = generator.m_Vertical ? j : line;
      // Row 0 is the top, so both cases subtract: the bottom row takes the first time line when
      // vertical and the lowest frequency when horizontal.
      const long long y = generator.m_Vertical ? timeExtent - 1 - line : frequencyExtent - 1 - j;
      pixels[y * width + x] = colour;
    }
  }
}
