#pragma once
// MEnvelopeGraphMenuResult: what the envelope graph's context menu does with the result of
// its modal run. The menu window offers "Insert points" (result 10) and "Clear points"
// (result 12); its other commands act while it is open, so any other result leaves the
// envelope alone here.
//
// The menu runs through Execute, handing it the modal run:
//   MEnvelopeGraphMenuResult::Execute([&] { return window.ExecuteModal(); }, editor, graph,
//                                     position, points);
//
// Threads: [main-thread]; the envelope is changed under its own lock (MLockerT<1>) and
// announced after the lock is released.
#include <utility>

#include "dsp/MEnvelope.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "kernel/MVector2D.h"

class MEnvelopeGraph;
class MGraphEditor;

class MEnvelopeGraphMenuResult {
 public:
  enum Result : int { kInsertPoints = 10, kClearPoints = 12 };

  // [main-thread] Carries out result for the menu opened at position (editor pixels) over
  // points (the envelope's, borrowed):
  // - kInsertPoints: a point for contact 0 at position, taking the pointer's y (snapped when
  //   the envelope snaps to the Y grid) rather than the curve's; contact 0 is then idle.
  // - kClearPoints: every one of points still in the envelope and fixed in neither x nor y
  //   is deleted and the list emptied; then the change counter steps, the item event fires (sender the graph,
  //   index -1) and the editor repaints. Points the menu's own commands removed meanwhile
  //   are skipped (they are compared, never read).
  // Throws the lock's MException.
  static void Apply(int result, MGraphEditor& editor, MEnvelopeGraph& graph, const MVector2DT<int>& position,
                    MPointerList<MEnvelopeItem, 0>& points);

  // [main-thread] run() runs the menu modally and returns its result, which Apply then
  // carries out. An MException from either ends the menu silently; any other exception is
  // reported through MFATALEXCEPTION as "SYSTEM EXCEPTION! MEnvelopeGraphMenu::ExecuteMenu".
  // Returns the result, or 0 when the run or the action failed.
  template <class Run>
  static int Execute(Run&& run, MGraphEditor& editor, MEnvelopeGraph& graph, const MVector2DT<int>& position,
                     MPointerList<MEnvelopeItem, 0>& points) {
    int result = 0;
    const bool completed = MEntryGuard("MEnvelopeGraphMenu::ExecuteMenu", [&] {
      result = std::forward<Run>(run)();
      Apply(result, editor, graph, position, points);
    });
    return completed ? result : 0;
  }
};
