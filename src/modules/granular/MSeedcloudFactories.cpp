// The catalogue's factory for the granular module. A band-instance object is the same
// module with the engine's band-instance flag set.
#include <memory>

#include "modules/granular/MSeedcloudPlugin.h"

MAudioPlugin& MSeedcloudPluginBasicInterface(MPluginCreateParams& params) {
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->m_Features.m_BandInstance = true;
  return *plugin.release();
}
