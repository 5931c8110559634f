#include "plugin/MAudioPluginInterface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "platform/appkit/SystemLog.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"

namespace {

std::vector<MAudioPlugin*> PluginTree(MAudioPlugin& root) { return root.GetPluginTree(); }

}  // namespace

MAudioPluginInterface::MAudioPluginInterface() {
  m_OnInitializationFailed.Add(this, &MAudioPluginInterface::OnInitializationFailedHandler);
  m_OnOfflineBlockDue.Add(this, &MAudioPluginInterface::OnOfflineBlockDue);
  m_OnHostMenuItem.Add(this, &MAudioPluginInterface::OnHostMenuItem);
  // Posted from the audio thread: its record is made here.
  m_OnOfflineBlockDue.ReserveDeferrals(1);
}

MAudioPluginInterface::~MAudioPluginInterface() {
  MMainLockGuard mainLock;
  TearDown();
  MEventTarget::Clear();
}

void MAudioPluginInterface::TearDown() {
  // Menus and dialogs another thread shows end first, and what their callers do after
  // them: nothing of the plug-in may be on that thread's way when it goes.
  if (m_Plugin) MWindows::EndModalLoopsElsewhere(nullptr);
  Stop();
  if (!m_Plugin) return;
  MPointerList<MEventTarget, 0> targets;
  targets.Add(this);
  for (MAudioPlugin* plugin : PluginTree(*m_Plugin)) plugin->GetEventTargets(targets);
  MEventProcessor::Global.CloseTargets(targets.GetData(), targets.GetCount());

  MAudioPlugin* plugin = m_Plugin;
  m_Plugin = nullptr;
  plugin->m_HostInterface = nullptr;
  MModule* module = plugin->GetCreateParams().m_Module;
  plugin->DestroyPlugin();
  delete plugin;
  if (module) MModuleDecRef(*module);
}

void MAudioPluginInterface::SetPlugin(MAudioPlugin& plugin, MStringT<60> formatName) {
  if (MModule* module = plugin.GetCreateParams().m_Module) MModuleAddRef(*module);
  m_Plugin = &plugin;
  plugin.m_HostInterface = this;
  m_HostInfo.m_FormatName = formatName;
  plugin.m_HostInfo = &m_HostInfo;
  try {
    plugin.InitializePlugin();
  } catch (MException& exception) {
    // A modal alert here would block the host's thread: the main thread shows it when it
    // drains the event queue.
    m_InitializationFailure = exception.m_Message;
    m_OnInitializationFailed.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0});
  }
  m_HostInputChannels = m_HostOutputChannels = plugin.m_FullChannels = plugin.m_Features.m_MaxChannels;
  // The timer starts here, not in the constructor: the message thread's pass would tick an
  // adapter still being made (its constructor waiting for the main lock past a period) and
  // call into the parts of it not made yet. An adapter binds its plug-in under the main lock,
  // which its constructor then holds to its end, so the first tick finds the adapter whole.
  Start(100);
}

void MAudioPluginInterface::OnInitializationFailedHandler(MOnNotifyParams&) { MShowMessageBox(m_InitializationFailure); }

bool MAudioPluginInterface::SetSampleRate(double rate) {
  if (!(std::fabs(rate - m_Plugin->m_HostSampleRate) >= 1e-10)) return false;
  m_Plugin->m_HostSampleRate = rate;
  return true;
}

bool MAudioPluginInterface::SetChannels(int inputs, int outputs) {
  if (inputs == m_HostInputChannels && outputs == m_HostOutputChannels) return false;
  m_HostInputChannels = inputs;
  m_HostOutputChannels = outputs;
  return true;
}

bool MAudioPluginInterface::SetOffline(char offline) {
  const char normalised = offline ? 1 : 0;
  if (normalised == MRelaxedLoad(m_Plugin->m_Offline)) return false;
  MRelaxedStore(m_Plugin->m_Offline, normalised);
  return true;
}

void MAudioPluginInterface::SetOfflineAndInitialize(char offline) {
  if (SetOffline(offline)) Setup(0);
}

bool MAudioPluginInterface::ResetForProcessing() { return m_Plugin && m_Plugin->ResetProcessingTree(); }

void MAudioPluginInterface::Setup(char onlyIfChannelsChanged) {
  // Before the blocks start: a bank move must find its hand-over ready.
  m_Plugin->PrepareBankHandOvers();
  int channels = m_HostInputChannels > m_HostOutputChannels ? m_HostInputChannels : m_HostOutputChannels;
  m_Plugin->PostProcessFullChannels(channels);
  if (onlyIfChannelsChanged && channels == m_Plugin->m_FullChannels) {
    PopulateProcessingRooms();
    return;
  }
  m_Plugin->m_FullChannels = channels;
  PassOnHostReports();
  m_Plugin->Setup();
  PrepareBlockBuffers(m_Plugin->m_MaxBlockSize);
  m_Plugin->m_LastReportedFullLatency = m_Plugin->GetFull_Latency();
  if (m_Plugin->m_HostInterface) m_Plugin->m_HostInterface->ReportLatency(m_Plugin->GetLatencyToReportToDAW());
  m_Plugin->DisableNeedReportLatency();
  m_LatencyRequest = 1;
  PopulateProcessingRooms();
}

