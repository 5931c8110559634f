/*
 * Runs a plug-in whose character comes from two embedded XML items: a definition, read by the
 * constructor, and a settings item, loaded when the plug-in initialises. The definition object is
 * shared by everything after it: the feature counts, the list of modules to store, the ceiling
 * parameter, the preset names and the A and B value arrays. The order matters, as the feature and
 * initialisation steps read what the constructor loaded, and the ceiling can be looked up only
 * once the settings are in. Saving and loading a session go through one method that runs the same
 * steps both ways. The rest supplies the ceiling level, the choice of item sources and the set-up
 * of the window system.
 */
#include "product/MCustomPlugin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <exception>
#include <memory>

#include "editor/MCustomEditor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MStringList.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParameterAccess.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MCustomPluginData.h"
#include "MCustomPluginEmbedded.h"
#if GLARVEX_X11
#include "gui/windowsystem/MWindowSystemX11.h"
#endif

namespace {

// Set by tests only, before any product is made (main thread).
const MCustomPluginSources* ReplacedSources = nullptr;

// Reads one embedded item into tree.
void LoadItem(MXmlItem& tree, const void* data, size_t size) {
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), static_cast<long long>(size));
  tree.Load(stream);
}

// The signed number a text starts with: an optional "-" and the digits after it.
int LeadingNumber(const MStringT<60>& text) { return MVariant(text).GetInt32(); }

}  // namespace

// The sources are chosen here, at construction; LoadFixedConfiguration later takes the settings
// from m_Sources, so both items come from one choice.
MCustomPlugin::MCustomPlugin(MPluginCreateParams& params) : MCustomPlugin(params, MCustomPluginSources::Current()) {}

// Loads the definition before any feature or initialisation step runs, since those read
// m_CustomData without checking that it is filled. The root element must be named exactly
// "plugin", case included. The feature flags are taken from the tree only after that check.
MCustomPlugin::MCustomPlugin(MPluginCreateParams& params, const MCustomPluginSources& sources)
    : MHivemesh1Plugin(params), m_Sources(sources) {
  InitializePluginID(MStringT<60>(kIdentity), MStringT<60>());
  m_CustomData.reset(new MCustomPluginData());
  CustomUpdateSelectedBValues();
  LoadItem(*m_CustomData, sources.m_Definition, sources.m_DefinitionSize);
  // The tree reader loads nothing, without complaint, from bytes of no form it knows (a
  // damaged compressed item among them): a product without its definition must not start.
  if (MStringT<60>::CompareStringsCS(m_CustomData->m_Name, 0, MStringT<60>("plugin"), 0, 2147483647) != 0)
    throw MException(MStringT<60>(), MStringT<60>("The product definition could not be read."), 0);
  m_Shared.m_FeatureFlags.Load(*m_CustomData);
}

MCustomPlugin::~MCustomPlugin() = default;

MAudioPlugin::MPluginWindow* MCustomPlugin::CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) {
  LoadCustomPluginBitmaps();
  // The smart pointer owns the editor while Load runs, so an exception there deletes it. On
  // success release() hands the ownership to the caller.
  std::unique_ptr<MCustomEditor> editor(new MCustomEditor(parent, name, *this, 0));
  editor->Load(nullptr);
  return editor.release();
}

// The base class runs first, so the values set here replace its defaults. Counts that the
// definition leaves out read as 0, which means a product has no macros, modulators or MIDI
// controllers unless it names them.
void MCustomPlugin::InitializePluginFeatures() {
  MHivemesh1Plugin::InitializePluginFeatures();
  m_Features.m_MinChannels = 1;
  m_Features.m_MaxChannels = 2;
  m_Features.m_SurroundCapable = false;
  m_Features.m_MultiParameterAutomationLimit = 2147483647;
  m_Features.m_PublishMultiParametersOnly = true;
  m_Features.m_SubPluginsPublishMultiParametersOnly = true;
  if (MModule* module = GetCreateParams().m_Module) module->SetModuleID(GetPluginID());

  const MCustomPluginData& definition = *m_CustomData;
  m_Features.m_MultiParameterCount = definition.GetRootInt("multi", 0);
  // The root's macro count is the definition's, not the modular host's larger root default.
  m_Features.m_MultiParameterCountOverride = 0;
  m_Features.m_LFOCount = definition.GetRootInt("mod", 0);
  m_Features.m_MIDIControllerCount = definition.GetRootInt("midi", 0);
  if (definition.GetRootInt("resetonpreset", 0) != 0) m_Features.m_ResetOnPreset = true;
  // Any nonzero "sidechain" gives a second input bus. The available and the active count are set
  // together, so the extra bus is active from the start.
  const int buses = definition.GetRootInt("sidechain", 0) != 0 ? 2 : 1;
  m_InputBusCount = buses;
  m_ActiveInputBusCount = buses;
  InitializeCustomPlugin();
  const int smart = definition.GetRootInt("smartinterpolation", 32);
  m_Shared.m_SmartInterpolation1 = smart;
  m_Shared.m_SmartInterpolation2 = smart;
}

