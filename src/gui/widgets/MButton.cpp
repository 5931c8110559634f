/*
 * Turns mouse and keyboard events into clicks, keeps the on/off state behind them and paints the
 * fill of a button without background. Event and PostEvent record a push in m_PushedByMouse or
 * m_PushedByKey, and the release leads through the virtual Unpush or UnpushKey to Click; the
 * repeater overrides these hooks to click on the push and then from a timer. IsSwitched reads the
 * state from the group's integer when one is bound, else from m_Switched, and GetControlState
 * merges it with the push flags for painting. The alternative contents are replaced under
 * m_ContentLock, the lock GetContent holds while it chooses between them.
 */
#include "gui/widgets/MButton.h"

#include <algorithm>

#include "graphics/MDrawer.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"

namespace {

// The attribute's value when item has it (kept in the item's one-entry cache), else null.
MVariant* Find(MXmlItem& item, const char* name) {
  // With a one-entry cache the pointer is good only until the next lookup on the same item, so
  // callers use the value up to the end before they call Find again.
  return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)}) ? &item.GetAttribute() : nullptr;
}

// The state bit "clicked" of MControl::GetControlState.
constexpr int kClickedState = 3;
constexpr int kHighlightedState = 2;

// Works on the bits and rebuilds the set from them, one element per set bit. Bit 2 set with bit 3
// switched on gives the mask 1100, so the result receives 2 and 3. Bits above 7 are not carried
// over.
MControlState::Set WithBit(MControlState::Set state, int bit, bool on) {
  const unsigned mask = 1u << bit;
  const unsigned bits = on ? (state.GetBits() | mask) : (state.GetBits() & ~mask);
  MControlState::Set result;
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i)) result << i;
  return result;
}

}  // namespace

MButton::MButton(MControl& parent, const MStringT<60>& id, const MContent& content, const ClickHandler& handler)
    : MControlWithForwardGenerateDocCallback<MControlContent>(parent, id) {
  m_Content = content;
  Init();
  InitContent(m_Content);
  // The default argument is a handler without a target, which must not be added to the event.
  if (handler.m_Target) m_OnClick.AddHandler(handler);
}

MButton::MButton(MControl* parent, const MStringT<60>& id, const MStringT<60>& caption)
    : MControlWithForwardGenerateDocCallback<MControlContent>(parent, id) {
  m_Content = MContent(caption, MSet<char>{3, 4});
  Init();
  InitContent(m_Content);
  SetCaption(caption);
}

MButton::MButton(MControl& parent, const MStringT<60>& id, const MContent& content, char* switchState)
    : MControlWithForwardGenerateDocCallback<MControlContent>(parent, id) {
  m_Content = content;
  Init();
  InitContent(m_Content);
  // Has to follow Init, which clears the flag. Without it Click would leave the state alone.
  m_Switchable = true;
  // A bound char may already be on: the button has to show it.
  if (switchState) {
    m_Switched = MTypeStorage<char, char>(switchState);
    Invalidate();
  }
}

MButton::MButton(MControl& parent, const MStringT<60>& id, Preset::Enum preset)
    : MControlWithForwardGenerateDocCallback<MControlContent>(parent, id) {
  Init();
  struct Standard {
    const char* text;
    MModalValue::Enum value;
  };
  // Indexed directly by the preset, so the rows must keep the order of Preset::Enum from Ok (0) to
  // No (4). Preset::Close is 2 and picks the third row: the text "Close" with the modal value
  // Cancel.
  static constexpr Standard kTexts[] = {{"Ok", MModalValue::Ok},    {"Cancel", MModalValue::Cancel},
                                        {"Close", MModalValue::Cancel}, {"Yes", MModalValue::Yes},
                                        {"No", MModalValue::No}};
  if (preset >= Preset::Ok && preset <= Preset::No) {
    SetContent(MContent(kTexts[preset].text, MSet<char>{3, 4}));
    // Set after Init, which resets the modal value to None.
    m_ModalValue = kTexts[preset].value;
  } else if (preset == Preset::Process) {
    SetContent(MContent("Process", static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("process"))),
                        MSide::Right));
    m_ModalValue = MModalValue::None;
  }
  m_MinimalClientSize.y = std::max(m_MinimalClientSize.y, 24);
}

