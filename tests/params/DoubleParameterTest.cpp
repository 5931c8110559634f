// Double parameters: the three numbers, the stored form, the modulation item, the
// per-voice block and the gain ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValuePanorama.h"
#include "plugin/MPlugin.h"
#include "support/ScriptedModulation.h"

namespace {

// A plug-in for the parameters to register with; no list ever shows it.
struct PlainPlugin : MPlugin {
  MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(); }
};

// Copies by length from a buffer held in a local, which has to outlive the copy.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A gain parameter -24..24 dB registered as "Gain".
struct GainFixture : ::testing::Test {
  MParameterGain gain;
  // There is no plug-in behind the parameter, so the tests call its Store directly and have to
  // pass the marker flag themselves when loading.
  void SetUp() override { gain.SetD(nullptr, "Gain", "Gain", ""); }

  // Saves into a fresh tree; returns whether "#Gain" was written and its number.
  bool Save(MXmlStoreSave& save, char force, double* stored = nullptr) {
    // Expects an empty tree: the number is read from the attribute without naming it, which fits
    // only if "#Gain" is the first one written. The stored output is left untouched when nothing
    // was saved.
    gain.Store(save, force);
    MXmlItem& root = save.GetRoot();
    if (!root.HasAttribute("#Gain")) return false;
    if (stored) *stored = root.GetAttribute().GetDouble();
    return true;
  }
};

// A modulation processor with a fixed modulation value.
class FixedModulation : public ScriptedModulation {
 public:
  double m_Value = 0;
  // Ignores voice and sample, so the expected sums can be worked out by hand.
  double GetModulationValue(const MVoiceInfo&, int) const override { return m_Value; }
};

}  // namespace

// The cases enclose the tolerance: 5e-11 away from the default still counts as equal, 2e-10 does
// not. Forcing writes the default itself.
TEST_F(GainFixture, SavesOnlyAwayFromTheDefaultUnlessForced) {
  const struct {
    double edited;
    char force;
    bool written;
  } cases[] = {{0, 0, false}, {5e-11, 0, false}, {2e-10, 0, true}, {0, 1, true}, {-3, 0, true}};
  for (const auto& c : cases) {
    gain.m_Value.m_Storage.SetQuietly(c.edited);
    MXmlStoreSave save("state");
    // A number that no case uses, so a value that was never filled in cannot pass for a stored
    // one.
    double stored = 1e9;
    EXPECT_EQ(Save(save, c.force, &stored), c.written) << c.edited << " force " << int(c.force);
    if (c.written) {
      EXPECT_DOUBLE_EQ(stored, c.edited);
    }
  }
}

TEST_F(GainFixture, LoadsTheFormTheMarkerSaysClampedAndNaNAsMaximum) {
  const struct {
    const char* attribute;
    unsigned char flags;
    double stored;
    double expected;
  } cases[] = {
      {"#Gain", MXmlStore::kNewParameterIDs, 6, 6},
      {"parameterGain", 0, -6, -6},
      {"parameterGain", MXmlStore::kNewParameterIDs, -6, 0},  // marker set: the old name is not read
      {"#Gain", 0, 6, 0},                                    // no marker: the new name is not read
      {"#Gain", MXmlStore::kNewParameterIDs, 99, 24},
      {"#Gain", MXmlStore::kNewParameterIDs, -99, -24},
      {"#Gain", MXmlStore::kNewParameterIDs, std::numeric_limits<double>::quiet_NaN(), 24},
  };
  for (const auto& c : cases) {
    // Starts at 1, which no case expects. The two cases whose name is not read give 0, so a
    // missing attribute resets the gain to its default.
    gain.m_Value.m_Storage.SetQuietly(1);
    MXmlItem item("state");
    item.SetAttribute(MStringAndHashT<24>(MStringT<60>(c.attribute)), MVariant(c.stored));
    MXmlStore load(c.flags, &item);
    gain.Store(load, 0);
    EXPECT_DOUBLE_EQ(gain.GetEdited(), c.expected) << c.attribute << " " << c.stored;
    // Loading sets the processing value together with the edited one, unlike an edit, which leaves
    // it behind.
    EXPECT_DOUBLE_EQ(gain.GetProcessing(), c.expected);
  }
}

