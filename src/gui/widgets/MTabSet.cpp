// MTabSet: tabs and their containers, geometry and measuring, selection, painting, input,
// the context menu, page windows, help and saved state.
#include "gui/widgets/MTabSet.h"

#include <algorithm>

#include "gui/core/MControlContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MHelpLines.h"
#include "gui/core/MSTML.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MSpacer.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;
using Text = MStringT<60>;

constexpr int kLeftKey = 28, kRightKey = 29;
// MControlState bit of the pointer over the control.
constexpr int kHighlightedBit = 2;
// The alpha of a tab's content while its enable flag is off, and of the enable button's
// icon while its switch is off.
constexpr uint8_t kDisabledContentAlpha = 80;
constexpr uint8_t kEnableIconAlpha = 60;

// Builds the hashed key in which MXmlItem takes its attribute names.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>{Text(name)}; }

// GetAttribute takes no key: it hands back the attribute that the HasAttribute call just before it
// settled on. Keep the two calls adjacent and in this order. An absent attribute gives null, which
// callers take as "keep the present value".
MVariant* Find(MXmlItem& item, const char* name) {
  return item.HasAttribute(Key(name)) ? &item.GetAttribute() : nullptr;
}

// The lengths are compared first because CompareStrings is given only the tag's length. Without
// that test "items" (5 characters) would match "item" (4) on its first four.
bool IsNamed(const MXmlItem& element, const char* name) {
  const Text tag(name);
  return element.m_Name.GetLength() == tag.GetLength() &&
         MStringT<60>::CompareStrings(element.m_Name, 0, tag, 0, tag.GetLength()) == 0;
}

MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

// Whether content may take another shape at another height: plastic styled text, or plain
// text that may break into lines (text flag 4, the value 16, keeps it on one line).
bool CanWrap(const MContent& content) {
  const MContentData* data = content.GetData();
  if (!data) return false;
  // Styled content is decided here alone; the text flags below count only for plain text. Content
  // with neither styled nor plain text, such as a bare icon, ends up as not wrapping.
  if (data->m_ContentFlags & MContentData::kStyled) return data->m_STML && data->m_STML->IsPlastic();
  if (!(data->m_ContentFlags & MContentData::kHasText)) return false;
  return !data->m_TextFlags.Has(4);
}

// What a tab's enable button and page keep under tag 0: the tab's display position.
struct PositionTag : MTaggedObject {
  explicit PositionTag(int position) : m_Position(position) {}
  int m_Position;
};

void SetPosition(MControl& control, int position) { control.m_Tags.Set(0, new PositionTag(position), true); }

// The cast yields null for a missing tag object as well as for one of another type, and both
// become -1. GetTab turns -1 into null, so handlers fed from here do nothing for an untagged
// control.
int GetPosition(const MControl& control) {
  auto* tag = dynamic_cast<PositionTag*>(control.m_Tags.Get(0));
  return tag ? tag->m_Position : -1;
}

// Rebuilds the set from bits 0 to 7, taking on for the one bit and the old value for the others.
// For example, {0, 2} with bit 2 off gives {0}.
MControlState::Set WithBit(MControlState::Set state, int bit, bool on) {
  MControlState::Set result;
  for (int i = 0; i < 8; ++i)
    if (i == bit ? on : state.Has(i)) result << i;
  return result;
}

}  // namespace

// ---- Tabs ----------------------------------------------------------------------------------

MTabSet::Button::Button(const MContent& content, MControl* page) : m_Page(page), m_Content(content) {
  m_DisabledContent = content;
  // The data must be fetched through GetWritable before the alphas are written: the assignment
  // above shares it with m_Content, and the normal content must not fade along with the disabled
  // one.
  MContentData& data = m_DisabledContent.GetWritable();
  data.m_TextAlpha = kDisabledContentAlpha;
  data.m_ImageAlpha = kDisabledContentAlpha;
}

MTabSet::Button::~Button() {
  if (m_PopupWindow.GetControl()) m_PopupWindow.Hide();
}

// ---- The tab set ---------------------------------------------------------------------------

MTabSet::MTabSet(MControl& parent, const MStringT<60>& id, int options) : MControl(parent, id) {
  m_ControlType = MControlType::TabSet;
  // A ratio of 0 keeps the row from taking a share of the layout's spare height.
  m_LayoutRatio.y = 0;
  // Bit 0 is the only one read from options; the other features are switched on through m_Options
  // later. An options value of 3 gives kEnableButtons | kFitAll, that is 32 + 1 = 33.
  m_Options = static_cast<uint8_t>(kEnableButtons | ((options & 1) ? kFitAll : 0));
  m_LeftButton = new MRepeaterButton(*this, Text("Left"), MContent(Icon("lefttriangle"), MSet<unsigned char>()));
  m_RightButton = new MRepeaterButton(*this, Text("Right"), MContent(Icon("righttriangle"), MSet<unsigned char>()));
  for (MRepeaterButton* button : {m_LeftButton, m_RightButton}) {
    button->SetControlFlag(MControlFlag::kUseParentHelp, true);
    button->DetectMinimalSize();
  }
  m_LeftButton->m_OnClick.Add(this, &MTabSet::OnLeftButtonClick);
  m_RightButton->m_OnClick.Add(this, &MTabSet::OnRightButtonClick);
  (new MLayoutLeft(*this))->Add(*m_LeftButton);
  (new MLayoutRight(*this))->Add(*m_RightButton);
}

