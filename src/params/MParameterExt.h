#pragma once
// MParameterExt: the base of objects that bundle several parameters (envelope, oscillator
// and equaliser settings) and register them with a plug-in together. The engine's
// AddParametersExt calls AddParametersToPlugin on each and prefixes the section name to
// the parameters each call added.
#include "kernel/MEvent.h"

class MAudioPluginBase;

class MParameterExt : public MEventTarget {
 public:
  ~MParameterExt() override = default;
  // [main-thread] Registers the bundled parameters with the plug-in (which borrows them).
  virtual void AddParametersToPlugin(MAudioPluginBase& plugin) = 0;
};