TEST_F(GainFixture, ThroughThePluginStoreTheMarkerIsWrittenAndRead) {
  PlainPlugin plugin;
  MParameterGain owned;
  owned.SetD(&plugin, "Level", "Level", "");
  owned.m_Value.m_Storage.SetQuietly(4);
  MXmlStoreSave save("state");
  plugin.Store(save);
  // Overwritten with 0, so the 4 at the end must come from the tree.
  owned.m_Value.m_Storage.SetQuietly(0);
  // Loads with no flags. The new identifier is read only when the marker is set, so the marker has
  // to come from the tree that the plug-in saved.
  MXmlStore load(0, &save.GetRoot());
  plugin.Store(load);
  EXPECT_DOUBLE_EQ(owned.GetEdited(), 4);
}

TEST_F(GainFixture, UnstoredIdentifierAndPresetTreesAreSkipped) {
  MParameterGain hidden;
  // The identifier "~" keeps a parameter out of the tree even when the save is forced.
  hidden.SetD(nullptr, "Hidden", "~", "");
  hidden.m_Value.m_Storage.SetQuietly(5);
  MXmlStoreSave save("state");
  hidden.Store(save, 1);
  EXPECT_EQ(save.GetRoot().GetAttributeCount(), 0);

  gain.SetFlag(MParameter::kStoredInPresets, false);
  gain.m_Value.m_Storage.SetQuietly(5);
  MXmlStoreSave preset("preset");
  // Only a tree marked as a preset leaves the parameter out; the unmarked one below still receives
  // it.
  preset.GetRoot().m_Marks |= MXmlItem::kMarkPreset;
  EXPECT_FALSE(Save(preset, 0));
  MXmlStoreSave state("state");
  EXPECT_TRUE(Save(state, 0));
}

TEST_F(GainFixture, ModulationItemIsStoredAndRemovedWhenEmpty) {
  MModulationManager manager;
  gain.EnableModulation(manager);
  ASSERT_NE(gain.GetModulationProcessor(), nullptr);
  EXPECT_TRUE(gain.HasFlag(MParameter::kModulatable));
  {
    MXmlStoreSave save("state");
    gain.Store(save, 0);
    // A processor without rows leaves no item, so modulation that is merely available does not
    // enlarge the state.
    EXPECT_EQ(save.GetRoot().GetSubItemCount(), 0);
  }
  gain.GetModulationProcessor()->m_Enabled = true;
  gain.GetModulationProcessor()->m_RowCount = 2;
  MXmlStoreSave save("state");
  gain.Store(save, 0);
  ASSERT_TRUE(save.GetRoot().HasSubItem("MOD#Gain"));
  // Emptied before loading, so that the two rows must be read back from the item.
  gain.GetModulationProcessor()->m_RowCount = 0;
  MXmlStore load(MXmlStore::kNewParameterIDs, &save.GetRoot());
  gain.Store(load, 0);
  EXPECT_EQ(gain.GetModulationProcessor()->m_RowCount, 2);
}

TEST_F(GainFixture, EditedProcessingAndPreviousStayApart) {
  const double ratio = gain.m_Value.ValueToRatio(12);
  // An edit moves only the edited value. Processing stays at 0 until it is set itself or
  // InitializeByEdited copies the edited value into both others.
  EXPECT_TRUE(gain.SetParameterEdited(ratio));
  EXPECT_DOUBLE_EQ(gain.GetEdited(), 12);
  EXPECT_DOUBLE_EQ(gain.GetProcessing(), 0);
  EXPECT_FALSE(gain.SetParameterEdited(ratio));
  gain.SetParameterProcessing(gain.m_Value.ValueToRatio(-12));
  EXPECT_DOUBLE_EQ(gain.GetProcessing(), -12);
  EXPECT_DOUBLE_EQ(gain.GetEdited(), 12);
  EXPECT_DOUBLE_EQ(gain.GetPrevious(), 0);
  gain.InitializeByEdited();
  EXPECT_DOUBLE_EQ(gain.GetProcessing(), 12);
  EXPECT_DOUBLE_EQ(gain.GetPrevious(), 12);
  // NaN fails every ordinary comparison, so it needs an explicit outcome. EnsureRange takes the
  // minimum, whereas loading a NaN gives the maximum.
  gain.m_Value.m_Storage.SetQuietly(std::numeric_limits<double>::quiet_NaN());
  gain.EnsureRange();
  EXPECT_DOUBLE_EQ(gain.GetEdited(), -24);
  MEventProcessor::Global.ExecuteEvents();
}

