// The advanced analyser: stored settings, their clamps, sources and channel modes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"

namespace {
// Runs Store in the reading direction: the store is opened with 0 instead of kSave, so the item's
// attributes flow into the analyzer. The same Store method does the saving in the first test.
void Load(MSpectralAnalyzerAdvanced& analyzer, MXmlItem& item) {
  MXmlStore store(0, &item);
  analyzer.Store(store);
}
}  // namespace

// Saves an untouched analyzer and inspects the item. Only part of the state is written: Slope and
// the AP1, Sonogram and Comparison groups must be absent, so a reader of the item has to cope with
// missing entries.
TEST(SpectralAnalyzerSettings, FreshAnalyzerStoresItsInitialValues) {
  MSpectralAnalyzerAdvanced analyzer;
  MXmlItem item(MStringT<60>("Analyzer"));
  MXmlStore save(MXmlStore::kSave, &item);
  analyzer.Store(save);
  ASSERT_TRUE(item.FindAttribute(MStringAndHashT<24>("Source")));
  // The stored number differs from the member checked next: 1 in the item, 0 in m_Source.
  EXPECT_EQ(item.FindAttribute(MStringAndHashT<24>("Source"))->m_Value.GetInt32(), 1);
  EXPECT_EQ(analyzer.m_Source, 0);  // no capability bits
  ASSERT_TRUE(item.FindAttribute(MStringAndHashT<24>("Smoothness")));
  EXPECT_DOUBLE_EQ(item.FindAttribute(MStringAndHashT<24>("Smoothness"))->m_Value.GetDouble(), 0.05);
  EXPECT_EQ(item.FindAttribute(MStringAndHashT<24>("RainbowEnabled"))->m_Value.GetInt32(), 1);
  // The window type is stored as text, not as an index; CompareStrings returns 0 for equal
  // strings.
  EXPECT_EQ(MStringT<60>::CompareStrings(item.GetAttribute(MStringAndHashT<24>("WindowType"), MStringT<60>()), 0, MStringT<60>("Hann"), 0, 100), 0);
  EXPECT_FALSE(item.FindAttribute(MStringAndHashT<24>("Slope")));
  MXmlItem* group = item.GetExistingSubItem(MStringT<60>("AP0"));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->FindAttribute(MStringAndHashT<24>("Enabled"))->m_Value.GetInt32(), 1);
  EXPECT_FALSE(item.GetExistingSubItem(MStringT<60>("AP1")));
  EXPECT_FALSE(item.GetExistingSubItem(MStringT<60>("Sonogram")));
  EXPECT_FALSE(item.GetExistingSubItem(MStringT<60>("Comparison")));
}

// Missing attributes take load defaults, which are not the constructor's values: Smoothness
// becomes 0.01 here, while a fresh analyzer saves 0.05.
TEST(SpectralAnalyzerSettings, EmptyItemLoadsDefaultsAndOlderFormsConvert) {
  MSpectralAnalyzerAdvanced analyzer;
  analyzer.m_Capabilities |= MSpectralAnalyzerAdvanced::CapabilityInput | MSpectralAnalyzerAdvanced::CapabilitySideChain;
  MXmlItem empty(MStringT<60>("Analyzer"));
  Load(analyzer, empty);
  EXPECT_EQ(analyzer.m_Source, 3);
  EXPECT_DOUBLE_EQ(analyzer.m_Smoothness, 0.01);
  EXPECT_EQ(analyzer.m_ProcessorEnabled[0], 1);

  MXmlItem old(MStringT<60>("Analyzer"));
  // Plain sizes are converted to exponents: 4096 is 2^12 and gives 12, an overlap of 8 is 2^3 and
  // gives 3.
  old.SetAttribute(MStringAndHashT<24>("FFTSize"), MVariant(int32_t(4096)));
  old.SetAttribute(MStringAndHashT<24>("Overlap"), MVariant(int32_t(8)));
  old.SetAttribute(MStringAndHashT<24>("AnalyzerChannelMode"), MVariant("Left and right"));
  Load(analyzer, old);
  EXPECT_EQ(analyzer.m_FFTSizePow, 12);
  EXPECT_EQ(analyzer.m_OverlapPow, 3);
  EXPECT_EQ(analyzer.m_ChannelMode, MSpectralAnalyzerChannelMode::LeftAndRight);
}

