#pragma once
// MPresetBase: the face through which the preset manager reads an object's state into a
// preset item and writes a preset item back into the object. The manager never looks
// inside what the object writes: it stores the item, packs it and hands it back unpacked.
// The object owns everything in the item except the attributes of the preset system:
// "name", "info", "Favourite", "ExchangeIndex", "compressed" and "SharedAttribute0" to
// "SharedAttribute99".
//
// Classes with state override SavePreset by calling the base first (it asks for the name
// and the information) and adding their content when it returned true.
//
// Threads: [main-thread] throughout.
#include "kernel/MEvent.h"
#include "kernel/MString.h"

class MXmlItem;
class MContent;
class MControl;

class MPresetBase : public MEventTarget {
 public:
  MPresetBase() = default;
  ~MPresetBase() override = default;

  // Whether GetPresetContent needs the preset's full (unpacked) content; false: the name
  // attributes are enough.
  virtual bool IsPresetContentNeedData() { return false; }
  // Fills content with what lists and menus show for the preset and returns true; false
  // when the item cannot be shown. The base: false (content untouched) for an item without
  // "name", else the name as a value text, "Unnamed preset" for an empty one.
  virtual bool GetPresetContent(MXmlItem& item, MContent& content, MControl& control);
  // Writes the object's state into item and returns true; false: nothing was saved (the
  // caller drops the item). index forms the default name "Preset <index + 1>"; named set
  // means the caller has chosen the name already; name is the proposed or chosen name.
  // The base: with named it returns true and leaves item alone; otherwise it asks for name
  // and information over control (asking again while the name is empty) and sets "name"
  // and "info" on OK; Cancel gives false.
  virtual bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name);
  // Applies item (unpacked) to the object; true when the object changed. control: where the
  // load was started, may be null. The base loads nothing (false). May throw MException.
  virtual bool LoadPreset(MXmlItem& item, MControl* control) { (void)item, (void)control; return false; }
  // Called after the randomiser applied a mixed preset, for what presets do not cover.
  virtual void RandomizeUsingPresets() {}
};
