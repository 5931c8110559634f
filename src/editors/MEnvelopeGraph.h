#pragma once
// MEnvelopeGraph: the editable view of one breakpoint curve (MEnvelope) in a graph editor.
// It paints the curve, its points, the curvature handle of each segment and the smoothing
// controller of each point, and turns mouse, wheel and key events into edits: moving
// points or a selection, curvature and smoothing changes, inserting and deleting points,
// drawing a shape freehand and selecting with a rubber band.
//
// The envelope's own lock (MEnvelope::Lock) is the one the processing side takes while it
// compiles the envelope, so the curve may be edited while audio runs: readers (hit tests,
// painting, the pointer shape) hold it with MLockerT<0>, every edit with MLockerT<1>. No
// change event fires and no repaint is asked while it is held; painting holds it only to
// copy the envelope and compile the curve.
//
// Up to 16 input contacts edit at once, chosen by the event's contact number (0 is the
// mouse); events of any other contact number are ignored. Pixel positions are the
// editor's control coordinates; values are the envelope's.
//
// Divisions by a span that can be zero (a vertical segment, a point at its smoothing
// span's end, an empty range) keep the previous value when the divisor is below 1e-12, so
// no NaN reaches the envelope and through it the audio.
//
// Threads: [main-thread] for the graph; the envelope is shared with the processing side
// under its lock.
#include <cstdint>
#include <vector>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "editors/MAxisRenderer.h"
#include "editors/MEnvelopePreset.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MDrawer.h"
#include "graphics/MPolygon.h"
#include "kernel/MArray.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MEnvelopeGraph;

// The base of the envelope graph that supplies the envelope: its value ranges are the
// envelope's. MGraphWithRanges reads them from m_MinX .. m_MaxY, which SyncRanges copies.
class MEnvelopeGraphBase : public MGraph {
 public:
  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = m_Envelope->MinX;
    maxX = m_Envelope->MaxX;
    minY = m_Envelope->MinY;
    maxY = m_Envelope->MaxY;
  }
  // Copies the envelope's ranges into the mapping's range fields.
  void SyncRanges() { GetRange(m_MinX, m_MaxX, m_MinY, m_MaxY); }
  // MGraphWithRanges::Actualise takes them first: the graph follows the envelope's range
  // changes at its next actualisation. Nothing without an envelope.
  void CopyDisplayRanges() {
    if (m_Envelope) SyncRanges();
  }

  // The edited envelope; owned when the graph flags say so (MEnvelopeGraph::kOwnsEnvelope).
  MEnvelope* m_Envelope = nullptr;
  double m_MinX = 0, m_MaxX = 1, m_MinY = 0, m_MaxY = 1;
};

// Presets of the graph are single envelopes (editors/MEnvelopePreset.h).
class MEnvelopeGraph : public MEnvelopePresetBaseT<MGraphWithRanges<MEnvelopeGraphBase>> {
 public:
  static constexpr int kContacts = 16;

  // What a contact drags.
  enum Mode : int32_t {
    kModeSelection = 0,   // rubber-band rectangle
    kModePoint = 1,       // one point
    kModeSelected = 2,    // all selected points
    kModeCurvature = 3,   // the curvature handle of a segment
    kModeLine = 4,        // a segment: both end points move vertically
    kModeSmoothLeft = 5,  // smoothing controller, left side
    kModeSmoothRight = 6,
  };
  // Graph flags (m_GraphFlags).
  enum GraphFlags : uint8_t {
    kOwnsEnvelope = 0x01,
    kAnnounceEachStep = 0x04,  // every drag step fires the item event; else one on release
    kFillArea = 0x10,          // fill the area under the curve down to the baseline
  };
  // The envelope graph's display flags beside the graph flags (read by the owner).
  enum DisplayFlags : uint8_t {
    kFirstDisplay = 0x01,  // the first paint fits the view to the envelope
  };

  // One input contact's drag.
  struct Contact {
    int32_t Index = -1;  // point or segment; -1 idle
    int32_t Mode = kModePoint;
    char Changed = 0;    // an edit not yet announced
    MVector2DT<int> Position;  // the last position, pixels
    char Precise = 0;    // the pointer is held in place for a fine drag
    void Reset() { Index = -1, Mode = kModePoint, Changed = 0, Position = MVector2DT<int>(0, 0), Precise = 0; }
  };
  // The text of a point (hover and line-drag texts); the editor's position text without one.
  using PointTextCallback = MStringT<60> (*)(MEnvelopeGraph& graph, MGraphEditor& editor, const MEnvelopeItem& point);

