#pragma once
// The colour editor and the colour buttons.
//
// MColorEditor lets the user pick one RGBA colour: a hue/saturation/value field with a
// selector strip (MColorEditorField), sliders for red, green, blue, alpha, hue, saturation
// and value, a hexadecimal field (RRGGBBAA; six digits are opaque), a palette of 9 greys
// and 80 colours, two random buttons in the caption, a box with the current colour and one
// with the colour the editing started from (a click on it goes back to that colour), and
// colour presets ("mcolor", one attribute "value" = RRGGBBAA). Every change of the colour
// goes through SetColorEdited; the user's edits end with the editor's change notification
// (queued).
//
// The 8-bit HSV components of the field (hue, saturation, value 0..255): one of them, the
// fixed component, runs along the strip; the other two span the square. Black and greys
// carry no hue (and black no saturation): loading one keeps the sliders' and the field's
// previous hue (and saturation), so the field does not jump back to red.
//
// MColorButton: a button showing a colour swatch (outline 4, fill 5 pixels inside its
// edges). MColorSelectButton opens the editor in a modal window "Select a color" when
// pressed; the button previews the edited colour live, "Cancel" restores the old one.
//
// The colour lives in a storage: the control's own value, or the caller's colour
// (borrowed), which the control then reads and writes in place.
//
// Threads: [main-thread] throughout; the random buttons use the process-wide generator.
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/MColor.h"
#include "gui/layout/MPanel.h"
#include "gui/widgets/MButton.h"
#include "params/MTypeStorage.h"
#include "params/MValue.h"
#include "presets/MPresetManager.h"

class MColorBox;
class MEdit;
class MTracker;

using MColorStorage = MTypeStorage<MColor, const MColor&>;

class MColorEditorField : public MControl {
 public:
  // Which HSV component runs along the strip.
  enum Fixed : int32_t { kHue = 0, kSaturation = 1, kValue = 2 };
  static constexpr int kSquareSize = 256;
  static constexpr int kStripX = 272;   // left edge of the strip
  static constexpr int kStripWidth = 24;
  static constexpr int kMarkerX = 264;  // presses from here on set the fixed component

  // Type "nobackground", no tab stop; hue 0, saturation 128, value 128, hue fixed.
  MColorEditorField(MControl& parent, const MStringT<60>& id);

  // [main-thread] Redraw the strip and the square from the current components.
  void FillSelectorBitmap();
  void FillFieldBitmap();

  // 312 by 256 pixels: the square, a gap, the strip and the markers.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The square (copied), a circle around the current point (black on a light pixel, white
  // on a dark one), the strip and two marker lines at the fixed component.
  void Paint(MDrawer& drawer) override;
  // Left press, and pointer moves while the left button is held: at x 264 or more the
  // fixed component takes 255 - y, else the two free components take x and 255 - y (both
  // held within 0..255); then a repaint and the change notification (queued). Moves
  // without the button are consumed; the rest goes to MControl.
  int Event(const MSystemEventParams& params) override;

  // The component shown horizontally and the one shown vertically in the square.
  int GetHorizontal() const;
  int GetVertical() const;
  void SetHorizontal(int value);
  void SetVertical(int value);
  // The fixed component's current value; setting it.
  int GetFixedValue() const;
  void SetFixedValue(int value);

  uint8_t m_Hue = 0;
  uint8_t m_Saturation = 128;
  uint8_t m_Value = 128;
  int32_t m_Fixed = kHue;
  MBitmap m_FieldBitmap;     // 256 x 256, opaque
  MBitmap m_SelectorBitmap;  // 24 x 256, opaque
};

class MColorEditor : public MPanel {
 public:
  // The sliders, in the order of the values.
  enum Component : int32_t { kRed = 0, kGreen, kBlue, kAlpha, kHue, kSaturation, kValue, kComponentCount };

  // An editor below parent over colour (see the file comment): palette, field, sliders,
  // hexadecimal field, colour boxes, caption buttons and presets. The initial colour is
  // shown nowhere until SetColorEdited runs: the sliders start at 255, the field at hue 0,
  // saturation and value 128, the hexadecimal field empty.
  MColorEditor(MControl& parent, const MStringT<60>& id, const MColorStorage& colour);
  // The definition loader's entry: an own colour.
  MColorEditor(MControl& parent, const MStringT<60>& id);
  ~MColorEditor() override;

