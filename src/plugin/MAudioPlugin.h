#pragma once
// MAudioPlugin: the plug-in engine's main class. What is here so far: the names that
// parameters refer to (their macro control, MMultiParameter, is declared with it).
#include "plugin/MPlugin.h"

class MAudioPlugin : public MPlugin {
 public:
  // A macro control that moves several parameters at once.
  class MMultiParameter;
};
