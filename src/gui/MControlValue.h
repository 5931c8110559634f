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
// MKnob: a rotary knob with a caption (its label content) that the style paints.
//
// Threads: [main-thread]; the contents are read and replaced under the content lock.
#include <cstdint>

#include "gui/MControlContent.h"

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
  // Opens the default-value menu (the menu comes with the value menu); nothing here.
  virtual void DefaultMenu() {}
  // Fires the state-change notification (m_OnNotify) at once.
  void ExecuteOnStateChange();

  MValue* m_Value;
  MValue* m_MaxValue;
  MMenu* m_ValueMenu = nullptr;                // owned; the value menu opened last
  MEditTextDialog* m_TextEntryDialog = nullptr;  // owned; the text entry opened last

 private:
  // Applies a value's report of an edit: Actualise on a change, m_OnChange in any case.
  void AfterEdit(bool changed);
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
  // the value or opens the default-value menu (Default). Events it leaves go to
  // MControl::Event. Non-zero when consumed.
  int Event(const MSystemEventParams& params) override;
  // "hollow" (the pointer hidden) while dragging, else "arrowlr" for horizontal dragging
  // and "arrowud" for vertical; "link" in the click modes.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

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
};

class MKnob : public MControlValueVerticalDragging {
 public:
  // Bit 0 of m_KnobFlags: the knob shows its value text.
  static constexpr uint8_t kShowsValueText = 0x01;

  // Type "knob", layout ratio x 100 and y 0, an empty caption, value text shown.
  MKnob(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);

  // [main-thread] Under the content lock: the caption becomes content (shared), InitContent
  // completes it, then the caption's data is made the knob's own (copied when shared) and
  // set to one line centred both ways (text flags 0x19); the knob repaints. The content
  // given keeps its flags.
  void SetLabelContent(const MContent& content);
  // The caption (a shared copy).
  MContent GetLabelContent() override;
  // The caption itself; hold the content lock while using it.
  virtual MContent& GetLabelContentRef() { return m_LabelContent; }

  MContent m_LabelContent;
  uint8_t m_KnobFlags = kShowsValueText;
};
