// The product's module factory.
#include "plugin/MAudioPlugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

MModule* MCreateModuleInstance(MStringT<60> identity) {
  // A throwing constructor frees the memory on the way out.
  MAudioPluginModule* module = new MAudioPluginModule();
  module->SetModuleID(identity);
  return module;
}

