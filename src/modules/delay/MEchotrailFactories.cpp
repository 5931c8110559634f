// The catalogue's factories of the delay module: its basic twin (a catalogue slot's or a
// band's module) and its multiband twin.
#include "modules/MModuleTwins.h"
#include "modules/delay/MEchotrailMBPlugin.h"
#include "plugin/MModuleFactories.h"

MAudioPlugin& MEchotrailPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MEchotrailPluginBasic>(params);
}

MAudioPlugin& MEchotrailMBPluginInterface(MPluginCreateParams& params) {
  return MCreateMBTwin<MEchotrailMBPlugin>(params);
}
