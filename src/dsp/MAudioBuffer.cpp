/*
 * Keeps audio as one float array per channel, fills it from interleaved sample data and resamples
 * it. Clear, Allocate and AllocateChannel maintain two parallel lists, the block to free and the
 * first sample inside it, and the attached flag decides whether Clear may free the blocks. Convert
 * shapes the buffer through Allocate, then decodes frame by frame or takes a shortcut for float
 * input. ResampleToLength renders into a temporary buffer, through TransferStretch or the sinc
 * loop, and then moves the finished blocks over. TransferStretch works in short pieces on the
 * stack and applies gains with the MArrayOp helpers.
 */
#include "dsp/MAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/MEnvelopeComputer.h"
#include "dsp/MInterpolation.h"
#include "dsp/MWAVReader.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MArraySmoothingKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "kernel/MException.h"
#include "platform/accelerate/vDSP.h"

MAudioBuffer::MAudioBuffer() = default;

MAudioBuffer::~MAudioBuffer() {
  Clear();
  DeleteCustomChunks();
}

void MAudioBuffer::DeleteCustomChunks() {
  delete m_CustomChunks;
  // Nulling the pointer makes repeated calls harmless: the destructor calls this again right after
  // Clear has done so.
  m_CustomChunks = nullptr;
}

void MAudioBuffer::Clear() {
  if (!IsAttached()) {
    for (int c = 0; c < m_ChannelBlocks.GetCount(); ++c) {
      // A channel whose allocation never succeeded has null in both lists, and free accepts null,
      // so a half-allocated buffer can be cleared too.
      float* block = m_ChannelBlocks[c] ? m_ChannelBlocks[c] : m_ChannelStarts[c];
      std::free(block);
    }
  }
  m_ChannelStarts.Clear();
  m_ChannelBlocks.Clear();
  m_ChannelCount = 0;
  m_Length = 0;
  m_AllocatedLength = 0;
  // Reset only after the loop above has tested it; clearing it earlier would make the code free
  // memory that belongs to somebody else.
  m_Flags &= ~kAttached;
  DeleteCustomChunks();
}

void MAudioBuffer::Allocate(int channels, int length) {
  if (channels < 0) channels = 0;
  if (length < 0) length = 0;
  // A matching shape also keeps an attachment, so later writes then go to the borrowed memory.
  if (channels == m_ChannelCount && length == m_Length) return;
  Clear();
  m_Length = length;
  // Both lists get their null entries before the first malloc, so an exception halfway leaves only
  // valid blocks and nulls for Clear to free.
  m_ChannelStarts.AddMultiple(channels, nullptr);
  m_ChannelBlocks.AddMultiple(channels, nullptr);
  m_ChannelCount = channels;
  for (int c = 0; c < channels; ++c) AllocateChannel(c, length);
  m_AllocatedLength = length;
}

void MAudioBuffer::AllocateChannel(int channel, int length) {
  if (length < 0) length = 0;
  // For length 4 this is 32 bytes or 8 floats: index 0 is the guard in front, 1 to 4 are samples,
  // 5 to 7 the guards behind. The entry's old pointer is overwritten without being freed, so it
  // must not own a block any more.
  float* block = static_cast<float*>(std::malloc(static_cast<size_t>(length) * 4 + 16));
  if (!block) throw MException("", "Out of memory.", 0);
  m_ChannelBlocks[channel] = block;
  m_ChannelStarts[channel] = block + 1;
  block[0] = 0.0f;
  block[length + 1] = block[length + 2] = block[length + 3] = 0.0f;
}

void MAudioBuffer::Create(int channels, double sampleRate, int length, char clear) {
  if (channels != m_ChannelCount || length != m_Length || std::fabs(sampleRate - m_SampleRate) >= 1e-10) {
    // Clear first resets the shape to 0 x 0. Without it, Allocate would return early when only the
    // sample rate differs.
    Clear();
    m_SampleRate = sampleRate;
    Allocate(channels, length);
  }
  if (clear) {
    for (int c = 0; c < m_ChannelCount; ++c) {
      if (m_Length > 0) vDSP_vclr(m_ChannelStarts[c], 1, static_cast<vDSP_Length>(m_Length));
    }
  }
}

void MAudioBuffer::Attach(float** channels, int count, int length, int offset) {
  // Must run while the flag still describes the old memory; with kAttached set first, blocks owned
  // until now would leak.
  Clear();
  m_Flags |= kAttached;
  m_Length = m_AllocatedLength = length;
  m_ChannelCount = count;
  for (int c = 0; c < count; ++c) {
    // The block entry keeps the caller's unshifted pointer, while the start entry is moved by
    // offset.
    m_ChannelBlocks.Add(channels[c]);
    m_ChannelStarts.Add(channels[c] + offset);
  }
}

