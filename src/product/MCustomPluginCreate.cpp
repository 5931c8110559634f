// MAudioPlugin::CreatePlugin lives in a unit of its own: it is the product's one factory,
// and a build that links a different product (a test library over the same adapters)
// supplies its own definition instead of this one.
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "product/MCustomPlugin.h"

MAudioPlugin* MAudioPlugin::CreatePlugin(MPluginCreateParams& params) {
  try {
    return new MCustomPlugin(params);
  } catch (MException& exception) {
    MStringFormatter message("Could not create plugin {0}.\n\nError: {1}");
    message.arg(params.m_Identity).arg(exception.m_Message);
    MShowFatalError(message.GetString());
    throw;
  }
}
