/*
 * Binds a control to one value, or to two values shown as a range, and turns mouse, wheel and key
 * input into changes of it. Input arrives in MControlValueVerticalDragging::Event, which mostly
 * goes through Increase, SetRatio or Default; these change the value and end in AfterEdit, which
 * refreshes the display and notifies listeners. ActualiseContent builds the shown text and colours
 * from the value, and Paint runs it again, so a value changed elsewhere shows correctly at the
 * next paint. The built content is guarded by m_ContentLock. Knob, rotator and value button
 * configure this base and add their own label, text area and help.
 */
#include "gui/values/MControlValue.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "gui/core/MHelpLines.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/lists/MMenu.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/values/MValueButton.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MGlobals.h"
#include "params/MValue.h"
#include "styles/MStyle.h"

namespace {

using Text = MStringT<60>;

// The lengths are compared first because CompareStrings is given only the length of name; without
// that test a name that is merely the start of expected would match.
bool SameName(const Text& name, const char* expected) {
  const Text other(expected);
  return name.GetLength() == other.GetLength() && Text::CompareStrings(name, 0, other, 0, name.GetLength()) == 0;
}

// Position of ratio on a span from start (rounded, kept within the span's ends).
int OnSpan(double start, double signedLength, double ratio, int low, int high) {
  // A negative length measures upwards from the bottom edge: start 110, length -100 and ratio 0.25
  // give 85. The clamp keeps a ratio outside 0..1 from drawing past the client area.
  const long position = std::lround(start + ratio * signedLength);
  return static_cast<int>(std::clamp<long>(position, low, high));
}

// The value's state written into item's sub-item name; a sub-item left empty goes again.
void StoreValue(MXmlItem& item, const char* name, MValue& value) {
  // Dropping an empty sub-item means a saved state may have no "Value" at all; LoadState has to
  // cope with that.
  MXmlItem* sub = item.GetSubItem(Text(name));
  MXmlStore store(MXmlStore::kSave, sub);
  value.Store(store);
  if (sub->GetAttributeCount() == 0 && sub->GetSubItemCount() == 0) sub->Delete();
}

// Reads through the same Store method that writes; the store's mode, 0 here and kSave in
// StoreValue, decides the direction.
void LoadValue(MXmlItem& source, MValue& value) {
  MXmlStore store(0, &source);
  value.Store(store);
}

}  // namespace

// An owned value is deleted by this control, a borrowed one must outlive it. Without a value the
// content stays the empty one given to the base.
MControlValue::MControlValue(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue,
                             MValue* maxValue, char ownsMaxValue)
    : MControlContent(parent, id, MContent(Text(), MContent::kValueOptions)), m_Value(value), m_MaxValue(maxValue) {
  SetValueFlag(kOwnsValue, ownsValue != 0);
  SetValueFlag(kOwnsMaxValue, ownsMaxValue != 0);
  if (m_Value) {
    Invalidate();
    ActualiseContent();
  }
}

// Borrowed values are left alone. The dialog and the menu always belong to the control, and
// deleting them when they were never made does nothing.
MControlValue::~MControlValue() {
  if (HasValueFlag(kOwnsValue)) delete m_Value;
  if (HasValueFlag(kOwnsMaxValue)) delete m_MaxValue;
  m_Value = m_MaxValue = nullptr;
  delete m_TextEntryDialog;
  delete m_ValueMenu;
}

// ---- Definition and binding ---------------------------------------------------------------------