  // An own empty envelope, compiled; graph flags 0x3e plus ownership.
  MEnvelopeGraph();
  MEnvelopeGraph(const MEnvelopeGraph&) = delete;
  MEnvelopeGraph& operator=(const MEnvelopeGraph&) = delete;
  // Deletes an owned envelope; takes its own lock and unit renderers out of the editor it
  // was shown in.
  ~MEnvelopeGraph() override;

  // ---- Envelope ----------------------------------------------------------------------
  // Deletes an owned envelope and creates a new empty owned one; drags in progress end.
  void CreateEnvelope();
  // Deletes an owned envelope and shows envelope, owned by the graph when owned is set;
  // drags in progress end.
  void SetEnvelope(MEnvelope& envelope, char owned);
  MEnvelope& GetEnvelope() { return *m_Envelope; }
  MEnvelope* GetPresetEnvelope() override { return m_Envelope; }
  MSynchronizer* GetPresetEnvelopeLock() override { return m_Envelope ? m_Envelope->Lock : nullptr; }
  // A whole-envelope change: ExecuteOnChangeEvents(-1).
  void PresetEnvelopeLoaded() override { ExecuteOnChangeEvents(-1); }
  // Steps the change counter (under the write lock) and then fires the item event with the
  // graph as sender and index.
  void ExecuteOnChangeEvents() { ExecuteOnChangeEvents(-1); }
  void ExecuteOnChangeEvents(int index);
  // Records an edit of contact: with kAnnounceEachStep the item event fires now (mode 4:
  // index and index + 1; fewer than two selected: the index; else each selected point),
  // otherwise the counter steps and the contact keeps the edit for its release.
  void SetChanged(Contact& contact);

  // ---- Hit tests: pixels; wide doubles the tolerances (contacts other than the mouse) --
  // The lowest point within 6 pixels on both axes; -1 none.
  int PointAtPos(MGraphEditor& editor, char wide, int x, int y);
  // The first segment whose curvature handle lies within 4 pixels; -1 none.
  int PointCurvatureAtPos(MGraphEditor& editor, char wide, int x, int y);
  // The segment whose curve passes within 2 pixels of y at x; -1 none.
  int LineAtPos(MGraphEditor& editor, char wide, int x, int y);
  // The point whose smoothing controller is at (x, y); leftSide: the point lies right of x.
  int PointWidthAtPos(MGraphEditor& editor, char wide, int x, int y, char& leftSide);
  // The value position of the curvature handle of segment index (under the read lock).
  void GetCurvaturePos(int index, double& x, double& y);
  // The same over an envelope and the computer compiled from it.
  static void GetCurvaturePos(MEnvelope& envelope, MEnvelopeComputer& computer, int index, double& x, double& y);

  // ---- Edits (write lock; then announced and repainted) -------------------------------
  // Inserts a point at the pixel position; dx < 0 drawing rightwards, > 0 leftwards thins
  // the trail; onLine keeps the shape when the pointer is on the curve.
  void PutPoint(MGraphEditor& editor, int contact, int x, int y, int dx, char onLine);
  // Deletes the point under (x, y) unless it is fixed or locked or the envelope holds no
  // more than the minimum count; true when it did. Announces nothing.
  bool DeletePoint(MGraphEditor& editor, int contact, int x, int y);
  // The drawing step over the columns swept from previousX to x.
  void ReplacePoints(MGraphEditor& editor, int contact, int x, int y, int previousX);
  // Deletes the points in the swept columns, fixed and locked ones excepted.
  void DeletePoints(MGraphEditor& editor, int contact, int x, int y, int previousX);
  // Deletes those of items (points of the envelope) that are neither fixed nor locked and
  // announces a whole-envelope change when any went; items ends empty.
  void DeleteItems(MPointerList<MEnvelopeItem, 0>& items);
  // The selected points, or all points when none is selected.
  void GetSelectedItems(MPointerList<MEnvelopeItem, 0>& items);
  // Runs the context menu (MEnvelopeGraphMenu) over items at position.
  void ExecuteMenu(MGraphEditor& editor, const MVector2DT<int>& position, MPointerList<MEnvelopeItem, 0>& items,
                   char offerInsert);