MTabSet::~MTabSet() {
  delete m_ContextMenu;
  m_ContextMenu = nullptr;
  // Deleting the tabs runs their destructors, which hide any page window still showing.
  m_Tabs.Clear(0, 1);
}

void MTabSet::BeforeDestruction() {
  // ShowTabPopup opens windows only under this option, so without it there is nothing to hide.
  if (!HasOption(kPopupTabs)) return;
  for (int i = 0; i < m_Tabs.GetCount(); ++i)
    if (m_Tabs[i]->m_Page && m_Tabs[i]->m_PopupWindow.GetControl()) m_Tabs[i]->m_PopupWindow.Hide();
}

void MTabSet::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // A missing attribute leaves the option as the constructor set it. Only the lowest bit of the
  // value counts, and the other option bits are kept in both cases.
  if (MVariant* value = Find(item, "fitallbuttons"))
    m_Options = static_cast<uint8_t>((value->GetInt8() & 1) ? (m_Options | kFitAll) : (m_Options & ~kFitAll));
  MXmlItem* items = item.GetSubItem(Text("items"));
  for (MXmlItem* child = items->GetFirstSubItem(); child; child = child->m_Next) {
    if (!IsNamed(*child, "item")) continue;
    MContent content;
    content.LoadDefinition(*child);
    AddButton(content, nullptr);
  }
}

MTabSet::Button* MTabSet::AddButton(const MContent& content, MControl* page, int) {
  auto* tab = new Button(content, page);
  // The count is read before the tab is added, so 0 means this is the first tab. Moved below the
  // Add, this line would hide the first page too.
  if (page) page->SetVisible(m_Tabs.GetCount() == 0 ? 1 : 0);
  m_Tabs.Add(tab);
  return tab;
}

// Translates a display position into a tab. With an order of {2, 0, 1}, position 0 gives
// m_Tabs[2]. Positions past the end of a shorter order list fall back to creation order, and an
// entry that names no existing tab gives null rather than an access outside the list.
MTabSet::Button* MTabSet::GetTab(int position) const {
  const int count = m_Tabs.GetCount();
  if (position < 0 || position >= count) return nullptr;
  int index = position;
  if (m_DisplayOrder && position < m_DisplayOrder->GetCount()) index = (*m_DisplayOrder)[position];
  return index >= 0 && index < count ? m_Tabs[index] : nullptr;
}

// The clamp is repeated on every read because the selection may be bound to an outside int that
// changes without SetSelected, and because the number of tabs can change after a selection.
int MTabSet::GetSelected() const {
  const int count = m_Tabs.GetCount();
  return count == 0 ? 0 : std::clamp(m_Selection.Get(), 0, count - 1);
}

// Without a style the metrics count as 0, so tabs lie edge to edge without padding or overlap.
int MTabSet::Metric(MStyleMetrics::Enum metric) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->GetMetrics(metric) : 0;
}

int MTabSet::ConvertX(int value) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardX(value) : value;
}

// The minimal size is what the last DetectMinimalSize of the container found; InitializeControl
// runs it before anything is placed.
int MTabSet::ContainerWidth(const Button& tab) { return tab.m_Container ? tab.m_Container->m_MinimalSize.x : 0; }

// ---- Geometry ------------------------------------------------------------------------------

MRectT<int> MTabSet::GetButtonRect(int position) {
  // Computed afresh on each call from the client rectangle, the style metrics, the measured
  // m_Width of the tabs and the scroll offset; nothing is cached. GetMinimalClientAreaSize must
  // therefore have measured the tabs before the width-dependent branches give useful results.
  const MRectT<int> client = m_ClientRect;
  const int n = m_Tabs.GetCount();
  if (n == 0 || client.IsEmpty()) return client;
  const int L = Metric(MStyleMetrics::TabSetLeftSize), R = Metric(MStyleMetrics::TabSetRightSize);
  const int O = Metric(MStyleMetrics::TabSetOverlapSize);
  const int step = L + R - O;
  const int cl = client.left, ct = client.top, cr = client.right, cb = client.bottom;
  const auto width = [this](int k) { return GetTab(k) ? GetTab(k)->m_Width : 0; };
  const auto container = [this](int k) { return GetTab(k) ? ContainerWidth(*GetTab(k)) : 0; };
  const int i = position;
  if (HasOption(kFitAll)) {
    if (HasOption(kVertical)) {
      // Each edge is computed from the whole height rather than by adding up rounded rows, so
      // rounding errors do not pile up. A height of 100 with 3 tabs puts the edges at 0, 33, 66
      // and 100 from the top. Neighbours share an edge line, which GetButtonAt gives to the upper
      // tab.
      const long long h = static_cast<long long>(cb) - ct + 1;
      return MRectT<int>(cl, static_cast<int>(ct + i * h / n), cr, static_cast<int>(ct + (i + 1) * h / n));
    }
    if (HasOption(kEqualWidths)) {
      // What is left of the client width for contents once the paddings and overlaps are taken
      // off. With L = R = 10, O = 5 (step 15), three tabs and a client of 0..299, a is 299 - 20 -
      // 30 = 249, 83 for each tab. The tabs come out as 0..103, 98..201 and 196..299.
      const long long a = static_cast<long long>(cr) - (L + R + cl) + static_cast<long long>(1 - n) * step;
      const long long base = static_cast<long long>(cl) + static_cast<long long>(i) * step;
      return MRectT<int>(static_cast<int>(base + a * i / n), ct, static_cast<int>(base + L + R + a * (i + 1) / n), cb);
    }
    long long total = 0;
    for (int k = 0; k < n; ++k) total += step + width(k) + container(k);
    // The spare width (negative when there is too little) dealt out from the left; the
    // remainder of each division goes on to later tabs.
    long long rest = static_cast<long long>(cr) - (total + cl);
    // The loop runs only as far as tab i. offset gathers the contents and shares of the tabs
    // before it, while share ends up as what tab i itself gains or loses.
    long long offset = 0, share = 0;
    for (int k = 0; k <= i && k < n; ++k) {
      // Dividing what remains by the tabs that remain uses up the rest exactly. 10 pixels over
      // three tabs give 3, 3 and 4; -10 gives -3, -3 and -4.
      share = rest / (n - k);
      rest -= share;
      if (k < i) offset += share + width(k) + container(k);
    }
    const long long left = static_cast<long long>(cl) + static_cast<long long>(i) * step + offset;
    const long long right = left + L + R + width(i) + container(i) + share;
    return MRectT<int>(static_cast<int>(left), ct, static_cast<int>(right), cb);
  }
  // The gap separates a tab's content from its button container and is counted only when the
  // container has a width. The same gap is added in GetMinimalClientAreaSize; change both
  // together.
  const int gap = ConvertX(8);
  long long x = cl;
  for (int k = 0; k < i && k < n; ++k) x += step + width(k) + (container(k) > 0 ? gap + container(k) : 0);
  // The scroll offset enters the geometry here alone. Hit testing, painting and container
  // placement follow it because they go through this method.
  x -= m_ScrollOffset;
  // The right edge is inclusive, hence the -1. With L = R = 10, O = 5 and a content of 50, tab 0
  // covers 0..69 and tab 1 starts at 65, so the two overlap by the 5 pixels of O.
  long long right = x + L + R + width(i) - 1;
  if (container(i) > 0) right += gap + container(i);
  return MRectT<int>(static_cast<int>(x), ct, static_cast<int>(right), cb);
}