void MCustomPlugin::FinalizePluginFeatures() {
  MHivemesh1Plugin::FinalizePluginFeatures();
  MXmlItem& definition = *m_CustomData;
  // GetSubItem() without a name returns the element this check has just found, so no other lookup
  // in the definition may come between the two. Without the element the storable flags stay as the
  // base class left them.
  if (!definition.HasSubItem(MStringT<60>("ignoremultiparameters"))) return;
  const MStringT<60> text = definition.GetSubItem()->m_Value.GetString();
  // Everything is made storable first, then the listed ones are taken out. The list counts from 1:
  // "1,3" clears the flags at indexes 0 and 2. With four multiparameters, "2,5" clears index 1 and
  // then throws at 5.
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->m_Storable = true;
  MStringList pieces;
  text.Split(',', pieces);
  for (int i = 0; i < pieces.GetCount(); ++i) {
    const int n = LeadingNumber(pieces[i]);
    if (n < 1 || n > m_MultiParameters.GetCount())
      throw MException(MStringT<60>(), MStringT<60>("Incorrect ignore multiparameters settings."), 0);
    m_MultiParameters[n - 1]->m_Storable = false;
    m_MultiParameters[n - 1]->m_StorableInPresets = false;
  }
}

void MCustomPlugin::InitializePlugin() {
  MHivemesh1Plugin::InitializePlugin();
  bool wasSuppressed = false;
  std::exception_ptr failure;
  {
    // Holds back the rebuilding of the parameter registry until this block ends, so that the many
    // changes of the load do not each trigger one. If it was held back already, an outer holder is
    // active and this method leaves the rebuild out.
    MAudioPluginAvoidInitializeParameters avoid(*this);
    wasSuppressed = avoid.WasSuppressed();
    // The exception is kept rather than passed on at once, because the registry must be rebuilt
    // first, and that can happen only after the block above has ended.
    try {
      LoadFixedConfiguration();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The registry is rebuilt once, also when a step failed: the plug-in goes on as far as
  // it was initialised.
  if (!wasSuppressed) InitializeParameters(1);
  if (failure) std::rethrow_exception(failure);
}

void MCustomPlugin::LoadFixedConfiguration() {
  {
    // Calls the base class's Store directly. This class's own Store would also look for session
    // data, such as the A and B arrays, which belongs to a saved session and not to the fixed
    // settings.
    MXmlItem settings;
    LoadItem(settings, m_Sources.m_Settings, m_Sources.m_SettingsSize);
    MXmlStore load(0, &settings);
    MAudioPluginModular::Store(load);
  }
  // The product starts active, whatever bypass state the settings item carried.
  SetBypass(0);
  MCustomPluginData& definition = *m_CustomData;
  if (definition.HasRootAttribute("latencyreporting"))
    m_Switches.m_EnableLatencyReporting = definition.GetRootInt("latencyreporting", 1) != 0 ? 1 : 0;

  // Starting from an empty list keeps a repeated call from adding the same modules twice.
  definition.m_ModulesToStore.clear();
  for (MXmlItem::IteratorName it(definition, MStringT<60>("storemodule")); it++;) {
    MXmlItem& element = *it.m_Current;
    const MStringT<60> name = element.m_Value.GetString();
    auto record = std::make_unique<MModuleToStore>();
    // The element's text names the module to look up, while "id" is the name it is stored under.
    // Without "id" the text serves as both.
    record->m_ID = element.GetAttribute(MStringAndHashT<24>("id"), name);
    record->m_Plugin = GetPluginByID(name).m_Plugin;
    // A missing "presets" counts as 1, so a module takes part unless the definition says 0.
    record->m_Presets =
        element.HasAttribute(MStringAndHashT<24>("presets")) ? (element.GetAttribute().GetInt32() != 0 ? 1 : 0) : 1;
    definition.m_ModulesToStore.push_back(std::move(record));
  }

  // An exception here also skips FinalizeCustomPlugin, so that step can rely on the modules and
  // the ceiling being resolved.
  if (!ResolveCeiling() && !m_CeilingName.IsEmpty())
    throw MException(MStringT<60>(), MStringT<60>("Ceiling parameter has not been found."), 0);
  FinalizeCustomPlugin();
}

void MCustomPlugin::PostProcessParameters() {
  MHivemesh1Plugin::PostProcessParameters();
  // The flag is both set and cleared, so a repeated call corrects earlier states. With 3 published
  // out of 8, indexes 0 to 2 become public and 3 to 7 do not.
  const int published = m_CustomData->GetPublicMulti();
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i)
    m_MultiParameters[i]->m_Parameter.SetFlag(MParameter::kPublic, i < published);
}

bool MCustomPlugin::ResolveCeiling() {
  // Cleared before the lookup, so that a name that is not found leaves no pointer from an earlier
  // resolve.
  m_CeilingParameter = nullptr;
  m_CeilingGainCO = nullptr;
  m_CeilingGain = nullptr;
  // An empty name would find parameter 0, in general no gain: no ceiling, as when absent.
  m_CeilingName = m_CustomData->GetAttribute(MStringAndHashT<24>("CeilingParam"), MStringT<60>());
  if (m_CeilingName.IsEmpty()) return true;
  const int index = GetParameterByIDIfExists(m_CeilingName);
  if (index < 0) return false;
  m_CeilingParameter = GetAutomaton(index)->m_Parameter;
  // At most one of the two gain kinds is expected to match. When neither does, both stay null and
  // GetCeiling falls back to the base class, although the parameter was found.
  m_CeilingGainCO = dynamic_cast<MParameterGainT<MValueGainCO>*>(m_CeilingParameter);
  m_CeilingGain = dynamic_cast<MParameterGainT<MValueGain>*>(m_CeilingParameter);
  return true;
}

namespace {

// Two whole numbers separated by sep at the start of text (blanks before each number
// allowed); false when fewer than two were found. Numbers beyond the int range saturate.
bool ScanPair(const std::string& text, char sep, int& first, int& second) {
  const char* p = text.c_str();
  // Reads one number and moves p behind it. When no digit follows the blanks and sign, p goes back
  // to the sign and out is left alone.
  auto number = [&p](int& out) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') {
      p = start;
      return false;
    }
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
      // The limit stops v from growing beyond about ten to the thirteenth, far inside the 64-bit
      // range. Further digits are still consumed, so the separator after them is found.
      if (v < 1'000'000'000'000LL) v = v * 10 + (*p - '0');
      ++p;
    }
    if (negative) v = -v;
    out = static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return true;
  };
  // The first number is written even when the scan fails later: "640;480" scanned for a comma sets
  // 640 and then returns false.
  if (!number(first)) return false;
  if (*p != sep) return false;
  ++p;
  return number(second);
}

