// Skin knobs from outside: the bytes are a skin tree in any form the reader knows; each of
// its first "control" elements becomes a knob (the second following the first) loaded over
// a repository of small generated strips, and every knob that loads is painted into a
// bitmap at two scales, at rest and while dragged, with a bipolar value. Loading may fail
// only with its MException and painting only with the font's (no face is installed here);
// nothing may crash, hang or read outside a picture, whatever the attributes say.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "OutsideTree.h"
#include "editor/MCustomKnob.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MControl.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "params/MValue.h"

namespace {

using Text = MStringT<60>;

struct BipolarValue : MValueDouble {
  BipolarValue() : MValueDouble(MTypeStorage<double, double>(0.3), 0.0, 1.0) {}
  double GetOrigin() const override { return 0.7; }
};

// Strips of every shape the loader must cope with, each frame of its own colour.
MBitmapRepository& Pictures() {
  static MBitmapRepository* repository = [] {
    auto* made = new MBitmapRepository;
    const struct {
      const char* name;
      int width, height;
    } strips[] = {{"strip", 16, 64}, {"bar", 64, 8}, {"dot", 1, 1}, {"odd", 9, 31}, {"strip2", 32, 128}};
    for (const auto& s : strips) {
      auto* picture = new MBitmapOnDemand;
      picture->m_Bitmap.Create(MVector2DT<int>(s.width, s.height));
      MColor* pixels = picture->m_Bitmap.GetColors();
      for (int i = 0; i < s.width * s.height; ++i) pixels[i] = MColor(uint8_t(i * 5), uint8_t(i / 7), 40, uint8_t(128 + i));
      picture->m_Loaded = true;
      made->Add(Text(s.name), picture);
    }
    return made;
  }();
  return *repository;
}

void Paint(MCustomKnob& knob, double scale) {
  knob.m_Scale[0] = knob.m_Scale[1] = scale;
  // Painting time follows the size; a skin may ask for any size.
  const MVector2DT<int> size(std::clamp(static_cast<int>(knob.m_Size.x * scale), 1, 96),
                             std::clamp(static_cast<int>(knob.m_Size.y * scale), 1, 96));
  const MVector2DT<int> loaded = knob.m_Size;
  knob.m_Size = size;
  MBitmap target(size);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  try {
    knob.PaintBackground(drawer);
  } catch (const MException&) {
  }
  knob.m_Size = loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MXmlItem skin;
  if (!LoadOutsideTree(data, size, skin)) return 0;
  MControl window(nullptr, Text("Window"));
  BipolarValue value;
  std::vector<MCustomKnob*> knobs;
  int elements = 0;
  for (MXmlItem* element = skin.GetFirstSubItem(); element && elements < 2; element = element->m_Next, ++elements) {
    auto* knob = new MCustomKnob(window, Text("Knob"), &value, 0);
    try {
      knob->LoadCustomDefinition(*element, &Pictures());
    } catch (const MException&) {
      continue;
    }
    if (!knobs.empty()) knobs.back()->SetFollower(knob);
    knobs.push_back(knob);
  }
  for (MCustomKnob* knob : knobs) {
    Paint(*knob, 1.0);
    Paint(*knob, 0.5);
  }
  if (!knobs.empty()) {
    knobs.front()->SetDragState(MControlValueVerticalDragging::kDragging, true);
    for (MCustomKnob* knob : knobs) Paint(*knob, 1.0);
  }
  return 0;
}
