#pragma once
// MValueContentList: a list value whose entries are contents (plain or styled texts)
// held in a list it borrows: a switcher or menu that shows a macro control's banks or
// steps chooses one of them. The index is the chosen entry; ratios map to entries as for
// every list value (GetRatio = index / (count - 1), SetRatio by count equal bands).
//
// Texts compare exactly (case and all). A text that matches no entry is refused by
// SetText_ and parses as ratio 0; so does every text of a list of one entry.
//
// Threads: as every value, none of its own.
#include "kernel/MList.h"
#include "params/MValueList.h"

class MValueContentList : public MValueListBaseT<int> {
 public:
  // Over contents (borrowed, may be null): count entries, default index, index.
  MValueContentList(const MList<MContent>* contents, int count, int defaultIndex, int index);

  // The text of the current entry; empty without list, entries or count.
  MStringT<60> GetText_() const override;
  // A new reference to the current entry's content (empty in the same cases).
  MContent GetContent() const override;
  // The first entry whose text equals text gives the index (changed flag set); true when
  // the index changed. No match changes nothing.
  bool SetText_(const MStringT<60>& text) override;
  MStringT<60> GetRatioText(double ratio) const override { return GetRatioContent(ratio).GetText(); }
  MContent GetRatioContent(double ratio) const override;
  // k / (count - 1) for the first entry k whose text equals text; 0 when none does or the
  // list has fewer than two entries.
  double ParseRatioText(const MStringT<60>& text) const override;
  MContent GetAvailableValueContent(int index) const override { return Entry(index); }

  const MList<MContent>* m_Contents;

 private:
  // A new reference to entry index; an empty content outside the list.
  MContent Entry(int index) const;
  // The first entry whose text is text, or -1.
  int Find(const MStringT<60>& text) const;
};
