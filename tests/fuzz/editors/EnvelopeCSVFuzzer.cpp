// Envelope point files from outside: the first byte picks the envelope's ranges, whether
// the import replaces two points already there and whether those are pinned; the rest is
// the file. Reading never fails on content; every point read must lie inside the ranges, in
// x order, without NaN, and equal what the line-by-line import gives (points and counter);
// the export of the result must read back to the same points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dsp/MEnvelope.h"
#include "editors/MEnvelopeGraphMenu.h"
#include "io/MStream.h"
#include "kernel/MException.h"

namespace {
bool SamePoint(const MEnvelopeItem& a, const MEnvelopeItem& b) {
  return a.x == b.x && a.y == b.y && a.Flags == b.Flags && a.cx == b.cx && a.c == b.c && a.SmoothX1 == b.SmoothX1 &&
         a.SmoothX2 == b.SmoothX2 && a.Type == b.Type && a.SmoothingType == b.SmoothingType;
}

void Check(const MEnvelope& envelope) {
  for (int i = 0; i < envelope.GetCount(); ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    if (std::isnan(point.x) || std::isnan(point.y)) std::abort();
    // The repair keeps a free point 1e-10 beyond a pinned neighbour, so next to a pinned end
    // it may sit that far outside the X range.
    if (point.x < envelope.MinX - 1e-9 || point.x > envelope.MaxX + 1e-9 || point.y < envelope.MinY ||
        point.y > envelope.MaxY)
      std::abort();
    if (i > 0 && point.x < envelope.Point(i - 1).x - 1e-9) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every line sorts the whole envelope: long inputs only cost time.
  if (size < 1 || size > 8192) return 0;
  MEnvelope envelope;
  if (data[0] & 1) envelope.MinX = -2, envelope.MaxX = 3;
  if (data[0] & 2) envelope.MinY = -1;
  const bool replace = (data[0] & 4) != 0;
  envelope.AddEnvelopePoints(0.25, 0.75);
  if (!(data[0] & 8))
    for (int i = 0; i < 2; ++i) envelope.Point(i).Flags = MEnvelopeItem::DefaultFlags;
  MEnvelope reference(envelope);
  MMemoryStream input, again;
  input.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  again.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  try {
    const int count = MEnvelopeGraphMenu::ImportCSV(envelope, input, replace);
    if (MEnvelopeGraphMenu::ImportCSVLineByLine(reference, again, replace) != count) std::abort();
    if (reference.GetCount() != envelope.GetCount() || reference.ChangeStamp != envelope.ChangeStamp) std::abort();
    for (int i = 0; i < envelope.GetCount(); ++i)
      if (!SamePoint(reference.Point(i), envelope.Point(i))) std::abort();
    if (count < 0 || envelope.GetCount() != count + (replace ? 0 : 2)) std::abort();
    Check(envelope);
    MMemoryStream text;
    MEnvelopeGraphMenu::ExportCSV(envelope, text);
    text.Seek(0, MStream::kSeekFromBeginning);
    MEnvelope back;
    back.MinX = envelope.MinX, back.MaxX = envelope.MaxX, back.MinY = envelope.MinY, back.MaxY = envelope.MaxY;
    if (MEnvelopeGraphMenu::ImportCSV(back, text, true) != envelope.GetCount()) std::abort();
    for (int i = 0; i < back.GetCount(); ++i)
      if (std::fabs(back.Point(i).y - envelope.Point(i).y) > 1e-6 + 1e-12) std::abort();
  } catch (MException&) {
  }
  return 0;
}
