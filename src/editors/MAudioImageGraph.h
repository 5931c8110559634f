#pragma once
// MAudioImageGraph: the waveform of an audio buffer as a graph layer. The picture is drawn
// once into a cached bitmap of the field's size (every channel over the value range -1 .. 1,
// across the part of the buffer that the editor's X zoom shows, the X axis counting
// seconds) and blitted at each paint; it is drawn again when the field changes size or
// the owner marks it for redrawing (after changing the buffer). Without a buffer, or with
// an empty one, nothing is painted.
//
// Threads: [main-thread], as MGraph; the buffer is the owner's and is not locked.
#include "dsp/MAudioBuffer.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MBitmap.h"

class MAudioImageGraph : public MGraphWithRanges<MGraphWithRangesBase> {
 public:
  MAudioImageGraph() { m_Flags = kVisible | kZoomX | kZoomY; }
  ~MAudioImageGraph() override = default;

  // Shows buffer (borrowed; null: nothing), dropping the cached picture.
  void SetBuffer(MAudioBuffer* buffer) {
    m_Buffer = buffer;
    Invalidate();
  }
  // Drops the cached picture; the next paint draws it again.
  void Invalidate() {
    m_Image.Clear();
    m_Redraw = true;
  }
  // [main-thread] The cached picture, redrawn when stale, at the field's top-left corner.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;

  MAudioBuffer* m_Buffer = nullptr;  // borrowed
  MBitmap m_Image;                   // the picture of the last paint
  bool m_Redraw = true;
};
