// Stored form of the shape generator: main settings, custom shape, step sequencer, advanced
// settings with the custom sample, harmonics and the harmonic generator.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MAudioBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"
#include "modulation/MOscillator.h"

namespace {

// Doubles closer than this to their default count as equal to it and are not written, so they load
// as exactly the default.
constexpr double kEqual = 1e-10;
// The most samples a stored custom sample's FLAC is decoded to: one more than a period, so
// that a longer stream is recognised without decoding all of it.
constexpr int kCustomSampleDecodeLimit = MOscillator::kTableSize + 1;
// The most bytes taken from a stored custom sample's value; a period of FLAC stays far below.
constexpr long long kCustomSampleByteLimit = 16LL << 20;

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(name); }

// A value equal to its default leaves no attribute, and a missing attribute loads as the default.
// Changing a default passed here therefore also changes what already stored data means.
void StoreBool(MXmlStore& store, const char* name, bool& value, bool defaultValue) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (value != defaultValue) item.SetAttribute(Key(name), MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  // GetAttribute takes no key: it follows a successful HasAttribute for the wanted name, so no
  // other lookup may come between the two.
  value = item.HasAttribute(Key(name)) ? item.GetAttribute().GetInt8() != 0 : defaultValue;
}

void StoreDouble(MXmlStore& store, const MStringAndHashT<24>& name, double& value, double defaultValue) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // A NaN fails this comparison, so it is never written and loads as the default.
    if (std::fabs(value - defaultValue) >= kEqual) item.SetAttribute(name, MVariant(value));
    return;
  }
  value = item.HasAttribute(name) ? item.GetAttribute().GetDouble() : defaultValue;
}
void StoreDouble(MXmlStore& store, const char* name, double& value, double defaultValue) {
  StoreDouble(store, Key(name), value, defaultValue);
}

void StoreInt(MXmlStore& store, const char* name, int32_t& value, int32_t defaultValue) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (value != defaultValue) item.SetAttribute(Key(name), MVariant(value));
    return;
  }
  value = item.HasAttribute(Key(name)) ? item.GetAttribute().GetInt32() : defaultValue;
}

// Always written; a missing key keeps the value.
void StoreDoubleKeep(MXmlStore& store, const char* name, double& value) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) item.SetAttribute(Key(name), MVariant(value));
  else if (item.HasAttribute(Key(name))) value = item.GetAttribute().GetDouble();
}

