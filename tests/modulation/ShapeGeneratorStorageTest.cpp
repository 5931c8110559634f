// The shape generator's stored form and presets, its custom sample and sample analysis, and
// the transformation read-out over its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MInterpolation.h"
#include "dsp/MTemp.h"
#include "dsp/kernels/MOscKernels.h"
#include "gui/core/MControl.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MLocale.h"
#include "modulation/MOscillator.h"
#include "modulation/MOscillatorTransformation.h"

namespace {

// Sends shape generator settings through their stored form and back, loads and analyses samples,
// and compares table read-outs with direct kernel calls or recomputed values. Storage tests fill
// one generator, save it to an XML item and load that into a second one, often filled with other
// values first so that leftovers show. Tests write the edited settings; InitializeByEdited and
// then Initialize carry them to the processing copy and the table, while Load does both itself.
// Analysis tests put samples straight into the generator's buffer, and the transformation tests
// read a saw table through its interpolator.
constexpr int kN = MOscillator::kTableSize;
constexpr double kTwoPi = 6.283185307179586;

// Builds the string from the byte count of the UTF-8 buffer, so it does not depend on a
// terminating zero.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

std::string Attribute(MXmlItem& item, const char* name) {
  return Text(item.GetAttribute(MStringAndHashT<24>(name), MStringT<60>("<none>")));
}
bool Has(MXmlItem& item, const char* name) { return item.HasAttribute(MStringAndHashT<24>(name)); }

// Store works in both directions: the kSave flag makes it write into the item, and the 0 used by
// Load makes it read. One list of keys therefore serves both.
void Save(MOscillator& o, MXmlItem& item) {
  MXmlStore store(MXmlStore::kSave, &item);
  o.Store(store);
}
void Load(MOscillator& o, MXmlItem& item) {
  MXmlStore store(0, &item);
  o.Store(store);
}

// The saved settings as the bytes of their XML text.
std::string SavedBytes(MOscillator& o) {
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  MMemoryStream stream;
  item.SaveXML(stream, 0, 0);
  // The text is copied out while the stream, a local object that holds the bytes, still exists.
  return std::string(reinterpret_cast<const char*>(stream.m_Data), static_cast<size_t>(stream.GetSize()));
}

// A one-channel FLAC of the given samples.
MBuffer FlacOf(const std::vector<float>& samples) {
  MAudioBuffer buffer;
  buffer.Create(1, 48000, static_cast<int>(samples.size()), 0);
  std::copy(samples.begin(), samples.end(), buffer.GetChannel(0));
  MMemoryStream stream;
  buffer.SaveFLAC(stream);
  // Detaching hands the encoded bytes to the returned buffer, so they outlive the local stream.
  return stream.GetMBufferAndDetach();
}

// The result holds hz * n / rate periods. Sine(kN, kN, 3) is three whole periods over one table,
// and Sine(44100, 44100, 441) has 100 samples per period.
std::vector<float> Sine(int n, double rate, double hz, double amplitude = 1) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * i / rate));
  return v;
}

// ---- Main keys -----------------------------------------------------------------------------

TEST(ShapeGeneratorStorage, DefaultSettingsWriteOnlyTheStepPresetMark) {
  MOscillator o;
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  EXPECT_EQ(item.GetAttributeCount(), 1);
  // The mark stands for step values that still follow the built-in pattern, which then need no
  // items of their own. The test with a changed step shows the other form.
  EXPECT_EQ(Attribute(item, "STEPPRESET"), "0");
  EXPECT_EQ(item.GetSubItemCount(), 0);
}

TEST(ShapeGeneratorStorage, HarmonicsModeWritesNoNormalKeysAndLoadsNormalDefaults) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 2;
  o.m_EditedNormal.m_Phase = 0.3;
  o.m_EditedNormal.m_Steps[0] = 0.25;
  o.m_Mode = MOscillatorMode::Harmonics;
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  EXPECT_EQ(Attribute(item, "Mode"), "Harmonics");
  EXPECT_NE(item.GetExistingSubItem("Harmonics"), nullptr);
  for (const char* key : {"value", "Smoothness", "EnvelopeDepth", "STEPPRESET"}) EXPECT_FALSE(Has(item, key)) << key;
  for (const char* child : {"Step", "Operations", "Envelope", "CustomSample"})
    EXPECT_EQ(item.GetExistingSubItem(child), nullptr) << child;

  MOscillator loaded;
  // The target starts with values that are neither stored nor defaults, so the checks below show
  // that loading in Harmonics mode resets the normal settings rather than leaving them alone.
  loaded.m_EditedNormal.m_Shape = 9;
  loaded.m_EditedNormal.m_Halve = 0.5;
  Load(loaded, item);
  EXPECT_EQ(loaded.m_Mode, MOscillatorMode::Harmonics);
  const MOscillator::ParameterSetNormal defaults;
  EXPECT_EQ(loaded.m_EditedNormal.m_Shape, 5);
  EXPECT_EQ(loaded.m_EditedNormal.m_Halve, 0);
  EXPECT_EQ(loaded.m_EditedNormal.m_Phase, 0);
  EXPECT_EQ(loaded.m_EditedNormal.m_Steps[0], defaults.m_Steps[0]);
}

TEST(ShapeGeneratorStorage, ModeTextsAndSmoothnessLoadWithinRange) {
  struct Case {
    const char* mode;
    double smoothness;
    int expectedMode;
    double expectedSmoothness;
  };
  // Smoothness is limited to 0..1: 3 becomes 1. Mode texts match without regard to case, so
  // "harmonics" gives 1, and an unknown or empty text falls back to Normal, 0.
  const Case cases[] = {{"Normal", 3, 0, 1}, {"harmonics", -2, 1, 0}, {"Sawtooth", 0.4, 0, 0.4}, {"", 0, 0, 0}};
  for (const Case& c : cases) {
    MXmlItem item(MStringT<60>("Oscillator"));
    item.SetAttribute("Mode", MVariant(c.mode));
    item.SetAttribute("Smoothness", MVariant(c.smoothness));
    MOscillator o;
    Load(o, item);
    EXPECT_EQ(o.m_Mode, c.expectedMode) << c.mode;
    // Normal settings are not stored in Harmonics mode, so the smoothness of that row is not
    // compared.
    if (c.expectedMode == 0) {
      EXPECT_EQ(o.m_EditedNormal.m_Smoothness, c.expectedSmoothness) << c.mode;
      EXPECT_EQ(o.m_ProcessingNormal.m_Smoothness, c.expectedSmoothness) << c.mode;
    }
  }
}

