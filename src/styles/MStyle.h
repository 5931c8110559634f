#pragma once
// MStyle: the look of the GUI: how controls are painted, measured and decorated. A
// window's style slot, or else its module's default style, is the window's main style;
// the main style hands out the style object that serves one window (GetStyleForWindow),
// and every style call about a control goes to that object.
//
// MStyle is the interface: the operations every style must answer are pure; the others
// carry the answer of a style that adds nothing of its own. MBaseStyle (styles/MBaseStyle.h)
// is the shared part of the real styles; MPlainStyle (styles/MPlainStyle.h) is the style that
// draws and measures nothing of its own, for windows without a real style.
//
// A style is an event target, so it may own event handlers; its handlers go with it.
//
// Threads: [main-thread].
#include <atomic>
#include <cstdint>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MStdCursor.h"
#include "kernel/MEvent.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "styles/MCursor.h"

class MAlphaMask;
class MBarMeter;
class MBitmap;
class MCaptionButton;
class MControl;
class MControlValue;
class MWindow;
class MDrawer;
class MFont;
class MKnob;
class MResourceLibrary;
class MScrollBar;
class MSelector;
class MStream;
class MStringList;
class MSystemEventParams;
class MTracker;
class MVTracker;
class MWindowsModule;
class MXmlItem;

// What a style says of itself: two numbers of its kind and version, its identifier, a
// description and the maker's notice.
struct MStyleInfo {
  int32_t m_Kind = 0;
  int32_t m_Version = 0;
  MStringT<60> m_Name;
  MStringT<60> m_Description;
  MStringT<60> m_Notice;
};

class MStyle : public MEventTarget {
 public:
  MStyle() = default;
  // Releases the resource path; the event-target part removes the style's handlers.
  ~MStyle() override = default;

  // ---- Description, packs and configuration -----------------------------------------------
  // What the style says of itself.
  virtual MStyleInfo GetInfo() = 0;
  // Loads a style pack from stream; throws MException when it cannot.
  virtual void Load(MStream& stream) = 0;
  // The style object that serves window (borrowed); the interface serves every window itself.
  virtual MStyle* GetStyleForWindow(MControl& window) {
    (void)window;
    return this;
  }
  // Takes library (owned from now on; an earlier one is deleted): the style pack whose
  // definition carries the configuration and whose resources the style paints with.
  virtual void SetResourceLibrary(MResourceLibrary& library) = 0;
  // Writes the style pack to stream.
  virtual void Save(MStream& stream) = 0;
  // The folder whose style packs GetResourceList lists: the resource path when set, else
  // "MStyles" in the all-users data folder.
  virtual MStringT<60> GetResourcePath();
  // Appends the names of the style packs offered; none here.
  virtual void GetResourceList(MStringList& list) { (void)list; }
  // Reads, writes and compares the style's configuration (the style settings); here there
  // is none, so no configuration is taken for the style's own.
  virtual void LoadConfiguration(MXmlItem& configuration) { (void)configuration; }
  virtual void SaveConfiguration(MXmlItem& configuration) { (void)configuration; }
  virtual bool IsSameConfiguration(MXmlItem& configuration) {
    (void)configuration;
    return false;
  }
  // A new style with the same content (owned by the caller); throws MException
  // "Service \"Clone style\" is not implemented." where a style cannot.
  virtual MStyle* Duplicate();
  // Builds what the style paints with for module; here it only remembers the module.
  // Throws MException on failure.
  virtual void Initialize(MWindowsModule& module) { m_Module = &module; }
  // The style's settings window over control, not yet shown (owned by the caller, who shows
  // it and deletes it); null for a style without one, as here. Throws the window's
  // MException.
  virtual MWindow* ShowConfiguration(MControl& control) {
    (void)control;
    return nullptr;
  }