// Deletes a child that ended up with neither attributes nor children.
void DeleteIfEmpty(MXmlItem* item) {
  if (item && item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

// These four points have to agree with CreateDefaultCustomShape: Store writes no envelope for a
// shape matching them and calls that method when loading finds none.
bool IsDefaultCustomShape(const MEnvelope& envelope) {
  static constexpr double kPoints[4][2] = {{0, 0}, {0.25, 1}, {0.75, -1}, {1, 0}};
  if (envelope.GetCount() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    if (std::fabs(point.x - kPoints[i][0]) >= kEqual || std::fabs(point.y - kPoints[i][1]) >= kEqual) return false;
  }
  return true;
}

// count floats as one buffer value of child name (zlib-compressed), or read back: a missing
// value clears, a short one is completed with zeros. False when reading failed (what was
// read stays).
bool StoreFloatBuffer(MXmlItem& parent, bool saving, const char* name, float* values, int count) {
  if (saving) {
    // The size is in bytes, four for each float, so 100 harmonics make a value of 400 bytes before
    // compression.
    parent.GetSubItem(name)->SetValue(values, static_cast<long long>(count) * 4, 1);
    return true;
  }
  MXmlItem* child = parent.GetExistingSubItem(name);
  if (!child) {
    std::fill_n(values, count, 0.0f);
    return true;
  }
  try {
    child->GetValue(values, count * 4, 1, 2);
  } catch (MException&) {
    // The exception stops here so that one damaged array does not abort the whole load. Callers
    // use the result to skip the array that belongs with it.
    return false;
  }
  return true;
}

}  // namespace

// One method serves both directions, so names and defaults cannot drift apart between saving and
// loading. Loading first resets everything, because several settings keep their present value when
// their key is missing. Mode comes early since it selects the branch below.
void MOscillator::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  const bool saving = store.IsSaving();
  if (!saving) SetDefault(0);

  if (saving) {
    if (m_Mode != MOscillatorMode::Normal) {
      item.SetAttribute(Key("Mode"), MVariant(MKeywords::MOscillatorMode::GetText(m_Mode)));
    }
  } else if (item.HasAttribute(Key("Mode"))) {
    static MKeywordResolver<MOscillatorMode::Count, 2, int> resolver(MKeywords::MOscillatorMode::Names);
    const MStringT<60> text = item.GetAttribute().GetString();
    const int mode = text.IsEmpty() ? 0 : resolver.Get(text);
    // Empty text gives 0, and any result below 1 falls back to Normal, so m_Mode never becomes
    // negative.
    m_Mode = mode >= 1 ? mode : MOscillatorMode::Normal;
  }
  StoreBool(store, "Normalize", m_Normalize, true);
  StoreBool(store, "Invert", m_Invert, false);
  StoreBool(store, "InterpolateShapeChanges", m_InterpolateShapeChanges, true);
  StoreBool(store, "ShowHighlightPosition", ShowHighlightPosition, true);
  StoreBool(store, "Interpolate10", m_Interpolate10, true);
  StoreBool(store, "Assignable", m_Assignable, true);

  // Only the settings of the current mode's branch are stored. After loading, those of the other
  // branch hold what SetDefault left, and the mode has to be settled before this test.
  if (m_Mode == MOscillatorMode::Harmonics) {
    MXmlStore harmonics(store, item.GetSubItem("Harmonics"));
    StoreHarmonics(harmonics);
    StoreHarmonicGenerator(harmonics);
  } else {
    ParameterSetNormal& edited = m_EditedNormal;
    StoreDouble(store, "value", edited.m_Shape, 5);
    StoreDouble(store, "Smoothness", edited.m_Smoothness, 0);
    // Stored data may hold any number, so 1.7 becomes 1 and -0.2 becomes 0. Saving writes the
    // value as it stands.
    if (!saving) edited.m_Smoothness = std::clamp(edited.m_Smoothness, 0.0, 1.0);
    StoreDouble(store, "EnvelopeDepth", edited.m_EnvelopeDepth, 0);

    // Custom shape.
    if (saving) {
      if (!IsDefaultCustomShape(m_Normal.m_Envelope)) {
        MXmlStore envelope(store, item.GetSubItem("Envelope"));
        m_Normal.m_Envelope.Store(envelope, 1);
      }
    } else if (MXmlItem* child = item.GetExistingSubItem("Envelope")) {
      MXmlStore envelope(store, child);
      m_Normal.m_Envelope.Store(envelope, 1);
    } else {
      m_Normal.CreateDefaultCustomShape();
    }

    // Step sequencer.
    MXmlItem* stepItem = item.GetSubItem("Step");
    MXmlStore step(store, stepItem);
    StoreInt(step, "StepItemCount", m_Normal.m_StepItemCount, 8);
    // The step arrays hold 32 entries: a damaged count must not index past them.
    if (!saving) m_Normal.m_StepItemCount = std::clamp<int32_t>(m_Normal.m_StepItemCount, 0, kMaxSteps);
    StoreDouble(step, "StepDepth", edited.m_StepDepth, 0);
    StoreBool(step, "StepBaseLowest", m_Normal.m_StepBaseLowest, true);
    StoreInt(step, "StepQuantization", m_Normal.m_StepQuantization, 1);
    // Clamped for saving as well, since this count bounds the access to the step and type arrays
    // in both directions.
    const int count = std::clamp<int32_t>(m_Normal.m_StepItemCount, 0, kMaxSteps);
    // A freshly constructed parameter set supplies the built-in step pattern, both for the
    // comparison when saving and for the restore when loading.
    const ParameterSetNormal pattern;
    if (saving) {
      bool isPattern = true;
      for (int i = 0; i < kMaxSteps && isPattern; ++i) {
        // All kMaxSteps entries are compared, not just the count in use, because loading
        // STEPPRESET replaces the whole array.
        isPattern = std::fabs(edited.m_Steps[i] - pattern.m_Steps[i]) < kEqual;
      }
      // The mark goes on the main item, not on the Step child, so that child can stay empty and be
      // deleted below. Loading looks only for the attribute's presence and ignores its value.
      if (isPattern) item.SetAttribute(Key("STEPPRESET"), MVariant(int32_t{0}));
      else step.StoreArrayOfTypesWithCount(edited.m_Steps, count, "Item", 0, 1.0);
    } else if (item.HasAttribute(Key("STEPPRESET"))) {
      edited.m_Steps = pattern.m_Steps;
    } else {
      step.StoreArrayOfTypesWithCount(edited.m_Steps, count, "Item", 0, 1.0);
    }
    step.StoreArrayOfTypesWithCount(m_Normal.m_StepTypes, count, "Types", 0, int32_t{0});
    // GetSubItem was called whether or not there was anything to store, so a child left empty is
    // removed. This has to follow the last use of step, which works on that item.
    DeleteIfEmpty(stepItem);

    StoreAdvancedSettings(store);
  }

  m_PresetManager.m_State.Store(store);

  if (!saving) {
    // The sample's audio is not part of the stored form; only its path, analysis settings and
    // spectrum are. Audio left from before the load would not match them, so both buffers are
    // emptied.
    m_Harmonics.m_SampleBuffer.Clear();
    m_Harmonics.m_SamplePeriod.Clear();
    // Requests still pending are dropped before the loaded settings are put into use by the two
    // calls below.
    m_RegenerateHarmonics.store(false);
    m_UpdatePending.store(false);
    InitializeByEdited();
    Initialize();
  }
}

