/*
 * Detects pitch in audio blocks and shows it as a tuner display with its own settings window.
 * MTuner turns one detected pitch into a note and a deviation in semitones, while MPolyTuner
 * matches spectral peaks against the harmonics of each configured string. Audio enters through
 * MPolyTunerViewWithProcessors::Process, which only tries the locks, and the paint code takes
 * copies of the results under a lock. View, window and processors share one settings object, but
 * the processors also keep values derived from it. The window's callbacks therefore call
 * ApplySettings, Initialize or UpdateFrequencies to renew those.
 */
#include "gui/meters/MTuner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "graphics/MDrawer.h"
#include "gui/widgets/MButton.h"
#include "gui/values/MControlValue.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/layout/MSpacer.h"
#include "gui/widgets/MStatic.h"
#include "gui/values/MSwitcher.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/values/MValueButton.h"
#include "gui/core/MWindowsModule.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "params/MValueEnum.h"
#include "params/MValueMIDINote.h"
#include "presets/MPresetManager.h"
#include "styles/MStyle.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"

namespace {

// Stored trees are outside input: each reader accepts any attribute value and never throws.
// Keys are texts that own their characters or literals (a text over a borrowed buffer
// would outlive it in the item).
using Key = const MStringT<60>&;
// Returns null when the attribute is missing, which the readers below turn into their standard
// value.
const MAttribute* Find(MXmlStore& store, Key key) { return store.m_Item->FindAttribute(MStringAndHashT<24>{key}); }
void Put(MXmlStore& store, Key key, const MVariant& value) {
  store.m_Item->SetAttribute(MStringAndHashT<24>{key}, value);
}

void StoreDouble(MXmlStore& store, Key key, double& value, double standard) {
  if (store.IsSaving()) {
    // The negated comparison also holds for NaN, so such a value counts as different and is
    // written.
    if (!(std::fabs(value - standard) < 1e-10)) Put(store, key, MVariant(value));
    return;
  }
  const MAttribute* a = Find(store, key);
  value = a ? a->m_Value.GetDouble() : standard;
}

// Written when it differs from the default of a new object; read as standard when missing.
void StoreBool(MXmlStore& store, Key key, bool& value, bool written, bool standard) {
  if (store.IsSaving()) {
    // The argument named written is the one state that gets saved. TunerEnabled passes false here
    // and true as standard, so only a disabled tuner leaves an attribute and a missing one reads
    // as enabled.
    if (value == written) Put(store, key, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  const MAttribute* a = Find(store, key);
  value = a ? a->m_Value.GetInt8() != 0 : standard;
}

void StoreInt(MXmlStore& store, Key key, int& value, int standard) {
  if (store.IsSaving()) {
    if (value != standard) Put(store, key, MVariant(static_cast<int32_t>(value)));
    return;
  }
  const MAttribute* a = Find(store, key);
  value = a ? a->m_Value.GetInt32() : standard;
}

// The smallest power of two >= c (c itself below 3), or its half when that is nearer (a tie
// takes the half).
int NearestPowerOfTwo(long c) {
  // For 1500 the loop stops at 2048, which is 548 away, while 1024 is 476 away and wins. For 1600
  // the distances are 448 and 576, so 2048 stays. An input of 0 gives 0.
  long p = c < 3 ? c : 1;
  if (c >= 3)
    while (p < c) p *= 2;
  return static_cast<int>(std::labs(p - c) < std::labs(p / 2 - c) ? p : p / 2);
}

}  // namespace

// Entries are MIDI note numbers, and -1 marks a slot without a string. The six notes from 40 to 64
// are the open strings of a guitar in standard tuning.
const int MTunerSettings::NotesDefault[kStrings] = {-1, 40, 45, 50, 55, 59, 64, -1};

MTunerSettings::MTunerSettings() { std::copy(NotesDefault, NotesDefault + kStrings, Notes); }

// Copies field by field, so a new setting has to be added here as well as in Store, or a copy
// silently keeps its old value.
void MTunerSettings::CopyValues(const MTunerSettings& o) {
  BaseFrequency = o.BaseFrequency;
  HighAccuracy = o.HighAccuracy;
  MinFrequency = o.MinFrequency;
  MaxFrequency = o.MaxFrequency;
  Stabilization = o.Stabilization;
  PitchDetectionMode = o.PitchDetectionMode;
  std::copy(o.Notes, o.Notes + kStrings, Notes);
  LevelThreshold = o.LevelThreshold;
  MinAverageLevel = o.MinAverageLevel;
  HarmonicCount = o.HarmonicCount;
  MaxHarmonicDeviation = o.MaxHarmonicDeviation;
  TunerEnabled = o.TunerEnabled;
  PolyTunerEnabled = o.PolyTunerEnabled;
}

// The upper limit protects the fixed arrays of kMaxHarmonics elements in MPolyTuner::ProcessFFT,
// and the lower one guarantees a valid index for the reference harmonic there.
int MTunerSettings::GetHarmonicCount() const { return std::clamp(HarmonicCount, 1, kMaxHarmonics); }

int MPitchDetectionModeParse(const MStringT<60>& text) {
  if (text.IsEmpty()) return 0;
  // A negative parse result falls back to mode 0, so the returned value is never below zero.
  return std::max(MKeywords::MPitchDetectionMode::ParseString(text), 0);
}

void MTunerSettings::Store(MXmlStore& store) {
  StoreDouble(store, MStringT<60>("BaseFrequency"), BaseFrequency, 440);
  StoreBool(store, MStringT<60>("HighAccuracy"), HighAccuracy, true, false);
  StoreDouble(store, MStringT<60>("MinFrequency"), MinFrequency, 20);
  StoreDouble(store, MStringT<60>("MaxFrequency"), MaxFrequency, 1000);
  StoreDouble(store, MStringT<60>("Stabilization"), Stabilization, 0.1);
  if (store.IsSaving()) {
    // The mode is saved by name and, unlike the other settings, even at its default. The clamp
    // keeps an out-of-range number from indexing past Names.
    const int mode = std::clamp(PitchDetectionMode, 0, MPitchDetectionMode::Count - 1);
    Put(store, MStringT<60>("PitchDetectionMode"), MVariant(MStringT<60>(MPitchDetectionMode::Names[mode])));
  } else {
    const MAttribute* a = Find(store, MStringT<60>("PitchDetectionMode"));
    PitchDetectionMode = a ? MPitchDetectionModeParse(a->m_Value.GetString()) : 0;
  }
  // Each string has its own key and its own default, so only the changed notes are written.
  for (int i = 0; i < kStrings; ++i) {
    StoreInt(store, MXmlStore::ElementKey(MStringT<60>("Note"), i), Notes[i], NotesDefault[i]);
  }
  StoreDouble(store, MStringT<60>("LevelThreshold"), LevelThreshold, 0.0316227766016838);
  StoreDouble(store, MStringT<60>("MinAverageLevel"), MinAverageLevel, 0.01);
  StoreInt(store, MStringT<60>("HarmonicCount"), HarmonicCount, 4);
  StoreDouble(store, MStringT<60>("MaxHarmonicDeviation"), MaxHarmonicDeviation, 0.05);
  StoreBool(store, MStringT<60>("TunerEnabled"), TunerEnabled, false, true);
  StoreBool(store, MStringT<60>("PolyTunerEnabled"), PolyTunerEnabled, false, true);
}

MTuner::MTuner() {
  MAudioFFTReader::m_Overlap = 0.8;
  m_LevelThreshold = 0.001;
  // Equal to the value Store falls back to for Stabilization, so ApplySettings skips
  // UpdateStabilization until that setting differs.
  m_StabilizationTime = 0.1;
  m_Speed = 0.75;
  m_Harmonics = 8;
}

void MTuner::Initialize(double sampleRate) {
  MLockerT<1> locker(m_Lock);
  // Written as a negation so that NaN is rejected together with rates below 1. The earlier frame
  // size and rate then stay in force.
  if (!(sampleRate >= 1)) return;
  const double base = Settings().HighAccuracy ? 4096 : 16384;
  // The factor is 1 / 48000, so the base counts samples at 48 kHz and the frame lasts about as
  // long at other rates. With base 4096, a rate of 44100 gives 3763, which rounds to 4096, and
  // 96000 gives 8192.
  const int n = NearestPowerOfTwo(std::lrint(sampleRate * 2.0833333333333333e-05 * base));
  MAudioFFTReader::m_FrameSize = n;
  MPitchFFTBase::m_SampleRate = sampleRate;
  // Sizes the reader, initialises the analysis with the reader's overlap and the rate, and
  // discards the partial frame.
  Actualise();
}

void MTuner::ApplySettings() {
  MLockerT<1> locker(m_Lock);
  const MTunerSettings& s = Settings();
  m_MinimumFrequency = s.MinFrequency;
  m_MaximumFrequency = s.MaxFrequency;
  // Runs after both limits are written, so it works from the new pair.
  UpdateFrequencyRange();
  // The stabilization is rebuilt only when its time has really changed, so changing another
  // setting leaves it alone.
  if (!(std::fabs(s.Stabilization - m_StabilizationTime) < 1e-10)) {
    m_StabilizationTime = s.Stabilization;
    UpdateStabilization();
  }
  // The detection code gets a valid mode even if the settings hold a number outside the list.
  m_Method = std::clamp(s.PitchDetectionMode, 0, MPitchDetectionMode::Count - 1);
}

// Takes the lock only long enough to copy the pitch, because the audio thread skips a block
// whenever it finds the lock held. On a false return the note and deviation are left untouched,
// while frequency is already set.
bool MTuner::GetState(double& frequency, double& deviation, MStringT<60>& note) {
  double f;
  {
    MLockerT<1> locker(m_Lock);
    f = m_Pitch;
  }
  frequency = f;
  if (!(f > 0)) return false;
  // Converts to semitones: the factor is 12 / ln 2, and 1269 is MIDI note 69 raised by 100 octaves
  // so that ordinary inputs stay positive. With a base of 440, an input of 446 Hz gives about
  // 1269.23, hence index 1269 and a deviation of 0.23. Index 1269 is octave 105 - 101 = 4 and
  // pitch class 9.
  const double x = std::log(f / Settings().BaseFrequency) * 17.31234049066756 + 1269;
  // A base of 0, a negative or absurd one: no note to name.
  if (!std::isfinite(x) || std::fabs(x) > 1e15) return false;
  // Rounding to the nearest note keeps the deviation between -0.5 and 0.5 semitones.
  const double rounded = std::nearbyint(x);  // ties to even
  const long long i = static_cast<long long>(rounded);
  deviation = x - rounded;
  // Floor division: an index below 0 (a base far above the input) still names a note.
  const long long octave = (i >= 0 ? i / 12 : -((-i + 11) / 12)) - 101;
  // The remainder of a negative index is negative in C++, so 12 is added before the second modulo:
  // -1 becomes 11.
  const long long pitchClass = ((i % 12) + 12) % 12;
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld", MNoteNames[pitchClass], octave);
  note = MStringT<60>(text);
  return true;
}

MPolyTuner::MPolyTuner() {
  // The same overlap is passed to m_Analysis in Initialize, and the two have to agree because the
  // analysis works on the frames cut with this one.
  m_Overlap = 0.875;
  vDSP_vclrD(m_StableDeviation, 1, kStrings);
  vDSP_vclrD(m_LastDeviation, 1, kStrings);
  std::fill(m_Detected, m_Detected + kStrings, false);
  UpdateFrequencies();
}

void MPolyTuner::UpdateFrequencies() {
  // The settings window changes notes while the frames run on the audio thread, which only
  // tries this lock: waiting here costs at most one frame's detection.
  MLockerT<1> locker(m_Lock);
  const MTunerSettings& s = Settings();
  for (int t = 0; t < kStrings; ++t) {
    const int note = s.Notes[t];
    // Note 69 gives the base frequency itself, and note 40 with a base of 440 gives about 82.41
    // Hz. An unused slot gets -1, which ProcessFFT skips because it is not above zero.
    m_TargetFrequency[t] = note < 0 ? -1.0 : s.BaseFrequency * std::exp2((note - 69) / 12.0);
  }
  TakeDetectionSettings();
}

// Copies the settings into members so that ProcessFFT works from values that change only here.
// Both callers hold m_Lock.
void MPolyTuner::TakeDetectionSettings() {
  const MTunerSettings& s = Settings();
  m_HarmonicCount = s.GetHarmonicCount();
  m_LevelThreshold = s.LevelThreshold;
  m_MinAverageLevel = s.MinAverageLevel;
  m_MaxHarmonicDeviation = s.MaxHarmonicDeviation;
}

void MPolyTuner::ReadResults(bool (&detected)[kStrings], double (&deviation)[kStrings]) {
  // Flags and deviations are copied under one lock, so they belong to the same state of the
  // detector.
  MLockerT<1> locker(m_Lock);
  std::copy(m_Detected, m_Detected + kStrings, detected);
  std::copy(m_StableDeviation, m_StableDeviation + kStrings, deviation);
}

void MPolyTuner::Initialize(double sampleRate) {
  MLockerT<1> locker(m_Lock);
  TakeDetectionSettings();
  m_SampleRate = sampleRate;
  // The factor equals 16384 / 48000, a frame of about a third of a second. A rate of 44100 gives
  // 15053, which rounds to 16384, and 96000 gives 32768. A rate below 1 or NaN gives an empty
  // frame, which ProcessFFT turns away.
  int n = sampleRate >= 1 ? NearestPowerOfTwo(std::lrint(0.3413333333333333 * sampleRate)) : 0;
  if (n < 16) n = 0;  // too short to hold a string's harmonics
  if (n != m_FrameSize) m_FrameSize = n;
  Actualise();
  Reset();
  // The range and the product stages are set before the analysis is initialised with them.
  m_Analysis.m_MinimumFrequency = 20;
  m_Analysis.m_MaximumFrequency = 20000;
  m_Analysis.m_ProductStages = 0;
  m_Analysis.Initialize(0.875, sampleRate >= 1 ? sampleRate : 0, n);
  // Allocated here for the largest possible peak list, so ProcessFFT needs no allocation on the
  // audio thread.
  m_Peaks.assign(static_cast<size_t>(n / 2 + 1), 0);
}

namespace {

// One spectral peak, with its level relative to the loudest peak of the frame. The used flag is
// set once a detected string has claimed the peak.
struct Candidate {
  double frequency;
  double level;
  bool used;
};

// The candidate nearest to e, a used one counting double; the earliest on a tie. Same result
// as a scan from the first candidate that ends after the first one above e: with ascending
// frequencies, the candidates far enough below the last one at or under e cannot win and
// are skipped through binary searches.
int Nearest(const Candidate* c, int n, double e, bool sorted) {
  int begin = 0, end = n;
  if (sorted) {
    // j: the last candidate at or below e (-1: none).
    int lo = 0, hi = n;
    // Finds the first candidate above e, and the one before it is j.
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (c[mid].frequency > e) hi = mid;
      else lo = mid + 1;
    }
    const int j = lo - 1;
    // The range ends just after the first candidate above e, as the plain scan does.
    end = std::min(j + 2, n);
    if (j > 0) {
      // Its measure is at most twice its distance; anything further than that is worse.
      const double bound = 2 * std::fabs(c[j].frequency - e);
      lo = 0, hi = j;
      // Distances shrink towards j, so a binary search finds the first candidate within the bound.
      // With 100, 200 and 300 and e = 290, j is 200 and the bound is 180. Candidate 100 is 190
      // away and skipped, and 300 wins.
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (std::fabs(c[mid].frequency - e) > bound) lo = mid + 1;
        else hi = mid;
      }
      begin = lo;
    }
  }
  int best = -1;
  double bestMeasure = 0;
  for (int i = begin; i < end; ++i) {
    double m = std::fabs(c[i].frequency - e);
    // Doubling makes a claimed peak less attractive without excluding it. For e = 200, a used peak
    // at 196 measures 8 and loses to a free one at 206, which measures 6.
    if (c[i].used) m *= 2;
    if (best < 0 || m < bestMeasure) {
      best = i;
      bestMeasure = m;
    }
    if (c[i].frequency > e) break;
  }
  // The result is -1 only for an empty list, which ProcessFFT rules out before calling.
  return best;
}

}  // namespace

