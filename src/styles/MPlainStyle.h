#pragma once
// MPlainStyleOperations<Base>: the answers of a style that draws and measures nothing of
// its own, for every operation a style must answer: no frame or caption around a client
// area (client and active rectangle are the whole control), no metrics, style units equal
// to pixels, cursors that stand for the standard shapes, no icons, bitmaps or fonts, and
// nothing painted. Real styles still in the making take it for what they do not paint yet.
//
// MPlainStyle: that style as a concrete one, the style of windows and tests without a real
// style. It keeps a resource library when given one; it copies itself (Duplicate) and has
// no text shadow.
//
// Threads: [main-thread].
#include "io/MResourceLibrary.h"
#include "styles/MStyle.h"

// Sets both rectangles to the whole effective size of control.
void MPlainClientArea(MControl& control, MRectT<int>& active, MRectT<int>& client);

template <class Base>
class MPlainStyleOperations : public Base {
 public:
  MStyleInfo GetInfo() override { return {0, 1, MStringT<60>("MPlainStyle"), MStringT<60>("Plain style"), MStringT<60>()}; }
  MAlphaMask* GetIcon(MStdIcon::Enum, MControl*, MControlState::Set) override { return nullptr; }
  MBitmap* GetBitmap(MStdBitmap::Enum, MControl*, MControlState::Set) override { return nullptr; }
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return nullptr; }
  MCursor* GetCursor(MStdCursor::Enum cursor, MControl*, MControlState::Set) override {
    return &MCursor::GetPlain(cursor);
  }
  MColor GetColor(MStdColor::Enum, MControl*, MControlState::Set) override { return MColor(); }
  void FinishClientRectangle(MControl&, MRectT<int>&) override {}
  int GetSizeFromClientSize(MControl&, char, int clientSize) override { return clientSize; }
  int GetClientSizeFromSize(MControl&, char, int size) override { return size; }
  void SetupControlClientArea(MControl& control, MRectT<int>& active, MRectT<int>& client) override {
    MPlainClientArea(control, active, client);
  }
  bool IsInsideControlCaption(MControl&, const MVector2DT<int>&) override { return false; }
  MVector2DT<int> GetMinimalClientSize(MControl&) override { return {}; }
  MVector2DT<int> GetCollapsedControlSize(MControl&) override { return {}; }
  void SetMinimalSizeAfterCollapse(MControl&) override {}
  MVector2DT<int> ClientAreaSizeToSize(MControl&, MVector2DT<int> clientSize, int) override { return clientSize; }
  void PaintBackground(MControl&, MDrawer&) override {}
  double GetTrackerRatio(MTracker&, int) override { return 0.0; }
  MRectT<int> GetTrackerButtonArea(MTracker&) override { return {}; }
  MRectT<int> GetVTrackerButtonArea(MVTracker&) override { return {}; }
  int ProcessScrollBarMouseEvent(MScrollBar&, const MSystemEventParams&) override { return 0; }
  int GetScrollBarCursor(MScrollBar&, const MVector2DT<int>&, MCursor**) override { return 0; }
  void PaintControlCheck(MControl&, MDrawer&, MListItemState::Set, const MRectT<int>&) override {}
  void PaintControlItem(MControl&, MDrawer&, const MRectT<int>&, MListItemState::Set, char) override {}
  void PaintTreeControlParentCross(MControl&, MDrawer&, const MRectT<int>&, int, int, char) override {}
  void PaintTreeControlLine(MControl&, MDrawer&, int, int, int, int) override {}
  void PaintTabSetButton(MControl&, MDrawer&, MRectT<int>, char) override {}
  void PaintMenuBarItem(MControl&, MDrawer&, MRectT<int>, char, char) override {}
  void PaintSplitter(MControl&, MDrawer&, MRectT<int>, MOrientation::Enum, char) override {}
};

class MPlainStyle : public MPlainStyleOperations<MStyle> {
 public:
  MPlainStyle() = default;
  // Deletes the resource library the style took.
  ~MPlainStyle() override { delete m_ResourceLibrary; }

  // A pack is only kept, so loading and saving have nothing to do with one.
  void Load(MStream&) override {}
  void Save(MStream&) override {}
  void SetResourceLibrary(MResourceLibrary& library) override;
  // The library the style took (borrowed); null when it has none.
  MResourceLibrary* GetResourceLibrary() const { return m_ResourceLibrary; }
  // A new plain style (owned by the caller).
  MStyle* Duplicate() override { return new MPlainStyle; }
  int GetMetrics(MStyleMetrics::Enum) override { return 0; }
  uint8_t GetTextShadowAlpha(MControl&) override { return 0; }
  MControl* GetCaptionButtonControl(MControl&, MCaptionButton&) override { return nullptr; }
  void InitControl(MControl&) override {}
  int Event(MControl&, const MSystemEventParams&) override { return 0; }
  void DestroyControl(MControl&) override {}

 private:
  MResourceLibrary* m_ResourceLibrary = nullptr;  // owned
};
