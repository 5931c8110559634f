#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "kernel/MException.h"

namespace {

std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (MException& e) {
    const MBuffer utf8 = e.m_Message.GetUTF8(1);
    return reinterpret_cast<const char*>(utf8.GetData());
  }
  return "(no exception)";
}

struct ConvertCase {
  const char* name;
  std::vector<unsigned char> bytes;
  int bits;
  char isFloat;
  float expected;
};

std::vector<unsigned char> BytesOf(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return std::vector<unsigned char>(b, b + n);
}
std::vector<unsigned char> FloatBytes(float v) { return BytesOf(&v, 4); }
std::vector<unsigned char> DoubleBytes(double v) { return BytesOf(&v, 8); }
std::vector<unsigned char> Int64Bytes(int64_t v) { return BytesOf(&v, 8); }

TEST(AudioBufferConvert, DecodesEachWidth) {
  const ConvertCase cases[] = {
      {"8-bit 127 is the zero point", {127}, 8, 0, 0.0f},
      {"8-bit 128", {128}, 8, 0, 1.0f / 127.0f},
      {"8-bit 0", {0}, 8, 0, -1.0f},
      {"16-bit 32767", {0xFF, 0x7F}, 16, 0, 1.0f},
      {"16-bit -32768", {0x00, 0x80}, 16, 0, -32768.0f * 3.0518509e-05f},
      {"24-bit negative", {0x00, 0x00, 0xC0}, 24, 0, -0.5f},
      {"32-bit float passes 1000", FloatBytes(1000.0f), 32, 1, 1000.0f},
      {"32-bit int full scale", {0xFF, 0xFF, 0xFF, 0x7F}, 32, 0, 1.0f},
      {"64-bit float limited to 100", DoubleBytes(1000.0), 64, 1, 100.0f},
      {"64-bit float negative limited", DoubleBytes(-1e9), 64, 1, -100.0f},
      {"64-bit int half", Int64Bytes(INT64_C(1) << 62), 64, 0, 0.5f},
  };
  for (const ConvertCase& c : cases) {
    MAudioBuffer buffer;
    buffer.Convert(c.bytes.data(), static_cast<int>(c.bytes.size()), c.bits, 1, c.isFloat, 0, 0);
    ASSERT_EQ(buffer.GetLength(), 1) << c.name;
    EXPECT_EQ(buffer.GetChannel(0)[0], c.expected) << c.name;
  }
}

TEST(AudioBufferConvert, RefusesOtherWidthsAndKeepsTheBuffer) {
  MAudioBuffer buffer;
  buffer.Allocate(1, 3);
  for (int bits : {40, 48, 56, 12, 0}) {
    unsigned char data[16] = {};
    EXPECT_EQ(MessageOf([&] { buffer.Convert(data, 16, bits, 1, 0, 0, 0); }), "Invalid source bitrate.") << bits;
    EXPECT_EQ(buffer.GetLength(), 3);
  }
}

TEST(AudioBufferConvert, SkipsExtraChannelsAndPartialFrames) {
  // Three 16-bit channels, the third skipped; seven bytes more than two frames.
  const int16_t samples[] = {32767, -32767, 100, 0, 16384, 200, 1, 2, 3};
  MAudioBuffer buffer;
  buffer.Convert(samples, 12 + 7, 16, 2, 0, 1, 0);
  ASSERT_EQ(buffer.GetChannelCount(), 2);
  ASSERT_EQ(buffer.GetLength(), 3);  // 19 / 6 = 3 frames
  EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
  EXPECT_EQ(buffer.GetChannel(1)[0], -1.0f);
  EXPECT_EQ(buffer.GetChannel(0)[1], 0.0f);
  EXPECT_EQ(buffer.GetChannel(0)[2], 1 * 3.0518509e-05f);
  // Too few bytes for one frame: zero-length channels.
  buffer.Convert(samples, 5, 16, 2, 0, 1, 0);
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(buffer.GetChannelCount(), 2);
}

