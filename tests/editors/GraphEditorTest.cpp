// The graph editor's least parts: graph links, the stored zoom window, label texts, and the
// colour text form they use.
#include <gtest/gtest.h>

#include "editors/MAxisRenderer.h"
#include "editors/MGraphEditor.h"
#include "graphics/MColor.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MLocale.h"

#include <cmath>

namespace {
struct RangeGraph : MGraph {
  int zoomed = 0;
  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = -2, maxX = 3, minY = 10, maxY = 20;
  }
  void Zoomed(MGraphEditor&) override { ++zoomed; }
};

// The compare gives 0 for equal texts, so the result is turned round here to read as a truth
// value.
bool Same(const MStringT<60>& a, const char* b) { return MStringT<60>::CompareStringsCS(a, 0, MStringT<60>(b), 0, 1000) == 0; }
}  // namespace

TEST(Color, TextFormRoundTripsAndReadsBothLengths) {
  EXPECT_TRUE(Same(MColor(255, 128, 0, 255).GetString(), "FF8000FF"));
  EXPECT_TRUE(Same(MColor(255, 255, 255, 128).GetString(), "FFFFFF80"));
  // The word holds red in its lowest byte and alpha in its highest, the reverse of the text order:
  // red 0x80 with alpha 0xFF gives 0xFF000080.
  EXPECT_EQ(MColor(0x80, 0, 0, 0xFF).GetWord(), 0xFF000080u);
  EXPECT_EQ(MColor::FromWord(0xFF783C14u), MColor(0x14, 0x3C, 0x78, 0xFF));
  struct Case {
    const char* text;
    MColor expected;
  } cases[] = {
      {"FF8000FF", MColor(255, 128, 0, 255)},
      {"ff800080", MColor(255, 128, 0, 128)},
      {"FF8000", MColor(255, 128, 0, 255)},    // six digits: opaque
      {"#FF8000", MColor(0, 0, 0, 255)},       // the scan stops at once; seven characters
      {"12x45678", MColor(0, 0, 0, 0x12)},     // eight characters, digits up to the "x"
      {"", MColor(0, 0, 0, 255)},
      {"123456789A", MColor(0x56, 0x78, 0x9A, 255)},  // only the low 32 bits count
  };
  // The digits are read as one hexadecimal number, and the text's length then decides its layout.
  // With eight characters the low byte is alpha, so "12x45678" stops at 0x12 and yields alpha
  // 0x12. With other lengths the low 24 bits are the colour and alpha is 255.
  for (const Case& c : cases) {
    // The odd start values would show through if a parse left a channel unset, even for the empty
    // text.
    MColor color(1, 2, 3, 4);
    color.ParseString(MStringT<60>(c.text));
    EXPECT_EQ(color, c.expected) << c.text;
  }
}

TEST(GraphEditor, GraphsJoinTakeRangesAndLeaveEitherWay) {
  // Declared outside the block, so both graphs outlive the editor and can be asked about it
  // afterwards.
  RangeGraph first, second;
  {
    MGraphEditor editor;
    const int invalidated = editor.GetInvalidateCount();
    editor.AddGraph(first, 1);
    editor.AddGraph(second, 1);  // only the first graph sets the ranges
    EXPECT_EQ(editor.GetGraphCount(), 2);
    EXPECT_EQ(first.GetEditor(), &editor);
    EXPECT_DOUBLE_EQ(editor.m_XMin, -2);
    EXPECT_DOUBLE_EQ(editor.m_YMax, 20);
    // The one call comes from the graph's own joining; adding the second graph does not notify the
    // first again.
    EXPECT_EQ(first.zoomed, 1);
    // Each of the two joins invalidates once. Only the difference is checked, so the starting
    // count does not matter.
    EXPECT_EQ(editor.GetInvalidateCount(), invalidated + 2);
    {
      RangeGraph shortLived;
      editor.AddGraph(shortLived, 0);
      EXPECT_EQ(editor.GetGraphCount(), 3);
    }  // a graph that goes first leaves the list
    EXPECT_EQ(editor.GetGraphCount(), 2);
    EXPECT_EQ(editor.GetGraph(1), &second);
  }  // an editor that goes first lets its graphs go
  EXPECT_EQ(first.GetEditor(), nullptr);
  EXPECT_EQ(second.GetEditor(), nullptr);
}