// Store calls this for every mode except Harmonics. The Operations child is fetched in any case
// and removed at the end if nothing was put into it.
void MOscillator::StoreAdvancedSettings(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  const bool saving = store.IsSaving();
  ParameterSetNormal& edited = m_EditedNormal;
  MXmlItem* operationsItem = item.GetSubItem("Operations");
  MXmlStore operations(store, operationsItem);
  StoreDouble(operations, "Phase", edited.m_Phase, 0);
  StoreDouble(operations, "Skew", edited.m_Skew, 0);
  StoreDouble(operations, "FullSkew", edited.m_FullSkew, 0);
  StoreDouble(operations, "Halve", edited.m_Halve, 0);
  StoreBool(operations, "PostEnable", edited.m_PostEnable, false);
  StoreBool(operations, "PostWrap", edited.m_PostWrap, false);
  StoreDouble(operations, "PostScale", edited.m_PostScale, 1);
  StoreDouble(operations, "PostAdd", edited.m_PostAdd, 0);
  StoreBool(operations, "TransformEnable", m_Normal.m_TransformEnable, false);
  StoreBool(operations, "AmplitudeTransformEnable", m_Normal.m_AmplitudeTransformEnable, false);
  // Names count harmonics from 2 while the arrays count from 0: n = 2 uses index 0, and the last,
  // n = kNormalHarmonics + 1, uses index kNormalHarmonics - 1.
  for (int n = 2; n <= kNormalHarmonics + 1; ++n) {
    StoreDouble(operations, MStringAndHashT<24>(MXmlStore::ElementKey("Harmonic", n)), edited.m_Harmonic[n - 2], 0);
    StoreDouble(operations, MStringAndHashT<24>(MXmlStore::ElementKey("HarmonicPhase", n)),
                edited.m_HarmonicPhase[n - 2], 0);
  }
  StoreDouble(operations, "Fundamental", m_Normal.m_Fundamental, 1);
  // The flag has been stored or loaded just above, so when loading this tests the new value. That
  // order is needed. The points of a disabled transform are not written.
  if (m_Normal.m_TransformEnable) {
    MXmlStore transform(operations, operationsItem->GetSubItem("Transform"));
    m_Normal.m_Transform.Store(transform, 1);
  }
  if (m_Normal.m_AmplitudeTransformEnable) {
    MXmlStore transform(operations, operationsItem->GetSubItem("AmplitudeTransform"));
    m_Normal.m_AmplitudeTransform.Store(transform, 1);
  }

  // The custom sample.
  if (saving) {
    if (m_Normal.m_SampleLoaded) {
      MXmlItem* sample = item.GetSubItem("CustomSample");
      // Depth is written whenever a sample is loaded, even at 0, because the loading side keeps
      // the present depth if the attribute is missing.
      sample->SetAttribute(Key("Depth"), MVariant(edited.m_SampleDepth));
      MAudioBuffer buffer;
      // The encoder needs a buffer with some sample rate, but loading checks only length and
      // channels, so 48000 has no effect on the restored period.
      buffer.Create(1, 48000.0, kTableSize, 0);
      std::memcpy(buffer.GetChannel(0), m_Normal.m_Sample, sizeof(m_Normal.m_Sample));
      MMemoryStream encoded;
      buffer.SaveFLAC(encoded);
      sample->SetValue(encoded.m_Data, encoded.GetSize(), 0);
      sample->SetAttribute(Key("flac"), MVariant(static_cast<int8_t>(1)));
    }
  } else if (MXmlItem* sample = item.GetExistingSubItem("CustomSample")) {
    // The flag depends on the child's presence alone. A stream of the wrong length still counts as
    // a loaded sample, but a silent one.
    m_Normal.m_SampleLoaded = true;
    if (sample->HasAttribute(Key("Depth"))) edited.m_SampleDepth = sample->GetAttribute().GetDouble();
    if (sample->HasAttribute(Key("flac"))) {
      MMemoryStream encoded;
      if (!sample->m_Value.IsEmpty()) {
        sample->m_Value.GetBuffer(encoded, 1, 1, kCustomSampleByteLimit);
        // GetBuffer has filled the stream, so it is rewound for the decoder to start at the first
        // byte.
        encoded.Seek(0, MStream::kSeekFromBeginning);
      }
      MAudioBuffer decoded;
      decoded.LoadFLAC(encoded, kCustomSampleDecodeLimit);
      // Only exactly one period is accepted. A stream of 9000 samples is cut off at 8193 and so
      // fails here, and one of 4096 fails as well; neither is resampled.
      if (decoded.GetLength() == kTableSize && decoded.GetChannelCount() >= 1) {
        std::memcpy(m_Normal.m_Sample, decoded.GetChannel(0), sizeof(m_Normal.m_Sample));
      } else {
        std::fill(std::begin(m_Normal.m_Sample), std::end(m_Normal.m_Sample), 0.0f);
      }
    } else {
      // Without the flac attribute the value holds the floats themselves, 8192 * 4 = 32768 bytes.
      sample->GetValue(m_Normal.m_Sample, static_cast<int>(sizeof(m_Normal.m_Sample)), 1, 2);
    }
  } else {
    m_Normal.m_SampleLoaded = false;
    edited.m_SampleDepth = 0;
  }

  InitializeByEditedNormal();
  // Comes last because the transforms above still fetch children of this item. Any such child
  // keeps it from being deleted.
  DeleteIfEmpty(operationsItem);
}