TEST(ShapeGeneratorStorage, ACustomShapeEditedBackToTheDefaultIsNotWritten) {
  MOscillator o;
  o.m_Normal.m_Envelope.Point(1).y = 0.5;
  MXmlItem changed(MStringT<60>("Oscillator"));
  Save(o, changed);
  EXPECT_NE(changed.GetExistingSubItem("Envelope"), nullptr);
  // Puts back the default height of this point. The shape is then left out again, so what decides
  // is a comparison of the points and not a record that something was edited.
  o.m_Normal.m_Envelope.Point(1).y = 1;
  MXmlItem back(MStringT<60>("Oscillator"));
  Save(o, back);
  EXPECT_EQ(back.GetExistingSubItem("Envelope"), nullptr);

  // The edited shape survives a round trip.
  o.m_Normal.m_Envelope.Point(2).y = -0.25;
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  MOscillator loaded;
  Load(loaded, item);
  ASSERT_EQ(loaded.m_Normal.m_Envelope.GetCount(), 4);
  EXPECT_NEAR(loaded.m_Normal.m_Envelope.Point(2).y, -0.25, 1e-12);
}

TEST(ShapeGeneratorStorage, SaveLoadSaveGivesIdenticalBytesAndLoadingTwiceEqualsOnce) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 3.5;
  o.m_EditedNormal.m_Smoothness = 0.2;
  o.m_EditedNormal.m_Skew = -0.4;
  o.m_EditedNormal.m_Harmonic[3] = 0.5;
  o.m_EditedNormal.m_HarmonicPhase[3] = 0.25;
  o.m_EditedNormal.m_PostEnable = true;
  o.m_EditedNormal.m_PostScale = 2;
  o.m_EditedNormal.m_Steps[2] = 0.75;
  o.m_Normal.m_StepItemCount = 12;
  o.m_Normal.m_StepTypes[5] = 7;
  o.m_Normal.m_TransformEnable = true;
  o.m_Normal.m_AmplitudeTransformEnable = true;
  o.m_Normal.m_Fundamental = 0.5;
  o.m_Invert = true;
  o.m_Normal.m_Envelope.Point(1).y = 0.5;
  // Comparing whole byte strings covers each stored key at once, without a list of fields that
  // would have to grow with the format.
  const std::string first = SavedBytes(o);

  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  MOscillator loaded;
  Load(loaded, item);
  EXPECT_EQ(SavedBytes(loaded), first);
  const std::vector<float> once(loaded.m_Table, loaded.m_Table + kN);
  // Loading into a generator that already holds these settings must replace them. Anything added
  // on top, such as extra envelope points, would change the bytes or the table.
  Load(loaded, item);
  EXPECT_EQ(SavedBytes(loaded), first);
  EXPECT_EQ(std::vector<float>(loaded.m_Table, loaded.m_Table + kN), once);
  // The load rendered the loaded settings: the table is the edited copy's render.
  std::vector<float> preview(kN);
  // RenderEdited draws the edited copy into a separate buffer. Equality with the table means that
  // the processing copy matches the edited one and that the table is current.
  loaded.RenderEdited(preview.data());
  EXPECT_EQ(preview, once);
  // The load has already rendered, so it leaves no request behind for the audio side to take.
  EXPECT_FALSE(loaded.m_UpdatePending.load());
}

TEST(ShapeGeneratorStorage, HarmonicsModeRoundTripsItsSpectrumAndGenerator) {
  MOscillator o;
  o.m_Mode = MOscillatorMode::Harmonics;
  o.m_Harmonics.m_HarmonicsCount = 5;
  o.m_EditedHarmonics.m_Magnitudes[2] = 0.5f;
  o.m_EditedHarmonics.m_Phases[2] = 0.25f;
  o.m_EditedHarmonics.m_Slope = 0.3;
  o.m_EditedHarmonics.m_Noise = 0.2;
  // The seed is larger than 2^32 (4294967296), so a value cut to 32 bits on the way would not come
  // back equal.
  o.m_Harmonics.m_Seed = 123456789012ULL;
  o.m_Harmonics.m_SampleAvailable = true;
  o.m_Harmonics.m_SampleMagnitudes[1] = 0.75f;
  o.m_Harmonics.m_SampleFilePath = "tone.wav";
  const std::string first = SavedBytes(o);
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  MOscillator loaded;
  Load(loaded, item);
  EXPECT_EQ(SavedBytes(loaded), first);
  EXPECT_EQ(loaded.m_Harmonics.m_HarmonicsCount, 5);
  // 0.5, 0.25 and 0.75 are exact in binary, so the float comparisons can ask for equality.
  EXPECT_EQ(loaded.m_ProcessingHarmonics.m_Magnitudes[2], 0.5f);
  EXPECT_EQ(loaded.m_ProcessingHarmonics.m_Phases[2], 0.25f);
  EXPECT_EQ(loaded.m_ProcessingHarmonics.m_Slope, 0.3);
  EXPECT_EQ(loaded.m_Harmonics.m_Seed, 123456789012ULL);
  EXPECT_TRUE(loaded.m_Harmonics.m_SampleAvailable);
  EXPECT_EQ(loaded.m_Harmonics.m_SampleMagnitudes[1], 0.75f);
  EXPECT_EQ(Text(loaded.m_Harmonics.m_SampleFilePath), "tone.wav");
}

