#pragma once
// Shared body of the audio reader fuzz targets: the reader runs over the input as a memory
// stream; every failure must be an MException, and a loaded buffer must be consistent
// (channels and length within what the input can hold, guard samples intact). A loaded
// buffer is then drawn as the audio graph draws it, as a waveform and as a spectrogram. The
// spectrogram's transform grows with the sample rate (up to 65536 points for each of its
// columns), so it draws at the file's rate up to 12 kHz and at 12 kHz above (1024 points,
// every path of the drawing still taken): an input is to cost what reading it costs, and
// the generator's own limits have their unit tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MAudioBufferSpectrumBitmapGenerator.h"
#include "graphics/MBitmap.h"
#include "io/MStream.h"
#include "kernel/MException.h"

template <class Reader>
int FuzzAudioReader(const uint8_t* data, size_t size, Reader read) {
  std::vector<uint8_t> copy(data, data + size);
  MMemoryStream stream;
  stream.Attach(copy.data(), static_cast<long long>(copy.size()));
  MAudioBuffer buffer;
  try {
    read(buffer, stream);
  } catch (MException&) {
    return 0;
  }
  if (buffer.GetLength() < 0 || buffer.GetChannelCount() < 0) std::abort();
  if (static_cast<size_t>(buffer.GetLength()) > size) std::abort();
  for (int c = 0; c < buffer.GetChannelCount(); ++c) {
    const float* samples = buffer.GetChannel(c);
    if (samples[-1] != 0.0f || samples[buffer.GetLength()] != 0.0f) std::abort();
    volatile float sum = 0.0f;
    for (int i = 0; i < buffer.GetLength(); ++i) sum = sum + samples[i];
  }
  MBitmap picture(MVector2DT<int>(16, 8));
  const int last = buffer.GetLength() - 1;
  buffer.CreateBitmap(picture, 0, 0, last, -1, 1, MColor(255, 0, 0, 128), MColor(0, 0, 255, 255),
                      MAudioBuffer::BitmapTransformation::dBLR1);
  buffer.CreateBitmap(picture, 1, last / 2, last, -1, 1, MColor(255, 0, 0, 128), MColor(0, 0, 255, 255),
                      MAudioBuffer::BitmapTransformation::Abs);
  static MAudioBufferSpectrumBitmapGenerator generator;
  if (generator.GetTaskCount() == 0) generator.SetTaskCount(2);
  generator.m_LastSample = last;
  if (!(buffer.m_SampleRate <= 12000)) buffer.m_SampleRate = 12000;
  // Four columns: the first, the last and two between take every path of a column, and each
  // costs a transform.
  MBitmap spectrum(MVector2DT<int>(4, 8));
  generator.GenerateBitmap(buffer, spectrum);
  return 0;
}