void MControlValue::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  {
    // The scope releases the lock before Actualise at the end, which takes it again in
    // ActualiseContent.
    MLockerT<1> locker(m_ContentLock);
    m_Content.GetWritable().LoadDefinition(item);
  }
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) {
    const bool isValue = SameName(child->m_Name, "value");
    if (!isValue && !SameName(child->m_Name, "maxvalue")) continue;
    // Has to come before m_ControlLoader is used on the next line.
    MGlobalsInstance.CreateControlXmlLoader();
    MValue* created = MGlobalsInstance.m_ControlLoader->CreateValue(*child);
    MValue*& slot = isValue ? m_Value : m_MaxValue;
    const ValueFlag owns = isValue ? kOwnsValue : kOwnsMaxValue;
    // A repeated element replaces the earlier one, so the last "value" or "maxvalue" wins. Only an
    // owned predecessor is deleted, and the comparison keeps an object that came back unchanged
    // from being freed while still in use.
    if (HasValueFlag(owns) && slot != created) delete slot;
    slot = created;
    SetValueFlag(owns, true);
  }
  Actualise();
}

// Passing the pointer already held deletes nothing and only changes who owns it. A null value
// empties the display; the maximum value is not touched.
void MControlValue::SetValue(MValue* value, char owns) {
  if (HasValueFlag(kOwnsValue) && value != m_Value) delete m_Value;
  m_Value = value;
  SetValueFlag(kOwnsValue, owns != 0);
  Actualise();
}

// An empty label by default; MKnob answers with the label it keeps.
MContent MControlValue::GetLabelContent() { return MContent(Text(), MContent::kValueOptions); }

// ---- Edits --------------------------------------------------------------------------------------

void MControlValue::AfterEdit(bool changed) {
  // Listeners are called even when the edit changed nothing, for instance a step beyond the end of
  // the range; only the refresh is skipped. The refresh comes first, so they find the content up
  // to date.
  if (changed) Actualise();
  ExecuteOnChangeImmediately();
}

// A nonzero max selects the upper value of a range. With no steps or no such value it returns
// without notifying.
void MControlValue::Increase(int steps, char max) {
  MValue* value = max ? m_MaxValue : m_Value;
  if (steps == 0 || !value) return;
  AfterEdit(value->Increase(steps));
}

void MControlValue::IncreaseMouseWheel(int steps, char max) { Increase(steps, max); }

// The ratio is held to 0..1 before it reaches the value: 1.7 becomes 1, and NaN fails the
// comparison and becomes 0.
void MControlValue::SetRatio(double ratio, char max) {
  MValue* value = max ? m_MaxValue : m_Value;
  if (!value) return;
  if (!(ratio >= 0.0)) ratio = 0.0;  // NaN too
  if (ratio > 1.0) ratio = 1.0;
  AfterEdit(value->SetRatio(ratio));
}

// Tells whether a right click opens the menu or resets at once. With RightClickDefault on, a plain
// click resets and a Command-click opens the menu; with it off, the two swap. Command together
// with Shift or Option is not a Command-click here and counts as plain.
bool MControlValue::OpensDefaultMenu(const MSystemEventParams& event) {
  const uint8_t modifiers =
      event.m_KeyState & (MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey | MSystemEventParams::kShiftKey);
  const bool commandClick = modifiers == MSystemEventParams::kCommandKey;
  return MWindows::RightClickDefault == commandClick;
}

// A null event resets straight away, with no menu. True means that the menu was opened or that at
// least one value changed.
bool MControlValue::Default(const MSystemEventParams* event) {
  if (event && m_Value && OpensDefaultMenu(*event)) {
    DefaultMenu();
    return true;
  }
  bool changed = false;
  if (m_Value) changed = m_Value->SetDefault();
  // SetDefault stands before the || so that it runs even when the first value has already changed;
  // the other way round the maximum would keep its old setting.
  if (m_MaxValue) changed = m_MaxValue->SetDefault() || changed;
  AfterEdit(changed);
  return changed;
}

// ---- Showing ------------------------------------------------------------------------------------

void MControlValue::Actualise() {
  Invalidate();
  ActualiseContent();
}

