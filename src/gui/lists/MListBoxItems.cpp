/*
 * Supplies the rows a list box shows and fills a list box from a definition element. Text and
 * content rows answer a height query by fetching their content and measuring it with a drawer made
 * for the list, and both compare by text alone. Loading goes from the outside in: the list box
 * takes its own keys, appends a row per matching child, and only then applies the selection, so
 * that the index can refer to a row just loaded.
 */
#include "gui/lists/MListBoxItems.h"

#include "gui/core/MControlContent.h"
#include "io/MXmlItem.h"

namespace {

// The text flag of one-line texts, added to the defaults of content rows.
constexpr int kSingleLine = 4;
// Text rows: centred vertically, one line.
constexpr MSet<char> kStringRowTextFlags{3, 4};

// HasAttribute remembers the attribute it found and the GetAttribute without a name returns that
// one, so no other lookup on the item may come between the two calls.
MVariant* Find(MXmlItem& item, const char* name) {
  return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)}) ? &item.GetAttribute() : nullptr;
}

int CompareTexts(const MStringT<60>& lhs, const MStringT<60>& rhs) {
  return MStringT<60>::CompareStrings(lhs, 0, rhs, 0, 2147483647);
}

int MeasureHeight(MListBox& list, MContent content, int width) {
  MControlMeasuringDrawer measuring(list);
  return width < 1 ? content.GetMinimalHeight(measuring.Get()) : content.GetHeight(measuring.Get(), width);
}

}  // namespace

// ---- MListBoxItemWithFeaturesAndCheckStorage ------------------------------------------------

void MListBoxItemWithFeaturesAndCheckStorage::SetCheck(int check) {
  // The base runs first because the flag is derived from m_Check as the base leaves it, not from
  // the argument.
  MListBoxItemWithFeatures::SetCheck(check);
  const char on = m_Check != 0 ? 1 : 0;
  m_CheckStorage.SetChanged(true);
  // Both sides are compared as truth values: with a stored 2 and a check of 1 nothing is written
  // and the 2 stays.
  if ((m_CheckStorage.GetRaw() != 0) != (on != 0)) m_CheckStorage.SetQuietly(on);
}

// ---- MListBoxStringItem --------------------------------------------------------------------

MContent MListBoxStringItem::GetContent(MListBox&, MListItemState::Set) { return MContent(m_Text, kStringRowTextFlags); }

int MListBoxStringItem::GetItemHeight(MListBox& list, int width, MListItemState::Set state) {
  return MeasureHeight(list, GetContent(list, state), width);
}

int MListBoxStringItem::Compare(const MStringT<60>& text) { return CompareTexts(m_Text, text); }

int MListBoxStringItem::Compare(const MListBoxItem& other) {
  // The cast is unchecked, so a list must not mix row types if its rows are compared with each
  // other.
  return CompareTexts(m_Text, static_cast<const MListBoxStringItem&>(other).m_Text);
}

// ---- MListBoxContentItem -------------------------------------------------------------------

MListBoxContentItem::MListBoxContentItem() : m_Content(MStringT<60>(), MSet<char>()) {
  MContentData& data = m_Content.GetWritable();
  data.SetDefaults();
  data.m_TextFlags << kSingleLine;
  data.m_Alignment = 0x01;  // left, centred vertically
}

MListBoxContentItem::MListBoxContentItem(const MContent& content) : m_Content(content) {}

int MListBoxContentItem::GetItemHeight(MListBox& list, int width, MListItemState::Set state) {
  return MeasureHeight(list, GetContent(list, state), width);
}

int MListBoxContentItem::Compare(const MStringT<60>& text) { return CompareTexts(m_Content.GetText(), text); }

int MListBoxContentItem::Compare(const MListBoxItem& other) {
  return CompareTexts(m_Content.GetText(), static_cast<const MListBoxContentItem&>(other).m_Content.GetText());
}

void MListBoxContentItem::LoadDefinition(MXmlItem& item) {
  m_Content.LoadDefinition(item);
  if (MVariant* value = Find(item, "check")) SetCheck(value->GetInt32());
  if (MVariant* value = Find(item, "hascheckbox")) SetHasCheckBox(value->GetInt8() != 0);
  if (MVariant* value = Find(item, "enabled")) SetEnabled(value->GetInt8() != 0);
  if (MVariant* value = Find(item, "selected")) SetSelected(value->GetInt8() != 0);
}

// ---- MListBoxContent -----------------------------------------------------------------------

void MListBoxContent::LoadDefinition(MXmlItem& item) {
  MListBoxWithListT::LoadDefinition(item);
  m_Options |= kOwnsProvider;
  const MStringT<60> rowTag("item");
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) {
    if (child->m_Name.GetLength() != rowTag.GetLength() || CompareTexts(child->m_Name, rowTag) != 0) continue;
    auto* row = new MListBoxContentItem();
    try {
      row->LoadDefinition(*child);
      // Until Add returns, the row belongs to this loop, and a failure deletes it before passing
      // on. Rows added earlier stay in the list.
      GetList().Add(row);
    } catch (...) {
      delete row;
      throw;
    }
  }
  if (MVariant* value = Find(item, "selected")) SetSelected(MTypeStorage<int, int>(value->GetInt32()), false);
  // Replaces the one bit and keeps the other switches; a present value of 0 clears it.
  if (MVariant* value = Find(item, "checkboxes"))
    m_Switches = static_cast<uint8_t>((m_Switches & ~kItemChecks) | (value->GetInt8() != 0 ? kItemChecks : 0));
}