// Collects the strong peaks of a frame, then looks for each string's harmonic series among them in
// slot order. Results go to m_Detected and m_StableDeviation.
void MPolyTuner::ProcessFFT(int frameSize, float* spectrum) {
  // A frame of another size than the analysis was initialised for would not match its buffers, so
  // it is dropped and the earlier results stay.
  if (frameSize != m_Analysis.m_FrameSize || frameSize < 16) return;
  const int h = m_HarmonicCount;
  const int bins = frameSize / 2;
  m_Analysis.ProcessFFTBinAnalysis(spectrum, 1, bins);
  const float* magnitude = m_Analysis.m_Magnitudes.data();
  const int peaks = MSpectralUtils::DetectPeaks(magnitude, bins, m_Peaks.data(), nullptr, bins);
  float loudest = 0;
  for (int p = 0; p < peaks; ++p) loudest = std::max(loudest, magnitude[m_Peaks[p]]);
  Candidate c[kMaxCandidates];
  int n = 0;
  // A frame whose loudest peak is below 10 yields no candidates, so it ends in the branch that
  // clears all detections.
  if (peaks > 0 && loudest >= 10) {
    const double threshold = m_LevelThreshold * loudest;
    for (int p = 0; p < peaks && n < kMaxCandidates; ++p) {
      const int bin = m_Peaks[p];
      if (!(magnitude[bin] >= threshold)) continue;
      // Levels are divided by the loudest peak, so they are at most 1 and do not depend on the
      // input volume. The floor keeps them above zero.
      c[n++] = {m_Analysis.m_Frequencies[bin], std::max(double(magnitude[bin]) / loudest, 1e-10), false};
    }
  }
  // With fewer candidates than harmonics no string is tried. As h is at least 1, every later call
  // of Nearest has a candidate to return.
  if (n < h || n == 0) {
    std::fill(m_Detected, m_Detected + kStrings, false);
    return;
  }
  bool sorted = !m_PlainScans;
  // Ascending peak bins need not have ascending estimated frequencies, so the order is checked
  // before the binary searches rely on it.
  for (int i = 1; i < n && sorted; ++i) sorted = c[i - 1].frequency <= c[i].frequency;
  // Comparing the level sum with h times the minimum tests the average level without a division.
  const double minimumLevelSum = h * m_MinAverageLevel;
  int harmonic[MTunerSettings::kMaxHarmonics];
  int winner[MTunerSettings::kMaxHarmonics];
  for (int t = 0; t < kStrings; ++t) {
    const double f = m_TargetFrequency[t];
    if (!(f > 0)) continue;
    // The first three slots are located by their fundamental, the others by their highest
    // harmonic, where one bin is a smaller part of the frequency and the pitch is resolved more
    // finely.
    const int reference = t < 3 ? 1 : h;
    // The window reaches one semitone to either side. For note 50 at 146.83 Hz and four harmonics
    // the reference is 587.3 Hz, so peaks from about 554.4 up to 622.3 Hz are tried.
    const double low = reference * f * 0.943874313, high = reference * f * 1.059463094;
    int start = 0;
    // Skips the candidates below the window, which an unsorted list has to step over one by one.
    if (sorted) {
      int lo = 0, hi = n;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (c[mid].frequency < low) lo = mid + 1;
        else hi = mid;
      }
      start = lo;
    }
    bool found = false;
    // The first pass accepts only free peaks as the reference. The second also allows claimed
    // ones, so that strings sharing a partial can still be found.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      double bestSum = 1.7e308;
      for (int r = start; r < n; ++r) {
        if (pass == 0 && c[r].used) continue;
        const double p = c[r].frequency;
        if (p < low) continue;
        if (p >= high) break;
        harmonic[reference - 1] = r;
        double levelSum = c[r].level, deviationSum = 0;
        bool failed = false;
        for (int k = 1; k <= h && !failed; ++k) {
          if (k == reference) continue;
          // Derives each harmonic from the measured peak, not from the target, so a detuned string
          // is still matched. A fourth harmonic at 588 Hz expects the fundamental at 147 Hz.
          const double e = k * p / reference;
          const int nearest = Nearest(c, n, e, sorted);
          const double d = std::fabs(c[nearest].frequency - e);
          // One harmonic outside the relative tolerance rejects this reference: at 0.05, a peak
          // for 147 Hz has to lie less than 7.35 Hz away. The negation also rejects NaN.
          if (!(d < m_MaxHarmonicDeviation * e)) {
            failed = true;
            break;
          }
          harmonic[k - 1] = nearest;
          deviationSum += d / e;
          levelSum += c[nearest].level;
        }
        // Among the references that are loud enough, the one with the smallest summed relative
        // deviation wins, and its peaks are kept in winner because harmonic is overwritten by the
        // next try.
        if (!failed && levelSum >= minimumLevelSum && deviationSum < bestSum) {
          bestSum = deviationSum;
          std::copy(harmonic, harmonic + h, winner);
          found = true;
        }
      }
    }
    m_Detected[t] = found;
    if (!found) continue;
    double deviation[MTunerSettings::kMaxHarmonics];
    // Dividing each peak by its harmonic number gives h separate estimates of the fundamental.
    for (int k = 1; k <= h; ++k) deviation[k - 1] = c[winner[k - 1]].frequency / k;
    const double inverse = 1 / f, log2e = 1.4426950408889634, twelve = 12;
    const int count = h;
    // The four vector steps compute 12 * log2(estimate / f) in place, the deviation in semitones.
    // An estimate of 83 Hz for a target of 82.41 Hz gives about 0.12.
    vDSP_vsmulD(deviation, 1, &inverse, deviation, 1, vDSP_Length(h));
    vvlog(deviation, deviation, &count);
    vDSP_vsmulD(deviation, 1, &log2e, deviation, 1, vDSP_Length(h));
    vDSP_vsmulD(deviation, 1, &twelve, deviation, 1, vDSP_Length(h));
    // At most twelve values: an insertion sort in place (std::stable_sort may allocate).
    for (int i = 1; i < h; ++i)
      for (int j = i; j > 0 && deviation[j] < deviation[j - 1]; --j) std::swap(deviation[j], deviation[j - 1]);
    // Taking the median keeps one badly measured harmonic from shifting the reading. With an even
    // count it is the upper of the two middle values: index 2 of four.
    const double d = deviation[h / 2];
    // A reading is shown only when it lies within 0.1 semitones of the previous one. After 0.30, a
    // reading of 0.35 is taken, while 0.55 leaves the shown value alone. It is still remembered
    // below, so a second reading near 0.55 gets through.
    if (std::fabs(d - m_LastDeviation[t]) < 0.1) m_StableDeviation[t] = d;
    m_LastDeviation[t] = d;
    // Claimed peaks become less attractive to the strings that follow, so the slot order affects
    // the result.
    for (int k = 0; k < h; ++k) c[winner[k]].used = true;
  }
}

