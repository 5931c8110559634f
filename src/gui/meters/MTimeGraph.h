#pragma once
// MMeters::MTimeGraph: the recent history of a meter source, one value per pixel column, as
// the meters' time-graph display shows it in a graph editor; stores its visibility, alpha
// and colour. Its forms:
//   MTimeGraphSingle     one curve: the source's history
//   MTimeGraphInterval   a band between two histories (the lowest and highest values)
// Beside them, the pieces of the shared time-graph display:
//   MMeters::TimeGraphPosGraphType   the sweep marker of a static time graph
//   MLineGraphHorizontaldBLR1        a guide line at a decibel value on -80 .. 0 dB
//
// Threads: [main-thread], as MMeterBase.
#include "editors/MArrayGraph.h"
#include "editors/MLineGraph.h"
#include "graphics/MColor.h"
#include "gui/meters/MMeterBase.h"

class MGraphEditor;

class MMeters::MTimeGraph : public MMeterBase {
 public:
  explicit MTimeGraph(const MStringT<60>& name = MStringT<60>()) : MMeterBase(name) {}

  // The source's history back to the rest value.
  void Reset() override;
  // Both directions: "Visible" (int8), "Alpha" (float) and, when the colour is adjustable,
  // "Color" (RRGGBBAA text); each written only when it differs from its default and read
  // as the default when missing.
  void Store(MXmlStore& store) override;
  // [main-thread] Binds the graph to its histories and adds it to editor (null: only binds).
  virtual void CreateTimeGraphs(MGraphEditor* editor) = 0;
  // [main-thread] The source prepares width pixels of history.
  virtual void PreparePainting(int width);
  // [main-thread] The GUI timer's refresh; the history is read when painting.
  virtual void Update() {}
  // The visible flag, alpha and colour back to their defaults.
  void RestoreDefaults();
  // [main-thread] Copies the settings into graph. With the meters disabled only the graph
  // is hidden. The colour is adapted to the meters' colour control: its largest component b
  // gives the target t = b on a light background (b >= 128), else min(m, 128) with m the
  // colour's largest component; the components are scaled by t / m (all t when m is 0).
  void SetGraphVisualProperties(MArrayGraphFromListWithCopyT<float>& graph);

  MColor m_Color;
  MColor m_DefaultColor;
  bool m_ColorAdjustable = true;
  float m_Alpha = 0.5f;
  float m_DefaultAlpha = 0.5f;
  float m_FillAlpha = 0.5f;
  float m_LineAlpha = 1.0f;
  int32_t m_LineWidth = 1;
  int32_t m_MarkerSize = 0;
};

class MMeters::MTimeGraphSingle : public MTimeGraph {
 public:
  using MTimeGraph::MTimeGraph;

  void InitializeGUI() override { SetGraphVisualProperties(m_Graph); }
  void CreateTimeGraphs(MGraphEditor* editor) override;
  // The source's history for width pixels, copied oldest first into the graph.
  void PreparePainting(int width) override;

  MArrayGraphFromListWithCopyT<float> m_Graph;
  MStaticList<float> m_History;
  int m_HistoryStart = 0;
};

class MMeters::MTimeGraphInterval : public MTimeGraph {
 public:
  using MTimeGraph::MTimeGraph;

  void InitializeGUI() override { SetGraphVisualProperties(m_Graph); }
  // The low history is the graph's first curve, the high history its second; the graph
  // fills between them.
  void CreateTimeGraphs(MGraphEditor* editor) override;
  // Both histories for width pixels (the source's channel 0 low, channel 1 high), each
  // copied oldest first from its own start position.
  void PreparePainting(int width) override;

  MArrayGraphFromListWithCopyT<float> m_Graph;
  MStaticList<float> m_Low;
  MStaticList<float> m_High;
  int m_LowStart = 0;
  int m_HighStart = 0;
};

// Marks where a static time graph writes next: a gradient ConvertStandardX(5) pixels wide
// that ends at the marker column, fading out to the left.
class MMeters::TimeGraphPosGraphType : public MGraph {
 public:
  TimeGraphPosGraphType() = default;
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;
  // The marker at ring element position (the static position the sources record) of a
  // ring of length values painted across areaWidth pixel columns, where the time graph
  // paints that element (a ring longer than the area shows one value per column). Nothing
  // changes without a ring or an area; a position outside the ring is held to its ends.
  void SetPosition(int position, int length, int areaWidth);

  // The marker's pixel column, counted from the left edge of the editor's graph area.
  int32_t m_Position = 0;
};

// A guide line at a decibel value: -80 dB at the bottom of the graph, 0 dB at the top.
class MLineGraphHorizontaldBLR1 : public MLineGraphHorizontal {
 public:
  double PutValueInto01(double decibels) override { return 1 + decibels * 0.0125; }
  double GetValueFrom01(double position) override { return 80 * position - 80; }
};
