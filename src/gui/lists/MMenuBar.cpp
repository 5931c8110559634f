// MMenuBarT: entries and their menus' correctors, measuring, hit tests, painting, the open
// and closed states driven by mouse, keys, focus and the menus' close notices; MMenuBar's
// definition loader.
#include "gui/lists/MMenuBar.h"

#include "gui/core/MControlContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSTML.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

constexpr int kEnter = 13, kLeft = 28, kRight = 29;

bool IsItemElement(const MXmlItem& element) {
  const MStringT<60> tag("item");
  return element.m_Name.GetLength() == tag.GetLength() &&
         MStringT<60>::CompareStrings(element.m_Name, 0, tag, 0, tag.GetLength()) == 0;
}

bool HasItemChildren(MXmlItem& item) {
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next)
    if (IsItemElement(*child)) return true;
  return false;
}

// Whether content can take another shape for another height: plastic styled text, or
// plain text that may break into lines (text option 4 keeps it on one line).
bool CanReflow(const MContent& content) {
  const MContentData* data = content.GetData();
  if (!data) return false;
  if (data->m_ContentFlags & MContentData::kStyled) return data->m_STML && data->m_STML->IsPlastic();
  if (!(data->m_ContentFlags & MContentData::kHasText)) return false;
  return !data->m_TextFlags.Has(4);
}

}  // namespace

// ---- Entries -------------------------------------------------------------------------------

template <class M>
MMenuBarT<M>::Item::Item(const MContent& content, M* menu, bool ownsMenu, bool enabled)
    : m_Content(content), m_Menu(menu) {
  m_Flags = static_cast<uint8_t>((ownsMenu ? kOwnsMenu : 0) | (enabled ? kEnabled : 0));
  if (menu) menu->m_Tags.Set(kCorrectorTag, new ItemCorrector(*this), true);
}

template <class M>
MMenuBarT<M>::Item::~Item() {
  M* menu = m_Menu;
  m_Menu = nullptr;
  if (menu) {
    if (OwnsMenu()) {
      delete menu;
    } else if (auto* corrector = dynamic_cast<ItemCorrector*>(menu->m_Tags.Get(kCorrectorTag))) {
      // The menu outlives the entry: its corrector must not reach back into it.
      corrector->m_Item = nullptr;
    }
  }
  if (m_OwnsObject) delete m_Object;
}

// ---- The bar -------------------------------------------------------------------------------

template <class M>
MMenuBarT<M>::MMenuBarT(MControl& parent, const MStringT<60>& id) : MControl(parent, id) {
  m_ControlType = MControlType::MenuBar;
  SetControlFlag(MControlFlag::kMouseReactive, true);
}

template <class M>
MMenuBarT<M>::~MMenuBarT() {
  m_Items.Clear(0, 1);
}

template <class M>
typename MMenuBarT<M>::Item& MMenuBarT<M>::AddItem(Item* item) {
  m_Items.Add(item);
  return *item;
}

template <class M>
int MMenuBarT<M>::Metric(MStyleMetrics::Enum metric) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->GetMetrics(metric) : 0;
}

template <class M>
int MMenuBarT<M>::ItemSpan(int index) {
  return Metric(MStyleMetrics::MenuBarLeftSize) + Metric(MStyleMetrics::MenuBarRightSize) + m_Items[index]->m_Width;
}

template <class M>
int MMenuBarT<M>::GetItemLeft(int index) {
  const int overlap = Metric(MStyleMetrics::MenuBarOverlapSize);
  int left = m_ClientRect.left;
  for (int i = 0; i < index; ++i) left += ItemSpan(i) - overlap;
  return left;
}

template <class M>
void MMenuBarT<M>::ComputeItemSizes(int height) {
  MControlMeasuringDrawer measuring(*this);
  MDrawer& drawer = measuring.Get();
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    Item& item = *m_Items[i];
    item.m_Content.GetWritable().m_Alignment = 0;
    int width = 0, itemHeight = 0;
    item.m_Content.GetSize(drawer, width, itemHeight);
    if (itemHeight < height && CanReflow(item.m_Content)) {
      const int reflowed = item.m_Content.GetWidth(drawer, height);
      if (reflowed > width) width = reflowed;
      itemHeight = height;
    }
    item.m_Width = width;
    item.m_Height = itemHeight;
  }
}

template <class M>
void MMenuBarT<M>::InitializeControl() {
  MControl::InitializeControl();
  ComputeItemSizes(m_ClientRect.bottom - m_ClientRect.top + 1);
}

