#pragma once
// OscillatorKit: what the tests of the shape generator's editor, its preview and the
// harmonics bar graph share: a drawer that records what it is asked to paint (colours,
// fonts and scaling fixed, one standard unit a pixel), mouse events at a control's
// coordinates, and a headless window system in which a window can hold the pointer and
// report modifier keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/MGraphColors.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MEventProcessor.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"
#include "support/FixedFont.h"

namespace oscillator_kit {

using Text = MStringT<60>;
using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;

inline std::string Utf8(const Text& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

inline bool Same(MColor a, MColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// "shape" grey (or what a test sets), "blue" and "red" opaque; a GUI scale.
struct KitStyle : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  MColor GetColor(MStdColor::Enum index, MControl*, MControlState::Set) override {
    switch (index) {
      case MStdColor::Blue:
        return blue;
      case MStdColor::Red:
        return MColor(255, 0, 0, 255);
      default:
        return shape;
    }
  }
  int ConvertStandardX(int value) override { return value * scale; }
  int ConvertStandardY(int value) override { return value * scale; }
  FixedFont font;
  MColor shape{200, 200, 200, 255};
  MColor blue{0, 0, 255, 255};
  int scale = 1;
};

// Records lines, fills, texts, graph areas, curves and masks.
struct Recorder : MDrawer {
  struct Op {
    char kind = 0;  // 'l' line, 'F' fill, 'T' text, 'G' graph area, 'C' curve, 'M' mask
    Rect rect;      // a line's ends as (from.x, from.y, to.x, to.y)
    MColor colour;
    std::string text;
    int value = 0;  // text flags, the graph's base line, the curve's width
    std::vector<MVector2DT<double>> points;
    MColorOp::Enum op = MColorOp::None;
  };
  explicit Recorder(KitStyle& s) : MDrawer(nullptr, Point(0, 0), Point(2000, 2000)), style(s) {}
  MFont* GetFont(MStdFont::Enum) override { return &style.font; }
  MColor GetColor(MStdColor::Enum index) override { return style.GetColor(index, nullptr, MControlState::Set()); }
  int ConvertStandardX(int v) override { return style.ConvertStandardX(v); }
  int ConvertStandardY(int v) override { return style.ConvertStandardY(v); }
  MRectT<int> GetClipRect() const override { return clip; }
  void SetClipRect(const MRectT<int>& rect) override { clip = rect; }
  void Line(const Point& a, const Point& b, const MLineParams& p) override {
    Add('l', Rect(a.x, a.y, b.x, b.y), p.m_Color, p.m_Op).value = p.m_Width;
  }
  void FillRectangle(Rect r, MColor c, MColorOp::Enum op) override { Add('F', r, c, op); }
  void AlignedTextOutCore(MFont&, Rect r, const Text& text, MSet<char> flags, MColor c, MColorOp::Enum op) override {
    Op& added = Add('T', r, c, op);
    added.text = Utf8(text);
    added.value = flags.GetBits();
  }
  void PaintHorizontalGraph(FloatPolygon& polygon, int base, MGraphColors& colours, MColorOp::Enum op,
                            const Point&) override {
    Op& added = Add('G', Rect(), colours.GetColor(0), op);
    added.value = base;
    Copy(polygon, added);
  }
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& p, const Point&) override {
    Op& added = Add('C', Rect(), p.m_Color, p.m_Op);
    added.value = p.m_Width;
    Copy(polygon, added);
  }
  void AlphaMask(Rect dst, MAlphaMask&, Point, MColor c, MColorOp::Enum op) override { Add('M', dst, c, op); }
  Op& Add(char kind, Rect r, MColor c, MColorOp::Enum op) {
    Op added;
    added.kind = kind, added.rect = r, added.colour = c, added.op = op;
    ops.push_back(added);
    return ops.back();
  }
  static void Copy(FloatPolygon& polygon, Op& op) {
    for (int i = 0; i < polygon.GetCount(); ++i) op.points.push_back(polygon[i]);
  }
  std::vector<Op> Of(char kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  KitStyle& style;
  Rect clip{0, 0, 1999, 1999};
  std::vector<Op> ops;
};

// An event of kind at local (control coordinates) with the keys held.
inline E Mouse(int32_t kind, const MControl& control, Point local, uint8_t keys = 0) {
  E event;
  event.m_Kind = kind;
  event.m_KeyState = keys;
  event.m_X = control.m_TotalPosition.x + local.x;
  event.m_Y = control.m_TotalPosition.y + local.y;
  return event;
}

// A headless window system with one screen; Window() gives a native window of 800 x 600.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Window.m_Style = &m_Style;
    m_Window.m_Size = Point(800, 600);
    m_Window.SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    m_Window.CreateSystemWindow(Text("Caption"), 0, {0, 0}, m_Window.m_Size, nullptr, 0);
    m_System.GetServer().SetPointer({0, 0});
    m_ScreenOrigin = Point(0, 0) - m_Window.GetLocalCursorPos();
  }
  void TearDown() override {
    MEventProcessor::Global.ExecuteEvents();
    m_System.SetMouseCapture(m_Window, 0);
    m_Window.DestroyControls(0);
    m_Window.DestroySystemWindow();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // Modifier keys as the window system reports them now.
  void HoldCommand(bool held) { m_System.GetServer().SetModifierFlags(held ? uint32_t(appkit::kCommandKeyMask) : 0u); }
  size_t Warps() { return m_System.GetServer().GetWarps().size(); }
  // Puts the pointer at a point of the window.
  void PointerAt(Point window) {
    m_System.GetServer().SetPointer({double(m_ScreenOrigin.x + window.x), double(m_ScreenOrigin.y + window.y)});
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  KitStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  Point m_ScreenOrigin;
};

// Counts the notifications of an event.
struct Counter : MEventTarget {
  void On(MOnNotifyParams&) { ++count; }
  int count = 0;
};

}  // namespace oscillator_kit
