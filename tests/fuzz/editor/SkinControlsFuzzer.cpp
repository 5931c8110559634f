// Skin switches, buttons, pictures, needles, sets, texts, sliders and XY pads from outside:
// the bytes are a skin tree in any form the reader knows; the target of each of its first
// two "control" elements is read as the editor reads it, and each element becomes a switch
// with a value, a switch without one, a button, a picture, a needle, a set (pressed once), a
// text, a slider on a plain and on a bipolar value and an XY pad (square and circular),
// loaded over a repository of small generated strips. Every control that loads is painted
// at two scales and disabled, and the switches, buttons, sliders and pads are clicked with
// both buttons, dragged and asked for their cursor all over. Loading may fail only with its
// MException and a text's painting only with the font's (no face is installed here);
// nothing may crash, hang or read outside a picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OutsideTree.h"
#include "editor/MCustomButton.h"
#include "editor/MCustomEditor.h"
#include "editor/MCustomImage.h"
#include "editor/MCustomSet.h"
#include "editor/MCustomSlider.h"
#include "editor/MCustomSwitch.h"
#include "editor/MCustomText.h"
#include "editor/MCustomXYPad.h"
#include "editor/MNeedle.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "params/MParameterDouble.h"
#include "params/MValue.h"
#include "params/MValueGain.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

// Strips of every shape the loaders must cope with, with alphas across the whole range.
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
      for (int i = 0; i < s.width * s.height; ++i) pixels[i] = MColor(uint8_t(i * 5), uint8_t(i / 7), 40, uint8_t(i * 37));
      picture->m_Loaded = true;
      made->Add(Text(s.name), picture);
    }
    return made;
  }();
  return *repository;
}

// Painting time follows the size; a skin may ask for any size.
MVector2DT<int> PaintSize(MVector2DT<int> loaded, double scale) {
  return {std::clamp(static_cast<int>(loaded.x * scale), 1, 96), std::clamp(static_cast<int>(loaded.y * scale), 1, 96)};
}

// The background, then with paintToo (controls that paint in Paint) the control itself.
void Paint(MControl& control, double* scales, double scale, bool paintToo = false) {
  if (scales) scales[0] = scales[1] = scale;
  const MVector2DT<int> loaded = control.m_Size;
  control.m_Size = PaintSize(loaded, scale);
  MBitmap target(control.m_Size);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  try {
    if (control.PaintBackground(drawer) && paintToo) control.Paint(drawer);
  } catch (const MException&) {
  }
  control.m_Size = loaded;
}

MSystemEventParams Mouse(int kind, int x, int y, uint8_t keys) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  params.m_KeyState = keys;
  return params;
}

