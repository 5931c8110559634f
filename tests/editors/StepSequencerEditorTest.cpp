// The step sequencer window: random values and shapes, its presets (with the limits a
// pasted preset meets), the axis labels, Cancel, the controls an oscillator adds, the step
// shape icons and the plain window the envelope menu opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editors/MEnvelopeGraphMenu.h"
#include "editors/MGraphEditor.h"
#include "editors/MStepSequencerEditor.h"
#include "gui/DialogFixture.h"
#include "gui/core/MCaptionButton.h"
#include "gui/values/MControlValue.h"
#include "io/MXmlItem.h"
#include "kernel/MRand.h"
#include "modulation/MOscillator.h"

namespace {

using Text = MStringT<60>;
using Values = MArray<double, 32, 0>;
using Rand = MRandT<MRandBase, unsigned int>;

std::string Str(const Text& text) { return Utf8(text); }

// (position, text) of every label of a renderer.
std::vector<std::pair<double, std::string>> Labels(const MAxisRendererList& renderer) {
  std::vector<std::pair<double, std::string>> out;
  const MList<MAxisRendererList::ListItem>& labels = renderer.GetLabels();
  // Labels without text are kept, so a test can also check the empty one that ends the X axis.
  for (int i = 0; i < labels.GetCount(); ++i) out.emplace_back(labels[i]->m_Value, Str(labels[i]->m_Content.GetText()));
  return out;
}
bool Same(MColor a, MColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The alpha of a pixel (the top byte of its 0xAABBGGRR word).
int Alpha(const MBitmap& bitmap, int x, int y) { return static_cast<int>(bitmap.GetPixel(x, y) >> 24); }

bool HasCaptionButton(MControl& control, const char* id) {
  for (int i = 0; i < control.m_CaptionButtons.GetCount(); ++i)
    if (Str(control.m_CaptionButtons[i]->m_ID) == id) return true;
  return false;
}

// A window over an oscillator's steps (six of them), or a plain one over values of its own.
class StepEditor : public DialogFixture {
 protected:
  // The count is set before the window is built, because the constructor takes it by reference and
  // labels its axis from it. A window already open would live on until the new one is complete,
  // since the assignment destroys it last; a test that opens a second one resets m_Window first.
  MStepSequencerEditor& Open(bool withOscillator) {
    MOscillator& o = m_Oscillator;
    if (withOscillator) {
      o.m_Normal.m_StepItemCount = 6;
      m_Window = std::make_unique<MStepSequencerEditor>(*m_Owner, Text("Steps"), Text("Step sequencer"),
                                                        o.m_Normal.m_StepItemCount, &o.m_EditedNormal.m_Steps, &o,
                                                        nullptr);
    } else {
      m_Window = std::make_unique<MStepSequencerEditor>(*m_Owner, Text("Plain"), Text("Step sequencer"), m_Count,
                                                        &m_Values, nullptr, nullptr);
    }
    return *m_Window;
  }
  // The values come from m_EditedNormal, while the count, the quantisation and the shapes come
  // from m_Normal. Tests must write to the set the editor uses, or their input would go unseen.
  Values& Steps() { return m_Oscillator.m_EditedNormal.m_Steps; }
  MArray<int32_t, 32>& Types() { return m_Oscillator.m_Normal.m_StepTypes; }
  void TearDown() override {
    // The window was given *m_Owner, so it goes before the base class takes the dialog
    // surroundings down.
    m_Window.reset();
    DialogFixture::TearDown();
  }

  MOscillator m_Oscillator;
  int m_Count = 4;
  Values m_Values{};
  std::unique_ptr<MStepSequencerEditor> m_Window;
  MOnClickParams m_Click;
};

// ---- Random values and shapes --------------------------------------------------------------

TEST_F(StepEditor, RandomValuesKeepToTheQuantisationLevelsAndLeaveTheShapes) {
  MStepSequencerEditor& editor = Open(true);
  // Shapes 0 .. 4 in turn make an overwritten shape show; if they were 0 throughout, a reset would
  // pass unnoticed.
  for (int i = 0; i < 32; ++i) Types()[i] = i % 5;
  const MArray<int32_t, 32> shapes = Types();
  std::set<double> seen;
  m_Oscillator.m_Normal.m_StepQuantization = 5;
  // 40 rounds of six steps are 240 draws, so a level missing by chance has vanishing odds if the
  // levels are drawn evenly. The set can compare doubles exactly because the levels -1 + k / 2 are
  // exact in binary.
  for (int round = 0; round < 40; ++round) {
    editor.OnRandomValues(m_Click);
    for (int i = 0; i < 6; ++i) seen.insert(Steps()[i]);
  }
  EXPECT_EQ(seen, (std::set<double>{-1, -0.5, 0, 0.5, 1}));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Types()[i], shapes[i]) << i;

  // "Off": anywhere in -1 .. 1, 1 itself excluded; steps past the count stay.
  m_Oscillator.m_Normal.m_StepQuantization = 1;
  Steps()[6] = 0.25;
  seen.clear();
  for (int round = 0; round < 40; ++round) {
    editor.OnRandomValues(m_Click);
    for (int i = 0; i < 6; ++i) {
      EXPECT_GE(Steps()[i], -1.0);
      EXPECT_LT(Steps()[i], 1.0);
      seen.insert(Steps()[i]);
    }
  }
  EXPECT_GT(seen.size(), 200u) << "spread, not a few levels";
  EXPECT_DOUBLE_EQ(Steps()[6], 0.25);
}

TEST_F(StepEditor, RandomShapesAreTheNextDrawsModulo37AndLeaveTheValues) {
  MStepSequencerEditor& editor = Open(true);
  for (int i = 0; i < 32; ++i) Steps()[i] = i / 64.0;
  const Values values = Steps();
  Rand::Global.Seed(12345);
  // The twin starts from the same seed and predicts the draws. It stays in step only while the
  // editor takes one number per step, in order, and nothing else draws from the global generator
  // between the seeding and the call. The remainder by 37 gives shapes 0 .. 36.
  Rand expected(12345);
  editor.OnRandomTypes(m_Click);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Types()[i], static_cast<int32_t>(expected.Next() % 37)) << i;
  for (int i = 6; i < 32; ++i) EXPECT_EQ(Types()[i], 0) << i;
  for (int i = 0; i < 32; ++i) EXPECT_DOUBLE_EQ(Steps()[i], values[i]) << i;
}