TEST_F(GainFixture, GainRampsOverTheBlockAndThenHolds) {
  // -6.0206 dB is a factor of 0.5. The ramp goes from 1 to 0.5 over 64 samples, so each step is
  // -0.5 / 64 = -0.0078125. The call also moves the previous value on, which is why the next one
  // returns false and reports a steady 0.5.
  gain.SetProcessing(-6.0206);
  double start = 0, step = 0;
  EXPECT_TRUE(gain.ProcessGainParameter(64, start, step, 1));
  EXPECT_DOUBLE_EQ(start, 1);
  EXPECT_NEAR(step, -0.0078125, 1e-8);
  EXPECT_DOUBLE_EQ(gain.GetPrevious(), -6.0206);
  EXPECT_FALSE(gain.ProcessGainParameter(64, start, step, 1));
  EXPECT_NEAR(start, 0.5, 1e-6);
  EXPECT_EQ(step, 0);

  // A difference of 5e-11 is too small for a ramp, and the previous value does not move either, so
  // it keeps the last value actually ramped to.
  gain.SetProcessing(-6.0206 + 5e-11);
  EXPECT_FALSE(gain.ProcessGainParameter(64, start, step, 1));
  EXPECT_DOUBLE_EQ(gain.GetPrevious(), -6.0206);

  // A block without samples: no step to divide, the next block starts from the new gain.
  gain.SetProcessing(0);
  // The last argument scales the result: the old gain of 0.5 times 2 gives a start of 1. The step
  // stays 0 because there is no length to divide by.
  EXPECT_TRUE(gain.ProcessGainParameter(0, start, step, 2));
  EXPECT_EQ(step, 0);
  EXPECT_NEAR(start, 1, 1e-6);
  EXPECT_DOUBLE_EQ(gain.GetPrevious(), 0);
}

TEST(GainParameters, SetGainScalesEditedAndProcessing) {
  MParameterGain gain;
  EXPECT_TRUE(gain.SetGain(2));
  EXPECT_NEAR(gain.GetEdited(), 6.0206, 1e-4);
  EXPECT_DOUBLE_EQ(gain.GetProcessing(), gain.GetEdited());
  // A factor of 1e6 would add 120 dB and stops at the maximum. A factor of 0 has no finite decibel
  // value and ends at the minimum.
  gain.SetGain(1e6);
  EXPECT_DOUBLE_EQ(gain.GetEdited(), 24);
  gain.SetGain(0);
  EXPECT_DOUBLE_EQ(gain.GetEdited(), -24);

  MParameterVolumeSqr square;
  square.m_Value.m_Storage.SetQuietly(0.25);
  // The stored number is the square root of the gain, so a factor of 4 doubles it: 0.25 becomes
  // 0.5.
  square.SetGain(4);
  EXPECT_DOUBLE_EQ(square.GetEdited(), 0.5);

  MParameterVolume volume;
  volume.SetD(nullptr, "Volume", "Volume", "");
  volume.SetProcessing(0.5);
  double start = 0, step = 0;
  // This volume is linear, so the step is (0.5 - 1) / 4 = -0.125 with no decibels involved.
  EXPECT_TRUE(volume.ProcessGainParameter(4, start, step, 1));
  EXPECT_DOUBLE_EQ(start, 1);
  EXPECT_DOUBLE_EQ(step, -0.125);
  square.SetD(nullptr, "Square", "Square", "");
  EXPECT_FALSE(square.ProcessGainParameter(4, start, step, 2));
  EXPECT_DOUBLE_EQ(start, 2);

  MParameterDoubleT<MValuePanorama, double> pan;
  // A panorama is no gain: the call returns false and overwrites the start, still 2 from the line
  // above, with 0. Scaling is refused as well.
  EXPECT_FALSE(pan.ProcessGainParameter(4, start, step, 1));
  EXPECT_EQ(start, 0);
  EXPECT_FALSE(pan.SetGain(2));
}

