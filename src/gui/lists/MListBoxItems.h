#pragma once
// The list rows the framework offers, and the list boxes built over lists of them.
//
//   MListBoxItemWithFeaturesAndCheckStorage  a row with its own state whose check also
//                                            writes a boolean: the row's own or a flag
//                                            owned elsewhere
//   MListBoxStringItem                       a text row (the text is also its identifier)
//                                            with one attached object
//   MListBoxContentItem                      a row showing any content, loadable from an
//                                            "item" element, with two attached objects
//                                            and a tag text
//   MListBoxT<L>                             a list box over an owned list L of rows
//   MListBoxContent                          the list box of a "listbox" definition
//                                            element: one content row per "item" child
//
// The list box reads none of the attached objects nor the tag text: they are the owner's.
// An attached object marked owned goes with its row.
//
// Threads: [main-thread] throughout (the GUI thread).
#include <cstdint>

#include "editors/MListBoxItemWithFeatures.h"
#include "gui/core/MContent.h"
#include "gui/lists/MListBox.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "params/MTypeStorage.h"

class MXmlItem;

// An object an owner hangs on a row: kept, and deleted with the row when owned.
struct MListBoxAttachment {
  enum : int32_t { kNone = 0, kReferenced = 1, kOwned = 2 };

  MListBoxAttachment() = default;
  MListBoxAttachment(const MListBoxAttachment&) = delete;
  MListBoxAttachment& operator=(const MListBoxAttachment&) = delete;
  ~MListBoxAttachment() { Release(); }

  // Replaces the object (deleting a previous owned one that differs); null empties.
  void Set(MTaggedObject* object, bool owned) {
    if (object != m_Object) Release();
    m_Object = object;
    m_Kind = object ? (owned ? kOwned : kReferenced) : kNone;
  }

  int32_t m_Kind = kNone;
  MTaggedObject* m_Object = nullptr;  // owned when m_Kind is kOwned

 private:
  void Release() {
    MTaggedObject* object = m_Object;
    const bool owned = m_Kind == kOwned;
    m_Object = nullptr;
    m_Kind = kNone;
    if (owned) delete object;
  }
};

class MListBoxItemWithFeaturesAndCheckStorage : public MListBoxItemWithFeatures {
 public:
  // The row's own flag, not yet written.
  MListBoxItemWithFeaturesAndCheckStorage() { m_CheckStorage.SetChanged(false); }

  // The check state becomes check; the storage is marked as set and its boolean becomes
  // check != 0, written only when that differs.
  void SetCheck(int check) override;
  // Binds the check to storage (an outside flag stays borrowed and must outlive the row).
  void SetCheckStorage(const MTypeStorage<char, char>& storage) { m_CheckStorage = storage; }

  MTypeStorage<char, char> m_CheckStorage{char(0)};
};

class MListBoxStringItem : public MListBoxItemWithFeaturesAndCheckStorage {
 public:
  explicit MListBoxStringItem(const MStringT<60>& text) : m_Text(text) {}

  // The text with text flags 0x18 (centred vertically, one line).
  MContent GetContent(MListBox& list, MListItemState::Set state) override;
  // Measured with the list's measuring drawer: the minimal height below width 1, else the
  // height wrapped to width.
  int GetItemHeight(MListBox& list, int width, MListItemState::Set state) override;
  bool CanGenerateID() override { return true; }
  MStringT<60> GetItemID() override { return m_Text; }
  // Case and accents ignored.
  int Compare(const MStringT<60>& text) override;
  // other is a string row.
  int Compare(const MListBoxItem& other) override;

  MStringT<60> m_Text;
  MListBoxAttachment m_Attached;
};

class MListBoxContentItem : public MListBoxItemWithFeatures {
 public:
  // Fresh content data: the defaults, the one-line text flag added, "left,center".
  MListBoxContentItem();
  // The content, then the attached objects.
  explicit MListBoxContentItem(const MContent& content);

  // A new handle to the row's content.
  MContent GetContent(MListBox& list, MListItemState::Set state) override { return (void)list, (void)state, m_Content; }
  int GetItemHeight(MListBox& list, int width, MListItemState::Set state) override;
  bool CanGenerateID() override { return true; }
  // The content's text.
  MStringT<60> GetItemID() override { return m_Content.GetText(); }
  int Compare(const MStringT<60>& text) override;
  // other is a content row.
  int Compare(const MListBoxItem& other) override;

  // The content's keys, then "check", "hascheckbox", "enabled" and "selected", each only
  // when present.
  void LoadDefinition(MXmlItem& item);

  MContent m_Content;
  MListBoxAttachment m_Attached;
  MListBoxAttachment m_Attached2;
  MStringT<60> m_Tag;
};

using MListBoxStringList = MList<MListBoxStringItem, 0>;
using MListBoxContentList = MList<MListBoxContentItem, 0>;

// A list box over an owned list L of rows; adds nothing to the list box.
template <class L>
class MListBoxT : public MListBoxWithListT<MListBoxItemProvider_FromList<L>> {
 public:
  using MListBoxWithListT<MListBoxItemProvider_FromList<L>>::MListBoxWithListT;
  L& GetList() { return *this->GetListProvider().m_List; }
};

class MListBoxContent : public MListBoxWithListT<MListBoxItemProvider_FromList<MListBoxContentList>> {
 public:
  MListBoxContent(MControl* parent, const MStringT<60>& id) : MListBoxWithListT(parent, id) {}
  // The definition loader's form.
  MListBoxContent(MControl& parent, const MStringT<60>& id) : MListBoxContent(&parent, id) {}

  // The list box's keys; then one content row per child "item" in document order,
  // appended; then "selected" (a row in range other than the current one becomes current,
  // without a notification) and "checkboxes".
  void LoadDefinition(MXmlItem& item) override;

  MListBoxContentList& GetList() { return *GetListProvider().m_List; }
};
