// Factories of the delay module and its multiband twin. While the
// module classes are still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MEchotrailPluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MEchotrail", true); }
MAudioPlugin& MEchotrailMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MEchotrailMB", false); }
