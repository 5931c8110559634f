/*
 * Both constructors give the base an empty content first; SetInfoCaption then turns title and info
 * into a styled-text document and installs it. The two controls differ in their base, the check
 * box's state and the paragraph mark that opens the button's pattern.
 */
#include "gui/MButtonWithInfo.h"

#include "gui/MControlFlags.h"
#include "gui/MSTML.h"
#include "kernel/MStringFormatter.h"

namespace {
// Single line, vertically centred: the flags of the empty content the box starts with.
const MSet<char> kCaptionFlags{3, 4};
// "left,center".
constexpr MAlignment::Set kLeftCentre = 1;

// title fills {0} and info fills {1} of format, so the order of the two arg calls matters.
void SetInfoCaption(MControlContent& control, const char* format, const MStringT<60>& title,
                    const MStringT<60>& info) {
  control.SetControlFlag(MControlFlag::kUpperCase, false);
  const MStringT<60> markup = MStringT<60>::Format(MStringT<60>(format)).arg(title).arg(info).GetString();
  auto* document = new MSTML();
  document->Load(markup);
  control.SetContentUnsafe(MContent(document));
  // Comes after SetContentUnsafe, which replaces the content as a whole and would discard an
  // alignment set earlier.
  control.m_Content.GetWritable().m_Alignment = kLeftCentre;
}
}  // namespace

MButtonWithInfo::MButtonWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title,
                                 const MStringT<60>& info)
    : MButton(parent, id, MContent()) {
  SetInfoCaption(*this, "<p><b>{0}</b><p>{1}", title, info);
}

MButtonWithInfo::~MButtonWithInfo() = default;

MCheckBoxWithInfo::MCheckBoxWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title,
                                     const MStringT<60>& info, MTypeStorage<char, char> state)
    : MCheckBox(parent, id, MContent(MStringT<60>(), kCaptionFlags), state) {
  SetInfoCaption(*this, "<b>{0}</b><p>{1}", title, info);
}

MCheckBoxWithInfo::~MCheckBoxWithInfo() = default;