TEST(ShapeGeneratorStorage, PresetsWriteNameAndSettingsAndLoadRenders) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 1;
  MControl owner;
  MXmlItem preset(MStringT<60>("Preset"));
  ASSERT_TRUE(o.SavePreset(preset, 0, owner, 0, MStringT<60>("Ramp")));
  EXPECT_EQ(Attribute(preset, "name"), "Ramp");
  // A preset holds the ordinary settings keys next to its name: "value" is the shape set above.
  EXPECT_EQ(Attribute(preset, "value"), "1");
  MOscillator loaded;
  ASSERT_TRUE(loaded.LoadPreset(preset, nullptr));
  EXPECT_EQ(loaded.m_ProcessingNormal.m_Shape, 1);
  // The reference gets the same shape without a preset and is rendered by hand, so equal tables
  // show that LoadPreset both loads and renders.
  MOscillator reference;
  reference.m_EditedNormal.m_Shape = 1;
  reference.InitializeByEdited();
  reference.Initialize();
  EXPECT_EQ(std::vector<float>(loaded.m_Table, loaded.m_Table + kN),
            std::vector<float>(reference.m_Table, reference.m_Table + kN));
}

// ---- Steps ----------------------------------------------------------------------------------

TEST(ShapeGeneratorStorage, StepsOffThePatternWriteTheirItemsAndReloadTheRest) {
  MOscillator o;
  // Step 31 leaves the pattern, which is enough to drop the preset mark and write a "Step" item.
  // It lies past the first eight steps, though, and is not itself among the items written.
  o.m_EditedNormal.m_Steps[31] = 0.5;
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  EXPECT_FALSE(Has(item, "STEPPRESET"));
  MXmlItem* step = item.GetExistingSubItem("Step");
  ASSERT_NE(step, nullptr);
  for (int i = 0; i < 32; ++i) {
    const std::string key = "Item" + std::to_string(i);
    // Within the first eight steps the odd ones are written as -1, and the even ones have no item.
    if (i < 8 && i % 2 == 1) EXPECT_EQ(Attribute(*step, key.c_str()), "-1") << key;
    else EXPECT_FALSE(Has(*step, key.c_str())) << key;
  }
  MOscillator loaded;
  // Set before loading, so that the final loop shows this step returning to its default as well.
  loaded.m_EditedNormal.m_Steps[31] = 0.5;
  Load(loaded, item);
  const MOscillator::ParameterSetNormal defaults;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(loaded.m_EditedNormal.m_Steps[i], defaults.m_Steps[i]) << i;
}

TEST(ShapeGeneratorStorage, StepCountAndTypesLoadInsideTheirArrays) {
  struct Case {
    int count;
    int expected;
  };
  // The count is held to the 32 steps of the arrays: 40 becomes 32 and -3 becomes 0.
  for (const Case& c : {Case{12, 12}, Case{40, 32}, Case{-3, 0}}) {
    MXmlItem item(MStringT<60>("Oscillator"));
    MXmlItem* step = item.GetSubItem("Step");
    step->SetAttribute("StepItemCount", MVariant(int32_t(c.count)));
    // Types given as text are read by their leading digits: "12abc" is 12, and "abc" has none and
    // gives 0. The number 99 is no step shape; the render below has to cope with it.
    step->SetAttribute("Types0", MVariant("12abc"));
    step->SetAttribute("Types1", MVariant("abc"));
    step->SetAttribute("Types2", MVariant(int32_t(99)));
    step->SetAttribute("Item0", MVariant(0.25));
    MOscillator o;
    Load(o, item);
    EXPECT_EQ(o.m_Normal.m_StepItemCount, c.expected) << c.count;
    if (c.expected > 0) {
      EXPECT_EQ(o.m_Normal.m_StepTypes[0], 12);
      EXPECT_EQ(o.m_Normal.m_StepTypes[1], 0);
      EXPECT_EQ(o.m_EditedNormal.m_Steps[0], 0.25);
    } else {
      // With no steps to load, the stored types are not taken over and "12abc" leaves 0 here.
      EXPECT_EQ(o.m_Normal.m_StepTypes[0], 0);
    }
    // A stored type outside the step shapes renders (flat) instead of reading past them.
    o.m_EditedNormal.m_StepDepth = 1;
    o.InitializeByEdited();
    o.Initialize();
    for (int k = 0; k < kN; ++k) ASSERT_TRUE(std::isfinite(o.m_Table[k])) << c.count << " " << k;
  }
}

// ---- Custom sample --------------------------------------------------------------------------

TEST(ShapeGeneratorStorage, CustomSampleSurvivesFlacWithinItsResolution) {
  MOscillator o;
  const std::vector<float> sine = Sine(kN, kN, 3, 0.8);
  std::copy(sine.begin(), sine.end(), o.m_Normal.m_Sample);
  o.m_Normal.m_SampleLoaded = true;
  o.m_EditedNormal.m_SampleDepth = 0.6;
  MXmlItem item(MStringT<60>("Oscillator"));
  Save(o, item);
  MXmlItem* sample = item.GetExistingSubItem("CustomSample");
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(Attribute(*sample, "flac"), "1");
  MOscillator loaded;
  Load(loaded, item);
  EXPECT_TRUE(loaded.m_Normal.m_SampleLoaded);
  EXPECT_EQ(loaded.m_ProcessingNormal.m_SampleDepth, 0.6);
  double worst = 0;
  for (int i = 0; i < kN; ++i) worst = std::max(worst, std::fabs(double(loaded.m_Normal.m_Sample[i]) - sine[i]));
  // 24-bit samples: one step is 1.2e-7 of full scale.
  EXPECT_LT(worst, 5e-7);
  EXPECT_GT(worst, 0);  // it did go through the encoder
}

