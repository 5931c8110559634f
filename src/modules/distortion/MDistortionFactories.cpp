// Factories of the distortion modules (basic instances and multiband twins). While their
// module classes are still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MLowfinchPluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MLowfinch", true); }
MAudioPlugin& MCurlformPluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MCurlform", true); }
MAudioPlugin& MCurlformMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MCurlformMB", false); }
