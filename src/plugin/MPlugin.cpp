/*
 * Keeps a plug-in's names and its ordered parameter list, writes settings from that list, and
 * manages feedback buffers and product feature switches. Both storing routines mark the store
 * first and then walk the list, where position decides which section a parameter belongs to. A
 * feedback bus separates the memory it owns (m_Storage) from what it currently holds (m_Channels,
 * m_Pending, m_Second). Reserve sizes that memory in advance, Initialize opens a send, and both
 * rely on Grow, after which older channel pointers may be stale.
 */
#include "plugin/MPlugin.h"

#include <bit>
#include <cstdlib>
#include <memory>
#include <new>

#include "params/MParameter.h"

MPlugin::MPlugin(const MPluginCreateParams& params) : m_CreateParams(params) {
  InitializePluginID(params.m_Identity, MStringT<60>());
  // Must follow InitializePluginID, which has just written an empty second identity.
  m_SecondID = params.m_Identity2;
}

// The locks go with the object's members, after every derived part (whose members may
// hold pointers to them) is gone.
MPlugin::~MPlugin() = default;

void MPlugin::DestroyPlugin() { m_Parameters.Clear(0, 1); }

void MPlugin::Store(MXmlStore& store) {
  store.StoreNewParameterIDs();
  for (int i = 0; i < m_Parameters.GetCount(); ++i) {
    MParameterWithGUI& parameter = *m_Parameters[i];
    if (parameter.HasFlag(MParameter::kStored)) parameter.Store(store, 0);
  }
}

bool MPlugin::StoreGroup(MParameterWithGUI& group, MXmlStore& store) {
  store.StoreNewParameterIDs();
  int position = -1;
  for (int i = 0; i < m_Parameters.GetCount(); ++i) {
    if (m_Parameters[i] == &group) {
      position = i;
      break;
    }
  }
  if (position < 0) return false;
  // Parameters of the section are stored with 1 only if both they and the group carry
  // kAlwaysWritten; the group's flag alone does not pass down.
  const bool ownFlags = group.HasFlag(MParameter::kAlwaysWritten);
  group.Store(store, ownFlags ? 1 : 0);
  for (int i = position + 1; i < m_Parameters.GetCount(); ++i) {
    MParameterWithGUI& parameter = *m_Parameters[i];
    // Type 8 always ends the section, type 7 only when it is not nested. For a group followed by a
    // parameter, a nested group and a top-level group, the first three are stored and the last is
    // left out.
    if (parameter.HasGuiFlag(MParameterWithGUI::kGuiSectionStart)) {
      const int type = parameter.GetParameterType();
      if (type == 8) break;
      if (type == 7 && !(parameter.GetGroupFlags() & MParameterWithGUI::kGroupNested)) break;
    }
    parameter.Store(store, ownFlags && parameter.HasFlag(MParameter::kAlwaysWritten) ? 1 : 0);
  }
  return true;
}

void MPlugin::SetAnyChangeNotifyToAll(char on) {
  for (int i = 0; i < m_Parameters.GetCount(); ++i) m_Parameters[i]->SetFlag(MParameter::kAnyChangeNotification, on != 0);
}

// Looks at the creation identity, so later renaming has no effect; a match at position 0 counts.
bool MPlugin::IsMKolvrane() const { return m_CreateParams.m_Identity.SearchT(MStringT<60>("MKolvrane"), 0) >= 0; }

// Overwrites every name, so SetShortName, SetVisualName and SetLegacyID only last when called
// afterwards.
void MPlugin::InitializePluginID(MStringT<60> identity, MStringT<60> second) {
  m_PluginID = identity;
  m_NameShort = identity;
  m_NameLong = identity;
  m_NameVisual = identity;
  m_NameModule = identity;
  m_SecondID = second;
}

// ---- Feedback channels -----------------------------------------------------------------------

MPluginFeedbackState::Bus::~Bus() {
  // Frees only the bus's own arrays, which come from realloc; m_Channels may point to lent buffers
  // and is left alone.
  for (int c = 0; c < m_Storage.GetCount(); ++c) std::free(m_Storage[c].m_Data);
}

bool MPluginFeedbackState::Bus::Grow(int samples, int channels) {
  if (m_Storage.GetCount() < channels) {
    m_Storage.AllocateUp(channels);
    while (m_Storage.GetCount() < channels) m_Storage.Add(Array{nullptr, 0});
  }
  bool moved = false;
  for (int c = 0; c < channels; ++c) {
    Array& array = m_Storage[c];
    if (array.m_Capacity >= samples) continue;
    // Rounding up spares later reallocations: 100 samples give room for 128, while 1 or 2 stay
    // exact.
    const int capacity = samples >= 3 ? static_cast<int>(std::bit_ceil(static_cast<unsigned>(samples))) : samples;
    float* data = static_cast<float*>(std::realloc(array.m_Data, static_cast<size_t>(capacity) * sizeof(float)));
    // The old array and its capacity are still recorded at this point, so a failed realloc leaks
    // nothing.
    if (!data) throw std::bad_alloc();
    array.m_Data = data;
    array.m_Capacity = capacity;
    moved = true;
  }
  return moved;
}