// ---- Presets ---------------------------------------------------------------------------------

TEST_F(StepEditor, APresetHoldsTheCountAllValuesAndOnlyTheShapedSteps) {
  MStepSequencerEditor& editor = Open(true);
  for (int i = 0; i < 32; ++i) Steps()[i] = i / 40.0;
  Types()[2] = 7;
  Types()[10] = 3;  // past the count: not written
  MXmlItem item(Text("Preset"));
  ASSERT_TRUE(editor.SavePreset(item, 0, editor, 1, Text("P")));
  // HasAttribute also selects the attribute that the parameterless GetAttribute then returns, so
  // the two calls must stay together.
  ASSERT_TRUE(item.HasAttribute(MStringAndHashT<24>(Text("Count"))));
  EXPECT_EQ(item.GetAttribute().GetInt32(), 6);
  EXPECT_FALSE(item.HasAttribute(MStringAndHashT<24>(Text("Quantization")))) << "\"Off\" is not written";
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(item.HasAttribute(MStringAndHashT<24>(MXmlStore::ElementKey(Text("Item"), i)))) << i;
  // Step 2 has a shape other than 0 and lies within the count, so it alone gets a key; a shape of
  // 0 is left out and assumed again on loading.
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(item.HasAttribute(MStringAndHashT<24>(MXmlStore::ElementKey(Text("Types"), i))), i == 2) << i;

  m_Oscillator.m_Normal.m_StepQuantization = 8;
  MXmlItem quantised(Text("Preset"));
  ASSERT_TRUE(editor.SavePreset(quantised, 0, editor, 1, Text("P")));
  ASSERT_TRUE(quantised.HasAttribute(MStringAndHashT<24>(Text("Quantization"))));
  EXPECT_EQ(quantised.GetAttribute().GetInt32(), 8);

  // Read back: the quantisation absent is "Off", the shapes absent are 0.
  for (int i = 0; i < 32; ++i) Steps()[i] = 0, Types()[i] = 5;
  m_Oscillator.m_Normal.m_StepItemCount = 3;
  ASSERT_TRUE(editor.LoadPreset(item, nullptr));
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepItemCount, 6);
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepQuantization, 1);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(Steps()[i], i / 40.0, 1e-9) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Types()[i], i == 2 ? 7 : 0) << i;
  EXPECT_EQ(Types()[6], 5) << "steps past the loaded count keep their shapes";
}

