/*
 * Keeps a caption button's description in step with the control that shows it, and saves and
 * restores its switch. A click arrives at the owner, which finds the description through the
 * clicked control's tag, stores the new state and then raises the description's click event. The
 * enabling switch listens to that event and passes the state on to its target. Handlers rely on
 * this order, since they read the state from the description.
 */
#include "gui/core/MCaptionButton.h"

#include "gui/core/MControl.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"

MCaptionButton::MCaptionButton(const MStringT<60>& id, const MContent& content, char switchable,
                               MTypeStorage<char, char> state)
    : m_Content(content), m_SwitchState(state), m_ID(id) {
  m_Flags = kDefaults;
  if (switchable) m_Flags |= kSwitchable;
}

MCaptionButton::MCaptionButton(const MCaptionButton& other)
    : MEventTarget(),
      m_Content(other.m_Content),
      m_SwitchedContent(other.m_SwitchedContent),
      m_SecondaryContent(other.m_SecondaryContent),
      m_AdaptiveContent(other.m_AdaptiveContent),
      m_SwitchState(other.m_SwitchState),
      m_SecondState(other.m_SecondState),
      m_ID(other.m_ID),
      m_HelpText(other.m_HelpText),
      m_MinimalClientWidth(other.m_MinimalClientWidth),
      m_MaximalClientWidth(other.m_MaximalClientWidth),
      m_Flags(other.m_Flags),
      m_Order(other.m_Order),
      m_Colorize(other.m_Colorize),
      m_LayoutRatio(other.m_LayoutRatio) {
  // Owned tag objects are left out, as two tag sets would otherwise both claim the same object.
  for (int i = 0; i < MTagSet<8>::GetSlotCount(); ++i) {
    const MTagSet<8>::Slot& slot = other.m_Tags.GetSlot(i);
    if (slot.m_Tag != -1 && slot.m_Kind != MTagSet<8>::kOwned) m_Tags.GetSlot(i) = slot;
  }
}

MCaptionButtonEnable::MCaptionButtonEnable(MTypeStorage<char, char> state, MControl* target, char contentsOnly,
                                           const MContent& content)
    : MCaptionButton(MStringT<60>("Enable"), content, 1, state), m_Target(target), m_ContentsOnly(contentsOnly) {
  // Without the cleared bit the switch could be disabled along with the sub-controls it turns off,
  // leaving no way to turn them on again. The switchable defaults 0x01F3 become 0x41E3.
  m_Flags = static_cast<uint16_t>((m_Flags & ~kEnabledWithOwner) | kFullOpacity);
  m_Order = 10;
  // The target and the contents-only choice are already set, so the target matches the state
  // before any click. A virtual call from a constructor would not reach a subclass's override
  // either.
  MCaptionButtonEnable::InitializeControl();
  m_OnClick.Add(this, &MCaptionButtonEnable::OnClickHandler);
}

void MCaptionButtonEnable::InitializeControl() {
  if (!m_Target) return;
  const char on = IsSwitched() ? 1 : 0;
  if (m_ContentsOnly) m_Target->SetControlFlag(MControlFlag::kSubControlsEnabled, on != 0);
  else m_Target->SetEnabled(on);
}

void MCaptionButtonEnable::OnClickHandler(MOnItemParams<MCaptionButton*>&) {
  InitializeControl();
  if (m_Target) m_Target->Initialize();
}

// ---- The owner's side ------------------------------------------------------------------------

void MControl::AddUserCaptionButton(MCaptionButton* button) {
  m_CaptionButtons.Add(button);
  button->m_Owner = this;
  // Alpha 0 means no colour of its own; the owner's colour is copied once, at this moment.
  if (button->m_Colorize.a == 0) button->m_Colorize = m_Colorize;
}

void MControl::OnCaptionButtonClickHandler(MOnNotifyParams& params) {
  MControl* clicked = params.GetControl();
  if (!clicked) return;
  // Null both for a control without the tag and for a tag of another type, so such clicks are
  // ignored.
  auto* button = dynamic_cast<MCaptionButton*>(clicked->m_Tags.Get(MCaptionButton::kControlTag));
  if (!button) return;
  // The control's state: the switch of a button control, else its check mark.
  auto* buttonControl = dynamic_cast<MButton*>(clicked);
  const char state = (buttonControl ? buttonControl->IsSwitched() : clicked->GetCheck()) ? 1 : 0;
  // The button control shares this state, which may therefore already hold the new value. The
  // change mark is set regardless of the comparison that follows.
  button->m_SwitchState.SetChanged(true);
  if (button->m_SwitchState.Get() != state) button->m_SwitchState.SetQuietly(state);
  MOnItemParams<MCaptionButton*> click;
  click.m_Sender = button;
  click.m_Item = button;
  button->m_OnClick.ExecuteImmediately(click);
}

bool MCaptionButton::SaveState(MXmlItem& item) const {
  if (!(m_Flags & kSwitchable)) return false;
  item.SetAttribute(MStringAndHashT<24>(m_ID), MVariant(static_cast<int8_t>(IsSwitched() ? 1 : 0)));
  return true;
}

void MCaptionButton::LoadState(MXmlItem& item) {
  if (!(m_Flags & kSwitchable)) return;
  const MAttribute* attribute = item.FindAttribute(MStringAndHashT<24>(m_ID));
  const int32_t state = attribute ? attribute->m_Value.GetInt32() : m_SwitchState.Get();
  // Any non-zero number counts as on, so a stored 5 becomes 1.
  m_SwitchState.Set(static_cast<char>(state != 0));
}
