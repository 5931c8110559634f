/*
 * Holds the settings that tie MIDI input to a target parameter and computes the value that the
 * target receives. The target is kept twice: its stored name is what the file holds, and the
 * registry index is derived from that name on loading and by UpdateParameterAssociation.
 * SetUndefined serves both as the last step of construction and as the fallback when a load finds
 * no target name. Map and GetValue read the current settings and change nothing.
 */
#include "modulation/MController.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"

// The entries must follow the order of MNoteControllerMode::Enum. MNoteController::Store saves the
// mode by these names, so a changed text no longer matches the states saved with the old one.
const char* const MNoteControllerMode::Names[Count] = {"Key",
                                                       "Key (in octave)",
                                                       "Linear",
                                                       "Logarithmic",
                                                       "On/Off",
                                                       "On/Off (all octaves)",
                                                       "Switch",
                                                       "Switch (all octaves)",
                                                       "Velocity",
                                                       "Velocity (on)",
                                                       "Velocity (off)"};

namespace {

// "<index + 1> <word>": the display names of a controller's parameters.
MStringT<60> NumberedName(int index, const char* word) {
  MStringT<60> name;
  name.InitializeInt(index + 1, 10, 0, MChar(' '));
  name << " " << word;
  return name;
}

void SetUpDouble(MParameterDoubleT<MValuePercents, double>& parameter, const MStringT<60>& name, double value) {
  parameter.m_Value.m_Minimum = 0;
  parameter.m_Value.m_Maximum = 1;
  // The default matters beyond this call: MController::SetUndefined reads it back to reset the
  // parameter.
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.SetQuietly(value);
  parameter.SetD(nullptr, MStringT<4>(name), "~", "");
}

MParameter* TargetAt(MAudioPlugin* plugin, int index) {
  // An unbound controller has index -1, which ends here without asking the registry. Callers must
  // expect null, also for an index that has no automaton or one without a parameter.
  if (!plugin || index < 0) return nullptr;
  MAudioPluginBase::MAutomaton* automaton = plugin->GetAutomaton(index);
  return automaton ? automaton->m_Parameter : nullptr;
}

// The registry index of a controller's stored target: -1 for no name (no look-up), else the
// quiet look-up of older identifiers, which rewrites name into the current identifier.
int32_t ResolveTarget(MAudioPlugin* plugin, MStringT<60>& name) {
  if (name.IsEmpty() || !plugin) return -1;
  return plugin->FindParameterByLegacyID(name, &name);
}

// Reads "ParameterName" and resolves it; false (after the caller's reset) when it is empty.
bool StoreTargetName(MXmlStore& store, MAudioPlugin* plugin, MStringT<60>& name, int32_t& index) {
  MStoreAttribute(store, "ParameterName", name, 1);
  // When saving, the result tells the caller whether there is a target; without one it writes no
  // further keys.
  if (store.IsSaving()) return !name.IsEmpty();
  if (name.IsEmpty()) return false;
  // A name that matches nothing gives index -1 but still counts as a target: the settings load and
  // the name is kept, so a later UpdateParameterAssociation can bind it.
  index = ResolveTarget(plugin, name);
  return true;
}

}  // namespace

// ---- MIDI-learn controller -----------------------------------------------------------------------

MAudioPlugin::MController::MController(MAudioPlugin& plugin, int index)
    : m_Plugin(&plugin),
      m_Value(&plugin, &m_ParameterIndex),
      m_MaxValue(&plugin, &m_ParameterIndex),
      m_Range(MTypeStorage<double, double>(1.0), 0.0, 1.0) {
  m_Enabled.SetB(nullptr, MStringT<4>(NumberedName(index, "Enabled")), "~", "", 0, MParameterButtonType::kDefault, 0);
  m_Invert.SetB(nullptr, MStringT<4>(NumberedName(index, "Invert")), "~", "", 0, MParameterButtonType::kDefault, 0);
  m_Value.SetUp(NumberedName(index, "Value"), 0.0);
  m_MaxValue.SetUp(NumberedName(index, "MaxValue"), 1.0);
  SetUpDouble(m_Range, NumberedName(index, "Range"), 1.0);
  m_Controller.SetE(nullptr, MStringT<4>(NumberedName(index, "Controller")), "~", "", 1);
  // Must follow the SetUp calls, since it copies the defaults they establish into the values. The
  // two text proxies hold the address of m_ParameterIndex, so they follow each change of target,
  // and the object must stay where it was built.
  SetUndefined();
}

void MAudioPlugin::MController::SetUndefined() {
  m_ParameterIndex = -1;
  m_ParameterName = MStringT<60>();
  m_Enabled.m_Storage.SetQuietly(0);
  m_Invert.m_Storage.SetQuietly(0);
  MSetParameterQuietly(m_Value, m_Value.m_Value.m_Default);
  MSetParameterQuietly(m_MaxValue, m_MaxValue.m_Value.m_Default);
  MSetParameterQuietly(m_Range, m_Range.m_Value.m_Default);
  m_Controller.m_Value.m_Storage.SetQuietly(1);
  m_Channel = 0;
  m_FullRange = MRangeMode::kBaseToMax;
  m_Interpolated = true;
  m_Trigger = false;
  m_Toggle = false;
}