TEST_F(StepEditor, LoadingLimitsCountQuantisationAndShapesAndReadsValueSubItems) {
  MStepSequencerEditor& editor = Open(true);
  struct Case {
    // Numbers are given as text, as in a pasted preset. 2147483648 is one more than a signed
    // 32-bit integer holds and must end at the upper limit, not wrap to a negative number.
    const char* count;
    const char* quantization;
    const char* type;
    // The count is held to 2 .. 32 and the quantisation to 1 .. 100. A shape outside 0 .. 36 is
    // not moved to the nearest one but becomes 0: 36 stays, 37 and 99 do not.
    int wantCount, wantQuantization, wantType;
  } cases[] = {
      {"50", "2147483648", "99", 32, 100, 0},  // a pasted 2^31 would ask for that many Y labels
      {"1", "-5", "-3", 2, 1, 0},
      {"12", "100", "36", 12, 100, 36},
      {"5", "0", "37", 5, 1, 0},
  };
  for (const Case& c : cases) {
    MXmlItem item(Text("Preset"));
    item.SetAttribute(MStringAndHashT<24>(Text("Count")), MVariant(Text(c.count)));
    item.SetAttribute(MStringAndHashT<24>(Text("Quantization")), MVariant(Text(c.quantization)));
    item.SetAttribute(MStringAndHashT<24>(Text("Types1")), MVariant(Text(c.type)));
    ASSERT_TRUE(editor.LoadPreset(item, nullptr)) << c.count;
    EXPECT_EQ(m_Oscillator.m_Normal.m_StepItemCount, c.wantCount) << c.count;
    EXPECT_EQ(m_Oscillator.m_Normal.m_StepQuantization, c.wantQuantization) << c.quantization;
    EXPECT_EQ(Types()[1], c.wantType) << c.type;
    const int labels = editor.m_RendererList.GetLabels().GetCount();
    // The list of level labels is attached from a quantisation of 2 upwards. At 1 the number of
    // labels it holds is not checked, since the graph does not use it then.
    EXPECT_EQ(editor.m_GraphEditor->m_YRenderer == &editor.m_RendererList, c.wantQuantization > 1);
    if (c.wantQuantization > 1) {
      EXPECT_EQ(labels, c.wantQuantization);
    }
  }

  // An "Item3" child with "value" is read in place of the attribute.
  MXmlItem item(Text("Preset"));
  item.SetAttribute(MStringAndHashT<24>(Text("Item3")), MVariant(0.25));
  // GetSubItem makes the child here, as the item has none of that name. The attribute 0.25 stays
  // beside it, so -0.5 shows which of the two wins.
  MXmlItem* child = item.GetSubItem(Text("Item3"));
  child->SetAttribute(MStringAndHashT<24>(Text("value")), MVariant(Text("-0.5")));
  ASSERT_TRUE(editor.LoadPreset(item, nullptr));
  EXPECT_DOUBLE_EQ(Steps()[3], -0.5);
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepItemCount, 5) << "no \"Count\": the count stays";
}

// ---- Axes and Cancel -----------------------------------------------------------------------------

