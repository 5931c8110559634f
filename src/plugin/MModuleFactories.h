#pragma once
// The factories of the product's modules, each creating a new plug-in object of its module
// that the caller owns. A factory named ...PluginBasicInterface creates the module's basic
// instance (the basic-instance flag set), one named ...MBPluginInterface the module's
// multiband twin; the others create the full plug-in class. Each module family defines its
// own in its folder under src/modules.
class MAudioPlugin;
struct MPluginCreateParams;

MAudioPlugin& MSquashforgePluginInterface(MPluginCreateParams& params);
MAudioPlugin& MNotchway2PluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MEchotrailPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MEchotrailMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MSeedcloudPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MSeedcloudMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MCrinkletPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MCrinkletMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MLowfinchPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MGlowtubePluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MGlowtubeMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MCurlformPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MCurlformMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MHertzslidePluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MHertzslideMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MPortioxPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MPortioxMBPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MPortioxMultiPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MKitboxPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MVolumePanoramaPluginBasicInterface(MPluginCreateParams& params);

