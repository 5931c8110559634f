// The AAX entries: the effect's description for the host's scan, the creation of
// instances and the processing callback's road into them.
#include <algorithm>
#include <memory>
#include <string>

#include "hosts/aax/MAAXGUI.h"
#include "hosts/aax/MAudioPluginAAXAdapter.h"
#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "platform/spinlock/AudioThreadGuard.h"

namespace {

// This one string is the module ID, the effect's ID and name, the package name and the MIDI input
// node's name, so changing it changes all of them together.
constexpr const char* kIdentity = "Glarvex";

// A null text from the host becomes an empty string, so the identities below need no null check.
MStringT<60> Widen(const char* text) {
  MStringT<60> result;
  if (text) result << text;
  return result;
}

// The plain stem layouts of 1 to 8 channels.
constexpr int kPlainLayouts[] = {0, 1, 2, 4, 5, 6, 11, 12};

}  // namespace

// Any non-zero ambisonic picks the ambisonic table, which knows only 4, 9 and 16 channels;
// otherwise the count indexes kPlainLayouts, so 6 channels read entry 5 and give AAX_StemFormat(6,
// 6). A count without a layout gives AAX_eStemFormat_None.
int32_t MAAXStemFormat(int channels, char ambisonic) {
  if (ambisonic) {
    switch (channels) {
      case 4: return AAX_StemFormat(14, 4);
      case 9: return AAX_StemFormat(18, 9);
      case 16: return AAX_StemFormat(19, 16);
      default: return AAX_eStemFormat_None;
    }
  }
  if (channels < 1 || channels > 8) return AAX_eStemFormat_None;
  return AAX_StemFormat(kPlainLayouts[channels - 1], channels);
}

// Bus counts, channel limits and MIDI flags are read from a temporary plug-in that is created,
// initialized and destroyed here. The function takes no lock itself: its callers hold the main
// lock. It throws when no plug-in can be created, and information then keeps what it held.
void MAAXDispatchGetPluginInformationImplementation(const char* identity, const char* secondIdentity,
                                                    MAAXPluginInformation& information) {
  const MStringT<60> first = Widen(identity);
  const MStringT<60> second = Widen(secondIdentity);
  MDLLEXPORTENTER(first);
  MPluginCreateParams params{MGetModuleByID(first), first, second};
  // The temporary plug-in uses the module like an instance: a module that no instance
  // holds goes with it.
  struct ModuleUse {
    MModule* m_Module;
    explicit ModuleUse(MModule* module) : m_Module(module) {
      if (m_Module) MModuleAddRef(*m_Module);
    }
    ~ModuleUse() {
      if (m_Module) MModuleDecRef(*m_Module);
    }
  } use(params.m_Module);
  // Declared after use, so it is destroyed first: the plug-in is deleted while its module is still
  // referenced.
  std::unique_ptr<MAudioPlugin> plugin(MAudioPlugin::CreatePlugin(params));
  if (!plugin) throw MException(MStringT<60>(), MStringT<60>("The plugin could not be created."));
  plugin->InitializePlugin();
  information.m_InputBusses = plugin->m_InputBusCount;
  information.m_OutputBusses = plugin->m_OutputBusCount;
  information.m_MinimumChannels = plugin->m_Features.m_MinChannels;
  information.m_MaximumChannels = plugin->m_Features.m_MaxChannels;
  information.m_ReceivesMIDI = plugin->m_ReceivesMIDI;
  information.m_SendsMIDI = plugin->m_SendsMIDI;
  plugin->DestroyPlugin();
}

