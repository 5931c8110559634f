#pragma once
// MAudioBuffer: a piece of recorded audio in memory, one array of float samples per channel,
// all of one length, with the sample rate they were recorded at. Audio files are read into it
// (Load and the readers of MWAVReader.h), FLAC is written from it (SaveFLAC).
//   MArrayOp   the small array operations beside it (linear fades, multiply or add)
// Pictures of a buffer: the waveform here (CreateBitmap) and the spectrogram
// (dsp/MAudioBufferSpectrumBitmapGenerator.h), both in dsp/MAudioBufferImages.cpp.
//
// Owned channel memory: one block of length x 4 + 16 bytes per channel; the samples start 4
// bytes in, and the float before the first sample and the three after the last are guard
// samples kept at 0 (four-point interpolation reads one sample before the start). The sample
// area itself is not cleared by allocation. An attached buffer refers to somebody else's
// memory and never frees it.
//
// Samples are nominally -1 to +1; nothing here clips except where a member says so.
//
// Threads: no lock. One thread fills or changes a buffer at a time; several threads may read
// one that nobody changes.
#include "graphics/MColor.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

class MBitmap;
class MEnvelopeComputer;
class MStream;
class MWAVCustomChunks;

class MAudioBuffer {
 public:
  // Flag bits.
  enum : int {
    kAttached = 1,      // the channel memory belongs to somebody else
    kSourceFloat = 2,   // the file last read held floating-point samples
  };

  // Empty: no channels, length 0, 48000 Hz, 32 source bits, source float flag set.
  MAudioBuffer();
  // Clear, then the custom chunks record and the lists go.
  ~MAudioBuffer();
  MAudioBuffer(const MAudioBuffer&) = delete;
  MAudioBuffer& operator=(const MAudioBuffer&) = delete;

  // ---- Memory -------------------------------------------------------------------------------
  // Frees owned channel memory (attached memory is only forgotten); no channels, lengths 0,
  // attached flag cleared, custom chunks deleted. Rate, source bits, MAF scale and path stay.
  void Clear();
  // Returns at once when channel count and length already match (contents stay); otherwise
  // Clear and allocate every channel uncleared. Throws MException "Out of memory." (channels
  // allocated before stay). Negative arguments count as 0.
  void Allocate(int channels, int length);
  // One owned block for the channel (one of the channels Allocate listed), guard samples
  // zeroed. Throws "Out of memory.".
  void AllocateChannel(int channel, int length);
  // Reallocates only when channel count, length or rate (by 1e-10 or more) differ; clear
  // zeroes every sample afterwards, so the same shape without clear keeps the contents.
  void Create(int channels, double sampleRate, int length, char clear);
  // Refers to the caller's channels (advanced by offset samples); never freed here. The
  // sample rate stays.
  void Attach(float** channels, int count, int length, int offset);
  // A view of another buffer: its channels advanced by offset, at most maxLength samples;
  // takes its rate, allocated length and path. The source must outlive the view.
  void Attach(MAudioBuffer& source, int maxLength, int offset);
  // Forgets the channels without freeing them (somebody else keeps that memory).
  void Detach();

  // ---- Conversion ---------------------------------------------------------------------------
  // Decodes interleaved little-endian samples of 8 (unsigned, zero at 127), 16, 24, 32 or 64
  // bits (32 and 64 bits as IEEE floats when isFloat; 64-bit floats then limited to +-100).
  // A frame is channels + skip samples, the skipped ones ignored; a partial frame at the end
  // is ignored. offset <= 0 allocates (channels, frames) and writes from sample 0; a positive
  // offset writes frame k at sample offset + k into the buffer as it is (the caller
  // guarantees the room). Throws MException "Invalid source bitrate." for any other width,
  // leaving the buffer unchanged. data need not be aligned.
  void Convert(const void* data, int bytes, int bits, int channels, char isFloat, int skip, int offset);