void MPolyTunerViewWithProcessors::Process(float* samples, int count) {
  if (!samples || count <= 0) return;
  // The GUI may flip the switches while blocks run.
  const bool mono = MRelaxedLoad(Settings().TunerEnabled);
  const bool poly = MRelaxedLoad(Settings().PolyTunerEnabled) || ((MRelaxedLoad(m_ViewFlags) & kPolyTunerOff) && mono);
  if (mono) {
    // The audio thread must not wait for the GUI, so this block is skipped for the detector when
    // the lock is taken.
    MTryLocker locker(m_Tuner.m_Lock);
    if (locker.IsHeld()) m_Tuner.Process(samples, count);
  }
  if (poly) {
    // The polyphonic detector has its own lock, so a busy monophonic one does not cost it the
    // block.
    MTryLocker locker(m_PolyLock);
    if (locker.IsHeld()) m_PolyTuner.Process(samples, count);
  }
}

// ---- The view -----------------------------------------------------------------------------------

namespace {

const MColor kFlat(127, 64, 64, 255);
const MColor kSharp(63, 100, 127, 255);
const MColor kInTune(63, 127, 75, 255);

// Text flags: centred both ways on one line; centred both ways with wrapping.
constexpr MSet<char> kOneLine{0, 3, 4};
constexpr MSet<char> kWrapped{0, 3};

MColor WithAlpha(MColor c, int alpha) {
  c.a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
  return c;
}

// An 8-bit alpha scaled by factor: ((alpha + 1) x factor) >> 8.
int Scaled(int alpha, int factor) { return ((alpha + 1) * factor) >> 8; }

// The window root of the view's GUI module, under which windows live.
MControl& ModuleRootOf(MControl& view) {
  // Climbs to the topmost control. If that is not itself a module root but belongs to a module,
  // the module's root control is used instead.
  MControl* top = &view;
  while (top->GetParent()) top = top->GetParent();
  if (top->HasControlFlag(MControlFlag::kModuleRoot) || !top->m_Module) return *top;
  return top->m_Module->GetRootControl();
}

}  // namespace

