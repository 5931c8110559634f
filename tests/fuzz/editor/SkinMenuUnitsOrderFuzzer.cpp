// Skin menus, unit displays and order editors from outside: the bytes are a skin tree in
// any form the reader knows; each of its first two "control" elements becomes a menu (over
// a list of four entries, and without a value), a unit display and an order editor, loaded
// over a repository of small generated strips. Every control that loads is painted at two
// scales and enabled and disabled; the menus get presses, right clicks, wheel steps and
// keys all over, the order editors a drag across their items. Loading may fail only with
// its MException and painting only with the font's (no face is installed here); nothing may
// crash, hang or read outside a picture. The value-set menu stays shut (its pop-up list is
// the value controls' own and needs a screen) and the default-value menu chooses nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OutsideTree.h"
#include "editor/MCustomMenu.h"
#include "editor/MCustomOrderEditor.h"
#include "editor/MCustomUnits.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MControl.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/lists/MMenu.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "params/MParameterDouble.h"
#include "params/MValue.h"
#include "params/MValueContentList.h"
#include "params/MValueGain.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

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

int NoChoice(MMenu&, MControl*) { return -1; }

// Painting time follows the size; a skin may ask for any size.
MVector2DT<int> PaintSize(MVector2DT<int> loaded, double scale) {
  return {std::clamp(static_cast<int>(loaded.x * scale), 1, 96), std::clamp(static_cast<int>(loaded.y * scale), 1, 96)};
}

// PaintBackground, and Paint when it asks for it, at scale, enabled and disabled.
void Paint(MControl& control, double* scales, double scale) {
  scales[0] = scales[1] = scale;
  const MVector2DT<int> loaded = control.m_Size;
  control.m_Size = PaintSize(loaded, scale);
  control.m_ClientRect = MRectT<int>(0, 0, control.m_Size.x - 1, control.m_Size.y - 1);
  MBitmap target(control.m_Size);
  for (bool enabled : {true, false}) {
    control.SetEnabled(enabled);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    try {
      if (control.PaintBackground(drawer)) control.Paint(drawer);
    } catch (const MException&) {
    }
  }
  control.SetEnabled(true);
  control.m_Size = loaded;
}

MSystemEventParams Event(int kind, int x, int y, uint8_t keys, int wheel = 0, int key = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  params.m_KeyState = keys;
  params.m_WheelDelta = wheel;
  params.m_KeyCode = key;
  return params;
}

void Exercise(MCustomMenu& menu, double scale) {
  menu.m_Scale[0] = menu.m_Scale[1] = scale;
  const MVector2DT<int> loaded = menu.m_Size;
  const MVector2DT<int> size = PaintSize(loaded, scale);
  menu.m_Size = size;
  const int xs[] = {-3, 0, size.x / 2, size.x - 1, size.x + 5};
  const int ys[] = {-3, 0, size.y / 2, size.y - 1, size.y + 5};
  for (int x : xs)
    for (int y : ys) {
      menu.GetCursor(MVector2DT<int>(x, y), nullptr);
      for (uint8_t keys : {uint8_t(0), uint8_t(E::kShiftKey)})
        for (int kind : {E::kButtonPress, E::kLeftDoubleClick, E::kRightButtonDown, E::kRightButtonUp})
          menu.Event(Event(kind, x, y, keys));
    }
  for (int wheel : {0, 1, -60, 120, -360, 2147483647, -2147483647 - 1}) menu.Event(Event(E::kWheel, 1, 1, 0, wheel));
  for (int key : {MKeyCodes::kKeyEnter, MKeyCodes::kKeyUp, MKeyCodes::kKeyDown, 65})
    for (int kind : {E::kKeyDown, E::kKeyUp}) menu.Event(Event(kind, 0, 0, 0, 0, key));
  menu.m_Size = loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MXmlItem skin;
  if (!LoadOutsideTree(data, size, skin)) return 0;
  MMenu::SetRunHook(&NoChoice);
  MParameterDoubleT<MValuePercents, double> amount(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  MValueDouble value(MTypeStorage<double, double>(0.3), 0.0, 1.0);
  MList<MContent> entries;
  for (const char* text : {"Group # First", "Second", "", "A # B # C"}) entries.Add(new MContent(Text(text), MContent::kValueOptions));
  MValueContentList list(&entries, entries.GetCount(), 0, 1);
  MControl window(nullptr, Text("Window"));
  int elements = 0;
  for (MXmlItem* element = skin.GetFirstSubItem(); element && elements < 2; element = element->m_Next, ++elements) {
    for (MValue* bound : {static_cast<MValue*>(&list), static_cast<MValue*>(nullptr)}) {
      auto* menu = new MCustomMenu(window, Text("Menu"), bound, 0);
      menu->SetValueFlag(MControlValue::kValueMenu, false);
      try {
        menu->LoadCustomDefinition(*element, &Pictures());
      } catch (const MException&) {
        continue;
      }
      for (double scale : {1.0, 0.5}) {
        Paint(*menu, menu->m_Scale, scale);
        Exercise(*menu, scale);
      }
    }

    auto* units = new MCustomUnitDisplay(window, Text("Units"), amount);
    units->LoadCustomDefinition(*element, &Pictures());
    for (double scale : {1.0, 0.5}) Paint(*units, units->m_Scale, scale);

    auto* order = new MCustomOrderEditor(window, Text("Order"), &value);
    try {
      order->LoadCustomDefinition(*element, &Pictures());
    } catch (const MException&) {
      continue;
    }
    for (double scale : {1.0, 0.5}) Paint(*order, order->m_Scale, scale);
    const MVector2DT<int> loaded = order->m_Size;
    order->m_Size = PaintSize(loaded, 1.0);
    order->m_ClientRect = MRectT<int>(0, 0, order->m_Size.x - 1, order->m_Size.y - 1);
    order->PerformEvent(Event(E::kButtonPress, 0, 0, E::kLeftButton), 0);
    for (int x = 0; x < order->m_Size.x + 4; x += 3) order->PerformEvent(Event(E::kPointerMove, x, x / 2, E::kLeftButton), 0);
    order->PerformEvent(Event(E::kButtonRelease, order->m_Size.x, 0, 0), 0);
    order->m_Size = loaded;
    Paint(*order, order->m_Scale, 1.0);
  }
  MMenu::SetRunHook(nullptr);
  return 0;
}
