// The check box and its radio group (declared in MButton.h).
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {

using E = MSystemEventParams;

using namespace MKeyCodes;
constexpr int64_t kMenuDefault = 1;
constexpr int64_t kMenuHelp = 2;

// GetAttribute() is called without a name, so it depends on the HasAttribute lookup just before
// it; keep the two calls together and in this order. An absent attribute gives null.
MVariant* Find(MXmlItem& item, const char* name) {
  return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)}) ? &item.GetAttribute() : nullptr;
}

// A state as the box keeps it: negative (the char's top bit) is on, above 2 the third state.
char Normalised(int state) {
  // Only the low eight bits count: 200 becomes -56 and so 1, 256 becomes 0, 5 becomes 2. The
  // result is 0, 1 or 2, the range Click's modulo step relies on.
  const auto value = static_cast<signed char>(state);
  if (value < 0) return 1;
  return value > 2 ? 2 : value;
}

}  // namespace

// A state that refers to a caller's flag is linked, one with its own changed number is taken over
// by value. Either way the normalised state is stored back, so a 5 turns into 2, and it becomes
// the default until a definition names another.
MCheckBox::MCheckBox(MControl* parent, const MStringT<60>& name, const MContent& content,
                     const MTypeStorage<char, char>& check)
    : MControlContent(parent, name, content) {
  if (!check.IsOwnNumber()) {
    m_Check = check;
  } else if (check.IsChanged()) {
    m_Check.SetQuietly(check.GetRaw());
  } else {
    // A box made without a state (from a definition) starts off; "default" and "check"
    // follow from the definition.
    m_Check.SetQuietly(0);
  }
  m_Check.Set(Normalised(m_Check.Get()));
  m_DefaultCheck = m_Check.Get();
  m_ControlType = MControlType::CheckBox;
  m_LayoutRatio.y = 0;
  m_ContentAlpha = 180;
}

MCheckBox::~MCheckBox() {
  // Takes the box out of the group's list, which holds plain pointers. The group's destructor
  // clears m_Group in turn, so box and group may be destroyed in either order.
  if (m_Group) m_Group->Remove(*this);
}

void MCheckBox::Store(int state) { m_Check.Set(Normalised(state)); }

// Three cases: a value that refers to a flag relinks the box to that flag, a changed number
// replaces only the state, and an unchanged number detaches the box from a linked flag while
// keeping its current state. The early returns skip redrawing and the group when nothing would
// change.
void MCheckBox::SetCheck(const MTypeStorage<char, char>& value) {
  if (!value.IsOwnNumber()) {
    m_Check.SetChanged(true);
    if (m_Check.GetPointer() == value.GetPointer()) return;
    m_Check = value;
    m_Check.SetChanged(true);
    Store(m_Check.Get());
  } else if (value.IsChanged()) {
    m_Check.SetChanged(true);
    const char state = Normalised(value.Get());
    if (m_Check.Get() == state) return;
    Store(state);
  } else {
    if (m_Check.IsOwnNumber()) return;
    m_Check = MTypeStorage<char, char>(m_Check.Get());
  }
  Invalidate();
  UpdateGroup();
}

// Turns this box on and the others in the group off, redrawing only those whose state differs. A
// click on the selected box first stores 0, and this puts it back to 1, so a click can't leave the
// group without a choice.
void MCheckBox::UpdateGroup() {
  if (!m_Group) return;
  const auto set = [](MCheckBox& box, char state) {
    if (box.m_Check.Get() == state) return;
    box.Store(state);
    box.Invalidate();
  };
  set(*this, 1);
  for (int i = 0; i < m_Group->m_Boxes.GetCount(); ++i)
    if (m_Group->m_Boxes[i] != this) set(*m_Group->m_Boxes[i], 0);
  m_Group->m_SelectedBox = this;
}

void MCheckBox::Click(const MVector2DT<int>&) {
  const int state = m_Check.Get();
  // Three-state boxes cycle 0, 1, 2, 0; otherwise 0 goes to 1 and both 1 and 2 go to 0.
  const int next = m_ThreeState ? (state + 1) % 3 : (state == 0 ? 1 : 0);
  if (next != state) {
    Store(next);
    Invalidate();
    UpdateGroup();
  }
  ExecuteOnChangeImmediately();
}

bool MCheckBox::Default(const MSystemEventParams* event) {
  if (event) {
    const uint8_t modifiers = event->m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey);
    // With RightClickDefault on, a plain right click resets and the command key opens the menu;
    // with it off, the two swap. A null event skips this test, which lets DefaultMenu ask for the
    // reset without opening itself again.
    if (MWindows::RightClickDefault == (modifiers == E::kCommandKey)) return DefaultMenu();
  }
  if (m_Check.Get() == m_DefaultCheck) return false;
  Store(m_DefaultCheck);
  Invalidate();
  UpdateGroup();
  ExecuteOnChangeImmediately();
  Actualise();
  return true;
}

