#pragma once
// Draggable points of a graph and the lists that hold them. An equaliser band is such a
// point: x is log10 of its frequency in Hz, y its gain in dB.
//
//   MPullPoint                        selection, position and the enabled switch
//   MPullPointListWithoutStore<P>     owned points of type P with the limits of their positions
//   MPullPointList<P>                 the same with the two stored forms of the list
//   MPullPointGraphBase<L>            the graph layer that owns a list L and ranges over it
//   MPullPointGraph<L>                the band editor graph: paints and edits the points
//
// Stored lists are outside input: positions are brought inside the list's limits after every
// load (a NaN position lands on the lower limit), so no later user of the points sees a
// position the list does not allow.
//
// Threads: the lists have no lock of their own; the owner of a list guards it (the equaliser
// holds its processing lock while it builds filters from the points), and the graph borrows
// that lock as its point lock.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "editors/MGraph.h"
#include "editors/MGraphEditor.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MAlphaMaskShapes.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "params/MTypeStorage.h"
#include "styles/MStyle.h"
#include "gui/core/MControl.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MList.h"

class MPullPoint {
 public:
  MPullPoint() = default;
  MPullPoint(const MPullPoint&) = default;
  MPullPoint& operator=(const MPullPoint&) = default;
  virtual ~MPullPoint() = default;

  // Saves or loads "X", "Y" (doubles, written when their magnitude is 1e-10 or more, missing:
  // 0) and "Enabled" (written only when false, missing: true) on the store's item.
  void Store(MXmlStore& store);

  bool selected = false;  // chosen in the editor graph; never stored
  double x = 0;
  double y = 0;
  // A disabled point is drawn dimmed and takes no part. A byte (0 or 1) rather than a bool,
  // because a band's "Enable" parameter edits it in place as its switch storage.
  char enabled = 1;
};

template <class P>
class MPullPointListWithoutStore : public MList<P> {
 public:
  using PointType = P;
  // Brings every point's x into [xMin, xMax] and y into [yMin, yMax]: the upper limit
  // first, then the lower one, which also catches NaN.
  void LimitPositions() {
    for (int i = 0; i < this->GetCount(); ++i) {
      P& point = *(*this)[i];
      point.x = Limit(point.x, xMin, xMax);
      point.y = Limit(point.y, yMin, yMax);
    }
  }

  // The same under the name the graph's edits use.
  void Repair() { LimitPositions(); }

  // The limits of the points' positions; unlimited until the owner sets them.
  double xMin = -1.7e308;
  double xMax = 1.7e308;
  double yMin = -1.7e308;
  double yMax = 1.7e308;

 private:
  static double Limit(double value, double minimum, double maximum) {
    if (value > maximum) value = maximum;
    if (!(value >= minimum)) value = minimum;
    return value;
  }
};

template <class P>
class MPullPointList : public MPullPointListWithoutStore<P> {
 public:
  // The list as a variable list of "point" children: saving appends one child per point;
  // loading deletes every point first and builds one new point per child, in document order,
  // then limits the positions. A throwing point Store leaves the points loaded before it.
  void Store(MXmlStore& store) {
    store.StoreList(*this, "point", 1);
    if (!store.IsSaving()) this->LimitPositions();
  }
  // The list against its fixed count: saving replaces the item's children by one "point"
  // per point; loading reads the "point" children into the points in order, stops at the end
  // of either, switches off the points no child reached (keeping their other settings), and
  // limits the positions. Stored points beyond the list's count are ignored.
  void StoreConstantCount(MXmlStore& store) {
    const int loaded = store.StoreListConstantCount(*this, "point");
    if (store.IsSaving()) return;
    for (int i = loaded; i < this->GetCount(); ++i) (*this)[i]->enabled = false;
    this->LimitPositions();
  }
};

// The value-range layer of a point graph: owns the point list L and takes the list's limits
// as its ranges, so the mapping follows the points' own space.
template <class L>
class MPullPointGraphBase : public MGraphWithRangesBase {
 public:
  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = m_Points.xMin, maxX = m_Points.xMax, minY = m_Points.yMin, maxY = m_Points.yMax;
  }
  // The mapping's ranges are the list's limits (read by MGraphWithRanges::Actualise).
  void CopyDisplayRanges() {
    m_MinX = m_Points.xMin, m_MaxX = m_Points.xMax, m_MinY = m_Points.yMin, m_MaxY = m_Points.yMax;
  }

  L m_Points;  // owned points
};

// The band editor graph: a list L of draggable points painted on the editor's field with
// width handles, optional depth handles, axis lines, a ring around selected points and a
// rubber-band rectangle, and edited with the mouse: presses select and grab, moves drag
// points and handles, double-clicks enable, disable and re-use points, the wheel changes
// widths, the right button asks the owner for its menu.
//
// The points (L::PointType) offer beside MPullPoint's fields: qRatio (the width, 0 .. 1),
// type, image (MBitmap*, may be null), dynamics.Enabled, dynamics.Depth (dB, -24 .. +24),
// HasWidthHandle(), HasGain(), GetWidthText(), GetHeightText() and Clear().
//
// Threads: [main-thread]. The points are shared with processing through pointLock (null:
// no locking): painting holds it shared (mode 0), edits exclusively (mode 1), and it is let
// go before any event fires. A lock that cannot be taken ends the paint or the event with
// MException "Could not acquire lock." before anything changed.
template <class L>
class MPullPointGraph : public MGraphWithRanges<MPullPointGraphBase<L>> {
 public:
  using Point = typename L::PointType;
  using Graph = MGraphWithRanges<MPullPointGraphBase<L>>;
  using PointTextCallback = MStringT<60> (*)(MPullPointGraph& graph, Point& point);