// Rebuilds the content in three steps: put a range in order, work out the style's colours, then
// fill the content under the lock. The change handlers run before the lock is taken here.
void MControlValue::ActualiseContent() {
  if (!m_Value) {
    MLockerT<1> locker(m_ContentLock);
    m_Content = MContent(Text(), MContent::kValueOptions);
    return;
  }
  // A range whose ends have crossed is swapped: ratios 0.7 and 0.3 become 0.3 and 0.7. Both ends
  // are set before the handlers run, so they don't see a half-swapped pair. As Paint comes through
  // here, painting can also change the values and notify.
  if (m_MaxValue && !HasValueFlag(kUnordered)) {
    const double lower = m_Value->GetRatio(), upper = m_MaxValue->GetRatio();
    if (lower > upper) {
      m_Value->SetRatio(upper);
      m_MaxValue->SetRatio(lower);
      ExecuteOnChangeImmediately();
    }
  }

  MStyle* style = nullptr;
  const bool styled = HasValueFlag(kStyledText);
  // A negative metric means the style has no say in that property, so the style is fetched only
  // when one of the two is in use.
  if (styled && (m_AlphaMetric >= 0 || m_ColorMetric >= 0)) style = GetStyleForWindow();
  MColor textColour;
  const bool coloured = style && m_ColorMetric >= 0;
  if (coloured) {
    const MColor shape = style->GetColor(MStdColor::Shape, this, GetControlState());
    const MColor bar = style->GetValueButtonColor(*this);
    const int metric = style->GetMetrics(static_cast<MStyleMetrics::Enum>(m_ColorMetric));
    // Combines the bar colour's alpha with the style's metric: alpha 127 and metric 200 give (128
    // * 200) >> 8 = 100, which is the bar colour's share out of 255.
    const int weight = std::clamp(((bar.a + 1) * metric) >> 8, 0, 255);
    const auto blend = [weight](int c1, int c2) { return static_cast<uint8_t>((c1 * (255 - weight) + c2 * weight) >> 8); };
    // The two ends are handled apart because the blend divides by 256 while its weights add up to
    // 255: at weight 0 a component of 200 would come out as 199. The alpha is the shape colour's
    // in all three cases.
    if (weight == 0) textColour = shape;
    else if (weight == 255) textColour = MColor(bar.r, bar.g, bar.b, shape.a);
    else textColour = MColor(blend(shape.r, bar.r), blend(shape.g, bar.g), blend(shape.b, bar.b), shape.a);
  }
  uint8_t alpha = static_cast<uint8_t>(m_TextAlpha);
  if (style && m_AlphaMetric >= 0) alpha = static_cast<uint8_t>(style->GetMetrics(static_cast<MStyleMetrics::Enum>(m_AlphaMetric)));

  MLockerT<1> locker(m_ContentLock);
  // A range shows both texts joined by " .. "; a single value supplies its whole content.
  if (m_MaxValue) {
    Text text = m_Value->GetText();
    text << " .. " << m_MaxValue->GetText();
    MContentData& data = m_Content.GetWritable();
    data.Set(text);
  } else {
    m_Content = m_Value->GetContent();
  }
  MContentData& data = m_Content.GetWritable();
  // The adjustments follow the filling above, since assigning the value's content would overwrite
  // them.
  if (styled) {
    data.m_TextAlpha = alpha;
    data.m_ImageAlpha = alpha;
    if (coloured) {
      data.m_TextColor = MStdColor::None;
      data.m_Color = textColour;
    }
  }
  data.m_TextFlags = kValueTextFlags;
}

void MControlValue::InitializeControl() {
  MControl::InitializeControl();
  Actualise();
}

// The content is refreshed first, so that the size is measured for the value's present text and
// not for an older one.
void MControlValue::GetMinimalClientAreaSize(int& width, int& height) {
  ActualiseContent();
  MControlContent::GetMinimalClientAreaSize(width, height);
}

