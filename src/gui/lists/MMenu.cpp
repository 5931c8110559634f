/*
 * Runs popup menus whose rows can open further menus, and reports the id of the row chosen. Open
 * menus form a chain linked both ways through m_ParentMenu and m_OpenSubMenu; selecting a row
 * opens or closes the branch below it, while a choice made at any depth is stored in the root. The
 * root then ends in one of two ways: with an owner it sends a popup-end event, without one it ends
 * its modal loop. Showing a menu clears the previous result first, since -1 is what tells a
 * cancelled menu from a chosen row. Measuring also fixes the row height, the column count and the
 * arrow column that painting relies on.
 */
#include "gui/lists/MMenu.h"

#include <algorithm>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MSTML.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MScrollBar.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

using namespace MKeyCodes;

// One hook serves the menus of the whole program; while it is set, DoModal asks it for a choice
// and opens no window.
MMenu::RunHook gRunHook = nullptr;

MWindowSystem* System() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

bool OnScreen(MControl& window) { return System() && window.HasControlFlag(MControlFlag::kSystemWindowCreated); }

// The parent a menu's list box is built with: the module's root control (the menu is then
// a window of its own); a control without a module gives a parentless menu.
MControl* MenuParent(MControl& control) { return control.m_Module ? &control.m_Module->GetRootControl() : nullptr; }

// The width of the standard "right" icon in drawer's style; 0 without one.
int ArrowIconWidth(MDrawer& drawer) {
  MAlphaMask* icon = drawer.GetIcon(static_cast<MStdIcon::Enum>(1));
  return icon ? icon->GetWidth() : 0;
}

// A row's content made the way every menu row is: styled text without border.
MContent MenuContent(const MStringT<60>& markup) {
  auto* stml = new MSTML();
  MContent content(stml);
  stml->Load(markup);
  content.GetWritable().SetBorderSize(MVector2DT<int>(0, 0));
  return content;
}

// Whether the element's tag is "item" (tags match without regard to ASCII case).
bool IsItemElement(const MXmlItem& element) {
  const MStringT<60> tag("item");
  // The comparison covers only the four characters of the tag, so without the length test "items"
  // would match too.
  return element.m_Name.GetLength() == tag.GetLength() &&
         MStringT<60>::CompareStrings(element.m_Name, 0, tag, 0, tag.GetLength()) == 0;
}

}  // namespace

// ---- MMenuItem -----------------------------------------------------------------------------

MMenuItem::MMenuItem(const MStringT<60>& caption, MStdIcon::Enum icon, int64_t id, bool bold)
    : m_ID(id), m_Content(MenuContent(MSTML::GetMenuSTML(caption, icon, bold ? 1 : 0))), m_Text(caption), m_Icon(icon) {}

MMenuItem::MMenuItem(const MStringT<60>& caption, const MStringT<60>& secondText, MStdIcon::Enum icon, int64_t id)
    : m_ID(id),
      m_Content(MenuContent(MSTML::GetMenuSTML(caption, secondText, icon, 0))),
      m_Text(caption),
      m_Description(secondText),
      m_Icon(icon) {}

MMenuItem::MMenuItem(const MStringT<60>& caption, const MContent& content, int64_t id)
    : m_ID(id), m_Content(content), m_Text(caption), m_Icon(static_cast<MStdIcon::Enum>(-1)) {}

// Rows built here all get id 0, so m_ResultId cannot tell which one was picked; m_ChosenItem can.
MComboEditMenuItem::MComboEditMenuItem(const MStringT<60>& text)
    : MMenuItem(text, MContent(text, MContent::kValueOptions), 0) {}

// A sub-menu not marked as owned is only referenced and is left to its own owner.
MMenuItem::~MMenuItem() {
  if (m_OwnsSubMenu) delete m_SubMenu;
  m_SubMenu = nullptr;
}

MContent MMenuItem::GetContent(MListBox&, MListItemState::Set) { return m_Content; }

int MMenuItem::GetItemHeight(MListBox& list, int, MListItemState::Set) {
  MControlMeasuringDrawer drawer(list);
  return m_Content.GetMinimalHeight(drawer.Get());
}