TEST(ShapeGeneratorStorage, CustomSampleValuesOfOtherFormsAndLengths) {
  // A FLAC of half a period gives silence, still loaded.
  {
    MXmlItem item(MStringT<60>("Oscillator"));
    MXmlItem* sample = item.GetSubItem("CustomSample");
    MBuffer flac = FlacOf(Sine(4096, 48000, 100));
    // The value is only half as long as the table, which is not completed as raw floats are: the
    // whole sample becomes 0, including the 1 put at index 5 beforehand.
    sample->SetValue(flac.m_Data, flac.m_Size, 0);
    sample->SetAttribute("flac", MVariant(int8_t(1)));
    MOscillator o;
    o.m_Normal.m_Sample[5] = 1;
    Load(o, item);
    EXPECT_TRUE(o.m_Normal.m_SampleLoaded);
    // The item has no "Depth", so the depth loads as 0 although a sample is marked as loaded.
    EXPECT_EQ(o.m_EditedNormal.m_SampleDepth, 0);
    EXPECT_TRUE(std::all_of(o.m_Normal.m_Sample, o.m_Normal.m_Sample + kN, [](float v) { return v == 0; }));
  }
  // Without "flac" the value is raw floats, completed with zeros.
  {
    MXmlItem item(MStringT<60>("Oscillator"));
    MXmlItem* sample = item.GetSubItem("CustomSample");
    // Four floats are 16 bytes. They land at indices 0 to 3 unchanged, and the rest of the table
    // is filled with 0.
    const float raw[4] = {0.5f, -0.25f, 1, -1};
    sample->SetValue(raw, sizeof(raw), 0);
    sample->SetAttribute("Depth", MVariant(0.3));
    MOscillator o;
    Load(o, item);
    EXPECT_TRUE(o.m_Normal.m_SampleLoaded);
    EXPECT_EQ(o.m_EditedNormal.m_SampleDepth, 0.3);
    EXPECT_EQ(std::vector<float>(o.m_Normal.m_Sample, o.m_Normal.m_Sample + 4), std::vector<float>(raw, raw + 4));
    EXPECT_TRUE(std::all_of(o.m_Normal.m_Sample + 4, o.m_Normal.m_Sample + kN, [](float v) { return v == 0; }));
  }
  // No "CustomSample": none loaded, depth 0.
  {
    MXmlItem item(MStringT<60>("Oscillator"));
    MOscillator o;
    // Loaded state and depth are set first, so that the missing item has something to clear in
    // both settings copies.
    o.m_Normal.m_SampleLoaded = true;
    o.m_EditedNormal.m_SampleDepth = 0.5;
    Load(o, item);
    EXPECT_FALSE(o.m_Normal.m_SampleLoaded);
    EXPECT_EQ(o.m_EditedNormal.m_SampleDepth, 0);
    EXPECT_EQ(o.m_ProcessingNormal.m_SampleDepth, 0);
  }
}

TEST(ShapeGeneratorStorage, ALongStoredFlacIsNotDecodedWhole) {
  // A crafted value of many seconds stops after one period and a sample instead of
  // decoding it all; the decoder then reports the value as unloadable.
  MXmlItem item(MStringT<60>("Oscillator"));
  MXmlItem* sample = item.GetSubItem("CustomSample");
  // Twenty seconds at 48000 are 960000 samples. FLAC packs a constant signal very tightly, so the
  // stored value is small while its decoded length is not.
  MBuffer flac = FlacOf(std::vector<float>(48000 * 20, 0.25f));
  sample->SetValue(flac.m_Data, flac.m_Size, 1);
  sample->SetAttribute("flac", MVariant(int8_t(1)));
  MOscillator o;
  try {
    Load(o, item);
    // FAIL leaves the test function, so reaching this line is reported as a missing exception.
    FAIL() << "no exception";
  } catch (MException& e) {
    EXPECT_EQ(Text(e.m_Message), "Could not load FLAC file.");
  }
}