MButton::~MButton() {
  // Only a default button is in the window's list, so only then is the window needed here; it must
  // still exist at that point.
  if (!m_Default) return;
  MPointerList<MControl>& buttons = GetWindow()->m_DefaultButtons;
  // Runs from the end because a deletion moves the later entries down, and a forward loop would
  // step over one of them.
  for (int i = buttons.GetCount() - 1; i >= 0; --i)
    if (buttons[i] == this) buttons.Delete(i, 0, 0);
}

void MButton::SetDefault() {
  // A second call must not add the button to the window's list twice.
  if (m_Default) return;
  m_Default = true;
  SetFont(MStdFont::Bold);
  GetWindow()->m_DefaultButtons.Add(this);
}

int MButton::PostEvent(const MSystemEventParams& params) {
  if (!m_Default || params.m_KeyCode != kActivationKey) return 0;
  const MVector2DT<int> position(params.m_X, params.m_Y);
  if (params.m_Kind == MSystemEventParams::kKeyDown) {
    if (!IsEnabled()) return 0;
    // Only a repaint: the refresh would initialise the button and so forget the push.
    m_PushedByKey = true;
    Invalidate();
    PushKey(position);
    return 1;
  }
  if (params.m_Kind == MSystemEventParams::kKeyUp) {
    // A release counts only when its press was taken here. If the press was refused because the
    // button was disabled, or the push was forgotten by an initialisation in between, the release
    // stays unhandled.
    if (!m_PushedByKey) return 0;
    m_PushedByKey = false;
    Refresh();
    UnpushKey(position);
    return 1;
  }
  return 0;
}

// Can reach InitializeControl, which forgets a push. Callers therefore test and clear the push
// flag first and carry on with their own copy of the position.
void MButton::Refresh() {
  if (!m_Window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (IsTopLevel()) {
    FirstInitialize();
  } else if (IsVisible()) {
    Invalidate();
    InitializeAllControls();
  }
}

// Leaves the handlers, the contents, the group binding and the default mark alone, so those
// survive another call.
void MButton::Init() {
  m_ControlType = MControlType::Button;
  m_Flags.Set(MControlFlag::kUpperCase, false);
  m_Flags.Set(MControlFlag::kMouseReactive, true);
  m_ModalValue = MModalValue::None;
  m_Switchable = false;
  m_ToggleOnClick = true;
  m_SwitchedContentEnabled = false;
  m_AdaptiveContentEnabled = false;
  m_PushedByMouse = m_PushedByKey = false;
}

void MButton::InitContent(MContent& content) { content.GetWritable().m_Alignment = 0; }

MContent MButton::GetContent(MDrawer* drawer, const MVector2DT<int>& size) {
  MLockerT<1> locker(m_ContentLock);
  // Measuring needs a drawer and a positive width; without them the adaptive content is passed
  // over. One of 120 x 20 in a button of 100 x 24 is too wide, so the choice falls through to the
  // secondary, switched or normal content.
  if (m_AdaptiveContentEnabled && drawer && size.x > 0) {
    int width = 0, height = 0;
    m_AdaptiveContent.GetSize(*drawer, width, height);
    if (size.x >= width && size.y >= height) return m_AdaptiveContent;
  }
  if (m_Secondary.Get()) return m_SecondaryContent;
  if (m_SwitchedContentEnabled && IsSwitched()) return m_SwitchedContent;
  return m_Content;
}

void MButton::SetSwitched(char on) {
  if (m_BoundInteger) {
    SelectInGroup();
    return;
  }
  // Compares on and off, not the stored number: a bound char holding 5 is already on, so switching
  // on leaves the 5 in place. A real change stores exactly 0 or 1.
  if (IsSwitched() == (on != 0)) return;
  m_Switched.Set(on != 0 ? 1 : 0);
  Invalidate();
}

// With the integer at 1, clicking the button whose value is 2 repaints the button of value 1 and
// stores 2. Clicking it again changes nothing unless it is unswitchable; then its unswitched value
// is stored.
void MButton::SelectInGroup() {
  const int32_t selected = *m_BoundInteger;
  if (selected != m_SwitchedValue) {
    // Ends at a null link or back at this button, so a closed ring has to lead back here. The old
    // value was read into selected beforehand, since it identifies the button that goes off.
    for (MButton* other = m_NextInGroup; other && other != this; other = other->m_NextInGroup)
      if (other->m_SwitchedValue == selected) other->Invalidate();
    *m_BoundInteger = m_SwitchedValue;
  } else if (m_Unswitchable) {
    *m_BoundInteger = m_UnswitchedValue;
  } else {
    return;
  }
  Invalidate();
}

void MButton::SetSwitchedValue(int32_t value) {
  m_SwitchedValue = value;
  Invalidate();
}

void MButton::SetUnswitchedValue(int32_t value) {
  m_UnswitchedValue = value;
  Invalidate();
}

void MButton::SetValueStorage(int32_t* storage) {
  m_BoundInteger = storage;
  Invalidate();
}

void MButton::SetSecondaryContentColor(MStdColor::Enum color) {
  // Works on a copy taken under the lock, so the normal content keeps its colours. The inner block
  // releases the lock before SetSecondaryContent takes it again.
  MContent copy;
  {
    MLockerT<1> locker(m_ContentLock);
    copy = m_Content;
  }
  MContentData& data = copy.GetWritable();
  data.m_TextColor = color;
  data.m_ImageColor = color;
  SetSecondaryContent(copy);
}

void MButton::DisableSwitchedContent() {
  m_SwitchedContentEnabled = false;
  Invalidate();
}

void MButton::SetSwitchedContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_SwitchedContent = content;
    InitContent(m_SwitchedContent);
    // Enabled under the same lock that stores the content, so GetContent cannot see the flag on
    // while the old content is still there.
    m_SwitchedContentEnabled = true;
  }
  Invalidate();
}