void MControlValue::Paint(MDrawer& drawer) {
  ActualiseContent();
  const MRectT<int> client = m_ClientRect;
  // The bar runs from the value's origin to its current ratio, whichever is lower: with origin
  // 0.5, ratio 0.75 and a width of 200 it covers 100 to 150, and with ratio 0.25 it covers 50 to
  // 100. A zero m_FillAlpha turns it off.
  if (m_Value && m_FillAlpha != 0) {
    const double origin = m_Value->GetOrigin(), ratio = m_Value->GetRatioVisual();
    MRectT<int> bar = client;
    if (HasValueFlag(kHorizontalBar)) {
      const double width = client.right - client.left;
      const int a = OnSpan(client.left, width, origin, client.left, client.right);
      const int b = OnSpan(client.left, width, ratio, client.left, client.right);
      bar.left = std::min(a, b);
      bar.right = std::max(a, b);
    } else {
      // Vertical bars grow from the bottom, hence the start at client.bottom and the negative
      // length.
      const double height = client.bottom - client.top;
      const int a = OnSpan(client.bottom, -height, origin, client.top, client.bottom);
      const int b = OnSpan(client.bottom, -height, ratio, client.top, client.bottom);
      bar.top = std::min(a, b);
      bar.bottom = std::max(a, b);
    }
    if (MStyle* style = GetStyleForWindow()) drawer.FillRectangle(bar, style->GetValueButtonColor(*this), MColorOp::AlphaBlend);
  }
  // Value texts are never shown in capitals, whatever the style's setting.
  const bool upperCase = HasControlFlag(MControlFlag::kUpperCase);
  SetControlFlag(MControlFlag::kUpperCase, false);
  MContent content = GetContent(&drawer, MVector2DT<int>(client.GetWidth(), client.GetHeight()));
  content.Paint(drawer, client, nullptr, m_ContentAlpha);
  // The flag is put back only after painting, since both fetching and painting the content have to
  // happen with it off.
  SetControlFlag(MControlFlag::kUpperCase, upperCase);
}

// ---- State --------------------------------------------------------------------------------------

bool MControlValue::SaveState(MXmlItem& item) {
  const bool kept = MControl::SaveState(item);
  if (m_Value) StoreValue(item, "Value", *m_Value);
  if (m_MaxValue) StoreValue(item, "MaxValue", *m_MaxValue);
  // With a value bound the answer is true even if its sub-item was dropped as empty; otherwise the
  // base decides.
  return (m_Value || m_MaxValue) ? true : kept;
}

// A "selected" attribute takes precedence: it picks an entry by index, and neither the stored
// value nor the maximum is read then.
void MControlValue::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  if (const MAttribute* selected = item.FindAttribute(MStringAndHashT<24>(Text("selected")))) {
    // A state file is outside input: the index is kept to the value's list.
    const int count = m_Value ? m_Value->GetAvailableValueCount() : 0;
    // With five entries, 9 selects entry 4 and -3 selects entry 0. An empty list is skipped
    // because the clamp's upper bound would be -1.
    if (count > 0) m_Value->SetAvailableValue(std::clamp(selected->m_Value.GetInt32(), 0, count - 1));
  } else {
    if (m_Value) {
      MXmlItem* own = item.GetExistingSubItem(Text("Value"));
      // Without a "Value" sub-item the value's attributes are looked for on the control's own
      // item.
      LoadValue(own ? *own : item, *m_Value);
    }
    // GetSubItem is dereferenced unchecked, as in StoreValue; GetExistingSubItem may return null
    // and would need a test as above.
    if (m_MaxValue) LoadValue(*item.GetSubItem(Text("MaxValue")), *m_MaxValue);
  }
  Actualise();
  ExecuteOnStateChange();
}

// Unlike Default this never opens the menu, and it reports through ExecuteOnStateChange whether or
// not anything changed.
void MControlValue::SetDefaultState() {
  MControl::SetDefaultState();
  if (m_Value) m_Value->SetDefault();
  if (m_MaxValue) m_MaxValue->SetDefault();
  Actualise();
  ExecuteOnStateChange();
}

// Calls m_OnNotify directly, apart from the ExecuteOnChangeImmediately path that edits use.
void MControlValue::ExecuteOnStateChange() { m_OnNotify.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0}); }

// ---- Vertical dragging --------------------------------------------------------------------------