TEST(ShapeGeneratorSamples, LoadingACustomSampleKeepsQuietPeaksAndScalesLoudOnes) {
  MOscillator o;
  MAudioBuffer empty;
  try {
    o.LoadCustomSample(empty);
    FAIL() << "no exception";
  } catch (MException& e) {
    EXPECT_EQ(Text(e.m_Message), "The specified sample is empty.");
  }
  // The empty buffer is refused before the generator is marked as loaded.
  EXPECT_FALSE(o.m_Normal.m_SampleLoaded);

  // A peak of 0.5 is kept, while 2.0 is scaled down to 1: min(2, 1) = 1. Quiet samples are not
  // raised.
  for (double peak : {0.5, 2.0}) {
    MAudioBuffer buffer;
    buffer.Create(1, 48000, kN, 1);
    const std::vector<float> sine = Sine(kN, kN, 1, peak);
    std::copy(sine.begin(), sine.end(), buffer.GetChannel(0));
    // Clearing the request first ties the one taken below to this load and not to an earlier one.
    o.m_UpdatePending.store(false);
    o.LoadCustomSample(buffer);
    EXPECT_TRUE(o.m_Normal.m_SampleLoaded);
    EXPECT_TRUE(o.TakeUpdatePending());
    // The largest magnitude may belong to a negative sample, so the comparison goes by absolute
    // value.
    const float loudest = *std::max_element(o.m_Normal.m_Sample, o.m_Normal.m_Sample + kN,
                                            [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_NEAR(std::fabs(loudest), std::min(peak, 1.0), 1e-3) << peak;
  }
  // A shorter sample is stretched to one period.
  MAudioBuffer shorter;
  shorter.Create(1, 48000, 1000, 1);
  std::fill(shorter.GetChannel(0), shorter.GetChannel(0) + 1000, 0.5f);
  o.LoadCustomSample(shorter);
  // The caller's own buffer is resized: 1000 samples become kN, so code that passes a buffer in
  // must not count on its old length.
  EXPECT_EQ(shorter.GetLength(), kN);
  // Stretching a constant must leave it constant; the reading is taken in the middle, away from
  // both ends.
  EXPECT_NEAR(o.m_Normal.m_Sample[kN / 2], 0.5f, 1e-3);

  o.ClearCustomSample();
  EXPECT_FALSE(o.m_Normal.m_SampleLoaded);
  EXPECT_TRUE(o.TakeUpdatePending());
}

// ---- Harmonics storage ----------------------------------------------------------------------

TEST(ShapeGeneratorStorage, HarmonicsReadBuffersLegacyNamesAndLimitTheCount) {
  {
    MXmlItem item(MStringT<60>("Harmonics"));
    // The count says four harmonics while the buffer holds two. The two stale values of 0.9 at
    // indices 2 and 3 must therefore become 0.
    item.SetAttribute("Count", MVariant(int32_t(4)));
    const float two[2] = {0.5f, 0.25f};
    item.GetSubItem("Magnitudes")->SetValue(two, sizeof(two), 1);
    MOscillator o;
    o.m_EditedHarmonics.m_Magnitudes[2] = 0.9f;
    o.m_EditedHarmonics.m_Magnitudes[3] = 0.9f;
    o.m_EditedHarmonics.m_Phases[0] = 0.9f;
    MXmlStore store(0, &item);
    o.StoreHarmonics(store);
    EXPECT_EQ(o.m_Harmonics.m_HarmonicsCount, 4);
    const float expected[4] = {0.5f, 0.25f, 0, 0};
    // The processing copy is read here without a call to InitializeByEdited: StoreHarmonics has
    // updated it on its own.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.m_ProcessingHarmonics.m_Magnitudes[i], expected[i]) << i;
    EXPECT_EQ(o.m_ProcessingHarmonics.m_Phases[0], 0);  // missing "Phases" clears
  }
  {
    MXmlItem item(MStringT<60>("Harmonics"));
    item.SetAttribute("Count", MVariant(int32_t(2)));
    // There is no "Magnitudes" item, so the older attribute "X0" supplies the first magnitude.
    // "X1" is missing, which clears the stale 0.9 at index 1.
    item.SetAttribute("X0", MVariant("0.5"));
    MOscillator o;
    o.m_EditedHarmonics.m_Magnitudes[1] = 0.9f;
    MXmlStore store(0, &item);
    o.StoreHarmonics(store);
    EXPECT_EQ(o.m_EditedHarmonics.m_Magnitudes[0], 0.5f);
    EXPECT_EQ(o.m_EditedHarmonics.m_Magnitudes[1], 0);
  }
  {
    // A value that is no buffer fails to read: nothing more is read.
    MXmlItem item(MStringT<60>("Harmonics"));
    item.SetAttribute("Count", MVariant(int32_t(2)));
    // An integer where bytes are expected stops the reading, so the valid "Phases" buffer that
    // follows is not used and phase 0 stays at 0.125.
    item.GetSubItem("Magnitudes")->m_Value = MVariant(int32_t(5));
    const float phases[2] = {0.5f, 0.5f};
    item.GetSubItem("Phases")->SetValue(phases, sizeof(phases), 1);
    MOscillator o;
    o.m_EditedHarmonics.m_Phases[0] = 0.125f;
    MXmlStore store(0, &item);
    o.StoreHarmonics(store);
    EXPECT_EQ(o.m_EditedHarmonics.m_Phases[0], 0.125f);
  }
  // The count is held to 0..256: 300 becomes 256 and -5 becomes 0.
  for (int count : {300, -5}) {
    MXmlItem item(MStringT<60>("Harmonics"));
    item.SetAttribute("Count", MVariant(int32_t(count)));
    MOscillator o;
    MXmlStore store(0, &item);
    o.StoreHarmonics(store);
    EXPECT_EQ(o.m_Harmonics.m_HarmonicsCount, count > 0 ? 256 : 0);
  }
}

TEST(ShapeGeneratorStorage, GeneratorKeysAtTheirDefaultsAreNotWritten) {
  MOscillator o;
  MXmlItem item(MStringT<60>("Harmonics"));
  MXmlStore save(MXmlStore::kSave, &item);
  o.StoreHarmonicGenerator(save);
  for (const char* key : {"DetectionMode", "SampleAveraging", "SampleAvailable", "PostProcess.Noise"})
    EXPECT_FALSE(Has(item, key)) << key;
  // These keys are written even when nothing was changed, unlike the four above.
  for (const char* key : {"Harmonicity", "Seed", "SamplePosition", "SampleFilePath"}) EXPECT_TRUE(Has(item, key)) << key;

  struct Case {
    const char* mode;  // nullptr: missing
    int expected;
  };
  // Names match without regard to case. An unknown name and a missing key both give mode 2.
  for (const Case& c : {Case{"Quick", 0}, Case{"accurate by detection", 1}, Case{"Slow", 2}, Case{nullptr, 2}}) {
    MXmlItem load(MStringT<60>("Harmonics"));
    if (c.mode) load.SetAttribute("DetectionMode", MVariant(c.mode));
    MOscillator loaded;
    // Averaging and mode start away from their defaults, so a missing key has to bring them back:
    // averaging to 1 and the mode to 2.
    loaded.m_Harmonics.m_SampleAveraging = 3;
    loaded.m_Harmonics.m_DetectionMode = 1;
    MXmlStore store(0, &load);
    loaded.StoreHarmonicGenerator(store);
    EXPECT_EQ(loaded.m_Harmonics.m_DetectionMode, c.expected) << (c.mode ? c.mode : "missing");
    EXPECT_EQ(loaded.m_Harmonics.m_SampleAveraging, 1);
  }
}

// ---- Analysis -------------------------------------------------------------------------------

struct Analysed {
  MOscillator o;
  std::string message;
  // Runs the analysis while constructing. Samples, position, averaging and mode have to be in
  // place before HarmonicGeneratorAnalyzeSample, which works from them; the generator and its
  // message then stay available for the checks. The position is a fraction of the sample: 0.2 of
  // 100000 samples is sample 20000.
  explicit Analysed(const std::vector<float>& samples, double rate = 44100, double position = 0.2,
                    double averaging = 1, int mode = 2) {
    MAudioBuffer& b = o.m_Harmonics.m_SampleBuffer;
    b.Create(1, rate, static_cast<int>(samples.size()), 0);
    std::copy(samples.begin(), samples.end(), b.GetChannel(0));
    o.m_Harmonics.m_SamplePosition = position;
    o.m_Harmonics.m_SampleAveraging = averaging;
    o.m_Harmonics.m_DetectionMode = mode;
    o.HarmonicGeneratorAnalyzeSample();
    message = Text(o.m_Harmonics.m_AnalysisMessage);
  }
};

// The common start of the success message; the detected values follow it, so tests compare this as
// a prefix.
const char kSuccess[] = "Sample was analyzed successfully.\nDetected pitch ";

TEST(ShapeGeneratorAnalysis, ASineGivesItsFundamentalInEveryMode) {
  for (int mode : {0, 1, 2}) {
    // 441 Hz at 44100 samples per second is a period of exactly 100 samples.
    Analysed a(Sine(44100, 44100, 441), 44100, 0.2, 1, mode);
    ASSERT_EQ(a.message.rfind(kSuccess, 0), 0u) << a.message;
    // Only the leading digits are compared, so a detected length of 100 to 109 passes in each
    // mode.
    EXPECT_NE(a.message.find("length of a period 10"), std::string::npos) << a.message;  // about 100
    EXPECT_TRUE(a.o.m_Harmonics.m_SampleAvailable);
    EXPECT_EQ(a.o.m_Mode, MOscillatorMode::Harmonics);
    const float* m = a.o.m_Harmonics.m_SampleMagnitudes;
    // Index 0 is the fundamental. A pure sine has no overtones, and the next line allows them up
    // to a quarter of it.
    EXPECT_EQ(std::max_element(m, m + 256) - m, 0) << mode;
    for (int i = 1; i < 256; ++i) ASSERT_LT(m[i], 0.25f * m[0]) << mode << " " << i;
    ASSERT_EQ(a.o.m_Harmonics.m_SamplePeriod.GetLength(), kN);
    const float* period = a.o.m_Harmonics.m_SamplePeriod.GetChannel(0);
    EXPECT_NEAR(*std::max_element(period, period + kN), 1.0f, 1e-6);
    // The period starts at an upward zero crossing: a sine from phase 0.
    EXPECT_NEAR(period[kN / 4], 1.0f, 0.05) << mode;
    EXPECT_NEAR(period[3 * kN / 4], -1.0f, 0.05) << mode;
  }
}

TEST(ShapeGeneratorAnalysis, AveragingAddsWholePeriodsToTheReport) {
  Analysed one(Sine(44100, 44100, 441), 44100, 0.2, 1);
  Analysed two(Sine(44100, 44100, 441), 44100, 0.2, 2);
  ASSERT_EQ(two.message.rfind(kSuccess, 0), 0u) << two.message;
  const size_t at = two.message.find("length of a period ");
  ASSERT_NE(at, std::string::npos);
  // The 19 skipped characters are "length of a period ". Taking the reported length instead of the
  // ideal 100 keeps the expected time right when the detector is a sample off.
  const int length = std::stoi(two.message.substr(at + 19));
  // At a length of 100, two periods last 200 / 44100 s, about 4.5 ms, and one about 2.3 ms.
  const std::string tail = "analyzed " + Text(Locale.TimeToStringMS(2.0 * length / 44100));
  EXPECT_EQ(two.message.substr(two.message.size() - tail.size()), tail) << two.message;
  const std::string tailOne = "analyzed " + Text(Locale.TimeToStringMS(1.0 * length / 44100));
  EXPECT_EQ(one.message.substr(one.message.size() - tailOne.size()), tailOne) << one.message;
}

TEST(ShapeGeneratorAnalysis, TheAnalysisStartsAtTheSamplePosition) {
  // A pure sine up to sample 20000, a sine with its octave from there on.
  std::vector<float> samples(100000);
  for (int i = 0; i < 100000; ++i) {
    const double w = kTwoPi * 441 * i / 44100;
    samples[i] = static_cast<float>(0.6 * std::sin(w) + (i >= 20000 ? 0.3 * std::sin(2 * w) : 0.0));
  }
  struct Case {
    double position;
    bool octave;
  };
  // The octave begins at sample 20000. Position 0.2 starts exactly there and 0.9 at 90000.
  // Position 0.19 starts at 19000, where one period of about 100 samples ends well before the
  // change.
  for (const Case& c : {Case{0.2, true}, Case{0.9, true}, Case{0.0, false}, Case{0.19, false}}) {
    Analysed a(samples, 44100, c.position);
    ASSERT_EQ(a.message.rfind(kSuccess, 0), 0u) << a.message;
    const float* m = a.o.m_Harmonics.m_SampleMagnitudes;
    // Amplitudes of 0.3 and 0.6 give an ideal ratio of 0.5, so 0.4 and 0.1 separate the two cases
    // with room for analysis error.
    if (c.octave) EXPECT_GT(m[1], 0.4f * m[0]) << c.position;
    else EXPECT_LT(m[1], 0.1f * m[0]) << c.position;
  }
  // Exactly one period of analysis length: 8192 samples are analysed from sample 0.
  Analysed shortest(Sine(8192, 44100, 441), 44100, 0.9);
  EXPECT_EQ(shortest.message.rfind(kSuccess, 0), 0u) << shortest.message;
  Analysed tooShort(Sine(8191, 44100, 441));
  EXPECT_EQ(tooShort.message, "Sample was not loaded or is too short.");
  EXPECT_FALSE(tooShort.o.m_Harmonics.m_SampleAvailable);
}

TEST(ShapeGeneratorAnalysis, NoUsablePitchKeepsThePreviousResult) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    double rate;
  };
  // The last case has a period of 1200 / 500 = 2.4 samples, which is under the limit of 3.
  const Case cases[] = {{"silence", std::vector<float>(20000, 0.0f), 44100},
                        {"no sample rate", Sine(20000, 44100, 441), 0.5},
                        {"period below 3 samples", Sine(20000, 1200, 500), 1200}};
  for (const Case& c : cases) {
    MOscillator o;
    MAudioBuffer& b = o.m_Harmonics.m_SampleBuffer;
    b.Create(1, 48000, static_cast<int>(c.samples.size()), 0);
    // The buffer is created with an ordinary rate and the case's rate written over it, so the odd
    // values reach the analysis without passing through Create.
    b.m_SampleRate = c.rate;
    std::copy(c.samples.begin(), c.samples.end(), b.GetChannel(0));
    // A previous result is set up first. A failed analysis withdraws the available flag but keeps
    // the magnitudes, and the mode stays Normal, whereas a successful one switches to Harmonics.
    o.m_Harmonics.m_SampleAvailable = true;
    o.m_Harmonics.m_SampleMagnitudes[3] = 0.7f;
    o.HarmonicGeneratorAnalyzeSample();
    EXPECT_EQ(Text(o.m_Harmonics.m_AnalysisMessage), "Unable to detect the sample pitch.") << c.what;
    EXPECT_FALSE(o.m_Harmonics.m_SampleAvailable) << c.what;
    EXPECT_EQ(o.m_Harmonics.m_SampleMagnitudes[3], 0.7f) << c.what;
    EXPECT_EQ(o.m_Mode, MOscillatorMode::Normal) << c.what;
  }
}