// Presses and releases of both buttons over and around the control (its corners, edges,
// middle and outside), with the cursor asked at each point, and once more with Ctrl in the
// middle and at a corner; with drag, a pointer move between press and release. The points
// are those where the controls' arithmetic changes (ends, halves, outside): more of them
// only repeat the same paths and slow every input down.
void Click(MControl& control, double* scales, double scale, bool drag = false) {
  if (scales) scales[0] = scales[1] = scale;
  const MVector2DT<int> loaded = control.m_Size;
  const MVector2DT<int> size = PaintSize(loaded, scale);
  control.m_Size = size;
  control.m_HitRect = MRectT<int>(0, 0, size.x - 1, size.y - 1);
  const int kinds[] = {E::kButtonPress, E::kButtonRelease, E::kRightButtonDown, E::kRightButtonUp};
  auto at = [&](int x, int y, uint8_t keys) {
    control.GetCursor(MVector2DT<int>(x, y), nullptr);
    for (int kind : kinds) {
      control.PerformEvent(Mouse(kind, x, y, keys), 0);
      if (drag && kind == E::kButtonPress) control.PerformEvent(Mouse(E::kPointerMove, size.x - 1 - x, y - 7, keys), 0);
    }
  };
  const int xs[] = {-3, 0, size.x / 2 - 1, size.x - 1, size.x + 5};
  const int ys[] = {-3, 0, size.y / 2, size.y - 1, size.y + 5};
  for (int i = 0; i < 5; ++i) {
    at(xs[i], ys[i], 0);
    at(xs[i], ys[4 - i], 0);
  }
  at(size.x / 2, size.y / 2, E::kCommandKey);
  at(size.x - 1, 0, E::kCommandKey);
  control.m_Size = loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MXmlItem skin;
  if (!LoadOutsideTree(data, size, skin)) return 0;
  MParameterDoubleT<MValuePercents, double> amount(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  MControl window(nullptr, Text("Window"));
  MValueDouble value(MTypeStorage<double, double>(0.3), 0.0, 1.0);
  MValueDouble vertical(MTypeStorage<double, double>(0.8), 0.0, 1.0);
  // A bipolar value: the slider's bar and highlight run from the middle.
  struct Bipolar : MValueDouble {
    using MValueDouble::MValueDouble;
    double GetOrigin() const override { return 0.5; }
  } bipolar(MTypeStorage<double, double>(0.1), 0.0, 1.0);
  int elements = 0;
  for (MXmlItem* element = skin.GetFirstSubItem(); element && elements < 2; element = element->m_Next, ++elements) {
    // The editor's reading of the target, which chooses between macro controls and commands.
    const Text target = element->GetAttribute("target", "");
    if (MAudioPlugin::MCustomEditor::IsMacroControlTarget(target)) MAudioPlugin::MCustomEditor::ReadTargetNumber(target);
    std::vector<MCustomKnob*> knobs;
    for (MValue* bound : {static_cast<MValue*>(&value), static_cast<MValue*>(nullptr)}) {
      auto* control = new MCustomSwitch(window, Text("Switch"), bound, 0);
      try {
        control->LoadCustomDefinition(*element, &Pictures());
        knobs.push_back(control);
      } catch (const MException&) {
      }
    }
    auto* button = new MCustomButton(window, Text("Button"), &value, 0);
    try {
      button->LoadCustomDefinition(*element, &Pictures());
      knobs.push_back(button);
    } catch (const MException&) {
    }
    for (MCustomKnob* knob : knobs)
      for (double scale : {1.0, 0.5}) {
        Paint(*knob, knob->m_Scale, scale);
        Click(*knob, knob->m_Scale, scale);
        Paint(*knob, knob->m_Scale, scale);
      }

    auto* picture = new MCustomImage(window, Text("Picture"));
    picture->LoadCustomDefinition(*element, &Pictures());
    for (double scale : {1.0, 0.5}) Paint(*picture, nullptr, scale);
    picture->SetEnabled(0);
    Paint(*picture, nullptr, 1.0);

    auto* needle = new MNeedle(window, Text("Needle"), value);
    needle->m_Position = MVector2DT<int>(7, -3);
    try {
      needle->LoadCustomDefinition(*element, &Pictures());
      for (double scale : {1.0, 0.5}) Paint(*needle, needle->m_Scale, scale);
      needle->SetEnabled(0);
      Paint(*needle, needle->m_Scale, 1.0);
    } catch (const MException&) {
    }

    auto* set = new MCustomSet(window, Text("Set"), amount);
    try {
      set->LoadCustomDefinition(*element, &Pictures());
      set->PerformEvent(Mouse(E::kButtonPress, 1, 1, 0), 0);
    } catch (const MException&) {
    }

    auto* text = new MCustomText(window, Text("Text"));
    try {
      text->LoadCustomDefinition(*element, &Pictures());
      for (double scale : {1.0, 0.5}) Paint(*text, text->m_Scale, scale);
    } catch (const MException&) {
    }

    for (MValue* bound : {static_cast<MValue*>(&value), static_cast<MValue*>(&bipolar)}) {
      auto* slider = new MCustomSlider(window, Text("Slider"), bound, 0);
      try {
        slider->LoadCustomDefinition(*element, &Pictures());
      } catch (const MException&) {
        continue;
      }
      for (double scale : {1.0, 0.5}) {
        Paint(*slider, slider->m_Scale, scale);
        Click(*slider, slider->m_Scale, scale, true);
        Paint(*slider, slider->m_Scale, scale);
      }
      slider->SetEnabled(0);
      Paint(*slider, slider->m_Scale, 1.0);
    }

    for (int corners : {4, 3}) {
      auto* pad = new MCustomXYPad(window, Text("Pad"), &value, &vertical);
      pad->ConfigureCircularPad(corners);
      try {
        pad->LoadCustomDefinition(*element, &Pictures());
      } catch (const MException&) {
        continue;
      }
      const MVector2DT<int> size = PaintSize(pad->m_Size, 1.0);
      pad->m_ClientRect = MRectT<int>(0, 0, size.x - 1, size.y - 1);
      for (double scale : {1.0, 0.5}) {
        Paint(*pad, pad->m_Scale, scale, true);
        Click(*pad, pad->m_Scale, scale, true);
        Paint(*pad, pad->m_Scale, scale, true);
      }
      pad->SetEnabled(0);
      Paint(*pad, pad->m_Scale, 1.0, true);
    }
  }
  return 0;
}
