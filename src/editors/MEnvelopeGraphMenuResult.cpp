/*
 * Turns the menu's result into one edit: a point put at the menu's opening position, or the listed
 * points looked up in the envelope by address and deleted under its lock. A deletion is announced
 * and repainted after that lock is released.
 */
#include "editors/MEnvelopeGraphMenuResult.h"

#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "kernel/MLock.h"

void MEnvelopeGraphMenuResult::Apply(int result, MGraphEditor& editor, MEnvelopeGraph& graph,
                                     const MVector2DT<int>& position, MPointerList<MEnvelopeItem, 0>& points) {
  if (result == kInsertPoints) {
    graph.PutPoint(editor, 0, position.x, position.y, 0, 0);
    MEnvelopeGraph::Contact& contact = graph.m_Contacts[0];
    contact.Index = -1;
    contact.Mode = MEnvelopeGraph::kModePoint;
    contact.Changed = 0;
    contact.Precise = 0;
    return;
  }
  if (result != kClearPoints) return;
  MEnvelope& envelope = graph.GetEnvelope();
  {
    MLockerT<1> lock(envelope.Lock);
    for (int i = 0; i < points.GetCount(); ++i) {
      const MEnvelopeItem* point = points[i];
      int index = -1;
      // Each search starts at 0 again, because a deletion moves the later points down by one
      // index.
      for (int j = 0; j < envelope.GetCount() && index < 0; ++j)
        if (envelope[j] == point) index = j;
      if (index < 0 || envelope.Point(index).HasAny(MEnvelopeItem::FixedX | MEnvelopeItem::FixedY)) continue;
      envelope.Delete(index);
    }
    // The list's deleted points must not be read again: it is emptied.
    points.Clear(0, 0);
  }
  graph.ExecuteOnChangeEvents(-1);
  editor.Invalidate();
}