TEST(ShapeGeneratorAnalysis, PeriodicResamplingWrapsBelowZeroToTheLastPoint) {
  const float source[4] = {1, 2, 4, 8};
  // A plain reference for the resampler: a Catmull-Rom cubic through the four points around x,
  // with indices wrapped to the period of 4.
  auto expected = [&](double x) {
    // floor, unlike a cast, rounds negative positions down: -0.75 gives e = -1 and c = 0.25, so c
    // stays within 0..1.
    const long long e = static_cast<long long>(std::floor(x));
    const double c = x - e;
    // The remainder of a negative number is negative or zero in C++, so 4 is added before the
    // second one: -1 becomes 3.
    auto at = [&](long long i) { return double(source[((i % 4) + 4) % 4]); };
    const double p0 = at(e - 1), p1 = at(e), p2 = at(e + 1), p3 = at(e + 2);
    return p1 + c * (p2 - p0) / 2 + c * c * (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) +
           c * c * c * (1.5 * (p1 - p2) + 0.5 * (p3 - p0));
  };
  for (double step : {0.5, 1.25, -0.75}) {
    float out[8];
    MInterpolation::ResizeBufferPeriodic(source, 4, out, 8, step, 0);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], expected(i * step), 1e-5) << step << " " << i;
  }
  // At position 0.5 the point before 0 is point 3 (8), never a read before the array.
  float out[2];
  MInterpolation::ResizeBufferPeriodic(source, 4, out, 2, 0.5, 0);
  // The points are 8, 1, 2 and 4, so the sum is 1 - 1.5 + 1.875 - 0.4375 = 0.9375.
  EXPECT_NEAR(out[1], 1 + 0.5 * (2 - 8) / 2 + 0.25 * (8 - 2.5 + 4 - 2) + 0.125 * (1.5 * -1 + 0.5 * (4 - 8)), 1e-5);
}

