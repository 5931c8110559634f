// Pictures of audio buffers, read back pixel by pixel: the waveform (runs per pixel column,
// polylines, transformations, the averaging blend, unsafe ranges) and the spectrogram (FFT
// size, task split, colours); and the five-colour map they share with the analyser.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MAudioBufferSpectrumBitmapGenerator.h"
#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "dsp/MValueToColor.h"
#include "graphics/MBitmap.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"

namespace {

using Text = MStringT<60>;
using Transformation = MAudioBuffer::BitmapTransformation;

std::string Utf8(const Text& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

MColor Pixel(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.m_Width + x]; }
bool Drawn(MColor pixel) { return pixel.a != 0; }

// A mono buffer of the given samples.
void Fill(MAudioBuffer& buffer, const std::vector<float>& samples, int channels = 1, double rate = 48000) {
  buffer.Create(channels, rate, static_cast<int>(samples.size()), 1);
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < samples.size(); ++i) buffer.GetChannel(c)[i] = samples[i];
}

// A transparent bitmap of the size.
MBitmap Empty(int width, int height) {
  MBitmap bitmap(MVector2DT<int>(width, height));
  bitmap.Fill(MColor(0, 0, 0, 0));
  return bitmap;
}

constexpr MColor kRed(200, 0, 0, 255);

// ---- Waveform -----------------------------------------------------------------------------

// Value axis -1 .. 1 over 100 rows: v at row trunc((1 - v) x 50).
TEST(Waveform, EachColumnSummarisesItsRunOfSamples) {
  // 1000 samples over 100 columns: 10 per column. A spike in the last sample of column 3
  // shows there alone; at 9 or 11 samples per column it would land in column 4.
  MAudioBuffer buffer;
  std::vector<float> samples(1000, 0.0f);
  samples[39] = 0.75f;
  Fill(buffer, samples);
  MBitmap bitmap = Empty(100, 100);
  buffer.CreateBitmap(bitmap, 0, 0, 999, -1, 1, kRed, kRed, Transformation::None);
  EXPECT_TRUE(Drawn(Pixel(bitmap, 3, 12)));  // 0.75 at row 12
  EXPECT_TRUE(Drawn(Pixel(bitmap, 3, 50)));  // down to the silence before it
  EXPECT_FALSE(Drawn(Pixel(bitmap, 3, 11)));
  EXPECT_FALSE(Drawn(Pixel(bitmap, 2, 20)));
  EXPECT_FALSE(Drawn(Pixel(bitmap, 4, 20)));  // the next column reaches back only to 0
  EXPECT_TRUE(Drawn(Pixel(bitmap, 4, 50)));
  EXPECT_EQ(Pixel(bitmap, 4, 50), kRed);  // an empty pixel takes the colour

  // Vertical: time runs up from the bottom row, the value axis from the left.
  MBitmap upright = Empty(100, 100);
  buffer.CreateBitmap(upright, 1, 0, 999, -1, 1, kRed, kRed, Transformation::None);
  EXPECT_TRUE(Drawn(Pixel(upright, 12, 96)));
  EXPECT_FALSE(Drawn(Pixel(upright, 11, 96)));
  EXPECT_FALSE(Drawn(Pixel(upright, 20, 95)));
}

TEST(Waveform, FewerSamplesThanPixelsGiveAPolylineThroughEverySample) {
  // Samples 0 .. 50 (n = 50) over 100 columns: point k at x = trunc(k x 100 / 50) = 2k,
  // alternating between rows 25 (+0.5) and 75 (-0.5).
  MAudioBuffer buffer;
  std::vector<float> samples(51);
  for (int k = 0; k <= 50; ++k) samples[k] = k % 2 ? 0.5f : -0.5f;
  Fill(buffer, samples);
  MBitmap bitmap = Empty(100, 100);
  buffer.CreateBitmap(bitmap, 0, 0, 50, -1, 1, kRed, kRed, Transformation::None);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(Pixel(bitmap, 2 * k, k % 2 ? 25 : 75).a, 240) << k;
  EXPECT_EQ(Pixel(bitmap, 1, 50).a, 240);   // on the segment between points 0 and 1
  EXPECT_EQ(Pixel(bitmap, 1, 10).a, 0);
  EXPECT_EQ(Pixel(bitmap, 0, 60).a, 240);   // the pen starts mid-axis and goes to point 0
  EXPECT_EQ(bitmap.m_LinePosition, MVector2DT<int>(100, 75));  // the last point, just outside

  // One sample: a line across the whole width at its value.
  MBitmap single = Empty(100, 100);
  buffer.CreateBitmap(single, 0, 1, 1, -1, 1, kRed, kRed, Transformation::None);
  for (int x : {0, 50, 99}) EXPECT_EQ(Pixel(single, x, 25).a, 240) << x;
  // last < first draws nothing.
  MBitmap none = Empty(100, 100);
  buffer.CreateBitmap(none, 0, 10, 5, -1, 1, kRed, kRed, Transformation::None);
  for (int y = 0; y < 100; ++y) ASSERT_EQ(Pixel(none, 0, y).a, 0);
}