  // ---- Resampling ---------------------------------------------------------------------------
  // [main-thread] Replaces the contents by a copy resampled to length samples per channel
  // (nothing when the length is unchanged). sinc: windowed-sinc interpolation over 18
  // samples each side (MInterpolation::SincCoefficients), samples outside the buffer counting
  // as 0; otherwise the cubic stretch of TransferStretch, which leaves the last few outputs 0
  // where it would read past the guard samples. scaleLevel multiplies by old length / new
  // length. The buffer afterwards owns new memory (attached memory is only forgotten); rate
  // and source bits stay, the path is emptied and the custom chunks go. Throws MException
  // "Out of memory." with the buffer unchanged.
  void ResampleToLength(int length, char sinc, char scaleLevel);
  // [audio-thread, lock-free] Writes (or, with add, adds) count samples into this buffer from
  // sample start, reading source at position, position + step, ... by four-point cubic
  // interpolation; returns the source position after the last sample produced. Outputs at
  // positions before the source's start or past its readable end (the kernel stops where
  // its next position would pass sample length - 2) are cleared unless adding. envelope (borrowed, may be null) gives a gain per source position,
  // multiplied by gain. pan and width apply only to two destination channels, and only when
  // pan is not 0 or width not 1: a mono source then goes through the widening at width 0.
  // Otherwise destination channel c reads source channel c modulo the source's count (a
  // mono source feeds both of two channels). The source needs at least one channel and its
  // guard samples (an owned buffer, or a view of one with a start of 0 or more); step > 0.
  // Allocates nothing.
  double TransferStretch(int start, int count, MAudioBuffer& source, double position, double step, float gain,
                         float pan, float width, MEnvelopeComputer* envelope, char add);

  // ---- Files (defined with the readers) ----------------------------------------------------
  // [main-thread] Reads any supported file, choosing the reader by the extension: wav, aif*,
  // maf and flac have their own readers; every other extension goes to the system's audio
  // file service first, then (mp3: the MP3 decoder) the own readers on the content. Throws
  // MException "Unknown audio format <path>." when nothing reads it, "Empty audio file." when
  // a content reader found no samples, or the chosen reader's failure.
  void Load(const MStringT<60>& path);
  // RIFF/WAVE with integer or float samples; the other chunks are kept in GetCustomChunks.
  void LoadWAV(const MStringT<60>& path);
  // The same from the stream's current position (the custom chunks are read from there too).
  void LoadWAV(MStream& stream);
  void LoadAIFF(const MStringT<60>& path);
  void LoadAIFF(MStream& stream);
  // The own format: a 60-byte header "MAF1" and planar 32-bit samples.
  void LoadMAF(const MStringT<60>& path);
  void LoadMAF(MStream& stream);
  // Decoding errors are skipped, never reported; a file without a decodable frame gives a
  // buffer of length 0.
  void LoadMP3(const MStringT<60>& path);
  void LoadMP3(MStream& stream);
  // The system's audio file service (formats without an own reader). Throws MException with
  // the path and the service's status.
  void LoadOSX(const MStringT<60>& path);

  // ---- FLAC ---------------------------------------------------------------------------------
  // Decodes a FLAC stream from its current position. maxSamples limits the samples collected
  // per channel (reaching it fails the load). Throws MException "Could not load FLAC file."
  // for a broken stream or one outside 8-64 bits, 11000-9999999 Hz, 1-8 channels; the buffer
  // keeps its shape then.
  void LoadFLAC(MStream& stream, int maxSamples);
  void LoadFLAC(const MStringT<60>& path, int maxSamples);
  // Encodes the whole buffer at the stream's position: 24 bits when the source bits are 24
  // or more, else 16; full scale maps to +-32765 (+-8388605), louder samples are clipped.
  // Throws MException "Error initializing FLAC encoder." (a buffer without channels or with
  // more than 8) and the other encoder failures with libFLAC's text appended.
  void SaveFLAC(MStream& stream);

