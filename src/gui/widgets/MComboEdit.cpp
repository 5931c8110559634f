/*
 * Adds a pop-up list of texts to a one-line text field. The menu button and the Up and Down keys
 * both just show the menu; the choice arrives later through the menu's close notification, whose
 * handler copies the chosen row's text into the field. The rows come from a string list, set by
 * code or collected from the definition. Input that does not concern the menu goes on to MEdit.
 */
#include "gui/widgets/MComboEdit.h"

#include "gui/core/MKeyCodes.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"

namespace {

using E = MSystemEventParams;
using namespace MKeyCodes;

// The standard icon of the menu button.
constexpr int kDownTriangle = 11;

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The length test comes first because the comparison covers only the length of name: without it
// "items" would pass as "item".
bool IsElement(const MXmlItem& element, const char* name) {
  const MStringT<60> tag(name);
  return element.m_Name.GetLength() == tag.GetLength() &&
         MStringT<60>::CompareStrings(element.m_Name, 0, tag, 0, tag.GetLength()) == 0;
}

}  // namespace

MComboEdit::MComboEdit(MControl& parent, const MStringT<60>& name, const MStringT<60>& text)
    : MEdit(&parent, name, text, 1), m_Menu(parent, MStringT<60>()) {
  InitMenuButton();
}

void MComboEdit::InitMenuButton() {
  m_MenuButton = new MButton(*this, MStringT<60>("Menu"),
                             MContent(static_cast<MStdIcon::Enum>(kDownTriangle), MSet<unsigned char>()));
  m_MenuButton->m_OnClick.Add(this, &MComboEdit::OnMenuButtonClick);
  m_MenuButton->SetControlFlag(MControlFlag::kUseParentHelp, true);
  m_Menu.m_OnClose.Add(this, &MComboEdit::OnShowMenuHandler);
  (new MLayoutRight(*this))->Add(*m_MenuButton);
}

void MComboEdit::SetList(const MStringList& texts) {
  // Clearing drops the rows other code added through GetMenu as well, so such rows must be added
  // again after this call.
  m_Menu.GetList().Clear();
  for (int i = 0; i < texts.GetCount(); ++i) m_Menu.AddItem(new MenuItem(texts[i]));
}

void MComboEdit::OnMenuButtonClick(MOnClickParams&) { m_Menu.ShowModal(); }

void MComboEdit::OnShowMenuHandler(MOnNotifyParams&) {
  // Rows other code added to the menu are not predefined texts.
  const auto* chosen = dynamic_cast<const MenuItem*>(m_Menu.m_ChosenItem);
  if (chosen) SetText(chosen->m_Text);
}

int MComboEdit::Event(const MSystemEventParams& params) {
  const bool upOrDown = params.m_KeyCode == kKeyUp || params.m_KeyCode == kKeyDown;
  if (params.m_Kind == E::kKeyDown && upOrDown) {
    m_Menu.ShowModal();
    return 1;
  }
  // Without this the release would go through MEdit::KeyUp to MControl in a one-line field,
  // although the press was taken here.
  if (params.m_Kind == E::kKeyUp && upOrDown) return 1;
  return MEdit::Event(params);
}

void MComboEdit::LoadDefinition(MXmlItem& item) {
  MEdit::LoadDefinition(item);
  MXmlItem* items = item.GetSubItem(MStringT<60>("items"));
  // Collected first: a row without a text leaves the menu as it was.
  MStringList texts;
  for (MXmlItem* child = items->GetFirstSubItem(); child; child = child->m_Next)
    if (IsElement(*child, "item")) texts.Add(child->GetExistingAttribute(Key("text")).GetString());
  SetList(texts);
}

void MComboEdit::GetHelpInfo(MXmlItem& item) {
  MEdit::GetHelpInfo(item);
  // The base has already written a name and a description for "Edit"; these two calls replace
  // them, so they must come after it.
  item.SetAttribute(HelpInfoControlName, MVariant(MStringT<60>("Combo-edit")));
  item.SetAttribute(HelpInfoControlAttribute,
                    MVariant(MStringT<60>("Combo-edit control is editable like a normal editor, however you can use "
                                          "button located on the right-hand side to show a menu containing the "
                                          "predefined values.")));
  auto* line = new MXmlItem(HelpInfoControlItemElement, &item);
  line->m_Value = MVariant(MStringT<60>("<control>Up, Down or Space key</control> or a click on the button shows the menu."));
}
