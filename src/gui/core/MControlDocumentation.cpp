// The HTML manual of the control tree: each control documents itself as a section or an
// entry from its help information, with pictures cut out of its window's image, then its
// caption buttons and its visible sub-controls, and describes its kind once in the glossary.
#include <algorithm>

#include "graphics/MBitmap.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/core/MHelpMarkup.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"

const MStringT<60> MControl::HelpInfoInstanceAttribute("info");
const MStringT<60> MControl::HelpInfoControlName("controlname");
const MStringT<60> MControl::HelpInfoControlAttribute("control");
const MStringT<60> MControl::HelpInfoControlItemElement("controlitem");

namespace {

using Text = MStringT<60>;

// A control is pictured as a section only when its larger extent reaches this.
constexpr int kMinimalSectionExtent = 8;
// Headings go no deeper than <h5>; <h6> is the entries'.
constexpr int kDeepestSectionLevel = 5;

const Text kNameOpen("<name>");
const Text kNameClose("</name>");

// Windows, panels, controls and menus are documented for help anywhere below them.
bool IsSectionKind(MControlType::Enum type) {
  return type == MControlType::Window || type == MControlType::Panel || type == MControlType::Control ||
         type == MControlType::Menu;
}

Text Decimal(int value) {
  Text digits;
  digits.InitializeInt(value, 10, 0, MChar('0'));
  return digits;
}

bool HasNameTag(const Text& help) { return help.SearchT(kNameOpen, 0) >= 0; }

// The text between the first "<name>" and the first "</name>" of help; empty when the
// closing tag is missing or comes first.
Text NameTagText(const Text& help) {
  const int open = help.SearchT(kNameOpen, 0);
  const int close = help.SearchT(kNameClose, 0);
  if (open < 0 || close < open) return Text();
  const int from = open + kNameOpen.GetLength();
  return help.GetSubString(from, close - from);
}

// Replaces each icon tag of title by "<img", the attributes made for it, "/>"; true when
// one was replaced. The search goes on behind what was put in, so that attributes naming
// a file that looks like a tag are left alone.
template <class MakeAttributes>
bool ReplaceTitleIcons(Text& title, MakeAttributes makeAttributes) {
  bool replaced = false;
  int start = 0;
  for (;;) {
    int end = 0;
    const int position = FindHelpIconTag(title, start, end);
    if (position < 0) return replaced;
    Text image("<img");
    image << makeAttributes() << "/>";
    title.Replace(position, end - position + 1, image);
    start = position + image.GetLength();
    replaced = true;
  }
}

bool ShownWithAncestors(const MControl& control) { return control.IsVisibleButMayBeEmpty(); }

void Write(MDocumentationContext& context, const Text& text) {
  if (context.m_Output) context.m_Output->WriteText(text);
}

// "\n\n\n<div class="container<level>">": the opening of a section's container.
Text ContainerOpening(int level) {
  Text text("\n\n\n<div class=\"container");
  text << Decimal(level) << "\">";
  return text;
}

Text SectionHeading(int level, const Text& title) {
  Text text("\n<h");
  text << Decimal(level) << ">" << title << "</h" << Decimal(level) << ">\n";
  return text;
}

Text MainPicture(const Text& attributes) {
  Text text("<div align=\"center\"><img class=\"mainscreenshot\" ");
  text << attributes << "/></div>\n";
  return text;
}

}  // namespace

void MControl::GetHelpInfo(MXmlItem& item) {
  if (!m_HelpText.IsEmpty()) item.SetAttribute(HelpInfoInstanceAttribute, MVariant(m_HelpText));
}

bool MControl::IsSubControlHelpMessage() const {
  for (int i = 0; i < GetChildCount(); ++i) {
    const MControl* child = GetChild(i);
    if (!child->m_HelpText.IsEmpty() || child->IsSubControlHelpMessage()) return true;
  }
  return false;
}