MPolyTunerView::MPolyTunerView(MControl& parent, const MStringT<60>& id, MPolyTuner* poly, MTuner* mono)
    : MControl(parent, id), m_Tuner(mono), m_Poly(poly) {
  Construct();
  LinkSettings();
}

// Leaves the settings unlinked for a derived class whose processors are its own members: they are
// not yet constructed while this base constructor runs, so assigning to them here would be too
// early.
MPolyTunerView::MPolyTunerView(MControl* parent, const MStringT<60>& id, MPolyTuner* poly, MTuner* mono, NoLink)
    : MControl(parent, id), m_Tuner(mono), m_Poly(poly) {
  Construct();
}

void MPolyTunerView::Construct() {
  m_ControlType = MControlType::Display;
  m_MinimalClientSize = MVector2DT<int>(300, 100);
  SetFont(MStdFont::Large1);
}

MPolyTunerView::~MPolyTunerView() {
  // The window's destructor clears m_SettingsWindow through its view pointer. Both pointers are
  // cut first, so deleting the window does not reach back into a view that is being destroyed.
  MTunerSettingsEditor* window = m_SettingsWindow;
  m_SettingsWindow = nullptr;
  if (window) {
    window->m_View = nullptr;
    delete window;
  }
}

// Points both processors at the view's own settings object, so an edit in the window is visible to
// them without a copy. Values they derive from it still need their update calls.
void MPolyTunerView::LinkSettings() {
  using Storage = MTypeStorage<MTunerSettings, MTunerSettings const&>;
  if (m_Tuner) m_Tuner->m_Settings = Storage(m_Settings.GetPointer());
  if (m_Poly) m_Poly->m_Settings = Storage(m_Settings.GetPointer());
}

