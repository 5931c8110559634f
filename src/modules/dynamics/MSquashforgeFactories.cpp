// Factory of the full dynamics module. While the
// module classes are still to come, they create the plain module under the module's identity.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MSquashforgePluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MSquashforge", false); }
