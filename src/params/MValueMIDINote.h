#pragma once
// MValueMIDINoteMinOff: a MIDI note number; a value below 0 means "Off". Texts show the
// number with the note's name, "69 (A4)". Its text dialog gets a piano
// (gui/values/MValueTextEditors.h) whose keys write such texts.
//
// Threads: as every value, none of its own.
#include "params/MValue.h"

class MValueMIDINoteMinOff : public MValueNumber<int, int, 1, 0> {
 public:
  using MValueNumber<int, int, 1, 0>::MValueNumber;

  // "Off" below 0, else "{0} ({1})" with the number and the note's name.
  static MStringT<60> NoteText(long long note);

  MStringT<60> GetText_() const override { return NoteText(m_Storage.GetRaw()); }
  // The available entry index taken as a note number; "Off" outside 0..127. Choosing an
  // entry keeps the numeric mapping (minimum + index): over a range from -1 the entry shown
  // and the note chosen differ by one, so holders of such a range keep the value out of
  // menus (m_AvailableValues clear).
  MContent GetAvailableValueContent(int index) const override;
  void CustomizeTextEditor(MEditTextDialog& dialog) override;
};