  // [main-thread] The one way the colour changes: a storage that refers to a caller's
  // colour rebinds the editor to it, else its value is written into the editor's colour;
  // then the sliders (HSV kept for black and greys as the file comment says), with
  // updateField the field, the hexadecimal text, the current box and with setPrevious the
  // previous box; a repaint. No notification.
  void SetColorEdited(const MColorStorage& colour, char updateField, char setPrevious);
  // The edited colour, and the colour of the red, green, blue and alpha sliders.
  MColor GetColor() const { return m_Colour.GetRaw(); }
  MColor GetSliderColor() const;

  // The user's edits (each ends with the change notification, queued).
  void OnRandomize(MOnItemParams<MCaptionButton*>& params);
  void OnRandomizeWithAlpha(MOnItemParams<MCaptionButton*>& params);
  void OnColorButton(MOnClickParams& params);
  void OnTrackerChange(MOnNotifyParams& params);
  void OnHSVTrackerChange(MOnNotifyParams& params);
  void OnHexChange(MOnNotifyParams& params);
  void OnSelectPreviousColor(MOnClickParams& params);
  void OnEditorChange(MOnNotifyParams& params);
  // The checked HSV box becomes the field's fixed component; the colour stays.
  void OnFixedChange(MOnNotifyParams& params);
  // [main-thread] Red, green and blue (and with alpha the alpha too) from bits 16 to 23 of
  // four steps of the global generator, red first; applied with the field updated.
  void Randomize(bool alpha);

  // Presets: the preview, "value" written, "value" applied (field updated, previous box
  // kept).
  bool IsPresetContentNeedData() override { return true; }
  bool GetPresetContent(MXmlItem& item, MContent& content, MControl& control) override;
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override;
  bool LoadPreset(MXmlItem& item, MControl* control) override;
  // The control's attributes, then "color" (RRGGBBAA or RRGGBB) applied with the field
  // and the previous box.
  void LoadDefinition(MXmlItem& item) override;
  // 32 by 32 standard units.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The control's state, then "color" = the sliders' colour as RRGGBBAA.
  bool SaveState(MXmlItem& item) override;
  // The control's state, then, only while sub-control state saving is on, "color" applied
  // with the field and the previous box, and the fixed component from the checked box.
  void LoadState(MXmlItem& item) override;

  MValueInt m_Values[kComponentCount];
  MColorStorage m_Colour;
  MColorEditorField* m_Field = nullptr;  // owned by the tree
  MCheckBoxGroup m_FixedGroup;
  MCheckBox* m_FixedBoxes[3] = {nullptr, nullptr, nullptr};  // owned by the tree; hue, saturation, value
  MTracker* m_Trackers[kComponentCount] = {};                 // owned by the tree
  MEdit* m_HexEdit = nullptr;                                  // owned by the tree
  MColorBox* m_CurrentBox = nullptr;                           // owned by the tree: "ColorBox"
  MColorBox* m_PreviousBox = nullptr;                          // owned by the tree: "ColorBoxPrevious"
  MPresetManager m_Presets;

 private:
  // Applies colour from a user edit: SetColorEdited with the field, then the notification.
  void ApplyEdit(MColor colour);
  // The field's fixed component from the checked box, both bitmaps and a repaint.
  void UpdateFixedFromBoxes();
};

class MColorButton : public MButton {
 public:
  // A button with an empty one-line content and no click handler over colour.
  MColorButton(MControl& parent, const MStringT<60>& id, const MColorStorage& colour);

  // [main-thread] Stores colour; a repaint when it changed.
  void SetColor(MColor colour);
  MColor GetColor() const { return m_Colour.GetRaw(); }

  // The button's attributes, then "color" when present.
  void LoadDefinition(MXmlItem& item) override;
  // 32 by 16 standard units.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // An outline in the control's "shape" 4 pixels inside the edges, and a fill 5 pixels
  // inside in the colour's red, green and blue with the alpha of "shape".
  void Paint(MDrawer& drawer) override;
  // The control's state, then "color" as RRGGBBAA.
  bool SaveState(MXmlItem& item) override;
  // The control's state, then "color" (the current colour when absent).
  void LoadState(MXmlItem& item) override;

  MColorStorage m_Colour;
};

class MColorSelectButton : public MColorButton {
 public:
  using MColorButton::MColorButton;

  // The button's click, then the editor "ColorEditor" as the modal window "Select a color"
  // with "Ok" and "Cancel", started at the button's colour. While it runs every change of
  // the editor is copied into the button (with the button's change notification); "Ok"
  // keeps the editor's colour, anything else restores the colour from before.
  void Click(const MVector2DT<int>& position) override;
  using MButton::Click;

  // The editor while it runs modally; null otherwise.
  MColorEditor* m_RunningEditor = nullptr;

 private:
  void OnEditorChange(MOnNotifyParams& params);
};