TEST_F(StepEditor, AxesFollowCountQuantisationAndBase) {
  MStepSequencerEditor& editor = Open(true);
  MGraphEditor& graph = *editor.m_GraphEditor;
  ASSERT_EQ(graph.m_XRenderer, &editor.m_RendererX);
  std::vector<std::string> x;
  for (const auto& label : Labels(editor.m_RendererX))
    if (!label.second.empty()) x.push_back(label.second);
  EXPECT_EQ(x, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  ASSERT_FALSE(Labels(editor.m_RendererX).empty());
  EXPECT_EQ(Labels(editor.m_RendererX).back(), std::make_pair(1.0, std::string())) << "the last one empty";

  // "Off": percents of -1 .. 1, from 0 with the base on 0 %.
  m_Oscillator.m_Normal.m_StepBaseLowest = false;
  editor.ActualiseAxisRenderer();
  ASSERT_EQ(graph.m_YRenderer, &editor.m_RendererY);
  EXPECT_EQ(Labels(editor.m_RendererY).front(), std::make_pair(0.0, std::string("-100%")));
  EXPECT_EQ(Labels(editor.m_RendererY).back(), std::make_pair(1.0, std::string("100%")));
  EXPECT_DOUBLE_EQ(graph.m_YMin, -1.0);
  // The flag is set by hand because the handler is called with blank parameters; it takes the
  // state from the oscillator. The label positions stay 0 and 1 while the text and m_YMin change,
  // so the lowest value reads 0% instead of -100%.
  m_Oscillator.m_Normal.m_StepBaseLowest = true;
  MOnItemParams<MCaptionButton*> toggled;
  editor.OnStepBaseLowest(toggled);
  EXPECT_EQ(Labels(editor.m_RendererY).front(), std::make_pair(0.0, std::string("0%")));
  EXPECT_EQ(Labels(editor.m_RendererY).back(), std::make_pair(1.0, std::string("100%")));
  EXPECT_DOUBLE_EQ(graph.m_YMin, 0.0);

  // Quantisation 4: "0" .. "3" at thirds; the values stay as they are.
  for (int i = 0; i < 6; ++i) Steps()[i] = 0.3;
  m_Oscillator.m_Normal.m_StepQuantization = 4;
  MOnNotifyParams changed;
  editor.OnQuantizationChange(changed);
  ASSERT_EQ(graph.m_YRenderer, &editor.m_RendererList);
  const auto y = Labels(editor.m_RendererList);
  ASSERT_EQ(y.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(y[i].first, i / 3.0);
    EXPECT_EQ(y[i].second, std::to_string(i));
  }
  EXPECT_EQ(editor.m_Graph.m_Steps, 4) << "the graph snaps to the levels";
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(Steps()[i], 0.3) << i;

  // A new count relabels X.
  m_Oscillator.m_Normal.m_StepItemCount = 3;
  editor.OnCountChange(changed);
  EXPECT_EQ(Labels(editor.m_RendererX).size(), 4u);
}

TEST_F(StepEditor, CancelRestoresCountValuesAndShapesButKeepsTheQuantisation) {
  // Values and shapes to return to must be in place before the window opens, because Cancel brings
  // back what was there then.
  for (int i = 0; i < 32; ++i) Steps()[i] = i / 32.0, Types()[i] = 1;
  MStepSequencerEditor& editor = Open(true);
  Rand::Global.Seed(99);
  editor.OnRandomTypes(m_Click);
  editor.OnRandomValues(m_Click);
  m_Oscillator.m_Normal.m_StepItemCount = 20;
  m_Oscillator.m_Normal.m_StepQuantization = 7;
  int changes = 0;
  struct Count : MEventTarget {
    void On(MOnNotifyParams&) { ++*n; }
    int* n;
  } counter;
  counter.n = &changes;
  // Added after the random edits, so their notifications are not counted and the one expected
  // comes from Cancel.
  editor.m_OnChange.Add(&counter, &Count::On);
  editor.OnCancel(m_Click);
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepItemCount, 6);
  for (int i = 0; i < 32; ++i) {
    EXPECT_DOUBLE_EQ(Steps()[i], i / 32.0) << i;
    EXPECT_EQ(Types()[i], 1) << i;
  }
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepQuantization, 7);
  EXPECT_EQ(m_Oscillator.m_ProcessingNormal.m_Steps[5], Steps()[5]) << "handed to the generator";
  EXPECT_EQ(changes, 1);
}

// ---- Controls and icons ----------------------------------------------------------------------------

