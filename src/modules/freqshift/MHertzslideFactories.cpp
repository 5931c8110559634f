// The multiband twin's factory. The band instance's factory sits with the module.
#include "modules/freqshift/MHertzslideMBPlugin.h"
#include "plugin/MModuleFactories.h"

MAudioPlugin& MHertzslideMBPluginInterface(MPluginCreateParams& params) { return *new MHertzslideMBPlugin(params); }
