/*
 * Carries a parameter's value changes to its listeners, ties parameters to editor controls, and
 * builds display names and storage keys. NotifyChanged is the hub for a change: it either
 * processes the value at once or raises the automation event, then raises the edit and redraw
 * events as asked. RegisterEditor leaves a back pointer in the control's tag slots, which
 * GetParameterByControl later finds by the same search order. Seldom used fields sit in a block
 * allocated on first need, so their getters fall back to a shared empty text.
 */
#include "params/MParameter.h"

#include <cstring>

#include "kernel/MEventProcessor.h"
#include "kernel/MStringList.h"

bool MParameter::SetParameterProcessing(double) {
  if (HasFlag(kAnyChangeNotification) && m_Plugin) m_Plugin->MarkPendingChange();
  return m_OnProcessing.ExecuteImmediately(SenderParams());
}

bool MParameter::SetParameterEdited(double) {
  if (!QuietEdits::IsActive()) m_OnActualise.ExecuteOnceNoCheck(MEventProcessor::Global, SenderParams());
  return true;
}

MStringT<60> MParameter::GetParameterName(char) { return MStringT<60>(); }

const MStringT<4>& MParameter::GetHelp() const {
  static const MStringT<4> none;
  return m_Rare ? m_Rare->m_Help : none;
}

// An empty text allocates nothing while the block is absent, but still clears an earlier help text
// once the block exists.
void MParameter::SetHelp(const MStringT<60>& help) {
  if (!m_Rare && help.IsEmpty()) return;
  MadeRare().m_Help = help;
}

void MParameter::SetNextLinked(MParameter* next) {
  if (!m_Rare && !next) return;
  MadeRare().m_NextLinked = next;
}

MParameter::RareFields& MParameter::MadeRare() {
  if (!m_Rare) m_Rare = std::make_unique<RareFields>();
  return *m_Rare;
}

void MParameter::NotifyChanged(char edited, char force, char actualise) {
  // An attached, non-discrete parameter does not process its value here unless forced; it only
  // raises the automation event.
  if (force || HasFlag(kDiscrete) || !HasFlag(kAttached)) SetParameterProcessing(GetParameterEdited());
  else m_OnStartAutomation.ExecuteImmediately(SenderParams());
  if (edited) m_OnEdited.ExecuteImmediately(SenderParams());
  if (actualise) m_OnActualise.ExecuteOnceNoCheck(MEventProcessor::Global, SenderParams());
}

void MParameter::RegisterEditor(MControl& control) {
  if (HasFlag(kChangeForwarding)) control.m_OnChange.Add(this, &MParameter::OnParameterChangeHandler);
  if (HasFlag(kTouchForwarding)) control.m_OnSystemEvent.Add(this, &MParameter::OnParameterTouchHandler);
  m_OnActualise.Add(&control, &MControl::OnPerformActualise);
  const int count = control.m_Tags.GetSlotCount();
  for (int step = 0; step < count; ++step) {
    // The search starts at slot 2 and wraps, so four slots are tried as 2, 3, 0, 1. The first slot
    // that is free or already holds a parameter is taken; if none qualifies, the handlers above
    // stay connected but no back pointer is kept.
    auto& slot = control.m_Tags.GetSlot((2 + step) % count);
    if (slot.m_Tag == -1 || slot.m_Tag == MControl::kParameterTag) {
      slot.m_Tag = MControl::kParameterTag;
      slot.m_Kind = MTagSet<16>::kReferenced;
      slot.m_Object = this;
      return;
    }
  }
}

MParameter* MParameter::GetParameterByControl(MControl& control) {
  const int count = control.m_Tags.GetSlotCount();
  for (int step = 0; step < count; ++step) {
    const auto& slot = control.m_Tags.GetSlot((2 + step) % count);
    if (slot.m_Tag == MControl::kParameterTag) return dynamic_cast<MParameter*>(slot.m_Object);
  }
  return nullptr;
}

namespace {

// Writes view's units to target (8-bit texts widened).
void CopyUnits(MChar* target, const MTextView& view) {
  if (view.m_Bytes) {
    // The unsigned cast keeps bytes above 127 positive: 0xE9 widens to 233 even where char is
    // signed.
    for (int i = 0; i < view.m_Length; ++i) target[i] = MChar(static_cast<unsigned char>(view.m_Bytes[i]));
  } else {
    std::memcpy(target, view.m_Units, static_cast<size_t>(view.m_Length) * sizeof(MChar));
  }
}

// A section that ends in "- " takes the name without a separator of its own.
bool EndsWithHyphenBlank(const MStringT<60>& section) {
  const int length = section.GetLength();
  return length >= 2 && section[length - 2] == '-' && section[length - 1] == ' ';
}

}  // namespace