TEST(SpectralAnalyzerSettings, CraftedValuesAreClamped) {
  MSpectralAnalyzerAdvanced analyzer;
  analyzer.m_Capabilities |= MSpectralAnalyzerAdvanced::CapabilityInput;
  MXmlItem item(MStringT<60>("Analyzer"));
  // An index far out of range ends at 5, and with only the input capability GetRealSource then
  // resolves it to 3.
  item.SetAttribute(MStringAndHashT<24>("Source"), MVariant(int32_t(1000000)));
  item.SetAttribute(MStringAndHashT<24>("FFTSizePow"), MVariant(int32_t(30)));
  item.SetAttribute(MStringAndHashT<24>("OverlapPow"), MVariant(int32_t(-7)));
  item.SetAttribute(MStringAndHashT<24>("AverageLength"), MVariant(1e9));
  Load(analyzer, item);
  EXPECT_EQ(analyzer.m_Source, 5);
  EXPECT_EQ(analyzer.GetRealSource(), 3);
  EXPECT_EQ(analyzer.m_FFTSizePow, 16);
  EXPECT_EQ(analyzer.m_OverlapPow, 0);
  EXPECT_DOUBLE_EQ(analyzer.m_AverageLength, 60.0);

  // FFTSizePow 30 is still in the item, so the result 8 shows that FFTSize takes precedence when
  // both are present. Its 2 would be exponent 1, which is raised to the lower limit.
  item.SetAttribute(MStringAndHashT<24>("FFTSize"), MVariant(int32_t(2)));
  item.SetAttribute(MStringAndHashT<24>("AverageLength"), MVariant(-3.0));
  Load(analyzer, item);
  EXPECT_EQ(analyzer.m_FFTSizePow, 8);
  EXPECT_DOUBLE_EQ(analyzer.m_AverageLength, 0.0);
}

TEST(SpectralAnalyzerSettings, ComparisonSpectrumResampledFrom512Values) {
  MSpectralAnalyzerAdvanced analyzer;
  MXmlItem item(MStringT<60>("Analyzer"));
  item.SetAttribute(MStringAndHashT<24>("ComparisonEnable"), MVariant(int8_t(1)));
  std::vector<float> values(512);
  for (int i = 0; i < 512; ++i) values[i] = float(i);
  // The size is in bytes: 512 floats of 4 bytes make 2048.
  item.GetSubItem(MStringT<60>("Comparison"))->SetValue(values.data(), 2048, 0);
  Load(analyzer, item);
  EXPECT_EQ(analyzer.m_ComparisonEnable, 1);
  EXPECT_FLOAT_EQ(analyzer.m_Comparison[0], 0.0f);
  EXPECT_FLOAT_EQ(analyzer.m_Comparison[1023], 511.0f);
  // The end points map onto each other, so index 512 of 1023 reads position 511 * 512 / 1023,
  // about 255.75. Each input value equals its index, so linear interpolation returns that position
  // itself.
  EXPECT_NEAR(analyzer.m_Comparison[512], 511.0f * 512 / 1023, 1e-3);
}

TEST(SpectralAnalyzerSettings, SourcesAndChannelModes) {
  MSpectralAnalyzerAdvanced analyzer;
  analyzer.m_Capabilities |= MSpectralAnalyzerAdvanced::CapabilitySideChain;
  // Real sources for m_Source 0, 1 and 2 when side-chain is the only capability added.
  const int expected[3] = {1, 2, 5};
  for (int s = 0; s < 3; ++s) {
    analyzer.m_Source = s;
    EXPECT_EQ(analyzer.GetRealSource(), expected[s]);
  }
  // "Mix" of opposite channels is silence; "Left and right" splits them.
  analyzer.m_SuperResolution = 0;
  // 2^8 is 256 points, the length of the buffers below, so one call delivers a full FFT length.
  analyzer.m_FFTSizePow = 8;
  analyzer.m_EnableWhenHidden = 1;
  analyzer.m_ProcessorEnabled[3] = 1;
  analyzer.Initialize(48000, 1);
  std::vector<float> left(256), right(256);
  // The inner assignment sets right first, then left gets its negative, so the two channels sum to
  // exactly zero at each sample.
  for (int i = 0; i < 256; ++i) left[i] = -(right[i] = float(std::sin(i * 0.3)));
  float* channels[2] = {left.data(), right.data()};
  analyzer.ProcessChannels(channels, 256, 2, -1);
  MSpectralAnalyzer::Spectrum out;
  analyzer.GetState(0).GetProcessor(0, MSpectralAnalyzerBlockProcessorType::MaximumInfinite)->Get(out);
  // Every band has to stay low, since a single louder one would mean that the channels did not
  // cancel.
  for (int b = 0; b < out.GetCount(); ++b) EXPECT_LE(out[b], -23.0f);
  analyzer.m_ChannelMode = MSpectralAnalyzerChannelMode::LeftAndRight;
  // Initialize runs again after the mode change, before the same buffers are processed a second
  // time.
  analyzer.Initialize(48000, 1);
  analyzer.ProcessChannels(channels, 256, 2, -1);
  analyzer.GetState(1).GetProcessor(0, MSpectralAnalyzerBlockProcessorType::MaximumInfinite)->Get(out);
  // Only the loudest band counts here: the input is one sine of 0.3 radians per sample, about 2292
  // Hz at 48000, so most bands stay quiet.
  EXPECT_GT(*std::max_element(out.GetData(), out.GetData() + out.GetCount()), -5.0f);
}
