// The editors' small links: labels kept in order along an axis, a content made of a text and
// a picture, the custom-shape editor of a shape generator and the mapping of an envelope
// graph onto the editor's field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/MAxisRenderer.h"
#include "editors/MEnvelopeEditor.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MBitmap.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "kernel/MList.h"
#include "modulation/MOscillator.h"

namespace {

std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// Labels at the given positions, inserted in order; returns the indices the inserts gave.
std::vector<int> InsertAll(MList<MAxisRenderer::Item>& list, const std::vector<double>& positions) {
  std::vector<int> indices;
  for (double p : positions) {
    auto* item = new MAxisRenderer::Item();
    item->m_Position = p;
    indices.push_back(MAxisRenderer::InsertSortedByPosition(list, item));
  }
  return indices;
}

}  // namespace

TEST(AxisLabelOrder, InsertionKeepsPositionsAscending) {
  {
    MList<MAxisRenderer::Item> list;
    EXPECT_EQ(InsertAll(list, {0.5, 0.25, 0.75}), (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(list[0]->m_Position, 0.25);
    EXPECT_EQ(list[2]->m_Position, 0.75);
  }
  // Ten labels: the bisection for longer lists (a label at the last one's place is appended,
  // one at the first one's goes first).
  struct Case {
    double position;
    int index;
  };
  for (Case c : {Case{0.35, 4}, Case{1.5, 10}, Case{-1, 0}, Case{0.9, 10}, Case{0.0, 0}, Case{0.45, 5}}) {
    MList<MAxisRenderer::Item> list;
    InsertAll(list, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9});
    EXPECT_EQ(InsertAll(list, {c.position})[0], c.index) << c.position;
    for (int i = 1; i < list.GetCount(); ++i) EXPECT_LE(list[i - 1]->m_Position, list[i]->m_Position + 1e-10);
  }
  // Within 1e-10 a label counts as at the same place: it goes before the one there.
  MList<MAxisRenderer::Item> three;
  InsertAll(three, {0.1, 0.2, 0.3});
  EXPECT_EQ(InsertAll(three, {0.2 + 5e-11})[0], 1);
  EXPECT_EQ(InsertAll(three, {0.2 + 2e-10})[0], 3) << "beyond the tolerance it follows";
}

TEST(Content, TextAndBitmapWithTheSide) {
  MBitmap bitmap;
  char text[8] = "Shape";
  MContent content(static_cast<const char*>(text), bitmap, MSide::Left);
  text[0] = 'X';  // the text was copied
  EXPECT_EQ(Text(content.GetText()), "Shape");
  const MContentData* data = content.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->m_ContentFlags & MContentData::kHasText);
  EXPECT_TRUE(data->m_ContentFlags & MContentData::kHasImage);
  EXPECT_EQ(data->m_ImageKind, MContentData::kBitmap);
  EXPECT_EQ(data->m_Image.m_Object, &bitmap);
  EXPECT_EQ(data->m_TextSide, MSide::Left);
  EXPECT_EQ(content.GetReferenceCount(), 1);
  MContent empty(static_cast<const char*>(nullptr), bitmap, MSide::Top);
  EXPECT_EQ(Text(empty.GetText()), "");
}

