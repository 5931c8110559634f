// The envelope graph's envelope, hit tests, edits and events; painting, the pointer shape
// and help are in MEnvelopeGraphPaint.cpp.
#include "editors/MEnvelopeGraph.h"

#include <algorithm>
#include <cmath>

#include "editors/MEnvelopeGraphMenu.h"
#include "editors/MGraphEditor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "styles/MStyle.h"

namespace {
using E = MSystemEventParams;
using Item = MEnvelopeItem;

// Standard pixels of the hit tests.
constexpr int kPointDistance = 6, kHandleDistance = 4, kLineDistance = 2, kControllerDistance = 8;
// Standard pixels a drawing or deleting sweep reaches beyond the pointer.
constexpr int kSweepReach = 3;
// Curvature per pixel of a fine drag, and of a plain drag of a handle on the curve.
constexpr double kFineCurvatureStep = 0.0005, kCurvatureStep = 0.005;
// Fraction of the visible span per pixel of a fine point or line drag.
constexpr double kFineMoveStep = 0.0001;
// Width change per wheel notch.
constexpr double kWheelStep = 0.05;
// Rubber-band edges count as inside.
constexpr double kEdge = 1e-10;

// One of the three flags is enough here, unlike in Ungrabbable: a point fixed only in x can still
// be dragged in y, but DeletePoint, DeletePoints, DeleteItems and the thinning in PutPoint leave
// it in place.
bool Pinned(const Item& point) { return point.HasAny(Item::FixedX | Item::FixedY | Item::Locked); }
// A point the pointer cannot grab: locked, or fixed on both axes.
bool Ungrabbable(const Item& point) { return point.HasAny(Item::Locked) || point.Has(Item::FixedX | Item::FixedY); }
// The type of a segment's left point decides, so the index of a handle is the index of the point
// where its segment starts.
bool HasHandle(const Item& point) {
  return (MEnvelopeItemType::GetInfoFlags(point.Type) & (MEnvelopeItemType::UsesCX | MEnvelopeItemType::UsesC)) != 0;
}
// A value that is not a number fails both comparisons and comes back unchanged, so callers that
// may get one test std::isfinite themselves.
double Clamp(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }
}  // namespace

// ---- Envelope ----------------------------------------------------------------------------------------

MEnvelopeGraph::MEnvelopeGraph() {
  m_Flags = kInteractive | kVisible | kNameLabel | kZoomX | kZoomY;
  m_UnitsX.Initialize(0, 10, 1);
  m_UnitsY.Initialize(0, 10, 1);
  CreateEnvelope();
  RefreshComputer(true);
}

// The editor may hold pointers to the unit renderers and the lock, which are members of this
// object. Each is cleared only if it still points here, so one that something else has installed
// since stays.
MEnvelopeGraph::~MEnvelopeGraph() {
  if (MGraphEditor* editor = GetEditor()) {
    if (editor->m_XUnitRenderer == &m_UnitsX) editor->m_XUnitRenderer = nullptr;
    if (editor->m_YUnitRenderer == &m_UnitsY) editor->m_YUnitRenderer = nullptr;
    if (editor->m_PaintLock == &m_OwnLock) editor->m_PaintLock = nullptr;
  }
  if (m_GraphFlags & kOwnsEnvelope) delete m_Envelope;
  m_Envelope = nullptr;
}

void MEnvelopeGraph::CreateEnvelope() {
  if (m_GraphFlags & kOwnsEnvelope) delete m_Envelope;
  m_Envelope = new MEnvelope();
  m_GraphFlags |= kOwnsEnvelope;
  SyncRanges();
  // A drag in progress named points of the envelope that went.
  for (Contact& contact : m_Contacts) contact.Reset();
}

// The contacts hold indices into the old envelope, so they are reset along with the swap.
void MEnvelopeGraph::SetEnvelope(MEnvelope& envelope, char owned) {
  // Passing the current envelope changes only who owns it. Without this early return an owned
  // envelope would be deleted below and then stored again.
  if (&envelope == m_Envelope) {
    m_GraphFlags = owned ? (m_GraphFlags | kOwnsEnvelope) : (m_GraphFlags & ~kOwnsEnvelope);
    return;
  }
  if (m_GraphFlags & kOwnsEnvelope) delete m_Envelope;
  m_Envelope = &envelope;
  m_GraphFlags = owned ? (m_GraphFlags | kOwnsEnvelope) : (m_GraphFlags & ~kOwnsEnvelope);
  SyncRanges();
  for (Contact& contact : m_Contacts) contact.Reset();
}

// The stamp advances under the write lock, but the event runs after the lock is released, so a
// handler can enter the lock itself. Callers pass -1 when no single point describes the change.
void MEnvelopeGraph::ExecuteOnChangeEvents(int index) {
  {
    MLockerT<1> lock(m_Envelope->Lock);
    m_Envelope->AdvanceChangeStamp();
  }
  MOnItemParams<int> params;
  params.m_Sender = this;
  params.m_Item = index;
  m_Envelope->OnPointsChange.ExecuteImmediately(params);
}

// Called after an edit step and outside the caller's own lock block. Without kAnnounceEachStep
// only the stamp advances and the contact is marked, and AnnounceRelease raises one event at the
// end of the gesture; with it, the events go out at once.
void MEnvelopeGraph::SetChanged(Contact& contact) {
  if (!(m_GraphFlags & kAnnounceEachStep)) {
    {
      MLockerT<1> lock(m_Envelope->Lock);
      m_Envelope->AdvanceChangeStamp();
    }
    contact.Changed = 1;
    return;
  }
  // The indices are collected first under a read lock and announced afterwards, because
  // ExecuteOnChangeEvents takes the same lock for writing. A line drag at index 3 announces 3 and
  // 4; a drag with three points selected announces those three.
  m_Announce.clear();
  {
    MLockerT<0> lock(m_Envelope->Lock);
    if (contact.Mode == kModeLine) {
      m_Announce.push_back(contact.Index);
      m_Announce.push_back(contact.Index + 1);
    } else if (m_Envelope->GetSelectedCount() < 2) {
      m_Announce.push_back(contact.Index);
    } else {
      for (int i = 0; i < m_Envelope->GetCount(); ++i)
        if (m_Envelope->Point(i).HasAny(Item::Selected)) m_Announce.push_back(i);
    }
  }
  for (const int index : m_Announce) ExecuteOnChangeEvents(index);
}

// The mark is cleared before the event is raised, so a second release reports nothing. LeftRelease
// has set Index to -1 by then, so the deferred event of a left drag carries -1.
void MEnvelopeGraph::AnnounceRelease(Contact& contact) {
  if (!contact.Changed) return;
  contact.Changed = 0;
  ExecuteOnChangeEvents(contact.Index);
}

