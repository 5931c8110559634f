#pragma once
// The passive content controls:
//   MStatic  a content shown without interaction
//   MLabel   a static text placed in front of another control (MControl::CreateLabelForControl);
//            it keeps its own size in a layout
//
// Threads: [main-thread].
#include "gui/MControlContent.h"

class MStatic : public MControlContent {
 public:
  // Type "static", painted with alpha 180; with stretch 0 the static keeps its own width
  // in a layout (layout ratio x 0).
  MStatic(MControl& parent, const MStringT<60>& id, const MContent& content, char stretch);

  // A plastic static wraps its content: the client height the content takes at a client
  // width of size (vertical 0), or the client width it takes at a height of size (vertical
  // 1), measured with the fonts of the static's window style.
  int GetPlasticClientSize(char vertical, int size) override;
};

class MLabel : public MControlContent {
 public:
  // As a static, placed "left,center" with both layout ratios 0; the last argument is not
  // used.
  MLabel(MControl& parent, const MStringT<60>& id, const MContent& content, char);
};
