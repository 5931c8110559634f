#pragma once
// MPiano: a piano keyboard over the 128 MIDI notes with one selected key. A key the user
// picks is selected and announced through the change event, with the key as the record's
// data.
//
// What is here so far: the selection, the scroll mode, the scroll-into-view request and the
// announcement. Drawing, the zoomer and mouse handling come with the widget's painting.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"

namespace MPianoScrollMode {
enum Enum : int {
  None = 0,        // every key visible at once
  Scrollable = 1,  // scrolls without a zoomer
  Zoomable = 2,    // scrollable with its zoomer
};
}  // namespace MPianoScrollMode

class MPiano : public MControl {
 public:
  static constexpr int kKeyCount = 128;

  MPiano(MControl& parent, const MStringT<60>& name, MPianoScrollMode::Enum scrollMode);

  // The selected key, -1 when none.
  int GetSelected() const { return m_Selected; }
  // [main-thread] Selects key (held within 0..127); a change repaints. Nothing is announced.
  void SetSelected(int key);
  // [main-thread] What the user's pick of a key does: selects it, then the change event at
  // once with the key as data.
  void PickKey(int key);

  MPianoScrollMode::Enum GetScrollMode() const { return m_ScrollMode; }
  // Set: the first initialisation scrolls the selected key into view.
  bool m_ScrollSelectedIntoView = false;

 private:
  MPianoScrollMode::Enum m_ScrollMode;
  int m_Selected = -1;
};