// ---- Helpers -----------------------------------------------------------------------------------------

int MEnvelopeGraph::Scaled(MGraphEditor& editor, int value, bool vertical) {
  // Without a style there is nothing to scale by, and the standard pixels are used as they are.
  MStyle* style = editor.GetStyleForWindow();
  if (!style) return value;
  return vertical ? style->ConvertStandardY(value) : style->ConvertStandardX(value);
}

// A failed initialization becomes false instead of an exception, so the hit tests can answer
// "nothing here" and DragLine can skip its step.
bool MEnvelopeGraph::RefreshComputer(bool force) {
  try {
    // The envelope's own lock is held by the caller; Initialize enters it once more.
    m_Computer.Initialize(*m_Envelope, 1, force ? 1 : 0);
    return true;
  } catch (const MException&) {
    return false;
  }
}

// p is relative to the editor; Event has already subtracted the editor's position.
bool MEnvelopeGraph::InClient(MGraphEditor& editor, MVector2DT<int> p) const { return editor.m_ClientRect.Contains(p); }

// The grid works on the fraction of the envelope's range, not on the value. With MinX 20 and MaxX
// 220 the value 70 is the fraction 0.25; if the grid moves that to 0.3, the result is 80. A range
// close to zero skips the snapping and with it the division.
double MEnvelopeGraph::PosToX(MGraphEditor& editor, int x, bool snap) {
  double value = PixelToValueX(x) - m_Envelope->OffsetX;
  const double span = m_Envelope->MaxX - m_Envelope->MinX;
  if (snap && std::fabs(span) >= kMinDivisor)
    value = m_Envelope->MinX + span * editor.SnapToGridX((value - m_Envelope->MinX) / span);
  return value;
}

// Same scheme as PosToX, but there is no offset to subtract on this axis.
double MEnvelopeGraph::PosToY(MGraphEditor& editor, int y, bool snap) {
  double value = PixelToValueY(y);
  const double span = m_Envelope->MaxY - m_Envelope->MinY;
  if (snap && std::fabs(span) >= kMinDivisor)
    value = m_Envelope->MinY + span * editor.SnapToGridY((value - m_Envelope->MinY) / span);
  return value;
}

// Compares addresses, not contents, so a point can be found again after a repair even if its index
// changed, and a pointer to a point that is gone can be looked up without being dereferenced.
// Gives -1 when the point is not in the list.
int MEnvelopeGraph::IndexOf(const MEnvelopeItem* point) const {
  for (int i = 0; i < m_Envelope->GetCount(); ++i)
    if ((*m_Envelope)[i] == point) return i;
  return -1;
}

// With nothing selected the list gets every point, so a command run on it then applies to the
// whole envelope.
void MEnvelopeGraph::GetSelectedItems(MPointerList<MEnvelopeItem, 0>& items) {
  MLockerT<0> lock(m_Envelope->Lock);
  items.Clear(0, 0);
  const bool any = m_Envelope->GetSelectedCount() > 0;
  for (int i = 0; i < m_Envelope->GetCount(); ++i)
    if (!any || m_Envelope->Point(i).HasAny(Item::Selected)) items.Add((*m_Envelope)[i]);
}

// ---- Hit tests ---------------------------------------------------------------------------------------

int MEnvelopeGraph::PointAtPos(MGraphEditor& editor, char wide, int x, int y) {
  MLockerT<0> lock(m_Envelope->Lock);
  const int reach = Scaled(editor, kPointDistance) * (wide ? 2 : 1);
  for (int i = 0; i < m_Envelope->GetCount(); ++i) {
    const Item& point = m_Envelope->Point(i);
    if (std::fabs(XToPixel(point.x) - x) <= reach && std::fabs(YToPixel(point.y) - y) <= reach) return i;
  }
  return -1;
}

// The point at index must have a successor. The caller holds the envelope's lock and has brought
// the computer up to date, since the relative case reads the height from the curve.
void MEnvelopeGraph::GetCurvaturePos(MEnvelope& envelope, MEnvelopeComputer& computer, int index, double& x, double& y) {
  const Item& p = envelope.Point(index);
  const Item& q = envelope.Point(index + 1);
  if (MEnvelopeItemType::GetInfoFlags(p.Type) & MEnvelopeItemType::RelativeCurvature) {
    // For a segment that is almost vertical, one x stands for a whole range of heights, so the
    // handle goes halfway between the two y values instead of being read from the curve.
    if (std::fabs(p.x - q.x) >= 1e-5) {
      x = (p.x + q.x) / 2;
      // Each lookup at a free position in these methods first sets Cursor back to 0; keep that
      // when adding another.
      computer.Cursor = 0;
      y = computer.Get(x);
    } else {
      x = p.x;
      y = (p.y + q.y) / 2;
    }
    return;
  }
  // Maps the curvature -1 .. 1 onto the way from p to q. With p.x 2, q.x 6 and cx 0.5 this is (1.5
  // * 6 + 0.5 * 2) / 2 = 5, three quarters of the way. DragCurvature holds the inverse, so the two
  // must change together.
  x = ((p.cx + 1) * q.x + (1 - p.cx) * p.x) / 2;
  y = ((p.c + 1) * q.y + (1 - p.c) * p.y) / 2;
}

void MEnvelopeGraph::GetCurvaturePos(int index, double& x, double& y) {
  MLockerT<0> lock(m_Envelope->Lock);
  RefreshComputer(false);
  GetCurvaturePos(*m_Envelope, m_Computer, index, x, y);
}

// Returns the index of the segment's left point. The loop stops one short of the last point,
// because GetCurvaturePos reads the point after the one it is given.
int MEnvelopeGraph::PointCurvatureAtPos(MGraphEditor& editor, char wide, int x, int y) {
  MLockerT<0> lock(m_Envelope->Lock);
  const int count = m_Envelope->GetCount();
  if (count < 2 || !RefreshComputer(false)) return -1;
  const int reach = Scaled(editor, kHandleDistance) * (wide ? 2 : 1);
  for (int i = 0; i + 1 < count; ++i) {
    if (!HasHandle(m_Envelope->Point(i))) continue;
    double hx = 0, hy = 0;
    GetCurvaturePos(*m_Envelope, m_Computer, i, hx, hy);
    if (std::fabs(XToPixel(hx) - x) <= reach && std::fabs(YToPixel(hy) - y) <= reach) return i;
  }
  return -1;
}