MParameter* MAudioPlugin::MController::GetTarget() const { return TargetAt(m_Plugin, m_ParameterIndex); }

// Resolves the name anew because an index is valid just for the registry it was looked up in. The
// name may be rewritten on the way, as ResolveTarget describes.
void MAudioPlugin::MController::UpdateParameterAssociation() { m_ParameterIndex = ResolveTarget(m_Plugin, m_ParameterName); }

double MAudioPlugin::MController::Map(double x) const {
  return MRangeMode::GetValue(x, m_Value.GetEdited(), m_MaxValue.GetEdited(), m_Range.GetEdited(), m_FullRange,
                              m_Invert.IsOn());
}

void MAudioPlugin::MController::Store(MXmlStore& store) {
  // Handled before the target test, so the switch is also written for an unbound controller. On
  // loading without a name, SetUndefined puts it back to off.
  m_Enabled.StoreValue(store, MStringT<60>("Enabled"), 0);
  if (!StoreTargetName(store, m_Plugin, m_ParameterName, m_ParameterIndex)) {
    if (!store.IsSaving()) SetUndefined();
    return;
  }
  m_Value.StoreValue(store, MStringT<60>("Value"), 0.0);
  m_MaxValue.StoreValue(store, MStringT<60>("MaxValue"), 1.0);
  m_Range.StoreValue(store, MStringT<60>("Range"), 1.0);
  m_Invert.StoreValue(store, MStringT<60>("Invert"), 0);
  MStoreAttribute(store, "Channel", m_Channel, 0);
  // The source lives inside a parameter, so it travels through a local: filled from the parameter
  // before the call and put back after it when loading.
  int32_t source = GetSource();
  MStoreAttribute(store, "Controller", source, 1);
  if (!store.IsSaving()) m_Controller.m_Value.m_Storage.SetQuietly(source);
  MStoreAttribute(store, "FullRange", m_FullRange, static_cast<int32_t>(MRangeMode::kBaseToMax));
  MStoreAttribute(store, "Interpolated", m_Interpolated, true);
  MStoreAttribute(store, "Trigger", m_Trigger, false);
  MStoreAttribute(store, "Toggle", m_Toggle, false);
}

// ---- Note controller ------------------------------------------------------------------------------

MAudioPlugin::MNoteController::MNoteController(MAudioPlugin& plugin, int index)
    : m_Plugin(&plugin),
      m_Value(&plugin, &m_ParameterIndex),
      m_MaxValue(&plugin, &m_ParameterIndex),
      m_Shift(MTypeStorage<int, int>(0), -48, 48) {
  m_Enabled.SetB(nullptr, MStringT<4>(NumberedName(index, "Enabled")), "~", "", 0, MParameterButtonType::kDefault, 0);
  m_Value.SetUp(NumberedName(index, "Value"), 0.0);
  m_MaxValue.SetUp(NumberedName(index, "MaxValue"), 1.0);
  m_Shift.SetI(nullptr, MStringT<4>(NumberedName(index, "Shift")), "~", "", 0);
  // Comes after the SetUp calls for the same reason as in MController: it reads their defaults.
  SetUndefined();
}

void MAudioPlugin::MNoteController::SetUndefined() {
  m_ParameterIndex = -1;
  m_ParameterName = MStringT<60>();
  m_Enabled.m_Storage.SetQuietly(0);
  MSetParameterQuietly(m_Value, m_Value.m_Value.m_Default);
  MSetParameterQuietly(m_MaxValue, m_MaxValue.m_Value.m_Default);
  m_Shift.m_Value.m_Storage.SetQuietly(0);
  m_Mode = MNoteControllerMode::Logarithmic;
  m_Channel = 0;
  m_Note = 48;
  m_NoteMin = 0;
  m_NoteMax = 127;
  m_OutOfRangeNotes = false;
}

MParameter* MAudioPlugin::MNoteController::GetTarget() const { return TargetAt(m_Plugin, m_ParameterIndex); }

void MAudioPlugin::MNoteController::UpdateParameterAssociation() {
  m_ParameterIndex = ResolveTarget(m_Plugin, m_ParameterName);
}

