// The multiband twin's factory: until the multiband host carries the twin, it creates the
// plain module under the twin's identity. The band instance's factory sits with the module.
#include "plugin/MModuleFactories.h"

MAudioPlugin& MHertzslideMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MHertzslideMB", false); }
