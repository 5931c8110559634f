#include "plugin/MMIDIResetProcessor.h"

#include <cmath>
#include <type_traits>

#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MStringAndHash.h"

namespace {
// One setting as an attribute: written when it differs from its default, read back or
// defaulted when missing.
template <int K, class T>
void StoreSetting(MXmlStore& store, const char (&key)[K], T& value, T defaultValue) {
  const MStringAndHashT<24> name(key);
  if (store.IsSaving()) {
    if constexpr (std::is_same_v<T, bool>) {
      if (value != defaultValue) store.m_Item->SetAttribute(name, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    } else if constexpr (std::is_floating_point_v<T>) {
      if (std::fabs(value - defaultValue) >= 1e-10) store.m_Item->SetAttribute(name, MVariant(value));
    } else {
      if (value != defaultValue) store.m_Item->SetAttribute(name, MVariant(static_cast<int32_t>(value)));
    }
    return;
  }
  if (!store.m_Item->HasAttribute(name)) {
    value = defaultValue;
    return;
  }
  const MVariant& v = store.m_Item->GetAttribute();
  if constexpr (std::is_same_v<T, bool>) value = v.GetInt32() != 0;
  else if constexpr (std::is_floating_point_v<T>) value = v.GetDouble();
  else value = static_cast<T>(v.GetInt32());
}
}  // namespace

MMIDIResetProcessor::MMIDIResetProcessor() { m_MIDIProcessorName = "MIDI reset - (Re)Trigger"; }

void MMIDIResetProcessor::ProcessNote(MMIDINoteParams& p) {
  // Only waits for a holder to finish; the decision reads plain settings.
  { MLockerT<1> locker(m_MIDIProcessorLock); }
  if (!m_ResetEnabled) return;
  if (p.m_Kind != MMIDINoteParams::kNoteOff) {
    if (!m_NoteOn) return;
    if (m_NoteOnOnlyFirst && p.m_ChannelCount > 1) return;
  } else {
    if (!m_NoteOff) return;
    if (m_NoteOffOnlyLast && p.m_ChannelCount > 0) return;
  }
  if (p.m_Note < m_MinNote || p.m_Note > m_MaxNote) return;
  if (m_Channel > 0 && m_Channel != p.m_Channel + 1) return;
  if (m_MinVelocity - 1e-10 > p.m_Velocity || p.m_Velocity - 1e-10 > m_MaxVelocity) return;
  MIDIReset();
}

void MMIDIResetProcessor::Store(MXmlStore& store) {
  StoreSetting(store, "Enabled", m_ResetEnabled, false);
  StoreSetting(store, "NoteOn", m_NoteOn, true);
  StoreSetting(store, "NoteOnOnlyFirst", m_NoteOnOnlyFirst, false);
  StoreSetting(store, "NoteOff", m_NoteOff, false);
  StoreSetting(store, "NoteOffOnlyLast", m_NoteOffOnlyLast, false);
  StoreSetting(store, "MinVelocity", m_MinVelocity, 0.0);
  StoreSetting(store, "MaxVelocity", m_MaxVelocity, 1.0);
  StoreSetting(store, "Channel", m_Channel, 0);
  StoreSetting(store, "MinNote", m_MinNote, 0);
  StoreSetting(store, "MaxNote", m_MaxNote, 127);
  StoreSetting(store, "Phase", m_Phase, 0.0);
  StoreSetting(store, "SingleShot", m_SingleShot, false);
  StoreSetting(store, "SingleShotReset", m_SingleShotReset, true);
}