  enum Flags : uint16_t {
    HeightHandles = 0x0001,       // depth handles shown, hit-tested and in the drag text
    HeightHandleUp = 0x0002,      // the handle above the point
    HeightHandleDown = 0x0004,    // the handle below the point
    WidthHandles = 0x0008,        // width handles drawn and in the drag text
    WidthHandleLeft = 0x0010,     // (signed mode) the left width handle is drawn
    WidthHandleRight = 0x0020,    // (signed mode) the right width handle is drawn
    HeightSigned = 0x0040,        // one depth handle on the side of the depth's sign
    WidthSigned = 0x0080,         // one width handle moving from far left (0) to far right (1)
    ImmediateChanges = 0x0100,    // every edit step fires onPointChanged, else on release
    AxisLineLeft = 0x0200,
    AxisLineRight = 0x0400,
    AxisLineUp = 0x0800,
    AxisLineDown = 0x1000,
    PointMarks = 0x2000,          // marks and rings; the axis lines in the faint axis colour
    RectangleSelection = 0x4000,  // a press on empty space starts a rubber band
  };
  static constexpr int kContactCount = 16;
  static constexpr int kChangedCapacity = 256;
  static constexpr double kDefaultWidth = 0.8746168546108438;

  // The drag state of one pointer contact (contact 0 is the mouse). Idle while the three
  // indices are -1.
  struct Contact {
    int pointIndex = -1;
    int widthIndex = -1;
    int heightIndex = -1;
    bool reversed = false;   // the grabbed handle grows the other way
    bool selecting = false;  // a rubber band is drawn
    MVector2DT<int> anchor;  // the last pointer position, editor pixels
    std::bitset<kChangedCapacity> changedPoints;

    bool IsIdle() const { return pointIndex < 0 && widthIndex < 0 && heightIndex < 0; }
    bool Holds() const { return !IsIdle(); }
    // Everything but reversed back to idle.
    void Reset() {
      pointIndex = widthIndex = heightIndex = -1;
      selecting = false;
      anchor = MVector2DT<int>(0, 0);
      changedPoints.reset();
    }
  };

  MPullPointGraph() = default;
  MPullPointGraph(const MPullPointGraph&) = delete;
  MPullPointGraph& operator=(const MPullPointGraph&) = delete;
  ~MPullPointGraph() override { selectionRingMask.Clear(); }

  // ---- Painting -----------------------------------------------------------------------------

  // [main-thread] The points from the last to the first (lower indices on top), the rubber
  // band and the drag text, clipped to the editor's frame (the field grown by 2). An empty
  // list paints nothing.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override {
    const int count = this->m_Points.GetCount();
    if (count == 0) return;
    const MRectT<int> frame(editor.m_FieldLeft - 2, editor.m_FieldTop - 2, editor.m_FieldRight + 2,
                            editor.m_FieldBottom + 2);
    MClipRect clip(drawer, frame, true);
    if (clip.IsEmpty()) return;

    PaintSetup setup;
    setup.frame = frame;
    setup.base = this->GetColorValue(editor, drawer);
    setup.graphAlpha = drawer.GetMetrics(MStyleMetrics::PointGraphAlpha);
    const int axisAlpha = drawer.GetMetrics(MStyleMetrics::PointGraphAxisAlpha);
    setup.axis = MColor(setup.base.r, setup.base.g, setup.base.b, uint8_t(((setup.base.a + 1) * axisAlpha) >> 8));
    const MColor shape = drawer.GetColor(MStdColor::Shape);
    setup.brightness = std::clamp(int(std::max({shape.r, shape.g, shape.b})), 50, 200);
    setup.inner = drawer.ConvertStandardX(pointSize + 10);
    setup.outer = drawer.ConvertStandardX(pointSize + 50);
    setup.s3 = drawer.ConvertStandardX(3);
    setup.s6 = drawer.ConvertStandardX(6);
    setup.h3 = setup.s3 / 2;
    setup.h6 = setup.s6 / 2;
    pointRadius = drawer.ConvertStandardX(pointSize);

    Locker locker(pointLock, 0);
    for (int i = count - 1; i >= 0; --i) PaintPoint(editor, drawer, setup, i);

    const Contact& mouse = contacts[0];
    if (mouse.selecting) {
      MRectT<int> band(this->ValueToPixelX(selectionStart.x), this->ValueToPixelY(selectionStart.y),
                       this->ValueToPixelX(selectionEnd.x), this->ValueToPixelY(selectionEnd.y));
      if (band.left > band.right) std::swap(band.left, band.right);
      if (band.top > band.bottom) std::swap(band.top, band.bottom);
      MColor fill = drawer.GetColor(MStdColor::Green);
      fill.a = uint8_t(((fill.a + 1) * 50) >> 8);
      drawer.FillRectangle(band, fill, MColorOp::AlphaBlend);
      drawer.Rectangle(band, MColor(3, 0, 0, 255), MColorOp::AlphaBlend);
    }

