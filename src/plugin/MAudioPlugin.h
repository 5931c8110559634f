#pragma once
// MAudioPlugin: the plug-in engine's main class, the one every module and the product
// derive from. What is here so far: what the host face needs of the engine (host sample
// rate, offline mode, channel counts, the set-up call and the latency report) and the
// plug-in path used in messages. The macro control of parameters, MMultiParameter, is
// declared with it.
#include "plugin/MAudioPluginBase.h"

struct MAudioPluginHostInfo;

class MAudioPlugin : public MAudioPluginBase {
 public:
  // A macro control that moves several parameters at once.
  class MMultiParameter;

  explicit MAudioPlugin(const MPluginCreateParams& params = MPluginCreateParams()) : MAudioPluginBase(params) {}

  // [host-thread] Sizes the plug-in for the current rate and channels: takes the busy lock,
  // then the processing lock (both exclusive, waiting) around Setup_Locked.
  virtual void Setup();
  // The channel count set-up uses for c host channels (c here).
  virtual int PostProcessFullChannels(int channels) { return channels; }
  // The latency the host is told: the module's latency here.
  virtual int GetFullLatency() { return GetLatency(); }
  // Whether the latency compensation changed and latency-dependent parts must be rebuilt.
  virtual bool UpdateLatencyCompensation() { return true; }
  virtual void InitLatencyDependentSubSystems() {}
  // Cancels a pending latency re-report of the processing road.
  void DisableNeedReportLatency() { m_NeedReportLatency = false; }
  // [audio-thread] The re-report: see MAudioPluginInterface.h. False when reinitialise
  // was asked and the compensation did not change.
  bool ReportLatencyNow(char reinitialise, char force);
  // The latency the host gets: the full latency, or 0 with latency reporting off.
  int GetLatencyForHost() { return m_EnableLatencyReporting ? GetFullLatency() : 0; }

  // The parent's path, " - " and this plug-in's identifier; the identifier alone for a root.
  MStringT<60> GetIDUpToRootPlugin();

  double m_HostSampleRate = 0;
  char m_Offline = 0;
  int m_MinChannels = 1;
  int m_MaxChannels = 2;
  int m_FullChannels = 1;
  // "EnableLatencyReporting": off tells the host 0.
  bool m_EnableLatencyReporting = true;
  int m_LastReportedFullLatency = 0;
  bool m_NeedReportLatency = false;
  // Borrowed: the host face's information; null for sub-plug-ins.
  MAudioPluginHostInfo* m_HostInfo = nullptr;
  // Borrowed: the composite plug-in this one is a module of; null for a root.
  MAudioPlugin* m_Parent = nullptr;
};
