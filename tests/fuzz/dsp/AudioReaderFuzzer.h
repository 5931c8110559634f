#pragma once
// Shared body of the audio reader fuzz targets: the reader runs over the input as a memory
// stream; every failure must be an MException, and a loaded buffer must be consistent
// (channels and length within what the input can hold, guard samples intact).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/MAudioBuffer.h"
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
  return 0;
}
