#pragma once
// WidgetKit: what the tests of the piano, the colour editor and the vector editor share: a
// style with pixels for standard units and fixed colours, a software drawer over a bitmap
// that records the texts it is asked to draw (the test font has no glyphs), mouse events
// in a control's coordinates, and a control that counts its repaints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerToMBitmap.h"
#include "graphics/MDrawerUsingStyle.h"
#include "gui/core/MSystemEventParams.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"

namespace widget_kit {

using Point = MVector2DT<int>;
using E = MSystemEventParams;

// "shape" opaque grey, "red" opaque red, "text" white; one unit is one pixel.
struct KitStyle : DialogTestStyle {
  int ConvertStandardX(int value) override { return value; }
  MColor GetColor(MStdColor::Enum color, MControl*, MControlState::Set) override {
    switch (color) {
      case MStdColor::Shape: return shape;
      case MStdColor::Red: return MColor(255, 0, 0, 255);
      default: return MColor(255, 255, 255, 255);
    }
  }
  MColor shape{200, 200, 200, 255};
};

// The software drawer of a control's style into a target bitmap; texts are recorded.
struct PixelDrawer : MDrawerUsingStyle<MDrawerToMBitmap> {
  PixelDrawer(MControl& control, MStyle& style, MBitmap& target) {
    m_Control = &control;
    m_Style = &style;
    SetTarget(&target);
  }
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum) override {
    texts.push_back(Utf8(text));
    textRects.push_back(rect);
    textFlags = flags.GetBits();
    textColour = colour;
  }
  std::vector<std::string> texts;
  std::vector<MRectT<int>> textRects;
  int textFlags = -1;
  MColor textColour;
};

// An opaque black bitmap of size.
inline MBitmap BlackBitmap(Point size) {
  MBitmap bitmap(size);
  bitmap.Fill(MColor(0, 0, 0, 255));
  return bitmap;
}

inline MColor PixelAt(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.m_Width + x]; }

// An event of kind at local (control coordinates) with the keys held.
inline E Mouse(int32_t kind, MControl& control, Point local, uint8_t keys = 0) {
  E event;
  event.m_Kind = kind;
  event.m_KeyState = keys;
  event.m_X = control.m_TotalPosition.x + local.x;
  event.m_Y = control.m_TotalPosition.y + local.y;
  return event;
}

inline int Perform(MControl& control, int32_t kind, Point local, uint8_t keys = 0) {
  return control.PerformEvent(Mouse(kind, control, local, keys), 0);
}

// Counts the change notifications of a control once the queue ran.
struct ChangeCounter : MEventTarget {
  explicit ChangeCounter(MControl& control) { control.m_OnChange.Add(this, &ChangeCounter::OnChange); }
  void OnChange(MOnNotifyParams&) { ++changes; }
  int Delivered() {
    MEventProcessor::Global.ExecuteEvents();
    return changes;
  }
  int changes = 0;
};

// T with its repaint requests counted.
template <class T>
struct Counted : T {
  using T::T;
  void Invalidate() override {
    ++invalidations;
    T::Invalidate();
  }
  int invalidations = 0;
};

// The headless GUI module with an owner window in the kit's style, as the dialogs' tests
// have it; controls made below the owner get their client rectangle set by the tests.
class WidgetFixture : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    m_Owner->m_Style = &m_KitStyle;
  }
  void TearDown() override {
    m_Owner->m_Style = nullptr;
    DialogFixture::TearDown();
  }
  // Places control at (0, 0) with a client area of size.
  static void Place(MControl& control, Point size) {
    control.m_Size = size;
    control.m_ClientRect = MRectT<int>(0, 0, size.x - 1, size.y - 1);
  }

  KitStyle m_KitStyle;
};

}  // namespace widget_kit
