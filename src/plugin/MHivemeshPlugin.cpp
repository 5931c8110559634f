// The catalogue, the product's modular hosts and their factories, and the product's module
// object.
#include "plugin/MHivemeshPlugin.h"

#include <memory>

#include "gui/core/MControl.h"
#include "plugin/MModuleFactories.h"

// ---- Catalogue ---------------------------------------------------------------------------------

template <class Base>
MModularPluginWithAllModulesT<Base>::MModularPluginWithAllModulesT(MPluginCreateParams& params, char zeroLatency)
    : Base(params) {
  // Pairs of an id found in stored configurations and the id it stands for. Several ids may share
  // one target: "AutoEq" and "AutoEqualizer" both lead to "Equalizer".
  static const char* const kAliases[][2] = {
      {"AutoDynamicEq", "DynamicEq"},      {"ChannelMatrix", "ChannelMtx"},     {"FreeformAnalogEq", "FreeformAEq"},
      {"NoiseGenerator", "NoiseGen"},      {"EqualizerLinearPhase", "EqualizerLP"}, {"AutoEqualizer", "Equalizer"},
      {"AutoEq", "Equalizer"},             {"AutoEqualizerLinearPhase", "EqualizerLP"}, {"AutoEqLP", "EqualizerLP"}};
  // The base is a template parameter, so its members are found only through this->; the bare name
  // would not be looked up there.
  for (const auto& alias : kAliases) this->ModuleAliases.Add(MStringT<60>(alias[0]), MStringT<60>(alias[1]));
  // These two go to a list of their own because they lead to a module of a different kind: code
  // that consults ModuleAliases alone does not turn "Limiter" into "Saturator".
  this->LegacyModuleAliases.Add(MStringT<60>("Limiter"), MStringT<60>("Saturator"));
  this->LegacyModuleAliases.Add(MStringT<60>("Filter"), MStringT<60>("Equalizer"));

  // One catalogue row. The fields follow the order of the MPluginDescriptor arguments below, and
  // the rows are filled by position, so a new field must be placed in step with them.
  struct Entry {
    const char* id;
    const char* name;
    const char* fullName;
    const char* category;
    MPluginDescriptor::FactoryFunction factory;
    // Handed on unchanged. The table holds -1 beside ordinary counts, so the type must stay
    // signed.
    int inputs;
    int outputs;
  };
  // Built anew for each host and not static: the "Modular", "Modular16" and "Modular32" rows
  // depend on zeroLatency, and a static table would keep the choice of the first host created.
  // "ModularEx" gets the same factory either way.
  const Entry entries[] = {
      {"Squashforge", "", "", "Dynamics", MSquashforgePluginInterface, 2, 1},
      {"BandPass", "", "", "EQ & filters", MNotchway2PluginBasicInterface, 1, 1},
      {"Delay", "", "", "Reverb & delay", MEchotrailPluginBasicInterface, 1, 1},
      {"DelayMB", "", "", "Reverb & delay", MEchotrailMBPluginInterface, 2, 1},
      {"Granular", "", "", "Reverb & delay", MSeedcloudPluginBasicInterface, 2, -1},
      {"GranulMB", "GranularMB", "", "Reverb & delay", MSeedcloudMBPluginInterface, 2, 1},
      {"Crinklet", "", "", "Distortion", MCrinkletPluginBasicInterface, 2, 1},
      {"CrinkletMB", "", "", "Distortion", MCrinkletMBPluginInterface, 2, 1},
      {"Reducer", "", "", "Distortion", MLowfinchPluginBasicInterface, 1, 1},
      {"Saturator", "", "", "Distortion", MGlowtubePluginBasicInterface, 1, 1},
      {"SatMB", "SaturatorMB", "", "Distortion", MGlowtubeMBPluginInterface, 2, 1},
      {"WShaper", "WaveShaper", "", "Distortion", MCurlformPluginBasicInterface, 1, 1},
      {"WShapMB", "WaveShaperMB", "", "Distortion", MCurlformMBPluginInterface, 2, 1},
      {"FreqShift", "FreqShifter", "", "Spectral", MHertzslidePluginBasicInterface, 1, 1},
      {"FreqShMB", "FreqShifterMB", "", "Spectral", MHertzslideMBPluginInterface, 2, 1},
      {"Ratio", "", "", "Building blocks", MPortioxPluginBasicInterface, 2, 1},
      {"RatioMB", "", "", "Building blocks", MPortioxMBPluginInterface, 2, 1},
      {"RatioMulti", "", "", "Building blocks", MPortioxMultiPluginBasicInterface, -1, 1},
      {"Modular", "", "", "Modular",
       zeroLatency ? MHivemeshZeroLatencyPluginWithSideChainBasicInterface : MHivemeshPluginBasicInterface, 2, 1},
      {"Modular16", "", "", "Modular",
       zeroLatency ? MHivemesh16ZeroLatencyPluginBasicInterface : MHivemesh16PluginBasicInterface, 2, 1},
      {"Modular32", "", "", "Modular",
       zeroLatency ? MHivemesh32ZeroLatencyPluginBasicInterface : MHivemesh32PluginBasicInterface, 2, 1},
      {"ModularEx", "", "", "Modular", MHivemeshPluginInterface, 2, 1},
      {"Utility", "", "", "Utility", MKitboxPluginBasicInterface, 1, 1},
      {"VolPan", "", "Volume & Panorama", "Utility", MVolumePanoramaPluginBasicInterface, 1, 1},
  };
  for (const Entry& e : entries) {
    // The unique_ptr owns the descriptor until the list has it, so an exception from Add does not
    // leak it.
    auto descriptor = std::make_unique<MPluginDescriptor>(MStringT<60>(e.id), MStringT<60>(e.name),
                                                          MStringT<60>(e.fullName), MStringT<60>(e.category),
                                                          e.factory, e.inputs, e.outputs, 0);
    this->Descriptors.Add(descriptor.get());
    // Must follow Add. Without the release the descriptor would be destroyed at the end of this
    // pass and the list would keep a dangling pointer.
    descriptor.release();
  }
}