  // ---- Waveform pictures -------------------------------------------------------------------
  // How a waveform maps a sample x before drawing it (values outside 1..4 act as None).
  struct BitmapTransformation {
    enum Enum : int { None = 0, Abs = 1, Sqr = 2, dBLR1 = 3, dBLR0 = 4 };
  };
  // x; |x|; x squared.
  static double AudioSampleTransformNone(double x) { return x; }
  static double AudioSampleTransformAbs(double x);
  static double AudioSampleTransformSqr(double x) { return x * x; }
  // Decibels mapped to 0 .. 1: over 80 dB (ln|x| x 0.10857362047581297 + 1, 0 below |x| of
  // 0.0001) and over 120 dB (ln|x| x 0.07238241365054197 + 1, 0 below 0.000001).
  static double AudioSampleTransformdBLR1(double x);
  static double AudioSampleTransformdBLR0(double x);
  // [main-thread] Draws every channel's waveform over the bitmap's pixels (the caller fills
  // it first), channels of even index in colorEven, odd ones in colorOdd, samples first ..
  // last (inclusive) along the time axis: x from the left, or with vertical y from the
  // bottom; the value axis runs from maxValue (top, left) to minValue. Fewer samples than
  // pixels give a polyline (averaging lines, alpha raised to 240); otherwise each pixel
  // line spans the smallest and largest sample of its run, reaching the line before it, and
  // its pixels are averaged with the colour (an empty pixel takes the colour) and raised to
  // alpha 240. Outside input is drawn safely: samples before 0 or past the buffer count as
  // silence, NaN as 0, coordinates are held to one extent around the bitmap, and an empty
  // value range or last < first draws nothing. Throws MException "Bitmap is not
  // initialized." for a bitmap of no width or height.
  void CreateBitmap(MBitmap& bitmap, char vertical, int first, int last, double minValue, double maxValue,
                    MColor colorEven, MColor colorOdd, BitmapTransformation::Enum transformation);

  // ---- Inspection ---------------------------------------------------------------------------
  int GetChannelCount() const { return m_ChannelCount; }
  int GetLength() const { return m_Length; }
  float* GetChannel(int channel) const { return m_ChannelStarts[channel]; }
  float** GetChannels() { return m_ChannelStarts.GetData(); }
  bool IsAttached() const { return (m_Flags & kAttached) != 0; }
  bool IsSourceFloat() const { return (m_Flags & kSourceFloat) != 0; }
  // The chunks of the WAV file last read (null otherwise); owned by the buffer.
  MWAVCustomChunks* GetCustomChunks() const { return m_CustomChunks; }

  // ---- Fields -------------------------------------------------------------------------------
  MStaticList<float*, 2> m_ChannelStarts;  // per channel, its first sample
  MStaticList<float*, 2> m_ChannelBlocks;  // per channel, the block that holds it
  int m_Length = 0;
  double m_SampleRate = 48000.0;
  int m_ChannelCount = 0;
  float m_MAFScale = 0.0f;  // the scale of the MAF file last read
  int m_AllocatedLength = 0;
  MWAVCustomChunks* m_CustomChunks = nullptr;  // owned
  int m_SourceBitsPerSample = 32;
  int m_Flags = kSourceFloat;
  MStringT<60> m_FilePath;

 private:
  void DeleteCustomChunks();
  friend class MWAVReader;
};

namespace MArrayOp {
// [any-thread] Multiplies data by startGain up to `start`, a straight line to endGain at
// `end`, and endGain after it. Nothing when count < 1, start >= end or |depth| < 1e-10; a
// depth other than 1 first moves both gains toward unity (1 - depth + gain x depth).
template <typename T>
void Fade(T* data, int count, int start, T startGain, int end, T endGain, T depth);
// [any-thread] destination = source x factor, or += when add is set.
template <typename T>
void MultiplyOrAdd(T* destination, const T* source, int count, T factor, char add);
// [any-thread] destination = a x b element-wise, or += when add is set.
template <typename T>
void MultiplyArraysOrAdd(T* destination, const T* a, const T* b, int count, char add);
}  // namespace MArrayOp
