#pragma once
// The pop-up menu: a list box in a caption-less pop-up window of its own, whose rows are
// menu items held in a list the menu owns.
//
//   MMenuItem        one row: a 64-bit identifier, a styled-text content (icon cell,
//                    caption, an optional second line), an optional sub-menu, the enabled
//                    and check state of its row, and a click event
//   MComboEditMenuItem  a plain-text row of a combo edit's drop-down list
//   MMenuChainLink   what one menu of a chain of cascading menus knows of the chain and of
//                    the choice made in it
//   MMenuT<L>        the menu over a list type L of items (MList<MMenuItem, 0> for the
//                    ordinary menu); MMenu is that menu with a definition loader and
//                    separators
//
// A menu is built over the control that asks for it, filled with rows, shown with DoModal
// (which blocks and returns ok when a row was chosen, cancel otherwise) and then read:
// m_ResultId is the chosen row's identifier (-1: none), m_ChosenItem the row. The chosen
// row's click handlers run later from the global event queue, after the menu has closed.
//
// The row under the moving mouse becomes the selected row; a row with a sub-menu opens it
// beside the row at the next GUI tick, without taking the keyboard. Keys: Up and Down move,
// Enter and Space choose (or open the selected row's sub-menu), Escape cancels the chain,
// Left closes a sub-menu and gives the keyboard back to its parent, Right opens the selected
// row's sub-menu and gives it the keyboard. The chain is cancelled when a window outside it
// becomes active and when a click lands outside the root.
//
// A menu shown under a managing control (ShowMenu, a menu bar) does not end a loop: the
// manager receives a pop-up-end event (type 21) with the menu and the modal value and
// closes it; it also receives Left and Right that nothing in the menu used.
//
// Without a window system nobody can choose: DoModal returns cancel at once. Tests (and
// headless scripts) may stand in for the user through a run hook that names the chosen row.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editors/MListBoxItemWithFeatures.h"
#include "gui/lists/MListBox.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

class MMenu;

class MMenuItem : public MEventTarget, public MListBoxItemWithFeatures {
 public:
  // A one-text row: caption (escaped, so it shows as typed; bold on request) beside the
  // standard icon (-1: none, the icon cell stays so captions line up).
  MMenuItem(const MStringT<60>& caption, MStdIcon::Enum icon, int64_t id, bool bold);
  // A two-text row: the caption in bold with secondText (mark-up) half-transparent below.
  MMenuItem(const MStringT<60>& caption, const MStringT<60>& secondText, MStdIcon::Enum icon, int64_t id);
  // Deletes the sub-menu when the row owns it.
  ~MMenuItem() override;

  // A new handle to the row's content; list and state are not used.
  MContent GetContent(MListBox& list, MListItemState::Set state) override;
  // The content's minimal height, measured for the list.
  int GetItemHeight(MListBox& list, int width, MListItemState::Set state) override;
  // Queues the click event (sender: this row; nothing when it has no handlers) on the
  // global event queue and returns the identifier. menu is not used.
  int64_t ExecuteMenuItem(MControl* menu);

  int64_t m_ID;
  MMenu* m_SubMenu = nullptr;  // owned when m_OwnsSubMenu is set
  bool m_OwnsSubMenu = false;
  MContent m_Content;
  MEvent<MOnNotifyParams> m_OnClick;
  // Objects callers attach to the row (kind 2 slots are owned).
  MTagSet<8> m_Tags;
  // What the row says: its caption, second text and icon (-1: none) as given.
  MStringT<60> m_Text;
  MStringT<60> m_Description;
  MStdIcon::Enum m_Icon;

 protected:
  // A row showing content as it is, without icon or mark-up; caption is kept as m_Text.
  MMenuItem(const MStringT<60>& caption, const MContent& content, int64_t id);
};

// An entry of a combo edit's drop-down list: its plain text (kept in m_Text, copied into
// the edit field when chosen) shown as is, identifier 0, no sub-menu.
class MComboEditMenuItem : public MMenuItem {
 public:
  explicit MComboEditMenuItem(const MStringT<60>& text);
};

class MMenuChainLink {
 public:
  MMenuChainLink() = default;
  MMenuChainLink(const MMenuChainLink&) = delete;
  MMenuChainLink& operator=(const MMenuChainLink&) = delete;
  virtual ~MMenuChainLink() = default;

  // The menu's control.
  virtual MControl& GetMenuControl() = 0;
  // The top of the chain (this menu when it has no parent).
  MMenuChainLink& GetRootMenu();
  // Whether menu is this one or lies above or below it in the chain.
  bool IsInChain(const MControl* control);
  // Hides every menu down the open-sub-menu chain and unlinks it; m_OpenSubMenu is null
  // afterwards.
  void CloseSubMenus();

