#pragma once
// MButtonWithInfo and MCheckBoxWithInfo: a push button and a check box whose caption is a
// bold title with an explanatory paragraph under it, left-aligned and vertically centred.
// The caption is styled-text mark-up (MSTML) built from the two texts as they are, so
// mark-up characters in them are interpreted; the style's upper-case rendering never
// applies to it. Apart from the caption they are their bases.
//
// Threads: [main-thread] throughout.
#include "gui/MButton.h"

class MButtonWithInfo : public MButton {
 public:
  // A button below parent with no click handler (add handlers to m_OnClick); its caption
  // is "<p><b>title</b><p>info".
  MButtonWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title, const MStringT<60>& info);
  ~MButtonWithInfo() override;
};

class MCheckBoxWithInfo : public MCheckBox {
 public:
  // A box below parent whose state lives in state (the box's own value, or the caller's
  // flag it refers to, which must outlive the box); its caption is "<b>title</b><p>info".
  MCheckBoxWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title, const MStringT<60>& info,
                    MTypeStorage<char, char> state);
  ~MCheckBoxWithInfo() override;
};