void MAudioBuffer::Attach(MAudioBuffer& source, int maxLength, int offset) {
  Clear();
  m_ChannelCount = source.m_ChannelCount;
  m_SampleRate = source.m_SampleRate;
  m_AllocatedLength = source.m_AllocatedLength;
  // The offset is not subtracted here, so the caller has to choose maxLength to fit: a source of
  // 1000 samples viewed from offset 600 leaves room for at most 400.
  m_Length = source.m_Length < maxLength ? source.m_Length : maxLength;
  m_FilePath = source.m_FilePath;
  m_Flags |= kAttached;
  for (int c = 0; c < m_ChannelCount; ++c) {
    m_ChannelStarts.Add(source.m_ChannelStarts[c] + offset);
    m_ChannelBlocks.Add(source.m_ChannelBlocks[c] + offset);
  }
}

// Unlike Clear this leaves the custom chunks in place. ResampleToLength relies on it to hand over
// blocks without a double free.
void MAudioBuffer::Detach() {
  m_ChannelStarts.Clear();
  m_ChannelBlocks.Clear();
  m_ChannelCount = 0;
  m_Length = 0;
  m_AllocatedLength = 0;
  m_Flags &= ~kAttached;
}

// ---- Conversion ------------------------------------------------------------------------------

namespace {
// Copies the bytes instead of casting the pointer because packed samples may be unaligned. The
// value takes the host's byte order, so the host has to be little-endian.
template <class T>
T LoadLE(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

float DecodeSample(const unsigned char* p, int bits, char isFloat) {
  switch (bits) {
    case 8:
      // Byte 0 gives -1, 127 gives 0 and 255 gives 128/127, slightly above 1.
      return (static_cast<float>(p[0]) - 127.0f) * (1.0f / 127.0f);
    case 16:
      // The factor is 1/32767, so 32767 becomes 1 and -32768 lands just below -1.
      return static_cast<float>(LoadLE<int16_t>(p)) * 3.0518509e-05f;
    case 24: {
      // Fills the top byte with ones when bit 23 is set, to extend the sign. Bytes 00 00 80 give
      // 0xFF800000, which is -8388608 and decodes to -1.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                       (static_cast<uint32_t>(p[2]) << 16) | (p[2] & 0x80 ? 0xFF000000u : 0u));
      return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case 32:
      if (isFloat) return LoadLE<float>(p);
      // Multiplied in double, since a float cannot hold all 32 bits; only the result is rounded to
      // float.
      return static_cast<float>(LoadLE<int32_t>(p) * (1.0 / 2147483647.0));
    default:  // 64
      if (isFloat) return static_cast<float>(LoadLE<double>(p));
      return static_cast<float>(static_cast<double>(LoadLE<int64_t>(p)) * (1.0 / 9223372036854775808.0));
  }
}
}  // namespace

void MAudioBuffer::Convert(const void* data, int bytes, int bits, int channels, char isFloat, int skip, int offset) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64) {
    throw MException("", "Invalid source bitrate.", 0);
  }
  if (channels < 0) channels = 0;
  if (skip < 0) skip = 0;
  const int sampleBytes = bits / 8;
  // Taken from the channel count of the data before it is limited to the buffer's count below, so
  // the step from frame to frame stays right when fewer channels are stored. Stereo 16-bit data
  // without skip has 4-byte frames, so 10 bytes hold 2 frames and the last 2 bytes are dropped.
  const long long frameBytes = static_cast<long long>(channels + skip) * sampleBytes;
  const int frames = (frameBytes > 0 && bytes > 0) ? static_cast<int>(bytes / frameBytes) : 0;
  int start = 0;
  if (offset <= 0) {
    Allocate(channels, frames);
  } else {
    start = offset;
  }
  if (channels > m_ChannelCount) channels = m_ChannelCount;
  const unsigned char* bytesIn = static_cast<const unsigned char*>(data);
  const bool floatSamples = bits == 32 && isFloat;
  // The split kernel reads through a float pointer and needs aligned data; the memcpy and
  // DecodeSample paths take any address.
  const bool aligned = (reinterpret_cast<uintptr_t>(data) % alignof(float)) == 0;
  if (floatSamples && skip == 0 && channels == 1 && frames > 0) {
    std::memcpy(m_ChannelStarts[0] + start, data, static_cast<size_t>(frames) * 4);
    return;
  }
  if (floatSamples && skip == 0 && channels == 2 && aligned && frames > 0) {
    MArray_Split_FloatPtr(m_ChannelStarts[0] + start, m_ChannelStarts[1] + start,
                          static_cast<const float*>(data), frames * 2);
    return;
  }
  for (int k = 0; k < frames; ++k) {
    const unsigned char* frame = bytesIn + k * frameBytes;
    for (int c = 0; c < channels; ++c) {
      m_ChannelStarts[c][start + k] = DecodeSample(frame + c * sampleBytes, bits, isFloat);
    }
  }
  if (bits == 64 && isFloat) {
    for (int c = 0; c < channels; ++c) {
      if (frames > 0) MArray_Limit_FloatPtr(m_ChannelStarts[c] + start, m_ChannelStarts[c] + start, frames, -100.0f, 100.0f);
    }
  }
}