// Both edges are inclusive, and the first match wins, so a point in the overlap of two tabs
// belongs to the lower position, even where the higher one is selected and painted on top.
int MTabSet::GetButtonAt(MVector2DT<int> point) {
  for (int position = 0; position < m_Tabs.GetCount(); ++position) {
    const MRectT<int> r = GetButtonRect(position);
    if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom) return position;
  }
  return -1;
}

void MTabSet::GetMinimalClientAreaSize(int& width, int& height) {
  const int n = m_Tabs.GetCount();
  if (n == 0) {
    width = height = 0;
    return;
  }
  // Makes the enable buttons and their containers that are still lacking, so that the loop below
  // can count the containers in.
  ActualiseSubControls();
  MControlMeasuringDrawer measuring(*this);
  MDrawer& drawer = measuring.Get();
  const bool vertical = HasOption(kVertical);
  const int gap = ConvertX(8);
  // height is read as well as written: the value passed in is the least height the row gets, and
  // contents that can wrap may use it.
  int maxH = height, maxW = 0;
  long long sumW = 0, sumH = 0;
  for (int position = 0; position < n; ++position) {
    Button& tab = *GetTab(position);
    int cw = 0, ch = 0;
    tab.m_Content.GetSize(drawer, cw, ch);
    // A lasting side effect that GetButtonRect depends on. The container is left out on purpose,
    // since GetButtonRect adds it separately.
    tab.m_Width = vertical ? ch : cw;
    // A content lower than the row so far may wrap to fill that height and save width. With maxH
    // at 40, a 120 x 16 text that fits in 50 at height 40 counts as 50 x 40. Only the passed-in
    // height and the tabs already measured set maxH, so the order of the tabs influences the
    // result.
    if (ch < maxH && CanWrap(tab.m_Content)) {
      const int narrower = tab.m_Content.GetWidth(drawer, maxH);
      if (narrower < cw) {
        cw = narrower;
        ch = maxH;
        if (!vertical) tab.m_Width = cw;
      }
    }
    if (tab.m_Container) {
      cw += gap + tab.m_Container->m_MinimalSize.x;
      ch = std::max(ch, tab.m_Container->m_MinimalSize.y);
    }
    sumW += cw;
    sumH += ch;
    maxW = std::max(maxW, cw);
    maxH = std::max(maxH, ch);
  }
  const int L = Metric(MStyleMetrics::TabSetLeftSize), R = Metric(MStyleMetrics::TabSetRightSize);
  const int O = Metric(MStyleMetrics::TabSetOverlapSize);
  // The sums are kept in 64 bits and brought into the layout's coordinate range only at the end,
  // so many wide tabs cannot overflow an int.
  const auto clamp = [](long long value) { return static_cast<int>(std::clamp<long long>(value, 0, MLayout::kMaxCoordinate)); };
  if (!vertical) {
    height = maxH;
    // A scrolling row asks only for room for its widest tab, since the others can be scrolled to.
    // With fit all, every tab must fit at once: three equal tabs with L = R = 10, O = 5 and a
    // widest content of 60 need 80 * 3 - 5 * 2 = 230.
    if (!HasOption(kFitAll)) width = clamp(static_cast<long long>(L) + R + maxW);
    else if (HasOption(kEqualWidths)) width = clamp((static_cast<long long>(L) + R + maxW) * n - static_cast<long long>(O) * (n - 1));
    else width = clamp(static_cast<long long>(L + R) * n + static_cast<long long>(1 - n) * O + sumW);
    return;
  }
  width = clamp(static_cast<long long>(L) + R + maxW);
  if (!HasOption(kFitAll)) height = maxH;
  else if (HasOption(kEqualWidths)) height = clamp(static_cast<long long>(n) * maxH);
  else height = clamp(sumH);
}

