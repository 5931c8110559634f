// Factories of the frequency shifter and its multiband twin. While the
// module classes are still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MHertzslidePluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MHertzslide", true); }
MAudioPlugin& MHertzslideMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MHertzslideMB", false); }