// ---- Transformation -------------------------------------------------------------------------

class ShapeTransformation : public ::testing::Test {
 protected:
  // The shape goes into the edited settings, InitializeByEdited carries it over and Initialize
  // renders the table. The other order would render the previous settings.
  void SetUp() override {
    o.m_EditedNormal.m_Shape = MOscillator::Saw;
    o.InitializeByEdited();
    o.Initialize();
  }
  std::vector<float> Run(int type, double phase, double amount, double amountStep, int count, double* next = nullptr,
                         char cubic = 0) {
    // The output starts at 42, a value that marks samples no kernel has written.
    std::vector<float> out(count, 42.0f);
    // The step of 1/512 makes one period 512 samples long. The call returns the phase at which the
    // next block continues.
    const double p = MOscillatorTransformation::ProcessSamples(o.m_Interpolator, type, out.data(), phase, 1.0 / 512,
                                                               amount, amountStep, count, cubic);
    if (next) *next = p;
    return out;
  }
  MOscillator o;
};

TEST_F(ShapeTransformation, TheGeneratorServesItsTableWithGuardsToTheKernels) {
  // The interpolator points at the generator's own table instead of a copy, so a new render is
  // seen at once.
  EXPECT_EQ(o.m_Interpolator.m_Table, o.m_Table);
  // A cubic reading between the last and the first point needs one point before and two after, so
  // the table has room at -1, kN and kN + 1. These repeat the other end of the period.
  EXPECT_EQ(o.m_Table[-1], o.m_Table[kN - 1]);
  EXPECT_EQ(o.m_Table[kN], o.m_Table[0]);
  EXPECT_EQ(o.m_Table[kN + 1], o.m_Table[1]);
  // With this switch off the ends are held instead of joined, and the guards copy the nearest
  // point.
  o.m_Interpolate10 = false;
  o.Initialize();
  EXPECT_EQ(o.m_Table[-1], o.m_Table[0]);
  EXPECT_EQ(o.m_Table[kN], o.m_Table[kN - 1]);
  EXPECT_EQ(o.m_Table[kN + 1], o.m_Table[kN - 1]);
}

TEST_F(ShapeTransformation, OnlyTheFractionOfThePhaseCounts) {
  for (int type : {0, 1, 12, 24}) {
    EXPECT_EQ(Run(type, 1.25, 0.3, 0, 64), Run(type, 0.25, 0.3, 0, 64)) << type;
    EXPECT_EQ(Run(type, -0.25, 0.3, 0, 64), Run(type, 0.75, 0.3, 0, 64)) << type;
  }
  double next = 0;
  Run(0, 0.5, 0, 0, 256, &next);
  EXPECT_NEAR(next, 0.5 + 256.0 / 512, 1e-6);
}