TEST(FrequencyParameters, StoreLogWritesTheLogarithmAndSnapsToTheEnds) {
  MParameterFrequency_StoreLogT<MParameterDoubleT<MValueMinOffT<MValueScaleLogT<MValueFrequencyLinear>>, double>> cutoff;
  EXPECT_DOUBLE_EQ(cutoff.GetEdited(), 20);
  // The default is set before SetD, so that registration takes over 20 and a later 1000 counts as
  // changed and is saved.
  cutoff.m_Value.m_Default = 20;
  cutoff.SetD(nullptr, "Cutoff", "Cutoff", "");
  cutoff.m_Value.m_Storage.SetQuietly(1000);
  MXmlStoreSave save("state");
  cutoff.Store(save, 0);
  ASSERT_TRUE(save.GetRoot().HasAttribute("#Cutoff"));
  // The tree holds the base 10 logarithm: 1000 Hz is stored as 3.
  EXPECT_DOUBLE_EQ(save.GetRoot().GetAttribute().GetDouble(), 3);

  const struct {
    double stored;
    double hz;
  } cases[] = {{3, 1000}, {1.30103, 20}, {5, 20000}, {-1, 20}};
  // 1.30103 is a rounded logarithm of 20 and would come back slightly off. The result has to snap
  // to exactly 20, because the lowest value stands for "Off". 5 and -1 would be 100000 Hz and 0.1
  // Hz and end at the limits.
  for (const auto& c : cases) {
    MXmlItem item("state");
    item.SetAttribute("#Cutoff", MVariant(c.stored));
    MXmlStore load(MXmlStore::kNewParameterIDs, &item);
    cutoff.Store(load, 0);
    if (c.hz == 20 || c.hz == 20000) {
      EXPECT_EQ(cutoff.GetEdited(), c.hz) << c.stored;  // exactly
    } else {
      EXPECT_NEAR(cutoff.GetEdited(), c.hz, 1e-9) << c.stored;
    }
  }
  EXPECT_EQ(Text(cutoff.GetParameterValueTextFrom01(0)), "Off");
}

