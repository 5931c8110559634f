#pragma once
// MStaticListC2<T, Outer, Inner>: a two-level list of values or objects held in place, as
// the modular host keeps its grid (lanes x rows of module pointers) and its per-lane
// delay lines. The outer list keeps Outer inner lists inline, each inner list Inner
// elements; larger capacities are powers of two on the heap (MListT's rules).
//
// Threads: no lock; the owner changes it only while the audio thread is kept out.
#include "kernel/MList.h"

template <class T, int Outer, int Inner>
class MStaticListC2 : public MStaticListC<MStaticListC<T, Inner>, Outer> {
 public:
  using Row = MStaticListC<T, Inner>;

  // The outer list becomes outer entries (new ones empty, removed ones freed with their
  // contents); then every inner list becomes inner elements (new elements value-initialised:
  // null, zero or default-constructed; removed ones destroyed). Negative counts give 0.
  void SetCount(int outer, int inner) {
    if (outer < 0) outer = 0;
    if (inner < 0) inner = 0;
    if (this->GetCount() > outer) this->DeleteAllFrom(outer);
    if (this->GetCount() < outer) {
      this->AllocateUp(outer);
      while (this->GetCount() < outer) this->Add(Row());
    }
    for (int i = 0; i < outer; ++i) {
      Row& row = (*this)[i];
      if (row.GetCount() > inner) row.DeleteAllFrom(inner);
      if (row.GetCount() < inner) {
        row.AllocateUp(inner);
        row.AddMultiple(inner - row.GetCount(), T{});
      }
    }
  }
};
