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
// A group of buttons shares one integer (BindInteger / SetValueStorage): the button whose
// switched value the integer holds is on. The buttons of a group form a ring through
// m_NextInGroup (borrowed pointers), which the owner links; selecting a button repaints the
// one it replaces. An "unswitchable" selected button is switched off by another click,
// storing its unswitched value.
//
// A button without background (type "nobackground") paints its own translucent fill while
// it is clicked, highlighted or resting (see PaintBackground).
//
// MRepeaterButton: a button that clicks when pushed and then again and again while held,
// faster and faster (from the initial delay down to the minimal delay, each period 0.9 of
// the one before), on the main loop's timer.
//
// MCheckBox: a content control with a box of two or three states (0 off, 1 on, 2 the third
// state) kept in a char cell, its own or the caller's, so that a settings record can be
// bound to it directly. The style paints the box; the control paints its content. Boxes
// can form a radio group (MCheckBoxGroup): the box changed last is on, the others off.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/core/MControlContent.h"
#include "gui/core/MTimer.h"
#include "params/MTypeStorage.h"

class MButton : public MControlWithForwardGenerateDocCallback<MControlContent> {
 public:
  using ClickHandler = MHandler<MOnClickParams, MEventTarget, MHandlerNoAdditionals>;
  // The framework key code of the activation key.
  static constexpr int32_t kActivationKey = 13;
  // The standard buttons of dialogs.
  struct Preset {
    enum Enum : int32_t { Ok = 0, Cancel = 1, Close = 2, Yes = 3, No = 4, Process = 5 };
  };

  // A handler for the constructor: method of owner.
  template <class Owner>
  static ClickHandler MakeClickHandler(Owner* owner, void (Owner::*method)(MOnClickParams&)) {
    return ClickHandler::Make(owner, method);
  }

