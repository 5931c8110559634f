// The envelope graph menu's whole-envelope operations: distribute, randomize, mirror X and
// Y, and the step sequencer. Each takes the envelope's lock for writing, changes the points,
// sorts and repairs where needed, releases the lock, then announces the change and repaints.
// A failure (MException, "Could not acquire lock." among them) ends the operation quietly:
// what was changed stays and nothing is announced.
#include <cstdint>

#include "editors/MEnvelopeGraphMenu.h"
#include "editors/MGraphEditor.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "kernel/MRand.h"

namespace {
using Item = MEnvelopeItem;
// 2^-31 + 2^-63: maps a 32-bit draw onto [0, 2), so a point moves by less than a tenth of
// the Y range either way.
constexpr double kDrawScale = 4.656612874161595e-10;
// The steps a never used step sequencer starts with.
constexpr int kFirstStepCount = 8;
// The step values the graph keeps, and the step counts the step sequencer allows.
constexpr int kStepSlots = 32, kMinimumSteps = 2;
}  // namespace

void MEnvelopeGraphMenu::OnDistribute(MOnNotifyParams&) {
  MEntryGuard("MEnvelopeGraphMenu::OnDistribute", [&] {
    MPointerList<MEnvelopeItem, 0>& points = *m_Points;
    const int n = points.GetCount();
    if (n <= 2) return;
    {
      MLockerT<1> lock(m_Envelope->Lock, true, 1);
      const double first = points[0]->x, last = points[n - 1]->x;
      for (int i = 1; i < n - 1; ++i) points[i]->x = i * (last - first) * (1.0 / (n - 1)) + first;
      m_Envelope->Sort();
    }
    Announce();
  });
}

void MEnvelopeGraphMenu::OnRandomize(MOnNotifyParams&) {
  MEntryGuard("MEnvelopeGraphMenu::OnRandomize", [&] {
    {
      MLockerT<1> lock(m_Envelope->Lock, true, 1);
      MEnvelope& envelope = *m_Envelope;
      const double span = (envelope.MaxY - envelope.MinY) * 0.1;
      for (int i = 0; i < envelope.GetCount(); ++i) {
        Item& point = envelope.Point(i);
        if (point.HasAny(Item::FixedY)) continue;
        uint32_t u = MRandT<MRandBase, unsigned int>::Global.Next();
        if (u == 4294967295u) u = 0;
        point.y = point.y + span * (u * kDrawScale - 1);
      }
      envelope.Sort();
      envelope.RepairFull();
    }
    Announce();
  });
}

void MEnvelopeGraphMenu::OnInvertX(MOnNotifyParams& params) {
  MEntryGuard("MEnvelopeGraphMenu::OnInvertX", [&] {
    {
      MLockerT<1> lock(m_Envelope->Lock, true, 1);
      MPointerList<MEnvelopeItem, 0>& points = *m_Points;
      const int n = points.GetCount();
      for (int i = 0; i < n; ++i) {
        Item& point = *points[i];
        if (!point.HasAny(Item::FixedX)) point.x = (m_Envelope->MaxX - point.x) + m_Envelope->MinX;
      }
      // Fixed end points keep their places, so their levels swap instead.
      if (n > 1 && points[0]->HasAny(Item::FixedX) && points[n - 1]->HasAny(Item::FixedX)) {
        const double y = points[0]->y;
        points[0]->y = points[n - 1]->y;
        points[n - 1]->y = y;
      }
      m_Envelope->Sort();
      m_Envelope->RepairFull();
    }
    OnGlobalChange(params);
    Announce();
  });
}

void MEnvelopeGraphMenu::OnInvertY(MOnNotifyParams&) {
  MEntryGuard("MEnvelopeGraphMenu::OnInvertY", [&] {
    {
      MLockerT<1> lock(m_Envelope->Lock, true, 1);
      MPointerList<MEnvelopeItem, 0>& points = *m_Points;
      for (int i = 0; i < points.GetCount(); ++i) {
        Item& point = *points[i];
        if (!point.HasAny(Item::FixedY)) point.y = (m_Envelope->MaxY - point.y) + m_Envelope->MinY;
      }
    }
    Announce();
  });
}

void MEnvelopeGraphMenu::OnStepSequencer(MOnNotifyParams&) {
  if (!s_Tools.CreateStepSequencerEditor) return;
  MEntryGuard("MEnvelopeGraphMenu::OnStepSequencer", [&] {
    MEnvelopeGraph& graph = *m_Graph;
    MEnvelope& envelope = *m_Envelope;
    if (graph.m_StepCount < 0) {
      graph.m_StepCount = kFirstStepCount;
      for (int i = 0; i < kStepSlots; ++i)
        graph.m_StepValues[i] = static_cast<double>(static_cast<float>(envelope.DefaultY));
    }
    {
      MControl* editor = s_Tools.CreateStepSequencerEditor(*this, graph.m_StepCount, graph.m_StepValues,
                                                           envelope.MinY, envelope.MaxY, envelope.DefaultY);
      if (!editor) return;
      struct Owned {
        MControl* window;
        ~Owned() { delete window; }
      } owned{editor};
      if (editor->DoModal() != MModalValue::Ok) return;
    }
    {
      MLockerT<1> lock(envelope.Lock, true, 1);
      const int before = envelope.GetCount();
      const uint8_t firstFixed = before > 0 ? (envelope.Point(0).Flags & Item::FixedX) : 0;
      const uint8_t lastFixed = before > 1 ? (envelope.Point(before - 1).Flags & Item::FixedX) : 0;
      envelope.Clear(0, 0);
      envelope.AdvanceChangeStamp();
      // The editor keeps the count within 2 to 32; a count outside would index past the
      // step values or divide by zero.
      int& count = graph.m_StepCount;
      if (count < kMinimumSteps) count = kMinimumSteps;
      if (count > kStepSlots) count = kStepSlots;
      envelope.AllocateUp(count + 1);
      for (int i = 0; i <= count; ++i) {
        const double x = i * (envelope.MaxX - envelope.MinX) / count + envelope.MinX;
        auto* point = new Item(x, graph.m_StepValues[i < count - 1 ? i : count - 1], 0);
        point->Type = MEnvelopeItemType::Stairs;
        envelope.Add(point);
      }
      Item& first = envelope.Point(0);
      Item& last = envelope.Point(count);
      first.Flags = static_cast<uint8_t>((first.Flags & ~Item::FixedX) | firstFixed);
      last.Flags = static_cast<uint8_t>((last.Flags & ~Item::FixedX) | lastFixed);
    }
    Announce();
    EndModal(static_cast<MModalValue::Enum>(kStepSequencer));
  });
}