// Leaves m_Computer refreshed when it finds a line; PutPoint relies on that and reads the curve
// right after a hit.
int MEnvelopeGraph::LineAtPos(MGraphEditor& editor, char wide, int x, int y) {
  MLockerT<0> lock(m_Envelope->Lock);
  const int count = m_Envelope->GetCount();
  if (count < 2 || !RefreshComputer(false)) return -1;
  const double value = PosToX(editor, x, false);
  const int reach = Scaled(editor, kLineDistance, true) * (wide ? 2 : 1);
  m_Computer.Cursor = 0;
  // Only the vertical distance to the curve in the pointer's own column is measured, so on a steep
  // segment the reachable strip is narrower than the reach suggests.
  if (std::fabs(YToPixel(m_Computer.Get(value)) - y) > reach) return -1;
  const int segment = m_Envelope->GetSegmentIndex(value);
  // A segment needs a point at both ends: with 4 points the indices 0 .. 2 pass, and 3 becomes -1.
  // Callers can therefore read index + 1 without a test.
  return segment >= 0 && segment < count - 1 ? segment : -1;
}

// leftSide is written only on a hit. The caller has to test the returned index before using it.
int MEnvelopeGraph::PointWidthAtPos(MGraphEditor& editor, char wide, int x, int y, char& leftSide) {
  MLockerT<0> lock(m_Envelope->Lock);
  const int count = m_Envelope->GetCount();
  if (count < 2) return -1;
  const int reachY = Scaled(editor, kPointDistance, true) * (wide ? 2 : 1);
  const int reachX = Scaled(editor, kControllerDistance) * (wide ? 2 : 1);
  for (int i = 0; i < count; ++i) {
    const Item& point = m_Envelope->Point(i);
    if (std::fabs(YToPixel(point.y) - y) > reachY) continue;
    const double px = XToPixel(point.x);
    double left = 0, right = 0;
    m_Envelope->GetSmoothWidthPosition(i, left, right);
    const double pl = XToPixel(left), pr = XToPixel(right);
    // Either the pointer is close to the point, or it lies anywhere along the smoothing width.
    // With the point at pixel 100, the width from 80 to 130 and a reach of 8, x = 85 hits on the
    // left, 128 on the right, and 70 misses. The min and max keep this right when the axis runs
    // the other way.
    if (std::fabs(px - x) <= reachX || (x >= std::min(pl, pr) && x <= std::max(pl, pr))) {
      // A pointer exactly on the point's column counts as the right side.
      leftSide = px > x ? 1 : 0;
      return i;
    }
  }
  return -1;
}

// The areas overlap, so the order is the priority: point, curvature handle, smoothing width, line.
// What cannot be edited does not block; the search goes on to the next kind. The caller holds the
// envelope's lock, as the index means something only while the list stays the same.
void MEnvelopeGraph::HitForPress(MGraphEditor& editor, bool wide, MVector2DT<int> p, int& mode, int& index) {
  mode = -1;
  index = -1;
  const int point = PointAtPos(editor, wide, p.x, p.y);
  if (point >= 0 && !Ungrabbable(m_Envelope->Point(point))) {
    mode = kModePoint, index = point;
    return;
  }
  const int handle = PointCurvatureAtPos(editor, wide, p.x, p.y);
  if (handle >= 0 && !m_Envelope->Point(handle).HasAny(Item::Locked)) {
    mode = kModeCurvature, index = handle;
    return;
  }
  char leftSide = 0;
  const int controller = PointWidthAtPos(editor, wide, p.x, p.y, leftSide);
  if (controller >= 0 && !m_Envelope->Point(controller).HasAny(Item::Locked)) {
    mode = leftSide ? kModeSmoothLeft : kModeSmoothRight, index = controller;
    return;
  }
  const int line = LineAtPos(editor, wide, p.x, p.y);
  // Dragging a line moves both of its ends, so a locked point at either end rules it out.
  if (line >= 0 && !m_Envelope->Point(line).HasAny(Item::Locked) && !m_Envelope->Point(line + 1).HasAny(Item::Locked)) {
    mode = kModeLine, index = line;
  }
}

// ---- Edits -------------------------------------------------------------------------------------------

void MEnvelopeGraph::PutPoint(MGraphEditor& editor, int k, int x, int y, int dx, char onLine) {
  // dx is the previous pointer column minus the current one, so its sign gives the drawing
  // direction for the thinning below; 0 means a single point and no thinning.
  if (k < 0 || k >= kContacts) return;
  Contact& contact = m_Contacts[k];
  {
    MLockerT<1> lock(m_Envelope->Lock);
    MEnvelope& envelope = *m_Envelope;
    if (envelope.GetCount() >= m_MaximumPointCount) return;
    const double vx = PosToX(editor, x, envelope.SnapToGridX != 0);
    // The new point goes before the first one with a greater x, hence after those with the same x:
    // for 0, 5, 5, 10 and a new 5 the index is 3.
    int insertAt = 0;
    while (insertAt < envelope.GetCount() && !(envelope.Point(insertAt).x > vx)) ++insertAt;
    double vy;
    // Near the curve the new point takes the curve's own height, so it lands on the line and not a
    // pixel or two beside it. Snapping in y has priority over this.
    if (onLine && !envelope.SnapToGridY && LineAtPos(editor, 0, x, y) >= 0) {
      m_Computer.Cursor = 0;
      vy = m_Computer.Get(vx);
    } else {
      vy = PosToY(editor, y, envelope.SnapToGridY != 0);
    }
    auto* point = new Item(vx, vy, 0);
    // Has to come before Insert: at index 0 the list would otherwise hand back the new point
    // itself. The settings come from the left neighbour, or from the former first point when there
    // is none to the left.
    if (envelope.GetCount() > 0) point->CopySettings(envelope.Point(insertAt > 0 ? insertAt - 1 : 0));
    envelope.Insert(insertAt, point);
    envelope.RepairFull();
    // Looked up by address because the repair may have changed the order. If the point is no
    // longer in the list the index is -1, and the block below that reads it is skipped.
    int index = IndexOf(point);
    contact.Mode = kModePoint;
    contact.Index = index;

    // Thinning while drawing: a point that the new one makes redundant (less than half a
    // pixel off the straight line through its neighbours) goes.
    auto offLine = [this](const Item& a, const Item& middle, const Item& b) {
      const double ax = XToPixel(a.x), ay = YToPixel(a.y), bx = XToPixel(b.x), by = YToPixel(b.y);
      // Neighbours in the same pixel column give no usable slope; the huge distance keeps the
      // middle point.
      if (std::fabs(bx - ax) < kMinDivisor) return 1e300;
      const double mx = XToPixel(middle.x);
      // Distance measured vertically in pixels. For a at (10, 50), b at (20, 60) and a middle
      // point at (15, 55.3) the line passes at 55, so the result is 0.3 and the middle point is
      // dropped.
      return std::fabs(YToPixel(middle.y) - (ay + (by - ay) * (mx - ax) / (bx - ax)));
    };
    if (index >= 0) {
      // Negative dx means drawing to the right, so the point drawn just before lies at index - 1,
      // and the one before that is needed for the line.
      if (dx < 0 && index >= 2) {
        const Item& before = envelope.Point(index - 1);
        if (!Pinned(before) && offLine(envelope.Point(index - 2), before, *point) < 0.5) {
          envelope.Delete(index - 1);
          // The deletion was in front of the new point, which moved down by one; in the other
          // direction its index stays.
          --index;
        }
      } else if (dx > 0 && index + 2 < envelope.GetCount()) {
        const Item& after = envelope.Point(index + 1);
        if (!Pinned(after) && offLine(*point, after, envelope.Point(index + 2)) < 0.5) envelope.Delete(index + 1);
      }
      contact.Index = index;
    }
  }
  editor.Invalidate();
  // Outside the lock block, since this may run change handlers.
  SetChanged(contact);
}

