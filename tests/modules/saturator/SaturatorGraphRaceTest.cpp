// The transfer graph paints on the editor's thread while the host's thread runs blocks that
// change the mode and the threshold. Built with ThreadSanitizer together with the module's
// and the stage's sources, so that a read of what the processing side sets up is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SaturatorTestSupport.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "kernel/MModule.h"

using namespace saturator_test;

namespace {

struct PointCounter : MDrawer {
  MRectT<int> GetClipRect() const override { return clip; }
  void SetClipRect(const MRectT<int>& rect) override { clip = rect; }
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams&, const MVector2DT<int>&) override {
    points += polygon.GetCount();
  }
  MColor GetColor(MStdColor::Enum) override { return MColor(255, 255, 255, 255); }
  MRectT<int> clip{0, 0, 1000, 1000};
  long points = 0;
};

struct GlobalsUp {
  GlobalsUp() { MGlobalsInitialized = 1; }
  ~GlobalsUp() { MGlobalsInitialized = 0; }
};

}  // namespace

TEST(SaturatorGraphRace, PaintsWhileBlocksChangeModeAndThreshold) {
  GlobalsUp globals;
  Saturator s;
  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldRight = 100, editor.m_FieldTop = 0, editor.m_FieldBottom = 100;
  s->m_TransferGraph.Zoomed(editor);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    Buffers in = Sine(2, 64, 0.7), out(2, 64);
    for (int i = 0; !stop.load(); ++i) {
      s->m_Threshold.SetParameterProcessing((i % 7) / 7.0);
      SelectMode(*s, i % 10);
      s.Block(in.get(), out.get(), 64);
    }
  });
  PointCounter drawer;
  for (int i = 0; i < 300; ++i) s->m_TransferGraph.Paint(editor, drawer);
  stop = true;
  audio.join();
  EXPECT_EQ(drawer.points, 300L * 101);
}
