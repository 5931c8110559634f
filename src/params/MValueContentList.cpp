#include "params/MValueContentList.h"
#include <algorithm>

MValueContentList::MValueContentList(const MList<MContent>* contents, int count, int defaultIndex, int index)
    : m_Contents(contents) {
  m_Count = count;
  m_Default = defaultIndex;
  m_Storage.SetQuietly(index);
  EnsureRange();
}

MContent MValueContentList::Entry(int index) const {
  if (!m_Contents || index < 0 || index >= m_Count || index >= m_Contents->GetCount()) return MContent();
  return *(*m_Contents)[index];
}

int MValueContentList::Find(const MStringT<60>& text) const {
  if (!m_Contents) return -1;
  const int n = std::min(m_Count, m_Contents->GetCount());
  for (int k = 0; k < n; ++k)
    if (MStringT<60>::CompareStringsCS((*m_Contents)[k]->GetText(), 0, text, 0, 2147483647) == 0) return k;
  return -1;
}

MStringT<60> MValueContentList::GetText_() const { return Entry(m_Storage.GetRaw()).GetText(); }

MContent MValueContentList::GetContent() const { return Entry(m_Storage.GetRaw()); }

bool MValueContentList::SetText_(const MStringT<60>& text) {
  const int k = Find(text);
  if (k < 0) return false;
  const int before = m_Storage.GetRaw();
  m_Storage.Set(k);
  return k != before;
}

MContent MValueContentList::GetRatioContent(double ratio) const { return Entry(IndexOfRatio(ratio)); }

double MValueContentList::ParseRatioText(const MStringT<60>& text) const {
  const int k = Find(text);
  if (k < 0 || m_Count < 2) return 0.0;
  return static_cast<double>(k) / (m_Count - 1);
}