// Raises no event itself; the caller does so when this returns true.
bool MEnvelopeGraph::DeletePoint(MGraphEditor& editor, int, int x, int y) {
  {
    MLockerT<1> lock(m_Envelope->Lock);
    if (m_Envelope->GetCount() <= m_MinimumPointCount) return false;
    // The narrow reach is used for every contact, so a point is deleted only when it is hit
    // closely.
    const int index = PointAtPos(editor, 0, x, y);
    if (index < 0 || Pinned(m_Envelope->Point(index))) return false;
    m_Envelope->Delete(index);
    m_Envelope->RepairFull();
  }
  editor.Invalidate();
  return true;
}

void MEnvelopeGraph::SweptColumns(MGraphEditor& editor, int current, int previous, bool replacing, int& first,
                                  int& last) {
  // The previous column is left out, because the last step already covered it and may have put a
  // point there. With a reach of 3, moving from 10 to 20 gives 11 .. 23 and moving from 20 to 10
  // gives 7 .. 19. Standing at 20 gives 17 .. 23 when replacing and 20 .. 23 when deleting.
  const int reach = Scaled(editor, kSweepReach);
  if (previous < current) first = previous + 1, last = current + reach;
  else if (previous > current) first = current - reach, last = previous - 1;
  else first = replacing ? current - reach : current, last = current + reach;
}

void MEnvelopeGraph::DeletePoints(MGraphEditor& editor, int k, int x, int, int previousX) {
  if (k < 0 || k >= kContacts) return;
  int first = 0, last = 0;
  SweptColumns(editor, x, previousX, false, first, last);
  bool deleted = false;
  {
    MLockerT<1> lock(m_Envelope->Lock);
    // Runs from the end, so a deletion does not shift the indices still to be visited.
    for (int i = m_Envelope->GetCount() - 1; i >= 0; --i) {
      const Item& point = m_Envelope->Point(i);
      const double px = XToPixel(point.x);
      if (px < first || px > last || Pinned(point)) continue;
      m_Envelope->Delete(i);
      deleted = true;
    }
    if (deleted) m_Envelope->RepairFull();
  }
  // A sweep over empty columns neither repaints nor marks the contact as changed.
  if (!deleted) return;
  editor.Invalidate();
  SetChanged(m_Contacts[k]);
}

// Freehand drawing. Normally the points in the swept columns are deleted and one new point is put
// at the pointer. With snapping in x, or at pinned points, the existing points stay and only their
// height follows the pointer.
void MEnvelopeGraph::ReplacePoints(MGraphEditor& editor, int k, int x, int y, int previousX) {
  if (k < 0 || k >= kContacts) return;
  int first = 0, last = 0;
  SweptColumns(editor, x, previousX, true, first, last);
  bool stayed = false, room = false;
  {
    MLockerT<1> lock(m_Envelope->Lock);
    MEnvelope& envelope = *m_Envelope;
    const bool snapX = envelope.SnapToGridX != 0;
    if (snapX) {
      // Snapping may move the swept range to other columns, so both ends are snapped too and
      // widened by a pixel; otherwise a point on the grid line could fall just outside because of
      // rounding.
      const double from = std::floor(XToPixel(PosToX(editor, first, true))) - 1;
      const double to = std::ceil(XToPixel(PosToX(editor, last, true))) + 1;
      // Converting a double that is not finite or does not fit into an int is undefined, hence the
      // test and the limits of one billion.
      if (std::isfinite(from) && std::isfinite(to)) {
        first = static_cast<int>(std::min(std::max(from, -1e9), 1e9));
        last = static_cast<int>(std::min(std::max(to, -1e9), 1e9));
      }
    }
    // The smaller and larger pixel are picked explicitly, so the clipping works whichever way the
    // axis runs.
    const double low = std::min(XToPixel(envelope.MinX), XToPixel(envelope.MaxX));
    const double high = std::max(XToPixel(envelope.MinX), XToPixel(envelope.MaxX));
    const double from = std::max<double>(first, low), to = std::min<double>(last, high);
    const double vy = PosToY(editor, y, envelope.SnapToGridY != 0);
    for (int i = envelope.GetCount() - 1; i >= 0; --i) {
      Item& point = envelope.Point(i);
      const double px = XToPixel(point.x);
      if (px < from || px > to) continue;
      if (Pinned(point) || snapX) {
        stayed = true;
        // A point fixed only in x still takes the new height; one that is locked or fixed in y is
        // left alone but counts as having stayed.
        if (!point.HasAny(Item::FixedY | Item::Locked)) point.y = vy;
      } else {
        envelope.Delete(i);
      }
    }
    envelope.RepairFull();
    envelope.DeleteDuplicities();
    room = envelope.GetCount() < m_MaximumPointCount;
  }
  // PutPoint runs after the lock block because it may raise change events. If a point stayed, it
  // already carries the drawn height and no other is added.
  if (!stayed && room) {
    PutPoint(editor, k, x, y, previousX - x, 0);
    // PutPoint has made the contact a drag of the new point. Setting the index back to -1 makes
    // the next PointerMove go on drawing instead of dragging.
    m_Contacts[k].Index = -1;
  }
  SetChanged(m_Contacts[k]);
  editor.Invalidate();
}

