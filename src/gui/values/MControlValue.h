#pragma once
// MControlValue: the base of the controls bound to a value (knobs, value buttons,
// trackers, switchers): a content control that shows and edits one MValue, or an interval
// of two (the value the lower limit, the max value the upper). Each value is owned by the
// control or borrowed (a borrowed one, usually a parameter's, outlives the control).
//
// Every edit of the user follows one protocol: the value's operation runs; when the value
// reports a change the control refreshes (Actualise: repaint and a new text); the change
// notification (m_OnChange) fires at once in any case. Restoring saved state fires the
// notify event (m_OnNotify, the state-change notification) instead.
//
// The right mouse button follows MWindows::RightClickDefault: the default-value menu opens
// when the switch and "Command alone is held" agree (both on, or both off); otherwise the
// values are reset at once.
//
// MControlValueVerticalDragging: the value control the user edits by dragging the mouse:
// up (or, with horizontal dragging, right) increases. Movement is counted in quarter pixels
// corrected by the screen's DPI factor; a value with n available values (1 to 1000, read
// once at construction) takes 1000 / n quarter pixels per step, any other value one, and
// then a plain drag moves 4 (or 2) increments per quarter pixel. While a drag runs the
// pointer is held at the point where it started, so each move reports only its distance.
//
// The value menu lists the available values of a listable value and selects one: a grid of
// buttons when the value names a column count, else a pop-up list with the current entry
// in bold red, or, for long lists whose entries group by their first word (or by a
// "group # item" form), a window of titled sections. The default-value menu offers "Default
// value" and, for a control with a help text, "Help". Text entry opens a dialog over the
// control whose text the value parses. A tempo tap measures the time from a press to a
// release (on any control: the start is one process-wide stamp) and hands it to the
// value's SetTime.
//
// MKnob: a rotary knob with a caption (its label content) that the style paints.
// MRotator: a knob of the control type "rotator".
//
// Threads: [main-thread]; the contents are read and replaced under the content lock.
#include <atomic>
#include <cstdint>

#include "gui/core/MControlContent.h"
#include "kernel/MOnStringParams.h"

class MEditTextDialog;
class MMenu;
class MSystemEventParams;
class MValue;
class MXmlItem;

class MControlValue : public MControlContent {
 public:
  // The value flags (m_ValueFlags).
  enum ValueFlag : uint16_t {
    kHorizontalBar = 1 << 0,    // the value bar runs along x from the origin; clear: along y from the bottom
    kOwnsValue = 1 << 1,        // the control deletes the value
    kOwnsMaxValue = 1 << 2,     // the control deletes the max value
    kValueMenu = 1 << 3,        // the value menu may open
    kTextEntry = 1 << 4,        // text entry may open
    kTrackerTextArea = 1 << 5,  // a tracker keeps an area for its value text
    kUnordered = 1 << 6,        // an interval stays as set, even with its limits crossed
    kSectionedMenu = 1 << 7,    // the value menu may take its sectioned form
    kStyledText = 1 << 8,       // the value text takes its alpha and colour from the style's metrics
  };
  static constexpr uint16_t kDefaultValueFlags =
      kHorizontalBar | kValueMenu | kTextEntry | kTrackerTextArea | kSectionedMenu | kStyledText;
  // The text-layout flags of the value text: centred both ways, one line.
  static constexpr MSet<char> kValueTextFlags{0, 3, 4};

  // A control below parent bound to value and maxValue (either may be null); the control
  // deletes a value whose owns flag is set. With a value the content is built at once.
  MControlValue(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue, MValue* maxValue = nullptr,
                char ownsMaxValue = 0);
  // Deletes the owned values, the text-entry dialog and the value menu.
  ~MControlValue() override;