void MAudioPluginInterface::PopulateProcessingRooms() {
  // Before a rate there is no set-up (the blocks only clear the outputs), and what it will
  // make is not known yet: the modules' MIDI gates, for one, come with their grid's.
  if (!m_Plugin || m_Plugin->m_HostSampleRate < 1.0) return;
  try {
    // The host automates, calls and sends its messages to the adapter's plug-in object;
    // every object of the tree processes. Each room asks the system only once: what the
    // objects' own set-ups backed just before costs nothing here.
    m_Plugin->PopulateAutomationRooms();
    m_Plugin->PopulateRoadCopies();
    m_Plugin->PopulateMIDIRooms();
    for (MAudioPlugin* plugin : PluginTree(*m_Plugin)) plugin->PopulateProcessingRooms();
  } catch (...) {
    m_RoomsUnbacked.store(true, std::memory_order_relaxed);
    appkit::SystemLog("Out of memory: the rooms processing writes could not be backed; the plug-in's outputs stay "
                      "silent until the host sets it up again.");
    throw;
  }
  m_RoomsUnbacked.store(false, std::memory_order_relaxed);
}

void MAudioPluginInterface::PassOnHostReports() {
  if (!m_Plugin) return;
  MPointerList<MAudioPlugin, 0> tree;
  m_Plugin->GetAudioPluginList(tree);
  for (int i = 0; i < tree.GetCount(); ++i) tree[i]->DrainHostReports();
}

void MAudioPluginInterface::PassOnHostChanges() {
  if (!m_Plugin) return;
  MPointerList<MAudioPlugin, 0> tree;
  m_Plugin->GetAudioPluginList(tree);
  // The kept requests may hand their values over as reports: drained right after.
  for (int i = 0; i < tree.GetCount(); ++i) tree[i]->RunKeptAutomationPointsNow();
  PassOnHostReports();
}

void MAudioPluginInterface::OnOfflineBlockDue(MOnNotifyParams&) {
  if (!m_Plugin) return;
  for (MAudioPlugin* plugin : PluginTree(*m_Plugin)) plugin->BackRequestedRooms();
  PassOnHostChanges();
}

void MAudioPluginInterface::ProcessHostMenuItem(int index, int tag) {
  if (!m_Plugin) return;
  if (tag != MAudioPlugin::kParameterMenuHelp) {
    m_Plugin->ProcessParameterRClickMenu(index, tag, nullptr);
    return;
  }
  const int64_t data = (static_cast<int64_t>(index) << 32) | static_cast<uint32_t>(tag);
  m_OnHostMenuItem.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, data});
}

void MAudioPluginInterface::OnHostMenuItem(MOnNotifyParams& params) {
  if (!m_Plugin) return;
  const int index = static_cast<int>(params.m_Data >> 32);
  const int tag = static_cast<int>(static_cast<uint32_t>(params.m_Data));
  m_Plugin->ProcessParameterRClickMenu(index, tag, nullptr);
}

bool MAudioPluginInterface::HoldHostCall(bool held, HeldHostCallKind kind, int index, double value) {
  if (!held) return false;
  if (kind == kHeldPerform) {
    for (auto it = m_HeldHostCalls.rbegin(); it != m_HeldHostCalls.rend(); ++it) {
      if (it->m_Index != index || it->m_Kind == kHeldLatency || it->m_Kind >= kHeldNames) continue;
      if (it->m_Kind == kHeldPerform) {
        it->m_Value = value;
        return true;
      }
      break;
    }
  }
  m_HeldHostCalls.push_back(HeldHostCall{kind, index, value});
  return true;
}

void MAudioPluginInterface::MakeHeldHostCalls() {
  if (m_HeldHostCalls.empty() || MMainThread::IsOfflineBlockRunning()) return;
  std::vector<HeldHostCall> calls;
  calls.swap(m_HeldHostCalls);
  for (const HeldHostCall& call : calls) {
    switch (call.m_Kind) {
      case kHeldBegin: StartAutomation(call.m_Index); break;
      case kHeldPerform: PerformAutomation(call.m_Index, call.m_Value); break;
      case kHeldEnd: FinishAutomation(call.m_Index); break;
      case kHeldLatency: ReportLatency(call.m_Index); break;
      case kHeldNames: UpdateParameterNames(); break;
      case kHeldPreset: NotifyPresetChanged(); break;
      case kHeldBypass: SendBypassAutomation(call.m_Value > 0.5 ? 1 : 0); break;
    }
  }
}