// Joins with " - ": "Band" and "Gain" need 4 + 3 + 4 = 11 units, and "Band - " with "Gain" needs 7
// + 0 + 4, giving the same text.
MStringT<60> MParameter::AppendSectionName(const MStringT<60>& section, const MStringT<60>& name) {
  if (section.IsEmpty()) return name;
  if (name.IsEmpty()) return section;
  const int length = section.GetLength();
  // Made in one piece: appending the separator and the name one after the other resized
  // the text twice.
  const int separator = EndsWithHyphenBlank(section) ? 0 : 3;
  const int total = length + separator + name.GetLength();
  MStringT<60> result;
  result.PrepareToModifyAndResize(total);
  MChar* units = result.GetWritableUnits();
  CopyUnits(units, section.GetView());
  if (separator) {
    units[length] = MChar(' ');
    units[length + 1] = MChar('-');
    units[length + 2] = MChar(' ');
  }
  CopyUnits(units + length + separator, name.GetView());
  // CopyUnits writes no terminator, so it is added here.
  units[total] = MChar(0);
  result.SetLength(total);
  return result;
}

const char* MParameter::StoreSectionName(MStringSet& set, const MStringT<60>& section, const MStringT<60>& name) {
  return set.AddJoined(section, EndsWithHyphenBlank(section) ? "" : " - ", name);
}

// ---- MParameterWithGUI ----------------------------------------------------------------------

MStringT<60> MParameterWithGUI::GetParameterName(char alternative) {
  if (alternative && HasFlag(kAlternativeName)) return GetAlternativeName();
  return m_Name;
}

const MStringT<4>& MParameterWithGUI::GetAlternativeName() const {
  static const MStringT<4> none;
  return m_Rare ? m_Rare->m_AlternativeName : none;
}

// Leaves kAlternativeName alone, and GetParameterName returns this text only while that flag is
// set.
void MParameterWithGUI::SetAlternativeNameOnly(const MStringT<4>& name) {
  if (!m_Rare && name.IsEmpty()) return;
  MadeRare().m_AlternativeName = name;
}

MControl* MParameterWithGUI::CreateParameterEditorNoLabel(MControl&, MControl*&, MParameterControlType::Enum*) {
  return nullptr;
}

bool MParameterWithGUI::UpdateEditorState() {
  if (!m_Editor) return false;
  m_Editor->SetEnabled(HasFlag(kEnabled) ? 1 : 0);
  return m_Editor->SetVisible(HasGuiFlag(kGuiVisible) ? 1 : 0);
}

void MParameterWithGUI::Initialize(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier,
                                   const MStringT<60>& help) {
  // The identifier "~" marks a parameter that has a name but is not stored; m_Identifier keeps its
  // value.
  if (identifier.GetLength() == 1 && identifier[0] == '~') {
    m_Name = name;
    SetFlag(kStored, false);
  } else if (!name.IsEmpty()) {
    m_Name = name;
    m_Identifier = identifier.IsEmpty() ? name : identifier;
  }
  SetHelp(help);
  if (plugin) {
    m_Plugin = plugin;
    plugin->AddParameterToList(*this);
  }
}

void MParameterWithGUI::InsertSectionName(MStringT<60> section) {
  // The bare name is saved before the prefix goes on, and only once: "Gain" put under "Band", then
  // "Main", reads "Main - Band - Gain" with the alternative still "Gain". m_Identifier does not
  // change, so storage keys survive.
  if (GetAlternativeName().IsEmpty()) SetAlternativeNameOnly(m_Name);
  m_Name = AppendSectionName(section, m_Name);
}

MStringT<60> MParameterWithGUI::GetStorageIdentifier(char shortForm, char strip) const {
  MStringT<60> text(shortForm ? "#" : "parameter");
  text << m_Identifier;
  if (!strip || !HasGuiFlag(kGuiStrippingAllowed)) return text;
  const int length = text.GetLength();
  const bool keepLast = HasFlag(kKeepLastCharacter);
  const bool keepSecondToLast = HasFlag(kKeepSecondToLastCharacter) && length >= 2;
  // Both characters are read before the cuts below can remove them. With both keep flags, "#Gain
  // 12" is cut to "#Gain" and becomes "#Gain12"; with kKeepLastCharacter alone it becomes
  // "#Gain2". The prefix guarantees a last character.
  const MChar last = text[length - 1];
  const MChar secondToLast = length >= 2 ? text[length - 2] : MChar(0);
  MStringT<60>::CutOffClassificators::WhitespaceAndNumber cut;
  text.CutOffFromBeginningT(cut);
  text.CutOffFromEndT(cut);
  if (keepSecondToLast) text.AppendCharacters(secondToLast, 1);
  if (keepLast) text.AppendCharacters(last, 1);
  return text;
}

bool MParameterWithGUI::TakesPartInStore(MXmlStore& store) const {
  if (!HasFlag(kStored)) return false;
  // A store without a current item skips the preset test, so the parameter takes part.
  if (!HasFlag(kStoredInPresets) && store.m_Item && (store.m_Item->GetRoot()->m_Marks & MXmlItem::kMarkPreset))
    return false;
  return true;
}
