// The product's module factory, and the plain module of families whose class is still to come.
#include "plugin/MAudioPlugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

MModule* MCreateModuleInstance(MStringT<60> identity) {
  // A throwing constructor frees the memory on the way out.
  MAudioPluginModule* module = new MAudioPluginModule();
  module->SetModuleID(identity);
  return module;
}

MAudioPlugin& MCreatePlainModule(MPluginCreateParams& params, const char* identity, bool basic) {
  MAudioPlugin* plugin = new MAudioPlugin(params);
  plugin->InitializePluginID(identity, MStringT<60>());
  plugin->m_Features.m_BandInstance = basic;
  return *plugin;
}