// ---- MArrayOp ----------------------------------------------------------------------------------

namespace MArrayOp {

namespace {
void MultiplyConstant(float* data, int count, float gain) {
  // The floats next to 1 are about 6e-8 away, so this tolerance skips only a gain of exactly 1.
  if (count <= 0 || std::fabs(gain - 1.0f) < 1e-10f) return;
  vDSP_vsmul(data, 1, &gain, data, 1, static_cast<vDSP_Length>(count));
}
}  // namespace

template <>
void Fade<float>(float* data, int count, int start, float startGain, int end, float endGain, float depth) {
  if (count < 1 || start >= end || std::fabs(depth) < 1e-10f) return;
  if (depth != 1.0f) {
    // With depth 0.5 a fade from 0 to 1 becomes a fade from 0.5 to 1.
    startGain = 1.0f - depth + startGain * depth;
    endGain = 1.0f - depth + endGain * depth;
  }
  // The whole ramp lies before the data, so just the end gain is left to apply. The next test
  // handles the opposite case, a ramp that begins after the last sample.
  if (end < 0) {
    MultiplyConstant(data, count, endGain);
    return;
  }
  if (start >= count) {
    MultiplyConstant(data, count, startGain);
    return;
  }
  const int last = count - 1;
  const int first = std::max(0, std::min(start, last));
  const int final = std::min(end, last);
  if (start > 0) MultiplyConstant(data, first, startGain);
  const double span = std::max(1, end - start);
  const double step = (static_cast<double>(endGain) - startGain) / span;
  // Picks up the line where the data begins when start is negative. From -100 to 100 with gains 0
  // to 1 the step is 0.005, so sample 0 gets 0.5.
  const double firstGain = startGain + step * (first - start);
  if (first == final) {
    MultiplyConstant(data + first, 1, static_cast<float>(firstGain));
  } else if (std::fabs(step) < 1e-10) {
    MultiplyConstant(data + first, final - first + 1, static_cast<float>(firstGain));
  } else {
    MArray_MultiplyIncreasing_FloatPtr(data + first, data + first, final - first + 1, firstGain, step);
  }
  // The ramp includes sample end itself, so the constant part begins one after it. With count 10
  // and end 6, samples 7 to 9 get endGain.
  if (end < last) MultiplyConstant(data + final + 1, last - final, endGain);
}

template <>
void MultiplyOrAdd<float>(float* destination, const float* source, int count, float factor, char add) {
  if (count <= 0) return;
  if (add) MArray_MultiplyAdd_FloatPtr(destination, source, count, factor);
  else vDSP_vsmul(source, 1, &factor, destination, 1, static_cast<vDSP_Length>(count));
}

template <>
void MultiplyArraysOrAdd<float>(float* destination, const float* a, const float* b, int count, char add) {
  for (int i = 0; i < count; ++i) {
    const float product = a[i] * b[i];
    destination[i] = add ? destination[i] + product : product;
  }
}

}  // namespace MArrayOp

// ---- Resampling ------------------------------------------------------------------------------

