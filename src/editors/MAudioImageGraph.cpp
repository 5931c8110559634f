#include "editors/MAudioImageGraph.h"

#include <cmath>
#include <utility>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "kernel/MStringFormatter.h"

namespace {

// Hue steps on the 8-bit scale (a full turn is 256).
constexpr unsigned char kCustomHueOffset = 40;
constexpr unsigned char kSecondHue = 96;
// A darker style colour would draw a waveform nobody sees.
constexpr unsigned char kLeastValue = 64;
// Durations whose milliseconds do not fit an int are not labelled.
constexpr double kMostMilliseconds = 2147483647.0;
// The text layout's member for right-aligned lines (at the top; long lines may wrap).
constexpr char kRightAligned = 1;

// The whole-axis position p of a window edge as a sample of a buffer of length samples,
// truncated and held to 0 .. length - 1 (length >= 1).
int SampleAt(double p, int length) {
  const double sample = p * length;
  if (!(sample > 0)) return 0;  // NaN too
  if (sample >= length - 1) return length - 1;
  return static_cast<int>(sample);
}

}  // namespace

MAudioImageGraph::MAudioImageGraph() {
  m_Flags = kInteractive | kVisible | kNameLabel | kZoomX | kZoomY;
  m_Alpha = 0.75f;
}

void MAudioImageGraph::Zoomed(MGraphEditor& editor) {
  MGraphWithRanges<MGraphWithRangesBase>::Zoomed(editor);
  m_ImageFlags |= kRerender;
}

void MAudioImageGraph::GetWaveformColours(MColor c, MColor& first, MColor& second) const {
  unsigned char hue = 0, saturation = 0, value = 0;
  c.a = 255;
  c.GetHSV(hue, saturation, value);
  if (m_Color.a != 0) {
    first = c;
    second = c;
    second.SetHSV(static_cast<unsigned char>(hue + kCustomHueOffset), saturation, value);
    return;
  }
  if (value < kLeastValue) value = kLeastValue;
  first = second = MColor(0, 0, 0, 255);
  first.SetHSV(static_cast<unsigned char>(0), static_cast<unsigned char>(255), value);
  second.SetHSV(kSecondHue, static_cast<unsigned char>(255), value);
}

void MAudioImageGraph::ActualiseBitmap(MGraphEditor& editor, MDrawer& drawer) {
  MBitmap& target = *m_Target;
  // Widths and heights from inclusive edges: an empty field gives 0 or less.
  const long long w = static_cast<long long>(editor.m_FieldRight) - editor.m_FieldLeft + 1;
  const long long h = static_cast<long long>(editor.m_FieldBottom) - editor.m_FieldTop + 1;
  MAudioBuffer* buffer = m_Buffer;
  if (!buffer || w < 1 || h < 1 || w > 2147483647LL || h > 2147483647LL || buffer->GetChannelCount() < 1 ||
      buffer->GetLength() < 1) {
    target.Clear();
    return;
  }
  const MVector2DT<int> size(static_cast<int>(w), static_cast<int>(h));
  if (!(m_ImageFlags & kRerender) && target.GetSize() == size) return;
  m_ImageFlags &= static_cast<uint8_t>(~kRerender);

  // A one-channel view of the channel asked for.
  MAudioBuffer single;
  MAudioBuffer* source = buffer;
  if (m_Channel >= 0) {
    if (m_Channel >= buffer->GetChannelCount()) {
      target.Clear();
      return;
    }
    single.Attach(buffer->GetChannels() + m_Channel, 1, buffer->GetLength(), 0);
    single.m_SampleRate = buffer->m_SampleRate;
    source = &single;
  }

  target.Create(size);
  target.Fill(MColor(255, 255, 255, 0));
  MColor first, second;
  GetWaveformColours(GetColorValue(editor, drawer), first, second);

  const bool vertical = (m_ImageFlags & kVertical) != 0;
  double t0 = editor.GetZoomMinX(), t1 = editor.GetZoomMaxX();
  double a0 = editor.GetZoomMinY(), a1 = editor.GetZoomMaxY();
  if (vertical) std::swap(t0, a0), std::swap(t1, a1);
  const int length = source->GetLength();
  const int firstSample = SampleAt(t0, length), lastSample = SampleAt(t1, length);

  if (m_ImageFlags & kSpectrum) {
    m_Spectrum.m_Vertical = vertical ? 1 : 0;
    m_Spectrum.m_FirstSample = firstSample;
    m_Spectrum.m_LastSample = lastSample;
    m_Spectrum.m_FrequencyStart = a0;
    m_Spectrum.m_FrequencyEnd = a1;
    m_Spectrum.m_MinDb = m_MinDb;
    m_Spectrum.m_MaxDb = m_MaxDb;
    m_Spectrum.GenerateBitmap(*source, target);
  } else {
    float low = static_cast<float>(a0), high = static_cast<float>(a1);
    // The whole axis 0 .. 1 shows the amplitudes -1 .. +1.
    if (m_Transformation == MAudioBuffer::BitmapTransformation::None) low = 2 * low - 1, high = 2 * high - 1;
    source->CreateBitmap(target, vertical ? 1 : 0, firstSample, lastSample, low, high, first, second,
                         m_Transformation);
  }
  single.Detach();
  target.SetModified();
}

MStringT<60> MAudioImageGraph::FormatDuration(int samples, double sampleRate) {
  if (!(sampleRate > 0) || samples < 0) return MStringT<60>();
  const double ms = std::nearbyint(samples * 1000.0 / sampleRate);
  if (!(ms <= kMostMilliseconds)) return MStringT<60>();  // infinite or NaN too
  const long long whole = static_cast<long long>(ms);
  MStringFormatter formatter{MStringT<60>("{0}.{1;03}")};
  formatter.arg(whole / 1000).arg(whole % 1000);
  return formatter.GetString();
}

void MAudioImageGraph::Paint(MGraphEditor& editor, MDrawer& drawer) {
  if (!m_Buffer) return;
  ActualiseBitmap(editor, drawer);
  MBitmap& target = *m_Target;
  if (target.IsEmpty()) return;
  const MColor c = GetColorValue(editor, drawer);
  const MRectT<int> field(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom);
  const MVector2DT<int> size = target.GetSize();
  drawer.StretchBlt(field, target, MRectT<int>(0, 0, size.x - 1, size.y - 1), c.a, MColorOp::AlphaBlend);
  if (!(m_ImageFlags & kDurationLabel)) return;
  const MStringT<60> text = FormatDuration(m_Buffer->GetLength(), m_Buffer->m_SampleRate);
  if (text.IsEmpty()) return;
  if (MFont* font = drawer.GetFont(m_LabelFont))
    drawer.AlignedTextOut(*font, field, text, MSet<char>{kRightAligned}, MColor(c.r, c.g, c.b, 255), MColorOp::AlphaBlend);
}
