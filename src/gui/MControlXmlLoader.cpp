#include "gui/MControlXmlLoader.h"

#include "kernel/MAlgorithms.h"
#include "kernel/MGlobals.h"

namespace {

// One tag of the vocabulary and how to register it.
struct VocabularyRow {
  const char* m_Tag;
  void (*m_Register)(MControlXmlLoader& loader, const MStringT<60>& tag);
};

template <class T>
void AddLayout(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.RegisterLayout<T>(tag);
}
template <class T>
void AddControl(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.RegisterControl<T>(tag);
}
template <class T>
void AddValue(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.RegisterValue<T>(tag);
}

// The tags of GUI definitions in registration order: the layouts, then the controls, then
// the value types ({"grid", &AddLayout<MLayoutGrid>}, ...). Each class adds its row when it
// can be built from a definition; the null row ends the table.
const VocabularyRow kVocabulary[] = {
    {nullptr, nullptr},
};

// The entry of a sorted bucket whose tag equals tag, or null.
template <class Entry>
Entry* FindInBucket(const MList<Entry>& bucket, const MStringT<60>& tag) {
  const int index =
      MAlgorithms::BinarySearch<1>(0, bucket.GetCount() - 1, bucket.template GetKeyComparator<MStringT<60>>(), tag, 0);
  return index < 0 ? nullptr : bucket[index];
}

// Inserts creator into its sorted place, or deletes it when even that fails.
template <class Entry>
void InsertSorted(MList<Entry>& bucket, Entry* creator) {
  try {
    bucket.InsertSorted(creator, bucket.GetComparatorWithIndex());
  } catch (...) {
    delete creator;
    throw;
  }
}

}  // namespace

MControlXmlLoader::MControlXmlLoader() {
  // A throw here destroys the buckets built so far, which deletes their creators.
  for (const VocabularyRow* row = kVocabulary; row->m_Tag; ++row) row->m_Register(*this, MStringT<60>(row->m_Tag));
}

MControlXmlLoader::~MControlXmlLoader() {
  for (MList<ValueCreator>& bucket : m_Values) bucket.Clear(0, 1);
  for (MList<Creator>& bucket : m_Elements) bucket.Clear(0, 1);
  m_ValueCount = 0;
  m_ElementCount = 0;
}

MControlXmlLoader& MControlXmlLoader::Global() {
  MGlobalsInstance.CreateControlXmlLoader();
  return *MGlobalsInstance.m_ControlLoader;
}

void MControlXmlLoader::AddCreator(Creator* creator) {
  InsertSorted(m_Elements[GetElementBucketOf(creator->GetTag())], creator);
  ++m_ElementCount;
}

void MControlXmlLoader::AddValueCreator(ValueCreator* creator) {
  InsertSorted(m_Values[GetValueBucketOf(creator->GetTag())], creator);
  ++m_ValueCount;
}

MControlXmlLoader::Creator* MControlXmlLoader::GetCreator(const MXmlItem& item) const {
  return FindInBucket(m_Elements[GetElementBucketOf(item.m_Name)], item.m_Name);
}

MValue* MControlXmlLoader::CreateValue(MXmlItem& item) const {
  const MStringT<60> type = item.GetExistingAttribute("type").GetString();
  ValueCreator* creator = FindInBucket(m_Values[GetValueBucketOf(type)], type);
  return creator ? creator->Create(item) : nullptr;
}

void MControlXmlLoader::CreateChildren(MControl& parent, MXmlItem& item, char inLayout) const {
  for (MXmlItem* child = item.m_Children.GetHead(); child; child = child->m_Next)
    if (Creator* creator = GetCreator(*child)) creator->Create(parent, *child, inLayout);
}

void MControlXmlLoader::PlaceInLastLayout(MControl& parent, MControl& control, MXmlItem& item) {
  // A control that made itself the client-layout control takes what the layouts leave and
  // is placed by none of them.
  if (&control == parent.GetClientLayout()) return;
  const MList<MLayout>& layouts = parent.GetLayouts();
  if (layouts.GetCount() == 0) return;
  MLayout& layout = *layouts[layouts.GetCount() - 1];
  layout.Add(control);
  layout.LoadControlDefinition(control, item);
}