bool MPolyTunerView::IsTunerEnabled() const {
  const MTunerSettings& s = *m_Settings.GetPointer();
  // With both processors present, the monophonic switch decides for the whole view.
  return m_Tuner ? s.TunerEnabled : s.PolyTunerEnabled;
}

void MPolyTunerView::Actualise() {
  if (IsTunerEnabled()) Invalidate();
}

int MPolyTunerView::Event(const MSystemEventParams& params) {
  using E = MSystemEventParams;
  const bool command = (params.m_KeyState & E::kCommandKey) != 0;
  // Tested before the plain press, because a press with the command key would otherwise also match
  // the toggle below.
  if (params.m_Kind == E::kRightButtonDown || (params.m_Kind == E::kButtonPress && command)) {
    // The window is created on first use and then shown again. Its destructor resets the pointer,
    // so a destroyed window is created anew.
    if (!m_SettingsWindow) m_SettingsWindow = new MTunerSettingsEditor(*this);
    m_SettingsWindow->Show();
    return 1;
  }
  if (params.m_Kind == E::kButtonPress || params.m_Kind == E::kLeftDoubleClick) {
    MTunerSettings& s = Settings();
    bool& on = m_Tuner ? s.TunerEnabled : s.PolyTunerEnabled;
    // The audio thread reads the switches while blocks run.
    MRelaxedStore(on, !MRelaxedLoad(on));
    Invalidate();
    return 1;
  }
  return MControl::Event(params);
}