// The header declares this instantiation extern and the constructor's body is visible only here,
// so a host on another base needs its own line here or it will not link.
template class MModularPluginWithAllModulesT<MAudioPluginModular>;

// ---- Hosts ---------------------------------------------------------------------------------------

MHivemeshPlugin::MHivemeshPlugin(MPluginCreateParams& params, int lanes)
    : MModularPluginWithAllModulesT<MAudioPluginModular>(params, 0), m_SideChainName("Sidechain") {
  InitializePluginID(MStringT<60>("MHivemesh"), MStringT<60>());
  // The caller chooses the size: the factories below pass 6, 16 or 32, while the classes they
  // create differ in nothing but their type.
  m_LaneCount = lanes;
  // FinalizePluginFeatures reads this count later to decide whether the side chain gets a name, so
  // a derived constructor may still change it.
  m_InputBusCount = 2;
  m_ActiveInputBusCount = 2;
  // Values for a host that stands alone; InitializePluginFeatures replaces this count and the LFO
  // count when the host is nested.
  m_Features.m_MultiParameterCount = 32;
  m_Features.m_LFOCount = 4;
  SetSubPluginOption(kSlotMeters, true);
  m_Features.m_MultiParameterSameRow = true;
}

MHivemeshPlugin::~MHivemeshPlugin() = default;

void MHivemeshPlugin::InitializePluginFeatures() {
  // Derived hosts are affected too: a nested MHivemesh1Plugin loses its 100 macro controls and 16
  // LFOs here. m_SharedProcessing is read without a check, so it must be set by this stage
  // whenever IsSubPlugin() is true.
  if (IsSubPlugin()) {
    // Nested in another plug-in: as many LFOs and macro controls as the tree gives its
    // sub-plug-ins.
    m_Features.m_LFOCount = m_SharedProcessing->m_SubPluginLFOCount;
    m_Features.m_MultiParameterCount = m_SharedProcessing->m_SubPluginMultiParameterCount;
  }
  // Last, so that the modular host's stage works with the replaced counts.
  MAudioPluginModular::InitializePluginFeatures();
}

void MHivemeshPlugin::FinalizePluginFeatures() {
  // The names are rebuilt from the start, so running this stage again does not append them twice.
  InputNames.Clear(0, 1);
  InputNames.Add(MStringT<60>("Input"));
  // The label is read at this stage, so a change to m_SideChainName takes effect only if made
  // earlier.
  if (m_InputBusCount >= 2) InputNames.Add(m_SideChainName);
  MAudioPluginModular::FinalizePluginFeatures();
}