TEST_F(StepEditor, OnlyAnOscillatorBringsTheShapesTheBaseTheQuantisationAndTheRandomButtons) {
  // 40 is more than the 32 values the array holds. The window corrects the caller's variable
  // itself, as it works on a reference to it.
  m_Count = 40;
  MStepSequencerEditor& plain = Open(false);
  EXPECT_EQ(m_Count, 32) << "held to 32 and written back";
  EXPECT_NE(plain.FindChild(Text("Count")), nullptr);
  EXPECT_NE(plain.FindChild(Text("graph")), nullptr);
  for (const char* id : {"Types", "Quantization", "RandomValues", "RandomShapes", "Type0"})
    EXPECT_EQ(plain.FindChild(Text(id)), nullptr) << id;
  EXPECT_FALSE(HasCaptionButton(plain, "StepBaseLowest"));
  m_Window.reset();

  MStepSequencerEditor& full = Open(true);
  for (const char* id : {"Types", "Quantization", "RandomValues", "RandomShapes", "Type0", "Type36", "Count"})
    EXPECT_NE(full.FindChild(Text(id)), nullptr) << id;
  EXPECT_TRUE(HasCaptionButton(full, "StepBaseLowest"));
  auto* quantisation = dynamic_cast<MKnob*>(full.FindChild(Text("Quantization")));
  ASSERT_NE(quantisation, nullptr);
  EXPECT_EQ(Str(quantisation->GetValue()->GetText_()), "Off");

  // A shape button selects its shape for the graph; a second click deselects it.
  auto* type = dynamic_cast<MButton*>(full.FindChild(Text("Type9")));
  ASSERT_NE(type, nullptr);
  type->Click(MVector2DT<int>());
  EXPECT_EQ(full.m_Graph.m_CurrentType, 9);
  type->Click(MVector2DT<int>());
  EXPECT_EQ(full.m_Graph.m_CurrentType, -1);
  // Runs what the clicks may have queued while the window and its buttons still exist.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(StepShapeIcons, EachColumnIsFilledUpToTheShapesSample) {
  MOscillator oscillator;  // fills the shape tables
  const MColor shape(40, 80, 20, 255);
  // A dark colour is scaled until its largest channel is 255: 40, 80, 20 times 255 / 80 gives
  // 127.5, 255 and 63.75, cut to 127, 255 and 63. A bright one gets black with its own alpha, and
  // pure black, with no channel to scale, gets white.
  EXPECT_TRUE(Same(MStepSequencerEditor::ContrastColor(shape), MColor(127, 255, 63, 255)));
  EXPECT_TRUE(Same(MStepSequencerEditor::ContrastColor(MColor(200, 10, 10, 90)), MColor(0, 0, 0, 90)));
  EXPECT_TRUE(Same(MStepSequencerEditor::ContrastColor(MColor(0, 0, 0, 255)), MColor(255, 255, 255, 255)));
  for (int t : {1, 5, 20, 36}) {
    MBitmap icon(MVector2DT<int>(32, 32));
    MStepSequencerEditor::DrawShapeIcon(icon, t, shape);
    ASSERT_EQ(icon.GetWidth(), 32);
    ASSERT_EQ(icon.GetHeight(), 32);
    // Height of column i: the table sample 32 * i, held to 0 .. 1 and scaled to 0 .. 31. Clamping
    // the index lets the edge columns ask for a neighbour that does not exist.
    auto w = [t](int i) {
      const int c = std::clamp(i, 0, 31);
      return static_cast<int>(31 * std::clamp<double>(MOscillator::StepSequencerShapes[t][32 * c], 0, 1));
    };
    for (int i = 0; i < 32; ++i) {
      for (int row = 31 - w(i); row <= 31; ++row) EXPECT_GT(Alpha(icon, i, row), 0) << t << " " << i << " " << row;
      // Leaves room for slopes and soft edges: a column must be empty only from two rows above the
      // tallest of itself and its neighbours. With three heights of 10, rows 21 .. 31 are filled,
      // 0 .. 19 are clear and 20 is left open.
      const int clear = 31 - std::max({w(i - 1), w(i), w(i + 1)}) - 2;
      for (int row = 0; row <= clear; ++row) EXPECT_EQ(Alpha(icon, i, row), 0) << t << " " << i << " " << row;
    }
  }
}

TEST_F(StepEditor, TheEnvelopeMenusWindowIsPlainAndSpansTheEnvelopesRange) {
  // Declared before the window, so they are destroyed after it; the window works on them by
  // reference.
  int count = 8;
  Values values{};
  std::unique_ptr<MControl> window(MStepSequencerEditor::CreateEnvelopeWindow(*m_Owner, count, values, 0, 1, 0.5));
  auto* editor = dynamic_cast<MStepSequencerEditor*>(window.get());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->m_Oscillator, nullptr);
  EXPECT_EQ(Utf8(editor->GetID()), "EnvelopeStepSequencerEditor");
  const std::string state = Utf8(editor->GetStateFileName());
  // The folder is left out of the check. Without a slash rfind gives npos, and npos + 1 is 0,
  // which takes the whole string.
  EXPECT_EQ(state.substr(state.rfind('/') + 1), "Window_EnvelopeStepSequencerEditor.winstate");
  EXPECT_EQ(editor->FindChild(Text("Types")), nullptr);
  EXPECT_DOUBLE_EQ(editor->m_Graph.m_Minimum, 0);
  EXPECT_DOUBLE_EQ(editor->m_Graph.m_Maximum, 1);
  EXPECT_DOUBLE_EQ(editor->m_Graph.m_DefaultValue, 0.5);
  EXPECT_EQ(Labels(editor->m_RendererY).front(), std::make_pair(0.0, std::string("0%")));
  EXPECT_EQ(Labels(editor->m_RendererY).back(), std::make_pair(1.0, std::string("100%")));
}

}  // namespace
