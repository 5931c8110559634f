#pragma once
// MAudioImageGraph: an audio buffer as a graph layer, drawn as its waveform or as its
// spectrogram into a cached bitmap of exactly the editor's field size and blitted at each
// paint. The time axis follows the editor's zoom window on X (on Y for a vertical graph),
// the other axis the zoom window of the other direction, so the editor's zoom bars and
// gestures zoom into the audio. Optionally the buffer's duration ("1.500", seconds with
// three decimals) is printed at the field's top right.
//
// The picture is rendered again only when the editor zoomed (Zoomed), when the field
// changed size, or when the owner marked it stale (Invalidate, after replacing or changing
// the buffer); every other paint costs one stretch blit.
//
// Outside input (a buffer the user loaded): an empty field, a buffer without channels or
// samples, or a channel number past the buffer's channels clears the picture and draws
// nothing; a sample rate of 0 or less (or one that makes the duration absurd) shows no
// duration label. Zoom windows reaching outside the buffer are held to its samples.
//
// Threads: [main-thread], as MGraph; the buffer is the owner's and is not locked, so the
// owner must not change it while a paint runs. The spectrogram spreads its lines over the
// thread pool through the generator's tasks, which the graph owns.
#include <cstdint>

#include "dsp/MAudioBuffer.h"
#include "dsp/MAudioBufferSpectrumBitmapGenerator.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MBitmap.h"
#include "graphics/MStyleIndices.h"

class MAudioImageGraph : public MGraphWithRanges<MGraphWithRangesBase> {
 public:
  // Bits of m_ImageFlags.
  enum ImageFlags : uint8_t {
    kVertical = 0x1,       // time runs along Y (upwards) and the amplitude along X
    kRerender = 0x2,       // the picture must be rendered again
    kSpectrum = 0x4,       // a spectrogram instead of the waveform
    kDurationLabel = 0x8,  // the buffer's duration at the field's top right
  };

  // No buffer, a waveform without transformation over all channels, -140 .. 0 dB for a
  // spectrogram, the label in "large1"; the "shape" colour at 0.75 of its alpha.
  MAudioImageGraph();
  ~MAudioImageGraph() override = default;

  // Shows buffer (borrowed; null: nothing) and marks the picture stale.
  void SetBuffer(MAudioBuffer* buffer) {
    m_Buffer = buffer;
    Invalidate();
  }
  // Drops the cached picture; the next paint renders it again.
  void Invalidate() {
    m_Target->Clear();
    m_ImageFlags |= kRerender;
  }
  // [main-thread] Renders the picture when needed (ActualiseBitmap), stretches it over the
  // field at the graph colour's alpha, then the duration label when asked for.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;
  // [main-thread] The mapping of the ranges, and the picture is due again.
  void Zoomed(MGraphEditor& editor) override;
  // [main-thread] Renders the picture for the current field and zoom when it is stale or
  // of another size than the field (see the header comment for what clears it instead).
  void ActualiseBitmap(MGraphEditor& editor, MDrawer& drawer);

  // The two waveform colours for the graph colour c (its alpha ignored): with a custom
  // colour c and c with its hue raised by 40; without, red and green (hues 0 and 96, full
  // saturation) at c's value, at least 64.
  void GetWaveformColours(MColor c, MColor& first, MColor& second) const;
  // The label text of a duration: seconds with three decimals ("2.050"); empty when the
  // rate is 0 or less, or the duration is not a finite count of milliseconds that fits.
  static MStringT<60> FormatDuration(int samples, double sampleRate);

  MAudioBuffer* m_Buffer = nullptr;  // borrowed
  MBitmap m_Image;                   // the graph's own picture
  MBitmap* m_Target = &m_Image;      // the picture rendered and drawn (borrowed unless m_Image)
  uint8_t m_ImageFlags = kRerender;
  double m_MinDb = -140, m_MaxDb = 0;  // the spectrogram's level range
  MStdFont::Enum m_LabelFont = MStdFont::Large1;
  MAudioBuffer::BitmapTransformation::Enum m_Transformation = MAudioBuffer::BitmapTransformation::None;
  int32_t m_Channel = -1;  // -1 every channel, n >= 0 channel n only
  MAudioBufferSpectrumBitmapGenerator m_Spectrum;
};