TEST(AudioBufferConvert, StereoFloatsAndPositiveOffset) {
  std::vector<float> interleaved;
  for (int i = 0; i < 10; ++i) {
    interleaved.push_back(static_cast<float>(i));
    interleaved.push_back(static_cast<float>(-i));
  }
  MAudioBuffer buffer;
  buffer.Convert(interleaved.data(), 80, 32, 2, 1, 0, 0);
  ASSERT_EQ(buffer.GetLength(), 10);
  EXPECT_EQ(buffer.GetChannel(0)[9], 9.0f);
  EXPECT_EQ(buffer.GetChannel(1)[9], -9.0f);
  // Unaligned source data decodes the same.
  std::vector<unsigned char> shifted(81);
  std::memcpy(shifted.data() + 1, interleaved.data(), 80);
  MAudioBuffer other;
  other.Allocate(2, 20);
  other.Convert(shifted.data() + 1, 80, 32, 2, 1, 0, 5);
  EXPECT_EQ(other.GetLength(), 20);
  EXPECT_EQ(other.GetChannel(0)[5 + 3], 3.0f);
  EXPECT_EQ(other.GetChannel(1)[5 + 9], -9.0f);
}

TEST(AudioBuffer, GuardSamplesAndShapeKeeping) {
  MAudioBuffer buffer;
  buffer.Create(2, 44100.0, 16, 1);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(buffer.GetChannel(c)[-1], 0.0f);
    for (int i = 16; i < 19; ++i) EXPECT_EQ(buffer.GetChannel(c)[i], 0.0f);
  }
  buffer.GetChannel(0)[3] = 0.25f;
  float* kept = buffer.GetChannel(0);
  buffer.Create(2, 44100.0, 16, 0);
  EXPECT_EQ(buffer.GetChannel(0), kept);
  EXPECT_EQ(buffer.GetChannel(0)[3], 0.25f);
  buffer.Create(2, 44100.0 + 1e-9, 16, 1);
  EXPECT_EQ(buffer.GetChannel(0)[3], 0.0f);
  EXPECT_EQ(buffer.m_SampleRate, 44100.0 + 1e-9);
}

TEST(AudioBuffer, AttachedMemoryIsNeverFreed) {
  std::vector<float> left(8, 1.0f), right(8, 2.0f);
  float* channels[2] = {left.data(), right.data()};
  MAudioBuffer view;
  view.Attach(channels, 2, 6, 2);
  EXPECT_TRUE(view.IsAttached());
  EXPECT_EQ(view.GetChannel(1), right.data() + 2);
  MAudioBuffer owner;
  owner.Create(1, 48000.0, 10, 1);
  owner.m_FilePath = "/x.wav";
  MAudioBuffer part;
  part.Attach(owner, 4, 3);
  EXPECT_EQ(part.GetLength(), 4);
  EXPECT_EQ(part.GetChannel(0), owner.GetChannel(0) + 3);
  EXPECT_EQ(MStringT<60>::CompareStrings(part.m_FilePath, 0, MStringT<60>("/x.wav"), 0, 2147483647), 0);
  part.Clear();  // frees nothing: owner still holds its memory (ASan checks)
  owner.GetChannel(0)[0] = 1.0f;
  view.Detach();
  EXPECT_EQ(view.GetChannelCount(), 0);
}

TEST(ArrayOpFade, GainCurveClippedToTheArray) {
  std::vector<float> data(15, 1.0f);
  MArrayOp::Fade<float>(data.data(), 15, 10, 0.5f, 20, 1.5f, 1.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data[i], 0.5f) << i;
  for (int i = 10; i < 15; ++i) EXPECT_NEAR(data[i], 0.5f + (i - 10) * 0.1f, 1e-6f) << i;

  std::vector<float> whole(4, 2.0f);
  MArrayOp::Fade<float>(whole.data(), 4, -10, 0.0f, -2, 0.25f, 1.0f);  // entirely after the ramp
  EXPECT_EQ(whole[3], 0.5f);
  MArrayOp::Fade<float>(whole.data(), 4, 8, 2.0f, 9, 0.0f, 1.0f);  // entirely before it
  EXPECT_EQ(whole[0], 1.0f);
  MArrayOp::Fade<float>(whole.data(), 4, 0, 0.0f, 2, 0.0f, 0.5f);  // half depth: gains 0.5
  EXPECT_EQ(whole[3], 0.5f);
  MArrayOp::Fade<float>(whole.data(), 4, 3, 0.0f, 3, 0.0f, 1.0f);  // start >= end: nothing
  EXPECT_EQ(whole[3], 0.5f);
}

TEST(ArrayOp, MultiplyOrAdd) {
  float a[3] = {1, 2, 3}, b[3] = {2, 2, 2}, out[3] = {1, 1, 1};
  MArrayOp::MultiplyOrAdd<float>(out, a, 3, 2.0f, 1);
  EXPECT_EQ(out[2], 7.0f);
  MArrayOp::MultiplyArraysOrAdd<float>(out, a, b, 3, 0);
  EXPECT_EQ(out[2], 6.0f);
}

}  // namespace