void MControl::GenerateDoc_(MDocumentationContext& context, MStringT<60> name, char forceSection) {
  ++context.m_DocumentedCount;
  ++context.m_Depth;
  const int entryHeadingLevel = context.m_HeadingLevel;
  bool containerOpen = false;
  {
    MXmlItem info;
    GetHelpInfo(info);
    const Text help = info.GetAttribute(HelpInfoInstanceAttribute, Text());
    const bool sectionKind = IsSectionKind(m_ControlType);
    const MVector2DT<int> size = GetEffectiveSize();
    const bool large = std::max(size.x, size.y) >= kMinimalSectionExtent;

    const bool candidate = !help.IsEmpty() || (sectionKind && IsSubControlHelpMessage());
    Text title;
    bool documented = false;
    if (candidate) {
      if (!name.IsEmpty() && name[0] >= 'A' && name[0] <= 'Z')
        title = name;
      else if (HasControlFlag(MControlFlag::kModuleTitle))
        title = m_Module ? m_Module->GetModuleName() : Text();
      else if (HasNameTag(help))
        title = NameTagText(help);
      if (title.IsEmpty()) title = m_Caption.IsEmpty() ? m_ID : m_Caption;

      // A help text that only names the control says nothing worth a paragraph.
      Text onlyName(kNameOpen);
      onlyName << title << kNameClose;
      const bool onlyNames =
          help.GetLength() == onlyName.GetLength() && Text::CompareStrings(help, 0, onlyName, 0, 2147483647) == 0;
      documented = !(help.IsEmpty() && title.IsEmpty()) && !onlyNames;
    }

    if (documented) {
      Text html = ProcessDocumentationString(help);
      const bool iconInTitle = ReplaceTitleIcons(title, [&] { return GenerateDocScreenshot(context, Text()); });
      ReplaceImgWithThis(html);
      Text text;
      if ((sectionKind || HasControlFlag(MControlFlag::kSection)) && large) {
        const int level = std::min(context.m_HeadingLevel, kDeepestSectionLevel);
        ++context.m_HeadingLevel;
        if (!context.m_SubWindow) {
          text << ContainerOpening(level);
          containerOpen = true;
        }
        text << SectionHeading(level, title) << MainPicture(GenerateDocScreenshot(context, Text()));
      } else if (!iconInTitle) {
        text << "\n\n<h6><img" << GenerateDocScreenshot(context, Text()) << "/>\n" << title << "</h6>";
      } else {
        text << "\n\n<h6>" << title << "</h6>";
      }
      if (!html.IsEmpty()) text << "\n<p>\n" << html << "\n</p>";
      Write(context, text);
    } else if (forceSection && large) {
      const int level = std::min(context.m_HeadingLevel, kDeepestSectionLevel);
      Text text("<p></p>");
      if (!context.m_SubWindow) {
        text << ContainerOpening(level);
        containerOpen = true;
      }
      if (!title.IsEmpty()) text << SectionHeading(level, title);
      text << MainPicture(GenerateDocScreenshot(context, Text()));
      Write(context, text);
    }
    // Only the root control of a window documented inside another goes without container.
    context.m_SubWindow = false;

    if (m_CaptionType != MCaptionType::None && HasControlFlag(MControlFlag::kDocumentChildren)) {
      constexpr uint16_t kShownAndDocumented = MCaptionButton::kVisible | MCaptionButton::kDocumented;
      for (int i = 0; i < m_CaptionButtons.GetCount(); ++i) {
        MCaptionButton& button = *m_CaptionButtons[i];
        if ((button.m_Flags & kShownAndDocumented) != kShownAndDocumented) continue;
        if (!button.m_HelpText.IsEmpty()) {
          // The title in force names a button whose help does not name it.
          if (HasNameTag(button.m_HelpText)) title = NameTagText(button.m_HelpText);
          if (title.IsEmpty()) continue;
          Text html = ProcessDocumentationString(button.m_HelpText);
          const bool iconInTitle =
              ReplaceTitleIcons(title, [&] { return GenerateDocScreenshot(button, context, Text()); });
          ReplaceImgWithThis(html);
          Text text;
          if (!iconInTitle)
            text << "\n\n<h6><img" << GenerateDocScreenshot(button, context, Text()) << "/>\n" << title << "</h6>";
          else
            text << "\n<h6>" << title << "</h6>\n";
          text << "\n<p>\n" << html << "\n</p>";
          Write(context, text);
        }
        if (MWindows::EnableDocumentation != 0) {
          MOnItemParams<MDocumentationContext*> params;
          params.m_Sender = this;
          params.m_Item = &context;
          button.m_OnDocumentation.ExecuteImmediately(params);
        }
      }
    }

    // The glossary describes the kinds of controls of the top windows only.
    if (GetWindow() && !GetWindow()->GetOwnerWindow()) {
      const Text kind = info.GetAttribute(HelpInfoControlName, Text());
      if (!kind.IsEmpty() && !context.m_Glossary.Get(kind)) {
        Text entry("<h3>");
        entry << kind << "</h3>\n\n<div align=\"center\"><img" << GenerateDocScreenshot(context, Text("CONTROLS_"))
              << "/></div>\n\n<div class=\"controltypeinfo\">" << info.GetAttribute(HelpInfoControlAttribute, Text())
              << "</div>\n\n<ul>";
        MXmlItem::IteratorName hints(info, HelpInfoControlItemElement);
        while (hints++) entry << "<li>" << hints.m_Current->m_Value.GetString() << "</li>\n";
        entry << "</ul>";
        context.m_Glossary.Add(kind, ProcessDocumentationString(entry));
      }
    }

    if (HasControlFlag(MControlFlag::kDocumentChildren)) {
      for (int i = 0; i < GetChildCount(); ++i) {
        MControl* child = GetChild(i);
        const MVector2DT<int> childSize = child->GetEffectiveSize();
        if (child->HasControlFlag(MControlFlag::kCaptionPanel) || childSize.x <= 0 || childSize.y <= 0 ||
            !ShownWithAncestors(*child))
          continue;
        if (child->HasControlFlag(MControlFlag::kDocumentedByParent))
          child->GenerateDoc_(context, Text(), 0);
        else if (MWindows::EnableDocumentation != 0)
          child->ForwardGenerateDoc(context);
        // A sub-control may have changed what the window shows: picture it again.
        const MVector2DT<int> after = child->GetEffectiveSize();
        if (context.m_WindowImage &&
            (context.m_WindowImage->GetWidth() != after.x || context.m_WindowImage->GetHeight() != after.y))
          GenerateScreenshot(*context.m_WindowImage);
      }
    }
  }
  if (containerOpen) Write(context, Text("</div>"));
  context.m_HeadingLevel = entryHeadingLevel;
  --context.m_Depth;
  if (MWindows::EnableDocumentation != 0) ForwardGenerateDoc(context);
}