    MStringT<60> text;
    bool hasText = true;
    if (mouse.pointIndex >= 0 && mouse.pointIndex < count) {
      Point& point = *this->m_Points[mouse.pointIndex];
      if (pointTextCallback) {
        text = pointTextCallback(*this, point);
      } else {
        text = editor.GetPositionText(MVector2DT<double>(point.x, point.y));
        if ((flags & WidthHandles) && point.HasWidthHandle()) text << MStringT<60>("\n") << point.GetWidthText();
        if (ShowsDepth(point)) text << MStringT<60>("\n") << point.GetHeightText();
      }
    } else if (mouse.widthIndex >= 0 && mouse.widthIndex < count) {
      text = this->m_Points[mouse.widthIndex]->GetWidthText();
    } else if (mouse.heightIndex >= 0 && mouse.heightIndex < count) {
      text = this->m_Points[mouse.heightIndex]->GetHeightText();
    } else {
      hasText = false;
    }
    if (hasText) editor.PaintCursorText(drawer, text, MColor(0, 0, 0, 0));
  }

  // [main-thread] The axis lines of one enabled point at position inside rect, one pixel
  // thick: in the axis colour with PointMarks on, else in the point colour.
  virtual void PaintPointAxisLines(MGraphEditor& /*editor*/, MDrawer& drawer, Point& /*point*/, MRectT<int> rect,
                                   MVector2DT<int> position, MColor axisColour, MColor pointColour) {
    const MColor c = (flags & PointMarks) ? axisColour : pointColour;
    const int px = position.x, py = position.y;
    auto line = [&](int x0, int y0, int x1, int y1) {
      drawer.FillRectangle(MRectT<int>(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)), c,
                           MColorOp::AlphaBlend);
    };
    const bool left = flags & AxisLineLeft, right = flags & AxisLineRight;
    if (left && right) line(rect.left, py, rect.right, py);
    else if (left) line(rect.left, py, px, py);
    else if (right) line(px, py, rect.right, py);
    const bool up = flags & AxisLineUp, down = flags & AxisLineDown;
    if (up && down) line(px, rect.top, px, rect.bottom);
    else if (up) line(px, rect.top, px, py);
    else if (down) line(px, py, px, rect.bottom);
  }

  // ---- Editing ------------------------------------------------------------------------------

  // [main-thread] Left and right presses and releases, left double-clicks, moves, the wheel
  // and the loss of focus; true when the event was used. Events of contacts outside 0 .. 15
  // are ignored.
  int Event(MGraphEditor& editor, const MSystemEventParams& params) override {
    using E = MSystemEventParams;
    if (params.m_Kind == E::kFocusLost) {
      for (Contact& c : contacts) c.Reset();
      return 0;
    }
    if (params.m_Contact < 0 || params.m_Contact >= kContactCount) return 0;
    Contact& contact = contacts[params.m_Contact];
    const MVector2DT<int> pointer = MVector2DT<int>(params.m_X, params.m_Y) - editor.m_TotalPosition;
    const bool inside = editor.m_ClientRect.Contains(pointer);
    switch (params.m_Kind) {
      case E::kButtonPress: return LeftPress(editor, params, contact, pointer, inside);
      case E::kPointerMove: return Move(editor, params, contact, pointer);
      case E::kButtonRelease: return LeftRelease(editor, contact);
      case E::kRightButtonDown: return RightPress(editor, contact, pointer, inside);
      case E::kRightButtonUp: return RightRelease(editor, pointer, inside);
      case E::kLeftDoubleClick: return DoubleClick(editor, contact, pointer, inside);
      case E::kWheel: return Wheel(editor, params, contact, pointer, inside);
      default: return 0;
    }
  }

  // "hollow" while the mouse holds something, "move" over a point, "arrowlr" over a width
  // handle, "arrowud" over a depth handle, else -1 (the editor decides).
  int GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor** /*cursor*/) override {
    if (contacts[0].Holds()) return MStdCursor::Hollow;
    if (PointAtPos(editor, position) >= 0) return MStdCursor::Move;
    if (PointWidthAtPos(editor, -1, position.x, position.y, 1) >= 0) return MStdCursor::ArrowLR;
    if (PointHeightAtPos(editor, -1, position.x, position.y, 1) >= 0) return MStdCursor::ArrowUD;
    return -1;
  }

  // The index of the first enabled point whose hit box (±pointRadius × 3 / 2 around its
  // truncated pixel position) holds (x, y); else the last disabled one; else -1.
  int PointAtPos(MGraphEditor& /*editor*/, MVector2DT<int> pointer) {
    const int box = pointRadius * 3 / 2;
    int disabled = -1;
    for (int i = 0; i < this->m_Points.GetCount(); ++i) {
      const Point& point = *this->m_Points[i];
      const MVector2DT<int> p = PixelOf(point);
      if (std::abs(pointer.x - p.x) > box || std::abs(pointer.y - p.y) > box) continue;
      if (point.enabled) return i;
      disabled = i;
    }
    return disabled;
  }
  // The first enabled point with a width handle whose handle area (within pointRadius
  // vertically, within the outer distance horizontally) holds (x, y), or -1. With contact
  // >= 0 that contact's reversed is set: always when unsided or WidthSigned, else when the
  // pointer is left of the point.
  int PointWidthAtPos(MGraphEditor& /*editor*/, int contact, int x, int y, char sided) {
    const int outer = Outer();
    for (int i = 0; i < this->m_Points.GetCount(); ++i) {
      const Point& point = *this->m_Points[i];
      if (!point.enabled || !point.HasWidthHandle()) continue;
      const MVector2DT<int> p = PixelOf(point);
      if (std::abs(y - p.y) > pointRadius || std::abs(x - p.x) > outer) continue;
      if (contact >= 0 && contact < kContactCount)
        contacts[contact].reversed = !sided || (flags & WidthSigned) || x < p.x;
      return i;
    }
    return -1;
  }
  // The first enabled point with a gain and its dynamics on whose depth handle area (within
  // pointRadius horizontally, 0 to outer pixels above (HeightHandleUp) or below
  // (HeightHandleDown)) holds (x, y), or -1; -1 always without HeightHandles. With contact
  // >= 0 that contact's reversed is set when the pointer is above, when HeightSigned, or
  // when unsided.
  int PointHeightAtPos(MGraphEditor& /*editor*/, int contact, int x, int y, char sided) {
    if (!(flags & HeightHandles)) return -1;
    const int outer = Outer();
    for (int i = 0; i < this->m_Points.GetCount(); ++i) {
      const Point& point = *this->m_Points[i];
      if (!point.enabled || !point.HasGain() || !point.dynamics.Enabled) continue;
      const MVector2DT<int> p = PixelOf(point);
      if (std::abs(x - p.x) > pointRadius) continue;
      const int above = p.y - y, below = y - p.y;
      const bool hit = ((flags & HeightHandleUp) && above >= 0 && above <= outer) ||
                       ((flags & HeightHandleDown) && below >= 0 && below <= outer);
      if (!hit) continue;
      if (contact >= 0 && contact < kContactCount)
        contacts[contact].reversed = y < p.y || (flags & HeightSigned) || !sided;
      return i;
    }
    return -1;
  }

  // Reports a change of point index: at once (with now) under ImmediateChanges, else
  // collected in the contact for its release.
  void SetChanged(Contact& contact, char now, int index) {
    if (flags & ImmediateChanges) {
      if (now) FireChanged(index);
    } else if (index >= 0 && index < kChangedCapacity) {
      contact.changedPoints.set(size_t(index));
    }
  }

  // The points as editor state: one "point" child per point.
  bool SaveState(MXmlItem& item) override {
    MXmlStore store(MXmlStore::kSave, &item);
    this->m_Points.Store(store);
    return true;
  }
  // Reads the "point" children into the points that exist, in order (points no child
  // reaches are switched off); the points themselves are kept, so whatever borrows them
  // (parameters, curves, images) stays valid. Then PointsLoaded.
  void LoadState(MXmlItem& item) override {
    {
      Locker locker(pointLock, 1);
      MXmlStore store(0, &item);
      this->m_Points.StoreConstantCount(store);
    }
    PointsLoaded();
  }

  // ---- Members ------------------------------------------------------------------------------
  Contact contacts[kContactCount];
  MVector2DT<double> selectionStart, selectionEnd;  // the rubber band's corners, graph units
  int rightPressedPoint = -1;
  int pointSize = 8;    // standard units: the point radius and the handle distances derive
  int pointRadius = 8;  // pixels, recomputed by every paint
  PointTextCallback pointTextCallback = nullptr;  // replaces the drag text of a point
  // Borrowed from the owner: the point being edited (-1: none), and whether a point's width
  // is dragged with Alt and Shift (the owner listens to it meanwhile).
  int32_t* editedPointTarget = nullptr;
  bool* widthListenTarget = nullptr;
  MAlphaMask selectionRingMask;
  MSynchronizer* pointLock = nullptr;  // borrowed; null: no locking
  // Colours of the points by index (index modulo the count); borrowed, none: the graph's.
  const MColor* pointColors = nullptr;
  int pointColorCount = 0;
  MEvent<MOnItemParams<int>> onPointSelected, onPointPressed, onPointMenu, onPointChanged, onPointEnabled;
  // The point index in m_Data and the event in m_Event (valid during the call).
  MEvent<MOnSystemEventParams> onPointMouseDown, onWidthMouseDown, onHeightMouseDown;
  uint16_t flags = 0x7B3F;

 protected:
  // After LoadState changed the points; nothing here.
  virtual void PointsLoaded() {}

 private:
  // Enters lock in mode (waiting) and leaves it on every way out.
  struct Locker {
    Locker(MSynchronizer* lock, int mode) : m_Lock(lock), m_Mode(mode) {
      if (m_Lock && !m_Lock->Enter(true, m_Mode, false)) throw MException("", "Could not acquire lock.", 0);
    }
    ~Locker() { Release(); }
    void Release() {
      if (m_Lock) m_Lock->Exit(m_Mode);
      m_Lock = nullptr;
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;
    MSynchronizer* m_Lock;
    int m_Mode;
  };

  struct PaintSetup {
    MRectT<int> frame;
    MColor base, axis;
    int graphAlpha = 0, brightness = 0;
    int inner = 0, outer = 0, s3 = 0, s6 = 0, h3 = 0, h6 = 0;
  };

  static int Nearest(double v) { return Graph::ToPixel(v, 0); }
  // Hit tests use the mapping truncated toward zero.
  MVector2DT<int> PixelOf(const Point& point) const {
    return MVector2DT<int>(Truncated(this->ValueToPixelXD(point.x)), Truncated(this->ValueToPixelYD(point.y)));
  }
  static int Truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
  }
  MVector2DT<double> ToGraph(MVector2DT<int> pointer) const {
    return MVector2DT<double>(this->PixelToValueX(pointer.x), this->PixelToValueY(pointer.y));
  }
  int Outer() { return ConvertX(pointSize + 50); }
  int Inner() { return ConvertX(pointSize + 10); }
  int ConvertX(int value) {
    MGraphEditor* editor = this->GetEditor();
    MStyle* style = editor ? editor->GetStyleForWindow() : nullptr;
    return style ? style->ConvertStandardX(value) : value;
  }
  bool ShowsDepth(const Point& point) const {
    return (flags & HeightHandles) && point.HasGain() && point.dynamics.Enabled;
  }

  MColor PointColour(int index, const PaintSetup& setup, int a) const {
    const MColor band = pointColors && pointColorCount > 0 ? pointColors[index % pointColorCount] : MColor(0, 0, 0, 0);
    int r, g, b, source;
    if (band.a == 0) {
      r = setup.base.r, g = setup.base.g, b = setup.base.b, source = setup.base.a;
    } else {
      const int largest = std::max({int(band.r), int(band.g), int(band.b)});
      const int m = setup.brightness;
      if (largest == 0) r = g = b = m;
      else r = band.r * m / largest, g = band.g * m / largest, b = band.b * m / largest;
      source = band.a;
    }
    const int alpha = ((((setup.graphAlpha + 1) * a) >> 8) * (source + 1)) >> 8;
    return MColor(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(std::clamp(alpha, 0, 255)));
  }

  void PaintPoint(MGraphEditor& editor, MDrawer& drawer, const PaintSetup& setup, int index) {
    Point& point = *this->m_Points[index];
    MBitmap* image = point.image;
    int imageW = 0, imageH = 0;
    if (image && image->GetWidth() != 0 && image->GetHeight() != 0) {
      const int scale = std::max(1, int(image->m_Density));
      imageW = drawer.ConvertStandardX(image->GetWidth()) / scale;
      imageH = drawer.ConvertStandardY(image->GetHeight()) / scale;
      pointSize = pointRadius = imageW / 2;
    }
    const int px = this->ValueToPixelX(point.x), py = this->ValueToPixelY(point.y);
    if (contacts[0].pointIndex == index) editor.m_CursorPosition = MVector2DT<int>(px, py);
    const int a = point.enabled ? setup.base.a : (setup.base.a * 51) >> 8;
    const MColor colour = PointColour(index, setup, a);
    const MColorOp::Enum op = MColorOp::AlphaBlend;
    const int span = setup.outer - setup.inner, inner = setup.inner, outer = setup.outer;
    const int h3 = setup.h3, h6 = setup.h6;

    if (point.enabled) {
      PaintPointAxisLines(editor, drawer, point, setup.frame, MVector2DT<int>(px, py), setup.axis, colour);
      if ((flags & WidthHandles) && point.HasWidthHandle()) {
        const double w = point.qRatio;
        const int d = Nearest(w * span + inner);
        bool left = true, right = true;
        int lx = px - d, rx = px + d;
        if (flags & WidthSigned) {
          left = flags & WidthHandleLeft;
          right = flags & WidthHandleRight;
          if (left && right) {
            if (std::fabs(w - 0.5) < 0.001) lx = px - inner, rx = px + inner;
            else if (w >= 0.5) left = false, rx = px + Nearest((w - 0.5) * 2 * span + inner);
            else right = false, lx = px - Nearest(outer - w * 2 * span);
          }
        }
        if (left) {
          drawer.FillRectangle(MRectT<int>(lx + h3, py - h3, px - pointRadius, py + h3), colour, op);
          drawer.FillRectangle(MRectT<int>(lx - h3, py - h6, lx + h3, py + h6), colour, op);
        }
        if (right) {
          drawer.FillRectangle(MRectT<int>(px + pointRadius, py - h3, rx - h3, py + h3), colour, op);
          drawer.FillRectangle(MRectT<int>(rx - h3, py - h6, rx + h3, py + h6), colour, op);
        }
      }
      if (ShowsDepth(point)) {
        const double v = point.dynamics.Depth / 48, n = v + 0.5;
        const int d = Nearest(n * span + inner);
        bool top = true, bottom = true;
        int ty = py - d, by = py + d;
        if (flags & HeightSigned) {
          top = flags & HeightHandleUp;
          bottom = flags & HeightHandleDown;
          if (top && bottom) {
            if (std::fabs(v) < 0.001) ty = py - inner, by = py + inner;
            else if (n < 0.5) top = false, by = py + Nearest(outer - n * 2 * span);
            else bottom = false, ty = py - Nearest(v * 2 * span + inner);
          }
        }
        if (top) {
          drawer.FillRectangle(MRectT<int>(px - h3, ty + h3, px + h3, py - pointRadius), colour, op);
          drawer.FillRectangle(MRectT<int>(px - h6, ty - h3, px + h6, ty + h3), colour, op);
        }
        if (bottom) {
          drawer.FillRectangle(MRectT<int>(px - h3, py + pointRadius, px + h3, by - h3), colour, op);
          drawer.FillRectangle(MRectT<int>(px - h6, by - h3, px + h6, by + h3), colour, op);
        }
      }
    }
    if (!(flags & PointMarks)) return;
    if (point.selected) {
      const int r = drawer.ConvertStandardX(8) + pointRadius;
      if (selectionRingMask.GetWidth() != 2 * r + 1) {
        selectionRingMask.Create(MVector2DT<int>(2 * r + 1, 2 * r + 1));
        selectionRingMask.Fill(0);
        selectionRingMask.FillCircle(MVector2DT<int>(r, r), r, MAlphaOp::Set{255});
        selectionRingMask.FillCircle(MVector2DT<int>(r, r), pointRadius, MAlphaOp::Set{0});
      }
      const MColor ring(colour.r, colour.g, colour.b, uint8_t(((colour.a + 1) * 60) >> 8));
      drawer.AlphaMask(MRectT<int>(px - r, py - r, px + r, py + r), selectionRingMask, MVector2DT<int>(0, 0), ring, op);
    }
    if (imageW == 0 || imageH == 0 || image->IsEmpty()) {
      drawer.FillCircle(MVector2DT<int>(px, py), pointRadius, colour, op);
    } else if (image->GetWidth() == imageW && image->GetHeight() == imageH) {
      const int left = px - imageW / 2, top = py - imageH / 2;
      drawer.BitBlt(MRectT<int>(left, top, left + imageW - 1, top + imageH - 1), *image, MVector2DT<int>(0, 0),
                    uint8_t(a), op);
    } else {
      drawer.StretchBltCenter(MVector2DT<int>(px, py), *image, MVector2DT<int>(imageW, imageH), uint8_t(a), op);
    }
  }

  void FireChanged(int index) {
    MOnItemParams<int> p;
    p.m_Sender = this;
    p.m_Item = index;
    p.m_Data = index;
    onPointChanged.ExecuteImmediately(p);
  }
  void FireItem(MEvent<MOnItemParams<int>>& event, int index) {
    MOnItemParams<int> p;
    p.m_Sender = this;
    p.m_Item = index;
    p.m_Data = index;
    event.ExecuteImmediately(p);
  }
  void PostItem(MEvent<MOnItemParams<int>>& event, int index) {
    MOnItemParams<int> p;
    p.m_Sender = this;
    p.m_Item = index;
    p.m_Data = index;
    event.Execute(MEventProcessor::Global, p);
  }
  void FireMouseDown(MEvent<MOnSystemEventParams>& event, int index, const MSystemEventParams& params) {
    MSystemEventParams copy = params;
    MOnSystemEventParams p;
    p.m_Sender = this;
    p.m_Data = index;
    p.m_Event = &copy;
    event.ExecuteImmediately(p);
  }
  void SetEdited(int index) {
    if (editedPointTarget) MRelaxedStore(*editedPointTarget, int32_t(index));
  }
  void SetWidthListen(bool on) {
    if (widthListenTarget) MRelaxedStore(*widthListenTarget, on);
  }
  int SelectionCount() {
    int n = 0;
    for (int i = 0; i < this->m_Points.GetCount(); ++i) n += this->m_Points[i]->selected ? 1 : 0;
    return n;
  }
  void SelectOnly(int index) {
    for (int i = 0; i < this->m_Points.GetCount(); ++i) this->m_Points[i]->selected = i == index;
  }
  // The edited point through SetChanged; with 2 or more selected every other selected point
  // at once (ImmediateChanges) or into the contact's set.
  void ReportChange(Contact& contact, int index, int selection) {
    SetChanged(contact, 1, index);
    if (selection < 2) return;
    for (int i = 0; i < this->m_Points.GetCount(); ++i) {
      if (i == index || !this->m_Points[i]->selected) continue;
      if (flags & ImmediateChanges) FireChanged(i);
      else if (i < kChangedCapacity) contact.changedPoints.set(size_t(i));
    }
  }
  // Sends the system pointer back to the anchor (contact 0 only) and takes where it is.
  void SendBack(MGraphEditor& editor, Contact& contact, MVector2DT<int> pointer, bool mouse) {
    if (pointer.x == contact.anchor.x && pointer.y == contact.anchor.y) return;
    if (!mouse) {
      contact.anchor = pointer;
      return;
    }
    contact.anchor = editor.SetCursorPos(contact.anchor, pointer, 0);
  }
  static double Clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }
  static double ClampTo(double v, double lo, double hi) {
    if (v > hi) v = hi;
    if (!(v >= lo)) v = lo;
    return v;
  }
  double VisibleFractionX(MGraphEditor& editor) const {
    return (this->m_Flags & MGraph::kZoomX) ? editor.GetZoomMaxX() - editor.GetZoomMinX() : 1.0;
  }
  double VisibleFractionY(MGraphEditor& editor) const {
    return (this->m_Flags & MGraph::kZoomY) ? editor.GetZoomMaxY() - editor.GetZoomMinY() : 1.0;
  }
  double WidthStep(bool fine) const { return fine ? 0.0005 : 0.005; }

  int LeftPress(MGraphEditor& editor, const MSystemEventParams& params, Contact& contact, MVector2DT<int> pointer,
                bool inside) {
    using E = MSystemEventParams;
    contact.Reset();
    if (!inside) return 0;
    const bool shift = params.m_KeyState & E::kShiftKey;
    const int hit = PointAtPos(editor, pointer);
    contact.pointIndex = hit;
    contact.anchor = pointer;
    if (hit >= 0) {
      Point& point = *this->m_Points[hit];
      SetEdited(hit);
      const bool wasSelected = point.selected;
      if (shift) point.selected = !point.selected;
      else if (!wasSelected) SelectOnly(hit);
      PostItem(onPointPressed, hit);
      FireChanged(hit);
      FireMouseDown(onPointMouseDown, hit, params);
      if (!wasSelected) FireItem(onPointSelected, hit);
      editor.Invalidate();
      return 1;
    }
    const int width = PointWidthAtPos(editor, params.m_Contact, pointer.x, pointer.y, 1);
    if (width >= 0) {
      contact.widthIndex = width;
      SetEdited(width);
      if (!this->m_Points[width]->selected) {
        SelectOnly(width);
        editor.Invalidate();
      }
      FireMouseDown(onWidthMouseDown, width, params);
      return 1;
    }
    const int height = PointHeightAtPos(editor, params.m_Contact, pointer.x, pointer.y, 1);
    if (height >= 0) {
      contact.heightIndex = height;
      SetEdited(height);
      if (!this->m_Points[height]->selected) {
        SelectOnly(height);
        editor.Invalidate();
      }
      FireMouseDown(onHeightMouseDown, height, params);
      return 1;
    }
    bool anyEnabled = false;
    for (int i = 0; i < this->m_Points.GetCount(); ++i) {
      this->m_Points[i]->selected = false;
      anyEnabled = anyEnabled || this->m_Points[i]->enabled;
    }
    const bool modifiers = params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey);
    if ((flags & RectangleSelection) && !modifiers && anyEnabled) {
      contact.selecting = true;
      selectionStart = selectionEnd = ToGraph(pointer);
    }
    editor.Invalidate();
    return 0;
  }

  int Move(MGraphEditor& editor, const MSystemEventParams& params, Contact& contact, MVector2DT<int> pointer) {
    using E = MSystemEventParams;
    const bool ctrl = params.m_KeyState & E::kCommandKey;
    const bool alt = params.m_KeyState & E::kOptionKey;
    const bool shift = params.m_KeyState & E::kShiftKey;
    const bool mouse = params.m_Contact == 0;
    const int count = this->m_Points.GetCount();
    L& points = this->m_Points;
    if (contact.pointIndex >= 0 && contact.pointIndex < count) {
      const int index = contact.pointIndex;
      const int selection = SelectionCount();
      {
        Locker locker(pointLock, 1);
        Point& point = *points[index];
        double dx = 0, dy = 0, dw = 0;
        if (alt && shift && point.HasWidthHandle()) {
          const double x = ClampTo(this->PixelToValueX(pointer.x), points.xMin, points.xMax);
          dx = x - point.x;
          point.x = x;
          // Moving the pointer up widens the band.
          const double amount = double(contact.anchor.y) - pointer.y;
          dw = amount * WidthStep(ctrl);
          point.qRatio = Clamp01(point.qRatio + dw);
          SetWidthListen(true);
        } else {
          SetWidthListen(false);
          // The others of a selection move by the pointer's change, so that one reaching
          // the range's edge stops there while the others go on.
          if (!ctrl) {
            if (!shift) dx = (pointer.x - contact.anchor.x) * ValuesPerPixelX();
            if (!alt) dy = (pointer.y - contact.anchor.y) * ValuesPerPixelY();
          } else {
            if (!shift) dx = (points.xMax - points.xMin) * 0.0005 * VisibleFractionX(editor) * (pointer.x - contact.anchor.x);
            if (!alt) dy = (points.yMax - points.yMin) * 0.0005 * VisibleFractionY(editor) * (contact.anchor.y - pointer.y);
          }
          point.x = ClampTo(point.x + dx, points.xMin, points.xMax);
          point.y = ClampTo(point.y + dy, points.yMin, points.yMax);
        }
        if (selection >= 2) {
          for (int i = 0; i < count; ++i) {
            Point& other = *points[i];
            if (i == index || !other.selected) continue;
            other.x = ClampTo(other.x + dx, points.xMin, points.xMax);
            other.y = ClampTo(other.y + dy, points.yMin, points.yMax);
            other.qRatio = Clamp01(other.qRatio + dw);
          }
        }
        points.Repair();
      }
      ReportChange(contact, index, selection);
      editor.Invalidate();
      if (!ctrl) contact.anchor = pointer;
      else SendBack(editor, contact, pointer, mouse);
      return 1;
    }
    if (contact.widthIndex >= 0 && contact.widthIndex < count) {
      const int index = contact.widthIndex;
      const int selection = SelectionCount();
      {
        Locker locker(pointLock, 1);
        double amount = double(contact.anchor.x) - pointer.x;
        if (contact.reversed) amount = -amount;
        if (flags & WidthSigned) amount = -amount;
        const double step = WidthStep(ctrl);
        Point& point = *points[index];
        point.qRatio = Clamp01(point.qRatio - amount * step);
        if (selection >= 2)
          for (int i = 0; i < count; ++i)
            if (i != index && points[i]->selected) points[i]->qRatio = Clamp01(points[i]->qRatio - amount * step);
        points.Repair();
      }
      ReportChange(contact, index, selection);
      editor.Invalidate();
      SendBack(editor, contact, pointer, mouse);
      return 1;
    }
    if (contact.heightIndex >= 0 && contact.heightIndex < count) {
      const int index = contact.heightIndex;
      const int selection = SelectionCount();
      {
        Locker locker(pointLock, 1);
        double amount = double(contact.anchor.y) - pointer.y;
        if (contact.reversed) amount = -amount;
        const double step = WidthStep(ctrl);
        Point& point = *points[index];
        const double before = point.dynamics.Depth / 48 + 0.5;
        const double after = Clamp01(before - amount * step);
        point.dynamics.Depth = after * 48 - 24;
        if (selection >= 2) {
          for (int i = 0; i < count; ++i) {
            Point& other = *points[i];
            if (i == index || !other.selected) continue;
            other.dynamics.Depth = Clamp01(other.dynamics.Depth / 48 + 0.5 + (after - before)) * 48 - 24;
          }
        }
        points.Repair();
      }
      ReportChange(contact, index, selection);
      editor.Invalidate();
      SendBack(editor, contact, pointer, mouse);
      return 1;
    }
    if (contact.selecting) {
      selectionEnd = ToGraph(pointer);
      const double x0 = std::min(selectionStart.x, selectionEnd.x) - 1e-10;
      const double x1 = std::max(selectionStart.x, selectionEnd.x) + 1e-10;
      const double y0 = std::min(selectionStart.y, selectionEnd.y) - 1e-10;
      const double y1 = std::max(selectionStart.y, selectionEnd.y) + 1e-10;
      for (int i = 0; i < count; ++i) {
        Point& point = *points[i];
        point.selected = point.enabled && point.x >= x0 && point.x <= x1 && point.y >= y0 && point.y <= y1;
      }
      editor.Invalidate();
      contact.anchor = pointer;
      return 1;
    }
    contact.anchor = pointer;
    return 0;
  }

  int LeftRelease(MGraphEditor& editor, Contact& contact) {
    const bool held = contact.Holds();
    if (held) editor.Invalidate();
    const int edited = editedPointTarget ? MRelaxedLoad(*editedPointTarget) : -1;
    bool fired = false;
    const int limit = std::min(this->m_Points.GetCount(), kChangedCapacity);
    for (int i = 0; i < limit; ++i) {
      if (contact.changedPoints.test(size_t(i)) || i == edited) {
        FireChanged(i);
        fired = true;
      }
    }
    SetEdited(-1);
    SetWidthListen(false);
    contact.Reset();
    return held || fired;
  }

  int RightPress(MGraphEditor& editor, Contact& contact, MVector2DT<int> pointer, bool inside) {
    contact.Reset();
    rightPressedPoint = -1;
    if (!inside) return 0;
    int hit = PointAtPos(editor, pointer);
    if (hit < 0) hit = PointWidthAtPos(editor, -1, pointer.x, pointer.y, 1);
    if (hit < 0) hit = PointHeightAtPos(editor, -1, pointer.x, pointer.y, 1);
    rightPressedPoint = hit;
    return hit >= 0;
  }

  int RightRelease(MGraphEditor& editor, MVector2DT<int> pointer, bool inside) {
    if (!inside || rightPressedPoint < 0) return 0;
    const int index = rightPressedPoint;
    if (index >= this->m_Points.GetCount()) return 0;
    if (PointAtPos(editor, pointer) == index) {
      PostItem(onPointMenu, index);
      return 1;
    }
    const bool width = PointWidthAtPos(editor, -1, pointer.x, pointer.y, 1) == index;
    const bool depth = !width && PointHeightAtPos(editor, -1, pointer.x, pointer.y, 1) == index;
    if (!width && !depth) return 1;
    const int selection = SelectionCount();
    {
      Locker locker(pointLock, 1);
      for (int i = 0; i < this->m_Points.GetCount(); ++i) {
        if (i != index && !(selection >= 2 && this->m_Points[i]->selected)) continue;
        if (width) this->m_Points[i]->qRatio = kDefaultWidth;
        else this->m_Points[i]->dynamics.Depth = 0;
      }
      if (depth) this->m_Points.Repair();
    }
    FireChanged(index);
    if (selection >= 2)
      for (int i = 0; i < this->m_Points.GetCount(); ++i)
        if (i != index && this->m_Points[i]->selected) FireChanged(i);
    editor.Invalidate();
    return 1;
  }

  int DoubleClick(MGraphEditor& editor, Contact& contact, MVector2DT<int> pointer, bool inside) {
    contact.Reset();
    if (!inside) return 0;
    L& points = this->m_Points;
    const int hit = PointAtPos(editor, pointer);
    if (hit >= 0) {
      const int selection = SelectionCount();
      {
        Locker locker(pointLock, 1);
        const char state = points[hit]->enabled ? 0 : 1;
        points[hit]->enabled = state;
        if (selection >= 2)
          for (int i = 0; i < points.GetCount(); ++i)
            if (points[i]->selected) points[i]->enabled = state;
      }
      FireItem(onPointEnabled, hit);
      if (selection >= 2) {
        for (int i = 0; i < points.GetCount(); ++i) {
          if (i == hit || !points[i]->selected) continue;
          if (flags & ImmediateChanges) FireChanged(i);
          else if (i < kChangedCapacity) contact.changedPoints.set(size_t(i));
        }
      }
      editor.Invalidate();
      return 1;
    }
    const int width = PointWidthAtPos(editor, -1, pointer.x, pointer.y, 1);
    const int depth = width < 0 ? PointHeightAtPos(editor, -1, pointer.x, pointer.y, 1) : -1;
    if (width >= 0 || depth >= 0) {
      {
        Locker locker(pointLock, 1);
        if (width >= 0) points[width]->qRatio = kDefaultWidth;
        else points[depth]->dynamics.Depth = 0;
      }
      FireChanged(width >= 0 ? width : depth);
      editor.Invalidate();
      return 1;
    }
    if (points.GetCount() == 0) return 0;
    const MVector2DT<double> at = ToGraph(pointer);
    int nearest = -1;
    double best = 0;
    for (int i = 0; i < points.GetCount(); ++i) {
      const Point& point = *points[i];
      if (point.enabled) continue;
      const double d = (point.x - at.x) * (point.x - at.x) + (point.y - at.y) * (point.y - at.y);
      if (nearest < 0 || d < best) nearest = i, best = d;
    }
    if (nearest < 0) return 0;
    {
      Locker locker(pointLock, 1);
      Point& point = *points[nearest];
      point.Clear();
      point.enabled = 1;
      point.x = ClampTo(at.x, points.xMin, points.xMax);
      point.y = ClampTo(at.y, points.yMin, points.yMax);
    }
    contact.pointIndex = nearest;
    contact.anchor = pointer;
    SetEdited(nearest);
    FireItem(onPointEnabled, nearest);
    editor.Invalidate();
    return 1;
  }

  int Wheel(MGraphEditor& editor, const MSystemEventParams& params, Contact& contact, MVector2DT<int> pointer,
            bool inside) {
    using E = MSystemEventParams;
    if ((params.m_KeyState & E::kOptionKey) || !inside) return 0;
    const int hit = PointAtPos(editor, pointer);
    if (hit < 0 || !this->m_Points[hit]->HasWidthHandle()) return 0;
    const int delta = params.m_WheelDelta;
    int notches = delta / E::kWheelNotch;
    if (notches == 0 && delta != 0) notches = delta > 0 ? 1 : -1;
    const int span = Outer() - Inner();
    const double step = (params.m_KeyState & E::kCommandKey) ? 0.0005 : (span > 0 ? 1.0 / span : 0.0);
    const int selection = SelectionCount();
    {
      Locker locker(pointLock, 1);
      const double amount = notches * step;
      for (int i = 0; i < this->m_Points.GetCount(); ++i) {
        Point& point = *this->m_Points[i];
        if (i != hit && !(selection >= 2 && point.selected)) continue;
        point.qRatio = Clamp01(point.qRatio + amount);
      }
      this->m_Points.Repair();
    }
    ReportChange(contact, hit, selection);
    editor.Invalidate();
    return 1;
  }

  double ValuesPerPixelX() const { return this->PixelToValueX(1) - this->PixelToValueX(0); }
  double ValuesPerPixelY() const { return this->PixelToValueY(1) - this->PixelToValueY(0); }

 public:
  // The mouse help of the points, as "controlitem" children of item.
  void GetHelpInfo(MXmlItem& item) override {
    // Each text in parentheses: one element of several literals.
    static const char* const kHelp[] = {
        ("<control>Left mouse button</control> can be used to drag a <i>point</i> or <i>point width</i>. Hold "
         "<control>Ctrl</control> for more precision. Hold <control>Shift</control> to keep the X coordinate "
         "fixed and move just with Y. Hold <control>Alt</control> to keep the Y coordinate fixed and move just "
         "with X. Hold <control>Alt + Shift</control> to control the X coordinate and point width."),
        "<control>Left mouse button double-click</control> enables or disables the point.",
        ("<control>Shift and left mouse button click</control> on a point adds the point to the selection, "
         "which is highlighted by a circle around the point. It then lets you drag and change the parameters "
         "of all points in the selection at once."),
        ("<control>Mouse wheel</control> modifies a <i>point width</i>. Hold <control>Ctrl</control> for more "
         "accuracy."),
    };
    for (const char* text : kHelp) AddHelpItem(item, text);
  }

 protected:
  static void AddHelpItem(MXmlItem& item, const char* text) {
    auto* child = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
    child->m_Value = MVariant(text);
  }
};