void MOscillator::StoreHarmonics(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  HarmonicState& h = m_Harmonics;
  ParameterSetHarmonics& edited = m_EditedHarmonics;
  if (store.IsSaving()) {
    const int count = std::clamp<int32_t>(h.m_HarmonicsCount, 0, kHarmonicCount);
    item.SetAttribute(Key("Count"), MVariant(h.m_HarmonicsCount));
    StoreFloatBuffer(item, true, "Magnitudes", edited.m_Magnitudes.begin(), count);
    StoreFloatBuffer(item, true, "Phases", edited.m_Phases.begin(), count);
  } else {
    if (item.HasAttribute(Key("Count"))) {
      // The count sets how many floats are read into the fixed arrays below, so it is limited
      // before use. A missing attribute keeps the present count.
      h.m_HarmonicsCount = std::clamp<int32_t>(item.GetAttribute().GetInt32(), 0, kHarmonicCount);
    }
    const int count = std::clamp<int32_t>(h.m_HarmonicsCount, 0, kHarmonicCount);
    // Loading accepts two forms and tells them apart by the Magnitudes child: whole buffers, or
    // separate elements named X and Y. Saving writes only the buffers.
    if (item.GetExistingSubItem("Magnitudes")) {
      // A value that fails to read keeps what came and skips the rest.
      if (StoreFloatBuffer(item, false, "Magnitudes", edited.m_Magnitudes.begin(), count)) {
        StoreFloatBuffer(item, false, "Phases", edited.m_Phases.begin(), count);
      }
    } else {
      store.StoreArrayOfTypesWithCount(edited.m_Magnitudes, count, "X", 0);
      store.StoreArrayOfTypesWithCount(edited.m_Phases, count, "Y", 0);
    }
  }
  InitializeByEditedHarmonics();
}

