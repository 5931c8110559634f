#pragma once
// MAudioPlugin::MCustomPresetName: the skin's preset name display. A skinnable button that
// also writes the current custom preset's name of its preset identifier over its picture
// (with the main preset's folder in front when the definition's "presetfoldersshow" is on),
// centred on one line. A click opens the preset window, or closes it while it is open; an
// Option-click on a partial preset's display randomises that preset instead (in small steps
// with Command).
//
// Threads: [main-thread] throughout.
#include "editor/MCustomButton.h"
#include "plugin/MAudioPlugin.h"

class MAudioPlugin::MCustomPresetName : public MCustomButton {
 public:
  // A display of the main preset of plugin below parent.
  MCustomPresetName(MControl& parent, const MStringT<60>& name, MAudioPlugin& plugin);
  ~MCustomPresetName() override;

  // The button's loading (and its MException), then the font block and "presetid".
  void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) override;
  // The button's click, then the window toggle or the randomising ("Unknown preset ID." for
  // a "presetid" outside the list).
  void Click(MVector2DT<int> position) override;
  // The action of a click while buttons (MControl::GetButtons) are held: with Option (0x20)
  // on a partial preset's display the randomising, in small steps with Command (0x10); else
  // the window toggle.
  void ClickWithButtons(uint8_t buttons);
  // The button's picture, then the text (nothing for an empty one).
  bool PaintBackground(MDrawer& drawer) override;

  // The text the display shows now (before upper-casing).
  MStringT<60> GetDisplayedText();

  MAudioPlugin* m_Plugin;       // borrowed
  MStringT<60> m_PresetID;      // "presetid"; empty: the main preset
};