// Describes one channel layout as a component of the effect. The field numbers given to the Add
// calls tie each input, output and port to a field of the context that MAAXProcessCallback
// receives, so they must change together with that structure.
void DescribeAlgorithmComponent(AAX_IEffectDescriptor* descriptor, MAAXPluginInformation& information,
                                int inputChannels, int outputChannels, int idIndex, char ambisonic) {
  AAX_IComponentDescriptor* component = descriptor ? descriptor->NewComponentDescriptor() : nullptr;
  if (!component) return;
  component->AddAudioIn(0);
  // Every input bus beyond the first is covered by a single side chain: 2 and 3 input busses both
  // add just one.
  if (information.m_InputBusses > 1) component->AddSideChainIn(1);
  component->AddAudioOut(2);
  // Bus 1 is the main output added above, so 3 output busses add "Output 2" and "Output 3", both
  // stereo.
  for (int bus = 2; bus <= information.m_OutputBusses; ++bus)
    component->AddAuxOutputStem(0, AAX_StemFormat(1, 2), ("Output " + std::to_string(bus)).c_str());
  component->AddAudioBufferLength(3);
  component->AddDataInPort(MAudioPluginAAXAdapter::kBypassPortField, 4, 1);
  // Eight bytes hold one 64-bit pointer, which the callback follows to find its adapter.
  component->AddPrivateData(MAudioPluginAAXAdapter::kPrivateDataField, 8, 0);
  if (information.m_ReceivesMIDI) component->AddMIDINode(5, 0, kIdentity, 0xFFFF);
  if (information.m_SendsMIDI) component->AddMIDINode(6, 1, "Glarvex Out", 0xFFFF);

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  if (properties) {
    properties->AddProperty(11, AAX_FourChar('F', 'd', 's', 'k'));
    properties->AddProperty(12, AAX_FourChar('G', 'l', 'a', 'V'));
    properties->AddProperty(60, 1);
    properties->AddProperty(51, MAAXStemFormat(inputChannels, ambisonic));
    properties->AddProperty(52, MAAXStemFormat(outputChannels, ambisonic));
    // The index is added to both codes, so the layouts that differ in it get different IDs;
    // renumbering the indices would change the IDs the host sees.
    properties->AddProperty(13, AAX_FourChar('F', 'd', 's', 'k') + static_cast<uint32_t>(idIndex));
    properties->AddProperty(14, AAX_FourChar('Z', 'o', 'b', 'q') + static_cast<uint32_t>(idIndex));
    properties->AddProperty(304, 1);
    properties->AddProperty(308, 1);
  }
  component->AddProcessProc_Native(reinterpret_cast<AAX_CProcessProc>(&MAAXProcessCallback), properties, nullptr,
                                   nullptr);
  descriptor->AddComponent(component);
}

// Expects a non-null descriptor, which the caller has checked, and lets a failure of the temporary
// plug-in pass up to the caller's guard.
void GetPlugInDescription(AAX_IEffectDescriptor* descriptor) {
  MAAXPluginInformation information;
  MAAXDispatchGetPluginInformationImplementation(kIdentity, "", information);
  descriptor->AddName(kIdentity);
  descriptor->AddProcPtr(reinterpret_cast<void*>(&MAAXCreateInstance), 0);
  descriptor->AddProcPtr(reinterpret_cast<void*>(&MAAXCreateGUI), 1);

  const int m = information.m_MinimumChannels;
  const int M = information.m_MaximumChannels;
  // The ladder from the first rung of at least m channels, stopping before a rung above M.
  for (int rung = std::max(1, m); rung <= 8 && rung <= M; ++rung) {
    // Mono to stereo is the one plain layout with unequal sides. It takes index 1, which the
    // formula below leaves free: rung 1 gives 0, rung 2 gives 2, rung 3 gives 5 and rung 8 gives
    // 35.
    if (rung == 2) DescribeAlgorithmComponent(descriptor, information, 1, 2, 1, false);
    DescribeAlgorithmComponent(descriptor, information, rung, rung, rung * (rung + 1) / 2 - 1, false);
  }
  if (M > 8)
    for (const int channels : {4, 9, 16}) DescribeAlgorithmComponent(descriptor, information, channels, channels, 36, true);
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
  // Nothing of the temporary plug-in's failures reaches the host's registration.
  return MGuardedCall("GetEffectDescriptions", AAX_ERROR_FAILED, [&] {
    MMainLockGuard mainLock;
    AAX_IEffectDescriptor* descriptor = collection ? collection->NewDescriptor() : nullptr;
    if (!descriptor) return AAX_ERROR_FAILED;
    // Comes before AddEffect, so an exception here leaves the effect out of the collection.
    GetPlugInDescription(descriptor);
    collection->AddEffect(kIdentity, descriptor);
    collection->SetManufacturerName(MCompany);
    collection->AddPackageName(kIdentity);
    collection->SetPackageVersion(0x10200);
    return AAX_SUCCESS;
  });
}

