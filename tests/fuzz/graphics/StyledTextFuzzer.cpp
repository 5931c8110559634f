// Outside text through a content definition's styled text: the mark-up reader must fail
// only with MException, and whatever loads must measure and paint without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/MContent.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {
class Font : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar c) const override { return 1 + (c & 7); }
  int GetLineHeight() const override { return 5; }
};

class Drawer : public MDrawer {
 public:
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  MColor GetColor(MStdColor::Enum) override { return MColor(1, 2, 3, 255); }
  int GetMetrics(MStyleMetrics::Enum metric) override { return metric; }
  MRectT<int> GetClipRect() const override { return MRectT<int>(0, 0, 99, 99); }
  Font m_Font;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  MStringT<60> text;
  text.SetText8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  MXmlItem item(MStringT<60>("Label"));
  item.SetAttribute(MStringT<60>(size % 2 ? "stml" : "text"), MVariant(text));
  item.SetAttribute(MStringT<60>("icon"), MVariant(text));
  item.SetAttribute(MStringT<60>("alignment"), MVariant(text));
  item.SetAttribute(MStringT<60>("borderx"), MVariant(text));
  MContent content;
  try {
    content.LoadDefinition(item);
  } catch (MException&) {
    return 0;
  }
  Drawer drawer;
  int width = 0, height = 0;
  content.GetSize(drawer, width, height);
  content.GetMinimalWidth(drawer);
  content.GetMinimalHeight(drawer);
  content.GetWidth(drawer, 30);
  content.GetHeight(drawer, 40);
  MAlignment::Set alignment = 0;
  content.Paint(drawer, MRectT<int>(0, 0, 59, 29), &alignment);
  return 0;
}
