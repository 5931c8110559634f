// Factories of the filter and utility modules (basic instances). While their module classes are
// still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MVolumePanoramaPluginBasicInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MVolumePanorama", true); }
