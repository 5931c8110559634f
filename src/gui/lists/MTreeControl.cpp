/*
 * Builds a tree control from its XML definition and holds the helpers that the header's template
 * uses whatever the item type. MTreeControl::LoadDefinition makes a root, lets
 * MTreeControlItem::LoadDefinition fill it recursively and takes back the item to select. Order
 * matters there: rows are plain pointers into the tree, so they are rebuilt once the items exist
 * and before one is selected or scrolled to.
 */
#include "gui/lists/MTreeControl.h"

#include "gui/core/MControl.h"
#include "gui/core/MHelpLines.h"

namespace {

// The member of a content's text flags that keeps its text on one line.
constexpr int kSingleLineText = 4;

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>{MStringT<60>(name)}; }

}  // namespace

// ---- Helpers of the template ---------------------------------------------------------------

namespace MTreeControlDetail {

void AddHelp(MXmlItem& item) {
  item.SetAttribute(MStringAndHashT<24>(MControl::HelpInfoControlName), MVariant(MStringT<60>("Tree-control")));
  MAddHelpLine(item,
               "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
               "checked/unchecked.");
  MAddHelpLine(item,
               "<control>Mouse-wheel</control>, <control>Up</control> and <control>Down</control> arrow keys, "
               "<control>Page Up</control> and <control> Page Down</control> move the selection.");
  MAddHelpLine(item, "<control>Enter</control> opens/closes the selected item.");
  MAddHelpLine(item, "<control>Space</control> checks or unchecks the selected item.");
  MAddHelpLine(item,
               "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.");
}

// Lengths are compared first because the comparison covers just a's length: "item" and "items"
// differ at 4 against 5.
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, a.GetLength()) == 0;
}

// Null means the attribute is absent, which lets callers keep a default instead of reading a zero.
MVariant* FindAttribute(MXmlItem& item, const char* name) {
  MAttribute* attribute = item.FindAttribute(Key(name));
  return attribute ? &attribute->m_Value : nullptr;
}

}  // namespace MTreeControlDetail

// ---- MTreeControlItem ----------------------------------------------------------------------

MTreeControlItem::MTreeControlItem() {
  m_State = MListItemState::FromBits(MListItemState::kEnabled | MListItemState::kOwnFlag | MListItemState::kHasCheckBox);
  MContentData& data = m_Content.GetWritable();
  data.m_Alignment = 0x01;  // "left,center"
  data.m_TextFlags << kSingleLineText;
}

MTreeControlItem::~MTreeControlItem() {
  if (m_AttachedOwnership == kAttachedOwned) delete m_AttachedObject;
  m_AttachedObject = nullptr;
}

MTreeControlItem* MTreeControlItem::LoadDefinition(MXmlItem& element) {
  using MTreeControlDetail::FindAttribute;
  m_Content.LoadDefinition(element);
  int bits = m_State.GetBits();
  const auto flag = [&](const char* name, int bit) {
    // Only the low bit counts, so 3 sets the flag and 2 clears it; an absent attribute keeps the
    // constructor's bit.
    if (MVariant* value = FindAttribute(element, name)) bits = (value->GetInt8() & 1) ? (bits | bit) : (bits & ~bit);
  };
  if (MVariant* check = FindAttribute(element, "check"))
    bits = (bits & ~MListItemState::kCheckMask) | (check->GetInt32() & MListItemState::kCheckMask);
  flag("hascheckbox", MListItemState::kHasCheckBox);
  flag("enabled", MListItemState::kEnabled);
  flag("open", MListItemState::kOwnFlag);
  m_State = MListItemState::FromBits(bits);
  MVariant* selected = FindAttribute(element, "selected");
  // Unlike the flags above, any non-zero value marks the item, so 2 counts.
  MTreeControlItem* marked = selected && selected->GetInt32() != 0 ? this : nullptr;
  const MStringT<60> itemName("item");
  for (MXmlItem* child = element.GetFirstSubItem(); child; child = child->m_Next) {
    if (!MTreeControlDetail::SameText(child->m_Name, itemName)) continue;
    // The child joins the tree before it is read, so if its content throws, the parent already
    // owns it.
    MTreeControlItem* item = AddChild(new MTreeControlItem());
    // A later mark replaces an earlier one: with this item and its second child both marked, the
    // child is returned.
    if (MTreeControlItem* found = item->LoadDefinition(*child)) marked = found;
  }
  return marked;
}

// ---- MTreeControl --------------------------------------------------------------------------

template class MTreeControlT<MTreeControlItem>;

void MTreeControl::LoadDefinition(MXmlItem& element) {
  using MTreeControlDetail::FindAttribute;
  MTreeControlT::LoadDefinition(element);
  CreateRoot();
  // Set only after CreateRoot, which consults the old bit to decide whether to delete the previous
  // root.
  m_TreeSwitches |= kOwnsRoot;
  MTreeControlItem* marked = m_Root->LoadDefinition(*element.GetSubItem(MStringT<60>("item")));
  Actualise();
  // Actualise has already fallen back to the first row if nothing was selected. EnsureVisible
  // opens closed ancestors of the marked item; no selection change is posted here.
  if (marked && marked != m_SelectedItem) {
    m_SelectedItem = marked;
    EnsureVisible(marked);
    Invalidate();
  }
  if (MVariant* value = FindAttribute(element, "checkboxes"))
    m_Switches = static_cast<uint8_t>((m_Switches & ~kItemChecks) | (value->GetInt8() & 1));
  if (MVariant* value = FindAttribute(element, "showroot"))
    m_TreeSwitches = static_cast<uint8_t>(value->GetInt8() ? (m_TreeSwitches | kShowRoot) : (m_TreeSwitches & ~kShowRoot));
  // Runs last, so it overrides the items' own "open" values. With 0, a marked grandchild of the
  // root stops being a row and the selection falls back to the first row.
  if (MVariant* value = FindAttribute(element, "open")) ExpandTree(m_Root, value->GetInt8() != 0, true);
}
