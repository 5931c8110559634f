#pragma once
// MStaticMultiLine: a static text that always wraps (the "multilinestatic" element of GUI
// definitions) and shares the spare room of its layout in both directions.
//
// Threads: [main-thread].
#include "gui/widgets/MStatic.h"

class MStaticMultiLine : public MStatic {
 public:
  // The content of text with textFlags less the single-line bit 0x10; layout ratios 100, 100.
  MStaticMultiLine(MControl& parent, const MStringT<60>& name, const MStringT<60>& text, MSet<char> textFlags);
};
