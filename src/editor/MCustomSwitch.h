#pragma once
// MCustomSwitch: the skin's multi-state button. It is a skinnable knob whose strip has one
// frame per state ("count"); instead of being dragged it answers clicks. A switch of one
// state toggles between off and on; one of several states steps forward on a click
// ("clickswitch"), steps back or forward by the half of the switch clicked ("arrows"),
// takes the state of the click area hit (the "item" children), or takes the state under
// the pointer along its width or height. Instead of the strip it can draw a row (or
// column) of round rectangles, one per state ("rectenable").
//
// States: the value's ratio r is state k = rint((count - 1) r); state k is written back as
// the ratio k / max(count - 1, 1). Item areas and the spacing and radius of the segments
// are skin pixels, turned into screen pixels with the knob's scale pair.
//
// A press on a switch with items that hits none of them leaves the value alone and
// announces nothing (a ratio standing for "no item" must never reach the value: every
// value type would read it as its minimum).
//
// Skin elements are outside input: every number reads as far as it goes; the only failure
// of its own is a missing attribute of an item.
//
// Threads: [main-thread] throughout (loading, events, painting, the timer).
#include <cstdint>

#include "editor/MCustomKnob.h"
#include "gui/core/MTimer.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MRect.h"

class MCustomSwitch : public MCustomKnob, public MTimer {
 public:
  // One click area: the state it selects and where it lies, inclusive, in the control's own
  // skin pixels (relative to its top-left corner, unscaled).
  struct MItem {
    double m_Value = 0.0;
    MRectT<int> m_Area;
  };

  // The knob below parent bound to value (may be null: a command switch; borrowed unless
  // ownsValue) with the defaults of the members below. Without "count" and "height" the
  // strip is cut into the knob's preliminary count, never by its proportions.
  MCustomSwitch(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue);
  ~MCustomSwitch() override;

  // [main-thread] The knob's attributes, then the frame height ("height", else the largest
  // "image" picture's height over the count; 0 without a picture) as the control's
  // height, "size", the segments, the click behaviour and the "item" children. Throws the
  // knob's MException, and "Could not find required attribute ({0})." for an item without
  // "value", "pos" or "size".
  void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) override;
  // [main-thread] The knob's painting, or with "rectenable" one segment per state; the
  // segment of the current state in the "on" colours. False (Paint does not follow) for
  // segments; the knob's answer otherwise.
  bool PaintBackground(MDrawer& drawer) override;
  // Whether point (relative to the control, screen pixels) is a clickable part of the
  // switch: always without "minclickalpha", with segments or without a picture; else when
  // the alpha of the strip's pixel under it (the second frame's for two states and more)
  // is at least "minclickalpha".
  bool IsClickable(MVector2DT<int> point);
  // [main-thread] Clicks step or set the value (see the file comment; each change fires
  // the change notification at once, and OnSwitchedOn when the ratio set is above 0.5); a
  // right release with several states steps back (plain click stepping) or resets the
  // value when exactly one of MWindows::RightClickDefault and "Ctrl alone" holds. A press
  // on a part that is not clickable goes to the next control below. Whatever the switch
  // does not take goes to MControl::Event, never to the knob's dragging. Non-zero when
  // consumed.
  int Event(const MSystemEventParams& params) override;
  // -1 (the control below decides) where the switch is not clickable; "link" over it, or
  // with items only over an item; MControl's cursor elsewhere.
  int GetCursor(MVector2DT<int> point, MCursor** cursor) override;
  // The timer event's handlers, then a repaint. The switch never starts its timer itself.
  void OnTimer() override;

  // Fired at once with the switch as sender when a click sets a ratio above 0.5.
  MEvent<MOnNotifyParams> m_OnSwitchedOn;

  uint8_t m_Alpha0 = 255;          // "alpha0": opacity of an off segment
  uint8_t m_Alpha1 = 255;          // "alpha1": opacity of the on segment
  uint8_t m_MinClickAlpha = 0;     // "minclickalpha": 0 makes every point clickable
  int32_t m_Spacing = 0;           // "spacing": skin pixels between segments
  char m_ClickSwitch = 1;          // "clickswitch": a click steps forward
  char m_Arrows = 0;               // "arrows": left half back, right half forward
  char m_Vertical = 0;             // "vertical": segments and positions run down
  char m_RectEnable = 0;           // "rectenable": segments instead of the strip
  MColor m_RectColor0{0, 0, 0, 255};  // "rectcolor0"
  MColor m_RectColor1{0, 0, 0, 255};  // "rectcolor1"
  uint8_t m_RectFilled0 = 255;     // "rectfilled0": fill opacity of an off segment (0: outline only)
  uint8_t m_RectFilled1 = 255;     // "rectfilled1"
  int32_t m_RectRound = 0;         // "rectround": corner radius, skin pixels
  MStaticList<MItem, 0> m_Items;   // in skin order; the first hit wins

 private:
  // The state the value shows now, 0 .. count - 1 (0 without a value).
  int CurrentState() const;
  // Sets the ratio (the change protocol of the value control), then OnSwitchedOn when
  // switchedOnCheck and the ratio is above 0.5.
  void Change(double ratio, bool switchedOnCheck);
  // The value's default (the change notification fires in any case).
  void Reset();
  // A press on a part that is not clickable: to the next control below, else MControl's.
  int PassOn(const MSystemEventParams& params);
  // The item holding point (relative to the control, screen pixels); null when none.
  const MItem* ItemAt(MVector2DT<int> point) const;
};