namespace {

// Values with more available values than this count as continuous for dragging.
constexpr int kMostDragSteps = 1000;
// A plain wheel notch or drag quarter pixel moves a continuous value this many increments.
constexpr int kCoarseIncrements = 4;

// Quarter pixels of travel per step, so that a whole list takes about 250 pixels: 10 entries give
// 100, which is 25 pixels a step. Lists of 501 to 1000 entries give 1 and so drag like a
// continuous value, as do a null value, an empty list and longer lists.
int DivisorFor(const MValue* value) {
  const int count = value ? value->GetAvailableValueCount() : 0;
  return count >= 1 && count <= kMostDragSteps ? kMostDragSteps / count : 1;
}

}  // namespace

MControlValueVerticalDragging::MControlValueVerticalDragging(MControl& parent, const MStringT<60>& id, MValue* value,
                                                             char ownsValue)
    : MControlValue(parent, id, value, ownsValue), m_Divisor(DivisorFor(value)) {}

// Without a reset, the carried remainder and the ratio that Escape restores stay as they were, so
// a middle press during a left drag doesn't lose the original value.
void MControlValueVerticalDragging::StartDragging(const MSystemEventParams& params, bool withReset) {
  m_DragState = static_cast<uint8_t>(m_DragState | kDragging);
  m_StartPoint = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  if (!withReset) return;
  m_Remainder = 0;
  m_SavedRatio = m_Value ? m_Value->GetRatio() : 0.0;
}

void MControlValueVerticalDragging::DragStep(const MSystemEventParams& params) {
  const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  // Screen y grows downwards, so the vertical difference is reversed to make an upward drag
  // positive.
  const int travel = HasDragState(kHorizontalDragging) ? point.x - m_StartPoint.x : m_StartPoint.y - point.y;
  double factor = 1.0;
  if (MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr)
    factor = system->GetDPIFactor(*m_Window);
  if (!(factor > 0.0)) factor = 1.0;
  // Travel is counted in quarter pixels at normal scale, plus what the last step left over. With a
  // divisor of 100, 30 pixels give 120: one step, 20 carried; a further 20 pixels give 80 + 20 and
  // so the next step. The remainder keeps the sign of the travel, so slow downward drags add up in
  // the same way.
  const long long quarters = std::llround(4.0 * travel / factor) + m_Remainder;
  m_Remainder = static_cast<int32_t>(quarters % m_Divisor);
  long long steps = quarters / m_Divisor;
  // A plain drag over a continuous value moves in coarse steps; Command, a middle-button
  // drag and a stepped value move by single increments.
  const bool fine = (params.m_KeyState & MSystemEventParams::kCommandKey) != 0 ||
                    HasControlFlag(MControlFlag::kMiddlePressed) || m_Divisor > 1;
  // Three pixels are 12 quarters, which move a continuous value by 48 increments, by 24 with
  // kFineCoarseFactor, or by 12 when fine.
  if (!fine) steps *= HasDragState(kFineCoarseFactor) ? 2 : kCoarseIncrements;
  // The steps are clamped while still 64 bits wide, so the cast to int cannot change their sign.
  if (steps != 0 && m_Value)
    Increase(static_cast<int>(std::clamp<long long>(steps, -2147483647LL, 2147483647LL)), false);
  // No movement leaves the pointer alone; this also ends the move event that putting the pointer
  // back on the start point can cause.
  if (point == m_StartPoint) return;
  // The pointer goes back to the start point where the window system can move it; in
  // tablet mode, for synthetic events and without a native window the start follows it.
  m_StartPoint = SetCursorPos(m_StartPoint, point, params.m_NoCapture > 0);
}

// The menu needs a divisor of at least 2, which means a list of at most 500 entries, and a single
// value; a range or a longer list goes to the text editor.
void MControlValueVerticalDragging::ShowMenuOrEditText() {
  if (m_Divisor >= 2 && HasListableValue() && !m_MaxValue && HasValueFlag(kValueMenu)) ShowValueSetMenu();
  else ShowEditText(0);
}

