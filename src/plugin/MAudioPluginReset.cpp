// The processing reset: a plug-in tree back to what a set-up with its present layout leaves,
// run on the audio thread at the start of a block (MAudioPlugin.h, ResetProcessingTree).
// The set-up's own steps that clear (Setup_Locked) and these are kept side by side: each
// object clears here what its set-up clears, and sizes nothing.
#include "dsp/MAudioOversampling.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginMB.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MAudioPluginWithFX.h"
#include "plugin/MCustomPluginData.h"
#include "platform/mach/ThreadPort.h"

namespace {

void SilenceLines(MList<MEchotrail<float>, 0>& lines) {
  for (int i = 0; i < lines.GetCount(); ++i) lines[i]->Silence();
}

}  // namespace

bool MAudioPlugin::ResetProcessingTree() {
  // As the road's blocks: offline the top object waits for its locks, so that a render's
  // first block is never left unprocessed for a set-up or grid change that held them.
  const bool wait = !m_Parent && MRelaxedLoad(m_Offline);
  const uint32_t self = PlatformCurrentThreadPort();
  MProcessing::SharedTry busy(GetBusyLock(), self, true, wait);
  MProcessing::SharedTry processing(GetProcessingLock(), self, busy.IsHeld(), wait);
  if (!processing.IsHeld()) return false;
  ResetProcessing();
  return true;
}

void MAudioPlugin::ResetProcessing() {
  // A hosted object renders as its host does: a set-up copies the mode down the tree too.
  if (m_Parent) {
    SetOfflineFromProcessing(MRelaxedLoad(m_Parent->m_Offline));
    if (m_OversamplingSetUpKept) {
      // Its own post was refused: the top object's retries at every block, and its set-up
      // sets up the whole tree.
      MAudioPlugin* top = m_Parent;
      while (top->m_Parent) top = top->m_Parent;
      top->m_OversamplingSetUpKept = true;
      m_OversamplingSetUpKept = false;
    }
  }
  // The set-up's first group: the MIDI processor, the transport the road keeps, the
  // oversampler, the macro controls and the modulators.
  ClearOwnMIDI();
  m_PreviousBlockLength = 0;
  m_LastTransportPosition = -1.0;
  MProcessing& processing = *m_Processing;
  if (MAudioOversampling* oversampler = processing.m_Oversampler.get(); oversampler && m_AppliedOversamplingFactor >= 2)
    for (int i = 0; i < processing.m_OversamplingStates.GetCount(); ++i)
      oversampler->RestartState(*processing.m_OversamplingStates[i]);
  // Pending ramps end first: a host change still ramping in is the value the macro
  // controls' restarts take, not where its ramp had got to.
  InterpolationEnd();
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->Restart();
  for (int i = 0; i < m_LFOs.GetCount(); ++i) m_LFOs[i]->Restart();
  // The targets take the modulators' values at once, as after a set-up.
  for (int i = 0; i < m_LFOs.GetCount(); ++i)
    if (m_LFOs[i]->m_Enabled.IsOn()) m_LFOs[i]->Process(nullptr, 0, m_ProcessingChannels);

  if (m_LimiterInEffect) {
    m_LimiterGain1 = 1.0;
    m_LimiterGain2 = 0;
    m_LimiterAttack = 0;
    for (int c = 0; c < m_LimiterStates.GetCount(); ++c) m_LimiterStates[c] = LimiterChannel();
  }

  // The second group: the module, the latency's delay lines and the gain control, sleep on
  // silence, the analysers and the notes the MIDI control counts.
  ResetBasicPlugin();
  SilenceLines(processing.m_PassThroughDelays);
  SilenceLines(processing.m_LeftOutDelays);
  SilenceLines(processing.m_AuditionDelays);
  SilenceLines(processing.m_DryDelays);
  if (m_AGCInEffect) processing.m_AGC.Restart();
  m_SilenceCountdown = -100000000;
  m_SilenceFinished = true;
  m_BypassSettles = true;
  if (m_CustomData && m_CustomData->m_AnalyzersRequested.load(std::memory_order_relaxed))
    m_CustomData->m_AnalyzersRestartDue.store(true, std::memory_order_release);
  m_HeldNoteCount = 0;
  m_LastNoteOnChannel = -1;
  // The base's part: the transport record, no ramp from a value before the reset, and the
  // next block's host changes applied at once, as after a set-up.
  m_MIDIState.Reset();
  for (int i = 0; i < GetGUIParameterCount(); ++i) GetParameter(i).CopyValueToPrevious();
  m_LayoutFlags |= 2;
}

void MAudioPluginWithFX::ResetProcessing() {
  MAudioPlugin::ResetProcessing();
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->ResetProcessingTree();
}

void MAudioPluginModular::ResetProcessing() {
  MAudioPluginModularBase::ResetProcessing();
  if (MPluginFeedbackState* feedback = m_SharedProcessing->m_Feedback) {
    for (MPluginFeedbackState::Bus& bus : feedback->m_Buses) bus.m_Pending = bus.m_Second = 0;
  }
  for (int i = 0; i < Processors.GetCount(); ++i)
    if (LatencyCompensation* compensation = Processors[i]->m_Compensation) SilenceLines(compensation->m_Lines);
}

void MAudioPluginMB::ResetProcessing() {
  MAudioPlugin::ResetProcessing();
  for (auto& band : m_BandPlugins) band->ResetProcessingTree();
  for (DelayLines* lines : {&m_BandDelays, &m_DryDelays})
    for (auto& band : *lines)
      for (auto& line : band) line->Silence();
  ResetCrossoverStates(false);
}
