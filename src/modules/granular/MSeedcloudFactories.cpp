// The catalogue's factories for the granular module: its basic twin (a catalogue slot's or
// a band's module) and its multiband twin.
#include "modules/granular/MSeedcloudMBPlugin.h"
#include "plugin/MModuleFactories.h"

MAudioPlugin& MSeedcloudPluginBasicInterface(MPluginCreateParams& params) {
  return *new MSeedcloudPluginBasic(params);
}

MAudioPlugin& MSeedcloudMBPluginInterface(MPluginCreateParams& params) {
  return *new MSeedcloudMBPlugin(params);
}
