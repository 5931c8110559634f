#include "dsp/MAudioBuffer.h"

#include <cstdlib>

#include "kernel/MException.h"

namespace {
// One sample before the first and three after the last.
constexpr int kGuardBefore = 1;
constexpr int kGuardSamples = 4;
}  // namespace

MAudioBuffer::~MAudioBuffer() {
  for (float*& channel : channels) {
    if (channel) std::free(channel - kGuardBefore);
    channel = nullptr;
  }
}

void MAudioBuffer::AllocateChannel(int channel, int length) {
  void* storage = std::calloc(size_t(length) + kGuardSamples, sizeof(float));
  if (!storage) throw MException("", "Out of memory.", 0);
  if (channels[channel]) std::free(channels[channel] - kGuardBefore);
  channels[channel] = static_cast<float*>(storage) + kGuardBefore;
  lengths[channel] = length;
}