  // ---- Lookups (borrowed results) ---------------------------------------------------------
  virtual MAlphaMask* GetIcon(MStdIcon::Enum icon, MControl* control, MControlState::Set state) = 0;
  virtual MBitmap* GetBitmap(MStdBitmap::Enum bitmap, MControl* control, MControlState::Set state) = 0;
  virtual MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) = 0;
  // The cursor object of a standard cursor for control in a state.
  virtual MCursor* GetCursor(MStdCursor::Enum cursor, MControl* control, MControlState::Set state) = 0;
  virtual MColor GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) = 0;
  // The colour laid over a window that is not active (alpha 0: none).
  virtual MColor GetInactiveColor(MControl* window) {
    (void)window;
    return MColor(0, 0, 0, 0);
  }
  virtual MColor AdjustColor(MColor color, MControl* control, MControlState::Set state) {
    (void)control, (void)state;
    return color;
  }
  virtual int GetMetrics(MStyleMetrics::Enum metric) = 0;
  // The strength (0..255) of the shadow under the texts of control.
  virtual uint8_t GetTextShadowAlpha(MControl& control) {
    (void)control;
    return 255;
  }

  // ---- Measures (pixels) ------------------------------------------------------------------
  // Shrinks a control's outer rectangle to its client rectangle.
  virtual void FinishClientRectangle(MControl& control, MRectT<int>& rect) = 0;
  // The outer extent of control for a client extent in one axis (vertical when set).
  virtual int GetSizeFromClientSize(MControl& control, char vertical, int clientSize) = 0;
  // The client extent of control for an outer extent in one axis (vertical when set).
  virtual int GetClientSizeFromSize(MControl& control, char vertical, int size) = 0;
  // Sets control's active rectangle and client rectangle (relative to the control; the
  // client area lies inside the frame and caption).
  virtual void SetupControlClientArea(MControl& control, MRectT<int>& active, MRectT<int>& client) = 0;
  // Whether position (relative to control) lies in the control's caption bar.
  virtual bool IsInsideControlCaption(MControl& control, const MVector2DT<int>& position) = 0;
  // The least client size the style needs for control.
  virtual MVector2DT<int> GetMinimalClientSize(MControl& control) = 0;
  // The border the style keeps around control in a layout, per axis.
  virtual MVector2DT<int32_t> GetDefaultLayoutBorder(MControl& control) {
    (void)control;
    return {};
  }
  // The size of control while it is collapsed.
  virtual MVector2DT<int> GetCollapsedControlSize(MControl& control) = 0;
  // Recomputes window's minimal size after one of its panels collapsed.
  virtual void SetMinimalSizeAfterCollapse(MControl& window) = 0;
  // The control that shows button in control's caption; null when there is none.
  virtual MControl* GetCaptionButtonControl(MControl& control, MCaptionButton& button) = 0;
  // A length in style units as pixels, horizontally and vertically.
  virtual int ConvertStandardX(int value) { return value; }
  virtual int ConvertStandardY(int value) { return value; }
  // The factor by which the style scales window sizes: saved window sizes are divided by
  // it and scaled back by it when restored.
  virtual double GetResizeFactor() { return 1.0; }
  // The outer size of control for a client size (border and caption added).
  virtual MVector2DT<int> ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int flags) = 0;

  // ---- Controls ---------------------------------------------------------------------------
  // Prepares control for the style (its caption and metrics). Every minimal-size detection
  // of the control calls it first, so repeated calls must be harmless.
  virtual void InitControl(MControl& control) = 0;
  // The style's chance at an event of control before the control tree; non-zero when it
  // took it.
  virtual int Event(MControl& control, const MSystemEventParams& params) = 0;
  // Called on every control just before it paints.
  virtual void PreparePainting(MControl& control) { (void)control; }
  // Paints the background of control; false when the control's content is painted with it.
  virtual void PaintBackground(MControl& control, MDrawer& drawer) = 0;
  // Releases what the style made for control (its caption and caption-button controls);
  // harmless on a control it never initialised.
  virtual void DestroyControl(MControl& control) = 0;
  // Makes the mask of a window's outline; nothing here.
  virtual void CreateWindowBorderAlphaMask(MControl& window, MAlphaMask& mask) { (void)window, (void)mask; }
  virtual double GetTrackerRatio(MTracker& tracker, int position) = 0;
  virtual MRectT<int> GetTrackerButtonArea(MTracker& tracker) = 0;
  virtual MRectT<int> GetVTrackerButtonArea(MVTracker& tracker) = 0;
  // The least client size of a knob's dial; none here.
  virtual void GetKnobMinimalClientAreaSize(MKnob& knob, int& width, int& height) {
    (void)knob;
    width = height = 0;
  }
  // The colour of a value control's value bar, of a selector's and of a bar meter's
  // bands; transparent here.
  virtual MColor GetValueButtonColor(MControlValue& control) {
    (void)control;
    return MColor(0, 0, 0, 0);
  }
  virtual MColor GetSelectorColor(MSelector& selector) {
    (void)selector;
    return MColor(0, 0, 0, 0);
  }
  virtual MColor GetBarMeterColor(MBarMeter& meter) {
    (void)meter;
    return MColor(0, 0, 0, 0);
  }
  virtual int ProcessScrollBarMouseEvent(MScrollBar& bar, const MSystemEventParams& params) = 0;
  virtual int GetScrollBarCursor(MScrollBar& bar, const MVector2DT<int>& position, MCursor** cursor) = 0;
  virtual void PaintControlCheck(MControl& control, MDrawer& drawer, MListItemState::Set state,
                                 const MRectT<int>& rect) = 0;
  virtual void PaintControlItem(MControl& control, MDrawer& drawer, const MRectT<int>& rect,
                                MListItemState::Set state, char focused) = 0;
  virtual void PaintTreeControlParentCross(MControl& control, MDrawer& drawer, const MRectT<int>& rect, int x,
                                           int y, char open) = 0;
  virtual void PaintTreeControlLine(MControl& control, MDrawer& drawer, int x1, int y1, int x2, int y2) = 0;
  virtual void PaintTabSetButton(MControl& control, MDrawer& drawer, MRectT<int> rect, char selected) = 0;
  virtual void PaintMenuBarItem(MControl& control, MDrawer& drawer, MRectT<int> rect, char selected,
                                char highlighted) = 0;
  virtual void PaintSplitter(MControl& control, MDrawer& drawer, MRectT<int> rect, MOrientation::Enum orientation,
                             char highlighted) = 0;

  // The number of holders; changed by the GUI root's style registry, under its lock.
  std::atomic<int32_t> m_ReferenceCount{0};
  // The module the style serves (borrowed; null: none yet).
  MWindowsModule* m_Module = nullptr;
  // The folder style packs are listed from; empty: the default folder.
  MStringT<60> m_ResourcePath;
};
