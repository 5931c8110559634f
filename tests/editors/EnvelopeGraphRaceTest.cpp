// The processing side compiles an envelope under its lock while the envelope graph inserts,
// deletes, widens and paints it on the editor's thread. Built with ThreadSanitizer together
// with the graph's and the envelope's own sources, so that any access outside the lock is
// reported; every compile must also see a whole envelope.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "gui/core/MSystemEventParams.h"
#include "kernel/MEvent.h"
#include "styles/MPlainStyle.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

struct GlobalsUp {
  GlobalsUp() { MGlobalsInitialized = 1; }
  ~GlobalsUp() { MGlobalsInitialized = 0; }
};

// Paints into nothing.
struct NullDrawer : MDrawer {
  MColor GetColor(MStdColor::Enum) override { return MColor(255, 255, 255, 255); }
};

TEST(EnvelopeGraphRace, TheProcessingSideCompilesWhileTheGraphEdits) {
  GlobalsUp globals;
  MPlainStyle style;
  MControl window(nullptr, Text("Window"));
  window.m_Style = &style;
  auto* editor = new MGraphEditor(window, Text("Graph"));  // owned by the window
  editor->m_ClientRect = MRectT<int>(0, 0, 400, 200);
  editor->MakePlain();
  MEnvelopeGraph graph;
  editor->AddGraph(graph, 1);
  MLock lock;
  MEnvelope& envelope = graph.GetEnvelope();
  envelope.Lock = &lock;
  {
    MLockerT<1> hold(lock);
    envelope.Add(new MEnvelopeItem(0, 0.2, 0));
    envelope.Add(new MEnvelopeItem(0.5, 0.5, 0));
    envelope.Add(new MEnvelopeItem(1, 0.2, 0));
    envelope.RepairFull();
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
  NullDrawer drawer;
  for (int step = 0; step < 1000; ++step) {
    MSystemEventParams event;
    event.m_X = step % 2 ? 200 : 100, event.m_Y = 100;
    event.m_Kind = E::kLeftDoubleClick;  // inserts on the line, deletes the point it made
    graph.Event(*editor, event);
    event.m_Kind = E::kWheel, event.m_WheelDelta = 120;
    graph.Event(*editor, event);
    graph.Paint(*editor, drawer);
  }
  while (compiles.load() == 0) std::this_thread::yield();
  stop.store(true);
  processing.join();
  EXPECT_EQ(bad.load(), 0);
  editor->RemoveGraph(graph);
  envelope.Lock = nullptr;
}

}  // namespace