bool MPolyTunerView::LoadFace(MFont& font, double height) {
  // A view too small for a pixel of text shows none.
  if (height == 0) return false;
  MFontStyle style;
  style.m_Face = MStringT<60>("Roboto");
  style.m_Height = height;
  try {
    font.Load(style);
  } catch (const MException&) {
    // A font that fails to load only costs the text. The exception must not leave the paint
    // routine.
    return false;
  }
  font.m_AllCapitals = 1;
  return font.HasProcessor();
}

void MPolyTunerView::Paint(MDrawer& drawer) {
  const MRectT<int> client = m_ClientRect;
  // Client rectangles include their right and bottom edges, so equal edges still mean one pixel
  // and only smaller ones are empty.
  if (client.right < client.left || client.bottom < client.top) return;
  const MColor text = drawer.GetColor(MStdColor::Shape);
  if (!IsTunerEnabled()) {
    const char* message = m_Tuner && m_Poly ? "Disabled" : m_Poly ? "PolyTuner Disabled" : "Tuner Disabled";
    if (MFont* font = drawer.GetFont(MStdFont::Normal))
      drawer.AlignedTextOut(*font, client, MStringT<60>(message), kOneLine, WithAlpha(text, Scaled(text.a, 80)),
                            MColorOp::AlphaBlend);
    return;
  }
  if (m_Poly && !(m_ViewFlags & kMonophonicOnly)) {
    // The frames write the results on the audio thread: one consistent copy for the paint.
    bool found[MPolyTuner::kStrings];
    double deviation[MPolyTuner::kStrings];
    m_Poly->ReadResults(found, deviation);
    int used = 0, detected = 0;
    for (int t = 0; t < MPolyTuner::kStrings; ++t) {
      // Unused slots are left out of both counts, whatever their detection flag says.
      if (Settings().Notes[t] < 0) continue;
      ++used;
      if (found[t]) ++detected;
    }
    // In automatic mode, too few detected strings let control fall through to the monophonic
    // reading below.
    if (!((m_ViewFlags & kAutomatic) && m_Tuner && detected < kAutomaticStrings)) {
      // PaintStrings divides by the number of used strings, so it must not be called with none.
      if (used > 0) PaintStrings(drawer, client, text, found, deviation);
      return;
    }
  }
  if (m_Tuner) PaintReading(drawer, client, text);
}

void MPolyTunerView::PaintStrings(MDrawer& drawer, const MRectT<int>& client, MColor text, const bool* detected,
                                  const double* deviation) {
  const MTunerSettings& s = Settings();
  int n = 0;
  for (int note : s.Notes) n += note >= 0;
  const int L = client.left, T = client.top, R = client.right, B = client.bottom;
  // Each row's text takes 80 percent of the row height. The height is passed as a negative number,
  // and zero makes LoadFace refuse.
  const bool haveFont = LoadFace(m_StringFont, -std::lrint(((B - T + 1) / n) * 0.8));
  const int lw = haveFont ? m_StringFont.GetTextWidth(MStringT<60>("XX")) : 0;
  MStyle* style = GetStyleForWindow();
  const int m = style ? style->ConvertStandardX(2) : 2;
  int pos = B, remaining = B - T + 1, rows = n;
  for (int t = 0; t < MPolyTuner::kStrings; ++t) {
    if (s.Notes[t] < 0) continue;
    // Dividing what remains by the rows left spreads the rounding: 100 pixels over 6 rows give 16,
    // 16, 17, 17, 17 and 17. Rows are stacked from the bottom up, so the first used slot is the
    // lowest.
    const int h = remaining / rows;
    const MRectT<int> row(L, pos - h + m, R, pos - m);
    pos -= h;
    remaining -= h;
    --rows;
    const MStringT<60> label = MNoteToString(s.Notes[t]);
    if (!detected[t]) {
      if (haveFont) drawer.AlignedTextOut(m_StringFont, row, label, kOneLine, WithAlpha(text, Scaled(text.a, 30)), MColorOp::AlphaBlend);
      continue;
    }
    MColor hsv(0, 0, 0, 255);
    hsv.SetHSV(static_cast<unsigned char>((255 - 47 * t) & 255), 128, 128);
    const MColor colour = WithAlpha(drawer.AdjustColor(hsv), 255);
    const double d = deviation[t];
    if (std::fabs(d) >= 0.01) {
      // The bar is full at a quarter of a semitone. A deviation of -0.1 gives M = -0.4, so the bar
      // covers 40 percent of the space left of the label.
      const double M = std::clamp(4 * d, -1.0, 1.0);
      if (M < 0) {
        const int xl = (L + R - lw) / 2;
        const int length = static_cast<int>(std::lrint(-M * (xl - L + 1)));
        if (length > 0) drawer.FillRectangle(MRectT<int>(xl - length + 1, row.top, xl, row.bottom), colour, MColorOp::AlphaBlend);
      } else {
        const int xr = (L + R + lw) / 2;
        const int length = static_cast<int>(std::lrint(M * (R - xr + 1)));
        if (length > 0) drawer.FillRectangle(MRectT<int>(xr, row.top, xr + length - 1, row.bottom), colour, MColorOp::AlphaBlend);
      }
    }
    if (haveFont) drawer.AlignedTextOut(m_StringFont, row, label, kOneLine, colour, MColorOp::AlphaBlend);
  }
}

