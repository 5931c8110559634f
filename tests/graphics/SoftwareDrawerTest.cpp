// The software drawer's core: its target, clip, scoped clips, and the road of every
// painting operation (targets it refuses, the mode switch, the entry guard).
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"

// Tests what stands between a caller and the pixel loops of the software drawer: the target, the
// clip, and the entry points Paint and PaintFrom. The later tests pass a small body in place of a
// real primitive, to see how often it runs, with which functor, and what happens when it throws.
// The fixture installs an observer that collects fatal messages in a global list, and puts the old
// observer back afterwards.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Rect = MRectT<int>;

// Global because the observer is a plain function and cannot reach the fixture object.
std::vector<std::string> gFatalTexts;
void RecordFatal(const MStringT<60>& text) { gFatalTexts.push_back(Utf8(text)); }

class SoftwareDrawer : public testing::Test {
 protected:
  void SetUp() override {
    // The list outlives each test, so a message left by an earlier one would break the checks that
    // expect it to be empty.
    gFatalTexts.clear();
    m_OldObserver = MSetFatalExceptionObserver(&RecordFatal);
  }
  // Runs even when an ASSERT has ended the test early, so the observer does not stay installed for
  // later tests.
  void TearDown() override { MSetFatalExceptionObserver(m_OldObserver); }
  MFatalExceptionObserver m_OldObserver = nullptr;
};

TEST_F(SoftwareDrawer, ClipIsTheTargetsLimitedToTheImage) {
  MBitmap target({64, 32});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  EXPECT_EQ(drawer.GetWidth(), 64);
  EXPECT_EQ(drawer.GetHeight(), 32);
  EXPECT_EQ(drawer.GetClipRect(), Rect(0, 0, 63, 31));
  // Right and bottom are inclusive, so the image ends at (63, 31). Left 20 and bottom 30 fit and
  // stay, top -3 becomes 0 and right 500 becomes 63.
  drawer.SetClipRect(Rect(20, -3, 500, 30));
  EXPECT_EQ(drawer.GetClipRect(), Rect(20, 0, 63, 30));
  EXPECT_EQ(target.GetClipRect(), Rect(20, 0, 63, 30)) << "the clip lives in the target";
  // This lies wholly left of the previous clip, which began at column 20, so intersecting the two
  // would leave nothing.
  drawer.SetClipRect(Rect(1, 1, 2, 2));
  EXPECT_EQ(drawer.GetClipRect(), Rect(1, 1, 2, 2)) << "a new clip replaces the old one";
}

TEST_F(SoftwareDrawer, ScopedClipIntersectsWithTheClipSavedAtConstruction) {
  MBitmap target({100, 100});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  drawer.SetClipRect(Rect(10, 10, 89, 89));
  {
    MClipRect clip(drawer, Rect(0, 0, 49, 49), true);
    EXPECT_FALSE(clip.IsEmpty());
    EXPECT_EQ(drawer.GetClipRect(), Rect(10, 10, 49, 49));
    // The last clip ended at 49 and would leave nothing of 60 to 200. The saved one, 10 to 89,
    // leaves 60 to 89.
    clip.Set(Rect(60, 60, 200, 200), true);
    EXPECT_EQ(drawer.GetClipRect(), Rect(60, 60, 89, 89)) << "intersected with the saved clip, not the last";
    // 0 to 5 does not meet the saved 10 to 89. A caller has to ask IsEmpty, because the drawer's
    // clip still lets pixels through at 60 to 89.
    clip.Set(Rect(0, 0, 5, 5), true);
    EXPECT_TRUE(clip.IsEmpty());
    EXPECT_EQ(drawer.GetClipRect(), Rect(60, 60, 89, 89)) << "an empty result keeps the clip";
  }
  // The end of the scope brings back the clip saved at construction, however often Set replaced
  // it.
  EXPECT_EQ(drawer.GetClipRect(), Rect(10, 10, 89, 89));
  {
    MClipRect clip(drawer, Rect(200, 200, 300, 300), true);
    EXPECT_TRUE(clip.IsEmpty());
    EXPECT_EQ(drawer.GetClipRect(), Rect(10, 10, 89, 89));
    // Sets the clip directly while the scoped one is alive. A destructor that restored in every
    // case would undo this and bring back 10 to 89.
    drawer.SetClipRect(Rect(0, 0, 3, 3));
  }
  EXPECT_EQ(drawer.GetClipRect(), Rect(0, 0, 3, 3)) << "a clip that never set anything restores nothing";
}

// A body that records the functor type it was instantiated for.
struct Recorder {
  std::vector<MColorOp::Enum> modes;
  std::vector<MColor> colours;
  template <class Op>
  void operator()(MBitmap&, Op op) {
    // Checked at compile time for each functor type the body is instantiated with.
    static_assert(std::is_trivially_copyable_v<Op> && sizeof(Op) == sizeof(MColor), "a functor is one colour");
    modes.push_back(Op::kMode);
    colours.push_back(op.m_Color);
  }
};