void MEnvelopeGraph::DeleteItems(MPointerList<MEnvelopeItem, 0>& items) {
  bool deleted = false;
  {
    MLockerT<1> lock(m_Envelope->Lock);
    for (int i = 0; i < items.GetCount(); ++i) {
      const int index = IndexOf(items[i]);
      // The order of the two tests matters: a pointer that is no longer in the envelope gives a
      // negative index and is not dereferenced.
      if (index < 0 || Pinned(*items[i])) continue;
      m_Envelope->Delete(index);
      deleted = true;
    }
    if (deleted) m_Envelope->RepairFull();
  }
  // Some of the pointers may belong to deleted points now, so the caller gets the list back empty.
  items.Clear(0, 0);
  if (!deleted) return;
  if (MGraphEditor* editor = GetEditor()) editor->Invalidate();
  ExecuteOnChangeEvents(-1);
}

void MEnvelopeGraph::ExecuteMenu(MGraphEditor& editor, const MVector2DT<int>& position,
                                 MPointerList<MEnvelopeItem, 0>& items, char offerInsert) {
  MEnvelopeGraphMenu menu(editor, *this, position, items, offerInsert);
  menu.ExecuteMenu();
}

// Builds the menu as ExecuteMenu does, with the insert entry offered, but has it generate its
// documentation instead of opening it.
void MEnvelopeGraph::ForwardGenerateDoc(MGraphEditor& editor, MDocumentationContext& context) {
  if (MWindows::EnableDocumentation == 2 || !m_Envelope) return;
  MPointerList<MEnvelopeItem, 0> items;
  GetSelectedItems(items);
  MEnvelopeGraphMenu menu(editor, *this, MVector2DT<int>(0, 0), items, 1);
  menu.GenerateDocWindow(context, MStringT<60>(), -1);
}

// ---- Events ------------------------------------------------------------------------------------------

int MEnvelopeGraph::Event(MGraphEditor& editor, const MSystemEventParams& params) {
  if (!m_Envelope) return 0;
  const int k = params.m_Contact;
  // Handled before the contact is checked, because losing the focus ends the gestures of all
  // contacts, whichever one the event names.
  if (params.m_Kind == E::kFocusLost) {
    for (Contact& contact : m_Contacts) contact.Reset();
    return 0;
  }
  if (k < 0 || k >= kContacts) return 0;
  const MVector2DT<int> p = MVector2DT<int>(params.m_X, params.m_Y) - editor.m_TotalPosition;
  const uint8_t keys = params.m_KeyState;
  Contact& contact = m_Contacts[k];
  switch (params.m_Kind) {
    case E::kButtonPress:
      return LeftPress(editor, k, p, keys);
    case E::kPointerMove:
      return PointerMove(editor, k, p, keys);
    case E::kButtonRelease:
      return LeftRelease(editor, k, keys);
    case E::kMiddleButtonUp: {
      // Read before AnnounceRelease, which clears the mark; the return value tells whether this
      // release finished an edit.
      const bool had = contact.Changed != 0;
      AnnounceRelease(contact);
      return had ? 1 : 0;
    }
    case E::kRightButtonDown:
      contact.Reset();
      contact.Position = p;
      // Without the command key the press is not used here; the menu opens when the button is
      // released.
      if (!InClient(editor, p) || !(keys & E::kCommandKey)) return 0;
      DeletePoints(editor, k, p.x, p.y, p.x);
      return 1;
    case E::kRightButtonUp:
      return RightRelease(editor, k, p, keys);
    case E::kMiddleButtonDown:
      if (!InClient(editor, p)) return 0;
      contact.Position = p;
      ReplacePoints(editor, k, p.x, p.y, p.x);
      return 1;
    case E::kLeftDoubleClick:
      return DoubleClick(editor, k, p);
    case E::kWheel:
      return Wheel(editor, k, p, params);
    case E::kKeyUp:
      return KeyRelease(editor, params);
    default:
      return 0;
  }
}

// Decides what the following moves will do. Drawing leaves the contact's index at -1, which
// PointerMove takes as "keep sweeping"; any other press stores a mode and an index to drag.
int MEnvelopeGraph::LeftPress(MGraphEditor& editor, int k, MVector2DT<int> p, uint8_t keys) {
  Contact& contact = m_Contacts[k];
  contact.Reset();
  contact.Position = p;
  if (!InClient(editor, p)) return 0;
  if ((keys & E::kCommandKey) || m_Envelope->DrawingMode) {
    ReplacePoints(editor, k, p.x, p.y, p.x);
    return 1;
  }
  {
    MLockerT<0> read(m_Envelope->Lock);
    int mode = -1, index = -1;
    HitForPress(editor, k != 0, p, mode, index);
    if (mode >= 0) {
      if (mode == kModePoint) {
        const bool selected = m_Envelope->Point(index).HasAny(Item::Selected);
        // Grabbing one of several selected points keeps the selection and moves them together. Any
        // other grabbed point clears it, and only that point moves.
        if (selected && m_Envelope->GetSelectedCount() > 1) {
          mode = kModeSelected;
        } else {
          MLockerT<1> write(m_Envelope->Lock);
          m_Envelope->ClearSelection();
        }
      }
      contact.Mode = mode;
      contact.Index = index;
      return 1;
    }
    // The index 0 names no point here; it only has to differ from -1, so that PointerMove and
    // LeftRelease treat the rubber band as active.
    contact.Mode = kModeSelection;
    contact.Index = 0;
    // The band is kept in envelope values rather than pixels, and unsnapped, so its corners are
    // compared directly with the points on release.
    m_SelectionX0 = m_SelectionX1 = PosToX(editor, p.x, false);
    m_SelectionY0 = m_SelectionY1 = PosToY(editor, p.y, false);
    if (!(keys & E::kShiftKey)) {
      MLockerT<1> write(m_Envelope->Lock);
      m_Envelope->ClearSelection();
    }
  }
  editor.Invalidate();
  return 1;
}