void MButton::SetSecondaryContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_SecondaryContent = content;
    InitContent(m_SecondaryContent);
  }
  Invalidate();
}

// Only stores the content. GetContent considers it while m_AdaptiveContentEnabled is on, and that
// flag is not changed here.
void MButton::SetAdaptiveContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_AdaptiveContent = content;
    InitContent(m_AdaptiveContent);
  }
  Invalidate();
}

void MButton::Click(const MVector2DT<int>& position) {
  // Toggles before any notification, so the change notification and the OnClick handlers find the
  // new state.
  if (m_Switchable && m_ToggleOnClick) {
    if (m_BoundInteger) SelectInGroup();
    else SetSwitched(IsSwitched() ? 0 : 1);
  }
  ExecuteOnChange();
  MOnClickParams params;
  params.m_Sender = static_cast<MControl*>(this);
  params.m_Position = position;
  if (m_ModalValue != MModalValue::None) {
    // Runs at once because the window is ended right after; the handler finishes while the window
    // is still up. The modal value is read again below, so one changed by the handler is the one
    // the window ends with.
    m_OnClick.ExecuteImmediately(params);
    MControl* window = GetWindow();
    if (window->HasControlFlag(MControlFlag::kRunningModally) &&
        !window->HasControlFlag(MControlFlag::kShownModallyWithoutLoop)) {
      window->EndModal(m_ModalValue);
    } else {
      // No modal loop is there to be ended with a value, so the result is stored in the window
      // before it closes.
      window->m_ModalResult = m_ModalValue;
      window->CloseWindow();
    }
    return;
  }
  m_OnClick.Execute(MEventProcessor::Global, params);
}

bool MButton::Push(const MVector2DT<int>& position) {
  (void)position;
  return true;
}

// Both edges are inclusive: in a visible rectangle from 0 to 99 a release at 99 clicks and one at
// 100 does not. A release outside drops the push without a click.
void MButton::Unpush(const MVector2DT<int>& position) {
  const MRectT<int>& visible = m_VisibleRect;
  if (position.x >= visible.left && position.x <= visible.right && position.y >= visible.top &&
      position.y <= visible.bottom)
    Click(position);
}

void MButton::PushKey(const MVector2DT<int>& position) { (void)position; }

void MButton::UnpushKey(const MVector2DT<int>& position) { Click(position); }

int MButton::Event(const MSystemEventParams& params) {
  // Events come in the window's coordinates; the visible rectangle that a release must land
  // in is the button's own.
  const MVector2DT<int> position = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  switch (params.m_Kind) {
    case MSystemEventParams::kButtonPress:
    case MSystemEventParams::kLeftDoubleClick: {
      const uint8_t modifiers = params.m_KeyState & (MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey |
                                                     MSystemEventParams::kShiftKey);
      // A press with exactly Command and Option held is answered as handled but does not push, so
      // its release does nothing either. With Shift added the comparison fails and the button is
      // pushed as usual.
      if (modifiers != (MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey)) {
        // Set before Push so that the button already counts as clicked while Push runs; a Push
        // that refuses takes it back, and the release is then ignored.
        m_PushedByMouse = true;
        if (!Push(position)) m_PushedByMouse = false;
        Invalidate();
      }
      return 1;
    }
    case MSystemEventParams::kButtonRelease:
      if (m_PushedByMouse) {
        m_PushedByMouse = false;
        Refresh();
        // Comes last because the click may close the window; no member is used after it.
        Unpush(position);
      }
      return 1;
    case MSystemEventParams::kKeyDown:
      if (params.m_KeyCode != kActivationKey) break;
      m_PushedByKey = true;
      Invalidate();
      PushKey(position);
      return 1;
    case MSystemEventParams::kKeyUp:
      if (params.m_KeyCode != kActivationKey) break;
      if (m_PushedByKey) {
        m_PushedByKey = false;
        Refresh();
      }
      UnpushKey(position);
      return 1;
    default:
      break;
  }
  return MControl::Event(params);
}