  // ---- MGraph -------------------------------------------------------------------------
  // [main-thread] The curve (and the area with kFillArea); while editable and not in
  // drawing mode also the points, controllers, handles, the rubber band and the mouse's
  // cursor text. Nothing without points.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;
  // [main-thread] Presses, releases, moves, double clicks, the wheel, key releases and the
  // loss of focus; non-zero when handled. Events of contacts outside 0 .. 15 are not.
  int Event(MGraphEditor& editor, const MSystemEventParams& params) override;
  // [main-thread] The mouse's drag pointer, or what a press at position would grab; -1
  // with Alt held.
  int GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor** cursor) override;
  void GetHelpInfo(MXmlItem& item) override;
  // [main-thread] Documents the context menu: unless documentation is switched off
  // (MWindows::EnableDocumentation 2), the menu over GetSelectedItems at (0, 0), offering
  // Insert, is built, documented as a window of its own and destroyed again. Throws what
  // the documentation run throws.
  void ForwardGenerateDoc(MGraphEditor& editor, MDocumentationContext& context) override;
  // The mapping from the envelope's ranges, then UpdateUnits.
  void Zoomed(MGraphEditor& editor) override;
  // Under the editor's lock (this graph's own one when it has none): OverrideUnitsX from 3
  // to 100 makes the X unit renderer count 1 to OverrideUnitsX and installs it, otherwise
  // the editor has no X override; the same for Y.
  void UpdateUnits(MGraphEditor& editor);
  // The envelope through MEnvelope::Store; SaveState reports success.
  bool SaveState(MXmlItem& item) override;
  void LoadState(MXmlItem& item) override;

  // Value and pixel, the envelope's display offset applied; with snap the value is snapped
  // to the editor's grid.
  double PosToX(MGraphEditor& editor, int x, bool snap);
  double PosToY(MGraphEditor& editor, int y, bool snap);
  double XToPixel(double x) const { return ValueToPixelXD(x + m_Envelope->OffsetX); }
  double YToPixel(double y) const { return ValueToPixelYD(y); }

  Contact m_Contacts[kContacts];
  double m_SelectionX0 = 0, m_SelectionY0 = 0, m_SelectionX1 = 0, m_SelectionY1 = 0;  // values
  int32_t m_MinimumPointCount = 0;
  int32_t m_MaximumPointCount = 2147483647;
  PointTextCallback m_PointText = nullptr;
  // The step sequencer's steps for this graph: the count (-1 until first used) and the
  // values; kept for the graph's life, never stored.
  int32_t m_StepCount = -1;
  MArray<double, 32, 0> m_StepValues;
  MEnvelopeComputer m_Computer;  // compiled from the envelope at each paint and when stale
  MLock m_OwnLock;               // lent to an editor without a lock
  MAxisRendererIntegers m_UnitsX, m_UnitsY;
  uint8_t m_GraphFlags = 0x3e;
  uint8_t m_DisplayFlags = kFirstDisplay;

 private:
  // The standard size scaled by the editor's window style.
  static int Scaled(MGraphEditor& editor, int value, bool vertical = false);
  // Compiles the computer from the envelope (caller holds the lock) when it is stale or
  // force is set; false when the envelope cannot be compiled.
  bool RefreshComputer(bool force);
  bool InClient(MGraphEditor& editor, MVector2DT<int> p) const;
  // The text of a point: the callback's, or the editor's text of its pixel position.
  MStringT<60> GetPointText(MGraphEditor& editor, const MEnvelopeItem& point);
  MStringT<60> GetUnitTextPos(MGraphEditor& editor, double px, double py);
  int IndexOf(const MEnvelopeItem* point) const;
  // The pixel columns swept from previous to current.
  void SweptColumns(MGraphEditor& editor, int current, int previous, bool replacing, int& first, int& last);
  // Fires the release announcement of a contact that kept an edit.
  void AnnounceRelease(Contact& contact);

  int LeftPress(MGraphEditor& editor, int k, MVector2DT<int> p, uint8_t keys);
  int PointerMove(MGraphEditor& editor, int k, MVector2DT<int> p, uint8_t keys);
  void DragCurvature(MGraphEditor& editor, Contact& contact, MVector2DT<int> p, bool precise);
  void DragLine(MGraphEditor& editor, Contact& contact, MVector2DT<int> p, bool precise);
  void DragSmoothing(MGraphEditor& editor, Contact& contact, MVector2DT<int> p);
  void DragPoints(MGraphEditor& editor, Contact& contact, MVector2DT<int> p, uint8_t keys);
  int LeftRelease(MGraphEditor& editor, int k, uint8_t keys);
  int RightRelease(MGraphEditor& editor, int k, MVector2DT<int> p, uint8_t keys);
  int DoubleClick(MGraphEditor& editor, int k, MVector2DT<int> p);
  int Wheel(MGraphEditor& editor, int k, MVector2DT<int> p, const MSystemEventParams& params);
  int KeyRelease(MGraphEditor& editor, const MSystemEventParams& params);
  // Editing-enabled hit of a press or a pointer query: the mode and index found (mode -1:
  // nothing). Caller holds the read lock.
  void HitForPress(MGraphEditor& editor, bool wide, MVector2DT<int> p, int& mode, int& index);

  std::vector<int> m_Announce;       // the indices of one announcement
  std::vector<double> m_Columns;     // per-column curve values of a paint
  MDrawer::FloatPolygon m_Polygon;   // the area fill and the curve pieces
  MEnvelope m_PaintCopy;             // the envelope as one paint saw it
};
