#pragma once
// A multichannel float sample buffer. So far only the channel storage with its guard samples,
// which the stretch kernel (MArrayStretch_CubicFast) reads past either end of a channel.
//
// Threads: [set-up] AllocateChannel and destruction; [any-thread] reading the channels.

class MAudioBuffer {
 public:
  static constexpr int kMaxChannels = 32;

  MAudioBuffer() = default;
  ~MAudioBuffer();
  MAudioBuffer(const MAudioBuffer&) = delete;
  MAudioBuffer& operator=(const MAudioBuffer&) = delete;

  // [set-up] Gives channel (0 .. kMaxChannels − 1) length samples, all 0, replacing its old
  // storage. The storage holds four samples more: channel[−1] and channel[length] ..
  // channel[length + 2] exist and are 0. Throws MException "Out of memory." when the storage
  // cannot be had. channel must lie in 0 .. kMaxChannels − 1 and length be 0 or more.
  void AllocateChannel(int channel, int length);

  // The channel's first sample (null before its allocation); owned by the buffer.
  float* GetChannel(int channel) const { return channels[channel]; }
  int GetChannelLength(int channel) const { return lengths[channel]; }

 private:
  float* channels[kMaxChannels] = {};  // each one sample into its storage
  int lengths[kMaxChannels] = {};
};
