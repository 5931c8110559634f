#pragma once
// MLayout: a strip that arranges its children along one edge of its parent; the parent's
// layouts take their room in the order of its children, and the client layout fills what
// is left. MLayoutBottom sits along the bottom edge, MLayoutSide along the left one.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"

class MLayout : public MControl {
 public:
  enum Edge { kBottom, kSide };

  MLayout(MControl* parent, const MStringT<60>& name, Edge edge) : MControl(parent, name), m_Edge(edge) {}
  Edge GetEdge() const { return m_Edge; }

  // The layouts among parent's children, in their order (borrowed).
  static std::vector<MLayout*> GetLayouts(const MControl& parent) {
    std::vector<MLayout*> layouts;
    for (int i = 0; i < parent.GetChildCount(); ++i)
      if (auto* layout = dynamic_cast<MLayout*>(parent.GetChild(i))) layouts.push_back(layout);
    return layouts;
  }

 private:
  Edge m_Edge;
};

class MLayoutBottom : public MLayout {
 public:
  explicit MLayoutBottom(MControl* parent, const MStringT<60>& name = MStringT<60>()) : MLayout(parent, name, kBottom) {}
};

class MLayoutSide : public MLayout {
 public:
  explicit MLayoutSide(MControl* parent, const MStringT<60>& name = MStringT<60>()) : MLayout(parent, name, kSide) {}
};