int MEnvelopeGraph::PointerMove(MGraphEditor& editor, int k, MVector2DT<int> p, uint8_t keys) {
  Contact& contact = m_Contacts[k];
  editor.Invalidate();
  const bool left = (keys & E::kLeftButton) != 0, middle = (keys & E::kMiddleButton) != 0,
             right = (keys & E::kRightButton) != 0, ctrl = (keys & E::kCommandKey) != 0,
             shift = (keys & E::kShiftKey) != 0;
  // No drag is active: the move either continues a drawing or deleting sweep or is only hovering.
  // The contact's position is the previous column of the sweep and is updated after each step.
  if (contact.Index == -1) {
    if (middle || (left && (ctrl || m_Envelope->DrawingMode))) {
      ReplacePoints(editor, k, p.x, p.y, contact.Position.x);
    } else if (right && ctrl && !left && !middle) {
      DeletePoints(editor, k, p.x, p.y, contact.Position.x);
    } else {
      return 0;
    }
    contact.Position = p;
    return 1;
  }

  // Cleared before each move; the drag methods set it again when a modifier asks for a fine drag.
  contact.Precise = 0;
  switch (contact.Mode) {
    case kModeSelection:
      m_SelectionX1 = PosToX(editor, p.x, false);
      m_SelectionY1 = PosToY(editor, p.y, false);
      break;
    case kModeCurvature:
      DragCurvature(editor, contact, p, shift || ctrl);
      break;
    case kModeLine:
      DragLine(editor, contact, p, ctrl);
      break;
    case kModeSmoothLeft:
    case kModeSmoothRight:
      DragSmoothing(editor, contact, p);
      break;
    default:
      DragPoints(editor, contact, p, keys);
      break;
  }
  // The rubber band changes no point, so it must not advance the change stamp.
  if (contact.Mode != kModeSelection) SetChanged(contact);

  // A fine drag accumulates relative moves while the pointer is held at its place.
  if (contact.Precise && p != contact.Position) contact.Position = editor.SetCursorPos(contact.Position, p, 0);
  else contact.Position = p;
  return 1;
}

void MEnvelopeGraph::DragCurvature(MGraphEditor& editor, Contact& contact, MVector2DT<int> p, bool precise) {
  MLockerT<1> lock(m_Envelope->Lock);
  MEnvelope& envelope = *m_Envelope;
  const int i = contact.Index;
  if (i < 0 || i + 1 >= envelope.GetCount()) return;
  Item& a = envelope.Point(i);
  const Item& b = envelope.Point(i + 1);
  const uint32_t info = MEnvelopeItemType::GetInfoFlags(a.Type);
  const bool usesCX = (info & MEnvelopeItemType::UsesCX) != 0, usesC = (info & MEnvelopeItemType::UsesC) != 0;
  if (precise || (info & MEnvelopeItemType::RelativeCurvature)) {
    // The change is relative to the last pointer position: 100 pixels change the curvature by 0.5
    // in a plain drag and by 0.05 in a fine one.
    const double step = precise ? kFineCurvatureStep : kCurvatureStep;
    const int vertical = a.y >= b.y ? contact.Position.y - p.y : p.y - contact.Position.y;
    if (usesCX) a.cx = Clamp(a.cx + (contact.Position.x - p.x) * step, -1, 1);
    if (usesC) a.c = Clamp(a.c + vertical * step, -1, 1);
    if (precise) contact.Precise = 1;
  } else {
    const double vx = PosToX(editor, p.x, false), vy = PosToY(editor, p.y, false);
    // Inverse of GetCurvaturePos: with a.x 2, b.x 6 and the pointer at 5, 2 * 3 / 4 - 1 = 0.5. If
    // the ends coincide on an axis, that curvature is left as it was.
    if (usesCX && std::fabs(b.x - a.x) >= kMinDivisor) a.cx = Clamp(2 * (vx - a.x) / (b.x - a.x) - 1, -1, 1);
    if (usesC && std::fabs(b.y - a.y) >= kMinDivisor) a.c = Clamp(2 * (vy - a.y) / (b.y - a.y) - 1, -1, 1);
  }
  // The other selected points take the same curvature values, not the same change, so differences
  // between them are lost.
  if (a.HasAny(Item::Selected) && envelope.GetSelectedCount() > 1) {
    for (int j = 0; j < envelope.GetCount(); ++j) {
      Item& other = envelope.Point(j);
      if (j == i || !other.HasAny(Item::Selected) || other.HasAny(Item::Locked)) continue;
      other.cx = a.cx;
      other.c = a.c;
    }
  }
}

void MEnvelopeGraph::DragLine(MGraphEditor& editor, Contact& contact, MVector2DT<int> p, bool precise) {
  MLockerT<1> lock(m_Envelope->Lock);
  MEnvelope& envelope = *m_Envelope;
  const int i = contact.Index;
  if (i < 0 || i + 1 >= envelope.GetCount()) return;
  double offset;
  if (precise) {
    double span = envelope.MaxY - envelope.MinY;
    // Scaled by the visible part, so a fine drag feels the same at any zoom. With a visible span
    // of 1, 50 pixels up raise the line by 0.005.
    if (m_Flags & kZoomY) span *= editor.GetZoomMaxY() - editor.GetZoomMinY();
    offset = (contact.Position.y - p.y) * kFineMoveStep * span;
    contact.Precise = 1;
  } else {
    // Forced, because the step before has moved the points and the offset must be measured from
    // the curve as it is now.
    if (!RefreshComputer(true)) return;
    const double vx = PosToX(editor, p.x, envelope.SnapToGridX != 0);
    m_Computer.Cursor = 0;
    offset = PosToY(editor, p.y, envelope.SnapToGridY != 0) - m_Computer.Get(vx);
  }
  // Adding an infinite or undefined offset would spoil the points for good, so such a step is
  // dropped.
  if (!std::isfinite(offset)) return;
  // Each end is tested by itself: if one is fixed in y, only the other moves and the line tilts.
  for (const int j : {i, i + 1}) {
    Item& point = envelope.Point(j);
    if (!point.HasAny(Item::FixedY | Item::Locked)) point.y += offset;
  }
  envelope.Repair();
}

void MEnvelopeGraph::DragSmoothing(MGraphEditor& editor, Contact& contact, MVector2DT<int> p) {
  MLockerT<1> lock(m_Envelope->Lock);
  MEnvelope& envelope = *m_Envelope;
  const int i = contact.Index;
  if (i < 0 || i >= envelope.GetCount() || envelope.GetCount() < 2) return;
  Item& point = envelope.Point(i);
  double a = 0, b = 0;
  envelope.GetSmoothWidthExtremes(i, a, b);
  const bool leftSide = contact.Mode == kModeSmoothLeft;
  const double divisor = (leftSide ? a : b) - point.x;
  if (std::fabs(divisor) < kMinDivisor) return;
  // The width is a fraction of the way from the point to its extreme on that side. With the point
  // at 10 and the left extreme at 6, a pointer at 9 gives -1 / -4 = 0.25. Crossing to the other
  // side of the point turns the fraction negative, and it stays at 0.
  const double width = Clamp((PosToX(editor, p.x, false) - point.x) / divisor, 0, 1);
  if (leftSide || point.HasAny(Item::LockSides)) point.SmoothX1 = width;
  if (!leftSide || point.HasAny(Item::LockSides)) point.SmoothX2 = width;
  if (point.HasAny(Item::Selected) && envelope.GetSelectedCount() > 1) {
    for (int j = 0; j < envelope.GetCount(); ++j) {
      Item& other = envelope.Point(j);
      if (j == i || !other.HasAny(Item::Selected) || other.HasAny(Item::Locked)) continue;
      other.SmoothX1 = point.SmoothX1;
      other.SmoothX2 = point.SmoothX2;
    }
  }
}