int MTabSet::DetectResizability() { return HasOption(kFitAll) ? 0 : 3; }

// ---- Selection -----------------------------------------------------------------------------

void MTabSet::ReinitializeWindow() {
  MControl* window = GetWindow();
  // A window that has not been initialised yet is left alone. SetSelected relies on this test and
  // restores the flag before it calls here.
  if (!window || !window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (window == this) {
    FirstInitialize();
    return;
  }
  if (!IsVisible()) return;
  Invalidate();
  InitializeAllControls();
}

void MTabSet::SetSelected(MTypeStorage<int, int> storage, char notify) {
  const int n = m_Tabs.GetCount();
  if (n == 0) return;
  const int v = std::clamp(storage.Get(), 0, n - 1);
  Button* shown = GetTab(v);
  // A tab whose page already has its own window is not selected: the window is shown again, the
  // selection stays and OnChange is not queued, whatever notify says.
  if (shown && shown->m_PopupWindow.GetControl()) {
    ShowTabPopup(v);
    if (HasOption(kRedetectSize) && GetWindow()) GetWindow()->RedetectMinimalSizeAndSetSizeToMinimum(0);
    return;
  }
  // Three cases. An outside int makes the selection bind to it, unless it is bound there already.
  // A changed value of its own is written through the present binding, so a bound outside int
  // receives it. An unchanged one detaches the selection from an outside int and keeps the current
  // value as its own number.
  if (!storage.IsOwnNumber()) {
    if (m_Selection.GetPointer() == storage.GetPointer()) return;
    m_Selection = storage;
  } else if (storage.IsChanged()) {
    if (m_Selection.Get() == storage.Get()) return;
    m_Selection.Set(storage.Get());
  } else {
    if (m_Selection.IsOwnNumber()) return;
    m_Selection = MTypeStorage<int, int>(m_Selection.Get());
  }
  // A newly bound outside int may hold anything, so it is corrected in place. With 3 tabs, an int
  // holding 7 becomes 2.
  m_Selection.Set(std::clamp(m_Selection.Get(), 0, n - 1));

  MControl* window = GetWindow();
  const bool initialized = window && window->HasControlFlag(MControlFlag::kWindowInitialized);
  // The pages change visibility: nothing may lay the window out halfway.
  if (window) window->SetControlFlag(MControlFlag::kWindowInitialized, false);
  Actualise();
  // The flag gets its earlier value back rather than plain true, since the window may not have
  // been initialised at all. This must come before ReinitializeWindow, which does nothing while
  // the flag is off.
  if (window) window->SetControlFlag(MControlFlag::kWindowInitialized, initialized);
  if (HasOption(kRedetectSize) && window) window->RedetectMinimalSizeAndSetSizeToMinimum(0);
  ReinitializeWindow();
  Invalidate();
  if (notify) ExecuteOnChange();
}

void MTabSet::SelectWithNotification(int position) { SetSelected(MTypeStorage<int, int>(position), 1); }

void MTabSet::Actualise() {
  // Showing pages or updating sub-controls may lead back here; the inner call returns at once and
  // the outer one finishes the work.
  if (m_ActualiseDepth > 0) return;
  ++m_ActualiseDepth;
  MEntryGuard("MTabSet::Actualise", [this] {
    const int selected = GetSelected();
    for (int position = 0; position < m_Tabs.GetCount(); ++position) {
      Button& tab = *GetTab(position);
      if (position == selected || !tab.m_Page) continue;
      // A page showing in its own window stays visible although its tab is not selected.
      if (tab.m_PopupWindow.GetControl() != tab.m_Page) tab.m_Page->SetVisible(0);
    }
    // The selected page is shown after the others are hidden, so a page carried by two tabs ends
    // up visible.
    if (Button* tab = GetTab(selected); tab && tab->m_Page) tab->m_Page->SetVisible(1);
    // Scrolling goes first because the state of the scroll buttons and the places of the
    // containers depend on the offset.
    EnsureVisible(selected);
    ActualiseSubControls();
  });
  --m_ActualiseDepth;
}

void MTabSet::EnsureVisible(int position) {
  const int n = m_Tabs.GetCount();
  const int before = m_ScrollOffset;
  if (n <= 1) {
    m_ScrollOffset = 0;
  } else if (HasOption(kFitAll)) {
    return;
  } else {
    const MRectT<int> client = m_ClientRect;
    const MRectT<int> last = GetButtonRect(n - 1);
    // Takes back scrolling that leaves empty room after the last tab. With the client ending at
    // 299, the last tab at 250 and an offset of 80, the offset drops by 49 to 31. A row shorter
    // than the client makes it negative for a moment, until the test at the end returns it to 0.
    if (last.right < client.right) m_ScrollOffset -= client.right - last.right;
    // Read only now, because the adjustment above has moved the tabs.
    const MRectT<int> r = GetButtonRect(position);
    if (r.left < client.left) {
      m_ScrollOffset += r.left - client.left;
    } else if (r.top < client.top || r.right > client.right || r.bottom > client.bottom) {
      // A tab narrower than the client is aligned with the right edge, the smallest move that
      // shows it whole. A wider one cannot fit, so its start is shown.
      const bool narrower = r.right - r.left < client.right - client.left;
      m_ScrollOffset += narrower ? r.right - client.right : r.left - client.left;
    }
    if (m_ScrollOffset < 0) m_ScrollOffset = 0;
  }
  // ActualiseSubControls does not call back into this method, so the refresh cannot loop.
  if (m_ScrollOffset != before) {
    Invalidate();
    ActualiseSubControls();
  }
}

// ---- Sub-controls --------------------------------------------------------------------------

void MTabSet::ActualiseSubControls() {
  const int n = m_Tabs.GetCount();
  const MRectT<int> client = m_ClientRect;
  if (HasOption(kFitAll) || n == 0) {
    m_LeftButton->SetVisible(0);
    m_RightButton->SetVisible(0);
  } else {
    m_LeftButton->SetVisible(1);
    m_RightButton->SetVisible(1);
    const int L = Metric(MStyleMetrics::TabSetLeftSize), R = Metric(MStyleMetrics::TabSetRightSize);
    // The scroll buttons are judged by the tab found near each end of the client. Left is enabled
    // when that is not the first tab, right when it is not the last: with 5 tabs, position 3 near
    // the right end enables it and 4 disables it. No tab there (-1) disables either button.
    m_LeftButton->SetEnabled(GetButtonAt(MVector2DT<int>(client.left + R, client.top)) > 0 ? 1 : 0);
    const int atRight = GetButtonAt(MVector2DT<int>(client.right - L, client.bottom));
    m_RightButton->SetEnabled(atRight >= 0 && atRight < n - 1 ? 1 : 0);
  }
  for (int position = 0; position < n; ++position) {
    Button& tab = *GetTab(position);
    // A tab that has lost its flag only hides its button; the button is kept and shown again if a
    // flag returns.
    if (!tab.m_EnableFlag) {
      if (tab.m_EnableButton) tab.m_EnableButton->SetVisible(0);
    } else if (HasOption(kEnableButtons)) {
      if (!tab.m_EnableButton) {
        MContent off(Icon("enable"), MSet<unsigned char>());
        off.GetWritable().m_TextAlpha = kEnableIconAlpha;
        off.GetWritable().m_ImageAlpha = kEnableIconAlpha;
        // The container has to exist first, as it is the parent of the button.
        CreateTabContainer(tab);
        auto* button = new MButton(*tab.m_Container, Text("Enable"), off);
        AddTabContainerButton(tab, *button, 1);
        button->m_Switchable = true;
        button->SetSwitchedContent(MContent(Icon("enable"), MSet<unsigned char>()));
        // The button's click handler knows only its sender, and reads the position back from this
        // tag.
        SetPosition(*button, position);
        button->m_OnClick.Add(this, &MTabSet::OnEnableButton);
        tab.m_EnableButton = button;
      }
      tab.m_EnableButton->SetVisible(1);
      // The switch is bound to the very char the flag points to, not to a copy. It is bound anew
      // only when the tab has been given another flag, which avoids needless repaints.
      if (tab.m_EnableButton->m_Switched.GetPointer() != tab.m_EnableFlag) {
        tab.m_EnableButton->SetSwitchState(MTypeStorage<char, char>(tab.m_EnableFlag));
        tab.m_EnableButton->Invalidate();
      }
    }
  }
  // A second pass, because the first may have created containers, and the width of each one shifts
  // the tabs after it.
  for (int position = 0; position < n; ++position) {
    Button& tab = *GetTab(position);
    if (!tab.m_Container) continue;
    const MRectT<int> r = GetButtonRect(position);
    const int R = Metric(MStyleMetrics::TabSetRightSize);
    const int w = tab.m_Container->m_MinimalSize.x;
    // Ends R pixels before the tab's right edge, in the room GetButtonRect reserved. For a tab at
    // 100..199 with R = 10 and a container 20 wide, that is 169..189.
    tab.m_Container->LayoutItself(MRectT<int>(r.right - R - w, r.top, r.right - R, r.bottom));
  }
}

void MTabSet::CreateTabContainer(Button& tab) {
  if (tab.m_Container) return;
  auto* container = new MContainer(*this, Text("TabContainer"));
  container->m_ControlType = MControlType::Empty;
  container->SetControlFlag(MControlFlag::kTabStop, false);
  container->SetControlFlag(MControlFlag::kOverlayControl, true);
  container->SetControlFlag(MControlFlag::kUseParentHelp, true);
  container->SetControlFlag(MControlFlag::kPassive, true);
  tab.m_Container = container;
  tab.m_ContainerLayout = new MLayoutHorizontal(*container);
}

void MTabSet::AddTabContainerButton(Button& tab, MButton& button, char spacerBefore) {
  if (!tab.m_Container) CreateTabContainer(tab);
  // The spacer goes only between buttons, so the first one gets no gap before it.
  if (spacerBefore && tab.m_ContainerLayout->GetControlCount() > 0) {
    auto* spacer = new MSpacer(*tab.m_Container, Text(), MVector2DT<int>(6, 6));
    spacer->m_ControlType = MControlType::Empty;
    spacer->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
    tab.m_ContainerLayout->Add(*spacer);
  }
  button.m_ControlType = MControlType::NoBackground;
  button.m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  tab.m_ContainerLayout->Add(button);
  // PaintItemContent goes through this list to pass the colour inversion on to the buttons.
  tab.m_ContainerButtons.Add(&button);
}

void MTabSet::InitializeControl() {
  for (int i = 0; i < m_Tabs.GetCount(); ++i) {
    Button& tab = *m_Tabs[i];
    // The button is made visible before its container is measured; ActualiseSubControls below
    // hides it again if the tab has no flag.
    if (tab.m_EnableButton) tab.m_EnableButton->SetVisible(1);
    if (tab.m_Container) tab.m_Container->DetectMinimalSize();
  }
  MControl::InitializeControl();
  Actualise();
  // Actualise returns early when it is already running further up, so the sub-controls are brought
  // up to date here in any case.
  ActualiseSubControls();
  for (int i = 0; i < m_Tabs.GetCount(); ++i)
    if (MControl* page = m_Tabs[i]->m_Page) page->InitializeAllControls();
}

// ---- Buttons, enable flags, pop-ups ----------------------------------------------------------

void MTabSet::OnLeftButtonClick(MOnClickParams&) {
  if (m_ScrollOffset <= 0) return;
  const int at = GetButtonAt(MVector2DT<int>(m_ClientRect.left, m_ClientRect.top));
  // Steps to the tab before the one at the left edge: position 3 there brings 2 into view.
  // Positions 0 and 1, and no tab at all, lead to the first.
  EnsureVisible(at <= 1 ? 0 : at - 1);
}

void MTabSet::OnRightButtonClick(MOnClickParams&) {
  const int at = GetButtonAt(MVector2DT<int>(m_ClientRect.right, m_ClientRect.bottom));
  const int n = m_Tabs.GetCount();
  // Needed before the clamp below, whose upper bound would be -1 without tabs.
  if (n == 0) return;
  EnsureVisible(at < 0 ? 0 : std::clamp(at + 1, 0, n - 1));
}

void MTabSet::OnEnableButton(MOnClickParams& params) {
  auto* button = static_cast<MControl*>(params.m_Sender);
  if (!button) return;
  ProcessEnableButtonClick(GetPosition(*button));
}

// Only announces and refreshes: the flag must have its new value before the call, as in the
// double-click branch of Event. OnTabEnable fires before the tab's own OnEnable, and the window is
// initialised last, so that it shows whatever the handlers changed.
void MTabSet::ProcessEnableButtonClick(int position) {
  Button* tab = GetTab(position);
  if (!tab) return;
  MOnItemParams<int> params;
  params.m_Processor = &MEventProcessor::Global;
  params.m_Sender = this;
  params.m_Item = position;
  m_OnTabEnable.ExecuteImmediately(params);
  MOnNotifyParams notify;
  notify.m_Sender = this;
  tab->m_OnEnable.ExecuteImmediately(notify);
  ReinitializeWindow();
}

bool MTabSet::ShowTabPopup(int position) {
  Button* tab = GetTab(position);
  if (!HasOption(kPopupTabs) || !tab || !tab->m_Page) return false;
  MControl* window = GetWindow();
  // An open window is brought up again instead of a second one being made, and the close handler
  // is not added twice.
  if (tab->m_PopupWindow.GetControl()) {
    MControl& shown = *tab->m_PopupWindow.GetControl();
    if (shown.HasControlFlag(MControlFlag::kWindowInitialized)) shown.FirstInitialize();
    shown.Show();
    return true;
  }
  // OnPopupCloseHandler gets just the page, and finds its tab through this tag.
  SetPosition(*tab->m_Page, position);
  tab->m_Page->m_OnClose.Add(this, &MTabSet::OnPopupCloseHandler);
  tab->m_PopupWindow.Show(*tab->m_Page, window ? *window : *this, tab->m_Content.GetText());
  return true;
}

void MTabSet::CloseTabPopup(int position) {
  Button* tab = GetTab(position);
  if (tab && tab->m_Page && tab->m_PopupWindow.GetControl()) tab->m_PopupWindow.Hide();
}

void MTabSet::OnPopupCloseHandler(MOnNotifyParams& params) {
  MControl* page = params.GetControl();
  if (!page) return;
  CloseTabPopup(GetPosition(*page));
}

// ---- Context menu --------------------------------------------------------------------------

namespace {

// A menu row showing a tab's content as it is.
class TabMenuItem : public MMenuItem {
 public:
  TabMenuItem(const MContent& content, int64_t id) : MMenuItem(content.GetText(), content, id) {}
};

}  // namespace

void MTabSet::ContextMenu() {
  // The previous menu lives until the next one is made, since OnContextMenuHandler still reads its
  // result after it has closed.
  delete m_ContextMenu;
  m_ContextMenu = nullptr;
  auto* menu = new MMenu(*this, Text("MTabSetContextMenu"));
  m_ContextMenu = menu;
  for (int position = 0; position < m_Tabs.GetCount(); ++position)
    menu->AddItem(new TabMenuItem(GetTab(position)->m_Content, position));
  menu->m_OnClose.Add(this, &MTabSet::OnContextMenuHandler);
  menu->ShowModal();
}

void MTabSet::OnContextMenuHandler(MOnNotifyParams&) {
  // The row ids are display positions from 0 up, so a negative result stands for no choice.
  if (!m_ContextMenu || m_ContextMenu->m_ResultId < 0) return;
  // Selected without notification, then announced separately. OnChange is therefore queued once
  // even when the chosen tab was already selected, a case in which SetSelected returns early.
  SetSelected(MTypeStorage<int, int>(static_cast<int>(m_ContextMenu->m_ResultId)), 0);
  ExecuteOnChange();
}

// ---- Painting ------------------------------------------------------------------------------

void MTabSet::PaintItemContent(MDrawer& drawer, int position, MRectT<int> rect, MControlState::Set state) {
  Button* tab = GetTab(position);
  if (!tab) return;
  MContent& content = tab->m_EnableFlag && !*tab->m_EnableFlag ? tab->m_DisabledContent : tab->m_Content;
  const MControlState::Set saved = drawer.GetControlState();
  drawer.SetControlState(state);
  content.Paint(drawer, rect, nullptr, 255);
  drawer.SetControlState(saved);
  // Read while Paint may have the flag switched on for the selected tab, so that tab's buttons get
  // the inversion that matches its background.
  const bool inverted = HasControlFlag(MControlFlag::kColorInversion);
  for (int i = 0; i < tab->m_ContainerButtons.GetCount(); ++i)
    tab->m_ContainerButtons[i]->SetControlFlag(MControlFlag::kColorInversion, inverted);
}

void MTabSet::Paint(MDrawer& drawer) {
  const int n = m_Tabs.GetCount();
  if (n == 0) return;
  MStyle* style = GetStyleForWindow();
  const bool styled = m_ControlType == MControlType::TabSet;
  if (!styled) {
    MColor shade = GetColor(MStdColor::Shape);
    // Brings the alpha down to roughly 30/256 of its value: 255 becomes 7680 >> 8 = 30.
    shade.a = static_cast<uint8_t>((shade.a * 30 + 30) >> 8);
    drawer.FillRectangle(drawer.GetClipRect(), shade, MColorOp::AlphaBlend);
  }
  const bool vertical = HasOption(kVertical);
  const MVector2DT<int> size = GetEffectiveSize();
  const int L = Metric(MStyleMetrics::TabSetLeftSize), R = Metric(MStyleMetrics::TabSetRightSize);
  const int selected = GetSelected();
  // The control's own highlight is taken out, because only the tab under the pointer should look
  // highlighted; the bit is set again for each tab below.
  const MControlState::Set state = WithBit(GetControlState(), kHighlightedBit, false);
  const auto paint = [&](int position) {
    const MRectT<int> r = GetButtonRect(position);
    // Across the row a tab is painted over the whole control, not just the client area. Along the
    // row it is cut to the client area by the lines below, so a scrolled tab does not paint over
    // the scroll buttons.
    MRectT<int> painted = vertical ? MRectT<int>(0, r.top, size.x - 1, r.bottom) : MRectT<int>(r.left, 0, r.right, size.y - 1);
    if (vertical) painted = painted.Intersect(MRectT<int>(painted.left, m_ClientRect.top, painted.right, m_ClientRect.bottom));
    else painted = painted.Intersect(MRectT<int>(m_ClientRect.left, painted.top, m_ClientRect.right, painted.bottom));
    painted = painted.Intersect(drawer.GetClipRect());
    if (painted.IsEmpty()) return;
    MClipRect clip(drawer, painted, true);
    if (clip.IsEmpty()) return;
    const bool isSelected = position == selected;
    const bool inverted = HasControlFlag(MControlFlag::kColorInversion);
    if (styled) {
      if (style) style->PaintTabSetButton(*this, drawer, painted, isSelected ? 1 : 0);
    } else if (isSelected) {
      drawer.FillRectangle(painted, GetColor(MStdColor::Shape), MColorOp::AlphaBlend);
      SetControlFlag(MControlFlag::kColorInversion, true);
    }
    // Uses the full rectangle r rather than the clipped one, so a tab scrolled half out of view
    // keeps its content in place instead of squeezing it.
    PaintItemContent(drawer, position, MRectT<int>(r.left + L, r.top, r.right - R, r.bottom),
                     WithBit(state, kHighlightedBit, position == m_HoverIndex));
    if (!styled && isSelected) SetControlFlag(MControlFlag::kColorInversion, inverted);
  };
  // The selected tab comes last, so that it covers the overlap with both neighbours.
  for (int position = 0; position < n; ++position)
    if (position != selected) paint(position);
  paint(selected);
}

// ---- Input ---------------------------------------------------------------------------------

int MTabSet::PreEvent(MControl* target, const MSystemEventParams& params) {
  Button* tab = GetTab(GetSelected());
  MControl* page = tab ? tab->m_Page : nullptr;
  if (page && page->m_OnKeyboardShortcut.GetHandlerCount() > 0) {
    if (params.m_Kind == E::kKeyDown) {
      MOnKeyboardShortcutParams record;
      record.m_Sender = page;
      record.m_Shortcut.m_KeyCode = params.m_KeyCode;
      record.m_Shortcut.m_KeyState = params.m_KeyState;
      record.m_Position = MVector2DT<int>(params.m_X, params.m_Y);
      if (page->m_OnKeyboardShortcut.Execute(MEventProcessor::Global, record)) return 1;
    } else if (params.m_Kind == E::kKeyUp) {
      // Releases that belong to one of the page's shortcuts are swallowed without running
      // anything. Each shortcut is matched against its own phase, so the phase does not decide.
      for (int i = 0; i < page->m_OnKeyboardShortcut.GetHandlerCount(); ++i) {
        const MKeyboardShortcut& shortcut = page->m_OnKeyboardShortcut.GetHandler(i).m_Additionals;
        if (shortcut.Matches(params.m_KeyCode, params.m_KeyState, shortcut.m_Phase)) return 1;
      }
    }
  }
  return MControl::PreEvent(target, params);
}

int MTabSet::Event(const MSystemEventParams& params) {
  const int n = m_Tabs.GetCount();
  // Events carry window coordinates, while the geometry works in the control's own.
  const MVector2DT<int> point(params.m_X - m_TotalPosition.x, params.m_Y - m_TotalPosition.y);
  const MRectT<int> client = m_ClientRect;
  const bool inClient =
      point.x >= client.left && point.x <= client.right && point.y >= client.top && point.y <= client.bottom;
  switch (params.m_Kind) {
    case E::kRightButtonDown:
      return 1;
    case E::kRightButtonUp:
      // A scrolling row offers the menu wherever the release falls. With fit all every tab is in
      // view, and the right button opens the page window of the tab under the pointer instead.
      if (!HasOption(kFitAll)) {
        ContextMenu();
        return 1;
      }
      if (const int at = GetButtonAt(point); at >= 0 && ShowTabPopup(at)) return 1;
      return MControl::Event(params);
    case E::kLeftDoubleClick:
    case E::kButtonPress:
    case E::kPointerMove: {
      const bool press = params.m_Kind != E::kPointerMove;
      const int at = inClient ? GetButtonAt(point) : -1;
      // A double click on a tab without a flag goes on as an ordinary press.
      if (params.m_Kind == E::kLeftDoubleClick && at >= 0) {
        Button& tab = *GetTab(at);
        if (tab.m_EnableFlag) {
          *tab.m_EnableFlag = *tab.m_EnableFlag ? 0 : 1;
          ProcessEnableButtonClick(at);
          return 1;
        }
      }
      if (press && at >= 0) {
        Button& tab = *GetTab(at);
        // With the command key the press is taken even if ShowTabPopup refuses for lack of
        // kPopupTabs; the tab is not selected then. A tab without a page is selected as usual.
        if ((params.m_KeyState & E::kCommandKey) && tab.m_Page) {
          if (tab.m_PopupWindow.GetControl()) CloseTabPopup(at);
          else ShowTabPopup(at);
          return 1;
        }
        SelectWithNotification(at);
        m_PressedIndex = at;
      }
      const int hover = GetButtonAt(point);
      if (hover != m_HoverIndex) {
        m_HoverIndex = hover;
        Invalidate();
      }
      // Dragging needs an order list with exactly one entry per tab; otherwise positions and
      // entries would not correspond.
      if (m_PressedIndex >= 0 && hover >= 0 && hover != m_PressedIndex && m_DisplayOrder &&
          m_DisplayOrder->GetCount() == n && m_PressedIndex < n) {
        // The pressed tab moves to the hovered place; the ones between shift by one.
        const int moved = (*m_DisplayOrder)[m_PressedIndex];
        // Take out first, then insert, so hover is the final position in both directions. With {0,
        // 1, 2, 3}, dragging position 0 to 2 gives {1, 2, 3} and then {1, 2, 0, 3}.
        m_DisplayOrder->Delete(m_PressedIndex);
        m_DisplayOrder->Insert(hover, moved);
        Invalidate();
        MOnItemParams<MVector2DT<int>> record;
        record.m_Sender = this;
        record.m_Item = MVector2DT<int>(m_PressedIndex, hover);
        m_OnTabMoved.ExecuteImmediately(record);
        // The drag continues from the new place, so each further tab crossed is another move with
        // its own OnTabMoved.
        m_PressedIndex = hover;
        SelectWithNotification(hover);
      }
      return 1;
    }
    case E::kButtonRelease:
    case E::kFocusLost:
      // Ends a drag; without it, later pointer moves would go on reordering tabs.
      m_PressedIndex = -1;
      return MControl::Event(params);
    case E::kKeyDown:
      if (params.m_KeyCode == kRightKey || params.m_KeyCode == kLeftKey) {
        const int selected = GetSelected();
        if (params.m_KeyCode == kRightKey && selected < n - 1) SelectWithNotification(selected + 1);
        if (params.m_KeyCode == kLeftKey && selected > 0 && n > 0) SelectWithNotification(selected - 1);
        return 1;
      }
      break;
    case E::kKeyUp:
      if (params.m_KeyCode == kRightKey || params.m_KeyCode == kLeftKey) return 1;
      break;
    default:
      break;
  }
  return MControl::Event(params);
}

int MTabSet::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  const int at = GetButtonAt(position);
  if (at >= 0) return at == GetSelected() && m_DisplayOrder ? MStdCursor::Move : MStdCursor::Link;
  return MControl::GetCursor(position, cursor);
}