// The id is read after the handlers have run, so the row must outlive them, and a handler that
// changes m_ID changes the result.
int64_t MMenuItem::ExecuteMenuItem(MControl*) {
  if (m_OnClick.GetHandlerCount() > 0) {
    MOnNotifyParams params;
    params.m_Sender = this;
    m_OnClick.Execute(MEventProcessor::Global, params);
  }
  return m_ID;
}

// ---- The chain -----------------------------------------------------------------------------

MMenuChainLink& MMenuChainLink::GetRootMenu() {
  MMenuChainLink* menu = this;
  while (menu->m_ParentMenu) menu = menu->m_ParentMenu;
  return *menu;
}

// Looks up through the parents, this menu included, and then down through the open sub-menus. Each
// menu has at most one open sub-menu, so these two walks cover the whole chain.
bool MMenuChainLink::IsInChain(const MControl* control) {
  if (!control) return false;
  for (MMenuChainLink* menu = this; menu; menu = menu->m_ParentMenu)
    if (&menu->GetMenuControl() == control) return true;
  for (MMenuChainLink* menu = m_OpenSubMenu; menu; menu = menu->m_OpenSubMenu)
    if (&menu->GetMenuControl() == control) return true;
  return false;
}

// The link to the branch is dropped before any window is hidden, so code reached from Hide already
// sees this menu without a sub-menu. Each next link is saved before it is cleared, and every
// closed menu ends up detached, ready to be opened under another parent.
void MMenuChainLink::CloseSubMenus() {
  MMenuChainLink* menu = m_OpenSubMenu;
  m_OpenSubMenu = nullptr;
  while (menu) {
    MMenuChainLink* next = menu->m_OpenSubMenu;
    menu->GetMenuControl().Hide();
    menu->m_OpenSubMenu = nullptr;
    menu->m_ParentMenu = nullptr;
    menu = next;
  }
}

// ---- MMenuT --------------------------------------------------------------------------------