void MEnvelopeGraph::DragPoints(MGraphEditor& editor, Contact& contact, MVector2DT<int> p, uint8_t keys) {
  MLockerT<1> lock(m_Envelope->Lock);
  MEnvelope& envelope = *m_Envelope;
  const int i = contact.Index;
  if (i < 0 || i >= envelope.GetCount()) return;
  // Held by address, since the repair at the end may change the point's index.
  Item* grabbed = envelope[i];
  if (Ungrabbable(*grabbed)) return;
  const bool all = contact.Mode == kModeSelected;
  auto moves = [&](const Item& point) { return all ? point.HasAny(Item::Selected) : &point == grabbed; };
  auto shift = [&](uint8_t fixedBit, double offset, bool horizontal) {
    for (int j = 0; j < envelope.GetCount(); ++j) {
      Item& point = envelope.Point(j);
      if (!moves(point) || point.HasAny(fixedBit | Item::Locked)) continue;
      (horizontal ? point.x : point.y) += offset;
    }
  };

  if (keys & (E::kShiftKey | E::kCommandKey)) {
    const double width = (editor.GetZoomMaxX() - editor.GetZoomMinX()) * (envelope.MaxX - envelope.MinX);
    const double height = (editor.GetZoomMaxY() - editor.GetZoomMinY()) * (envelope.MaxY - envelope.MinY);
    double dx = (p.x - contact.Position.x) * kFineMoveStep * width;
    double dy = (contact.Position.y - p.y) * kFineMoveStep * height;
    // Only the grabbed point limits the shift: at x 9.5 with MaxX 10, a move of 2 shrinks to 0.5,
    // and the other selected points move by that same 0.5.
    dx = Clamp(grabbed->x + dx, envelope.MinX, envelope.MaxX) - grabbed->x;
    dy = Clamp(grabbed->y + dy, envelope.MinY, envelope.MaxY) - grabbed->y;
    if (!grabbed->HasAny(Item::FixedX) && std::isfinite(dx)) shift(Item::FixedX, dx, true);
    if (!grabbed->HasAny(Item::FixedY) && std::isfinite(dy)) shift(Item::FixedY, dy, false);
    contact.Precise = 1;
  } else {
    // The option key turns snapping on for this drag even when the envelope has it off.
    const bool alt = (keys & E::kOptionKey) != 0;
    const double vx = PosToX(editor, p.x, alt || envelope.SnapToGridX), vy = PosToY(editor, p.y, alt || envelope.SnapToGridY);
    if (!std::isfinite(vx) || !std::isfinite(vy)) return;
    if (!all) {
      if (!grabbed->HasAny(Item::FixedX)) grabbed->x = vx;
      if (!grabbed->HasAny(Item::FixedY)) grabbed->y = vy;
    } else {
      // The offset is worked out once, before the loop changes anything, so the points that move
      // keep their distances to each other.
      shift(Item::FixedX, Clamp(vx, envelope.MinX, envelope.MaxX) - grabbed->x, true);
      shift(Item::FixedY, Clamp(vy, envelope.MinY, envelope.MaxY) - grabbed->y, false);
    }
  }
  envelope.Repair();
  // Keeps the drag on the same point when it has passed a neighbour. If the point is gone, the
  // index becomes -1 and the drag is over.
  contact.Index = IndexOf(grabbed);
}

int MEnvelopeGraph::LeftRelease(MGraphEditor& editor, int k, uint8_t keys) {
  Contact& contact = m_Contacts[k];
  const bool active = contact.Index != -1;
  if (active) {
    if (contact.Mode == kModeSelection) {
      MLockerT<1> lock(m_Envelope->Lock);
      // Shift at the release adds to the selection; without it the band replaces what was
      // selected.
      if (!(keys & E::kShiftKey)) m_Envelope->ClearSelection();
      const double x0 = std::min(m_SelectionX0, m_SelectionX1), x1 = std::max(m_SelectionX0, m_SelectionX1);
      const double y0 = std::min(m_SelectionY0, m_SelectionY1), y1 = std::max(m_SelectionY0, m_SelectionY1);
      // The drag may have gone in any direction, so the corners are stored in ascending order.
      m_SelectionX0 = x0, m_SelectionX1 = x1, m_SelectionY0 = y0, m_SelectionY1 = y1;
      for (int i = 0; i < m_Envelope->GetCount(); ++i) {
        Item& point = m_Envelope->Point(i);
        if (point.x >= x0 - kEdge && point.x <= x1 + kEdge && point.y >= y0 - kEdge && point.y <= y1 + kEdge)
          point.Flags |= Item::Selected;
      }
    }
    contact.Index = -1;
    editor.Invalidate();
  }
  const bool had = contact.Changed != 0;
  AnnounceRelease(contact);
  return active || had ? 1 : 0;
}

int MEnvelopeGraph::RightRelease(MGraphEditor& editor, int k, MVector2DT<int> p, uint8_t keys) {
  Contact& contact = m_Contacts[k];
  const bool had = contact.Changed != 0;
  AnnounceRelease(contact);
  // With a modifier held, the right button was used for a deleting sweep or is not meant for the
  // menu, so none opens.
  if (keys & (E::kShiftKey | E::kCommandKey)) return had ? 1 : 0;
  if (!InClient(editor, p)) return had ? 1 : 0;

  MPointerList<MEnvelopeItem, 0> items;
  char offerInsert = 1;
  if (m_Envelope->DrawingMode) {
    GetSelectedItems(items);
  } else {
    MLockerT<0> read(m_Envelope->Lock);
    int mode = -1, index = -1;
    HitForPress(editor, k != 0, p, mode, index);
    // A press finds a point only when it may be grabbed; the menu also offers itself over
    // locked and fixed points.
    const int point = PointAtPos(editor, k != 0, p.x, p.y);
    if (point >= 0) {
      const Item& hit = m_Envelope->Point(point);
      if (hit.HasAny(Item::Selected) && m_Envelope->GetSelectedCount() > 1) {
        for (int i = 0; i < m_Envelope->GetCount(); ++i)
          if (m_Envelope->Point(i).HasAny(Item::Selected)) items.Add((*m_Envelope)[i]);
      } else {
        items.Add((*m_Envelope)[point]);
      }
      // A point already lies here, so inserting another is not offered.
      offerInsert = 0;
    } else if (mode == kModeCurvature || mode == kModeSmoothLeft || mode == kModeSmoothRight) {
      items.Add((*m_Envelope)[index]);
    } else if (mode == kModeLine) {
      items.Add((*m_Envelope)[index]);
      items.Add((*m_Envelope)[index + 1]);
    } else {
      // GetSelectedItems takes the lock itself, and this branch needs nothing more from the hit
      // test.
      read.Release();
      GetSelectedItems(items);
    }
  }
  // The read lock has been released here, so edits made from the menu can enter it for writing.
  ExecuteMenu(editor, p, items, offerInsert);
  return 1;
}

