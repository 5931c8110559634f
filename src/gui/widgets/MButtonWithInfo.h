#pragma once
// MButtonWithInfo and MCheckBoxWithInfo: a push button and a check box whose caption is a
// bold title with an explanatory paragraph under it, as styled-text mark-up, left-aligned
// and vertically centred. The caption keeps its letter case whatever the style's
// upper-case option says. The title and the information are inserted into the mark-up as
// they are: mark-up characters in them are read as mark-up.
//
// Threads: [main-thread] throughout.
#include "gui/widgets/MButton.h"

class MButtonWithInfo : public MButton {
 public:
  // The caption's mark-up: an empty paragraph, the title in bold, then the information on
  // a paragraph of its own.
  static MStringT<60> CaptionMarkup(const MStringT<60>& title, const MStringT<60>& info);

  // A button below parent with no click handler; handlers go onto m_OnClick afterwards.
  // Malformed mark-up throws the mark-up's MException.
  MButtonWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title, const MStringT<60>& info);
  ~MButtonWithInfo() override;
};

class MCheckBoxWithInfo : public MCheckBox {
 public:
  // The caption's mark-up: the title in bold, then the information on a new paragraph.
  static MStringT<60> CaptionMarkup(const MStringT<60>& title, const MStringT<60>& info);

  // A box below parent whose state lives in state: the caller's flag when state refers to
  // one (borrowed; it must outlive the box), else the box's own cell (see MCheckBox).
  MCheckBoxWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title, const MStringT<60>& info,
                    MTypeStorage<char, char> state);
  ~MCheckBoxWithInfo() override;
};
