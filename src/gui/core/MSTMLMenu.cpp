// The styled-text mark-up of menu rows.
#include "gui/core/MSTML.h"
#include "io/MEscapeConvertor.h"

namespace {

// Leaves tr, td and center open; both GetMenuSTML forms close center and td right after the icon
// part, so change them together.
const char kRowStart[] =
    "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 padding=3><center>";

// The image tag of a standard icon; empty for none (-1) or an index outside the names.
MStringT<60> IconPart(MStdIcon::Enum icon) {
  MStringT<60> part;
  // Checked before Names is indexed; the icon cell then stays empty but keeps its width, so
  // captions still line up.
  if (icon < 0 || icon >= MStdIcon::Count) return part;
  part << "<img icon=" << MStdIcon::Names[icon] << " align=center valign=center>";
  return part;
}

}  // namespace

MStringT<60> MSTML::GetMenuSTML(const MStringT<60>& caption, MStdIcon::Enum icon, char bold) {
  MStringT<60> text(kRowStart);
  text << IconPart(icon) << "</center></td><td valign=center><left>";
  if (bold) text << "<b>";
  text << MEscapeConvertor::ConvertToXML(caption) << "</td></tr>";
  return text;
}

MStringT<60> MSTML::GetMenuSTML(const MStringT<60>& caption, const MStringT<60>& secondText, MStdIcon::Enum icon,
                                char bold) {
  // Escaped before the bold tags are added, or those tags would be escaped too and show as text.
  MStringT<60> escaped = MEscapeConvertor::ConvertToXML(caption);
  if (bold) {
    MStringT<60> wrapped("<b>");
    wrapped << escaped << "</b>";
    escaped = wrapped;
  }
  MStringT<60> text(kRowStart);
  // secondText goes in unescaped so that its own tags take effect; plain text must arrive already
  // escaped.
  text << IconPart(icon) << "</center></td><td valign=center autosize=1><left><b>" << escaped
       << "</b><p><alpha value=128>" << secondText << "</td></tr>";
  return text;
}
