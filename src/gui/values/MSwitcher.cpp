/*
 * Turns clicks, wheel turns and keys into steps of a value or into its menu. The arrow buttons and
 * the Up and Down keys call UpDown, the wheel calls Increase, and their results go through
 * AfterStep, which refreshes and announces only a real change. The menu opens on the button
 * release or on Enter. m_Value may be null, in which case steps do nothing, and events not handled
 * here go on to MControl::Event.
 */
#include "gui/values/MSwitcher.h"

#include "gui/core/MHelpLines.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

// A repeating arrow button of the switcher showing the standard icon named icon.
MRepeaterButton* NewArrowButton(MSwitcher& switcher, const char* name, const char* icon,
                                const MButton::ClickHandler& handler) {
  const MContent content(static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(icon))), MSet<unsigned char>());
  auto* button = new MRepeaterButton(switcher, Text(name), content, handler);
  button->SetShowBackground(0);
  button->SetControlFlag(MControlFlag::kUseParentHelp, true);
  button->m_InitialDelay = 500;
  button->m_MinimalDelay = 40;
  (new MLayoutRight(switcher))->Add(*button);
  return button;
}

}  // namespace

MSwitcher::MSwitcher(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue, char buttons)
    : MControlValue(parent, id, value, ownsValue) {
  SetControlFlag(MControlFlag::kTabStop, true);
  m_ControlType = MControlType::Switcher;
  m_AlphaMetric = MStyleMetrics::UnitAlphaSwitcher;
  m_ColorMetric = MStyleMetrics::UnitColorizeSwitcher;
  m_LayoutRatio.y = 0;
  // Leaving here keeps both button pointers null, which is why Event tests m_UpButton before it
  // asks for its visibility.
  if (!buttons) return;
  // The first side layout takes the outer edge.
  m_UpButton = NewArrowButton(*this, "Right", "righttriangle", MButton::MakeClickHandler(this, &MSwitcher::OnUpButtonClick));
  m_DownButton =
      NewArrowButton(*this, "Left", "lefttriangle", MButton::MakeClickHandler(this, &MSwitcher::OnDownButtonClick));
}

// The display is refreshed before the handlers are called, so they meet a control that already
// shows the new value. When the value reports no change, neither happens.
void MSwitcher::AfterStep(bool changed) {
  if (!changed) return;
  Actualise();
  ExecuteOnChangeImmediately();
}

void MSwitcher::OnUpButtonClick(MOnClickParams& params) {
  (void)params;
  if (m_Value) AfterStep(m_Value->UpDown(1, 0));
}

void MSwitcher::OnDownButtonClick(MOnClickParams& params) {
  (void)params;
  if (m_Value) AfterStep(m_Value->UpDown(-1, 0));
}

int MSwitcher::Event(const MSystemEventParams& params) {
  using namespace MKeyCodes;
  const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const MRectT<int>& client = m_ClientRect;
  // Both edges belong to the area, so a client rectangle from 0 to 99 takes in the points 0 and
  // 99.
  const bool inside =
      point.x >= client.left && point.x <= client.right && point.y >= client.top && point.y <= client.bottom;
  // A button that exists but is hidden counts as not shown, so the switcher then treats clicks
  // like one built without buttons.
  const bool buttonShown = m_UpButton && m_UpButton->HasControlFlag(MControlFlag::kVisible);
  switch (params.m_Kind) {
    case E::kButtonPress:
    case E::kLeftDoubleClick:
      // The press is consumed without any effect of its own, because the menu waits for the
      // release. A release outside the client area opens no menu and goes to the base control.
      if (!inside || (buttonShown && !m_Value)) break;
      return 1;
    case E::kButtonRelease:
      if (!inside) break;
      if (buttonShown && !m_Value) break;
      ShowValueSetMenu();
      return 1;
    case E::kRightButtonUp:
      if (!inside) break;
      Default(&params);
      return 1;
    case E::kWheel: {
      if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) break;
      const int delta = params.m_WheelDelta;
      // Whole notches are counted by integer division, which cuts towards zero: two and a half
      // notches give 2 steps. Anything smaller than a notch still gives one step in its direction,
      // so fine-grained wheels are not ignored.
      const int steps = delta >= E::kWheelNotch || delta <= -E::kWheelNotch ? delta / E::kWheelNotch
                        : delta > 0                                         ? 1
                        : delta < 0                                         ? -1
                                                                            : 0;
      if (m_Value && steps != 0) AfterStep(m_Value->Increase(steps));
      // The wheel event is consumed even without a value or a step; only a turn with one of the
      // modifier keys held reaches the base control.
      return 1;
    }
    case E::kKeyDown:
      switch (params.m_KeyCode) {
        case kKeyEnter:
          // This leaves the inner switch alone; the break after it then leads to the base control,
          // so Enter without a value is not consumed. Up and Down are consumed even then.
          if (!m_Value) break;
          ShowValueSetMenu();
          return 1;
        case kKeyDown:
          if (m_Value) AfterStep(m_Value->UpDown(-1, 0));
          return 1;
        case kKeyUp:
          if (m_Value) AfterStep(m_Value->UpDown(1, 0));
          return 1;
        default:
          break;
      }
      // Without this break, keys not handled above would run on into the key-up case.
      break;
    case E::kKeyUp:
      // Releases mirror the presses: the keys consumed on the way down are consumed on the way up,
      // Enter again only with a value.
      if (params.m_KeyCode == kKeyUp || params.m_KeyCode == kKeyDown) return 1;
      if (params.m_KeyCode == kKeyEnter && m_Value) return 1;
      break;
    default:
      break;
  }
  return MControl::Event(params);
}

int MSwitcher::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  if (m_Value) return MStdCursor::Link;
  return MControlValue::GetCursor(position, cursor);
}

// The usage lines put into words what Event does, so a change to its keys or mouse buttons needs a
// matching change here.
void MSwitcher::GetHelpInfo(MXmlItem& item) {
  MControlValue::GetHelpInfo(item);
  item.SetAttribute(MStringAndHashT<24>(HelpInfoControlName), MVariant(Text("Switcher")));
  item.SetAttribute(MStringAndHashT<24>(HelpInfoControlAttribute),
                    MVariant(Text("Switcher is an alternative to a tracker or knob control, but it has a limited set of "
                                  "values.")));
  MAddHelpLine(item,
               "<control>Left mouse button</control> shows a menu with list of all possible values. This function might "
               "be unavailable in certain cases when the number of possible values is too high.");
  MAddHelpLine(item,
               "<control>Right mouse button</control> shows a menu with additional options. Hold "
               "<control>ctrl/cmd</control> to select the default value.");
  MAddHelpLine(item,
               "<control>Up</control> and <control>Down</control> arrow keys, <control>buttons</control> in the control "
               "and <control>mouse-wheel</control> increase or decrease the value.");
}
