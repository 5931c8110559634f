#pragma once
// MAudioPlugin::MCustomPluginData: what the product's editor keeps in the plug-in: one
// analyser slot and one tuner slot per feedback bus, the lock the editor and the audio
// thread share around them, and whether the editor wants them fed at all.
//
// Threads: the editor fills the slots and flips the request on the main thread, under the
// lock for anything the audio thread reads; ProcessCustomAnalyzers feeds the analysers on
// the audio thread under the same lock.
#include <atomic>
#include <memory>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "gui/MTuner.h"
#include "kernel/MLock.h"
#include "plugin/MAudioPlugin.h"

struct MAudioPlugin::MCustomPluginData {
  static constexpr int kSlots = MPluginFeedbackState::kBusCount;
  // Owned; empty slots are null. Slot i takes feedback bus i.
  std::unique_ptr<MSpectralAnalyzerAdvanced> m_Analyzers[kSlots];
  // Owned; empty slots are null. Slot i takes the first channel of feedback bus i.
  std::unique_ptr<MPolyTunerViewWithProcessors> m_Tuners[kSlots];
  MLock m_Lock;
  std::atomic<bool> m_AnalyzersRequested{false};
};