  // A button below parent showing content (shared, then completed by InitContent); a
  // handler with a target goes onto OnClick.
  MButton(MControl& parent, const MStringT<60>& id, const MContent& content, const ClickHandler& handler = {});
  // A button built in code with a text: the text is its caption and its content (centred
  // vertically, one line). A null parent gives a window.
  MButton(MControl* parent, const MStringT<60>& id, const MStringT<60>& caption);
  // A switchable button whose switch state is the caller's char at switchState (borrowed;
  // it must outlive the button); null keeps the state in the button.
  MButton(MControl& parent, const MStringT<60>& id, const MContent& content, char* switchState);
  // A standard button of a dialog: "Ok" (modal value ok), "Cancel" and "Close" (cancel),
  // "Yes" (yes), "No" (no), each a text centred vertically on one line, or "Process" with
  // the standard icon "process" on its right (no modal value). Its minimal client height is
  // at least 24.
  MButton(MControl& parent, const MStringT<60>& id, Preset::Enum preset);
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
  // The control's attributes and the content's, then (each only when present) the
  // attribute with the empty name (non-zero: the window's default button), "switchable",
  // "unswitchable", "buttoncolored", "switched" (as SetSwitched), "switchedvalue",
  // "unswitchedvalue", "modalvalue" (a keyword, "none" when unknown) and "showbackground".
  void LoadDefinition(MXmlItem& item) override;
  // The control's state with "clicked" (bit 3) exactly while the button is on or pushed.
  MControlState::Set GetControlState() override;
  // Other types than "nobackground": a switchable "buttoncolored" button is colourised green
  // while on and red while off, then the background as for every content control. Type
  // "nobackground": the own fill, in m_FillColor (when its alpha is not 0), else the
  // standard colour m_FillStdColor (when not -1), else "shape" (brightened while clicked),
  // strong while clicked, weaker while highlighted, faint while resting with m_RestingFill,
  // scaled by m_FillAlpha; with m_ClickedAlpha 255 the inversion follows the clicked state.
  bool PaintBackground(MDrawer& drawer) override;
  // Always the "link" pointer.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The control's state, then "switched": for a grouped button whether the integer holds
  // its switched value, for a switchable one its switch state. True when "switched" was
  // written, else the base's answer.
  bool SaveState(MXmlItem& item) override;
  // The control's state, then "switched": a grouped button is selected when it is present
  // and non-zero; a switchable one takes it (the current state when absent).
  void LoadState(MXmlItem& item) override;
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
  // [main-thread] Switches the button on or off; a change repaints it. A grouped button
  // does not look at on: unless it is the selected one, it becomes it (the button of the
  // ring it replaces is repainted); the selected one is switched off, storing its
  // unswitched value, only when it is "unswitchable".
  void SetSwitched(char on);
  // [main-thread] Store and repaint.
  void SetSwitchedValue(int32_t value);
  void SetUnswitchedValue(int32_t value);
  void SetValueStorage(int32_t* storage);
  // [main-thread] Type "button" with a style background, else "nobackground".
  void SetShowBackground(char show) { m_ControlType = show ? MControlType::Button : MControlType::NoBackground; }
  // [main-thread] The secondary content becomes a copy of the content with its text and
  // image in the standard colour color.
  void SetSecondaryContentColor(MStdColor::Enum color);
  // [main-thread] The switched content is no longer shown; repaints.
  void DisableSwitchedContent();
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
  // The value a switched-off "unswitchable" button of a group stores.
  int32_t m_UnswitchedValue = -1;
  int32_t* m_BoundInteger = nullptr;  // borrowed: the group's integer; null: not grouped
  MButton* m_NextInGroup = nullptr;   // borrowed: the next button of the group's ring
  // The own fill of a button without background: an explicit colour (used while its alpha
  // is not 0), else a standard colour (-1: "shape").
  MStdColor::Enum m_FillStdColor = static_cast<MStdColor::Enum>(-1);
  MColor m_FillColor{0, 0, 0, 0};
  MEvent<MOnClickParams> m_OnClick;
  // Strength of the own fill while clicked, and of the whole fill.
  uint8_t m_ClickedAlpha = 255;
  uint8_t m_FillAlpha = 255;
  // 255: the inversion follows the clicked state (with m_ClickedAlpha 255); below 128: the
  // style's inversion of the paint, flipped when bit 0 is set.
  uint8_t m_InversionMode = 255;
  // With a value other than none a click ends the button's modal window with it.
  MModalValue::Enum m_ModalValue = MModalValue::None;
  bool m_Switchable = false;
  bool m_ToggleOnClick = true;
  bool m_SwitchedContentEnabled = false;
  bool m_AdaptiveContentEnabled = false;
  bool m_PushedByMouse = false;
  bool m_PushedByKey = false;
  bool m_Default = false;
  bool m_RestingFill = false;
  bool m_Unswitchable = false;
  bool m_ButtonColored = false;
  bool m_ColoredFill = false;

 protected:
  // After a release: a button that is its window runs the first initialisation again; in an
  // initialised window another visible button repaints and initialises its branch.
  void Refresh();

 private:
  // The group step of SetSwitched and Click.
  void SelectInGroup();
};

class MRepeaterButton : public MButton, public MTimer {
 public:
  // A repeater below parent showing content; handler as for MButton. It starts repeating
  // after 500 ms and goes no faster than every 40 ms.
  MRepeaterButton(MControl& parent, const MStringT<60>& id, const MContent& content,
                  const ClickHandler& handler = {});
  ~MRepeaterButton() override;

  // A click at once, then the timer at the initial delay.
  bool Push(const MVector2DT<int>& position) override;
  void PushKey(const MVector2DT<int>& position) override;
  // The release stops the timer; it does not click again.
  void Unpush(const MVector2DT<int>& position) override;
  void UnpushKey(const MVector2DT<int>& position) override;
  // As MButton's, and the timer stops.
  void InitializeControl() override;
  // [main-thread] A click at the pointer's position in the window ((0, 0) outside a window
  // system), then the next period: 0.9 of this one, at least the minimal delay.
  void OnTimer() override;

  int32_t m_RepeatDelay = 500;   // ms: the current period
  int32_t m_MinimalDelay = 40;   // ms
  int32_t m_InitialDelay = 500;  // ms

 private:
  void StartRepeating(const MVector2DT<int>& position);
};

class MCheckBoxGroup;

