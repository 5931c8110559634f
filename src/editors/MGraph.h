#pragma once
// MGraph: one layer of content in a graph editor: a curve, an envelope, a marker, an image.
// The editor owns the geometry and the zoom and asks each graph, through the virtual
// operations, for its value range, to paint and to follow a zoom change. Graphs are owned by
// whoever creates them; an editor only references the graphs added to it, and a graph that
// goes first takes itself out of its editor's list.
//
// What is here so far: the fields other code sets (editor, colours, alpha, name, flags) and
// the range, painting and zoom hooks. Events, cursors, help and stored state come with the
// graph editor's interaction.
//
// Threads: [main-thread] throughout; data shared with the audio side is guarded by the
// deriving graph.
#include <cstdint>

#include "graphics/MColor.h"
#include "kernel/MString.h"
#include "presets/MPresetBase.h"

class MDrawer;
class MGraphEditor;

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

  MGraph() = default;
  // Leaves the editor it names (the last one it was added to).
  ~MGraph() override;

  // The graph's value ranges; the first graph added with takeRanges sets the editor's axes.
  virtual void GetRange(double& minX, double& maxX, double& minY, double& maxY) {
    minX = minY = 0;
    maxX = maxY = 1;
  }
  // [main-thread] Paints the graph into the editor's field (nothing here).
  virtual void Paint(MGraphEditor& /*editor*/, MDrawer& /*drawer*/) {}
  // [main-thread] The editor's field or zoom changed (nothing here).
  virtual void Zoomed(MGraphEditor& /*editor*/) {}

  // The colour the graph paints with: its own colour when that has an alpha, else the
  // graph's standard colour (opaque white until styles supply their colour list), the
  // alpha multiplied by m_Alpha.
  MColor GetColorValue(MGraphEditor& /*editor*/, MDrawer& /*drawer*/) const {
    MColor colour = m_Color.a != 0 ? m_Color : MColor(255, 255, 255, 255);
    const float alpha = static_cast<float>(colour.a) * m_Alpha;
    colour.a = static_cast<uint8_t>(alpha <= 0 ? 0 : alpha >= 255 ? 255 : alpha + 0.5f);
    return colour;
  }

  bool IsVisible() const { return (m_Flags & kVisible) != 0; }
  void SetVisible(bool visible) { m_Flags = visible ? (m_Flags | kVisible) : (m_Flags & ~kVisible); }
  MGraphEditor* GetEditor() const { return m_Editor; }

  MGraphEditor* m_Editor = nullptr;  // borrowed: the last editor it was added to (AddGraph)
  int m_ColorIndex = 1;              // the style colour ("shape") used without a custom colour
  MColor m_Color{255, 255, 255, 0};  // used instead of the style colour when its alpha is not 0
  float m_Alpha = 1;                 // multiplies the colour's alpha
  MStringT<60> m_Name;
  uint8_t m_Flags = kInteractive | kVisible | kNameLabel | kZoomX | kZoomY;
};
