#pragma once
// MButton: the framework's push button, a content control that reports clicks through
// OnClick. It can also be a switch (its own state or a bound char: m_Switched), end its
// modal window with a modal value, and show other contents while switched or while its
// secondary state is on. The mouse pushes it with the left button and clicks it on release
// inside the button; the activation key (Enter) clicks it on release.
//
// A click toggles a switchable button, queues the change notification and, for a button
// with a modal value, runs OnClick at once and ends the window; otherwise OnClick is queued
// on the global event queue (the handlers never run inside the input handling).
//
// MCheckBox: a button with a check mark, optionally bound to an integer of its model: the
// mark shows whether the integer holds the check box's value, and the user's toggle writes
// the value (checked) or 0 (unchecked) there before the change runs.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/MControlContent.h"
#include "params/MTypeStorage.h"

class MButton : public MControlWithForwardGenerateDocCallback<MControlContent> {
 public:
  using ClickHandler = MHandler<MOnClickParams, MEventTarget, MHandlerNoAdditionals>;
  // The framework key code of the activation key.
  static constexpr int32_t kActivationKey = 13;

  // A handler for the constructor: method of owner.
  template <class Owner>
  static ClickHandler MakeClickHandler(Owner* owner, void (Owner::*method)(MOnClickParams&)) {
    ClickHandler handler;
    handler.m_Target = static_cast<MEventTarget*>(owner);
    handler.m_Method = static_cast<ClickHandler::Method>(method);
    handler.m_Caller = &ClickHandler::StubOwner<Owner>::Caller;
    return handler;
  }

  // A button below parent showing content (shared, then completed by InitContent); a
  // handler with a target goes onto OnClick.
  MButton(MControl& parent, const MStringT<60>& id, const MContent& content, const ClickHandler& handler = {});
  // A button built in code with a text: the text is its caption and its content (centred
  // vertically, one line). A null parent gives a window.
  MButton(MControl* parent, const MStringT<60>& id, const MStringT<60>& caption);
  // A default button leaves its window's list of default buttons.
  ~MButton() override;

  // The defaults every constructor gives: control type "button", no modal value, off.
  void Init();

  // [main-thread] The click: see the header comment. Position is in the button's
  // coordinates.
  virtual void Click(const MVector2DT<int>& position);
  // [main-thread] The left button went down on the button; true: the push is taken.
  virtual bool Push(const MVector2DT<int>& position);
  // [main-thread] The left button went up: a click when position lies in the visible
  // rectangle.
  virtual void Unpush(const MVector2DT<int>& position);
  // [main-thread] The activation key went down: nothing happens yet.
  virtual void PushKey(const MVector2DT<int>& position);
  // [main-thread] The activation key went up: a click.
  virtual void UnpushKey(const MVector2DT<int>& position);
  // [main-thread] What a click of the user does from code: a click at (0, 0) unless the
  // button is disabled.
  void Click() {
    if (IsEnabled()) Click(MVector2DT<int>());
  }

  // Left button and activation key (presses and releases); the rest goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // [main-thread] Makes the button a default button of its window: bold, and pressed by the
  // activation key (Return) that no control of the window took.
  void SetDefault();
  bool IsDefault() const { return m_Default; }
  // A default button of an enabled state takes Return: the key's press pushes it, its
  // release clicks it; both answer handled. Nothing for other buttons and keys.
  int PostEvent(const MSystemEventParams& params) override;
  // Forgets a push in progress.
  void InitializeControl() override;
  // Every content given to the button is centred in it.
  void InitContent(MContent& content) override;
  // The secondary content while the secondary state is on, else the switched content while
  // switched on (when enabled), else the content; an adaptive content wins where it fits.
  MContent GetContent(MDrawer* drawer, const MVector2DT<int>& size) override;

  // The switch state: own or bound; for a button bound to an outside integer, whether that
  // integer holds the button's switched value.
  bool IsSwitched() const {
    return m_BoundInteger ? *m_BoundInteger == m_SwitchedValue : m_Switched.Get() != 0;
  }
  // [main-thread] Switches the button on or off; a change repaints it.
  void SetSwitched(char on);
  // [main-thread] Binds the switch state (and the secondary state) to outside chars or back
  // to own values, as the storage given.
  void SetSwitchState(const MTypeStorage<char, char>& state) { m_Switched = state; }
  void SetSecondaryState(const MTypeStorage<char, char>& state) { m_Secondary = state; }
  // [main-thread] Binds the switch to an outside integer (not owned; null unbinds): the button
  // is switched on while it holds switchedValue, and switching it on stores that value (a
  // group of buttons over one integer acts as radio buttons).
  void BindInteger(int32_t* integer, int32_t switchedValue) {
    m_BoundInteger = integer;
    m_SwitchedValue = switchedValue;
  }
  // [main-thread] Under the content lock, each completed by InitContent; a repaint follows.
  void SetSwitchedContent(const MContent& content);
  void SetSecondaryContent(const MContent& content);
  void SetAdaptiveContent(const MContent& content);

  MContent m_SwitchedContent;
  MContent m_SecondaryContent;
  MContent m_AdaptiveContent;
  MTypeStorage<char, char> m_Switched{char(0)};
  MTypeStorage<char, char> m_Secondary{char(0)};
  int32_t m_SwitchedValue = -1;
  int32_t* m_BoundInteger = nullptr;
  MEvent<MOnClickParams> m_OnClick;
  // With a value other than none a click ends the button's modal window with it.
  MModalValue::Enum m_ModalValue = MModalValue::None;
  bool m_Switchable = false;
  bool m_ToggleOnClick = true;
  bool m_SwitchedContentEnabled = false;
  bool m_AdaptiveContentEnabled = false;
  bool m_PushedByMouse = false;
  bool m_PushedByKey = false;
  bool m_Default = false;
};

class MCheckBox : public MButton {
 public:
  // bound is borrowed and must outlive the check box; null keeps the mark in the control.
  MCheckBox(MControl* parent, const MStringT<60>& name, const MStringT<60>& caption, int32_t* bound = nullptr,
            int32_t value = 1)
      : MButton(parent, name, caption), m_Bound(bound), m_Value(value) {}

  void SetCheck(char checked) override {
    if (m_Bound) *m_Bound = checked ? m_Value : 0;
    MControl::SetCheck(checked);
  }
  bool GetCheck() const override { return m_Bound ? *m_Bound == m_Value : MControl::GetCheck(); }
  // The mark follows the bound integer, which the model may have changed meanwhile.
  void InitializeControl() override {
    MButton::InitializeControl();
    MControl::SetCheck(GetCheck() ? 1 : 0);
  }
  // [main-thread] What a click of the user does: the mark flips, then the change runs.
  void Toggle() {
    if (!IsEnabled()) return;
    SetCheck(GetCheck() ? 0 : 1);
    ExecuteOnChangeImmediately();
  }

 private:
  int32_t* m_Bound;
  int32_t m_Value;
};
