#pragma once
// MCustomText: a fixed label of the skin, one text in the font, colour and alignment of its
// font block. It is bound to no value, reacts to no input (it is static: clicks fall
// through) and its text never changes after loading. Lengths are skin pixels, turned into
// screen pixels with the scale pair the editor writes (m_Scale).
//
// Threads: [main-thread] throughout.
#include "editor/MCustomControlWithFollow.h"
#include "gui/core/MControl.h"

class MBitmapRepository;
class MXmlItem;

class MCustomText : public MControl {
 public:
  // A static control below parent with an empty text and the font block's defaults.
  MCustomText(MControl& parent, const MStringT<60>& name);
  ~MCustomText() override;

  // [main-thread] The font block, "text" through the block's text rules, and "size" as the
  // control's size (skin pixels). The repository is not used. Throws MException "Could
  // not find required attribute (size)." without "size".
  virtual void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository);
  // [main-thread] Draws the text over the control moved by the text shift, at the font
  // block's alpha (scaled by its disabled alpha while disabled); nothing for an empty text.
  // The font is loaded here; its MException passes on. False (Paint does not follow).
  bool PaintBackground(MDrawer& drawer) override;

  MCustomControlWithFont m_FontBlock;
  MStringT<60> m_Text;              // as shown: the text rules already applied
  double m_Scale[2] = {1.0, 1.0};   // skin pixels to screen pixels, x and y
};