void MPolyTunerView::PaintReading(MDrawer& drawer, const MRectT<int>& client, MColor text) {
  double f = 0, d = 0;
  MStringT<60> note;
  if (!m_Tuner->GetState(f, d, note)) return;
  const int L = client.left, T = client.top, R = client.right, B = client.bottom;
  // The single & evaluates both sides, so both fonts are loaded even when the first one fails.
  const bool fonts = LoadFace(m_NoteFont, -((R - L + 1) / 4)) & LoadFace(m_DetailFont, -((R - L + 1) / 8));
  const int t = std::max(1, drawer.ConvertStandardX(5));
  const int midY = (T + B) / 2, cx = (L + R) / 2;
  const auto op = MColorOp::AlphaBlend;
  drawer.Rectangle(MRectT<int>(L, midY, R, B), MColor(0, 0, 0, 100), op);
  // Half a semitone fills one side beside the centre mark. For L = 0, R = 399, t = 5 and d = 0.2
  // this is 390 * 0.2 = 78 pixels, painted from 204 to 281.
  const int I = static_cast<int>(std::lrint((R - L - 2 * t + 1) * d));
  if (I != 0) {
    // |I| pixels wide, from beside the centre mark outwards.
    const int x0 = I > 0 ? cx + t : cx - t;
    const MColor needle = d < -0.02 ? kFlat : d > 0.02 ? kSharp : kInTune;
    const MRectT<int> bar = I > 0 ? MRectT<int>(x0, midY, x0 + I - 1, B) : MRectT<int>(x0 + I + 1, midY, x0, B);
    drawer.FillRectangle(bar, WithAlpha(needle, 240), op);
  }
  drawer.FillRectangle(MRectT<int>(cx - t + 1, midY, cx + t - 1, B), MColor(0, 0, 0, 255), op);
  // Green in tune, fully flat red or sharp blue an eighth of a semitone away.
  const int level = static_cast<int>(std::lrint(std::min(8 * std::fabs(d), 1.0) * 255));
  const MColor target = d >= 0 ? kSharp : kFlat;
  MColor status = level == 0 ? kInTune : target;
  // The shift divides by 256, not 255, so a full level would come out slightly dark: 127 would
  // give 126. Both end levels therefore use their exact colours above, and only values between are
  // mixed.
  if (level > 0 && level < 255) {
    auto mix = [&](uint8_t green, uint8_t to) { return static_cast<uint8_t>((green * (255 - level) + to * level) >> 8); };
    status = MColor(mix(kInTune.r, target.r), mix(kInTune.g, target.g), mix(kInTune.b, target.b), 254);
  }
  // Deviation in whole cents. Anything that rounds to zero is shown as "ok".
  const long P = std::lrint(100 * d);
  MStringT<60> cents("ok");
  if (P != 0) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%c%ld", P < 0 ? '-' : '+', P < 0 ? -P : P);
    cents = MStringT<60>(buffer);
  }
  char hz[48];
  std::snprintf(hz, sizeof hz, "%.1f Hz", f);
  const MStringT<60> frequency(hz);
  // The needle is already painted at this point, so a view without fonts still shows the
  // deviation.
  if (!fonts) return;
  const int room = ((R - L) * 2 + 2) / 5;
  // If the note or the frequency needs more than about two fifths of the width, the view switches
  // to two halves with note and cents, and the frequency is left out.
  if (m_NoteFont.GetTextWidth(note) > room || m_DetailFont.GetTextWidth(frequency) >= room) {
    drawer.AlignedTextOut(m_NoteFont, MRectT<int>(L, T, cx, midY), note, kOneLine, status, op);
    drawer.AlignedTextOut(m_NoteFont, MRectT<int>(cx, T, R, midY), cents, kOneLine, status, op);
    return;
  }
  drawer.AlignedTextOut(m_NoteFont, MRectT<int>(L, T, R, midY), note, kOneLine, status, op);
  const int third = (R - L + 1) / 3;
  // The side field grows more opaque with the error: a deviation of -0.1 gives alpha 100, and
  // about a quarter of a semitone reaches the cap of 255.
  if (P < 0)
    drawer.FillRectangle(MRectT<int>(L, T, L + third, midY),
                         WithAlpha(kFlat, std::min(-static_cast<int>(std::lrint(1000 * d)), 255)), op);
  drawer.AlignedTextOut(m_DetailFont, MRectT<int>(L, T, L + third, midY), cents, kOneLine, text, op);
  if (P > 0)
    drawer.FillRectangle(MRectT<int>(R - third, T, R, midY),
                         WithAlpha(kSharp, std::min(static_cast<int>(std::lrint(1000 * d)), 255)), op);
  drawer.AlignedTextOut(m_DetailFont, MRectT<int>(R - third, T, R, midY), frequency, kWrapped, text, op);
}

// ---- The settings window ------------------------------------------------------------------------