// Returns 1 for input dealt with here; a case that breaks out of the switch passes the event on to
// MControl::Event.
int MControlValueVerticalDragging::Event(const MSystemEventParams& params) {
  using E = MSystemEventParams;
  using namespace MKeyCodes;
  const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const bool textEntry = HasValueFlag(kTextEntry);
  const uint8_t modifiers = params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey);
  const bool shift = (modifiers & E::kShiftKey) != 0;
  const bool alt = (modifiers & E::kOptionKey) != 0;
  const bool command = (modifiers & E::kCommandKey) != 0;
  const bool menuMode = HasDragState(kClickOpensMenu), cycleMode = HasDragState(kClickCycles);
  switch (params.m_Kind) {
    case E::kButtonPress:
      // Clears what an interrupted drag left behind, because the release uses this bit to tell a
      // drag from a click.
      m_DragState = static_cast<uint8_t>(m_DragState & ~kDragging);
      if (alt) {
        // Begins a tempo tap, which the release ends with a first argument of 0. The second
        // argument is 1 for the maximum value.
        if (m_Value) ProcessTempoTap(1, 0);
        return 1;
      }
      // Menu, cycling and text entry act on the release, so the press is only consumed and no drag
      // starts.
      if (menuMode || cycleMode) return 1;
      if (textEntry && (shift || IsTextArea(point))) return 1;
      StartDragging(params, true);
      return 1;
    case E::kLeftDoubleClick:
      FinishDragging();
      if (alt) {
        if (m_Value) ProcessTempoTap(1, 0);
        return 1;
      }
      if (menuMode) return 1;
      if (textEntry) {
        ShowMenuOrEditText();
        return 1;
      }
      // Without text entry a double click starts a drag like a single press, so a quick second
      // press can still drag.
      StartDragging(params, true);
      return 1;
    case E::kButtonRelease:
      // Only a press on this control counts.
      if (!HasControlFlag(MControlFlag::kLeftPressed)) return 1;
      // Only one branch runs, and the drag comes first: a release that ends a drag never opens a
      // menu or cycles the value.
      if (IsDragging()) FinishDragging();
      else if (alt) ProcessTempoTap(0, 0);
      else if (cycleMode && !command) CycleValue(1);
      else if (menuMode) {
        if (HasListableValue() && !m_MaxValue) ShowValueSetMenu();
      } else if (textEntry && (shift || IsTextArea(point))) {
        ShowMenuOrEditText();
      }
      return 1;
    case E::kMiddleButtonDown:
      // Starts without a reset; DragStep sees the middle button's flag and moves by single
      // increments.
      StartDragging(params, false);
      return 1;
    case E::kMiddleButtonUp:
      FinishDragging();
      return 1;
    case E::kRightButtonDown:
    case E::kRightDoubleClick:
      FinishDragging();
      if (modifiers == E::kCommandKey && cycleMode) {
        CycleValue(-1);
        return 1;
      }
      if (modifiers == E::kOptionKey) {
        if (m_MaxValue) ProcessTempoTap(1, 1);
        return 1;
      }
      break;
    case E::kPointerMove:
      if (!IsDragging()) break;
      DragStep(params);
      return 1;
    case E::kRightButtonUp:
      // An Alt release ends a tap only while one is running; otherwise it is treated as an
      // ordinary right click. Default acts here, on the release, not on the press.
      if (alt && m_MaxValue && TempoTapLast.load() > 0) ProcessTempoTap(0, 1);
      else Default(&params);
      return 1;
    case E::kPointerLeft:
    case E::kFocusLost:
      // Ends the drag but still lets the base see the event.
      FinishDragging();
      break;
    case E::kWheel: {
      // A wheel turn with a modifier held is left to the base.
      if (modifiers) break;
      const int delta = params.m_WheelDelta;
      // Less than a notch (fine wheels) still moves one step.
      const int notches = delta >= E::kWheelNotch || delta <= -E::kWheelNotch ? delta / E::kWheelNotch
                          : delta > 0                                         ? 1
                          : delta < 0                                         ? -1
                                                                              : 0;
      // The division drops the fraction: two and a half notches count as 2 and move 8 increments,
      // a third of a notch counts as 1 and moves 4.
      if (notches != 0 && m_Value) Increase(kCoarseIncrements * notches, false);
      return 1;
    }
    case E::kKeyDown:
      switch (params.m_KeyCode) {
        case kKeyHome:
          SetRatio(0.0, false);
          return 1;
        case kKeyEnd:
          SetRatio(1.0, false);
          return 1;
        case kKeyEscape:
        case kKeyBackspace:
          // Outside a drag there is no ratio to restore, so the key goes to the base.
          if (!IsDragging()) break;
          // Restoring doesn't end the drag: further movement continues from the restored value.
          if (m_Value) m_Value->SetRatio(m_SavedRatio);
          ExecuteOnChangeImmediately();
          Actualise();
          return 1;
        case kKeyLeft:
        case kKeyDown:
          Increase(command ? -1 : -10, false);
          return 1;
        case kKeyRight:
        case kKeyUp:
          Increase(command ? 1 : 10, false);
          return 1;
        default:
          break;
      }
      break;
    // Consumes the releases that match the presses handled above, so the base doesn't receive a
    // release without its press.
    case E::kKeyUp:
      switch (params.m_KeyCode) {
        case kKeyHome:
        case kKeyEnd:
        case kKeyLeft:
        case kKeyRight:
        case kKeyUp:
        case kKeyDown:
          return 1;
        case kKeyEscape:
        case kKeyBackspace:
          if (IsDragging()) return 1;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return MControl::Event(params);
}

// The order follows what a click would do: click modes first, then text entry, then dragging.
int MControlValueVerticalDragging::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)cursor;
  if (HasDragState(kClickOpensMenu) || HasDragState(kClickCycles)) return MStdCursor::Link;
  if (HasValueFlag(kTextEntry)) {
    // Shift is read from the window system, which only a control in a native window has.
    MControl* window = GetWindow();
    const bool shift = window && window->HasControlFlag(MControlFlag::kSystemWindowCreated) &&
                       (GetButtons() & MSystemEventParams::kShiftKey) != 0;
    if (shift || IsTextArea(position)) return MStdCursor::Link;
  }
  if (IsDragging()) return MStdCursor::Hollow;
  return HasDragState(kHorizontalDragging) ? MStdCursor::ArrowLR : MStdCursor::ArrowUD;
}