template <class L>
MMenuT<L>::MMenuT(MControl& control, const MStringT<60>& name) : Base(MenuParent(control), name), m_Caller(&control) {
  this->m_Options |= MListBox::kOwnsProvider | MListBox::kSkipDisabled;
  this->MakeWindow(&control, MStringT<60>(), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  // Together with kSelectOnMove below, this makes the pointer open and close sub-menus: moving
  // onto a row selects it, and the handler shows that row's branch.
  this->m_OnSelectionChange.Add(this, &MMenuT::OnSelectMenuItem);
  this->m_Options |= MListBox::kSelectOnMove;
  // A menu scrolls by its keys and the row under the pointer only.
  this->m_VScrollBar->SetVisible(0);
  this->m_MinVisibleRows = 0;
  this->m_MinimalClientSize.x = 100;
  this->SetControlFlag(MControlFlag::kMoveToScreenCenter, false);
  this->SetControlFlag(MControlFlag::kAutoSaveState, false);
  this->SetControlFlag(MControlFlag::kMoveByCaption, false);
  // Event tests this flag before it cancels the chain on a loss of activation.
  this->SetControlFlag(MControlFlag::kCancelWhenOutside, true);
  this->m_CaptionType = MCaptionType::None;
  this->m_ControlType = MControlType::Menu;

  auto* close = new MButton(*this, MStringT<60>("Close"), MButton::Preset::Close);
  close->SetShowBackground(0);
  // The keyboard stays with the rows: the button takes no focus.
  close->SetControlFlag(MControlFlag::kTabStop, false);
  auto* bottom = new MLayoutBottom(*this);
  bottom->Add(*close);
  new MLayoutOccupyBorder(*this, 0, 0, 0, 8);
}

template <class L>
void MMenuT<L>::PrepareForDisplay(MControl* styleSource) {
  // The address -1 means "keep the present style"; null is an ordinary argument and is handed to
  // SetStyle.
  if (styleSource != reinterpret_cast<MControl*>(-1)) this->SetStyle(styleSource);
  const MVector2DT<int> point = OnScreen(*this) ? System()->GetMouseCursorPos() : MVector2DT<int>();
  // Placed twice: the first time so that the size is measured against the screen the menu will be
  // on, the second time because the measured size may differ from the one it was placed with.
  this->SetMenuPosition(point);
  this->DetectMinimalSize();
  this->SetMenuPosition(point);
  m_ChosenItem = nullptr;
  m_ResultId = -1;
  m_OpenSubMenu = nullptr;
  m_ParentMenu = nullptr;
  // Without an owner, closing the menu ends its modal loop; an owner left over from ShowMenu would
  // receive an event instead and the loop would go on.
  m_MenuOwner = nullptr;
}

// Returns false only when there is no hook or this is not an MMenu. A negative answer from the
// hook, or an id that no eligible row has, counts as handled and leaves m_ResultId as it was.
template <class L>
bool MMenuT<L>::RunThroughHook() {
  MMenu* menu = dynamic_cast<MMenu*>(this);
  if (!gRunHook || !menu) return false;
  const int chosen = gRunHook(*menu, m_Caller);
  if (chosen < 0) return true;
  for (int i = 0; i < GetItemCount(); ++i) {
    MMenuItem& item = GetMenuItem(i);
    // Only this menu's own rows are searched, not those of sub-menus, and the first match wins: if
    // two enabled rows have id 7, the upper one runs.
    if (item.IsEnabled() && !item.m_SubMenu && item.m_ID == chosen) {
      m_ChosenItem = &item;
      m_ResultId = item.ExecuteMenuItem(this);
      return true;
    }
  }
  return true;
}

template <class L>
MModalValue::Enum MMenuT<L>::DoModal() {
  // The hook's return value is not needed here: a menu it cannot take keeps the -1 set beforehand
  // and so ends as Cancel.
  if (gRunHook) {
    m_ChosenItem = nullptr;
    m_ResultId = -1;
    RunThroughHook();
  } else {
    PrepareForDisplay(reinterpret_cast<MControl*>(-1));
    MControl::DoModal();
  }
  // The outcome is judged by the id alone, which reserves -1 for "nothing chosen"; a row with that
  // id would be reported as Cancel.
  return m_ResultId == -1 ? MModalValue::Cancel : MModalValue::Ok;
}

template <class L>
void MMenuT<L>::ShowModal() {
  PrepareForDisplay(reinterpret_cast<MControl*>(-1));
  MControl::ShowModal();
}

// Shows the menu without a modal loop and returns at once. The owner learns of the end through the
// popup-end event and can then read the choice from the menu.
template <class L>
void MMenuT<L>::ShowMenu(int x, int y, MControl* owner) {
  this->DetectMinimalSize();
  this->SetMenuPosition(MVector2DT<int>(x, y));
  m_ChosenItem = nullptr;
  m_ResultId = -1;
  m_ParentMenu = nullptr;
  m_MenuOwner = owner;
  this->Show();
  if (this->HasControlFlag(MControlFlag::kWindowInitialized) && this->IsWindowVisible()) this->Invalidate();
}

template <class L>
void MMenuT<L>::ShowSubMenu(MControl* subMenu, int index) {
  MMenuChainLink* sub = dynamic_cast<MMenuChainLink*>(subMenu);
  // Selecting the same row again leaves its branch untouched. A null subMenu casts to null, so it
  // closes whatever is open and stops after the link is cleared.
  if (sub == m_OpenSubMenu) return;
  CloseSubMenus();
  m_OpenSubMenu = sub;
  if (!sub) return;
  MControl& control = sub->GetMenuControl();
  // Owned by this menu's window, so that the root's modal run lets its input through.
  control.SetParentWindow(this);
  control.SetStyle(static_cast<MControl*>(this));
  control.DetectMinimalSize();
  MVector2DT<int> origin;
  if (OnScreen(*this)) {
    const MRectT<int> own = System()->GetPositionAndSize(*this);
    // The sub-menu starts at the right edge of this window, level with its row: a menu at left
    // 100, top 200 and 150 wide, with the row 40 below its top, gives (250, 240).
    origin = MVector2DT<int>(own.left + own.GetWidth(), own.top + this->GetItemRect(index).top);
  }
  control.SetMenuPosition(origin);
  sub->m_ChosenItem = nullptr;
  sub->m_OpenSubMenu = nullptr;
  // The parent link has to be set before the window is shown: through it a loss of activation is
  // recognised as a move within the chain.
  sub->m_ParentMenu = this;
  control.Show();
  control.Actualise();
  // Takes the activation back after showing the sub-menu, so the keyboard stays in this menu until
  // the right arrow key moves into the branch.
  this->Activate();
}

template <class L>
void MMenuT<L>::ShowSubMenuByIndex(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  MMenuItem& item = GetMenuItem(index);
  // A disabled row, like one without a sub-menu, passes null and so closes the branch of the row
  // selected before.
  ShowSubMenu(item.IsEnabled() ? item.m_SubMenu : nullptr, index);
}

template <class L>
void MMenuT<L>::OnSelectMenuItem(MOnNotifyParams&) {
  ShowSubMenuByIndex(this->GetSelected());
}

// Acts on the current selection. A row with a sub-menu opens it and is never itself the result; an
// enabled plain row runs its handlers while the menu windows are still open, and the chain closes
// afterwards.
template <class L>
void MMenuT<L>::ExecuteSelected() {
  const int index = this->GetSelected();
  if (index < 0 || index >= GetItemCount()) return;
  MMenuItem& item = GetMenuItem(index);
  if (item.m_SubMenu) {
    ShowSubMenu(item.IsEnabled() ? item.m_SubMenu : nullptr, index);
    return;
  }
  if (!item.IsEnabled()) return;
  MMenuChainLink& root = GetRootMenu();
  // The result goes to the root because that is the menu whose DoModal or owner reads it, however
  // deep the chosen row lies.
  root.m_ChosenItem = &item;
  root.m_ResultId = item.ExecuteMenuItem(this);
  MMenuT* rootMenu = dynamic_cast<MMenuT*>(&root);
  if (rootMenu) {
    rootMenu->CloseMenuWindows(MModalValue::Ok);
  } else {
    // A root over another list type ends the same way.
    root.CloseSubMenus();
    root.GetMenuControl().EndModal(MModalValue::Ok);
  }
}

template <class L>
void MMenuT<L>::CloseMenuWindows(MModalValue::Enum value) {
  CloseSubMenus();
  // The event replaces EndModal: a menu shown for an owner has no modal loop of its own to end.
  // The result must already be stored, since the owner may read it while handling the event.
  if (m_MenuOwner) {
    MSystemEventParams ended;
    ended.m_Control = m_MenuOwner;
    ended.m_Kind = E::kPopupEnd;
    ended.m_EndedWindow = this;
    ended.m_Extra = value;
    m_MenuOwner->EventDispatcher(ended);
    return;
  }
  this->EndModal(value);
}

namespace {

// Cancels the chain of menu from its root: closed sub-menus, then the owner told or the
// root's loop ended.
void CancelChain(MMenuChainLink& menu) {
  MMenuChainLink& root = menu.GetRootMenu();
  root.CloseSubMenus();
  if (root.m_MenuOwner) {
    MSystemEventParams ended;
    ended.m_Control = root.m_MenuOwner;
    ended.m_Kind = E::kPopupEnd;
    ended.m_EndedWindow = &root.GetMenuControl();
    ended.m_Extra = MModalValue::Cancel;
    root.m_MenuOwner->EventDispatcher(ended);
    return;
  }
  root.GetMenuControl().EndModal(MModalValue::Cancel);
}

}  // namespace

// Works out one row height for all rows and as many columns as the screen height calls for, then
// raises width and height to fit. It also stores the row height, the column count and
// m_HasSubMenuRows, so it has to run again after rows change and before the menu is shown.
template <class L>
void MMenuT<L>::GetMinimalClientAreaSize(int& width, int& height) {
  Base::GetMinimalClientAreaSize(width, height);
  if (!this->m_Provider) return;
  MWindowSystem* system = System();
  if (!system) return;
  const MRectT<int> screen = OnScreen(*this) ? system->GetControlScreenRect(*this) : system->GetScreenRect(nullptr);
  const int screenWidth = screen.GetWidth(), screenHeight = screen.GetHeight();
  if (screenWidth <= 0 || screenHeight <= 0) return;

  MControlMeasuringDrawer measuring(*this);
  MDrawer& drawer = measuring.Get();
  const int count = GetItemCount();
  m_HasSubMenuRows = false;
  for (int i = 0; i < count && !m_HasSubMenuRows; ++i) m_HasSubMenuRows = GetMenuItem(i).m_SubMenu != nullptr;
  // This space is reserved in every row once a single row has a sub-menu. PaintItemContent takes
  // the same amount off the right side, so the two sums must stay equal.
  int extra = m_HasSubMenuRows ? m_SubMenuArrowSpace + ArrowIconWidth(drawer) : 0;
  if (this->m_Switches & MListBoxBase::kItemChecks) extra += this->m_CheckBoxSize + 2 * this->m_CheckBoxGap;

  this->ActualiseItemHeight();
  const int baseRow = this->m_ItemHeight;
  MStyle* style = this->GetStyleForWindow();
  const int minRow = style ? style->ConvertStandardY(style->GetMetrics(MStyleMetrics::DefaultListBoxItemHeight)) : 0;

  // The widest row at the row height; one wider than the screen makes every row wrap.
  int t = baseRow - 2, columnWidth = extra + 1;
  for (int i = 0; i < count; ++i) {
    MMenuItem& item = GetMenuItem(i);
    MContent content = item.GetContent(*this, item.GetState());
    const int w = content.GetWidth(drawer, t) + extra;
    // The widths found so far assume unwrapped rows and are dropped here; the next loop builds the
    // width and the height up again from wrapped content.
    if (w > screenWidth) {
      t = 1;
      columnWidth = 1;
      break;
    }
    columnWidth = std::max(columnWidth, w);
  }
  for (int i = 0; i < count; ++i) {
    MMenuItem& item = GetMenuItem(i);
    MContent content = item.GetContent(*this, item.GetState());
    int used = 0;
    // A row is measured against the whole screen width less the reserved space, and used receives
    // the width it really took, so short rows do not stretch the column.
    const int h = content.GetHeight(drawer, screenWidth - extra, &used);
    columnWidth = std::max(columnWidth, used + extra);
    t = std::max(t, h);
  }
  // A style may leave the row height 0 (empty rows, no default height): rows are at least
  // one pixel, so that the rows per screen stay countable.
  const int rowHeight = std::max({t + 2, minRow, baseRow, 1});
  // With t at 18, minRow at 22 and baseRow at 20 the height is max(20, 22, 20, 1) = 22. Fixing it
  // in pixels gives every row the same height, which the division into columns depends on.
  this->m_FixedItemHeight = rowHeight;
  this->m_Switches |= MListBoxBase::kItemHeightInPixels;
  this->m_ItemHeight = rowHeight;

  columnWidth += 4;
  // A row taller than the screen still gets a column of its own, a row wider than the
  // screen a column that the screen holds.
  const int rowsPerColumn = std::max(1, screenHeight / rowHeight);
  // Rounds up: on a screen 1000 high with rows of 20, a column holds 50 rows, so 120 rows need
  // (120 + 49) / 50 = 3 columns.
  const int needed = (count + rowsPerColumn - 1) / rowsPerColumn;
  int columns = std::max(needed, this->m_ColumnCount);
  // The screen width has the last word over both the needed columns and the present m_ColumnCount:
  // columns of 700 on a screen 1920 wide are limited to 2. The rows per column are then rounded
  // up, so 120 rows give a height of 60 rows, which can exceed the screen.
  columns = std::min(columns, std::max(1, screenWidth / columnWidth));
  columns = std::max(columns, 1);
  this->m_ColumnCount = columns;
  width = std::max(width, columnWidth * columns);
  height = std::max(height, (count + columns - 1) / columns * rowHeight);
}

// Returning 1 ends the handling here; whatever the menu does not take goes on to the list box.
template <class L>
int MMenuT<L>::Event(const MSystemEventParams& params) {
  switch (params.m_Kind) {
    case E::kKeyDown:
      switch (params.m_KeyCode) {
        case kKeyEnter:
        case kKeySpace:
          ExecuteSelected();
          return 1;
        case kKeyEscape:
          m_ResultId = -1;
          CancelChain(*this);
          return 1;
        case kKeyLeft:
          if (MMenuChainLink* parent = m_ParentMenu) {
            // The parent is activated while the links still stand: the loss of activation this
            // causes finds the parent in the chain and does not cancel the menus. Only then is
            // this menu detached and hidden.
            parent->GetMenuControl().Activate();
            parent->m_OpenSubMenu = nullptr;
            m_ParentMenu = nullptr;
            CloseSubMenus();
            this->Hide();
          } else if (m_MenuOwner) {
            // A root has no parent to go back to, so its owner gets the key and may act on it.
            this->ResendEvent(*m_MenuOwner, params);
          }
          return 1;
        case kKeyRight: {
          const int index = this->GetSelected();
          if (index >= 0 && index < GetItemCount() && GetMenuItem(index).m_SubMenu) {
            ShowSubMenuByIndex(index);
            // The link is null when the row is disabled, because ShowSubMenuByIndex then opens
            // nothing.
            if (m_OpenSubMenu) m_OpenSubMenu->GetMenuControl().Activate();
          } else if (m_MenuOwner) {
            this->ResendEvent(*m_MenuOwner, params);
          }
          return 1;
        }
        default:
          break;
      }
      break;
    // The releases of the keys handled above are swallowed, so the list box does not act on a
    // press it never saw.
    case E::kKeyUp:
      switch (params.m_KeyCode) {
        case kKeyEnter:
        case kKeyEscape:
        case kKeyLeft:
        case kKeyRight:
        case kKeySpace:
          return 1;
        default:
          break;
      }
      break;
    case E::kActivation:
      // A menu that already has a modal result is closing, and losing the activation then must not
      // cancel it again.
      if (!params.m_Active && this->m_ModalResult == MModalValue::None &&
          this->HasControlFlag(MControlFlag::kCancelWhenOutside)) {
        // The list box's handling would end the loop on any loss of activation.
        if (GetRootMenu().m_MenuOwner) return 1;
        // The event carries the address of the control that gains the activation. A menu of the
        // same chain is let through; another control, or none, cancels the whole chain from its
        // root.
        const auto* activated = reinterpret_cast<const MControl*>(static_cast<intptr_t>(params.m_Extra));
        if (activated && IsInChain(activated)) return 1;
        m_ResultId = -1;
        CancelChain(*this);
        return 1;
      }
      break;
    default:
      break;
  }
  return Base::Event(params);
}

template <class L>
int MMenuT<L>::GetCursor(MVector2DT<int> position, MCursor**) {
  return this->GetItemAtPos(position) >= 0 ? MStdCursor::Link : MStdCursor::No;
}

template <class L>
void MMenuT<L>::PaintItemContent(MDrawer& drawer, MContent& content, MRectT<int> rect, MControlState::Set state,
                                 int index) {
  if (m_HasSubMenuRows) {
    MAlphaMask* arrow = drawer.GetIcon(static_cast<MStdIcon::Enum>(1));
    const int column = m_SubMenuArrowSpace + (arrow ? arrow->GetWidth() : 0);
    if (arrow && index >= 0 && index < GetItemCount() && GetMenuItem(index).m_SubMenu) {
      // The edges are inclusive: with rect.right at 199 and a column of 20, the arrow gets 180 to
      // 199 and the content ends at 179.
      const MRectT<int> area(rect.right - column + 1, rect.top, rect.right, rect.bottom);
      const MRectT<int> source(0, 0, arrow->GetWidth() - 1, arrow->GetHeight() - 1);
      drawer.AlignedBlt(area, *arrow, source, MSet<unsigned char>(), drawer.GetColor(static_cast<MStdColor::Enum>(1)),
                        MColorOp::AlphaBlend, MVector2DT<int>(-1, -1));
    }
    // Done for rows without an arrow too, so that all rows keep the same content width.
    rect.right -= column;
  }
  Base::PaintItemContent(drawer, content, rect, state, index);
}

template <class L>
void MMenuT<L>::OnItemClick(const MSystemEventParams& params, int index) {
  // The list box handles the click first, because ExecuteSelected works on the selected row and
  // not on index.
  Base::OnItemClick(params, index);
  if (params.m_Kind == E::kButtonRelease) ExecuteSelected();
}

// The member templates are defined only in this source file, so a menu over another row list needs
// its own instantiation here or it will not link.
template class MMenuT<MList<MMenuItem, 0>>;
template class MMenuT<MList<MComboEditMenuItem, 0>>;

// ---- MMenu ---------------------------------------------------------------------------------

void MMenu::LoadDefinition(MXmlItem& item) {
  MMenuT::LoadDefinition(item);
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) {
    if (!IsItemElement(*child)) continue;
    const MStringT<60> text = child->GetAttribute(MStringAndHashT<24>{MStringT<60>("text")}, MStringT<60>());
    auto icon = static_cast<MStdIcon::Enum>(-1);
    // A missing icon attribute leaves -1, whereas a name that is not recognised becomes icon 0.
    if (child->FindAttribute(MStringAndHashT<24>{MStringT<60>("icon")})) {
      const int parsed =
          MStdIcon::ParseString(child->GetAttribute(MStringAndHashT<24>{MStringT<60>("icon")}, MStringT<60>()));
      icon = static_cast<MStdIcon::Enum>(parsed < 0 ? 0 : parsed);
    }
    int64_t id = 0;
    // A row without an id gets 0. Ids in definitions are read as 32-bit integers and widened.
    if (child->HasAttribute(MStringAndHashT<24>{MStringT<60>("id")})) id = child->GetAttribute().GetInt32();
    MMenuItem& row = AddItem(new MMenuItem(text, icon, id, false));
    bool hasRows = false;
    // One "item" below the row is enough to give it a sub-menu; children with other tags do not
    // count.
    for (MXmlItem* grandChild = child->GetFirstSubItem(); grandChild && !hasRows; grandChild = grandChild->m_Next)
      hasRows = IsItemElement(*grandChild);
    if (!hasRows) continue;
    auto* subMenu = new MMenu(*this, MStringT<60>());
    if (row.m_OwnsSubMenu) delete row.m_SubMenu;
    row.m_SubMenu = subMenu;
    // Ownership is recorded before the nested definition is loaded, so the row already deletes the
    // sub-menu if that loading throws. The recursion handles any depth.
    row.m_OwnsSubMenu = true;
    subMenu->LoadDefinition(*child);
  }
}

