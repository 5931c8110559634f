// The processing side compiles an envelope under its lock while the editor window loads
// presets into it, draws previews of them, clears points from the context menu and puts
// the shape back with Cancel. Built with ThreadSanitizer together with the preset, menu and
// editor sources, so that any access outside the lock is reported; every compile must
// also see a whole envelope.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "editors/MEnvelopeEditor.h"
#include "editors/MEnvelopeGraphMenuResult.h"
#include "gui/core/MContent.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"
#include "kernel/MGlobals.h"
#include "styles/MPlainStyle.h"

namespace {

using Text = MStringT<60>;

struct GlobalsUp {
  GlobalsUp() { MGlobalsInitialized = 1; }
  ~GlobalsUp() { MGlobalsInitialized = 0; }
};

TEST(EnvelopeEditorRace, TheProcessingSideCompilesWhilePresetsLoadAndCancelRestores) {
  GlobalsUp globals;
  MPlainStyle style;
  MControl parent(nullptr, Text("Parent"));
  parent.m_Style = &style;
  MLock lock;
  MEnvelope envelope;
  envelope.Lock = &lock;
  {
    MLockerT<1> hold(lock);
    envelope.Add(new MEnvelopeItem(0, 0.2, 0));
    envelope.Add(new MEnvelopeItem(0.5, 0.5, 0));
    envelope.Add(new MEnvelopeItem(1, 0.2, 0));
    envelope.RepairFull();
  }
  // Two presets: four points, and the rising line.
  MXmlItem many(Text("preset")), line(Text("preset"));
  {
    MEnvelopeGraph source;
    MEnvelope& shape = source.GetEnvelope();
    for (int i = 0; i < 4; ++i) shape.Add(new MEnvelopeItem(i / 3.0, (i % 2) ? 0.9 : 0.1, 0));
    ASSERT_TRUE(source.SavePreset(many, 0, parent, 1, Text()));
    shape.AddEnvelopePoints(0, 1);
    ASSERT_TRUE(source.SavePreset(line, 0, parent, 1, Text()));
  }

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, compiles{0};
  std::thread processing([&] {
    MEnvelopeComputer computer;
    while (!stop.load()) {
      computer.Initialize(envelope, 1, 1);
      const double value = computer.Get(0.5);
      if (!(value >= 0 && value <= 1)) bad.fetch_add(1);
      compiles.fetch_add(1);
    }
  });
  {
    MEnvelopeEditor editor(parent, Text("Editor"), Text("Edit"), envelope);
    MEnvelopeGraph& graph = editor.GetGraph();
    MContent preview;
    for (int step = 0; step < 300; ++step) {
      graph.LoadPreset(step % 2 ? line : many, &editor);
      graph.GetPresetContent(many, preview, editor);
      MPointerList<MEnvelopeItem, 0> points;
      graph.GetSelectedItems(points);
      MEnvelopeGraphMenuResult::Apply(MEnvelopeGraphMenuResult::kClearPoints, *editor.GetGraphEditor(), graph,
                                      MVector2DT<int>(), points);
      MOnClickParams click{};
      editor.OnCancel(click);
    }
  }
  while (compiles.load() == 0) std::this_thread::yield();
  stop.store(true);
  processing.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(envelope.GetCount(), 3) << "Cancel put the first shape back";
  envelope.Lock = nullptr;
}

}  // namespace