TEST(OscillatorEnvelopeEditor, NamesItsWindowAndLabelsLowFrequencyShapesInBeats) {
  MControl parent;
  MOscillator lowFrequency;
  MOscillatorEnvelopeEditor editor(parent, lowFrequency);
  EXPECT_EQ(Text(editor.GetID()), "SignalGenerator_EnvelopeEditor");
  EXPECT_EQ(Text(editor.GetCaption()), "Edit the signal shape");
  EXPECT_EQ(Text(editor.GetPresetManager().m_Name), "MOscillatorCustomShape");
  EXPECT_EQ(&editor.GetGraph().GetEnvelope(), &lowFrequency.m_Normal.m_Envelope);
  MGraphEditor& graphs = *editor.GetGraphEditor();
  EXPECT_EQ(Text(graphs.GetID()), "EnvelopeEditorGraph");
  EXPECT_EQ(graphs.m_XRenderer, &editor.GetMusicalRenderer());
  EXPECT_EQ(graphs.GetXUnitCallback(), &MGraphEditor::NumberUnitNameCallback);
  EXPECT_EQ(graphs.m_XMin, 1.0);
  EXPECT_EQ(graphs.m_XMax, 5.0);
  EXPECT_EQ(graphs.GetGraphCount(), 1);

  MOscillator audioRate;
  audioRate.m_AudioRate = true;
  MOscillatorEnvelopeEditor audio(parent, audioRate);
  MGraphEditor& plain = *audio.GetGraphEditor();
  EXPECT_EQ(plain.m_XRenderer, &audio.GetRendererX()) << "the envelope editor's percent labels";
  EXPECT_EQ(plain.GetXUnitCallback(), &MGraphEditor::PercentsUnitNameCallback);
  EXPECT_EQ(plain.m_XMax, audioRate.m_Normal.m_Envelope.MaxX);
}

TEST(OscillatorEnvelopeEditor, EditsAreAnnouncedAndCancelPutsTheShapeBack) {
  MControl parent;
  MOscillator oscillator;
  MEnvelope& shape = oscillator.m_Normal.m_Envelope;
  const int points = shape.GetCount();
  ASSERT_GT(points, 2);
  MOscillatorEnvelopeEditor editor(parent, oscillator);
  struct Counter : MEventTarget {
    void On(MOnNotifyParams&) { ++changes; }
    int changes = 0;
  } counter;
  editor.m_OnChange.Add(&counter, &Counter::On);
  shape.AddEnvelopePoints(0.5, 0.5);
  ASSERT_EQ(shape.GetCount(), 2);
  // An announced edit reaches the window's listeners.
  shape.OnPointsChange.ExecuteImmediately(MOnItemParams<int>{});
  EXPECT_EQ(counter.changes, 1);
  const int32_t stamp = shape.ChangeStamp;
  MOnClickParams click{};
  editor.OnCancel(click);
  EXPECT_EQ(shape.GetCount(), points);
  EXPECT_NE(shape.ChangeStamp, stamp);
  EXPECT_EQ(counter.changes, 2) << "listeners pick up the restored shape";
}

TEST(EnvelopeGraphMapping, ActualiseMapsTheEnvelopeRangesOntoTheField) {
  MEnvelope envelope;
  envelope.MinX = 0, envelope.MaxX = 2, envelope.MinY = -1, envelope.MaxY = 1;
  MGraphWithRanges<MEnvelopeGraphBase> graph;
  graph.m_Envelope = &envelope;
  graph.m_Flags &= static_cast<uint8_t>(~(MGraph::kZoomX | MGraph::kZoomY));
  MGraphEditor editor;
  MZoomState zoom;
  zoom.MinX = 0.5;
  zoom.MaxX = 1;
  editor.SetZoomState(zoom);
  editor.m_FieldLeft = 10, editor.m_FieldRight = 210, editor.m_FieldTop = 0, editor.m_FieldBottom = 100;
  graph.Actualise(editor);
  EXPECT_EQ(graph.GetActualisedRange()[1], 2.0) << "the envelope's ranges are copied in";
  EXPECT_DOUBLE_EQ(graph.ValueToPixelXD(1), 110);
  EXPECT_DOUBLE_EQ(graph.ValueToPixelYD(0), 50);
  EXPECT_DOUBLE_EQ(graph.ValueToPixelYD(1), 0);
  // Following the editor's horizontal zoom window 0.5 .. 1, x = 1.5 is in the middle.
  graph.m_Flags |= MGraph::kZoomX;
  graph.Actualise(editor);
  EXPECT_DOUBLE_EQ(graph.ValueToPixelXD(1.5), 110);
  EXPECT_DOUBLE_EQ(graph.ValueToPixelYD(0), 50) << "the vertical axis is not zoomed";
  // A range change of the envelope shows at the next actualisation.
  envelope.MaxX = 4;
  graph.Actualise(editor);
  EXPECT_DOUBLE_EQ(graph.ValueToPixelXD(3), 110);
}