TEST_F(ShapeTransformation, EveryTypeRoutesToItsKernel) {
  using Kernel = MKernelPointer<MOscTransform_PWM_Fn>;
  // The place in this list is the type number minus 1, because type 0 is the plain read-out:
  // MOscTransform_PhasePtr at index 11 is type 12. An entry inserted or moved here shifts the
  // types after it.
  Kernel* const kernels[29] = {
      &MOscTransform_PWMPtr,          &MOscTransform_PWMSmoothPtr,      &MOscTransform_PWMPaddedPtr,
      &MOscTransform_SyncPtr,         &MOscTransform_SyncWindowPtr,     &MOscTransform_SyncWindowFullPtr,
      &MOscTransform_SyncAMPtr,       &MOscTransform_ASyncPtr,          &MOscTransform_ASyncWindowPtr,
      &MOscTransform_ASyncWindowFullPtr, &MOscTransform_BendPtr,        &MOscTransform_PhasePtr,
      &MOscTransform_MirrorDoublePtr, &MOscTransform_MirrorPWMPtr,      &MOscTransform_MirrorSmoothPtr,
      &MOscTransform_ReversePtr,      &MOscTransform_ReverseBlendPtr,   &MOscTransform_InvertPtr,
      &MOscTransform_InvertVerticalPtr, &MOscTransform_MaximizePtr,     &MOscTransform_ZeroUnderPtr,
      &MOscTransform_PowerPtr,        &MOscTransform_QuantizePtr,       &MOscTransform_SelfAMPtr,
      &MOscTransform_ReversedAMPtr,   &MOscTransform_Recurse1Ptr,       &MOscTransform_Recurse2Ptr,
      &MOscTransform_RecurseSynced1Ptr, &MOscTransform_RecurseSynced2Ptr};
  constexpr int n = 300;
  std::vector<float> positions(n);
  // Positions come from the same generator kernel as in the routed call, so that the results can
  // be compared for equality and not just for closeness.
  MOsc_GeneratePositionsPtr(positions.data(), 0.1, 1.0 / 300, n);
  std::vector<float> amounts(n);
  // Repeats the ramp of the routed call with its limit of 1. At k = 299 the amount is 0.798, so
  // the limit is not reached here.
  for (int k = 0; k < n; ++k) amounts[k] = static_cast<float>(std::min(1.0, 0.2 + k * 0.002));
  for (char cubic : {char(0), char(1)}) {
    std::vector<float> plain(n);
    MOscillatorTransformation::ProcessSamplesByIndices(o.m_Interpolator, 0, plain.data(), positions.data(),
                                                       amounts.data(), 0, n, cubic);
    std::vector<float> direct(n);
    if (cubic) MOsc_GetFrom01CubicByIndicesPtr(o.m_Interpolator, direct.data(), positions.data(), n);
    else MOsc_GetFrom01ByIndicesPtr(o.m_Interpolator, direct.data(), positions.data(), n);
    EXPECT_EQ(plain, direct);
    for (int type = 1; type <= 29; ++type) {
      std::vector<float> routed(n);
      const double next = MOscillatorTransformation::ProcessSamples(o.m_Interpolator, type, routed.data(), 0.1,
                                                                    1.0 / 300, 0.2, 0.002, n, cubic);
      std::vector<float> expected(n);
      (*kernels[type - 1])(o.m_Interpolator, expected.data(), positions.data(), amounts.data(), 0, n, cubic);
      EXPECT_EQ(routed, expected) << "type " << type << " cubic " << int(cubic);
      // 0.1 + 300 / 300 is 1.1, which is expected back as 0.1.
      EXPECT_NEAR(next, 0.1, 1e-6) << type;  // a whole period on
    }
  }
}

TEST_F(ShapeTransformation, AnUnknownTypeWritesNothingButAdvances) {
  // Valid types are 0 to 29, so 30 is the first one past the end. The phase still moves on by 100
  // / 512, which keeps later blocks in time.
  for (int type : {31, -1, 30}) {
    double next = 0;
    const std::vector<float> out = Run(type, 0.25, 0.5, 0, 100, &next);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 42.0f; })) << type;
    EXPECT_NEAR(next, 0.25 + 100.0 / 512, 1e-6) << type;
  }
}

TEST_F(ShapeTransformation, AConstantAmountIsPassedUnclampedAndARampIsClamped) {
  // Type 12 shifts the phase by the amount: 1.5 reads half a period on, 1 reads in place.
  const std::vector<float> half = Run(0, 0.5, 0, 0, 64);
  const std::vector<float> same = Run(0, 0.0, 0, 0, 64);
  // An amount step of 0 passes 1.5 on as it is; its fraction of 0.5 reads half a period on. The
  // ramp in the next line is limited to 1, a whole period, and so reads in place.
  const std::vector<float> constant = Run(12, 0.0, 1.5, 0, 64);
  const std::vector<float> ramp = Run(12, 0.0, 1.5, 0.001, 64);
  for (int k = 0; k < 64; ++k) {
    EXPECT_NEAR(constant[k], half[k], 1e-4) << k;
    EXPECT_NEAR(ramp[k], same[k], 1e-4) << k;
  }
  // One sample never ramps.
  EXPECT_NEAR(Run(12, 0.0, 1.5, 0.001, 1)[0], half[0], 1e-4);
}

TEST_F(ShapeTransformation, LongBlocksBorrowScratchAndGiveItBack) {
  constexpr int kClass = 3;  // 2000 floats: the 16 KiB class
  // Emptying the pools first makes the counts below those of a single call.
  MTemp::Close();
  ASSERT_EQ(MTemp::Pipelines[kClass].GetCount(), 0);
  const std::vector<float> ramped = Run(12, 0.0, 0.1, 0.0001, 2000);
  EXPECT_EQ(MTemp::Pipelines[kClass].GetCount(), 2);  // positions and amounts returned
  MTemp::Close();
  Run(12, 0.0, 0.1, 0, 2000);
  EXPECT_EQ(MTemp::Pipelines[kClass].GetCount(), 1);  // positions only
  MTemp::Close();
  // 1024 samples need no borrowed memory, even with a ramp, so the pool stays empty.
  Run(12, 0.0, 0.1, 0.0001, 1024);
  EXPECT_EQ(MTemp::Pipelines[kClass].GetCount(), 0);  // on the stack
  // The long block reads like its pieces.
  std::vector<float> pieces(2000);
  double phase = 0;
  for (int at = 0; at < 2000; at += 500) {
    // Each piece starts at the returned phase and at the amount the long ramp has reached: 0.1 +
    // 500 * 0.0001 = 0.15 for the second. The ramp ends near 0.3, below its limit.
    phase = MOscillatorTransformation::ProcessSamples(o.m_Interpolator, 12, pieces.data() + at, phase, 1.0 / 512,
                                                      0.1 + at * 0.0001, 0.0001, 500, 0);
  }
  for (int k = 0; k < 2000; ++k) ASSERT_NEAR(pieces[k], ramped[k], 1e-4) << k;
}

}  // namespace