void MAudioPluginInterface::OnTimer() {
  MakeHeldHostCalls();
  if (m_Plugin) {
    // What the audio thread changed through MIDI control reaches the undo history here at
    // the latest, and its reports reach the host and the editor.
    m_Plugin->UndoFlushDeferred();
    PassOnHostReports();
    // Rooms the audio thread asked for (a gain control switched on while processing), in
    // every object of the tree: the modules of a nested host too.
    for (MAudioPlugin* plugin : PluginTree(*m_Plugin)) plugin->BackRequestedRooms();
    MPointerList<MAudioPlugin, 0> tree;
    m_Plugin->GetAudioPluginList(tree);
    // Latency changes the processing road marked; one that cannot be carried out now is
    // tried again at the next tick.
    for (int i = 0; i < tree.GetCount(); ++i) {
      MAudioPlugin& plugin = *tree[i];
      if (!plugin.m_LatencyReportDue.exchange(false)) continue;
      if (plugin.ReportLatencyNow(1, 0)) m_LatencyRequest = 1;
      else plugin.m_LatencyReportDue.store(true);
    }
  }
  if (m_Gestures.GetCount() > 0) {
    const int64_t now = MAudioPluginBase::GetCurrentTimeMilliseconds();
    MLockerT<1> locker(m_Lock, true, 1);
    for (int i = 0; i < m_Gestures.GetCount();) {
      const int64_t age = now - m_Gestures[i].m_LastChange;
      if (age > 1000 || age < -1000) {
        FinishAutomation(m_Gestures[i].m_Index);
        m_Gestures.Delete(i, 0, 1);
      } else {
        ++i;
      }
    }
  }
  if (m_LatencyRequest == 0 || !m_Plugin) return;
  const int desired = m_Plugin->GetLatencyToReportToDAW();
  if (m_LatencyRequest == 1 && desired == m_TimerLatency) {
    m_LatencyRequest = 0;
    return;
  }
  m_TimerLatency = desired;
  m_Plugin->m_LastReportedFullLatency = m_Plugin->GetFull_Latency();
  if (m_Plugin->m_HostInterface) m_Plugin->m_HostInterface->ReportLatency(m_Plugin->GetLatencyToReportToDAW());
  m_Plugin->DisableNeedReportLatency();
  m_LatencyRequest = 0;
}

void MAudioPluginInterface::TouchAutomation(int index, MSystemEventParams& event) {
  if (event.m_Kind == MSystemEventParams::kButtonPress) AddAutomationParameter(index);
  else if (event.m_Kind == MSystemEventParams::kButtonRelease) RemoveAutomationParameter(index);
}

void MAudioPluginInterface::AddAutomationParameter(int index) {
  const int64_t now = MAudioPluginBase::GetCurrentTimeMilliseconds();
  MLockerT<1> locker(m_Lock, true, 1);
  for (int i = 0; i < m_Gestures.GetCount(); ++i) {
    if (m_Gestures[i].m_Index == index) {
      m_Gestures[i].m_LastChange = now;
      return;
    }
  }
  m_Gestures.Add(ParameterAutomation{index, now});
  StartAutomation(index);
}

void MAudioPluginInterface::RemoveAutomationParameter(int index) {
  MLockerT<1> locker(m_Lock, true, 1);
  for (int i = 0; i < m_Gestures.GetCount(); ++i) {
    if (m_Gestures[i].m_Index == index) {
      FinishAutomation(index);
      m_Gestures.Delete(i, 0, 1);
      return;
    }
  }
}

void MAudioPluginInterface::FinishAllAutomation() {
  MLockerT<1> locker(m_Lock, true, 1);
  for (int i = 0; i < m_Gestures.GetCount(); ++i) FinishAutomation(m_Gestures[i].m_Index);
  m_Gestures.Clear(0, 1);
}

namespace {
// The interface whose report to the host runs on this thread (null when none).
thread_local const MAudioPluginInterface* ReportingInterface = nullptr;
}  // namespace

MAudioPluginInterface::AutomationReport::AutomationReport(MAudioPluginInterface& host)
    : m_Guard(host.m_Plugin ? &host.m_Plugin->m_AutomationOutputGuard : nullptr), m_Outer(ReportingInterface) {
  if (m_Guard) m_Guard->fetch_add(1);
  ReportingInterface = &host;
}

MAudioPluginInterface::AutomationReport::~AutomationReport() {
  ReportingInterface = m_Outer;
  if (m_Guard && m_Guard->fetch_sub(1) <= 0) m_Guard->store(0);
}

bool MAudioPluginInterface::IsReportingOnThisThread() const { return ReportingInterface == this; }

void MAudioPluginInterface::SendAutomation(int index, double value) {
  if (!m_Plugin || index < 0 || index >= m_Plugin->GetParameterCount()) return;
  AutomationReport report(*this);
  MEntryGuard("MAudioPluginInterface::SendAutomation", [&] {
    AddAutomationParameter(index);
    PerformAutomation(index, value);
  });
}
