#pragma once
// MParameterTextProxy_FromAudioPlugin: a text proxy that stands for the parameter a
// plug-in's registry holds at an index (a macro target's or a controller's value range
// reads and parses in that parameter's units). The index lives in the owner of the proxy
// (its target index), so the proxy follows the target whenever the owner resolves it
// again. An index outside the registry, no index or no plug-in gives no proxy: the value
// then reads as a percentage.
//
// Threads: GetProxy is asked under the proxy lock the owner sets (see MParameterTextProxy).
#include <cstdint>

#include "kernel/MString.h"
#include "params/MParameterTextProxy.h"

class MAudioPlugin;

class MParameterTextProxy_FromAudioPlugin : public MParameterTextProxy {
 public:
  MParameterTextProxy_FromAudioPlugin() = default;
  MParameterTextProxy_FromAudioPlugin(MAudioPlugin* plugin, const int32_t* index) : m_Plugin(plugin), m_Index(index) {}

  // Range 0..1 with fallback as default and value, processing and previous value alike,
  // display name name, never stored by identifier (the owner stores it under its own key).
  void SetUp(const MStringT<60>& name, double fallback);

  // The registered parameter at *m_Index while 0 <= *m_Index < the registry's count; none
  // otherwise (borrowed).
  MParameter* GetProxy() const override;

  // Borrowed; null: no proxy.
  MAudioPlugin* m_Plugin = nullptr;
  // Borrowed: the owner's registry index of the target; null: none.
  const int32_t* m_Index = nullptr;
};
