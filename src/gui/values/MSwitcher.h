#pragma once
// MSwitcher: the value control for a value with a small set of values. It shows the value's
// text; a left click opens the value menu, the Up and Down arrows and the wheel step the
// value, and optionally two repeating arrow buttons at its right edge ("Left" and "Right")
// step it while held. The right button resets the value or opens the default-value menu
// (the right-click rule of MControlValue).
//
// Unlike the dragging controls a switcher announces a change (m_OnChange) only after the
// value reported one, and its wheel hands the value the notch count itself.
//
// Threads: [main-thread] throughout.
#include "gui/values/MControlValue.h"

class MRepeaterButton;
struct MOnClickParams;

class MSwitcher : public MControlValue {
 public:
  // A switcher below parent over value (deleted with the switcher when ownsValue is set);
  // a tab stop of type "switcher" with the switcher metrics for its text and layout ratio
  // y 0. With buttons: "Right" (increase) at the outer right edge and "Left" (decrease)
  // beside it, both repeating after 500 ms and then ever faster down to every 40 ms.
  MSwitcher(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue, char buttons);

  // The button clicks: one step up or down (UpDown); Actualise and m_OnChange on a change.
  void OnUpButtonClick(MOnClickParams& params);
  void OnDownButtonClick(MOnClickParams& params);

  // Clicks inside the client area open the value menu on the release (with the buttons
  // shown and no value they go to the base control); the right release follows the
  // right-click rule; the wheel and Up and Down step the value; Return opens the value
  // menu. Events it leaves go to MControl::Event. Non-zero when consumed.
  int Event(const MSystemEventParams& params) override;
  // "link" over a switcher with a value, else the base control's cursor.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  bool HasHelpInfo() const override { return true; }
  // The base's help, then the switcher's name, description and usage lines.
  void GetHelpInfo(MXmlItem& item) override;
  // Resizable horizontally only.
  int DetectResizability() override { return 1; }

  MRepeaterButton* m_UpButton = nullptr;    // the "Right" button; null without buttons
  MRepeaterButton* m_DownButton = nullptr;  // the "Left" button; null without buttons

 private:
  // The value's report of an edit: Actualise and m_OnChange only on a change.
  void AfterStep(bool changed);
};