// ---- Help and state ------------------------------------------------------------------------

void MTabSet::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(MStringAndHashT<24>{MControl::HelpInfoControlName}, MVariant(Text("Tab-set")));
  item.SetAttribute(MStringAndHashT<24>{MControl::HelpInfoControlAttribute},
                    MVariant(Text("Tab-set is typically used wherever there is too much to edit, but not enough space "
                                  "to display it all. It can be also used to switch between possible alternatives.")));
  MAddHelpLine(item, "<control>Left mouse button</control> selects a tab.");
  MAddHelpLine(item,
               "<control>Ctrl + Left mouse button or Right mouse button</control> displays the whole tab in a pop-up "
               "window (this is not used for all sets of tabs). This comes handy when you want to have multiple tabs "
               "visible at the same time.");
  MAddHelpLine(item, "<control>Left and Right arrows</control> select the neighbouring tab.");
  MAddHelpLine(item,
               "Click on one of the buttons on the border to scroll the control and show tabs that are currently "
               "invisible.");
}

bool MTabSet::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  item.SetAttribute(Key("selected"), MVariant(static_cast<int32_t>(GetSelected())));
  return true;
}

void MTabSet::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  const int n = m_Tabs.GetCount();
  int selected = GetSelected();
  // A state without the attribute keeps the present selection. A saved position beyond the tabs
  // falls to the last: 7 with 3 tabs selects 2.
  if (MVariant* value = Find(item, "selected")) selected = value->GetInt32();
  if (n == 0) return;
  SetSelected(MTypeStorage<int, int>(std::clamp(selected, 0, n - 1)), 0);
}