TEST(GraphEditor, AGraphDeletesTheObjectItOwnsWithItself) {
  struct Counted : MTaggedObject {
    explicit Counted(int& deleted) : m_Deleted(deleted) {}
    ~Counted() override { ++m_Deleted; }
    // A reference to the test's counter, so the deletion can still be read once the object is
    // gone.
    int& m_Deleted;
  };
  int deleted = 0;
  {
    RangeGraph graph;
    EXPECT_EQ(graph.m_OwnedObject, nullptr);
    // The graph takes over this pointer and deletes it in its destructor, so the test must not
    // delete it too.
    graph.m_OwnedObject = new Counted(deleted);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(GraphEditor, ZoomWindowBindsToAStoredState) {
  MGraphEditor editor;
  RangeGraph graph;
  editor.AddGraph(graph, 0);
  MZoomState state;
  state.MinX = 0.25;
  state.MaxX = 0.5;
  editor.SetZoomState(state);
  // One call came from AddGraph and the second from binding the state, which changes the window.
  EXPECT_EQ(graph.zoomed, 2);
  EXPECT_DOUBLE_EQ(editor.GetZoomMinX(), 0.25);
  editor.m_MaxY.Set(0.75);  // edits flow into the state
  EXPECT_DOUBLE_EQ(state.MaxY, 0.75);
}

TEST(ZoomState, DefaultLeavesNothingAndStoredWindowsAreKeptValid) {
  MXmlItem item(MStringT<60>("Settings"));
  MZoomState fresh;
  MXmlStore save(MXmlStore::kSave, &item);
  fresh.Store(save, MStringT<60>("Zoom"));
  EXPECT_EQ(item.GetSubItemCount(), 0);

  // The order is MinX, MaxX, MinY, MaxY, LX, LY. MinY and LY equal their defaults here and are
  // therefore not written, which leaves four attributes.
  MZoomState zoomed{0.1, 0.6, 0.0, 0.9, 1, 0};
  zoomed.Store(save, MStringT<60>("Zoom"));
  MXmlItem* sub = item.GetExistingSubItem(MStringT<60>("Zoom"));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->GetAttributeCount(), 4);  // MinX, MaxX, MaxY, LX
  // Starts from the defaults, which stand for the values that were left out when saving.
  MZoomState loaded;
  MXmlStore load(0, &item);
  loaded.Store(load, MStringT<60>("Zoom"));
  EXPECT_DOUBLE_EQ(loaded.MinX, 0.1);
  EXPECT_DOUBLE_EQ(loaded.MaxX, 0.6);
  EXPECT_DOUBLE_EQ(loaded.MaxY, 0.9);
  EXPECT_EQ(loaded.LX, 1);
  EXPECT_EQ(loaded.LY, 0);

  // Crafted windows: a maximum below the minimum, a start at the end, not-a-number.
  struct Case {
    double minX, maxX, expectedMin, expectedMax;
  } cases[] = {
      {0.5, 0.2, 0.5, 0.5 + 1e-10},
      {1.0, 1.0, 0.9999999999, 1.0},
      {0.2, 7.0, 0.2, 1.0},
      {std::nan(""), std::nan(""), 0.0, 1.0},
  };
  // Both ends are forced into 0 to 1 with at least 1e-10 between them. For 0.5 and 0.2 the maximum
  // rises to just above 0.5; for 1.0 and 1.0 the start drops instead, as the end has no room.
  // Not-a-number falls back to the default 0 and 1.
  for (const Case& c : cases) {
    sub->SetAttribute(MStringAndHashT<24>("MinX"), MVariant(c.minX));
    sub->SetAttribute(MStringAndHashT<24>("MaxX"), MVariant(c.maxX));
    loaded.Store(load, MStringT<60>("Zoom"));
    EXPECT_DOUBLE_EQ(loaded.MinX, c.expectedMin) << c.minX;
    EXPECT_DOUBLE_EQ(loaded.MaxX, c.expectedMax) << c.maxX;
  }
}

TEST(GraphEditor, LabelTexts) {
  MGraphEditor editor;
  EXPECT_TRUE(Same(editor.GetPositionText({0.25, 0.5}), "25.0%\n50.0%"));
  // A plus sign is written for gains above zero, while zero itself has no sign.
  EXPECT_TRUE(Same(MGraphEditor::GainUnitNameCallback(&editor, 3), "+3.00 dB"));
  EXPECT_TRUE(Same(MGraphEditor::GainUnitNameCallback(&editor, -3), "-3.00 dB"));
  EXPECT_TRUE(Same(MGraphEditor::GainUnitNameCallback(&editor, 0), "0.00 dB"));
  // The value is the base-10 logarithm of the frequency: 10 to the power 3 is 1000 Hz.
  EXPECT_TRUE(Same(MGraphEditor::LogFrequencyUnitNameCallback(&editor, 3), "1000 Hz"));
  editor.SetYUnitCallback(MGraphEditor::GainUnitNameCallback);
  // The last line of this text comes from the editor's Y unit callback, so that has to be set
  // first.
  const MStringT<60> readout = MGraphEditor::LogFrequencyWithNotePositionNameCallback(&editor, {3, -6});
  // Built with the same conversions the callback is expected to use, so this checks the order and
  // joining of the parts, not the frequency and note formats.
  MStringT<60> expected = MFREQUENCYTOSTRING(1000);
  expected << "\n" << MFREQUENCYTOSTRINGASNOTEWITHCENTS(1000) << "\n" << "-6.00 dB";
  EXPECT_EQ(MStringT<60>::CompareStrings(readout, 0, expected, 0, 1000), 0);
  editor.SetYUnitCallback(nullptr);  // back to percentages
  EXPECT_TRUE(Same(editor.GetYUnitText(0.005), "0.50%"));
}
