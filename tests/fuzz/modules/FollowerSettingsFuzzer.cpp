// Stored level-follower settings from outside text: the XML text reader, the settings'
// loader and both custom shapes, as the dynamics module loads them, then the set-up and a
// few blocks through linked and unlinked channels. Every failure must be an MException;
// loaded modes must be in their tables and windows inside their bounds. The same tree then
// loads a detector pre-processor (all its keys and its side-chain equaliser), which sets up
// and filters a few blocks of two channels with every stage it switched on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"

namespace {

void Preprocessor(MXmlItem& item) {
  using Pre = MDynamicsProcessorPreprocessor;
  MModule module;
  Pre pre(module);
  try {
    MXmlStore load(0, &item);
    pre.Store(load, 1);
  } catch (MException&) {
    return;
  }
  Pre::State states[2];
  pre.Reset(44100);
  for (Pre::State& s : states) {
    Pre::ResetState(s);
    pre.InitializeState(s);
  }
  pre.Initialize(44100);
  if (pre.lowPassActive && !(pre.SideChainMaxF <= 0.499 * 44100)) std::abort();
  if (pre.highPassActive && !(pre.SideChainMinF <= 0.499 * 44100)) std::abort();
  float block[2][100];
  for (int i = 0; i < 100; ++i) {
    block[0][i] = (i % 9) * 0.1f - 0.4f;
    block[1][i] = i < 50 ? 0.7f : -0.2f;
  }
  for (char envelope : {1, 0})
    for (int c = 0; c < 2; ++c) pre.ProcessSamples(states[c], block[c], block[c], 100, envelope);
  if (pre.ThreePhaseFiltering && pre.SideChainGain >= 0 && !pre.SideChainEqEnabled && !pre.lowPassActive &&
      !pre.highPassActive && !pre.DynamicsPsychoAcousticPrefiltering && !pre.DynamicsPsychoAcousticPrefilteringITU1770) {
    // The envelope of finite samples is never negative.
    float fresh[64];
    for (int i = 0; i < 64; ++i) fresh[i] = (i % 5) * 0.2f - 0.4f;
    Pre::State s;
    pre.ProcessSamples(s, fresh, fresh, 64, 1);
    for (float v : fresh)
      if (v < 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Follower = MDynamicsProcessorFollower;
  using Mode = Follower::MAttackReleaseProcessor::Mode;
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  Preprocessor(item);
  Follower follower;
  Follower::Settings settings;
  settings.InitDefaults();
  settings.sampleRate = 48000;
  try {
    MXmlStore load(0, &item);
    settings.Store(load);
    if (settings.attackMode >= Mode::Custom) {
      MXmlStore shape(load, item.GetSubItem(MStringT<60>("CustomAttackShape")));
      follower.m_AttackShape.Store(shape, 1);
    }
    follower.StoreCustomReleaseShape(load, static_cast<Mode::Enum>(settings.releaseMode));
  } catch (MException&) {
    return 0;
  }
  if (settings.attackMode < 0 || settings.attackMode >= Mode::Count) std::abort();
  if (settings.releaseMode < 0 || settings.releaseMode >= Mode::Count) std::abort();
  if (settings.releaseTimeMode < 0 || settings.releaseTimeMode >= Follower::MReleaseTimeProcessor::Mode::Count)
    std::abort();
  // Windows up to the follower's bound are legitimate but slow to clear: the unit tests
  // cover the bound, the fuzzer keeps to two seconds of hold and averaging.
  for (double* seconds : {&settings.peakHold, &settings.rmsLength}) {
    if (!(std::fabs(*seconds) <= 2.0)) *seconds = 2.0;
  }
  try {
    follower.Initialize(settings);
  } catch (MException&) {
    return 0;
  }
  Follower::State states[3];
  Follower::State* pointers[3] = {&states[0], &states[1], &states[2]};
  for (Follower::State& s : states) {
    Follower::ResetState(s);
    follower.InitializeState(s);
    if (s.hold.GetWindowSize() > Follower::kMaxWindowSamples + 1) std::abort();
    if (s.rms.GetWindowSize() > Follower::kMaxWindowSamples) std::abort();
  }
  std::vector<float> a(300), b(300), c(300);
  for (int i = 0; i < 300; ++i) {
    a[i] = i < 150 ? 0.8f : 0.0f;
    b[i] = (i % 7) * 0.1f;
    c[i] = -0.3f;
  }
  float* channels[3] = {a.data(), b.data(), c.data()};
  for (double link : {0.0, 0.5, 1.0}) {
    follower.ProcessFollowerFromSamples(channels, channels, 300, 3, pointers, link);
    Follower::IsFinished(3, pointers);
  }
  return 0;
}