MHivemesh1Plugin::MHivemesh1Plugin(MPluginCreateParams& params)
    : MHivemeshPluginWithCategorizerBase<MHivemeshPlugin>(params, 6) {
  // Again, so the visual name set below is the last word.
  InitializePluginID(MStringT<60>("MHivemesh"), MStringT<60>());
  SetVisualName(MStringT<60>("MHivemesh1"));
  // The base constructor has already set the lanes, buses and feature counts; the assignments from
  // here on override them, for instance 32 macro controls become 100 and 4 LFOs become 16.
  m_LaneCount = 6;
  m_InputBusCount = 2;
  m_ActiveInputBusCount = 2;
  m_Features.m_MultiParameterCount = 100;
  m_Features.m_MultiParameterCountOverride = 128;
  // The largest 32-bit signed value, so no macro-control count can exceed the limit.
  m_Features.m_MultiParameterAutomationLimit = 2147483647;
  m_Features.m_LFOCount = 16;
  m_Features.m_MIDIControllerCount = 128;
  SetSubPluginOption(kSlotMeters, true);
  m_Features.m_MultiParameterSameRow = true;
  m_Features.m_LFOFeedbackInput = true;
  m_Features.m_PublishMultiParametersOnly = true;
  m_Features.m_NoPhaseSyncStore = true;
}

MHivemeshZeroLatencyPlugin::MHivemeshZeroLatencyPlugin(MPluginCreateParams& params, int lanes)
    : MModularPluginWithAllModulesT<MAudioPluginModular>(params, 1) {
  InitializePluginID(MStringT<60>("MHivemesh"), MStringT<60>());
  m_LaneCount = lanes;
  SetShortName(MStringT<60>("MHivemeshCreative"));
  SetSubPluginOption(kSlotMeters, true);
  // Named in the constructor because this branch does not derive from MHivemeshPlugin and so lacks
  // its FinalizePluginFeatures. The names must stay in step with the bus count set below.
  InputNames.Add(MStringT<60>("Input"));
  m_InputBusCount = 1;
  m_ActiveInputBusCount = 1;
}

MHivemeshZeroLatencyPluginWithSideChain::MHivemeshZeroLatencyPluginWithSideChain(MPluginCreateParams& params,
                                                                                 int lanes)
    : MHivemeshZeroLatencyPlugin(params, lanes) {
  // The base constructor has already added "Input", so this name lands second, matching the second
  // bus.
  InputNames.Add(MStringT<60>("Side-chain"));
  m_InputBusCount = 2;
  m_ActiveInputBusCount = 2;
}

// ---- Factories -----------------------------------------------------------------------------------

namespace {

// Makes a host and passes the trailing arguments (the lane count) to its constructor. The object
// is returned by reference but lives on the heap, so the caller has to delete it.
template <class Host, class... Args>
MAudioPlugin& Create(MPluginCreateParams& params, bool basic, Args... args) {
  // A throwing constructor frees the memory itself.
  Host* host = new Host(params, args...);
  // Set after construction: the host's constructor cannot see the flag, so whatever depends on it
  // belongs in a later stage.
  if (basic) host->m_Features.m_BandInstance = true;
  return *host;
}

}  // namespace

MAudioPlugin& MHivemeshPluginInterface(MPluginCreateParams& params) { return Create<MHivemeshPlugin>(params, false, 6); }
MAudioPlugin& MHivemeshPluginBasicInterface(MPluginCreateParams& params) {
  return Create<MHivemeshPluginBasic>(params, true, 6);
}
MAudioPlugin& MHivemesh16PluginBasicInterface(MPluginCreateParams& params) {
  return Create<MHivemesh16PluginBasic>(params, true, 16);
}
MAudioPlugin& MHivemesh32PluginBasicInterface(MPluginCreateParams& params) {
  return Create<MHivemesh32PluginBasic>(params, true, 32);
}
MAudioPlugin& MHivemesh16ZeroLatencyPluginBasicInterface(MPluginCreateParams& params) {
  return Create<MHivemesh16ZeroLatencyPluginBasic>(params, true, 16);
}
MAudioPlugin& MHivemesh32ZeroLatencyPluginBasicInterface(MPluginCreateParams& params) {
  return Create<MHivemesh32ZeroLatencyPluginBasic>(params, true, 32);
}
// Six lanes, like the plain "Modular" host it replaces when the catalogue is built with
// zeroLatency.
MAudioPlugin& MHivemeshZeroLatencyPluginWithSideChainBasicInterface(MPluginCreateParams& params) {
  return Create<MHivemeshZeroLatencyPluginWithSideChainBasic>(params, true, 6);
}

// ---- Module object --------------------------------------------------------------------------------

void MAudioPluginModule::Initialize() {
  // The base class is set up first, then the identity is filled in.
  MWindowsModule::Initialize();
  SoftwareNameInitialization(0);
}

int MAudioPluginModule::SoftwareNameInitialization(int) {
  m_SoftwareName = "DavIdovize";
  // The field starts as 0xffff, so the option word reads as all ones until Initialize has run.
  m_SoftwareOptions = 0;
  // A static member: the switch applies to all users of MControl in this module, not to one
  // plug-in instance.
  MControl::CloseModalWindowsOnDeactivation = true;
  return 0;
}
