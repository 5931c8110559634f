#pragma once
// MPiano: a piano keyboard of 128 keys (MIDI notes 0 to 127) from which the user picks one
// key by clicking it. The key under the mouse is highlighted and every octave is labelled
// ("C-1" to "C9") in a row below the keys. A keyboard wider than the control scrolls (with
// two repeater buttons at its edges) or scrolls and zooms (with a zoom bar below it).
//
// Geometry: one octave is 112 standard units wide, seven white keys of 16 units; the table
// PianoKeys gives, per note of the octave, the right edge a of the key's upper part, the
// right edge b of the white key whose lower part it shares, and whether it is black. The
// key rectangles are rebuilt by every paint and serve the clicks and moves that follow; a
// click before the first paint hits nothing.
//
// A picked key becomes the selection (queued change notification); every left press also
// runs the click event at once, whether it hit a key or not.
//
// Threads: [main-thread] throughout.
#include <cstdint>
#include <vector>

#include "gui/core/MControl.h"
#include "params/MTypeStorage.h"

class MRepeaterButton;
class MZoomer;

namespace MPianoScrollMode {
enum Enum : int {
  Fixed = 0,        // the whole keyboard stretched to the control's width
  Buttons = 1,      // two repeater buttons at the edges scroll it
  Zoomable = 2,     // a zoom bar below the keys scrolls and zooms it
  ZoomableAlt = 3,  // as Zoomable, its zoom bar also with the lock button
};
}  // namespace MPianoScrollMode

class MPiano : public MControl {
 public:
  // One note of the octave: edges in standard units of a 112-unit octave.
  struct Key {
    int upperRight;  // a: the right edge of the key's upper part
    int lowerRight;  // b: the right edge of the white key whose lower part the key shares
    bool black;
  };
  static const Key PianoKeys[12];
  // The bits of m_Options.
  enum Options : uint8_t { kFixed = 1, kLabels = 2, kCentreSelection = 4, kZoomed = 8 };
  static constexpr int kMaxZoom = 16;

  // A keyboard below parent with the children of mode: the zoom bar "Zoomer" (modes 2 and
  // 3; its change repaints the piano, its zoom buttons change the piano's zoom) or the
  // repeater buttons "ScrollLeft" and "ScrollRight" (mode 1). Type "nobackground".
  MPiano(MControl& parent, const MStringT<60>& id, MPianoScrollMode::Enum mode);
  ~MPiano() override;

  // [main-thread] Adopts the caller's selection: a storage that refers to another number
  // makes the piano refer to it too; a set one writes its number into the selected key;
  // one that holds nothing takes the piano back to its own number. When something changed:
  // a repaint and, with ensureVisible, EnsureVisible of the selected key.
  void SetSelected(const MTypeStorage<int, int>& selection, char ensureVisible);
  int GetSelected() const { return m_SelectedKey.Get(); }
  // [main-thread] What a click on key does after the hit test: the selection is marked set,
  // and a key other than the selected one becomes it, with the change notification
  // (queued) and a repaint.
  void PickKey(int key);
  // [main-thread] The hit test, PickKey of the key hit, then the click event at once in
  // every case. point is in control coordinates.
  void ProcessClick(MVector2DT<int> point);
  // [main-thread] Scrolls note into the middle when it lies outside the visible part;
  // nothing in the fixed layout or for a negative client width.
  void EnsureVisible(int note);
  // [main-thread] The zoom bar's range and visible part, or the own scroll position (kept
  // within the keyboard), then a repaint; the fixed layout ignores it.
  void SetScrollBarPosition(int position);
  // The zoom one step up (at most 16) or down (at least 1), the zoom bar following.
  void OnZoomIn(MOnNotifyParams& params);
  void OnZoomOut(MOnNotifyParams& params);
  // A repeater button scrolls by its step.
  void OnButtonClick(MOnClickParams& params);

  // The key at point (upper parts and lower parts, first in key order), -1 for none.
  int HitTest(MVector2DT<int> point) const;
  // The first visible position: the zoom bar's start when there is one.
  int GetScrollPosition() const;
  bool HasOption(Options option) const { return (m_Options & option) != 0; }
  void SetOption(Options option, bool on) { m_Options = on ? (m_Options | option) : (m_Options & ~option); }
  MPianoScrollMode::Enum GetScrollMode() const { return m_ScrollMode; }
  int GetZoom() const { return m_Zoom.Get(); }

  // Height 56 units; width 1 when zoomed, else the keyboard's natural width.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  int DetectResizability() override { return 1; }
  // The base's initialisation, then the zoom bar from its current start, and the selected
  // key scrolled into the middle with kCentreSelection.
  void InitializeControl() override;
  // The keys, their hover and selection colours and the octave labels, clipped to the
  // client rectangle.
  void Paint(MDrawer& drawer) override;
  void Actualise() override { Invalidate(); }
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // Left press: ProcessClick. Pointer move: the hover follows (a repaint only when it
  // changed). Wheel without Option: zooms with Command and a zoom bar, else scrolls by 20
  // positions per notch (at least one step). Pointer left: the hover goes. All of these are
  // handled; everything else goes to MControl.
  int Event(const MSystemEventParams& params) override;

  MZoomer* m_Zoomer = nullptr;              // owned by the tree; null outside modes 2 and 3
  MRepeaterButton* m_LeftButton = nullptr;  // owned by the tree; null outside mode 1
  MRepeaterButton* m_RightButton = nullptr;
  MTypeStorage<int, int> m_ScrollPosition{0};
  MTypeStorage<int, int> m_SelectedKey{0};
  MTypeStorage<int, int> m_Zoom{1};
  // Per key, the part above the black-key line and the part below it (empty for black keys).
  std::vector<MRectT<int>> m_UpperRects;
  std::vector<MRectT<int>> m_LowerRects;
  // Fired at once after every left press.
  MEvent<MOnNotifyParams> m_OnClick;
  MStdColor::Enum m_SelectedColor = MStdColor::Red;
  int m_KeyCount = 128;
  int m_FirstOctave = -1;
  int m_HoveredKey = -1;
  uint8_t m_Options = kLabels;

 private:
  // The zoom bar's range 0 .. E (the unzoomed keyboard in pixels) with start and the
  // visible part of the current zoom.
  void SetZoomerRange(double start);
  // The unzoomed keyboard's width in pixels.
  int GetKeyboardExtent();
  int ConvertX(int units) const;
  int ConvertY(int units) const;

  MPianoScrollMode::Enum m_ScrollMode;
};
