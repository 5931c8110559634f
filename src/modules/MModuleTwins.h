#pragma once
// The twins of a module and their factories. Every module of the catalogue exists as
//
//   its plug-in class           MPortioxPlugin: parameters and processing
//   its basic twin              MPortioxPluginBasic: the same object hosted inside another
//                               plug-in (the engine's basic flag set); every catalogue
//                               instance and every band of a multiband twin is one
//   its multiband twin (some)   MPortioxMBPlugin: an MAudioPluginMB whose six bands are
//                               basic twins of the module
//
// A family declares the twin classes beside its plug-in class:
//
//   class MPortioxPluginBasic : public MPortioxPlugin {
//    public:
//     using MPortioxPlugin::MPortioxPlugin;
//     ~MPortioxPluginBasic() override;
//   };
//   class MPortioxMBPlugin : public MAudioPluginMB {
//    public:
//     explicit MPortioxMBPlugin(MPluginCreateParams& params);   // calls MInitializeMBTwin
//   };
//
// and defines its factories with the two templates below:
//
//   MAudioPlugin& MPortioxPluginBasicInterface(MPluginCreateParams& p) { return MCreateBasicTwin<MPortioxPluginBasic>(p); }
//   MAudioPlugin& MPortioxMBPluginInterface(MPluginCreateParams& p) { return MCreateMBTwin<MPortioxMBPlugin>(p); }
//
// The object a factory returns belongs to the caller; a throwing constructor frees the
// half-made object and the exception reaches the caller unchanged.
//
// Threads: factories run where the host creates modules (under the host's lock); they take no
// lock and touch no shared state.
#include <memory>

#include "plugin/MAudioPluginMB.h"

// A basic twin made for a host: constructed with params, then marked basic. The flag keeps
// the engine from giving the module its own macro controls, LFOs and controllers and from
// storing "Version" and the modulation sections; it stays set for the object's life.
template <class Basic>
MAudioPlugin& MCreateBasicTwin(MPluginCreateParams& params) {
  std::unique_ptr<Basic> plugin(new Basic(params));
  plugin->m_Features.m_BandInstance = true;
  return *plugin.release();
}

// A multiband twin; its own feature set-up clears any basic flag, so it is never basic.
template <class Twin>
MAudioPlugin& MCreateMBTwin(MPluginCreateParams& params) {
  std::unique_ptr<Twin> plugin(new Twin(params));
  return *plugin.release();
}

// What the twins' constructors differ in.
struct MModuleMBTwinSettings {
  const char* identity;  // e.g. "MPortioxMB"
  const char* category;  // e.g. "Tools"
  const char* legacy;    // the legacy identity, e.g. "MMultiBandEchotrail"
  int inputBuses = 1;    // 2 for a module with a side-chain
  int lfoCount = 4;
  int macroCount = 64;   // stand-alone macro controls
};

// The constructor steps shared by every multiband twin: identity and category, six bands of
// the module's basic twin (made once; how many are in use is the multiband engine's
// setting), the LFO count, the input buses, the legacy identity and the stand-alone
// macro-control count.
template <class Basic>
void MInitializeMBTwin(MAudioPluginMB& twin, const MModuleMBTwinSettings& settings) {
  twin.InitializePluginID(settings.identity, settings.category);
  twin.template CreateBandPlugins<Basic>(6, 0);
  twin.m_Features.m_LFOCount = settings.lfoCount;
  twin.m_InputBusCount = settings.inputBuses;
  twin.SetLegacyID(settings.legacy);
  twin.m_Features.m_MultiParameterCountOverride = settings.macroCount;
}
