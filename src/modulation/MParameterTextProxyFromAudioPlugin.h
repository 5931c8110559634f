#pragma once
// MParameterTextProxy_FromAudioPlugin: a text proxy that stands for the parameter a
// plug-in's registry holds at an index (a macro target's or a controller's value range
// reads and parses in that parameter's units). An index outside the registry, or no
// plug-in, gives no proxy: the value then reads as a percentage.
//
// Threads: GetProxy is asked under the proxy lock the owner sets (see MParameterTextProxy).
#include "params/MParameterTextProxy.h"

class MAudioPlugin;

class MParameterTextProxy_FromAudioPlugin : public MParameterTextProxy {
 public:
  MParameterTextProxy_FromAudioPlugin() = default;
  MParameterTextProxy_FromAudioPlugin(MAudioPlugin* plugin, int index) : m_Plugin(plugin), m_Index(index) {}

  // The registered parameter at m_Index while 0 <= m_Index < the registry's count; none
  // otherwise (borrowed).
  MParameter* GetProxy() const override;

  // Borrowed; null: no proxy.
  MAudioPlugin* m_Plugin = nullptr;
  // The registry index of the target; -1: none.
  int m_Index = -1;
};
