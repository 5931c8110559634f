// Factories of the filter and utility modules (basic instances). While their module classes are
// still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MNotchway2PluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MNotchway2", true); }
MAudioPlugin& MKitboxPluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MKitbox", true); }