  // The row chosen last (on the root; borrowed).
  MMenuItem* m_ChosenItem = nullptr;
  // The chosen row's identifier (on the root); -1 while nothing was chosen.
  int64_t m_ResultId = -1;
  // At least one row has a sub-menu; worked out by every size computation.
  bool m_HasSubMenuRows = false;
  MMenuChainLink* m_OpenSubMenu = nullptr;  // borrowed: the sub-menu shown from this menu
  MMenuChainLink* m_ParentMenu = nullptr;   // borrowed: the menu that opened this one
  MControl* m_MenuOwner = nullptr;          // borrowed: the managing control (a menu bar)
  // Pixels kept beside the sub-menu arrow.
  int32_t m_SubMenuArrowSpace = 12;
};

template <class L>
class MMenuT : public MListBoxWithListT<MListBoxItemProvider_FromList<L>>, public MMenuChainLink {
 public:
  using Base = MListBoxWithListT<MListBoxItemProvider_FromList<L>>;

  // A hidden menu window owned by control's window, named name: hover selection, disabled
  // rows skipped, a "Close" button without background under the rows, cancelled when a
  // click lands outside it or it loses the activation.
  MMenuT(MControl& control, const MStringT<60>& name);

  MControl& GetMenuControl() override { return *this; }

  // Shows the menu at the mouse and runs it until a row is chosen (ok) or the menu is
  // cancelled (cancel).
  MModalValue::Enum DoModal() override;
  // Shows it at the mouse without blocking; the creator reads the result in a handler of
  // the close event.
  void ShowModal() override;
  // Shows the menu at (x, y) on the screen for a managing control (see the header comment).
  void ShowMenu(int x, int y, MControl* owner);
  // The menu takes styleSource's style ((MControl*)-1 keeps its own), is placed at the
  // mouse within the screen there and starts without a result or links.
  void PrepareForDisplay(MControl* styleSource);
  // Opens subMenu (a menu; null closes the open ones) beside row index.
  void ShowSubMenu(MControl* subMenu, int index);
  // Opens the sub-menu of row index when the row is enabled, else closes the open ones.
  void ShowSubMenuByIndex(int index);
  // Chooses the selected row, or opens its sub-menu. Nothing for no or a disabled row.
  void ExecuteSelected();
  // Closes the open sub-menus and ends the menu with value (or tells the managing control).
  void CloseMenuWindows(MModalValue::Enum value);
  // The selection changed: the selected row's sub-menu opens.
  void OnSelectMenuItem(MOnNotifyParams& params);

  // The list box's size, widened and broken into columns to fit the screen (see the .cpp).
  void GetMinimalClientAreaSize(int& width, int& height) override;
  int Event(const MSystemEventParams& params) override;
  // "link" over a row, "no" elsewhere.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The sub-menu arrow column, then the row's content left of it.
  void PaintItemContent(MDrawer& drawer, MContent& content, MRectT<int> rect, MControlState::Set state,
                        int index) override;
  // The list box's click handling; a left release chooses the selected row.
  void OnItemClick(const MSystemEventParams& params, int index) override;

  // The rows.
  L& GetList() { return *this->GetListProvider().m_List; }
  int GetItemCount() { return GetList().GetCount(); }
  // Borrowed; index 0 .. GetItemCount() - 1.
  MMenuItem& GetMenuItem(int index) { return *GetList()[index]; }
  // Appends a row the menu then owns; returns it.
  MMenuItem& AddItem(MMenuItem* item) {
    GetList().Add(static_cast<typename std::remove_pointer_t<typename L::Element>*>(item));
    return *item;
  }

 protected:
  // The choice made for the user by the run hook, when one is installed; true when the
  // hook answered.
  bool RunThroughHook();
  // The control the menu was built over (borrowed; shown to the run hook).
  MControl* m_Caller;
};

class MMenu : public MMenuT<MList<MMenuItem, 0>> {
 public:
  // Stands in for the user (see the header comment): the identifier of the row to choose
  // for menu, shown over the control over; a negative number, or one that no enabled row
  // carries, chooses nothing.
  using RunHook = int (*)(MMenu& menu, MControl* over);

  using MMenuT::MMenuT;

  // The list box's attributes, then one row per child "item": "text" the caption, "icon"
  // a standard icon name (empty or unknown: icon 0; missing: none), "id" (0 when missing);
  // an item with "item" children gets an owned sub-menu loaded from it.
  void LoadDefinition(MXmlItem& item) override;
  // A row captioned text with identifier id; the menu owns it.
  MMenuItem& AddItem(const MStringT<60>& text, int64_t id) {
    return MMenuT::AddItem(new MMenuItem(text, static_cast<MStdIcon::Enum>(-1), id, false));
  }
  using MMenuT::AddItem;
  // A disabled row with id 0 showing a line; nothing on an empty menu.
  void AddSeparator();

  // [main-thread] DoModal over over (shown to the run hook; null: the control the menu was
  // built over): the chosen identifier, -1 for none.
  int64_t Run(MControl* over = nullptr);
  // [main-thread] Installs the hook (null: none); returns the previous one.
  static RunHook SetRunHook(RunHook hook);
  static RunHook GetRunHook();
};