bool MPluginFeedbackState::Bus::IsReserved(int samples, int channels) const {
  if (samples < 0) samples = 0;
  if (channels < 0) channels = 0;
  // Both lists count, because a send also adds one m_Channels entry per channel.
  if (m_Storage.GetCount() < channels || m_Channels.GetCapacity() < channels) return false;
  for (int c = 0; c < channels; ++c)
    if (m_Storage[c].m_Capacity < samples) return false;
  return true;
}

bool MPluginFeedbackState::Bus::Initialize(int samples, int channels) {
  // Strictly more: a second send of the same length in one sub-block overwrites.
  if (m_Pending > samples && m_Second == channels) return false;
  if (samples < 0) samples = 0;
  if (channels < 0) channels = 0;
  m_Pending = samples;
  Grow(samples, channels);
  // The entries are rebuilt on each accepted send, since Grow may have moved the arrays. Holding
  // 64 samples in 2 channels, a send of 32 in 2 returns false and is added, whereas 32 in 1
  // channel replaces the content.
  m_Channels.Clear(0, 0);
  m_Channels.AllocateUp(channels);
  for (int c = 0; c < channels; ++c) m_Channels.Add(Channel{m_Storage[c].m_Data, 0});
  m_Second = channels;
  return true;
}

void MPluginFeedbackState::Bus::Reserve(int samples, int channels) {
  if (samples < 0) samples = 0;
  if (channels < 0) channels = 0;
  const bool moved = Grow(samples, channels);
  m_Channels.AllocateUp(channels);
  // The held channels would point to the arrays' former places, so the bus is emptied; if nothing
  // grew, a waiting send survives.
  if (moved) {
    m_Pending = m_Second = 0;
    m_Channels.Clear(0, 0);
  }
}

// ---- Product features ------------------------------------------------------------------------

void MPluginShared::MFeatureFlags::Load(MXmlItem& root) {
  auto read = [&root](const char* key, int32_t fallback) -> int32_t {
    // GetAttribute takes no key and relies on the HasAttribute lookup just before it, so the two
    // calls belong together.
    return root.HasAttribute(MStringAndHashT<24>(key)) ? root.GetAttribute().GetInt32() : fallback;
  };
  // The cast keeps the low 8 bits: a stored 257 reads as 1 and 256 as 0.
  auto byte = [&read](const char* key, uint8_t fallback) { return static_cast<uint8_t>(read(key, fallback)); };
  m_OscAutomateStepSequencer = byte("OscAutomateStepSequencer", 0);
  m_OscAutomateCustomShape = byte("OscAutomateCustomShape", 0);
  m_OscAutomateTransform = byte("OscAutomateTransform", 0);
  m_OscAutomateShapeHarmonics = byte("OscAutomateShapeHarmonics", 0);
  m_OscAutomateHarmonics = byte("OscAutomateHarmonics", 0);
  m_ModulatorAutomateShape = byte("ModulatorAutomateShape", 0);
  // The one field whose absence does not mean 0. It is read at full width, like the other counts.
  m_ModularExMods = read("ModularExMods", 1);
  m_ModularExMPs = read("ModularExMPs", 0);
  m_FreeformEqAutomateShape = byte("FreeformEqAutomateShape", 0);
  m_DynamicsAutomateCustomShape = byte("DynamicsAutomateCustomShape", 0);
  m_DynamicsAutomateEq = byte("DynamicsAutomateEq", 0);
  m_HallquiverAutomateTaps = byte("HallquiverAutomateTaps", 0);
  m_HallquiverAutomateMPRanges = byte("HallquiverAutomateMPRanges", 0);
  m_SquashforgeAutomateMPRanges = byte("SquashforgeAutomateMPRanges", 0);
  m_SquashforgeAutomateFollowerEq = byte("SquashforgeAutomateFollowerEq", 0);
  m_SquashforgeAutomateFollowerTransform = byte("SquashforgeAutomateFollowerTransform", 0);
  m_SquashforgeModulators = read("SquashforgeModulators", 0);
  m_HallquiverModulators = read("HallquiverModulators", 0);
  m_SpectralDynamicsAutomateShapes = byte("SpectralDynamicsAutomateShapes", 0);
  m_TransientAutomateShapes = byte("TransientAutomateShapes", 0);
  m_TransformerAutomateShapes = byte("TransformerAutomateShapes", 0);
}
