#pragma once
// MGraph: one layer of content in a graph editor: a curve, an envelope, a marker, an image.
// The editor owns the geometry and the zoom and asks each graph, through the virtual
// operations, for its value range and minimal size, to paint, to handle events, to name a
// cursor, to describe itself for help and documentation and to save and load its state.
// Graphs are owned by whoever creates them; an editor only references the graphs added to
// it, and a graph that goes first takes itself out of its editor's list.
//
// MGraph::MOverlayPainter: the child control an editor drawing in software gives an
// overlay graph, so that a frequently changing graph repaints alone.
//
// Threads: [main-thread] throughout; data shared with the audio side is guarded by the
// deriving graph.
#include <cstdint>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MControl.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "presets/MPresetBase.h"

class MCursor;
class MDocumentationContext;
class MDrawer;
class MGraphEditor;
class MSystemEventParams;
class MXmlItem;

class MGraph : public MPresetBase {
 public:
  enum Flags : uint8_t {
    kInteractive = 0x01,  // the editor passes events and cursor queries on
    kVisible = 0x02,      // the editor paints the graph and includes its help
    kOverlay = 0x04,      // gets an own overlay painter when the editor draws in software
    kOnTop = 0x08,        // painted in the editor's second pass
    kNameLabel = 0x10,    // line graphs paint their name
    kZoomX = 0x20,        // the horizontal range follows the editor's zoom
    kZoomY = 0x40,        // the vertical range follows the editor's zoom
  };

  // Paints its graph on a child control of the editor that covers the editor's overlay
  // rectangle; the graph paints in the editor's coordinates as it would inside the editor.
  class MOverlayPainter : public MControl {
   public:
    // A transparent child of editor (type "nobackground", no name) for graph; both borrowed.
    MOverlayPainter(MGraphEditor& editor, MGraph& graph);
    // [main-thread] The graph's Paint through a drawer shifted by minus the overlay
    // rectangle's top-left corner.
    void Paint(MDrawer& drawer) override;

    MGraph* m_Graph;         // borrowed
    MGraphEditor* m_Editor;  // borrowed
  };

  MGraph() = default;
  MGraph(const MGraph&) = delete;
  MGraph& operator=(const MGraph&) = delete;
  // Leaves the editor it names (the last one it was added to) and deletes its overlay
  // painter there, then deletes the owned object.
  ~MGraph() override;

  // The colour the graph paints with. s = the drawer's style colour of m_ColorIndex. With a
  // custom colour (alpha a not 0): its red, green and blue, alpha (trunc(a x m_Alpha within
  // 0 .. 255) + 1) x s.a / 256; without: s with alpha trunc(s.a x m_Alpha within 0 .. 255).
  // An alpha below 2 becomes 1: a graph colour is never fully transparent.
  virtual MColor GetColorValue(MGraphEditor& editor, MDrawer& drawer) const;
  // The graph's value ranges; the first graph added with takeRanges sets the editor's axes.
  virtual void GetRange(double& minX, double& maxX, double& minY, double& maxY) {
    minX = minY = 0;
    maxX = maxY = 1;
  }
  // [main-thread] Paints the graph into the editor's field (nothing here).
  virtual void Paint(MGraphEditor& /*editor*/, MDrawer& /*drawer*/) {}
  // The least field size the graph needs, in pixels; (0, 0) here.
  virtual MVector2DT<int> GetMinClientSize(MGraphEditor& /*editor*/) { return MVector2DT<int>(0, 0); }
  // [main-thread] An event the editor passes on (position in window coordinates); non-zero
  // when handled. 0 here.
  virtual int Event(MGraphEditor& /*editor*/, const MSystemEventParams& /*params*/) { return 0; }
  // The MStdCursor the graph wants at position (control coordinates), or -1 for no opinion.
  virtual int GetCursor(MGraphEditor& /*editor*/, MVector2DT<int> /*position*/, MCursor** /*cursor*/) { return -1; }
  // Fills item with the graph's help ("controlname", "control", "controlitem"); nothing here.
  virtual void GetHelpInfo(MXmlItem& /*item*/) {}
  virtual void PrepareGenerateDoc(MGraphEditor& /*editor*/) {}
  virtual void ForwardGenerateDoc(MGraphEditor& /*editor*/, MDocumentationContext& /*context*/) {}
  // [main-thread] The editor's field or zoom changed (nothing here).
  virtual void Zoomed(MGraphEditor& /*editor*/) {}
  // The graph's view state into item; true when something was stored. Nothing here.
  virtual bool SaveState(MXmlItem& /*item*/) { return false; }
  virtual void LoadState(MXmlItem& /*item*/) {}

  bool IsVisible() const { return (m_Flags & kVisible) != 0; }
  void SetVisible(bool visible) { m_Flags = visible ? (m_Flags | kVisible) : (m_Flags & ~kVisible); }
  bool IsInteractiveAndVisible() const { return (m_Flags & (kInteractive | kVisible)) == (kInteractive | kVisible); }
  MGraphEditor* GetEditor() const { return m_Editor; }

  MOverlayPainter* m_OverlayPainter = nullptr;  // owned by the editor's control tree; null: none
  MGraphEditor* m_Editor = nullptr;  // borrowed: the last editor it was added to (AddGraph)
  int m_ColorIndex = 1;              // the style colour ("shape") used without a custom colour
  MColor m_Color{255, 255, 255, 0};  // used instead of the style colour when its alpha is not 0
  float m_Alpha = 1;                 // multiplies the colour's alpha
  MStringT<60> m_Name;
  // Anything the graph's creator hangs on it (the data a graph paints, a helper of its
  // owner); owned, deleted with the graph. Null: none.
  MTaggedObject* m_OwnedObject = nullptr;
  uint8_t m_Flags = kInteractive | kVisible | kNameLabel | kZoomX | kZoomY;
};