TEST_F(SoftwareDrawer, EachModeReachesItsOwnInstanceOnceAndOthersNone) {
  MBitmap target({4, 4});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  const MColor colour(1, 2, 3, 4);
  for (int mode = 1; mode <= 26; ++mode) {
    Recorder recorder;
    // The lambda holds the recorder by reference, so the entries arrive in this object even if the
    // callable is copied on the way.
    drawer.Paint("MDrawerToMBitmap::Line", static_cast<MColorOp::Enum>(mode), colour,
                 [&](MBitmap& t, auto op) { recorder(t, op); });
    // An ASSERT, because modes[0] below must not be read from an empty vector.
    ASSERT_EQ(recorder.modes.size(), 1u) << mode;
    EXPECT_EQ(recorder.modes[0], mode) << MColorOp::Names[mode];
    EXPECT_EQ(recorder.colours[0], colour) << "shapes carry the call's colour";
  }
  for (int mode : {0, -7, 100, INT_MIN, 27}) {
    Recorder recorder;
    drawer.Paint("MDrawerToMBitmap::Line", static_cast<MColorOp::Enum>(mode), colour,
                 [&](MBitmap& t, auto op) { recorder(t, op); });
    EXPECT_TRUE(recorder.modes.empty()) << mode;
  }
  const MBitmap source({2, 2});
  Recorder recorder;
  drawer.PaintFrom("MDrawerToMBitmap::BitBlt", MColorOp::Darken, source, 77,
                   [&](MBitmap& t, auto op) { recorder(t, op); });
  ASSERT_EQ(recorder.modes.size(), 1u);
  EXPECT_EQ(recorder.modes[0], MColorOp::Darken);
  EXPECT_EQ(recorder.colours[0], MColor(255, 255, 255, 77)) << "blits carry white with the call's alpha";
  EXPECT_TRUE(gFatalTexts.empty());
}

TEST_F(SoftwareDrawer, PaintsNothingWithoutA32BitTargetOrSource) {
  MDrawerToMBitmap measuring;  // as controls make it to measure: no target
  EXPECT_EQ(measuring.GetTarget(), nullptr);
  EXPECT_EQ(measuring.GetLineCount(), 0);
  EXPECT_EQ(measuring.GetWidth(), 0);
  EXPECT_EQ(measuring.GetHeight(), 0);
  EXPECT_TRUE(measuring.GetClipRect().IsEmpty());
  // There is no target to hold a clip, so the call has to return without doing anything.
  measuring.SetClipRect(Rect(0, 0, 9, 9));

  MBitmap palettised, empty, image({3, 3});
  palettised.CreatePalletized({16, 16});
  int calls = 0;
  auto count = [&](MBitmap&, auto) { ++calls; };
  measuring.Paint("MDrawerToMBitmap::FillRectangle", MColorOp::AlphaBlend, MColor(), count);
  for (MBitmap* target : {&palettised, &empty}) {
    MDrawerToMBitmap drawer;
    drawer.SetTarget(target);
    drawer.Paint("MDrawerToMBitmap::FillRectangle", MColorOp::AlphaBlend, MColor(), count);
    drawer.PaintFrom("MDrawerToMBitmap::BitBlt", MColorOp::Copy, image, 255, count);
  }
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&image);
  drawer.PaintFrom("MDrawerToMBitmap::BitBlt", MColorOp::Copy, palettised, 255, count);
  drawer.PaintFrom("MDrawerToMBitmap::BitBlt", MColorOp::Copy, empty, 255, count);
  EXPECT_EQ(calls, 0);
  // Target and source are the same bitmap, which does not matter to a body that only counts. The
  // single call proves that the zero above came from refusals and not from a counter that cannot
  // run.
  drawer.PaintFrom("MDrawerToMBitmap::BitBlt", MColorOp::Copy, image, 255, count);
  EXPECT_EQ(calls, 1) << "a 32-bit target and source are painted";
}

TEST_F(SoftwareDrawer, FailuresEndTheCallAndKeepThePixelsWritten) {
  MBitmap target({4, 1});
  target.Fill(MColor(0, 0, 0, 255));
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  // Paints pixel by pixel and fails at the third.
  auto paintThenFail = [](bool foreign) {
    // Pixels 0 and 1 are written before the throw at x = 2, so 2 and 3 show that the loop ended
    // there. The flag picks between a standard exception and the framework's own.
    return [foreign](MBitmap& t, auto op) {
      for (int x = 0; x < t.GetWidth(); ++x) {
        if (x == 2) {
          if (foreign) throw std::runtime_error("out of range");
          throw MException("", "Could not acquire lock.", 0);
        }
        op.ProcessShapePixel(t, x, 0, 255, 0);
      }
    };
  };
  drawer.Paint("MDrawerToMBitmap::Line", MColorOp::Copy, MColor(9, 9, 9, 255), paintThenFail(false));
  EXPECT_EQ(target.GetColors()[1], MColor(9, 9, 9, 255));
  EXPECT_EQ(target.GetColors()[2], MColor(0, 0, 0, 255));
  EXPECT_TRUE(gFatalTexts.empty()) << "a framework exception ends the call silently";

  drawer.Paint("MDrawerToMBitmap::AlphaMask", MColorOp::Invert, MColor(0, 0, 0, 255), paintThenFail(true));
  // Invert starts from what the first call left: 255 - 9 = 246. Pixel 3 was reached by neither
  // call and is still black.
  EXPECT_EQ(target.GetColors()[0], MColor(246, 246, 246, 255));
  EXPECT_EQ(target.GetColors()[3], MColor(0, 0, 0, 255));
  ASSERT_EQ(gFatalTexts.size(), 1u);
  // The text carries the operation name given to Paint, not the exception's own "out of range".
  EXPECT_EQ(gFatalTexts[0], "SYSTEM EXCEPTION! MDrawerToMBitmap::AlphaMask");
}

}  // namespace
