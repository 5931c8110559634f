#pragma once
// MTabSet: a row of tabs of which exactly one is selected. Each tab shows a content and may
// carry a page (shown while the tab is selected), an enable flag with a small toggle button
// at the tab's right end, and a window of its own for its page.
//
// Geometry, with L, R and O the style metrics "TabSetLeftSize", "TabSetRightSize" and
// "TabSetOverlapSize", step = L + R - O and w(k) the measured width of tab k's content (plus
// its button container): with fit all the tabs share the client width, the spare (or
// missing) pixels dealt out evenly from the left, later tabs taking the remainder, and
// neighbours overlapping by O; otherwise they keep their natural widths and the row
// scrolls between the two scroll buttons "Left" and "Right", a right click offering every
// tab in a context menu.
//
// The selection is an int the tab set keeps itself or reads and writes elsewhere; it is
// always held to 0..count-1, saved as "selected", and a change made by the user (mouse,
// keys, the context menu) queues OnChange on the global event queue. Left and Right select
// the neighbouring tab and are taken (with their releases) even at the ends. A double
// click on a tab with an enable flag toggles the flag, fires OnTabEnable (with the tab's
// position) and the tab's OnEnable at once, and leaves the selection alone.
//
// Nothing here reports failures: positions are held to the tabs there are, an empty tab set
// ignores selection, painting and keys.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MShowControlAsWindow.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "params/MTypeStorage.h"

class MButton;
class MLayoutHorizontal;
class MMenu;
class MRepeaterButton;

class MTabSet : public MControl {
 public:
  // The option bits.
  enum Option : uint8_t {
    kFitAll = 1 << 0,          // the tabs shrink or grow to the client width
    kEqualWidths = 1 << 1,     // with kFitAll: every tab as wide as the others
    kPopupTabs = 1 << 2,       // pages may open in windows of their own
    kVertical = 1 << 3,        // tabs stacked top to bottom
    kRedetectSize = 1 << 4,    // the window's minimal size is detected anew after a selection
    kEnableButtons = 1 << 5,   // tabs with an enable flag show its toggle button
  };

  // One tab. The tab set owns it; the controls it refers to belong to the control tree.
  class Button {
   public:
    // Shares content; the disabled content is a copy at text and image alpha 80.
    Button(const MContent& content, MControl* page);
    // Hides a shown window of the page and deletes the owned tag objects; fires nothing.
    virtual ~Button();
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    MControl* m_Page = nullptr;  // borrowed: shown while the tab is selected; may be null
    MContent m_Content;
    MContent m_DisabledContent;
    int32_t m_Width = 0;  // the content's measured width (height when vertical)
    char* m_EnableFlag = nullptr;  // borrowed: whether the tab's subject is enabled; null: none
    MShowControlAsWindow m_PopupWindow;
    MTagSet<4> m_Tags;
    MControl* m_Container = nullptr;           // borrowed ("TabContainer"); null until needed
    MLayoutHorizontal* m_ContainerLayout = nullptr;  // borrowed, of the container
    MPointerList<MButton> m_ContainerButtons;  // borrowed, children of the container
    MEvent<MOnNotifyParams> m_OnEnable;        // sender: the tab set
    MButton* m_EnableButton = nullptr;         // borrowed, in the container
  };

  // A tab set below parent, type "tabset", selection 0 in its own int, the scroll buttons
  // on both sides; options' bit 0 gives fit all, the enable buttons are on.
  MTabSet(MControl& parent, const MStringT<60>& id, int options);
  // Deletes the context menu and the tabs.
  ~MTabSet() override;

