#pragma once
// MCustomOrderEditor: the skin's "order" control: up to twelve items in a row (or column)
// that the user reorders by dragging, the order kept in one value. Ordering, dragging and
// layout are the order editor's (MSequoll12Editor); this class reads the skin and paints
// the items, either as text on a coloured rectangle with rounded corners in the skin font,
// or as one band of a picture cut into one horizontal band per item ("count").
//
// Items that exist before LoadCustomDefinition (a macro control's list) are kept, and the
// skin's item list is then not read.
//
// Skin elements are outside input: numbers read as far as they go, a picture that no
// repository holds leaves its set empty; the failures are listed at LoadCustomDefinition.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editor/MCustomControlWithFollow.h"
#include "graphics/MBitmapRepository.h"
#include "gui/values/MSequoll12Editor.h"

class MDrawer;
class MXmlItem;

class MCustomOrderEditor : public MSequoll12Editor {
 public:
  // The order editor below parent bound to value (borrowed, may be null), type
  // "nobackground", no items, no pictures.
  MCustomOrderEditor(MControl& parent, const MStringT<60>& name, MValue* value);
  // Frees the picture sets, the font block, then the base.
  ~MCustomOrderEditor() override;

  // [main-thread] Reads item: "vertical", "size" (the control's size), the alphas, the
  // pictures from repository (then the global one), the font block and "round" without a
  // picture; without items yet, the items ("count" with a picture, else "items" and
  // "itemcolors"), then the order sized to them and read from the value. Throws MException
  // "Could not find required attribute ({0})." without "size" (or "count" with a picture),
  // "Unusable number of items for order control." for fewer than 2 or more than 12 item
  // texts or a "count" above 12, and "Incorrect number of item colors for order control."
  // for a colour count other than 0 and the item count.
  void LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository);
  // [main-thread] Without a picture, the font follows the scale pair; paints nothing and
  // returns true (the base's Paint lays out and paints the items).
  bool PaintBackground(MDrawer& drawer) override;
  // [main-thread] One item into rect: its band of the picture, or its rounded background
  // (at the selected or normal background alpha) and its text; switched-off items fade.
  void PaintItem(MDrawer& drawer, int position, int item, MRectT<int> rect, char selected) override;

  MCustomControlWithFont m_FontBlock;  // read only without a picture
  MBitmapSet m_Image;          // "image": a vertical strip of one band per item
  MBitmapSet m_ImageDisabled;  // "imagedisabled"
  uint8_t m_DisabledAlpha = 30;
  int32_t m_Round = 0;  // "round": corner radius of an item's background (unscaled)
  double m_Scale[2] = {1.0, 1.0};  // skin pixels to screen pixels, x and y
};
