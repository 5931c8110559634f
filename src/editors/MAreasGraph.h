#pragma once
// MAreasGraphT<V>: a graph layer that shows named areas along the X axis: each area spans a
// range of V values (log10 Hz for MValueFrequencyLog, the only instance), sits on one or more
// rows, has a colour and a name, and is switched on and off by its check box. An equaliser
// keeps its frequency areas in one and stores them under "Areas".
//
// The areas, the graph's look settings, their stored form and the painting.
//
// Threads: the graph's lock guards the list; Store holds it in both directions (so a load
// never runs while the areas are painted). Areas are not locked one by one.
#include <cstdint>

#include "editors/MGraph.h"
#include "editors/MListBoxItemWithFeatures.h"
#include "graphics/MColor.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"

class MXmlStore;

template <class V>
class MAreasGraphT : public MGraph {
 public:
  // One area. A new one has the loading defaults: name "Undefined", both ends at 440 Hz
  // within 20 Hz to 20 kHz, colour R 255, G 0, B 0, A 100, row 0, one row high, check box
  // shown and ticked.
  class Item : public MListBoxItemWithFeatures {
   public:
    Item();

    // The name, with the content options values use for their texts.
    MContent GetContent(MListBox& listBox, MListItemState::Set state) override;
    bool CanGenerateID() override { return true; }
    MStringT<60> GetItemID() override { return name; }

    // Saves or loads the area on the store's current item: the children "Min" and "Max"
    // (each the value's "value" attribute; created in the tree when missing, also when
    // loading), then "Color" (RRGGBBAA), "Enabled" (the check state), "Row", "Height" and
    // "Name". Stored trees are outside input: ends outside the value's range are brought
    // into it; a missing "Min" or "Max" gives 440 Hz, a missing "Color" opaque black, a
    // missing "Enabled" a ticked box; a missing "Row", "Height" or "Name" keeps the field.
    void Store(MXmlStore& store);

    MStringT<60> name;
    V minimum;
    V maximum;
    MColor color{255, 0, 0, 100};
    int32_t row = 0;
    int32_t height = 1;  // rows covered
  };

  MAreasGraphT() = default;
  // Deletes every area.
  ~MAreasGraphT() override = default;

  // [main-thread] Under the lock: each checked area as a filled and outlined band over its
  // X range and rows, with its name inside. Rows are h = scaled m_RowHeight pixels high,
  // counted up from the field's bottom (down from its top with m_FromTop); with
  // m_InvertRows the used rows are mirrored, with m_MaximizeRows they stretch over the
  // field's height. Nothing when no area is checked (with mirroring or fitting on) or the
  // checked rows span no height.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;

  // Saves or loads the areas (one "Item" child each, in list order; loading first deletes
  // every area, also when the tree holds none) and the look: "RowHeight" (20), "FromTop",
  // "InvertRows", "MaximizeRows" (each written only when set, missing: clear), "Alpha" (0.5)
  // and "BorderAlpha" (1.0). A fresh graph maximises its rows, but a tree without
  // "MaximizeRows" clears it. Holds the graph's lock; throws MException "Could not acquire
  // lock." when it cannot be had, and what the tree throws.
  void Store(MXmlStore& store);

  MList<Item> m_Areas;  // owned
  MLock m_Lock;
  int32_t m_RowHeight = 20;  // pixels of one row
  char m_FromTop = 0;        // rows are counted from the top
  char m_InvertRows = 0;     // the used rows are mirrored
  char m_MaximizeRows = 1;   // the used rows stretch over the graph's height
  double m_Alpha = 0.5;      // fill opacity, 0 to 1
  double m_BorderAlpha = 1.0;
};
