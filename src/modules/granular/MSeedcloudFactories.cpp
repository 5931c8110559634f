// Factories of the granular module and its multiband twin. While the
// module classes are still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MSeedcloudPluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MSeedcloud", true); }
MAudioPlugin& MSeedcloudMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MSeedcloudMB", false); }