MTunerSettingsEditor::MTunerSettingsEditor(MPolyTunerView& view)
    : MWindow(&ModuleRootOf(view), MStringT<60>("TunerSettings")), m_View(&view), m_Presets(new MPresetManager) {
  MControl* owner = view.GetWindow();
  // The window must not own itself, and the view is not taken as owner either. In both cases it
  // gets no owner.
  if (owner == &view || owner == this) owner = nullptr;
  MTunerSettings& s = view.Settings();
  m_Presets->Initialize(s, MStringT<60>("TunerSettings"), this, MStringT<60>());
  m_Presets->m_OnPresetLoaded.Add(this, &MTunerSettingsEditor::OnPreset);
  m_Presets->CreateCaptionButton(*this, 1, 0, 1, 1);
  CreateCloseButton(MContent());
  // The layout is not kept in a variable: GetLastLayoutOrGrid finds it when the panels are added.
  new MLayoutTop(*this);

  auto* base = new MValueNumber<double, double, 0, 0>(MTypeStorage<double, double>(&s.BaseFrequency), 400.0, 480.0);
  base->m_Default = 440;
  base->m_Step = (480 - 400) * 2.5e-4;
  base->m_MaximumStep = 0.2;
  base->m_Format = MStringT<4>("{0.2} Hz");
  CreateKnobAdd(MStringT<60>("Base frequency"), MStringT<60>("BaseFrequency"), base, 1);

  auto* tuner = new MPanel(*this, MStringT<60>("Tuner"), 1);
  tuner->SetCaption(MStringT<60>("Tuner settings"));
  // The panel stays visible but disabled when the view has no such processor.
  tuner->SetControlFlag(MControlFlag::kEnabled, view.m_Tuner != nullptr);
  GetLastLayoutOrGrid().Add(*tuner);
  new MSpacer(*tuner, MStringT<60>());
  auto* tunerGrid = new MLayoutGrid(*tuner, 2, 0);
  tunerGrid->Add(*new MLabel(*tuner, MStringT<60>(), MContent(MStringT<60>("Pitch detection mode"), kOneLine), 0));
  auto* mode = new MValueEnumT<MPitchDetectionMode>(&s.PitchDetectionMode);
  // Brings a stored mode outside the list into range before the switcher is built on it.
  mode->EnsureRange();
  auto* switcher = new MSwitcher(*tuner, MStringT<60>("PitchDetectionMode"), mode, 1, 0);
  switcher->m_HelpText = MStringT<60>(
      "<name>Base frequency</name> defines the pitch standard, the predefined middle A frequency, which is normally "
      "440Hz, but you may want to define it differently for specific musical purposes.");
  switcher->m_OnChange.Add(this, &MTunerSettingsEditor::OnUpdateTuner);
  tunerGrid->Add(*switcher);
  static_assert(sizeof(bool) == sizeof(char), "the accuracy switch is shared as a byte");
  auto* accuracy = new MCheckBox(*tuner, MStringT<60>("HighAccuracy"), MContent(MStringT<60>("High accuracy detector"), kOneLine),
                                 MTypeStorage<char, char>(reinterpret_cast<char*>(&s.HighAccuracy)));
  // The accuracy switch changes the frame size, so it needs a full Initialize, while the detection
  // mode above gets by with ApplySettings.
  accuracy->m_OnChange.Add(this, &MTunerSettingsEditor::OnInitializeTuner);
  tunerGrid->Add(*accuracy);

  auto* poly = new MPanel(*this, MStringT<60>("Tuner"), 1);
  poly->SetCaption(MStringT<60>("PolyTuner settings"));
  poly->SetControlFlag(MControlFlag::kEnabled, view.m_Poly != nullptr);
  GetLastLayoutOrGrid().Add(*poly);
  new MSpacer(*poly, MStringT<60>());
  auto* notes = new MLayoutGrid(*poly, 2, 0);
  for (int i = 1; i <= MTunerSettings::kStrings; ++i) {
    char label[16], id[16];
    std::snprintf(label, sizeof label, "Note %d", i);
    std::snprintf(id, sizeof id, "Note%d", i);
    notes->Add(*new MLabel(*poly, MStringT<60>(), MContent(MStringT<60>(label), kOneLine), 0));
    // Labels and ids count from 1, the array from 0. The lowest value, -1, is the off position
    // that UpdateFrequencies turns into a slot without a target.
    auto* value = new MValueMIDINoteMinOff(MTypeStorage<int, int>(&s.Notes[i - 1]), -1, 127);
    value->m_Step = 1;
    value->m_MaximumStep = 10;
    auto* button = new MValueButton(*poly, MStringT<60>(id), value, 1);
    button->m_OnChange.Add(this, &MTunerSettingsEditor::OnUpdateNotes);
    notes->Add(*button);
  }
  MakeWindow(owner, MStringT<60>("Tuner settings"), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
}

MTunerSettingsEditor::~MTunerSettingsEditor() {
  // Destroyed with the module's windows before its view: the view forgets it.
  if (m_View) m_View->m_SettingsWindow = nullptr;
  // The controls refer to the manager's buttons: the manager goes first, then the controls.
  m_Presets.reset();
  DestroyControls(0);
}

void MTunerSettingsEditor::OnPreset(MOnNotifyParams&) {
  // A preset can change any setting, so every derived value is renewed. ApplySettings handles
  // limits and mode, and Initialize handles the frame size at the current rate. Each takes the
  // tuner's lock by itself.
  if (MTuner* tuner = m_View->m_Tuner) {
    tuner->ApplySettings();
    tuner->Initialize(tuner->GetSampleRate());
  }
  if (MPolyTuner* poly = m_View->m_Poly) poly->UpdateFrequencies();
}

void MTunerSettingsEditor::OnUpdateTuner(MOnNotifyParams&) {
  if (MTuner* tuner = m_View->m_Tuner) tuner->ApplySettings();
}

void MTunerSettingsEditor::OnInitializeTuner(MOnNotifyParams&) {
  if (MTuner* tuner = m_View->m_Tuner) tuner->Initialize(tuner->GetSampleRate());
}

void MTunerSettingsEditor::OnUpdateNotes(MOnNotifyParams&) {
  // The target frequencies are computed from the notes in advance, so an edited note has no effect
  // on detection until this call.
  if (MPolyTuner* poly = m_View->m_Poly) poly->UpdateFrequencies();
}

MPolyTunerViewWithProcessors::MPolyTunerViewWithProcessors(MControl* parent, const MStringT<60>& name)
    : MPolyTunerView(parent, name, &m_PolyTuner, &m_Tuner, NoLink{}) {
  // The member processors exist by now, so they can be linked to the settings held by the base.
  LinkSettings();
}