  // The control's attributes, "fitallbuttons" (fit all), then a tab without page per
  // "item" below "items", its content from the item's content keys.
  void LoadDefinition(MXmlItem& item) override;
  // Hides the shown page windows.
  void BeforeDestruction() override;
  // What the tabs need (see the header comment); (0, 0) without tabs.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // 0 with fit all (the tabs follow the control), else both directions.
  int DetectResizability() override;
  void InitializeControl() override;
  // The other tabs, then the selected one, each through the style's tab-set button.
  void Paint(MDrawer& drawer) override;
  // Shows the selected tab's page and hides the others', then EnsureVisible and
  // ActualiseSubControls; not re-entered.
  void Actualise() override;
  // "Tab-set" with its description and four lines.
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // Key presses go to the selected page's keyboard shortcuts first.
  int PreEvent(MControl* target, const MSystemEventParams& params) override;
  int Event(const MSystemEventParams& params) override;
  // "move" over the selected tab of a reorderable row, "link" over the others.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The base state and "selected".
  bool SaveState(MXmlItem& item) override;
  // The base state, then "selected" (held to the tabs) without notification.
  void LoadState(MXmlItem& item) override;
  // Paints tab position's content (the disabled one while its enable flag is off) in rect.
  virtual void PaintItemContent(MDrawer& drawer, int position, MRectT<int> rect, MControlState::Set state);
  // Offers every tab in a new context menu, shown without blocking.
  virtual void ContextMenu();

  // A new tab (owned) showing content with page; the first tab's page shows, the others'
  // hide. The int is not used.
  Button* AddButton(const MContent& content, MControl* page, int = 0);
  // Selects the tab storage names (a value, or an outside int to bind to); with notify the
  // change queues OnChange. Nothing when there are no tabs or nothing changes.
  void SetSelected(MTypeStorage<int, int> storage, char notify);
  // The selected position, held to the tabs (0 without tabs).
  int GetSelected() const;
  int GetCount() const { return m_Tabs.GetCount(); }
  // The tab at a display position (borrowed); null outside.
  Button* GetTab(int position) const;
  // Scroll buttons shown and enabled as the row needs; the enable buttons and containers.
  void ActualiseSubControls();
  // Scrolls the row so that tab position shows.
  void EnsureVisible(int position);
  // Tab position's rectangle (control coordinates, inclusive).
  MRectT<int> GetButtonRect(int position);
  // The tab under point (control coordinates), -1 for none.
  int GetButtonAt(MVector2DT<int> point);
  // Shows tab position's page in its own window; false when the tab has no page.
  bool ShowTabPopup(int position);
  void CloseTabPopup(int position);
  // The enable flag of position was toggled: OnTabEnable, the tab's OnEnable, and the window
  // initialised again.
  void ProcessEnableButtonClick(int position);
  // The tab's button container, made once.
  void CreateTabContainer(Button& tab);
  // Adds button to the tab's container (a 6 x 6 spacer first when spacerBefore and the
  // container holds something).
  void AddTabContainerButton(Button& tab, MButton& button, char spacerBefore);

  // The scroll buttons' and the enable buttons' clicks.
  void OnLeftButtonClick(MOnClickParams& params);
  void OnRightButtonClick(MOnClickParams& params);
  void OnEnableButton(MOnClickParams& params);
  void OnContextMenuHandler(MOnNotifyParams& params);
  void OnPopupCloseHandler(MOnNotifyParams& params);

  bool HasOption(Option option) const { return (m_Options & option) != 0; }
  // The last context menu (owned); null before the first.
  MMenu* GetContextMenu() const { return m_ContextMenu; }

  MList<Button, 0> m_Tabs;  // owned, in creation order
  MStaticList<int>* m_DisplayOrder = nullptr;  // borrowed: display position to tab index; null: creation order
  MTypeStorage<int, int> m_Selection{0};
  int32_t m_HoverIndex = -1;
  int32_t m_ScrollOffset = 0;  // pixels the row is scrolled left; never negative
  int32_t m_ActualiseDepth = 0;
  int32_t m_PressedIndex = -1;
  MRepeaterButton* m_LeftButton = nullptr;   // borrowed (a child)
  MRepeaterButton* m_RightButton = nullptr;  // borrowed (a child)
  MMenu* m_ContextMenu = nullptr;            // owned
  MEvent<MOnItemParams<int>> m_OnTabEnable;
  MEvent<MOnItemParams<MVector2DT<int>>> m_OnTabMoved;
  uint8_t m_Options = 0;

 private:
  int Metric(MStyleMetrics::Enum metric) const;
  int ConvertX(int value) const;
  // The container's minimal width, 0 without one.
  static int ContainerWidth(const Button& tab);
  // The window is initialised again after the tabs changed what it shows.
  void ReinitializeWindow();
  void SelectWithNotification(int position);
};
