// The catalogue's factories for the granular module. A band-instance object is the same
// module with the engine's band-instance flag set. Until the multiband host carries the
// twin, its factory creates the plain module under the twin's identity.
#include <memory>

#include "modules/granular/MSeedcloudPlugin.h"
#include "plugin/MModuleFactories.h"

MAudioPlugin& MSeedcloudPluginBasicInterface(MPluginCreateParams& params) {
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->m_Features.m_BandInstance = true;
  return *plugin.release();
}

MAudioPlugin& MSeedcloudMBPluginInterface(MPluginCreateParams& params) { return MCreatePlainModule(params, "MSeedcloudMB", false); }