// Has to run after StoreHarmonics on the same item, because the length of the sample spectrum is
// taken from m_HarmonicsCount, which that method loads.
void MOscillator::StoreHarmonicGenerator(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  const bool saving = store.IsSaving();
  HarmonicState& h = m_Harmonics;
  ParameterSetHarmonics& edited = m_EditedHarmonics;
  // These values are always written. When a key is missing on loading, they stay as SetDefault
  // left them at the start of Store.
  StoreDoubleKeep(store, "Harmonicity", edited.m_Harmonicity);
  StoreDoubleKeep(store, "Slope", edited.m_Slope);
  StoreDoubleKeep(store, "Fullness", edited.m_Fullness);
  StoreDoubleKeep(store, "FundamentalMinimum", edited.m_FundamentalMinimum);
  StoreDoubleKeep(store, "SampleRatio", edited.m_SampleRatio);
  // The unsigned seed passes through a signed attribute without loss: the largest 64-bit value is
  // written as -1 and converts back to itself.
  if (saving) item.SetAttribute(Key("Seed"), MVariant(static_cast<long long>(h.m_Seed)));
  else if (item.HasAttribute(Key("Seed"))) h.m_Seed = static_cast<uint64_t>(item.GetAttribute().GetInt64());
  StoreDoubleKeep(store, "SamplePosition", h.m_SamplePosition);
  StoreDouble(store, "SampleAveraging", h.m_SampleAveraging, 1);
  using DetectionModes = MKeywords::MOscillator::MHarmonicDetectionMode;
  if (saving) {
    if (h.m_DetectionMode != 2) item.SetAttribute(Key("DetectionMode"), MVariant(DetectionModes::GetText(h.m_DetectionMode)));
  } else {
    int mode = -1;
    if (item.HasAttribute(Key("DetectionMode"))) {
      static MKeywordResolver<DetectionModes::KeywordCount, 2, int> resolver(DetectionModes::Names);
      const MStringT<60> text = item.GetAttribute().GetString();
      if (!text.IsEmpty()) mode = resolver.Get(text);
    }
    // Missing, empty or unresolved text selects 2, the one mode that saving leaves out. Unlike in
    // Store, 0 is a valid result here, so -1 marks the absence of a choice.
    h.m_DetectionMode = mode >= 0 ? mode : 2;
  }
  if (saving) item.SetAttribute(Key("SampleFilePath"), MVariant(h.m_SampleFilePath));
  else if (item.HasAttribute(Key("SampleFilePath"))) h.m_SampleFilePath = item.GetAttribute().GetString();
  if (saving) {
    if (h.m_SampleAvailable) item.SetAttribute(Key("SampleAvailable"), MVariant(static_cast<int8_t>(1)));
  } else {
    h.m_SampleAvailable = item.HasAttribute(Key("SampleAvailable")) && item.GetAttribute().GetInt8() != 0;
  }
  // When loading, the flag was read just above. The spectrum is stored with the settings, so it
  // comes back without the audio file. If the magnitudes fail to read, the phases are skipped.
  if (h.m_SampleAvailable) {
    const int count = std::clamp<int32_t>(h.m_HarmonicsCount, 0, kHarmonicCount);
    if (StoreFloatBuffer(item, saving, "SampleMagnitudes", h.m_SampleMagnitudes, count)) {
      StoreFloatBuffer(item, saving, "SamplePhases", h.m_SamplePhases, count);
    }
  }
  // The dot is simply part of the attribute name: these values sit on the same item, not in a
  // child.
  StoreDouble(store, "PostProcess.Sharpen", edited.m_Sharpen, 0);
  StoreDouble(store, "PostProcess.Noise", edited.m_Noise, 0);
  StoreDouble(store, "PostProcess.Clean", edited.m_Clean, 0);
  StoreDouble(store, "PostProcess.Compress", edited.m_Compress, 0);
  StoreDouble(store, "PostProcess.Harmonize", edited.m_Harmonize, 0);
  InitializeByEditedHarmonics();
}

// The base class writes its part first. If it returns false, none of the generator's settings are
// added to the item.
bool MOscillator::SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize, const MStringT<60>& name) {
  if (!MPresetBase::SavePreset(item, flags, owner, randomize, name)) return false;
  MXmlStore store(MXmlStore::kSave, &item);
  Store(store);
  return true;
}

// Loading through Store starts from the defaults, so a preset replaces the settings of its mode
// instead of merging with them. Nothing is caught here, so an exception from Store reaches the
// caller and true means that it ran to its end.
bool MOscillator::LoadPreset(MXmlItem& item, MControl*) {
  MXmlStore store(0, &item);
  Store(store);
  return true;
}