std::string Utf8(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  if (!bytes.m_Data || bytes.m_Size <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

}  // namespace

// Saves or loads depending on the store, in one fixed sequence, so a key is written and read at
// the same place. No exception leaves this method; the steps finished before a failure keep their
// effect, and the later ones are skipped.
void MCustomPlugin::Store(MXmlStore& store) {
  MCustomPluginData& data = *m_CustomData;
  const bool saving = store.IsSaving();
  try {
    MXmlItem& item = *store.m_Item;
    // Switches as 8-bit integers, the oversampling choice as a 32-bit one; each written
    // only when it differs from what a missing key reads as.
    const MStringAndHashT<24> bypassKey{MStringT<60>("Bypass")};
    if (saving) {
      if (IsBypassed()) item.SetAttribute(bypassKey, MVariant(static_cast<int8_t>(1)));
    } else {
      const int32_t bypass = item.HasAttribute(bypassKey) ? item.GetAttribute().GetInt32() : 0;
      // Only the low byte counts, matching the 8-bit integer that is saved: 1 is on, while 256
      // reads as off.
      SetBypass((bypass & 0xff) != 0 ? 1 : 0);
    }

    auto& choice = data.m_Oversampling;
    const MStringAndHashT<24> oversamplingKey{MStringT<60>("Oversampling")};
    if (saving) {
      const int32_t exponent = choice.m_Storage.GetRaw();
      if (exponent != 0) item.SetAttribute(oversamplingKey, MVariant(exponent));
    } else {
      // With a maximum of 3, a stored 9 becomes 3 and a stored -1 becomes 0. The inner max keeps
      // the clamp's bounds in order should the maximum be negative.
      int32_t exponent = item.HasAttribute(oversamplingKey) ? item.GetAttribute().GetInt32() : 0;
      // Only the choices the definition offers: a chunk's number is no shift count.
      exponent = std::clamp<int32_t>(exponent, 0, std::max(0, choice.m_Maximum));
      choice.m_Storage.SetChanged(true);
      choice.m_Storage.Set(exponent);
    }
    CustomUpdateOversampling(0);

    const MStringAndHashT<24> abKey{MStringT<60>("AB")};
    if (saving) {
      if (data.m_AB) item.SetAttribute(abKey, MVariant(static_cast<int8_t>(1)));
    } else {
      const int32_t ab = item.HasAttribute(abKey) ? item.GetAttribute().GetInt32() : 0;
      data.m_AB = (ab & 0xff) != 0 ? 1 : 0;
    }
    CustomUpdateSelectedBValues();

    if (m_EditorResizable) {
      const MStringAndHashT<24> sizeKey{MStringT<60>("EditorSize2")};
      if (saving) {
        MStringT<60> size;
        size << std::to_string(m_EditorWidth).c_str() << "," << std::to_string(m_EditorHeight).c_str();
        item.SetAttribute(sizeKey, MVariant(size));
      } else if (item.HasAttribute(sizeKey)) {
        const std::string text = Utf8(item.GetAttribute().GetString());
        int width = 0;
        int height = 0;
        // The size is saved with a comma, as in "800,600"; a semicolon is accepted on loading too.
        // The second attempt scans from the start of the text again.
        if (!ScanPair(text, ',', width, height)) ScanPair(text, ';', width, height);
        m_EditorWidth = width;
        m_EditorHeight = height;
        m_EditorSizePending = true;
      }
    }

    const bool folders = data.IsEnablePresetFolders();
    for (int i = 0; i < data.m_PresetIDs.GetCount(); ++i) {
      // The first preset ID adds nothing to the keys. With "2" as the second ID, the keys are
      // "PresetNameA" and then "PresetNameA2".
      const MStringT<60> suffix = i == 0 ? MStringT<60>() : MStringT<60>(data.m_PresetIDs[i]);
      auto key = [&suffix](const char* stem) {
        MStringT<60> text(stem);
        text << suffix;
        return text;
      };
      if (folders) {
        MStoreAttribute(store, key("PresetFolderA"), data.m_PresetFoldersA[i], 0);
        MStoreAttribute(store, key("PresetFolderB"), data.m_PresetFoldersB[i], 0);
      }
      MStoreAttribute(store, key("PresetNameA"), data.m_PresetNamesA[i], 0);
      MStoreAttribute(store, key("PresetNameB"), data.m_PresetNamesB[i], 0);
    }

    // A chunk is outside data: its folders and names never lead out of the preset folders.
    if (!saving) data.KeepPresetPathsInside();

    CustomStoreModules(store, data.m_ModulesToStore);
    if (saving) CustomCopyMultiToAB();  // the values the host reads, not a glide's position
    LoadArray(store, MStringT<60>("a"), 0);
    LoadArray(store, MStringT<60>("b"), 1);
    // The reverse of the copy made when saving: the arrays have just been read, so the
    // multiparameters now take their values from them. Doing this before both arrays are in would
    // apply old values.
    if (!saving) CustomCopyABToMulti(0);
    data.m_ABFilled = 1;
  } catch (MException& failure) {
    // The host hears nothing; a load names its failure in the load log.
    if (!saving) AddLoadErrorMessage(failure.m_Message, failure.m_Caption);
  } catch (...) {
    const MStringT<60> text = MSystemExceptionText("CustomPlugin::Store");
    MFATALEXCEPTION(text);
    if (!saving) AddLoadErrorMessage(text, MStringT<60>());
  }
}

// Saves or loads one of the two value rows as a binary block of doubles in the named sub-item; any
// nonzero row means the second.
void MCustomPlugin::LoadArray(MXmlStore& store, const MStringT<60>& name, int row) {
  MStaticList<double, 0>& values = m_CustomData->m_ABValues[row ? 1 : 0];
  MXmlItem* item = store.m_Item->GetSubItem(name);
  const int size = static_cast<int>(values.GetCount() * sizeof(double));
  if (store.IsSaving()) {
    item->SetValue(values.GetData(), size, 1);
    return;
  }
  // The bytes are read into a separate buffer, so a read that fails halfway cannot leave the row
  // partly overwritten.
  std::vector<double> loaded(static_cast<size_t>(values.GetCount()), 0.0);
  long long read = 0;
  if (size > 0) {
    try {
      read = item->GetValue(loaded.data(), size, 1, 1);
    } catch (MException&) {
      // A value of another kind or damaged bytes: nothing read.
      read = 0;
    }
  }
  // Only complete doubles count. If 20 bytes arrive for a row of 8, two values are taken; with 5
  // multiparameters, indexes 2 to 4 then get the current parameter values and 5 to 7 stay
  // unchanged.
  const int whole = static_cast<int>(std::clamp<long long>(read, 0, size) / static_cast<long long>(sizeof(double)));
  for (int i = 0; i < whole; ++i) values[i] = loaded[static_cast<size_t>(i)];
  const int count = std::min(values.GetCount(), m_MultiParameters.GetCount());
  for (int i = whole; i < count; ++i) values[i] = m_MultiParameters[i]->m_Parameter.GetEdited();
}

double MCustomPlugin::GetCeiling() {
  // The level of the current value; the gain stage's own call would move the parameter's
  // previous value here and swallow its next ramp. A parameter that is no level in
  // decibels sets no ceiling (its gain would read 0 and silence the output).
  if (m_CeilingGainCO) return std::exp(m_CeilingGainCO->GetProcessing() * 0.11512925464970228);
  if (m_CeilingGain) return std::exp(m_CeilingGain->GetProcessing() * 0.11512925464970228);
  return MHivemesh1Plugin::GetCeiling();
}

void MCustomPlugin::StoreCustomPluginBaseSettings(MXmlStore& store) {
  if (store.IsSaving()) {
    MAudioPluginModular::Store(store);
    return;
  }
  // Loading may replace the parameters these point at, so they are dropped first and looked up
  // again whether the load succeeds or throws. A name no longer found is no error here: the
  // pointers stay null and GetCeiling uses the base class's value.
  m_CeilingParameter = nullptr;
  m_CeilingGainCO = nullptr;
  m_CeilingGain = nullptr;
  try {
    MAudioPluginModular::Store(store);
  } catch (...) {
    ResolveCeiling();
    throw;
  }
  ResolveCeiling();
}

MCustomPluginSources MCustomPluginSources::Embedded() {
  // sizeof gives the byte counts only because both items are arrays; with pointers it would give
  // the size of a pointer.
  return MCustomPluginSources{CustomPluginDefinition, sizeof(CustomPluginDefinition), CustomPluginSettings,
                              sizeof(CustomPluginSettings)};
}

MCustomPluginSources MCustomPluginSources::Current() { return ReplacedSources ? *ReplacedSources : Embedded(); }

// Keeps the pointer, not a copy, so the object must outlive every later call of Current(). Null
// brings the embedded items back.
void MCustomPluginSources::Replace(const MCustomPluginSources* sources) { ReplacedSources = sources; }

// Carries "color0" to "color3" over as "MainColor0" to "MainColor3", text unchanged. A colour the
// definition lacks is left out rather than written empty.
void MCustomPlugin::WindowsConfiguration(MXmlItem& definition, MXmlItem& item) {
  item.m_Name = MStringT<60>("D");
  for (int i = 0; i < 4; ++i) {
    const MStringAndHashT<24> color(MStringT<60>::Format("color{0}").arg(static_cast<long long>(i)));
    if (!definition.HasAttribute(color)) continue;
    item.SetAttribute(MStringAndHashT<24>(MStringT<60>::Format("MainColor{0}").arg(static_cast<long long>(i))),
                      MVariant(definition.GetAttribute(color, MStringT<60>())));
  }
}

bool MCustomPlugin::InitializeMWindows() {
  if (!m_WindowsModule || !MWindows::Instance) return false;
  // Both the style and the window system must exist for the work to count as done. With only the
  // window system present, the style is still loaded below.
  if (m_WindowsModule->GetDefaultStyle() && MWindows::Instance->GetWindowSystem()) return true;
  if (!MWindows::Instance->GetWindowSystem()) {
#if GLARVEX_X11
    // Without a display there is no editor rather than one on no screen.
    if (!MWindowSystemX11().IsAvailable()) return false;
    MWindows::SetDefaultWindowSystemFactory(&MWindowSystemX11::CreateForDisplay);
#else
    return false;
#endif
  }
  try {
    MXmlItem configuration;
    WindowsConfiguration(GetOrCreateCustomData(), configuration);
    // The factory has to be registered before this call. An MException ends in a message and
    // false, so the caller goes without an editor; other exceptions pass through.
    m_WindowsModule->InitMWindows(&configuration, nullptr, nullptr);
  } catch (MException&) {
    MShowMessageBox(MStringT<60>(kResourcesMissing));
    return false;
  }
  return true;
}