TEST(FrequencyParameters, LogFrequencyAndPitchDefaults) {
  MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double>> rate;
  EXPECT_EQ(Text(rate.GetParameterValueText()), "440.0 Hz");
  rate.SetD(nullptr, "Rate", "Rate", "");
  // Half way on a logarithmic scale is the geometric mean of 20 and 20000, about 632 Hz.
  rate.SetParameterProcessing(0.5);
  EXPECT_NEAR(rate.GetProcessing(), (MValueFrequencyLog::kLog20 + MValueFrequencyLog::kLog20000) / 2, 1e-12);
  MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueMaxOffT<MValueFrequencyLog>, double>> lowPass;
  EXPECT_DOUBLE_EQ(lowPass.GetEdited(), MValueFrequencyLog::kLog20);
  EXPECT_EQ(Text(lowPass.GetParameterValueTextFrom01(1)), "Off");
  MParameterFrequency_GetSetT<MParameterDoubleT<MValueScaleLogT<MValueFrequencyLinear>, double>> rate2;
  EXPECT_DOUBLE_EQ(rate2.m_Value.m_Minimum, 20);

  MParameterDoubleT<MValuePitch, double> pitch;
  EXPECT_DOUBLE_EQ(pitch.m_Value.m_Minimum, -12);
  // Three quarters of the range from -12 to 12 is +6.
  EXPECT_EQ(Text(pitch.GetParameterValueTextFrom01(0.75)), "+6.00");
  // The ratio is raised to the fourth power: 0.5 gives 0.0625, shown as 0.06.
  MParameterDoubleT<MValueScalePowerT<MValueDouble2, 4>, double> curve(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  EXPECT_EQ(Text(curve.GetParameterValueTextFrom01(0.5)), "0.06");
  // The power acts on the distance from the middle and keeps its sign: 0.25 is -0.5 from the
  // centre on a scale of -1 to 1, squared to -0.25, which is 0.375 of the range.
  MParameterDoubleT<MValueScalePower11T<MValuePercents, 2>, double> mirrored;
  EXPECT_EQ(Text(mirrored.GetParameterValueTextFrom01(0.25)), "37.5%");
}

TEST(ShapeParameter, EditedPathsRoundToHundredthsLoadingDoesNot) {
  MParameterDoubleT<MValueSignalGeneratorShape, double> shape;
  shape.SetD(nullptr, "Shape", "Shape", "");
  EXPECT_DOUBLE_EQ(shape.GetEdited(), 5);
  // The range spans 15, so this ratio means 2.254 and the edit rounds it to 2.25. The same number
  // read from a tree stays as it is.
  shape.SetParameterEdited(2.254 / 15);
  EXPECT_NEAR(shape.GetEdited(), 2.25, 1e-12);
  MXmlItem item("state");
  item.SetAttribute("#Shape", MVariant(2.254));
  MXmlStore load(MXmlStore::kNewParameterIDs, &item);
  shape.Store(load, 0);
  EXPECT_DOUBLE_EQ(shape.GetEdited(), 2.254);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(VoicedBlock, RampsFillsAndAddsModulation) {
  MParameterDoubleT<MValueDouble2, double> amount(MTypeStorage<double, double>(0.0), 0.0, 10.0);
  amount.SetD(nullptr, "Amount", "Amount", "");
  MVoiceInfo voice;
  // Filled with -1, which no expected result contains, so an element left unwritten is noticed.
  std::vector<double> out(4, -1);
  amount.PrepareVoicedBlock();  // without a processor: skipped
  EXPECT_FALSE(amount.m_BlockConstant);

  auto* processor = new FixedModulation;
  // Assigned directly instead of through EnableModulation, so the test can supply a processor
  // whose value it controls.
  amount.m_ModulationProcessor = processor;
  amount.SetProcessing(4);
  amount.PrepareVoicedBlock();
  EXPECT_TRUE(amount.m_Ramping);
  EXPECT_FALSE(amount.m_BlockConstant);
  // Preparing already moves the previous value to the target, although no sample has been rendered
  // yet. It therefore belongs once before each block, and a second call would lose the ramp.
  EXPECT_DOUBLE_EQ(amount.GetPrevious(), 4);
  amount.GetDVoicedModulated(voice, 4, out.data());
  // From 0 to 4 over four samples gives 0, 1, 2, 3. The target itself is reached at the first
  // sample of the next block.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], i, 1e-12);

  amount.PrepareVoicedBlock();
  EXPECT_TRUE(amount.m_BlockConstant);
  std::vector<float> single(3, -1);
  amount.GetDVoicedModulated(voice, 3, single.data());
  EXPECT_EQ(single, (std::vector<float>{4, 4, 4}));
  EXPECT_DOUBLE_EQ(amount.GetDVoicedConstant(voice, 0), 4);

  processor->m_Enabled = true;
  processor->m_RowCount = 1;
  // Modulation is a share of the range: 0.1 of 10 adds 1 to the 4.
  processor->m_Value = 0.1;
  amount.PrepareVoicedBlock();
  EXPECT_TRUE(amount.m_ModulationActive);
  amount.GetDVoicedModulated(voice, 2, out.data());
  // Per-sample offsets are single precision.
  EXPECT_NEAR(out[0], 5, 1e-6);
  EXPECT_NEAR(out[1], 5, 1e-6);
  EXPECT_NEAR(amount.GetDVoicedConstant(voice, 0), 5, 1e-12);
  // 0.4 + 0.7 = 1.1 of the range. Clamped this gives 10; wrapped it leaves 0.1, which is 1.
  processor->m_Value = 0.7;  // clamped at the top; a circular processor wraps instead
  EXPECT_NEAR(amount.GetDVoicedConstant(voice, 0), 10, 1e-12);
  processor->m_Circular = true;
  EXPECT_NEAR(amount.GetDVoicedConstant(voice, 0), 1, 1e-9);
  amount.GetDVoicedModulated(voice, 0, out.data());  // no samples, nothing written
}

namespace {

// A modulation that differs at every sample of the block.
class SampleModulation : public ScriptedModulation {
 public:
  double GetModulationValue(const MVoiceInfo&, int sample) const override { return 0.01 * sample; }
  // Reports that the value may change within a block, so it has to be asked for at each sample.
  bool IsConstantAlways() const override { return false; }
};

}  // namespace

TEST(VoicedBlock, PiecesOfABlockMatchTheWholeBlock) {
  MParameterDoubleT<MValueDouble2, double> amount(MTypeStorage<double, double>(0.0), 0.0, 10.0);
  amount.SetD(nullptr, "Amount", "Amount", "");
  auto* processor = new SampleModulation;
  processor->m_Enabled = true;
  processor->m_RowCount = 1;
  amount.m_ModulationProcessor = processor;
  amount.SetProcessing(2);
  amount.PrepareVoicedBlock();
  MVoiceInfo voice;
  std::vector<float> whole(10), pieces(10);
  amount.GetDVoicedModulated(voice, 10, whole.data());
  // The arguments are the first sample, the number of samples and the length of the whole block.
  // The ramp needs that length: its step is 2 / 10 = 0.2 for both pieces, not 2 / 4 or 2 / 6. Both
  // renderings share the one preparation above.
  amount.GetDVoicedModulated(voice, 0, 4, 10, pieces.data());
  amount.GetDVoicedModulated(voice, 4, 6, 10, pieces.data() + 4);
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(pieces[i], whole[i]) << i;
  // Sample 9 has ramped to 1.8, and its modulation of 0.09 of a range of 10 adds 0.9, which makes
  // 2.7.
  EXPECT_NEAR(whole[9], 0.2 * 9 + 0.1 * 9, 1e-5);
}