  MValue* GetValue() const { return m_Value; }
  MValue* GetMaxValue() const { return m_MaxValue; }
  bool HasValueFlag(ValueFlag flag) const { return (m_ValueFlags & flag) != 0; }
  void SetValueFlag(ValueFlag flag, bool on) {
    m_ValueFlags = static_cast<uint16_t>(on ? m_ValueFlags | flag : m_ValueFlags & ~flag);
  }

  // Reads the content attributes of the definition element, then its child elements
  // "value" and "maxvalue" (each turned into a value by the definition loader by its
  // "type"; owned; an owned value it replaces is deleted); then Actualise.
  void LoadDefinition(MXmlItem& item) override;
  // Binds value (owned when owns is set; an owned old value is deleted), then Actualise.
  virtual void SetValue(MValue* value, char owns);
  // The caption shown with the value; an empty text here.
  virtual MContent GetLabelContent();
  // The name the text-entry caption shows: the text of the label made for the control
  // (CreateLabelForControl), else that of GetLabelContent. second is for controls of two
  // values that name each (the XY pad); not used here.
  virtual MStringT<60> GetValueName(char second);

  // ---- Edits of the user (the protocol above) -------------------------------------------
  // Steps the value (the max value when max is set); nothing for 0 steps or no value.
  void Increase(int steps, char max);
  void IncreaseMouseWheel(int steps, char max);
  // Hands ratio, clamped to 0..1, to the value (the max value when max is set).
  void SetRatio(double ratio, char max);
  // Resets the values, or opens the default-value menu when event is a right click the rule
  // above gives the menu (true then). Returns whether a value changed.
  bool Default(const MSystemEventParams* event);
  // The right-click rule: true when event (a right click) opens the default-value menu.
  static bool OpensDefaultMenu(const MSystemEventParams& event);

  // ---- Menus, text entry, tempo tap, cycling (main thread) ------------------------------
  // Whether the value can be chosen from its list of available values.
  bool HasListableValue() const;
  // The index of the current value among n available values: (n - 1) x ratio, rounded; 0
  // for fewer than two.
  int GetCurrentIndex() const;
  // Opens the value menu (see the file comment); nothing without a value or while
  // kValueMenu is clear. The grid and sectioned forms run modally; the pop-up list is shown
  // without blocking and kept (m_ValueMenu) until the next one replaces it.
  void ShowValueSetMenu();
  // The pop-up list closed: a chosen entry becomes the value.
  void ShowValueSetMenuHandler(MOnNotifyParams& params);
  // Runs the default-value menu; true when an entry was chosen ("Default value" resets
  // both values with the user-edit protocol; "Help" opens the control's help).
  virtual bool DefaultMenu();
  // Opens the text-entry dialog for the value (max clear) or the max value (max set),
  // titled "Enter new value" (or "Enter new maximum value"), then " : " and the value's
  // name when it has one. Nothing without that value or a window system.
  void ShowEditText(char max);
  // The dialog's "Ok": the text is parsed into the value (or the max value), clamped,
  // then m_OnChange and Actualise, whether the text could be read or not.
  void OnEditText(MOnStringParams& params);
  void OnEditTextMax(MOnStringParams& params);
  // start set: a tap begins now (TempoTapLast). Clear: a pending tap ends, and the time
  // since its start goes to SetTime of the value (the max value when max is set). Nothing
  // without that value; an end without a pending tap does nothing.
  void ProcessTempoTap(char start, char max);
  // The next (+1) or previous (-1) available value, wrapping around; only for a single
  // listable value with available values.
  void CycleValue(int direction);

  // [any-thread, lock-free] Milliseconds of the absolute time at which the pending tempo
  // tap began; 0: none. One stamp for every control of every instance, whose editors may
  // run on different threads; a tap ends by exchanging it for 0, so it ends once.
  static std::atomic<int64_t> TempoTapLast;