void MAudioPlugin::MNoteController::Store(MXmlStore& store) {
  m_Enabled.StoreValue(store, MStringT<60>("Enabled"), 0);
  if (!StoreTargetName(store, m_Plugin, m_ParameterName, m_ParameterIndex)) {
    if (!store.IsSaving()) SetUndefined();
    return;
  }
  m_Value.StoreValue(store, MStringT<60>("Value"), 0.0);
  m_MaxValue.StoreValue(store, MStringT<60>("MaxValue"), 1.0);
  int32_t shift = m_Shift.m_Value.m_Storage.GetRaw();
  MStoreAttribute(store, "Shift", shift, 0);
  if (!store.IsSaving()) m_Shift.m_Value.m_Storage.SetQuietly(shift);
  MStoreEnumName(store, "Mode", m_Mode, MNoteControllerMode::Names, MNoteControllerMode::Count,
                 MNoteControllerMode::Logarithmic, MNoteControllerMode::Key);
  // Older states kept only the scale of the pitch modes.
  const MStringAndHashT<24> logarithmic{MStringT<60>("Logarithmic")};
  // Runs after "Mode" has been read, so the older attribute wins when an item holds both.
  // GetAttribute takes no name and reads what HasAttribute has just found; no other look-up may
  // come between them.
  if (!store.IsSaving() && store.m_Item->HasAttribute(logarithmic))
    m_Mode = store.m_Item->GetAttribute().GetInt32() != 0 ? MNoteControllerMode::Logarithmic : MNoteControllerMode::Linear;
  MStoreAttribute(store, "Channel", m_Channel, 0);
  MStoreAttribute(store, "Note", m_Note, 48);
  MStoreAttribute(store, "NoteMin", m_NoteMin, 0);
  MStoreAttribute(store, "NoteMax", m_NoteMax, 127);
  MStoreAttribute(store, "FONR", m_OutOfRangeNotes, false);
}

// Finds the note's position in 0..1 by mode, then places it between the two target values. On
// false, out is left untouched, so the caller must not use it.
bool MAudioPlugin::MNoteController::GetValue(int note, double bend, double& out) const {
  if (!m_OutOfRangeNotes && (note < m_NoteMin || note > m_NoteMax)) return false;
  double e = 0;
  switch (m_Mode) {
    case MNoteControllerMode::KeyInOctave:
      // The range and the bend play no part in the position here: note 60 gives 0 / 11 = 0 and
      // note 71 gives 11 / 11 = 1, in each octave alike.
      e = (note % 12) / 11.0;
      break;
    case MNoteControllerMode::Key:
      // An empty note range divides by zero: an undefined position counts as the top.
      e = static_cast<double>(note - m_NoteMin) / static_cast<double>(m_NoteMax - m_NoteMin);
      // True just for NaN, which 0 / 0 gives when the note equals both range ends. Other notes
      // divide to plus or minus infinity there, and the clamp after the switch turns these into 1
      // or 0.
      if (e != e) e = 1.0;
      break;
    case MNoteControllerMode::Linear:
    case MNoteControllerMode::Logarithmic: {
      const double pitch = note + m_Shift.m_Value.m_Storage.GetRaw() + bend;
      // Equal temperament with 440 Hz at note 69: 69 / 12 is 5.75, so the exponent is 0. Shift and
      // bend are already in the pitch, so it can leave the note range although the note itself
      // passed the test at the top.
      const double f = 440.0 * std::exp2(pitch / 12.0 - 5.75);
      const bool logarithmic = m_Mode == MNoteControllerMode::Logarithmic;
      if (m_NoteMin == m_NoteMax) {
        // A range of one key would divide 0 by 0 at that key (NaN, which no clamp catches):
        // a step at the key instead.
        e = pitch >= m_NoteMin ? 1.0 : 0.0;
      } else if (m_NoteMin != 0 || m_NoteMax != 127) {
        const double fl = 440.0 * std::exp2(m_NoteMin / 12.0 - 5.75);
        const double fh = 440.0 * std::exp2(m_NoteMax / 12.0 - 5.75);
        // With a range of 57..81, 220 to 880 Hz, note 69 at 440 Hz lies at 0.5 on the logarithmic
        // scale and at 220 / 660 = 0.333 on the linear one.
        e = logarithmic ? (std::log10(f) - std::log10(fl)) / (std::log10(fh) - std::log10(fl)) : (f - fl) / (fh - fl);
        e = std::clamp(e, 0.0, 1.0);
      } else {
        // The full note range maps 20 Hz to 20 kHz onto 0..1 (clamped only at the end).
        e = logarithmic ? std::log10(f) / 3.0 - 0.4336766652213271 : (f - 20.0) / 19980.0;
      }
      break;
    }
    default:
      // The on/off, switch and velocity modes have no key position, so they give no value here.
      return false;
  }
  if (m_Mode == MNoteControllerMode::Key || m_Mode == MNoteControllerMode::KeyInOctave) e = std::clamp(e, 0.0, 1.0);
  const double low = m_Value.GetEdited();
  // MaxValue may lie below Value, which makes the mapping fall: 0.8 and 0.2 at position 0.5 give
  // 0.5. The clamp also catches the full note range, where note 0 at about 8.18 Hz has the
  // logarithmic position -0.129.
  out = std::clamp(low + (m_MaxValue.GetEdited() - low) * e, 0.0, 1.0);
  return true;
}
