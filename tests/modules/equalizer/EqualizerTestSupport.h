#pragma once
// Helpers of the equaliser tests: the two forms, XML trees from text, attribute reads.
#include <cstring>
#include <string>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/equalizer/MEqualizerProcessor.h"

using StaticEq = MEqualizerBase<(char)0, (char)0, MEqualizerProcessorFilter::Filter, MFilterType>;
using DynamicEq = MEqualizerBase<(char)0, (char)1, MDynamicEqProcessorFilters::Filter,
                                 MDynamicEqProcessorFilters::FilterType>;

template <int N>
std::string Text(const MStringT<N>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A tree from XML text.
inline MXmlItem Parse(const char* xml) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(xml), static_cast<long long>(std::strlen(xml)));
  MXmlItem item;
  item.LoadXML(stream);
  return item;
}

// Saves object (anything with Store(MXmlStore&)) into a fresh item.
template <class T>
MXmlItem Saved(T& object) {
  MXmlItem item(MStringT<60>("saved"));
  MXmlStore store(MXmlStore::kSave, &item);
  object.Store(store);
  return item;
}

template <class T>
void Load(T& object, MXmlItem& item) {
  MXmlStore store(0, &item);
  object.Store(store);
}

inline bool Has(MXmlItem& item, const char* key) { return item.FindAttribute(MStringT<60>(key)) != nullptr; }
inline std::string Attribute(MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringT<60>(key), MStringT<60>("<missing>")));
}
// The names of an item's attributes in order, separated by blanks.
inline std::string AttributeNames(MXmlItem& item) {
  std::string names;
  for (MAttribute* a = item.GetFirstAttribute(); a; a = a->m_Next) names += (names.empty() ? "" : " ") + Text(a->m_Name.GetString());
  return names;
}
