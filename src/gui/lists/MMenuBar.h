#pragma once
// The menu bar: a horizontal row of entries, each a content (text, icon or styled text)
// with an optional pop-up menu.
//
//   MOnMenuParams    what the bar reports for a choice: the menu (null for an entry
//                    without menu) and the chosen row (or the entry itself)
//   MMenuBarT<M>     the bar over the menu class M; entries, geometry, painting, input
//   MMenuBar         the bar over MMenu, built from a "menubar" definition
//
// A click on an entry with a menu opens the menu just below the bar at the entry's left
// edge and a second click closes it; while menus are open, moving the mouse or Left and
// Right over the bar switches from one menu to the next. An entry without menu acts as a
// button. Choices reach OnMenu handlers later, from the global event queue.
//
// Geometry, with L, R and O the style's "menubarleftsize", "menubarrightsize" and
// "menubaroverlapsize": entry i spans from left(i) = client left + the sum over the entries
// before it of (L + R + width - O) to left(i) + L + R + width(i) - 1, and the client area's
// height; neighbours overlap by O pixels and the highlighted entry is painted last.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/lists/MMenu.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"

struct MOnMenuParams : MOnNotifyParams {
  MMenu* m_Menu = nullptr;  // borrowed: the menu that produced the choice; null: none
  void* m_Item = nullptr;   // borrowed: its chosen MMenuItem, or the bar's entry
};

template <class M>
class MMenuBarT : public MControl {
 public:
  // One entry of the bar.
  class Item : public MEventTarget {
   public:
    // Takes a reference to content; with a menu, the menu learns (through its tag set)
    // to clear m_Menu when it is destroyed.
    Item(const MContent& content, M* menu, bool ownsMenu, bool enabled);
    // Deletes the owned menu; a borrowed one forgets the entry.
    ~Item() override;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    bool OwnsMenu() const { return (m_Flags & kOwnsMenu) != 0; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    void SetEnabled(bool enabled) { m_Flags = enabled ? (m_Flags | kEnabled) : (m_Flags & ~kEnabled); }

    enum : uint8_t { kOwnsMenu = 1, kEnabled = 2 };

    MContent m_Content;
    M* m_Menu = nullptr;
    uint8_t m_Flags = 0;
    // The content's measured size.
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // An object callers attach (owned when m_OwnsObject).
    MTaggedObject* m_Object = nullptr;
    bool m_OwnsObject = false;
    // Raised when the entry, having no menu, is clicked (sender: the entry).
    MEvent<MOnNotifyParams> m_OnClick;
  };

  // The object an entry puts into its menu's tag set: when the menu goes, the entry forgets it.
  class ItemCorrector : public MTaggedObject {
   public:
    explicit ItemCorrector(Item& item) : m_Item(&item) {}
    ~ItemCorrector() override {
      if (m_Item) m_Item->m_Menu = nullptr;
    }
    Item* m_Item;
  };
  // "MbIC" in memory order.
  static constexpr int32_t kCorrectorTag = 0x4349624D;

  // An empty bar: nothing highlighted, menus closed, type "menubar", repainted on hover
  // and presses.
  MMenuBarT(MControl& parent, const MStringT<60>& id);
  // Deletes the entries (and with them their owned menus).
  ~MMenuBarT() override;

  // Appends an entry the bar owns; returns it.
  Item& AddItem(Item* item);
  int GetItemCount() const { return m_Items.GetCount(); }
  Item& GetItem(int index) { return *m_Items[index]; }

  // Measures every entry for an available height (see the .cpp for reflowing text).
  void ComputeItemSizes(int height);
  // Entry i's horizontal extent (control coordinates, inclusive).
  int GetItemLeft(int index);
  int GetItemRight(int index) { return GetItemLeft(index) + ItemSpan(index) - 1; }
  // The entry under (x, y) (control coordinates), -1 for none.
  int GetItemAtPos(int x, int y);
  // Highlights index (-1: none); the highlighted entry's menu shows while menus are open.
  void SetSelected(int index);
  int GetSelected() const { return m_Selected; }
  bool AreMenusOpen() const { return m_MenusOpen; }
  // While menus are open: shows the menu of the enabled entry index just below the bar.
  void ShowSubMenu(int index);
  // Hides the highlighted entry's menu and the sub-menus below it.
  void CloseSelectedMenu();
  // Paints entry index's content into rect in state.
  virtual void PaintItemContent(MDrawer& drawer, int index, MRectT<int> rect, MControlState::Set state);

  // The entries side by side (overlaps taken off), as high as the tallest; (0, 0) without.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  void InitializeControl() override;
  void Paint(MDrawer& drawer) override;
  int Event(const MSystemEventParams& params) override;
  // "link" over an enabled entry.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  MList<Item, 0> m_Items;
  int32_t m_Selected = -1;
  bool m_MenusOpen = false;
  // A menu of the bar is on screen.
  bool m_MenuShown = false;
  MEvent<MOnMenuParams> m_OnMenu;

 protected:
  int Metric(MStyleMetrics::Enum metric) const;
  // L + R + width(index).
  int ItemSpan(int index);
  // selected changes to index: repaint and the change event.
  void ChangeSelected(int index);
  void QueueMenu(MMenu* menu, void* item);
};

class MMenuBar : public MMenuBarT<MMenu> {
 public:
  using MMenuBarT::MMenuBarT;
  // The control's attributes, then one entry per child "item": its content from the
  // element's content attributes and, when it has "item" children, an owned menu loaded
  // from it. Entries from a definition are enabled.
  void LoadDefinition(MXmlItem& item) override;
};
