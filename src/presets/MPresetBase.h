#pragma once
// MPresetBase: the face through which the preset manager reads an object into a preset
// tree and writes one back. The base describes an object without preset content.
#include "kernel/MEvent.h"
#include "kernel/MString.h"

class MXmlItem;
class MContent;
class MControl;

class MPresetBase : public MEventTarget {
 public:
  MPresetBase() = default;
  ~MPresetBase() override = default;

  // Whether GetPresetContent needs the stored tree of a preset (false).
  virtual bool IsPresetContentNeedData() { return false; }
  // [main-thread] Fills the content a preset browser shows for the tree; the base shows nothing.
  virtual void GetPresetContent(MXmlItem&, MContent&, MControl&) {}
  // [main-thread] Writes the object into item, which becomes the preset's root: the base
  // writes "name" and "info" and succeeds. False: nothing was saved.
  virtual bool SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize, const MStringT<60>& name);
  // [main-thread] Reads the object from a preset tree; true when it did (false).
  virtual bool LoadPreset(MXmlItem&, MControl*) { return false; }
  virtual void RandomizeUsingPresets() {}
};
