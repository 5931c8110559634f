#pragma once
// MParameterExt: a provider of extra parameters (the envelope, oscillator and equaliser sets
// and their kin). It owns its parameters and registers them with a plug-in together; the
// engine's AddParametersExt calls AddParametersToPlugin on each and prefixes the section name
// to the parameters each call added.
#include "kernel/MEvent.h"
#include "kernel/MList.h"

class MAudioPluginBase;
class MParameter;

class MParameterExt : public MEventTarget {
 public:
  MParameterExt() = default;
  ~MParameterExt() override = default;

  // [main-thread] Registers every parameter with plugin (MAudioPluginBase::AddParameter),
  // under the plug-in's parameter lock; the plug-in (which borrows them) may prefix the
  // identifiers afterwards.
  virtual void AddParametersToPlugin(MAudioPluginBase& plugin) = 0;

  // Owned parameters, in registration order.
  MList<MParameter, 0> m_Parameters;
  // Handed to every parameter the extension creates as its registration number (its tag).
  int m_Tag = 0;
  // Copied into every created parameter's published-to-host flag.
  bool m_Publish = false;
};