void MButton::InitializeControl() {
  MControl::InitializeControl();
  m_PushedByMouse = m_PushedByKey = false;
}

void MButton::LoadDefinition(MXmlItem& item) {
  MControlContent::LoadDefinition(item);
  // An attribute without a name is read as it stands; no definition is known to carry one.
  if (MVariant* value = Find(item, "")) {
    if (value->GetInt32() != 0) SetDefault();
  }
  // Only bit 0 counts for these flags: 1 and 3 read as on, 0 and 2 as off.
  if (MVariant* value = Find(item, "switchable")) m_Switchable = (value->GetInt8() & 1) != 0;
  if (MVariant* value = Find(item, "unswitchable")) m_Unswitchable = (value->GetInt8() & 1) != 0;
  if (MVariant* value = Find(item, "buttoncolored")) m_ButtonColored = (value->GetInt8() & 1) != 0;
  // A grouped button is selected only by a nonzero "switched", as a saved state is read:
  // "switched" 0 must not take the group's selection.
  if (MVariant* value = Find(item, "switched")) {
    const char on = static_cast<char>(value->GetInt8());
    if (!m_BoundInteger)
      SetSwitched(on);
    else if (on != 0)
      SelectInGroup();
  }
  if (MVariant* value = Find(item, "switchedvalue")) SetSwitchedValue(value->GetInt32());
  if (MVariant* value = Find(item, "unswitchedvalue")) SetUnswitchedValue(value->GetInt32());
  if (MVariant* value = Find(item, "modalvalue"))
    m_ModalValue = static_cast<MModalValue::Enum>(MModalValue::ParseString(value->GetString()));
  if (MVariant* value = Find(item, "showbackground")) SetShowBackground(static_cast<char>(value->GetInt8()));
}

MControlState::Set MButton::GetControlState() {
  // A switched-on button and a held one share this bit, so painting does not tell them apart.
  return WithBit(MControl::GetControlState(), kClickedState, IsSwitched() || m_PushedByMouse || m_PushedByKey);
}

bool MButton::PaintBackground(MDrawer& drawer) {
  if (m_ControlType != MControlType::NoBackground) {
    // Set on each paint because the state may have changed since the last one. For other buttons
    // m_Colorize keeps the value it had.
    if (m_Switchable && m_ButtonColored)
      m_Colorize = IsSwitched() ? MColor(0, 255, 0, 255) : MColor(255, 0, 0, 255);
    return MControlContent::PaintBackground(drawer);
  }
  if (m_FillAlpha == 0) return true;
  const MControlState::Set state = GetControlState();
  const bool clicked = state.Has(kClickedState);
  if (m_ClickedAlpha == 255) m_Flags.Set(MControlFlag::kColorInversion, clicked);
  // Applied after the rule for the clicked state and therefore overrides it. Mode 0 takes over the
  // spare flag as it is, mode 1 its opposite; modes from 128 up leave the flag as set above.
  if (m_InversionMode < 128)
    m_Flags.Set(MControlFlag::kColorInversion,
                m_Flags.Has(MControlFlag::kColorInversionSpare) != ((m_InversionMode & 1) != 0));
  const bool explicitColor = m_FillColor.a != 0;
  const bool shape = !explicitColor && m_FillStdColor == static_cast<MStdColor::Enum>(-1);
  MColor color = explicitColor ? m_FillColor : drawer.GetColor(shape ? MStdColor::Shape : m_FillStdColor);
  const bool strong = m_ColoredFill && explicitColor;
  // Adding 1 lets the shift by 8 stand in for a division by 255 without losing full strength: an
  // alpha of 255 gives 256, and 255 * 256 >> 8 is 255 again.
  const int e = color.a + 1;
  int alpha;
  if (clicked) {
    if (m_ClickedAlpha == 0) return true;
    if (shape) color = BrightenedShape(color);
    const int scaled = (m_ClickedAlpha * e) >> 8;
    // For an opaque colour and m_ClickedAlpha 255, scaled is 255 and the weak fill gets 255 * 230
    // + 230 = 58880, shifted to 230. The same colour gets 30 while highlighted and 10 while
    // resting.
    alpha = strong ? scaled : ((scaled * 230) + 230) >> 8;
  } else if (state.Has(kHighlightedState)) {
    alpha = (e * (strong ? 100 : 30)) >> 8;
  } else if (m_RestingFill) {
    alpha = (e * (strong ? 100 : 10)) >> 8;
  } else {
    alpha = strong ? color.a : 0;
  }
  // An alpha of 230 stays 230 with m_FillAlpha 255 and becomes 231 * 128 >> 8 = 115 with 128. An
  // alpha of 0 always ends as 0, so an idle button without a fill draws nothing.
  const int fillAlpha = ((alpha + 1) * m_FillAlpha) >> 8;
  if (fillAlpha == 0) return true;
  const MVector2DT<int> size = GetEffectiveSize();
  // The rectangle includes its right and bottom edge, hence the minus 1: a size of 100 x 24 fills
  // 0 to 99 and 0 to 23.
  drawer.FillRectangle(MRectT<int>(0, 0, size.x - 1, size.y - 1),
                       MColor(color.r, color.g, color.b, static_cast<uint8_t>(fillAlpha)), MColorOp::AlphaBlend);
  return true;
}