namespace {

void SetHelpNames(MXmlItem& item, const char* name, const char* description) {
  item.SetAttribute(MStringAndHashT<24>(MControl::HelpInfoControlName), MVariant(Text(name)));
  item.SetAttribute(MStringAndHashT<24>(MControl::HelpInfoControlAttribute), MVariant(Text(description)));
}

}  // namespace

void MControlValueVerticalDragging::GetHelpInfo(MXmlItem& item) {
  MControlValue::GetHelpInfo(item);
  MAddHelpLine(item, "<control>Click and drag using the left mouse button</control> to change the value.");
  MAddHelpLine(item,
               "<control>Right mouse button</control> shows a menu with additional options. Hold "
               "<control>ctrl/cmd</control> to select the default value.");
  MAddHelpLine(item,
               "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle "
               "mouse button</control> or using <control>left mouse button while holding Ctrl</control> modifies the "
               "value more precisely.");
  MAddHelpLine(item,
               "<control>Home key</control> configures the minimal possible value, conversely <control>end "
               "key</control> setups the maximal one.");
  MAddHelpLine(item,
               "<control>Esc or Backspace keys</control> restore the original value when either one is pressed during "
               "dragging.");
  // Listed only where text entry is enabled, since Event ignores Shift-clicks as an edit request
  // otherwise.
  if (HasValueFlag(kTextEntry))
    MAddHelpLine(item,
                 "<control>Shift + left mouse button</control> or <control>double-click using left mouse "
                 "button</control> lets you edit the value as text. You can use the virtual keyboard or type on your "
                 "computer keyboard. In some cases this shows a menu with all possible values instead.");
  MAddHelpLine(item,
               "<control>Alt + press then release</control> measures the time between the press and the release and "
               "applies it as time/frequency tap. Usable only for certain values of course.");
}

