// Factories of the distortion modules (basic instances and multiband twins). While their
// module classes are still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MGlowtubePluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MGlowtube", true); }
MAudioPlugin& MGlowtubeMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MGlowtubeMB", false); }