namespace {
constexpr int kSincTaps = 18;       // source samples used on each side of the position
constexpr int kSincBlock = 1024;    // source samples per copied window
constexpr int kTransferPiece = 1024;

// h(d) for 0 <= d < 19, linearly interpolated between the table's entries.
double SincAt(double distance) {
  const double index = distance * MInterpolation::kSincPointsPerSample;
  // Reads entry + 1 as well, so the table needs one entry beyond the last position asked for.
  // Distances reach at most 18 plus a fraction below 1.
  const int entry = static_cast<int>(index);
  const double weight = index - entry;
  const double* table = MInterpolation::SincCoefficients;
  return table[entry] + (table[entry + 1] - table[entry]) * weight;
}

// One channel of old length samples into length samples at source positions k·ratio. The
// source is read through a window per block of 1024 samples with the taps' reach on both
// sides copied in (zeros beyond the channel), so no position reads outside it.
void ResampleChannelSinc(const float* source, int oldLength, float* output, int length, double ratio) {
  constexpr int kBefore = kSincTaps;
  constexpr int kAfter = kSincTaps + 1;
  float window[kBefore + kSincBlock + kAfter];
  double position = 0.0;
  int k = 0;
  for (long long blockStart = 0; k < length; blockStart += kSincBlock) {
    for (int w = 0; w < kBefore + kSincBlock + kAfter; ++w) {
      const long long i = blockStart - kBefore + w;
      window[w] = (i >= 0 && i < oldLength) ? source[i] : 0.0f;
    }
    for (; k < length; ++k) {
      const double whole = std::floor(position);
      // The position has left this block, so the outer loop loads the next window. With a large
      // ratio several windows may pass without giving an output.
      if (whole >= static_cast<double>(blockStart + kSincBlock)) break;
      const float* x = window + kBefore + static_cast<int>(static_cast<long long>(whole) - blockStart);
      const double f = position - whole;
      double sum = x[0] * SincAt(f);
      // Weighs 37 source samples by their distance from the position. At position 10.25,
      // source[10] gets h(0.25), source[11] h(0.75) and source[9] h(1.25); f is below 1, so j - f
      // never turns negative.
      for (int j = 1; j <= kSincTaps; ++j) sum += x[-j] * SincAt(j + f) + x[j] * SincAt(j - f);
      output[k] = static_cast<float>(sum);
      position += ratio;
    }
  }
}
}  // namespace

void MAudioBuffer::ResampleToLength(int length, char sinc, char scaleLevel) {
  if (length < 0) length = 0;
  if (length == m_Length) return;
  const double ratio = length > 0 ? static_cast<double>(m_Length) / length : 0.0;
  const float levelFactor = scaleLevel ? static_cast<float>(ratio) : 1.0f;
  // Rendering into a separate buffer keeps the old samples readable as the source and leaves this
  // object untouched if Allocate throws.
  MAudioBuffer resampled;
  resampled.m_SampleRate = m_SampleRate;
  resampled.Allocate(m_ChannelCount, length);
  if (!sinc) {
    resampled.TransferStretch(0, length, *this, 0.0, ratio, levelFactor, 0.0f, 1.0f, nullptr, 0);
  } else {
    for (int c = 0; c < m_ChannelCount; ++c) {
      float* output = resampled.GetChannel(c);
      ResampleChannelSinc(GetChannel(c), m_Length, output, length, ratio);
      if (std::fabs(levelFactor - 1.0f) >= 1e-10f && length > 0) {
        vDSP_vsmul(output, 1, &levelFactor, output, 1, static_cast<vDSP_Length>(length));
      }
    }
  }
  // Take over the new channels; Clear frees owned memory and drops the custom chunks.
  Clear();
  m_ChannelCount = resampled.m_ChannelCount;
  m_Length = resampled.m_Length;
  m_AllocatedLength = resampled.m_AllocatedLength;
  for (int c = 0; c < m_ChannelCount; ++c) {
    m_ChannelStarts.Add(resampled.m_ChannelStarts[c]);
    m_ChannelBlocks.Add(resampled.m_ChannelBlocks[c]);
  }
  // Without this the temporary's destructor would free the blocks that this buffer has just taken
  // over.
  resampled.Detach();
  m_FilePath = MStringT<60>();
}

namespace {
// Output = interpolated samples times the envelope curve (when given) or times gain.
void WriteScaled(float* destination, const float* samples, const float* curve, int count, float gain, char add) {
  if (curve) MArrayOp::MultiplyArraysOrAdd<float>(destination, samples, curve, count, add);
  else MArrayOp::MultiplyOrAdd<float>(destination, samples, count, gain, add);
}

void ClearSamples(float* data, int count) {
  if (count > 0) vDSP_vclr(data, 1, static_cast<vDSP_Length>(count));
}
}  // namespace

