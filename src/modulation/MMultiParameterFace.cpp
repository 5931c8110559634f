// Macro controls: the host face (registration, the value parameter's overrides) and the
// editor face (help, control states, the switch click, the switcher, the order editor).
#include <algorithm>
#include <cmath>

#include "graphics/MColor.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/values/MSequoll12Editor.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "modulation/MMultiParameter.h"

namespace {

// Zero, negative values and NaN all read as false here, so a time below the threshold counts as no
// time.
bool IsTrue(double x) { return x > 1e-10; }

// Works on its own copy of the text, so the caller's string keeps its blanks.
MStringT<60> Trimmed(MStringT<60> text) {
  MStringT<60>::CutOffClassificators::Whitespace blanks;
  text.CutOffFromBeginningT(blanks);
  text.CutOffFromEndT(blanks);
  return text;
}

// Enters a synchronizer exclusively and waits; a null one counts as held.
class Held {
 public:
  explicit Held(MSynchronizer* lock) : m_Lock(lock) {
    if (m_Lock) m_Lock->Enter(true, 1, false);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Release follows scope, so two Held objects in one block exit in the reverse of the order in
  // which they entered.
  ~Held() {
    if (m_Lock) m_Lock->Exit(1);
  }

 private:
  MSynchronizer* m_Lock;
};

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

void MAudioPlugin::MMultiParameter::AddAutomation() {
  // Must come first: the section name further down is built from m_Parameter.m_Name.
  SetValueParameterName();
  const MFeatures& features = m_Plugin->m_Features;
  const int offset = features.m_MultiParameterGroupOffset;
  // The offset applies from index m_MultiParameterGroupOffsetFrom on. With offset 40 and a start
  // of 8, control 7 gets e = 0 and control 8 gets e = 40. Because e enters the groups below
  // through std::max, it can raise a group number but not lower it.
  const int e = offset > 0 && m_Index >= features.m_MultiParameterGroupOffsetFrom ? offset : 0;
  const bool late = features.m_MultiParameterLateGroup;
  // The value parameter: its published flag stays as it is.
  const int valueGroup = m_Index < features.m_MultiParameterAutomationLimit ? (m_Plugin->IsSubPlugin() ? -1 : -2)
                                                                            : std::max(e, late ? 30 : 0);
  // Controls below m_MultiParameterAutomationLimit use the negative groups -1 (sub-plugin) or -2,
  // and the group offset does not touch them. Controls from the limit on use e, or at least 30
  // when the late group is set.
  m_Plugin->AddParameter(m_Parameter, MStringT<60>(), valueGroup, -1, 0);
  const MStringT<60> section =
      MParameter::AppendSectionName(MStringT<60>("MultiParameters"), MStringT<60>(m_Parameter.m_Name));
  const int l = std::max(e, late ? 30 : 3);
  m_Plugin->AddParameter(m_Enabled, section, std::max(l, 100500), 0, 1);
  m_Plugin->AddParameter(m_Visible, section, 0, -1, 1);
  // Without automated ranges, the value, the enabled state and the visibility are the whole
  // registration.
  if (!features.m_MultiParameterRangesAutomated) return;
  if (m_RangeProxies)
    for (int j = 0; j < 3; ++j) m_Plugin->AddParameter(*GetRangeProxy(0, j), section, l, 0, 1);
  m_Plugin->AddParameter(GetSwitchTimeParameter(), section, l, 0, 1);
  m_Plugin->AddParameter(GetSpeedParameter(), section, std::max(e, 80501), 0, 1);
  m_Plugin->AddParameter(GetStepCountParameter(), section, std::max(e, 100400), 0, 1);
  // Proxy group 0 was registered above with group l. The remaining groups follow here with at
  // least 71.
  if (m_RangeProxies)
    for (int g = 1; g < kRangeProxyGroups; ++g)
      for (int j = 0; j < 3; ++j) m_Plugin->AddParameter(*GetRangeProxy(g, j), section, std::max(e, 71), 0, 1);
}

// ---- The value parameter ---------------------------------------------------------------------------

MStringT<60> MAudioPlugin::MMultiParameter::MParameterMultiParameter::GetHelpMessage() {
  return m_Owner->GetHelpMessage();
}

// Returns false for a ratio within 1e-8 of the current one, before the switch position or the base
// class is touched, so repeated host writes of the same value have no effect.
bool MAudioPlugin::MMultiParameter::MParameterMultiParameter::SetParameterEdited(double ratio) {
  if (std::fabs(m_Value.ValueToRatio(GetEdited()) - ratio) < 1e-8) return false;
  // A switch without transition time follows at once.
  if (!IsTrue(m_Owner->GetSwitchTime())) MRelaxedStore(m_Owner->m_SwitchPosition, ratio);
  return MParameterDoubleT::SetParameterEdited(ratio);
}

// Gives the host ratio, snapped to the grid when there are three or more values. With 5 values,
// 0.3 becomes 1.2, rounds to 1 and returns 0.25. Equal range ends return 0 instead of dividing by
// a zero range. Two-valued controls are not rounded here.
double MAudioPlugin::MMultiParameter::MParameterMultiParameter::GetParameterEdited() {
  double r = m_Value.m_Maximum == m_Value.m_Minimum ? 0.0 : m_Value.ValueToRatio(GetEdited());
  const int count = GetParameterValueCount();
  if (count >= 3) r = std::nearbyint(r * (count - 1)) / (count - 1);
  return r;
}

// The number of distinct values, where 0 means continuous. GetParameterEdited rounds by this
// count, so a change here also changes the ratios reported.
int MAudioPlugin::MMultiParameter::MParameterMultiParameter::GetParameterValueCount() {
  const MMultiParameter& owner = *m_Owner;
  switch (owner.m_Mode) {
    case MMultiParameterMode::Switch:
    case MMultiParameterMode::Trigger:
      return 2;
    case MMultiParameterMode::Banks:
      // The test relies on the enumerators from CheckBoxes to SelectorBig being contiguous. A
      // cyclic control has one more value because its last position is bank 0 again: 4 banks give
      // the ratios 0, 1/3, 2/3 and 1, while 4 cyclic banks give five ratios in steps of 1/4.
      if (owner.m_GUIEditorMode2 >= MMultiParameterEditorMode::CheckBoxes &&
          owner.m_GUIEditorMode2 <= MMultiParameterEditorMode::SelectorBig)
        return owner.Banks() + (owner.m_CyclicMode ? 1 : 0);
      break;
    default:
      break;
  }
  // Bank controls with another editor also arrive here and are counted by their steps. Fewer than
  // 3 steps report 0, the same as a continuous control.
  if (!owner.IsStepped()) return 0;
  const int steps = owner.GetStepCount();
  return steps >= 3 ? steps : 0;
}

// The short form puts the group first, as in "Filter -> Cutoff", and the long form puts it last,
// as in "Cutoff (Filter)". An unnamed control gives an empty text in both forms.
MStringT<60> MAudioPlugin::MMultiParameter::MParameterMultiParameter::GetParameterIDForHost(char shortForm) {
  const MStringT<60>& name = m_Owner->m_Name;
  const MStringT<60>& group = m_Owner->m_Group;
  if (name.IsEmpty()) return MStringT<60>();
  MStringT<60> id;
  if (shortForm) {
    if (!group.IsEmpty()) id << group << MStringT<60>(" -> ");
    id << name;
    return id;
  }
  // A leading '*' empties the long form alone; the short form has already returned with the star
  // included.
  if (name[0] == '*') return MStringT<60>();
  id << name;
  if (!group.IsEmpty()) id << MStringT<60>(" (") << group << MStringT<60>(")");
  return id;
}

double MAudioPlugin::MMultiParameter::GetEditedRatio() { return m_Parameter.GetParameterEdited(); }

// ---- Help and editor -------------------------------------------------------------------------------

MStringT<60> MAudioPlugin::MMultiParameter::GetHelpMessage() {
  MStringT<60> t(m_Info);
  // For the order editors m_Info holds the item list first and the help from the first '<' on, the
  // same split that InitializeOrder makes. Without a '<' there is just the list, so the help is
  // empty.
  if (m_GUIEditorMode2 == MMultiParameterEditorMode::Order || m_GUIEditorMode2 == MMultiParameterEditorMode::OrderBig) {
    const int at = t.SearchCST(MStringT<60>("<"), 0);
    if (at < 0) return MStringT<60>();
    t = t.GetSubString(at, 2147483647);
  }
  // A leading '#' makes the rest of the text a key for LoadDocumentation, and the loaded text
  // replaces it before the mark-up test below.
  if (!t.IsEmpty() && t[0] == '#') t = MGlobalsInstance.LoadDocumentation(t.GetSubString(1, 2147483647));
  // A text with both angle brackets is taken as finished mark-up and keeps its line breaks. Plain
  // text gets a paragraph tag for each newline.
  if (t.SearchCST(MStringT<60>("<"), 0) >= 0 && t.SearchCST(MStringT<60>(">"), 0) >= 0) return t;
  t.ReplaceAllT(MChar('\n'), MStringT<60>("<p>"));
  return t;
}

bool MAudioPlugin::MMultiParameter::IsAllowTextEdit() const {
  if (m_Mode == MMultiParameterMode::Switch || m_Mode == MMultiParameterMode::Trigger) return false;
  // The same editor range that GetParameterValueCount treats as a choice among banks, so the two
  // conditions need to stay in step.
  return !(m_Mode == MMultiParameterMode::Banks && m_GUIEditorMode2 >= MMultiParameterEditorMode::CheckBoxes &&
           m_GUIEditorMode2 <= MMultiParameterEditorMode::SelectorBig);
}

void MAudioPlugin::MMultiParameter::OnValueChange(MOnNotifyParams&) {
  UpdateGUI(0);
  if (m_Mode != MMultiParameterMode::Meter) return;
  const double shown = m_Parameter.GetEdited();
  // An exact comparison with the last value drawn, so a meter whose value has not moved is not
  // redrawn.
  if (shown == m_MeterShown) return;
  m_MeterShown = shown;
  for (int i = 0; i < m_ActiveControls.m_Controls.GetCount(); ++i) m_ActiveControls.m_Controls[i]->Actualise();
}

void MAudioPlugin::MMultiParameter::UpdateGUI(char) {
  MActiveControls& active = m_ActiveControls;
  const bool advancedHidden = m_GUIAdvanced && !m_Plugin->m_AdvancedMode;
  bool enabled = m_Enabled.IsOn() && !advancedHidden;
  // Another macro control can gate this one: it counts as on from ratio 0.5 upwards. A control
  // already disabled by its own flag or by advanced mode is not turned on by it.
  if (enabled && active.m_EnablingMultiParameter) enabled = active.m_EnablingMultiParameter->GetEditedRatio() >= 0.5;
  const bool hidden = !m_Visible.IsOn() || advancedHidden;
  const bool visible = !hidden && !(m_HideOnBypass && m_Plugin->IsBypassed());
  bool changed = false;
  for (int i = 0; i < active.m_Controls.GetCount(); ++i) {
    MControl* control = active.m_Controls[i];
    control->SetEnabled(enabled);
    // The compound |= still calls SetVisible after changed has become true; a short-circuiting ||
    // would skip the remaining controls.
    changed |= control->SetVisible(visible);
  }
  // Brings the switcher in line with the value. In Banks mode the modulo wraps the end of a cyclic
  // range: 4 cyclic banks at value 1 give 4 % 4 = 0, the first bank.
  if (active.m_Switcher && active.m_SwitcherValue) {
    MValueContentList& list = *active.m_SwitcherValue;
    long long index;
    if (m_Mode == MMultiParameterMode::Banks)
      index = std::llrint(BankSpan() * m_Parameter.GetEdited()) % Banks();
    else
      index = std::llrint((list.m_Count - 1) * GetEditedRatio());
    list.m_Storage.Set(static_cast<int>(index));
    list.EnsureRange();
    active.m_Switcher->Update();
  }
  // The layout is redone just when some control's visibility changed. The panel is measured and
  // sized before the plugin measures the whole editor, which would otherwise work with the old
  // panel size.
  if (!changed) return;
  if (MControl* panel = active.m_Panel) {
    panel->DetectMinimalSize();
    panel->SetSize(panel->m_MinimalSize);
  }
  m_Plugin->InitializeEditorAndDetectMinimalSize();
}

void MAudioPlugin::MMultiParameter::ProcessSwitchClick() {
  // A trigger goes to 1 whatever its value was, while other modes toggle around 0.5.
  SetValue(m_Mode == MMultiParameterMode::Trigger ? 1.0 : (m_Parameter.GetEdited() < 0.5 ? 1.0 : 0.0));
  // A pulse needs a switch time of practically zero. With a real transition time the click takes
  // the branch below and starts a transition instead.
  const bool pulse = ((m_Mode == MMultiParameterMode::Trigger && m_Randomizer) || m_ActLikeRandomizer) &&
                     GetSwitchTime() < 1e-10;
  if (pulse) {
    // Both locks across the on and the off half, so no block runs between them.
    Held busy(&m_Plugin->GetBusyLock());
    Held processing(&m_Plugin->GetProcessingLock());
    // The value returns to 0 before the undo state is stored, so the stored settings do not
    // contain the pulse.
    SetValue(0.0);
    m_Plugin->UndoStoreSettings(0);
    // The counter stays raised until the queued events have run, so code executed by ExecuteEvents
    // still sees a pulse in progress.
    m_Plugin->m_MultiParameterPulses.fetch_add(1);
    m_LastTriggerValue = 0;
    MRelaxedStore(m_SwitchPosition, 1.0);
    // Plays both halves: value 1 at position 1 with last value 0, then value 0 at position 0 with
    // last value 1. Process has to run after each half, or the first one would be overwritten
    // unseen.
    if (m_ActLikeRandomizer) {
      SetValue(1.0);
      Process(0, 0);
      m_LastTriggerValue = 1;
      MRelaxedStore(m_SwitchPosition, 0.0);
      SetValue(0.0);
      Process(0, 0);
    } else {
      // Position 1 after 0: the rising edge that randomizes the targets.
      Process(0, 0);
      m_LastTriggerValue = 0;
      MRelaxedStore(m_SwitchPosition, 0.0);
      SetValue(0.0);
    }
    MEventProcessor::Global.ExecuteEvents();
    m_Plugin->m_MultiParameterPulses.fetch_sub(1);
  } else {
    if (m_Mode == MMultiParameterMode::Switch || m_Mode == MMultiParameterMode::Trigger) {
      m_TransitionRunning = true;
      // The direction follows the value SetValue has just written: 1 for on, -1 for off.
      m_TransitionDirection = m_Parameter.GetEdited() >= 0.5 ? 1.0 : -1.0;
    }
    Process(0, 0);
  }
  // Every macro control is refreshed, since others may use this one as their
  // m_EnablingMultiParameter.
  for (int i = 0; i < m_Plugin->m_MultiParameters.GetCount(); ++i) m_Plugin->m_MultiParameters[i]->UpdateGUI(0);
  m_Plugin->InitializeEditor();
  if (!pulse) m_Parameter.NotifyChanged(1, 0, 1);
}

// The inverse of the index computation in UpdateGUI. Entry 2 of 5 banks gives 2 / 4 = 0.5, or 2 /
// 5 = 0.4 when the control is cyclic.
void MAudioPlugin::MMultiParameter::OnMultiParameterBankSwitcherChanged(MOnNotifyParams&) {
  MActiveControls& active = m_ActiveControls;
  if (active.m_Switcher && active.m_SwitcherValue) {
    const int i = active.m_SwitcherValue->GetIndex();
    const int span = m_Mode == MMultiParameterMode::Banks ? BankSpan() : active.m_SwitcherValue->m_Count - 1;
    // One bank (or one entry) leaves nothing to divide by: the value goes to 0.
    SetValue(span > 0 ? static_cast<double>(i) / span : 0.0);
    Process(0, 0);
  }
  m_Parameter.NotifyChanged(1, 0, 1);
}

// The order matters: a MValueContentList is built on a pointer to its contents list, so the value
// goes before the contents, and m_Owned is cleared after the plain pointers have been dropped.
void MAudioPlugin::MMultiParameter::DestroyActiveControls() {
  MActiveControls& active = m_ActiveControls;
  active.m_Controls.Clear();
  active.m_Switcher = nullptr;
  active.m_SwitcherValue.reset();
  active.m_SwitcherContents.Clear();
  active.m_EnablingMultiParameter = nullptr;
  active.m_Panel = nullptr;
  active.m_Owned.Clear();
}

// Reads m_Info as items separated by ';', each a name with an optional '#' colour and '*' number,
// then help text from the first '<' on. Returns false, with the editor untouched, when the info is
// empty.
bool MAudioPlugin::MMultiParameter::InitializeOrder(MSequoll12Editor& editor) {
  const MStringT<60> info(m_Info);
  if (info.IsEmpty()) return false;
  const int at = info.SearchCST(MStringT<60>("<"), 0);
  const MStringT<60> list = at >= 0 ? info.GetSubString(0, at) : info;
  const MStringT<60> help = at >= 0 ? info.GetSubString(at, 2147483647) : MStringT<60>();
  MStringList items;
  // A list without ';' yields one item, so items[0] below exists in every case. A trailing ';'
  // adds an empty last item.
  for (int start = 0;;) {
    const int semicolon = list.SearchCST(MStringT<60>(";"), start);
    items.Add(list.GetSubString(start, (semicolon < 0 ? list.GetLength() : semicolon) - start));
    if (semicolon < 0) break;
    start = semicolon + 1;
  }
  // The order has twelve places; further items are not ordered.
  editor.GetOrder().SetCount(std::min(items.GetCount(), MSequoll12::kMaxCount));
  const auto hashOf = [](const MStringT<60>& s) { return s.SearchCST(MStringT<60>("#"), 0); };
  const auto starOf = [](const MStringT<60>& s) { return s.SearchCST(MStringT<60>("*"), 0); };
  // The first item decides for the whole list: without a '*' there, numbers on later items link
  // nothing.
  const bool link = starOf(Trimmed(items[0])) >= 0;
  for (int i = 0; i < items.GetCount(); ++i) {
    const MStringT<60> item = Trimmed(items[i]);
    const int hash = hashOf(item);
    const int star = starOf(item);
    MColor color;
    if (hash >= 0) {
      // The colour name ends at a '*' that follows it, or else at the end of the item. In
      // "Low#red*2" the hash is at 3 and the star at 7, so 3 characters from 4 on give "red".
      const int end = star > hash ? star : item.GetLength();
      const MStringT<60> name = item.GetSubString(hash + 1, end - hash - 1);
      color = MColor::GetColorByPluginCategory(name);
      // This particular result of the category lookup makes the text be parsed as a colour in its
      // own right.
      if (color.GetWord() == 0xFF7F6C4Fu) color.ParseString(name);
    } else {
      color = MWindows::GetColorList(i, 128, 128);
    }
    if (link) {
      // Stays null for an item without a usable number and is added all the same, so
      // m_EnableParameters keeps one entry per item and the indices match.
      MParameter* linked = nullptr;
      if (star >= 0) {
        const int n = item.GetSubString(star + 1, 2147483647).GetInt32(10, nullptr);
        // Numbers count macro controls from 1: "*2" links m_MultiParameters[1], while 0 or a
        // number past the end links nothing.
        if (n >= 1 && n <= m_Plugin->m_MultiParameters.GetCount()) {
          MParameterMultiParameter& value = m_Plugin->m_MultiParameters[n - 1]->m_Parameter;
          // Edits of the linked value repaint the editor. Several items may name the same control,
          // hence the duplicate check.
          value.m_OnEdited.AddAvoidDuplicates(static_cast<MControl*>(&editor), &MControl::OnPerformInvalidate);
          linked = &value;
        }
      }
      editor.m_EnableParameters.Add(linked);
    }
    // The visible text stops at whichever marker comes first, so "Low#red*2" shows as "Low".
    int cut = item.GetLength();
    if (hash >= 0) cut = std::min(cut, hash);
    if (star >= 0) cut = std::min(cut, star);
    editor.AddItem(MContent(item.GetSubString(0, cut), MContent::kValueOptions), color);
  }
  editor.SetHelpMessage(help);
  // Comes after the loop, when the count and all the items are in place.
  editor.GetDataFromValue();
  return true;
}