int MButton::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position, (void)cursor;
  return MStdCursor::Link;
}

bool MButton::SaveState(MXmlItem& item) {
  const bool kept = MControlContent::SaveState(item);
  // A button that is neither grouped nor switchable has no state of its own to save, so the base's
  // answer stands.
  if (!m_BoundInteger && !m_Switchable) return kept;
  item.SetAttribute(MStringAndHashT<24>{MStringT<60>("switched")}, MVariant(IsSwitched()));
  return true;
}

void MButton::LoadState(MXmlItem& item) {
  MControlContent::LoadState(item);
  MVariant* value = Find(item, "switched");
  if (m_BoundInteger) {
    if (value && value->GetInt32() != 0) SelectInGroup();
  } else if (m_Switchable) {
    // When the attribute is missing the current state is passed in, which SetSwitched recognises
    // as no change.
    SetSwitched(static_cast<char>(value ? value->GetInt32() : IsSwitched()));
  }
}

// ---- Repeater ------------------------------------------------------------------------------------

MRepeaterButton::MRepeaterButton(MControl& parent, const MStringT<60>& id, const MContent& content,
                                 const ClickHandler& handler)
    : MButton(parent, id, content, handler) {}

MRepeaterButton::~MRepeaterButton() { Stop(); }

// Shared by mouse and key. The delay is reset on each push, so a new push starts slowly again even
// if the last one had reached the minimal delay.
void MRepeaterButton::StartRepeating(const MVector2DT<int>& position) {
  Click(position);
  m_RepeatDelay = m_InitialDelay;
  Start(m_RepeatDelay);
}

bool MRepeaterButton::Push(const MVector2DT<int>& position) {
  StartRepeating(position);
  return true;
}

void MRepeaterButton::PushKey(const MVector2DT<int>& position) { StartRepeating(position); }

// The position is ignored on purpose: a release outside the button has to end the repetition too,
// or the clicks would go on.
void MRepeaterButton::Unpush(const MVector2DT<int>& position) {
  (void)position;
  Stop();
}

void MRepeaterButton::UnpushKey(const MVector2DT<int>& position) {
  (void)position;
  Stop();
}

void MRepeaterButton::InitializeControl() {
  MButton::InitializeControl();
  // The base has just cleared the push flags, so a later mouse release no longer reaches Unpush.
  // Without this stop the timer would go on clicking.
  Stop();
}

void MRepeaterButton::OnTimer() {
  MVector2DT<int> position;
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  if (system && m_Window->HasControlFlag(MControlFlag::kSystemWindowCreated))
    position = system->GetWindowMouseCursorPos(*m_Window);
  Click(position);
  // The product is cut to whole milliseconds: from 500 the periods run 450, 405, 364, 327 and so
  // on. At 44 the product is 39, which the minimal delay of 40 replaces.
  m_RepeatDelay = std::max(m_MinimalDelay, static_cast<int32_t>(m_RepeatDelay * 0.9));
  Start(m_RepeatDelay);
}