  // ---- Showing ---------------------------------------------------------------------------
  // Repaints and rebuilds the content.
  void Actualise() override;
  // Rebuilds the content from the values: an empty text without a value; for an interval
  // "lower .. upper" (a crossed interval put in order first, unless kUnordered, firing
  // m_OnChange once); else the value's own content. With kStyledText the text takes its
  // alpha and colour from the style's metrics.
  void ActualiseContent();
  void InitializeControl() override;
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The value bar (with a non-zero fill alpha) from the value's origin to its ratio, then
  // the content, never upper-cased.
  void Paint(MDrawer& drawer) override;

  // ---- State -----------------------------------------------------------------------------
  // The base's state, then the values in the sub-items "Value" and "MaxValue" (dropped
  // again when a value wrote nothing). True when there is a value.
  bool SaveState(MXmlItem& item) override;
  // The base's state, then either "selected" (an index of the value's available values,
  // clamped to them; ignored for a value without them) or the values from "Value" (or the
  // item itself) and "MaxValue"; then Actualise and m_OnNotify, never m_OnChange.
  void LoadState(MXmlItem& item) override;
  // The sub-controls', then the values' defaults; Actualise and m_OnNotify.
  void SetDefaultState() override;

  uint16_t m_ValueFlags = kDefaultValueFlags;
  // 0: no value bar; negative: the style's value-button alpha; else the bar colour's alpha.
  int16_t m_FillAlpha = 0;
  // Negative: the style's value-button colourise amount.
  int16_t m_ColorizeAmount = -1;
  // The value text's alpha when no alpha metric is set.
  uint16_t m_TextAlpha = 255;
  // Style metrics (MStyleMetrics::Enum) of the value text's alpha and colour; -1: none.
  int32_t m_AlphaMetric = -1;
  int32_t m_ColorMetric = -1;

 protected:
  // After a choice from a value menu or a cycling step: an initialised window lays out
  // again (the control's branch, or the whole window when the control is one).
  void Reinitialize();
  // Fires the state-change notification (m_OnNotify) at once.
  void ExecuteOnStateChange();

  MValue* m_Value;
  MValue* m_MaxValue;
  MMenu* m_ValueMenu = nullptr;                // owned; the value menu opened last
  MEditTextDialog* m_TextEntryDialog = nullptr;  // owned; the text entry opened last

 private:
  // Applies a value's report of an edit: Actualise on a change, m_OnChange in any case.
  void AfterEdit(bool changed);
  // The parsed text of the text entry into value; the user-edit protocol then.
  void ApplyEnteredText(MValue* value, const MStringT<60>& text);
};

class MControlValueVerticalDragging : public MControlValue {
 public:
  // The drag state bits (m_DragState).
  enum DragState : uint8_t {
    kDragging = 1 << 0,            // the left (or middle) button drags the control now
    kClickOpensMenu = 1 << 1,      // a click opens the value menu instead of dragging
    kClickCycles = 1 << 2,         // a click steps to the next available value instead
    kFineCoarseFactor = 1 << 3,    // a plain drag multiplies its steps by 2 instead of 4
    kHorizontalDragging = 1 << 4,  // the value follows x, rightwards increasing
  };

  // A control below parent bound to value (may be null; deleted with the control when
  // ownsValue is set); the quarter pixels per step come from the value given here.
  MControlValueVerticalDragging(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);

  // Pressing the left button (outside the text area and the click modes) or the middle one
  // starts a drag; pointer moves then step the value (the user-edit protocol); releasing
  // the button, pressing the right one, the pointer leaving and the focus going end it
  // (FinishDragging). Escape or Backspace during a drag restore the ratio of the press. A
  // wheel notch steps 4 increments (a smaller delta one notch); Home and End go to the
  // ends; the arrows step 10 increments, 1 with Command. Releasing the right button resets
  // the value or opens the default-value menu (Default).
  //
  // Clicks: with Alt a press starts a tempo tap and its release ends it (the right button
  // taps the max value); in the click modes a release opens the value menu or steps to the
  // next value (Command with the right button: the previous one); with text entry allowed a
  // Shift-click, a click in the text area or a double click opens text entry, or the value
  // menu for a stepped listable single value. Events it leaves go to MControl::Event.
  // Non-zero when consumed.
  int Event(const MSystemEventParams& params) override;
  // "link" in the click modes, and with text entry allowed while Shift is held or over the
  // text area; else "hollow" (the pointer hidden) while dragging, "arrowlr" for horizontal
  // dragging and "arrowud" for vertical.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  bool HasHelpInfo() const override { return true; }
  // The base's help, then one "controlitem" per usage line (the text-entry line only while
  // text entry is allowed).
  void GetHelpInfo(MXmlItem& item) override;