TEST(Waveform, ConstantSignalReachesFromSilenceOnlyInTheFirstColumn) {
  MAudioBuffer buffer;
  Fill(buffer, std::vector<float>(1000, 0.5f));
  MBitmap bitmap = Empty(100, 100);
  buffer.CreateBitmap(bitmap, 0, 0, 999, -1, 1, kRed, kRed, Transformation::None);
  EXPECT_TRUE(Drawn(Pixel(bitmap, 0, 25)));
  EXPECT_TRUE(Drawn(Pixel(bitmap, 0, 40)));  // 0 .. 0.5 in the first column
  EXPECT_TRUE(Drawn(Pixel(bitmap, 1, 25)));
  EXPECT_FALSE(Drawn(Pixel(bitmap, 1, 26)));    // only 0.5 from then on
  EXPECT_FALSE(Drawn(Pixel(bitmap, 99, 24)));
}

TEST(Waveform, SampleTransformations) {
  struct Case {
    double (*transform)(double);
    double x, expected;
  } cases[] = {
      {&MAudioBuffer::AudioSampleTransformdBLR1, 0.00005, 0},  {&MAudioBuffer::AudioSampleTransformdBLR1, 1.0, 1.0},
      {&MAudioBuffer::AudioSampleTransformdBLR1, 0.1, 0.75},   {&MAudioBuffer::AudioSampleTransformdBLR1, -0.1, 0.75},
      {&MAudioBuffer::AudioSampleTransformdBLR0, 0.0000005, 0}, {&MAudioBuffer::AudioSampleTransformdBLR0, 0.001, 0.5},
      {&MAudioBuffer::AudioSampleTransformAbs, -0.3, 0.3},     {&MAudioBuffer::AudioSampleTransformSqr, -0.5, 0.25},
      {&MAudioBuffer::AudioSampleTransformNone, -0.5, -0.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.transform(c.x), c.expected, 1e-12) << c.x;
}

TEST(Waveform, FoldedTransformationsOfAColumnAcrossZeroReachTheFarEnd) {
  // One column over -0.25 and 0.625.
  MAudioBuffer buffer;
  Fill(buffer, {-0.25f, 0.625f});
  MBitmap folded = Empty(1, 100);
  buffer.CreateBitmap(folded, 0, 0, 1, 0, 1, kRed, kRed, Transformation::Abs);
  EXPECT_FALSE(Drawn(Pixel(folded, 0, 36)));
  EXPECT_TRUE(Drawn(Pixel(folded, 0, 37)));  // t(0.625) on the 0 .. 1 axis
  EXPECT_TRUE(Drawn(Pixel(folded, 0, 99)));  // down to the far end
  // Untransformed, the same column spans only 0.625 .. -0.25 on a -1 .. 1 axis.
  MBitmap plain = Empty(1, 100);
  buffer.CreateBitmap(plain, 0, 0, 1, -1, 1, kRed, kRed, Transformation::None);
  EXPECT_TRUE(Drawn(Pixel(plain, 0, 18)));
  EXPECT_TRUE(Drawn(Pixel(plain, 0, 62)));
  EXPECT_FALSE(Drawn(Pixel(plain, 0, 63)));
}

TEST(Waveform, ColumnsAverageWithThePixelAndRaiseAlphaTo240) {
  MAudioBuffer buffer;
  Fill(buffer, std::vector<float>(20, 0.0f), 2);
  const MColor even(200, 0, 0, 128), odd(0, 0, 200, 255);
  // Over an empty pixel the colour is written (alpha and all), then alpha goes to 240.
  MBitmap empty = Empty(10, 10);
  Fill(buffer, std::vector<float>(20, 0.0f), 1);
  buffer.CreateBitmap(empty, 0, 0, 19, -1, 1, even, odd, Transformation::None);
  EXPECT_EQ(Pixel(empty, 3, 5), MColor(200, 0, 0, 240));
  // Over an opaque grey: (p (255 - a) + avg a) / 256 with avg = (p + c) / 2; alpha stays.
  MBitmap grey(MVector2DT<int>(10, 10));
  grey.Fill(MColor(100, 100, 100, 255));
  buffer.CreateBitmap(grey, 0, 0, 19, -1, 1, even, odd, Transformation::None);
  EXPECT_EQ(Pixel(grey, 3, 5), MColor(124, 74, 74, 255));
  // The second channel in the odd colour, over the first: an opaque colour averages.
  Fill(buffer, std::vector<float>(20, 0.0f), 2);
  MBitmap both = Empty(10, 10);
  buffer.CreateBitmap(both, 0, 0, 19, -1, 1, even, odd, Transformation::None);
  EXPECT_EQ(Pixel(both, 3, 5), MColor(100, 0, 100, 240));
}

TEST(Waveform, UnsafeRangesAndSamplesDrawSafely) {
  MAudioBuffer buffer;
  Fill(buffer, std::vector<float>(1000, 0.5f));
  // An empty value range has no scale: nothing drawn.
  MBitmap flat = Empty(100, 100);
  buffer.CreateBitmap(flat, 0, 0, 999, 0.5, 0.5, kRed, kRed, Transformation::None);
  buffer.CreateBitmap(flat, 0, 0, 49, 0.5, 0.5, kRed, kRed, Transformation::None);
  for (int i = 0; i < 100 * 100; ++i) ASSERT_EQ(flat.GetColors()[i].a, 0);

  // Samples before the buffer read as silence: 1200 samples from -200, 12 per column, the
  // first 16 columns silent.
  MBitmap early = Empty(100, 100);
  buffer.CreateBitmap(early, 0, -200, 999, -1, 1, kRed, kRed, Transformation::None);
  EXPECT_TRUE(Drawn(Pixel(early, 15, 50)));
  EXPECT_FALSE(Drawn(Pixel(early, 15, 25)));
  EXPECT_TRUE(Drawn(Pixel(early, 17, 25)));
  // ... and past its end; a range far beyond it neither reads nor draws out of bounds.
  MBitmap late = Empty(100, 100);
  buffer.CreateBitmap(late, 1, 900, 2147483647, -1, 1, kRed, kRed, Transformation::dBLR1);
  buffer.CreateBitmap(late, 0, -2147483647 - 1, 2147483647, -1, 1, kRed, kRed, Transformation::Sqr);

  // Huge and NaN samples in both regimes, with a tiny value range: coordinates stay held.
  std::vector<float> wild(60);
  for (size_t i = 0; i < wild.size(); ++i)
    wild[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? 3e38f : -3e38f);
  Fill(buffer, wild);
  MBitmap chaos = Empty(40, 30);
  for (char vertical : {0, 1}) {
    buffer.CreateBitmap(chaos, vertical, 0, 59, -1e-300, 1e-300, kRed, kRed, Transformation::None);
    buffer.CreateBitmap(chaos, vertical, 0, 20, -1e-300, 1e-300, kRed, kRed, Transformation::dBLR0);
    buffer.CreateBitmap(chaos, vertical, 0, 20, -1e300, 1e300, kRed, kRed, Transformation::Abs);
  }
}

TEST(SpectrumImages, AnEmptyBitmapIsNotInitialized) {
  MAudioBuffer buffer;
  Fill(buffer, std::vector<float>(100, 0.1f));
  MBitmap empty;
  MAudioBufferSpectrumBitmapGenerator generator;
  for (int image = 0; image < 2; ++image) {
    try {
      if (image == 0) buffer.CreateBitmap(empty, 0, 0, 99, -1, 1, kRed, kRed, Transformation::None);
      else generator.GenerateBitmap(buffer, empty);
      ADD_FAILURE() << "no exception from image " << image;
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Bitmap is not initialized.");
    }
  }
}

// ---- Spectrogram ----------------------------------------------------------------------------

TEST(Spectrogram, FFTSizeFollowsTheSampleRate) {
  struct Case {
    double rate;
    int size;
  } cases[] = {{44100, 4096}, {48000, 4096}, {22050, 2048}, {96000, 8192}, {192000, 16384},
               {0, 16},       {-5, 16},      {1e12, 65536}, {std::numeric_limits<double>::quiet_NaN(), 16}};
  for (const Case& c : cases) EXPECT_EQ(MAudioBufferSpectrumBitmapGenerator::GetFFTSize(c.rate), c.size) << c.rate;
}

// White noise at the given level (deterministic).
std::vector<float> Noise(int count, float level) {
  std::vector<float> samples(static_cast<size_t>(count));
  uint32_t seed = 7;
  for (float& v : samples) v = level * (float((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f);
  return samples;
}

TEST(Spectrogram, LinesAreSharedOutAndTheTaskCountDoesNotChangeThePicture) {
  MAudioBuffer buffer;
  std::vector<float> samples = Noise(48000, 0.05f);
  for (int i = 0; i < 48000; ++i) samples[i] += float(0.5 * std::sin(2 * M_PI * (200 + i * 0.1) * i / 48000));
  Fill(buffer, samples);
  MAudioBufferSpectrumBitmapGenerator generator;
  generator.m_LastSample = 47999;
  generator.m_MinDb = -100;

  // 3 lines and 7 tasks: three tasks of one line each, the others idle.
  generator.SetTaskCount(7);
  MBitmap narrow = Empty(3, 16);
  generator.GenerateBitmap(buffer, narrow);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(generator.GetTask(i).m_FirstLine, i < 3 ? i : 0) << i;
    EXPECT_EQ(generator.GetTask(i).m_EndLine, i < 3 ? i + 1 : 0) << i;
  }

  for (char vertical : {0, 1}) {
    generator.m_Vertical = vertical;
    MBitmap one = Empty(vertical ? 64 : 97, vertical ? 97 : 64), many = Empty(vertical ? 64 : 97, vertical ? 97 : 64);
    generator.SetTaskCount(1);
    generator.GenerateBitmap(buffer, one);
    generator.SetTaskCount(15);
    generator.GenerateBitmap(buffer, many);
    int lit = 0;
    for (int i = 0; i < 97 * 64; ++i) {
      ASSERT_EQ(one.GetColors()[i], many.GetColors()[i]) << int(vertical) << " pixel " << i;
      lit += one.GetColors()[i].a > 0;
    }
    EXPECT_GT(lit, 97 * 64 / 2);
  }
}

TEST(Spectrogram, ColoursFollowLevelAndFrequency) {
  MAudioBufferSpectrumBitmapGenerator generator;
  // No samples: transparent black everywhere.
  MAudioBuffer silent;
  MBitmap bitmap(MVector2DT<int>(8, 32));
  generator.GenerateBitmap(silent, bitmap);
  for (int i = 0; i < 8 * 32; ++i) ASSERT_EQ(bitmap.GetColors()[i], MColor(0, 0, 0, 0));

  // Loud noise above the maximum level: the last colour, white, at every pixel.
  MAudioBuffer noise;
  Fill(noise, Noise(20000, 0.9f));
  generator.m_LastSample = 19999;
  generator.m_MinDb = -200;
  generator.m_MaxDb = -100;
  generator.GenerateBitmap(noise, bitmap);
  for (int i = 0; i < 8 * 32; ++i) ASSERT_EQ(bitmap.GetColors()[i], MColor(255, 255, 255, 255)) << i;

  // A 1 kHz tone: brightest at its row (low frequencies at the bottom), dark two octaves
  // away; vertical, at its column.
  MAudioBuffer tone;
  std::vector<float> samples(48000);
  for (int i = 0; i < 48000; ++i) samples[i] = float(0.5 * std::sin(2 * M_PI * 1000 * i / 48000));
  Fill(tone, samples);
  generator.m_LastSample = 47999;
  generator.m_MinDb = -120;
  generator.m_MaxDb = 0;
  auto weight = [](MColor c) { return c.r + c.g + c.b + c.a; };
  const int at = static_cast<int>(256 * std::log10(1000.0 / 20) / 3);
  const int below = static_cast<int>(256 * std::log10(250.0 / 20) / 3);
  MBitmap picture = Empty(4, 256);
  generator.GenerateBitmap(tone, picture);
  EXPECT_GT(weight(Pixel(picture, 2, 255 - at)), weight(Pixel(picture, 2, 255 - below)) + 200);
  generator.m_Vertical = 1;
  MBitmap upright = Empty(256, 4);
  generator.GenerateBitmap(tone, upright);
  EXPECT_EQ(Pixel(upright, at, 1), Pixel(picture, 2, 255 - at));
}

// ---- Colour map -----------------------------------------------------------------------------

MValueToColor<5> Defaults() {
  MValueToColor<5> map;
  const uint32_t words[5] = {0x00000000, 0xFF783C14, 0xFF006EBE, 0xFF00BEFF, 0xFFFFFFFF};
  for (int i = 0; i < 5; ++i) map.m_Colors[i] = MColor::FromWord(words[i]);
  return map;
}

TEST(ValueToColor, LevelsBlendBetweenNeighboursAndTopOutAtTheLastColour) {
  const MValueToColor<5> map = Defaults();
  struct Case {
    double level;
    MColor colour;
  } cases[] = {
      // Halfway between c2 (190, 110, 0) and c3 (255, 190, 0): f = 128.
      {0.5, MColor((255 * 128 + 190 * 127) / 256, (190 * 128 + 110 * 127) / 256, 0, 254)},
      {0.4, map.m_Colors[2]},
      {0.8, map.m_Colors[4]},
      {0.95, map.m_Colors[4]},
      {7.0, map.m_Colors[4]},
      {0.0, map.m_Colors[0]},
      {-3.0, map.m_Colors[0]},
      {std::numeric_limits<double>::quiet_NaN(), map.m_Colors[0]},
  };
  for (const Case& c : cases) EXPECT_EQ(map.GetColor(c.level), c.colour) << c.level;
}

TEST(ValueToColor, StoredFormIsOneTextPerColourAndMissingKeysKeepTheirs) {
  MValueToColor<5> map = Defaults();
  MXmlItem item(Text("Colors"));
  MXmlStore save(MXmlStore::kSave, &item);
  map.Store(save);
  EXPECT_EQ(Utf8(item.GetAttribute(MStringAndHashT<24>(Text("Color1")), Text())), "143C78FF");
  EXPECT_EQ(Utf8(item.GetAttribute(MStringAndHashT<24>(Text("Color4")), Text())), "FFFFFFFF");

  MXmlItem edited(Text("Colors"));
  edited.SetAttribute(MStringAndHashT<24>(Text("Color2")), MVariant(Text("FF000080")));
  MXmlStore load(0, &edited);
  map.Store(load);
  EXPECT_EQ(map.m_Colors[2], MColor(255, 0, 0, 128));
  EXPECT_EQ(map.m_Colors[3], Defaults().m_Colors[3]);
}

TEST(ValueToColor, AnalyserWritesColoursOnlyWhenCustomisedInTheStoredForm) {
  MSpectralAnalyzerAdvanced analyzer;
  {
    MXmlItem root(Text("Analyzer"));
    MXmlStore save(MXmlStore::kSave, &root);
    analyzer.Store(save);
    EXPECT_EQ(root.GetExistingSubItem(Text("Colors")), nullptr);
  }
  analyzer.m_SonogramColors.m_Colors[1] = MColor(255, 0, 0, 255);
  MXmlItem root(Text("Analyzer"));
  MXmlStore save(MXmlStore::kSave, &root);
  analyzer.Store(save);
  MXmlItem* colors = root.GetExistingSubItem(Text("Colors"));
  ASSERT_NE(colors, nullptr);
  const char* expected[5] = {"00000000", "FF0000FF", "BE6E00FF", "FFBE00FF", "FFFFFFFF"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Utf8(colors->GetAttribute(MStringAndHashT<24>(MXmlStore::ElementKey(Text("Color"), i)), Text())), expected[i]);

  // Loading: a missing key keeps the colour, a missing item restores the defaults.
  colors->DeleteAttribute(MStringAndHashT<24>(Text("Color1")));
  colors->SetAttribute(MStringAndHashT<24>(Text("Color0")), MVariant(Text("01020304")));
  MSpectralAnalyzerAdvanced loaded;
  loaded.m_SonogramColors.m_Colors[1] = MColor(9, 9, 9, 9);
  MXmlStore load(0, &root);
  loaded.Store(load);
  EXPECT_EQ(loaded.m_SonogramColors.m_Colors[0], MColor(1, 2, 3, 4));
  EXPECT_EQ(loaded.m_SonogramColors.m_Colors[1], MColor(9, 9, 9, 9));
  MXmlItem bare(Text("Analyzer"));
  MXmlStore loadBare(0, &bare);
  loaded.Store(loadBare);
  EXPECT_TRUE(loaded.m_SonogramColors == Defaults());
}

}  // namespace