int MEnvelopeGraph::DoubleClick(MGraphEditor& editor, int k, MVector2DT<int> p) {
  if (!InClient(editor, p)) return 0;
  // The order sets what a double click means: delete the point, else reset a handle, else reset a
  // smoothing width, else insert. A pinned point is not deleted, and the search goes on past it.
  if (DeletePoint(editor, k, p.x, p.y)) {
    ExecuteOnChangeEvents(-1);
    return 1;
  }
  int announce = -1;
  {
    MLockerT<1> lock(m_Envelope->Lock);
    const bool wide = k != 0;
    const int handle = PointCurvatureAtPos(editor, wide, p.x, p.y);
    char leftSide = 0;
    if (handle >= 0 && !m_Envelope->Point(handle).HasAny(Item::Locked)) {
      // Zero is the middle of the range -1 .. 1, so a handle placed by curvature returns to
      // halfway between the two points.
      m_Envelope->Point(handle).cx = 0;
      m_Envelope->Point(handle).c = 0;
      announce = handle;
    } else if (const int controller = PointWidthAtPos(editor, wide, p.x, p.y, leftSide);
               controller >= 0 && !m_Envelope->Point(controller).HasAny(Item::Locked)) {
      m_Envelope->Point(controller).SmoothX1 = 0;
      m_Envelope->Point(controller).SmoothX2 = 0;
      announce = controller;
    } else {
      m_Envelope->ClearSelection();
    }
  }
  if (announce >= 0) {
    ExecuteOnChangeEvents(announce);
    editor.Invalidate();
  } else {
    // PutPoint raises or defers its own change event and leaves the contact on the new point, so
    // moving on with the button held drags it.
    PutPoint(editor, k, p.x, p.y, 0, 1);
  }
  return 1;
}

int MEnvelopeGraph::Wheel(MGraphEditor& editor, int k, MVector2DT<int> p, const MSystemEventParams& params) {
  if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) return 0;
  if (m_Envelope->DrawingMode) return 0;
  char leftSide = 0;
  const int index = PointWidthAtPos(editor, k != 0, p.x, p.y, leftSide);
  if (index < 0) return 0;
  const int amount = params.m_WheelDelta;
  // Whole notches are counted towards zero, so two and a half give 2. A smaller movement, as from
  // a touchpad, counts as one full step in its direction, and zero stays zero.
  const int notches = std::abs(amount) >= E::kWheelNotch ? amount / E::kWheelNotch : (amount > 0) - (amount < 0);
  const double step = kWheelStep * notches;
  int selected = 0;
  {
    MLockerT<1> lock(m_Envelope->Lock);
    selected = m_Envelope->GetSelectedCount();
    const bool all = m_Envelope->Point(index).HasAny(Item::Selected) && selected > 0;
    for (int i = 0; i < m_Envelope->GetCount(); ++i) {
      Item& point = m_Envelope->Point(i);
      // Over a selected point the wheel changes the whole selection, over any other only that
      // point.
      if (all ? !point.HasAny(Item::Selected) : i != index) continue;
      point.SmoothX1 = Clamp(point.SmoothX1 + step, 0, 1);
      // With locked sides the right width copies the left one just updated, so the two stay equal
      // even if they differed before.
      point.SmoothX2 = point.HasAny(Item::LockSides) ? point.SmoothX1 : Clamp(point.SmoothX2 + step, 0, 1);
    }
  }
  ExecuteOnChangeEvents(selected < 2 ? index : -1);
  editor.Invalidate();
  return 1;
}

int MEnvelopeGraph::KeyRelease(MGraphEditor& editor, const MSystemEventParams& params) {
  constexpr int kKeyA = 65, kKeyDelete = 127;
  if (params.m_KeyCode == kKeyA && (params.m_KeyState & E::kCommandKey)) {
    {
      MLockerT<1> lock(m_Envelope->Lock);
      m_Envelope->SelectAll();
    }
    editor.Invalidate();
    return 1;
  }
  if (params.m_KeyCode == kKeyDelete) {
    {
      MLockerT<1> lock(m_Envelope->Lock);
      // An unused delete key returns 0, and no event is raised for it.
      if (m_Envelope->GetSelectedCount() < 1) return 0;
      m_Envelope->DeleteSelection();
      m_Envelope->RepairFull();
    }
    ExecuteOnChangeEvents(-1);
    editor.Invalidate();
    return 1;
  }
  return 0;
}

// ---- Units and state ---------------------------------------------------------------------------------

void MEnvelopeGraph::Zoomed(MGraphEditor& editor) {
  // The ranges come first, so that the later two calls work with the envelope's current limits.
  SyncRanges();
  Actualise(editor);
  UpdateUnits(editor);
}

void MEnvelopeGraph::UpdateUnits(MGraphEditor& editor) {
  // An editor without a paint lock borrows this graph's own; the destructor takes it back.
  if (!editor.m_PaintLock) editor.m_PaintLock = &m_OwnLock;
  MLockerT<1> lock(editor.m_PaintLock);
  auto update = [](MAxisRendererIntegers& renderer, int units, MAxisRenderer*& slot) {
    // Both limits are included: 12 units install a renderer from 1 to 12, while 2 or 101 remove
    // the override so that the axis has no renderer from here.
    if (units >= 3 && units <= 100) {
      renderer.Initialize(1, units, 1);
      slot = &renderer;
    } else {
      slot = nullptr;
    }
  };
  update(m_UnitsX, m_Envelope->OverrideUnitsX, editor.m_XUnitRenderer);
  update(m_UnitsY, m_Envelope->OverrideUnitsY, editor.m_YUnitRenderer);
}

bool MEnvelopeGraph::SaveState(MXmlItem& item) {
  MXmlStore store(MXmlStore::kSave, &item);
  m_Envelope->Store(store, 0);
  return true;
}

void MEnvelopeGraph::LoadState(MXmlItem& item) {
  MXmlStore store(0, &item);
  m_Envelope->Store(store, 1);
  // The stored envelope may bring other limits than the one it replaces, so the graph takes them
  // over after loading.
  SyncRanges();
}