double MAudioBuffer::TransferStretch(int start, int count, MAudioBuffer& source, double position, double step,
                                     float gain, float pan, float width, MEnvelopeComputer* envelope, char add) {
  // Fixed stack arrays avoid heap use on the audio thread; longer requests are handled in pieces
  // of 1024 samples.
  alignas(32) float first[kTransferPiece];
  alignas(32) float second[kTransferPiece];
  alignas(32) float curve[kTransferPiece];
  const int destinations = m_ChannelCount;
  const int sources = source.m_ChannelCount;
  // The stretch kernel stops where its next position would pass this index.
  const int lastReadable = source.m_Length - 2;
  while (count > 0) {
    const int n = count < kTransferPiece ? count : kTransferPiece;
    int offset = start;
    int remaining = n;
    if (position < 0) {
      // Counted in double and limited before converting (a huge count stays n).
      const double before = std::ceil(-position / step);
      // Counts the outputs that fall before the source. At position -2.5 and step 1 the lead is 3
      // and reading starts at 0.5; a lead longer than the piece carries on in the next one.
      const int lead = before >= n ? n : (before > 0 ? static_cast<int>(before) : 0);
      if (!add) {
        for (int c = 0; c < destinations; ++c) ClearSamples(m_ChannelStarts[c] + offset, lead);
      }
      position += lead * step;
      offset += lead;
      remaining -= lead;
      // Rounding can leave the position a hair below 0 after the lead, which would make the
      // interpolation read too far in front.
      if (remaining > 0 && position < 0) position = 0;
    }
    int produced = 0;
    if (remaining > 0) {
      // Limits the outputs by the source that is left. With 100 source samples, position 0 and
      // step 0.5 it allows 198; past the end it turns zero or negative and nothing is produced.
      const double available = std::floor((source.m_Length - 1 - position) / step);
      produced = available >= remaining ? remaining : (available > 0 ? static_cast<int>(available) : 0);
    }
    if (produced > 0 && sources > 0) {
      float pieceGain = gain;
      const float* gains = nullptr;
      if (envelope) {
        envelope->GetIncreasing(curve, position, step, produced);
        // The gain is folded into the curve here, and pieceGain becomes 1 so that it is not
        // applied a second time.
        MArrayOp::MultiplyOrAdd<float>(curve, curve, produced, gain, 0);
        gains = curve;
        pieceGain = 1.0f;
      }
      auto interpolate = [&](int channel, float* into) {
        MArrayStretch_CubicFastPtr(into, produced, source.m_ChannelStarts[channel], lastReadable, position, step);
      };
      if (destinations == 2 && (std::fabs(pan) >= 1e-10f || std::fabs(width - 1.0f) >= 1e-10f)) {
        interpolate(0, first);
        // A mono source uses the same samples for both sides, with pair width 0.
        const float* right = first;
        float pairWidth = 0.0f;
        if (sources >= 2) {
          interpolate(1, second);
          right = second;
          pairWidth = width;
        }
        MArray_PanoramaWidening_FloatPtr(m_ChannelStarts[0] + offset, m_ChannelStarts[1] + offset, first, right,
                                         produced, pieceGain, pan, pairWidth, add, gains);
      } else if (destinations == 2 && sources == 1) {
        // Interpolates a mono source once and writes it to both sides, where the general loop
        // below would compute it twice.
        interpolate(0, first);
        float* left = m_ChannelStarts[0] + offset;
        float* right = m_ChannelStarts[1] + offset;
        if (gains) {
          if (add) MArray_MultiplyArrays2DstAdd_FloatPtr(left, right, first, gains, produced);
          else MArray_MultiplyArrays2Dst_FloatPtr(left, right, first, gains, produced);
        } else {
          if (add) MArray_Multiply2DstAdd_FloatPtr(left, right, first, produced, pieceGain);
          else MArray_Multiply2Dst_FloatPtr(left, right, first, produced, pieceGain);
        }
      } else {
        for (int c = 0; c < destinations; ++c) {
          // The modulo repeats the source channels, so four destinations take 0, 1, 0, 1 from a
          // stereo source. The sources > 0 test above keeps it from dividing by zero.
          interpolate(c % sources, first);
          WriteScaled(m_ChannelStarts[c] + offset, first, gains, produced, pieceGain, add);
        }
      }
    } else {
      produced = 0;
    }
    if (!add) {
      // Silences what the source could not fill. In a piece of 1024 with lead 100 and 300
      // produced, this clears the last 624.
      for (int c = 0; c < destinations; ++c) ClearSamples(m_ChannelStarts[c] + offset + produced, remaining - produced);
    }
    // Advances by the outputs produced, not by the piece size, so the position stays put once the
    // source has run out and the remaining pieces are cleared too.
    position += produced * step;
    start += n;
    count -= n;
  }
  return position;
}
