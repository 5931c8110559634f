#pragma once
// Draggable points of a graph and the lists that hold them. An equaliser band is such a
// point: x is log10 of its frequency in Hz, y its gain in dB.
//
//   MPullPoint                        selection, position and the enabled switch
//   MPullPointListWithoutStore<P>     owned points of type P with the limits of their positions
//   MPullPointList<P>                 the same with the two stored forms of the list
//   MPullPointGraph<L>                the graph layer that holds a list L of points
//
// Stored lists are outside input: positions are brought inside the list's limits after every
// load (a NaN position lands on the lower limit), so no later user of the points sees a
// position the list does not allow.
//
// Threads: no lock of their own; the owner of a list guards it (the equaliser holds its
// processing lock while it builds filters from the points).
#include <cstdint>

#include "editors/MGraph.h"
#include "gui/MControl.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MList.h"

class MPullPoint {
 public:
  MPullPoint() = default;
  MPullPoint(const MPullPoint&) = default;
  MPullPoint& operator=(const MPullPoint&) = default;
  virtual ~MPullPoint() = default;

  // Saves or loads "X", "Y" (doubles, written when their magnitude is 1e-10 or more, missing:
  // 0) and "Enabled" (written only when false, missing: true) on the store's item.
  void Store(MXmlStore& store);

  bool selected = false;  // chosen in the editor graph; never stored
  double x = 0;
  double y = 0;
  // A disabled point is drawn dimmed and takes no part. A byte (0 or 1) rather than a bool,
  // because a band's "Enable" parameter edits it in place as its switch storage.
  char enabled = 1;
};

template <class P>
class MPullPointListWithoutStore : public MList<P> {
 public:
  // Brings every point's x into [xMin, xMax] and y into [yMin, yMax]: the upper limit
  // first, then the lower one, which also catches NaN.
  void LimitPositions() {
    for (int i = 0; i < this->GetCount(); ++i) {
      P& point = *(*this)[i];
      point.x = Limit(point.x, xMin, xMax);
      point.y = Limit(point.y, yMin, yMax);
    }
  }

  // The limits of the points' positions; unlimited until the owner sets them.
  double xMin = -1.7e308;
  double xMax = 1.7e308;
  double yMin = -1.7e308;
  double yMax = 1.7e308;

 private:
  static double Limit(double value, double minimum, double maximum) {
    if (value > maximum) value = maximum;
    if (!(value >= minimum)) value = minimum;
    return value;
  }
};

template <class P>
class MPullPointList : public MPullPointListWithoutStore<P> {
 public:
  // The list as a variable list of "point" children: saving appends one child per point;
  // loading deletes every point first and builds one new point per child, in document order,
  // then limits the positions. A throwing point Store leaves the points loaded before it.
  void Store(MXmlStore& store) {
    store.StoreList(*this, "point", 1);
    if (!store.IsSaving()) this->LimitPositions();
  }
  // The list against its fixed count: saving replaces the item's children by one "point"
  // per point; loading reads the "point" children into the points in order, stops at the end
  // of either, switches off the points no child reached (keeping their other settings), and
  // limits the positions. Stored points beyond the list's count are ignored.
  void StoreConstantCount(MXmlStore& store) {
    const int loaded = store.StoreListConstantCount(*this, "point");
    if (store.IsSaving()) return;
    for (int i = loaded; i < this->GetCount(); ++i) (*this)[i]->enabled = false;
    this->LimitPositions();
  }
};

// A graph layer whose content is a list of draggable points (L, an MPullPointList). What is
// here so far: the points and the auto-listen state the graph reports to its owner. Painting
// and editing come with the band editor graph.
template <class L>
class MPullPointGraph : public MGraph {
 public:
  L m_Points;  // owned points
  // Borrowed from the owner: set while the user listens to a point, and which point (-1: none).
  bool* m_AutoListenActive = nullptr;
  int32_t* m_AutoListenBand = nullptr;

  // The mouse help of the points, as "controlitem" children of item.
  void GetHelpInfo(MXmlItem& item) override {
    static const char* const kHelp[] = {
        "<control>Left mouse button</control> can be used to drag a <i>point</i> or <i>point width</i>. Hold "
        "<control>Ctrl</control> for more precision. Hold <control>Shift</control> to keep the X coordinate "
        "fixed and move just with Y. Hold <control>Alt</control> to keep the Y coordinate fixed and move just "
        "with X. Hold <control>Alt + Shift</control> to control the X coordinate and point width.",
        "<control>Left mouse button double-click</control> enables or disables the point.",
        "<control>Shift and left mouse button click</control> on a point adds the point to the selection, "
        "which is highlighted by a circle around the point. It then lets you drag and change the parameters "
        "of all points in the selection at once.",
        "<control>Mouse wheel</control> modifies a <i>point width</i>. Hold <control>Ctrl</control> for more "
        "accuracy.",
    };
    for (const char* text : kHelp) AddHelpItem(item, text);
  }

 protected:
  static void AddHelpItem(MXmlItem& item, const char* text) {
    auto* child = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
    child->m_Value = MVariant(text);
  }
};
