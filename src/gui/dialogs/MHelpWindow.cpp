// The help window of a control: its help text, the help of its caption buttons and of the
// sub-controls that take part in help, shown as styled text in an information box.
#include <memory>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MSTML.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowInfo.h"
#include "io/MXmlItem.h"

// DoHelp puts this in front of the help text, so the texts can use tags such as "shortcut" or
// "range" without spelling out colours.
const char* const MControl::HelpInfoTemplate =
    "<tagset name=\"name\"><l1><cred></tagset>"
    "<tagset name=\"shortcut\"><p><cgreen></tagset>"
    "<tagset name=\"shortcutnop\"><cgreen></tagset>"
    "<tagset name=\"control\"><cgreen></tagset>"
    "<tagset name=\"value\"><cgreen></tagset>"
    "<tagset name=\"reference\"><cred><i></tagset>"
    "<tagset name=\"symbol\"><cgreen></tagset>"
    "<tagset name=\"example\"><i></tagset>"
    "<tagset name=\"range\"><cgreen></tagset>"
    "<tagset name=\"module\"><b><cred></tagset>";

namespace {

using Text = MStringT<60>;

const char kListedHelp[] = "<p><s/><left>";
const char kF1Hint[] =
    "Move mouse cursor on a control and press F1 to get detailed info about it. If the F1 key is captured by "
    "another application, try using Ctrl+F1 or Ctrl+H.";

// The "info" of item, empty when it has none.
Text InfoOf(const MXmlItem& item) {
  return item.FindAttribute(MControl::HelpInfoInstanceAttribute) ? item.GetAttribute(MControl::HelpInfoInstanceAttribute, Text())
                                                                 : Text();
}

}  // namespace

void MWindowsModule::DoHelp(int reason, MControl* control) {
  // An installed handler replaces everything below and is also called for a null control, since
  // the null test comes after it.
  if (HelpHandler) {
    HelpHandler(*this, reason, control);
    return;
  }
  if (!control) return;
  MXmlItem info;
  MControl* current = control;
  // Climbs while a control defers to its parent, collecting every visited control's help in the
  // same item. The loop stops before asking the last control, hence the call after it. For the
  // file list of an MFileSelector this visits the list and then goes on to the selector.
  while (!current->IsTopLevel() && current->HasControlFlag(MControlFlag::kUseParentHelp) && current->GetParent()) {
    current->GetHelpInfo(info);
    current = current->GetParent();
  }
  current->GetHelpInfo(info);

  Text text(MControl::HelpInfoTemplate);
  // Uses the control help was asked for, not the ancestor the climb ended at.
  const Text sub = GetSubControlHelp(reason, *control);
  const bool hasInfo = info.FindAttribute(MControl::HelpInfoInstanceAttribute) != nullptr;
  if (hasInfo) text << "<p><s/>" << InfoOf(info);
  text << sub;
  if (!sub.IsEmpty()) text << "<p/><p><i><cgreen>" << kF1Hint << "</cgreen></i>";
  // The text already holds the template, so emptiness is judged by the two sources; with neither,
  // no box opens.
  if (!hasInfo && sub.IsEmpty()) return;

  // Owned here until the text is loaded, so an exception while loading does not leak it; release
  // then hands it to the content.
  auto stml = std::make_unique<MSTML>();
  LoadHelpText(*stml, text);
  const MContent content(stml.release());
  MShowInfo(*control->GetWindow(), content, Text("Help"));
}

void MWindowsModule::LoadHelpText(MSTML& stml, const MStringT<60>& text) {
  if (HelpTextLoader)
    HelpTextLoader(stml, text);
  else
    stml.Load(text);
}

Text MWindowsModule::GetSubControlHelp(int reason, MControl& control) {
  Text result;
  if (!control.HasControlFlag(MControlFlag::kShowSubControlHelp)) return result;
  for (int i = 0; i < control.m_CaptionButtons.GetCount(); ++i) {
    const MCaptionButton& button = *control.m_CaptionButtons[i];
    // Hidden buttons and those without a help text add no paragraph.
    if ((button.m_Flags & MCaptionButton::kVisible) && !button.m_HelpText.IsEmpty())
      result << kListedHelp << button.m_HelpText;
  }
  for (int i = 0; i < control.GetChildCount(); ++i) {
    MControl& child = *control.GetChild(i);
    if (!child.HasControlFlag(MControlFlag::kVisible)) continue;
    if (child.m_HelpRoot) {
      // A help root adds the entries found inside it, not its own text, and adds nothing when its
      // kShowSubControlHelp flag is off.
      result << GetSubControlHelp(reason, child);
    } else if (child.m_ListInParentHelp) {
      MXmlItem info;
      child.GetHelpInfo(info);
      if (info.FindAttribute(MControl::HelpInfoInstanceAttribute)) result << kListedHelp << InfoOf(info);
    }
  }
  return result;
}