bool MCheckBox::DefaultMenu() {
  MMenu menu(*this, MStringT<60>());
  menu.AddItem(new MMenuItem(MStringT<60>("Default value"), MStringT<60>("Resets the parameter to its default value."),
                             static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("reset"))), kMenuDefault));
  if (!m_HelpText.IsEmpty())
    menu.AddItem(new MMenuItem(MStringT<60>("Help"), MStringT<60>("Displays information about the parameter."),
                               static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("help"))), kMenuHelp));
  if (menu.DoModal() != MModalValue::Ok) return false;
  if (menu.m_ResultId == kMenuDefault) {
    Default(nullptr);
    return true;
  }
  if (menu.m_ResultId == kMenuHelp) {
    DoHelp(MHelpReason::Key, this);
    return true;
  }
  return false;
}

MContent* MCheckBox::GetImage(int state) {
  if (state < 0 || state > 2) throw MException("", "Invalid checkbox state to get image to.", 0);
  return nullptr;
}

int MCheckBox::Event(const MSystemEventParams& params) {
  if (!IsEnabled()) return MControl::Event(params);
  const MVector2DT<int> position = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  switch (params.m_Kind) {
    case E::kButtonPress:
      // The box reacts to the press, not the release. A press outside the visible part is still
      // consumed but changes nothing.
      if (m_VisibleRect.Contains(position)) Click(position);
      return 1;
    case E::kRightButtonUp:
      Default(&params);
      return 1;
    case E::kKeyDown:
      if (params.m_KeyCode != kKeyEnter) break;
      Click(position);
      return 1;
    case E::kKeyUp:
      if (params.m_KeyCode != kKeyEnter) break;
      // The release of Enter is consumed too, since its press was already handled as a click.
      return 1;
    default:
      break;
  }
  return MControl::Event(params);
}

int MCheckBox::GetCursor(MVector2DT<int>, MCursor**) { return MStdCursor::Link; }

void MCheckBox::LoadDefinition(MXmlItem& item) {
  MControlContent::LoadDefinition(item);
  if (MVariant* value = Find(item, "threestate")) m_ThreeState = value->GetInt8() != 0;
  if (MVariant* value = Find(item, "default")) m_DefaultCheck = Normalised(value->GetInt8());
  if (MVariant* value = Find(item, "check")) SetCheck(MTypeStorage<char, char>(static_cast<char>(value->GetInt8())));
  if (MVariant* value = Find(item, "radiobutton")) m_RadioButton = value->GetInt8() != 0;
}

bool MCheckBox::SaveState(MXmlItem& item) {
  MControlContent::SaveState(item);
  item.SetAttribute(MStringAndHashT<24>{MStringT<60>("check")}, MVariant(static_cast<int32_t>(m_Check.Get())));
  return true;
}

void MCheckBox::LoadState(MXmlItem& item) {
  MControlContent::LoadState(item);
  MVariant* value = Find(item, "check");
  // A saved item without "check" falls back to the default state.
  Store(value ? value->GetInt32() : m_DefaultCheck);
  m_OnNotify.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

void MCheckBox::SetDefaultState() {
  MControlContent::SetDefaultState();
  Store(m_DefaultCheck);
  m_OnNotify.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

// ---- The group -----------------------------------------------------------------------------

MCheckBoxGroup::~MCheckBoxGroup() {
  // Clears the back pointers so that boxes outliving the group don't call Remove on it from their
  // destructors.
  for (int i = 0; i < m_Boxes.GetCount(); ++i) m_Boxes[i]->m_Group = nullptr;
}

void MCheckBoxGroup::Add(MCheckBox& box) {
  m_Boxes.Add(&box);
  box.m_Group = this;
  // The first box that is on becomes the selection and later ones are switched off: adding states
  // 0, 1, 1 leaves 0, 1, 0.
  if (m_SelectedBox) box.Store(0);
  else if (box.m_Check.Get() != 0) m_SelectedBox = &box;
}

void MCheckBoxGroup::Remove(MCheckBox& box) {
  for (int i = 0; i < m_Boxes.GetCount(); ++i)
    if (m_Boxes[i] == &box) {
      m_Boxes.Delete(i);
      break;
    }
  // No other box is chosen in its place, so the group has no selection until a box is next turned
  // on or added while on.
  if (m_SelectedBox == &box) m_SelectedBox = nullptr;
  box.m_Group = nullptr;
}
