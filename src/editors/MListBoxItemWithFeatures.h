#pragma once
// MListBoxItemWithFeatures: one row of a list box that carries its own state: a check box
// (shown or not, and its state), an enabled flag and a selected flag. Lists of such rows are
// kept by their owners (the frequency areas of an equaliser) and shown by list boxes.
//
// What is here so far: the row's state and the text it shows. Drawing and the list box
// itself come with the standard widgets.
//
// Threads: the owner of the list guards its rows.
#include "gui/MContent.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"

class MListBox;

class MListBoxItemWithFeatures {
 public:
  MListBoxItemWithFeatures() = default;
  MListBoxItemWithFeatures(const MListBoxItemWithFeatures&) = delete;
  MListBoxItemWithFeatures& operator=(const MListBoxItemWithFeatures&) = delete;
  virtual ~MListBoxItemWithFeatures() = default;

  // What the row shows in listBox in the given item state (a set of state bits); empty here.
  virtual MContent GetContent(MListBox& /*listBox*/, MSet<char> /*state*/) { return MContent(); }
  // Whether the row names itself (GetItemID) so that a list box can find it again.
  virtual bool CanGenerateID() { return false; }
  virtual MStringT<60> GetItemID() { return MStringT<60>(); }

  int GetCheck() const { return m_Check; }
  void SetCheck(int check) { m_Check = static_cast<char>(check); }

  char m_Check = 0;        // the check box's state: 0 off, 1 on
  char m_Enabled = 1;      // the row can be chosen
  char m_Selected = 0;     // the row is selected
  char m_HasCheckBox = 0;  // the row shows a check box
};