class MCheckBox : public MControlContent {
 public:
  // A box below parent (null: a window) labelled content, its state in check: bound to
  // the caller's cell when check refers to one (borrowed; it must outlive the box), the
  // value check holds when it holds one, else the box's own cell at 0. The state is then
  // made one of 0, 1 and 2 (negative becomes 1, above 2 becomes 2) and becomes the
  // default. Two-state, no group, type "checkbox", content alpha 180.
  MCheckBox(MControl* parent, const MStringT<60>& name, const MContent& content, const MTypeStorage<char, char>& check);
  MCheckBox(MControl& parent, const MStringT<60>& name, const MContent& content, const MTypeStorage<char, char>& check)
      : MCheckBox(&parent, name, content, check) {}
  // Leaves its group.
  ~MCheckBox() override;

  // [main-thread] A caller's cell rebinds the box, a value is stored, no value goes back to
  // the box's own cell; a change repaints and updates the group.
  void SetCheck(const MTypeStorage<char, char>& value);
  // As SetCheck with that value.
  void SetCheck(char checked) override { SetCheck(MTypeStorage<char, char>(checked)); }
  // Whether the box is on (state 1 or 2).
  bool GetCheck() const override { return GetState() != 0; }
  // The state: 0 off, 1 on, 2 the third state.
  int GetState() const { return m_Check.Get(); }

  // [main-thread] The user's click: the next state (0, 1, 2, 0 for a three-state box, else
  // 0 and 1), stored with a repaint and the group update when it changed; then, in every
  // case, the change notification at once.
  void Click(const MVector2DT<int>& position);
  // [main-thread] A right click (event) shows the reset menu or resets at once, as
  // MWindows::RightClickDefault and Ctrl say; without an event it resets. Resetting stores
  // the default with a repaint, the group update, the change notification and Actualise;
  // false (and nothing happens) when the state is the default already.
  bool Default(const MSystemEventParams* event);
  // [main-thread] The menu of "Default value" (and "Help" with a help text); true when a
  // row was chosen and done.
  bool DefaultMenu();
  // The style's image of a state: none of its own for 0 to 2 (the style draws its mark);
  // any other state throws MException "Invalid checkbox state to get image to.".
  MContent* GetImage(int state);

  // Left press inside the visible rectangle: Click; right release: Default; Enter: Click
  // on the press, nothing on the release. The rest goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // Always "link".
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The control's and the content's attributes, then "threestate", "default", "check" (as
  // SetCheck, normalised) and "radiobutton".
  void LoadDefinition(MXmlItem& item) override;
  // The control's state, then "check".
  bool SaveState(MXmlItem& item) override;
  // The control's state, then "check" (the default when absent), normalised, without a
  // repaint or the group update.
  void LoadState(MXmlItem& item) override;
  // The sub-controls' defaults, then the default state without a repaint.
  void SetDefaultState() override;

  MTypeStorage<char, char> m_Check{char(0)};
  MCheckBoxGroup* m_Group = nullptr;  // borrowed: the radio group, null when none
  bool m_RadioButton = false;         // the style paints a radio button
  bool m_ThreeState = false;          // clicks cycle through three states
  int32_t m_DefaultCheck = 0;

 private:
  friend class MCheckBoxGroup;
  // Writes state (normalised) into the live cell with the assigned flag.
  void Store(int state);
  // After a change of a grouped box: this box on, every other one off.
  void UpdateGroup();
};

// Check boxes of which one is on: the box changed last. The group borrows its boxes and
// must outlive their use of it.
class MCheckBoxGroup {
 public:
  MCheckBoxGroup() = default;
  MCheckBoxGroup(const MCheckBoxGroup&) = delete;
  MCheckBoxGroup& operator=(const MCheckBoxGroup&) = delete;
  // The boxes forget the group.
  ~MCheckBoxGroup();

  // Joins box: off (without a repaint) when the group has a box on already, else the
  // group's selected box when it is on.
  void Add(MCheckBox& box);
  // The box leaves the group (a box being destroyed).
  void Remove(MCheckBox& box);

  MPointerList<MCheckBox> m_Boxes;  // borrowed
  MCheckBox* m_SelectedBox = nullptr;  // borrowed: the box that is on
};
