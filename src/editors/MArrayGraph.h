#pragma once
// Array graphs: a curve of samples that a producer keeps in ring buffers (a meter's time
// graph).
//   MArrayGraphBase                          a graph whose ranges are X min, Y min, X max,
//                                            Y max
//   MArrayGraphFromListWithCopyBaseT<B, T>   two sources, each a producer's list with a
//                                            ring start, copied oldest first for painting
//   MArrayGraphFromListWithCopy              the float instance with the standard mapping
//   MArrayGraphFromListWithCopyT<T>          that graph with the look of a function graph
//                                            (fill, line, interval mode) and markers: the
//                                            graph of a meter's time graph
//
// How the copies are drawn (and what the second source means) belongs to the graph that
// paints them.
//
// Threads: [main-thread]; the producer's lists are read as they are, without a lock.
#include <vector>

#include "editors/MFunctionGraph.h"
#include "editors/MGraph.h"
#include "editors/MGraphWithRanges.h"
#include "kernel/MList.h"
#include "platform/ipp/ipps.h"

class MArrayGraphBase : public MGraph {
 public:
  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = m_MinX, maxX = m_MaxX, minY = m_MinY, maxY = m_MaxY;
  }

  double m_MinX = 0, m_MinY = 0, m_MaxX = 1, m_MaxY = 1;
};

template <class Base, class T>
class MArrayGraphFromListWithCopyBaseT : public Base {
 public:
  struct Source {
    const MStaticList<T>* list = nullptr;  // borrowed; null: none
    int ringStart = 0;                      // index of the oldest value
  };

  // [main-thread] Refreshes the copies: the first from the first source, oldest first (a
  // plain copy for ring start 0); an empty or missing first source empties the first copy
  // and leaves the second alone. Otherwise the second copy follows the second source when
  // there is one. A ring start outside the list counts as 0.
  void PreparePainting() {
    if (!Refresh(m_Sources[0], m_Copies[0])) return;
    if (m_Sources[1].list) Refresh(m_Sources[1], m_Copies[1]);
  }

  Source m_Sources[2];
  std::vector<T> m_Copies[2];

 private:
  // False when the source holds nothing.
  static bool Refresh(const Source& source, std::vector<T>& copy) {
    const int n = source.list ? source.list->GetCount() : 0;
    copy.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n <= 0) return false;
    const int r = source.ringStart > 0 && source.ringStart < n ? source.ringStart : 0;
    const T* values = source.list->GetData();
    ippsCopy_32f(values + r, copy.data(), n - r);
    if (r > 0) ippsCopy_32f(values, copy.data() + (n - r), r);
    return true;
  }
};

using MArrayGraphFromListWithCopy = MGraphWithRanges<MArrayGraphFromListWithCopyBaseT<MArrayGraphBase, float>>;

template <class T>
class MArrayGraphFromListWithCopyT
    : public MFunctionGraphT<MGraphWithRanges<MArrayGraphFromListWithCopyBaseT<MArrayGraphBase, T>>> {
 public:
  float m_MarkerOpacity = 0;  // 0: no markers
  int32_t m_MarkerSize = 0;   // marker radius in standard units
};
