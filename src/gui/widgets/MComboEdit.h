#pragma once
// MComboEdit: a text field with a button "Menu" (a down triangle) that opens a menu of
// predefined texts; choosing one puts it into the field. Up and Down open the menu too,
// instead of moving the cursor; everything else is the text field's (MEdit), key button
// included. A choice is shown with SetText, so it announces no change; closing the menu
// without a choice leaves the text.
//
// The menu is the framework's pop-up menu, a window of its own owned by the field's window;
// its rows are MComboEdit::MenuItem. The definition element "comboedit" lists the texts as
// "item" children (attribute "text", required) of a child "items".
//
// Threads: [main-thread] throughout.
#include "gui/lists/MMenu.h"
#include "gui/widgets/MEdit.h"
#include "kernel/MStringList.h"

class MComboEdit : public MEdit {
 public:
  // One predefined text: a menu row showing the text plainly (one line, centred
  // vertically), identifier 0. The text is the row's m_Text.
  using MenuItem = MComboEditMenuItem;

  // A field below parent showing text, with the key button and the menu button; the menu
  // is made over parent, empty.
  MComboEdit(MControl& parent, const MStringT<60>& name, const MStringT<60>& text = MStringT<60>());
  // The menu goes with the field.
  ~MComboEdit() override = default;

  // [main-thread] Replaces the menu's rows by one row per text, in order; an empty list
  // empties the menu.
  void SetList(const MStringList& texts);
  // The menu (owned by the field).
  MMenu& GetMenu() { return m_Menu; }
  // Borrowed: the button "Menu" (owned by the field's tree).
  MButton* GetMenuButton() const { return m_MenuButton; }

  // [main-thread] The menu button's click: the menu is shown without a loop of its own.
  void OnMenuButtonClick(MOnClickParams& params);
  // [main-thread] The menu closed: a chosen row's text becomes the field's text (SetText,
  // the cursor clamped to it, no change announced); without a choice nothing happens.
  void OnShowMenuHandler(MOnNotifyParams& params);

  // The field's attributes, then the "text" of every "item" child of the child "items", in
  // order, as the menu's rows (an absent "items" is added empty and leaves the menu empty).
  // An "item" without "text" throws MException "Could not find required attribute (text)."
  // and the menu keeps the rows it had.
  void LoadDefinition(MXmlItem& item) override;
  // The field's help, as "Combo-edit", with a sixth line for the menu.
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // Up and Down: the press shows the menu, the release is taken without effect; the rest
  // goes to MEdit.
  int Event(const MSystemEventParams& params) override;

 private:
  void InitMenuButton();

  MMenu m_Menu;
  MButton* m_MenuButton = nullptr;  // child control, owned by the tree
};