template <class M>
void MMenuBarT<M>::GetMinimalClientAreaSize(int& width, int& height) {
  const int count = m_Items.GetCount();
  if (count == 0) {
    width = height = 0;
    return;
  }
  ComputeItemSizes(height);
  int sum = 0, tallest = 0;
  for (int i = 0; i < count; ++i) {
    sum += ItemSpan(i);
    if (m_Items[i]->m_Height > tallest) tallest = m_Items[i]->m_Height;
  }
  width = sum - (count - 1) * Metric(MStyleMetrics::MenuBarOverlapSize);
  height = tallest;
}

template <class M>
int MMenuBarT<M>::GetItemAtPos(int x, int y) {
  if (y < m_ClientRect.top || y > m_ClientRect.bottom) return -1;
  for (int i = 0; i < m_Items.GetCount(); ++i)
    if (GetItemLeft(i) <= x && x <= GetItemRight(i)) return i;
  return -1;
}

template <class M>
void MMenuBarT<M>::PaintItemContent(MDrawer& drawer, int index, MRectT<int> rect, MControlState::Set state) {
  const MControlState::Set saved = drawer.GetControlState();
  drawer.SetControlState(state);
  m_Items[index]->m_Content.Paint(drawer, rect, nullptr, 255);
  drawer.SetControlState(saved);
}

template <class M>
void MMenuBarT<M>::Paint(MDrawer& drawer) {
  const int count = m_Items.GetCount();
  if (count == 0) return;
  MStyle* style = GetStyleForWindow();
  const int left = Metric(MStyleMetrics::MenuBarLeftSize), right = Metric(MStyleMetrics::MenuBarRightSize);
  const int height = GetEffectiveSize().y;
  const MControlState::Set state = GetControlState();
  auto paint = [&](int i) {
    const MRectT<int> background(GetItemLeft(i), 0, GetItemRight(i), height - 1);
    const MRectT<int> saved = drawer.GetClipRect();
    const MRectT<int> clip =
        background.Intersect(MRectT<int>(m_ClientRect.left, 0, m_ClientRect.right, height - 1)).Intersect(saved);
    if (clip.IsEmpty()) return;
    drawer.SetClipRect(clip);
    if (style) style->PaintMenuBarItem(*this, drawer, background, i == m_Selected, m_Items[i]->IsEnabled());
    const MRectT<int> content(background.left + left, m_ClientRect.top, background.right - right, m_ClientRect.bottom);
    PaintItemContent(drawer, i, content, state);
    drawer.SetClipRect(saved);
  };
  for (int i = 0; i < count; ++i)
    if (i != m_Selected) paint(i);
  if (m_Selected >= 0 && m_Selected < count) paint(m_Selected);
}

template <class M>
int MMenuBarT<M>::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  const int index = GetItemAtPos(position.x, position.y);
  if (index >= 0 && m_Items[index]->IsEnabled()) return MStdCursor::Link;
  return MControl::GetCursor(position, cursor);
}

template <class M>
void MMenuBarT<M>::ShowSubMenu(int index) {
  if (!m_MenusOpen || index < 0 || index >= m_Items.GetCount()) return;
  Item& item = *m_Items[index];
  if (!item.IsEnabled() || !item.m_Menu) return;
  MVector2DT<int> origin(0, 0);
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  if (system && m_Window && m_Window->HasControlFlag(MControlFlag::kSystemWindowCreated)) {
    const MRectT<int> window = system->GetPositionAndSize(*m_Window);
    origin = MVector2DT<int>(window.left, window.top);
  }
  item.m_Menu->ShowMenu(origin.x + m_TotalPosition.x + GetItemLeft(index),
                        origin.y + m_TotalPosition.y + GetEffectiveSize().y, this);
  m_MenuShown = true;
}

template <class M>
void MMenuBarT<M>::CloseSelectedMenu() {
  if (m_Selected < 0 || m_Selected >= m_Items.GetCount()) return;
  Item& item = *m_Items[m_Selected];
  if (!item.IsEnabled() || !item.m_Menu) return;
  item.m_Menu->CloseSubMenus();
  item.m_Menu->Hide();
  m_MenuShown = false;
}

template <class M>
void MMenuBarT<M>::ChangeSelected(int index) {
  m_Selected = index;
  Invalidate();
  ExecuteOnChange();
}

template <class M>
void MMenuBarT<M>::SetSelected(int index) {
  if (index != m_Selected || !m_MenusOpen) {
    CloseSelectedMenu();
    if (index != m_Selected) ChangeSelected(index);
  }
  ShowSubMenu(index);
}

