/*
 * Builds the captions of a push button and a check box from a title and an explanation, and
 * installs them as the control's content. Each constructor starts its base class without caption
 * text, joins the two strings through its own CaptionMarkup and passes the result to ShowMarkup,
 * the step both classes share.
 */
#include "gui/widgets/MButtonWithInfo.h"

#include "gui/core/MSTML.h"
#include "kernel/MStringFormatter.h"

namespace {

// Alignment "left,center".
constexpr MAlignment::Set kLeftCentre = 1;

// The control shows markup as it is written, left-aligned and vertically centred, in its
// own copy of the content.
void ShowMarkup(MControlContent& control, const MStringT<60>& markup) {
  control.SetControlFlag(MControlFlag::kUpperCase, false);
  auto* stml = new MSTML;
  MContent content(stml);
  // Loading comes before the content is handed to the control, so mark-up that throws here leaves
  // the control with the content it had.
  stml->Load(markup);
  control.SetContentUnsafe(content);
  control.m_Content.GetWritable().m_Alignment = kLeftCentre;
}

}  // namespace

MStringT<60> MButtonWithInfo::CaptionMarkup(const MStringT<60>& title, const MStringT<60>& info) {
  return MStringFormatter(MStringT<60>("<p><b>{0}</b><p>{1}")).arg(title).arg(info).GetString();
}

MButtonWithInfo::MButtonWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title,
                                 const MStringT<60>& info)
    : MButton(parent, id, MContent()) {
  ShowMarkup(*this, CaptionMarkup(title, info));
}

MButtonWithInfo::~MButtonWithInfo() = default;

MStringT<60> MCheckBoxWithInfo::CaptionMarkup(const MStringT<60>& title, const MStringT<60>& info) {
  return MStringFormatter(MStringT<60>("<b>{0}</b><p>{1}")).arg(title).arg(info).GetString();
}

MCheckBoxWithInfo::MCheckBoxWithInfo(MControl& parent, const MStringT<60>& id, const MStringT<60>& title,
                                     const MStringT<60>& info, MTypeStorage<char, char> state)
    : MCheckBox(parent, id, MContent(MStringT<60>(), MSet<char>{3, 4}), state) {
  ShowMarkup(*this, CaptionMarkup(title, info));
}

MCheckBoxWithInfo::~MCheckBoxWithInfo() = default;