void MMenu::AddSeparator() {
  // A separator is never the first row.
  if (GetItemCount() == 0) return;
  MMenuItem& row = AddItem(MStringT<60>(), 0);
  auto* stml = new MSTML();
  MContent content(stml);
  stml->Load(MStringT<60>("<hline>"));
  MAlignment::Set alignment = 0x01;  // left, centred vertically
  content.GetWritable().m_Alignment = alignment;
  row.m_Content = content;
  // Being disabled keeps the line from being chosen: ExecuteSelected and the hook's search both
  // pass over it, even though its id 0 could match.
  row.SetEnabled(false);
}

// The control in over stands in as the caller for this run only, and the hook receives it. A null
// over keeps the caller the menu was built with.
int64_t MMenu::Run(MControl* over) {
  MControl* caller = m_Caller;
  if (over) m_Caller = over;
  const MModalValue::Enum result = DoModal();
  m_Caller = caller;
  return result == MModalValue::Ok ? m_ResultId : -1;
}

// The previous hook is returned so that a temporary one can be undone by setting the old one
// again; null brings back real menu windows.
MMenu::RunHook MMenu::SetRunHook(RunHook hook) {
  RunHook previous = gRunHook;
  gRunHook = hook;
  return previous;
}

MMenu::RunHook MMenu::GetRunHook() { return gRunHook; }