template <class M>
void MMenuBarT<M>::QueueMenu(MMenu* menu, void* item) {
  if (m_OnMenu.GetHandlerCount() == 0) return;
  MOnMenuParams params;
  params.m_Sender = this;
  params.m_Menu = menu;
  params.m_Item = item;
  m_OnMenu.Execute(MEventProcessor::Global, params);
}

template <class M>
int MMenuBarT<M>::Event(const MSystemEventParams& params) {
  const int count = m_Items.GetCount();
  switch (params.m_Kind) {
    case E::kButtonPress:
    case E::kPointerMove: {
      const int x = params.m_X - m_TotalPosition.x;
      const int index = GetItemAtPos(x, (m_ClientRect.top + m_ClientRect.bottom) / 2);
      const bool press = params.m_Kind == E::kButtonPress;
      // A disabled entry takes no clicks: it neither opens nor closes menus nor acts.
      if (press && index >= 0 && !m_Items[index]->IsEnabled()) return 1;
      if (press) m_MenusOpen = !m_MenusOpen;
      if (press && index >= 0 && !m_Items[index]->m_Menu) {
        Item& item = *m_Items[index];
        if (item.m_OnClick.GetHandlerCount() > 0) {
          MOnNotifyParams click;
          click.m_Sender = &item;
          item.m_OnClick.Execute(MEventProcessor::Global, click);
        }
        QueueMenu(nullptr, &item);
        CloseSelectedMenu();
        ChangeSelected(-1);
        m_MenusOpen = false;
        return 1;
      }
      if (index != m_Selected || !m_MenusOpen) {
        CloseSelectedMenu();
        if (index != m_Selected) ChangeSelected(index);
      }
      ShowSubMenu(index);
      return press ? 1 : MControl::Event(params);
    }
    case E::kPointerLeft:
      if (GetFocusedControl() != this && !m_MenusOpen) SetSelected(-1);
      return MControl::Event(params);
    case E::kKeyDown:
      if (params.m_KeyCode == kEnter) {
        m_MenusOpen = true;
        ShowSubMenu(m_Selected);
        return 1;
      }
      if (params.m_KeyCode == kLeft || params.m_KeyCode == kRight) {
        if (count == 0) return 1;
        int index = m_Selected + (params.m_KeyCode == kRight ? 1 : -1);
        if (index > count - 1) index = count - 1;
        if (index < 0) index = 0;
        if (index == m_Selected && m_MenusOpen) {
          ShowSubMenu(index);
          return 1;
        }
        CloseSelectedMenu();
        if (index != m_Selected) ChangeSelected(index);
        ShowSubMenu(index);
        return 1;
      }
      break;
    case E::kKeyUp:
      if (params.m_KeyCode == kEnter || params.m_KeyCode == kLeft || params.m_KeyCode == kRight) return 1;
      break;
    case E::kFocusLost:
      CloseSelectedMenu();
      ChangeSelected(-1);
      return MControl::Event(params);
    case E::kPopupEnd: {
      m_MenusOpen = false;
      if (params.m_Extra == MModalValue::Cancel) {
        if (params.m_EndedWindow) params.m_EndedWindow->Hide();
        m_MenuShown = false;
      } else {
        auto* menu = dynamic_cast<MMenu*>(params.m_EndedWindow);
        QueueMenu(menu, menu ? menu->m_ChosenItem : nullptr);
        CloseSelectedMenu();
        if (params.m_EndedWindow && params.m_EndedWindow->IsWindowVisible()) params.m_EndedWindow->Hide();
        ChangeSelected(-1);
      }
      if (m_Window) m_Window->Activate();
      return 1;
    }
    default:
      break;
  }
  // Focus gained and every other key: the first entry is highlighted when none is.
  if (params.m_Kind == E::kFocusGained || params.m_Kind == E::kKeyDown || params.m_Kind == E::kKeyUp ||
      params.m_Kind == E::kCharacter) {
    if (m_Selected < 0 && count > 0) {
      ChangeSelected(0);
      ShowSubMenu(0);
    }
  }
  return MControl::Event(params);
}

template class MMenuBarT<MMenu>;

// ---- Definitions ---------------------------------------------------------------------------

void MMenuBar::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) {
    if (!IsItemElement(*child)) continue;
    MMenu* menu = nullptr;
    if (HasItemChildren(*child)) {
      menu = new MMenu(*this, MStringT<60>());
      try {
        menu->LoadDefinition(*child);
      } catch (...) {
        delete menu;
        throw;
      }
    }
    MContent content;
    try {
      content.LoadDefinition(*child);
    } catch (...) {
      delete menu;
      throw;
    }
    AddItem(new Item(content, menu, true, true));
  }
}
