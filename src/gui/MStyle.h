#pragma once
// MStyle: the look of the GUI: how controls are painted, measured and decorated. A
// window's style slot, or else its module's default style, is the window's main style;
// the main style hands out the style object that serves one window (GetStyleForWindow),
// and every style call about a control goes to that object.
//
// The base is the plain style: it adds nothing around a client area, has no metrics of its
// own and measures in pixels (style units and pixels are the same). The real styles
// override what they draw and measure.
//
// Threads: [main-thread].
#include <atomic>
#include <cstdint>

#include "graphics/MStyleIndices.h"
#include "gui/MStdCursor.h"
#include "graphics/MColor.h"
#include "kernel/MRect.h"
#include "kernel/MVector2D.h"
#include "styles/MCursor.h"

class MAlphaMask;
class MBitmap;
class MControl;
class MDrawer;
class MFont;
class MResourceLibrary;
class MSystemEventParams;
class MWindowsModule;
class MXmlItem;

class MStyle {
 public:
  MStyle() = default;
  MStyle(const MStyle&) = delete;
  MStyle& operator=(const MStyle&) = delete;
  // Deletes the resource library the style took.
  virtual ~MStyle();
  // The style object that serves window (borrowed); the base serves every window itself.
  virtual MStyle* GetStyleForWindow(MControl& window) {
    (void)window;
    return this;
  }
  // Prepares control for the style (its caption and metrics). Every minimal-size detection
  // of the control calls it first, so repeated calls must be harmless.
  virtual void InitControl(MControl& control) { (void)control; }
  // Releases what the style made for control (its caption and caption-button controls);
  // harmless on a control it never initialised.
  virtual void DestroyControl(MControl& control) { (void)control; }
  // The style's chance at an event of control before the control tree; non-zero when it
  // took it. None in the plain style.
  virtual int Event(MControl& control, const MSystemEventParams& params) {
    (void)control, (void)params;
    return 0;
  }
  // Whether position (relative to control) lies in the control's caption bar; the plain
  // style draws no caption.
  virtual bool IsInsideControlCaption(MControl& control, const MVector2DT<int>& position) {
    (void)control, (void)position;
    return false;
  }
  // The cursor object of a standard cursor for control in a state (borrowed). The plain
  // style has no cursor images: its cursors stand for the standard shapes.
  virtual MCursor* GetCursor(MStdCursor::Enum cursor, MControl* control, MControlState::Set state) {
    (void)control, (void)state;
    return &MCursor::GetPlain(cursor);
  }

  // ---- Measures (pixels) ------------------------------------------------------------------
  // The outer size of control for a client size (border and caption added).
  virtual MVector2DT<int> ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int) {
    (void)control;
    return clientSize;
  }
  // The client extent of control for an outer extent in one axis (vertical when set).
  virtual int GetClientSizeFromSize(MControl& control, char vertical, int size) {
    (void)control, (void)vertical;
    return size;
  }
  // The outer extent of control for a client extent in one axis (vertical when set).
  virtual int GetSizeFromClientSize(MControl& control, char vertical, int clientSize) {
    (void)control, (void)vertical;
    return clientSize;
  }
  // The least client size the style needs for control.
  virtual MVector2DT<int> GetMinimalClientSize(MControl& control) {
    (void)control;
    return {};
  }
  // The size of control while it is collapsed.
  virtual MVector2DT<int> GetCollapsedControlSize(MControl& control) {
    (void)control;
    return {};
  }
  // The border the style keeps around control in a layout, per axis.
  virtual MVector2DT<int32_t> GetDefaultLayoutBorder(MControl& control) {
    (void)control;
    return {};
  }
  // The factor by which the style scales window sizes: saved window sizes are divided by
  // it and scaled back by it when restored. 1 in the plain style.
  virtual double GetResizeFactor() { return 1.0; }
  // A length in style units as pixels, horizontally and vertically.
  virtual int ConvertStandardX(int value) { return value; }
  virtual int ConvertStandardY(int value) { return value; }

  // ---- Configuration and life -------------------------------------------------------------
  // A new style with the same content (owned by the caller).
  virtual MStyle* Duplicate() { return new MStyle; }
  // Reads, writes and compares the style's configuration (the style settings); the plain
  // style has none, so every configuration is its own.
  virtual void LoadConfiguration(MXmlItem& configuration) { (void)configuration; }
  virtual void SaveConfiguration(MXmlItem& configuration) { (void)configuration; }
  virtual bool IsSameConfiguration(MXmlItem& configuration) {
    (void)configuration;
    return false;
  }
  // Builds what the style paints with for module; throws MException on failure.
  virtual void Initialize(MWindowsModule& module) { (void)module; }
  // Takes library (owned from now on; an earlier one is deleted): the style pack whose
  // definition carries the configuration and whose resources the style paints with.
  virtual void SetResourceLibrary(MResourceLibrary& library);
  // The library the style took (borrowed); null when it has none.
  MResourceLibrary* GetResourceLibrary() const { return m_ResourceLibrary; }

  // ---- Painting ---------------------------------------------------------------------------
  // Lookups a control's drawer answers through the style (borrowed results; null, 0 or the
  // colour unchanged in the plain style).
  virtual MAlphaMask* GetIcon(MStdIcon::Enum icon, MControl* control, MControlState::Set state) {
    (void)icon, (void)control, (void)state;
    return nullptr;
  }
  virtual MBitmap* GetBitmap(MStdBitmap::Enum bitmap, MControl* control, MControlState::Set state) {
    (void)bitmap, (void)control, (void)state;
    return nullptr;
  }
  virtual MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) {
    (void)font, (void)control, (void)state;
    return nullptr;
  }
  virtual MColor GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) {
    (void)color, (void)control, (void)state;
    return MColor();
  }
  virtual MColor AdjustColor(MColor color, MControl* control, MControlState::Set state) {
    (void)control, (void)state;
    return color;
  }
  virtual int GetMetrics(MStyleMetrics::Enum metric) {
    (void)metric;
    return 0;
  }
  // The strength (0..255) of the shadow under the texts of control; none in the plain style.
  virtual uint8_t GetTextShadowAlpha(MControl& control) {
    (void)control;
    return 0;
  }
  // Paints the background of control; nothing in the plain style.
  virtual void PaintBackground(MControl& control, MDrawer& drawer) { (void)control, (void)drawer; }
  // Recomputes window's minimal size after one of its panels collapsed; nothing in the plain
  // style.
  virtual void SetMinimalSizeAfterCollapse(MControl& window) { (void)window; }
  // Called on every control just before it paints.
  virtual void PreparePainting(MControl& control) { (void)control; }
  // The colour laid over a window that is not active (alpha 0: none).
  virtual MColor GetInactiveColor(MControl* window) {
    (void)window;
    return MColor(0, 0, 0, 0);
  }
  // Sets control's active rectangle and client rectangle (relative to the control; the
  // client area lies inside the frame and caption). The plain style has neither: both are
  // the whole effective size.
  virtual void SetupControlClientArea(MControl& control, MRectT<int>& active, MRectT<int>& client);

  // The number of holders; changed by the GUI root's style registry, under its lock.
  std::atomic<int32_t> m_ReferenceCount{0};
  // The module the style serves (borrowed; null: none yet).
  MWindowsModule* m_Module = nullptr;

 private:
  MResourceLibrary* m_ResourceLibrary = nullptr;  // owned
};