// ---- Knob ---------------------------------------------------------------------------------------

MKnob::MKnob(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
    : MControlValueVerticalDragging(parent, id, value, ownsValue) {
  m_ControlType = MControlType::Knob;
  SetControlFlag(MControlFlag::kMouseReactive, true);
  m_LayoutRatio = MVector2DT<int32_t>(100, 0);
}

void MKnob::LoadDefinition(MXmlItem& item) {
  MControlValue::LoadDefinition(item);
  // GetAttribute takes no name and relies on the lookup HasAttribute has just made, so no other
  // lookup may come between the two. Without the attribute the label stays as it is.
  if (item.HasAttribute("label")) SetLabelContent(MContent(item.GetAttribute(), MContent::kValueOptions));
}

void MKnob::SetLabelContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_LabelContent = content;
    InitContent(m_LabelContent);
    m_LabelContent.GetWritable().m_TextFlags = MSet<char>{0, 3, 4};
  }
  Invalidate();
}

// The copy is made before the lock is released, so the caller never reads the label while
// SetLabelContent replaces it.
MContent MKnob::GetLabelContent() {
  MLockerT<1> locker(m_ContentLock);
  return m_LabelContent;
}

// The knob takes a square as wide as the control is high, and the text lies to its right: at
// height 40, x = 20 is knob and x = 41 is text. A control no wider than it is high has no text
// area, so its clicks start drags.
bool MKnob::IsTextArea(const MVector2DT<int>& point) {
  const MRectT<int>& client = m_ClientRect;
  return point.x > GetEffectiveSize().y && point.x >= client.left && point.x <= client.right &&
         point.y >= client.top && point.y <= client.bottom;
}

void MKnob::GetMinimalClientAreaSize(int& width, int& height) {
  // Zeroed first, so without a style the size is 0 by 0 and not left unset.
  width = height = 0;
  if (MStyle* style = GetStyleForWindow()) style->GetKnobMinimalClientAreaSize(*this, width, height);
}

void MKnob::GetHelpInfo(MXmlItem& item) {
  MControlValueVerticalDragging::GetHelpInfo(item);
  SetHelpNames(item, "Knob", "Knob simulates physical knobs used to edit various values.");
}

MRotator::MRotator(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
    : MKnob(parent, id, value, ownsValue) {
  // Overwrites the Knob type set by the base constructor, so it has to stay in the body.
  m_ControlType = MControlType::Rotator;
}

// ---- Value button -------------------------------------------------------------------------------

MValueButton::MValueButton(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
    : MControlValueVerticalDragging(parent, id, value, ownsValue) {
  m_ControlType = MControlType::Value;
  SetControlFlag(MControlFlag::kMouseReactive, true);
  m_LayoutRatio.y = 0;
  // Nonzero, so the base's Paint draws the value bar.
  m_FillAlpha = -1;
  // Both metrics take effect only while kStyledText is set; see ActualiseContent.
  m_AlphaMetric = MStyleMetrics::UnitAlphaValueButton;
  m_ColorMetric = MStyleMetrics::UnitColorizeValueButton;
  m_ContentAlpha = 180;
}

void MValueButton::GetHelpInfo(MXmlItem& item) {
  MControlValueVerticalDragging::GetHelpInfo(item);
  SetHelpNames(item, "Value button",
               "Value button is an alternative to the knobs and its main advantage is that it is very small. In some "
               "cases the button simply serves as a clickable item and a menu is shown when clicked. However the mouse "
               "wheel and other controls still do work.");
}