// The main lock is taken outside the guard and so covers the whole creation. The adapter is
// assigned last, so a failure at any earlier step returns null.
MAudioPluginAAXAdapter* MAAXDispatchCreateImplementation(const char* identity, const char* secondIdentity) {
  MAudioPluginAAXAdapter* adapter = nullptr;
  MMainLockGuard mainLock;
  MEntryGuard("AAX Plugin main", [&] {
    const MStringT<60> first = Widen(identity);
    const MStringT<60> second = Widen(secondIdentity);
    MDLLEXPORTENTER(first);
    MPluginCreateParams params{MGetModuleByID(first), first, second};
    std::unique_ptr<MAudioPlugin> plugin(MAudioPlugin::CreatePlugin(params));
    // Leaves only the lambda; the function then returns null to the host.
    if (!plugin) return;
    // The adapter owns the plug-in from its first step on.
    MAudioPlugin& bound = *plugin.release();
    adapter = new MAudioPluginAAXAdapter(bound);
  });
  return adapter;
}

AAX_CEffectParameters* MAAXCreateInstance() { return MAAXDispatchCreateImplementation(kIdentity, ""); }

AAX_CEffectGUI* MAAXCreateGUI() { return MAAXDispatchCreateGUI(kIdentity); }

extern "C" AAX_CEffectParameters* MAAXDispatchCreateInstance(const char* identity, const char* secondIdentity) {
  return MAAXDispatchCreateImplementation(identity, secondIdentity);
}

// The GUI is created without a plug-in instance; identity serves only to enter the module. A
// failed creation returns null.
extern "C" AAX_CEffectGUI* MAAXDispatchCreateGUI(const char* identity) {
  AAX_CEffectGUI* gui = nullptr;
  MMainLockGuard mainLock;
  MEntryGuard("MAAXGUI::Create", [&] {
    MDLLEXPORTENTER(Widen(identity));
    gui = new MAAXGUI();
  });
  return gui;
}

extern "C" void MAAXDispatchGetPluginInformation(const char* identity, const char* secondIdentity,
                                                 MAAXPluginInformation& information) {
  MMainLockGuard mainLock;
  MAAXDispatchGetPluginInformationImplementation(identity, secondIdentity, information);
}

// Handles the contexts from first up to, but not including, last; a null first processes nothing.
extern "C" void MAAXProcessCallback(MAAXContext* const* first, MAAXContext* const* last) {
  GLARVEX_AUDIO_THREAD_SCOPE();
  // An exception that passes an instance's own guard ends the whole call.
  MEntryGuard("MAudioPluginAAXAdapter::MAAXProcessCallback", [&] {
    for (MAAXContext* const* it = first; it && it != last; ++it) {
      const MAAXContext* context = *it;
      // These are pointers into the host's context: m_Adapter points to the slot that holds the
      // adapter's pointer, so both the slot and its content are checked before use. A context that
      // fails is skipped and the others still run.
      if (!context || !context->m_Adapter || !context->m_BufferLength) continue;
      if (MAudioPluginAAXAdapter* adapter = *context->m_Adapter) adapter->Process(*context);
    }
  });
}