  // Whether a click at point (control coordinates) means text entry rather than a drag;
  // never here.
  virtual bool IsTextArea(const MVector2DT<int>& point) {
    (void)point;
    return false;
  }
  // Ends a drag: clears the dragging bit. Owners that show something only while dragging
  // extend it.
  virtual void FinishDragging() { m_DragState = static_cast<uint8_t>(m_DragState & ~kDragging); }

  bool IsDragging() const { return (m_DragState & kDragging) != 0; }
  bool HasDragState(DragState bit) const { return (m_DragState & bit) != 0; }
  void SetDragState(DragState bit, bool on) {
    m_DragState = static_cast<uint8_t>(on ? m_DragState | bit : m_DragState & ~bit);
  }

  // Control coordinates where the drag started (or where the last move left the pointer
  // when it could not be held in place).
  MVector2DT<int> m_StartPoint;
  // Quarter pixels per value step (at least 1).
  int32_t m_Divisor = 1;
  // Quarter pixels carried from one move to the next (the sign of the travel).
  int32_t m_Remainder = 0;
  // The value's ratio when the left button went down.
  double m_SavedRatio = 0.0;
  uint8_t m_DragState = 0;

 protected:
  // Begins a drag at the pointer of params; withReset also clears the carried quarter
  // pixels and saves the value's ratio (a left press; a middle press keeps both).
  void StartDragging(const MSystemEventParams& params, bool withReset);
  // One pointer move while dragging: the travel since the start point becomes steps.
  void DragStep(const MSystemEventParams& params);
  // A click that asks for text entry: the value menu for a stepped listable single value
  // (at least 2 quarter pixels per step, kValueMenu set), else text entry of the value.
  void ShowMenuOrEditText();
};

class MKnob : public MControlValueVerticalDragging {
 public:
  // Bit 0 of m_KnobFlags: the knob shows its value text.
  static constexpr uint8_t kShowsValueText = 0x01;

  // Type "knob", repainted when pressed, layout ratio x 100 and y 0, an empty caption,
  // value text shown.
  MKnob(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);

  // The value control's definition, then "label", when present, as the caption.
  void LoadDefinition(MXmlItem& item) override;
  // [main-thread] Under the content lock: the caption becomes content (shared), InitContent
  // completes it, then the caption's data is made the knob's own (copied when shared) and
  // set to one line centred both ways (text flags 0x19); the knob repaints. The content
  // given keeps its flags.
  void SetLabelContent(const MContent& content);
  // The caption (a shared copy).
  MContent GetLabelContent() override;
  // The caption itself; hold the content lock while using it.
  virtual MContent& GetLabelContentRef() { return m_LabelContent; }

  // The text area: right of the knob's face (x above the control's height), inside the
  // client rectangle with its edges.
  bool IsTextArea(const MVector2DT<int>& point) override;
  // The style measures knobs.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Resizable horizontally only.
  int DetectResizability() override { return 1; }
  // Nothing: the style paints the face, the value text and the caption.
  void Paint(MDrawer& drawer) override { (void)drawer; }
  // The dragging help, then the knob's name and description.
  void GetHelpInfo(MXmlItem& item) override;

  MContent m_LabelContent;
  uint8_t m_KnobFlags = kShowsValueText;
};

class MRotator : public MKnob {
 public:
  // A knob of type "rotator".
  MRotator(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);
};
