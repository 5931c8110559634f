#pragma once
// The textured style's painting tests: controls painted in the state a test gives them, and
// a drawer that records what it is asked to draw.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"

namespace stylerecorder {

using Text = MStringT<60>;
using Rect = MRectT<int>;
using Point = MVector2DT<int>;

inline MXmlItem Parse(const char* xml) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(xml), static_cast<long long>(std::strlen(xml)));
  MXmlItem item;
  item.LoadXML(stream);
  return item;
}

inline MControlState::Set State(std::initializer_list<int> bits) { return MControlState::Set(bits); }
constexpr int kEnabledBit = 0, kClickedBit = 3;

// A control that is painted in the state the test gives it.
class StateControl : public MControl {
 public:
  StateControl(MControl& parent, MControlType::Enum type) : MControl(parent, Text("Control")) { m_ControlType = type; }
  MControlState::Set GetControlState() override { return m_State; }
  MControlState::Set m_State = State({kEnabledBit});
};

// Records the blits (their bitmap or mask and alpha or colour), lines and circles it gets;
// answers the shape colour and keeps the control state it is given.
class Recorder : public MDrawer {
 public:
  struct Blit {
    const void* image;
    int alpha;
    MColor colour;
    Rect target;
  };
  struct Triangle {
    Point a, b, c;
    MColor colour;
    MColorOp::Enum op;
  };
  struct Shape {
    std::string kind;
    Point a, b;
    int radius;
    MColor colour;
  };
  Rect GetClipRect() const override { return m_Clip; }
  void SetClipRect(const Rect& rect) override { m_Clip = rect; }
  MColor GetColor(MStdColor::Enum) override { return m_Shape; }
  MControlState::Set GetControlState() const override { return m_State; }
  void SetControlState(MControlState::Set state) override { m_State = state; }
  void BitBlt(Rect target, MBitmap& bitmap, Point, unsigned char alpha, MColorOp::Enum) override {
    Image(&bitmap, alpha, target);
  }
  void StretchBlt(Rect target, MBitmap& bitmap, Rect, unsigned char alpha, MColorOp::Enum) override {
    Image(&bitmap, alpha, target);
  }
  void PatBltFromRect(Rect target, MBitmap& bitmap, Rect, unsigned char alpha, MColorOp::Enum) override {
    Image(&bitmap, alpha, target);
  }
  void BitBltImage(Rect target, MAlphaMask& mask, Point, MColor colour, MColorOp::Enum) override {
    m_Blits.push_back({&mask, -1, colour, target});
  }
  void AlphaMask(Rect target, MAlphaMask& mask, Point, MColor colour, MColorOp::Enum) override {
    m_Blits.push_back({&mask, -1, colour, target});
  }
  void FillTriangle(Point a, Point b, Point c, MColor colour, MColorOp::Enum op) override {
    m_Triangles.push_back({a, b, c, colour, op});
  }
  void Line(const Point& from, const Point& to, const MLineParams& params) override {
    m_Shapes.push_back({"line", from, to, 0, params.m_Color});
  }
  void Circle(Point centre, int radius, MColor colour, MColorOp::Enum) override {
    m_Shapes.push_back({"circle", centre, centre, radius, colour});
  }
  void FillCircle(Point centre, int radius, MColor colour, MColorOp::Enum) override {
    m_Shapes.push_back({"disc", centre, centre, radius, colour});
  }

  std::vector<Blit> m_Blits;
  std::vector<Triangle> m_Triangles;
  std::vector<Shape> m_Shapes;
  MColor m_Shape{255, 255, 255, 255};
  MControlState::Set m_State = State({kEnabledBit});
  Rect m_Clip{-1000, -1000, 1000, 1000};

 private:
  void Image(const MBitmap* bitmap, int alpha, Rect target) { m_Blits.push_back({bitmap, alpha, MColor(), target}); }
};

}  // namespace stylerecorder
