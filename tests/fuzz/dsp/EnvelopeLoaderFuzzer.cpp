// Stored envelopes from outside text: the XML text reader, then the envelope's loader with
// and without stored ranges, then the computer over the loaded curve. Every failure must be
// an MException; a repaired envelope must hold ordered points without NaN inside finite
// ranges, and evaluating it must stay inside the arrays it is given.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"

namespace {

void CheckRepaired(const MEnvelope& envelope) {
  for (int i = 0; i < envelope.GetCount(); ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    if (std::isnan(point.x) || std::isnan(point.y) || std::isnan(point.c) || std::isnan(point.cx)) std::abort();
    if (point.c < -1 || point.c > 1 || point.cx < -1 || point.cx > 1) std::abort();
    if (point.Type < 0 || point.Type >= MEnvelopeItemType::Count) std::abort();
    // Ties within 1e-10 may keep either order; pinned points may sit 1e-10 outside.
    if (i > 0 && point.x < envelope.Point(i - 1).x - 1e-9) std::abort();
    // An inverted stored range has no inside; its points all sit on MinX.
    if (envelope.MinX <= envelope.MaxX && (point.x < envelope.MinX - 1e-9 || point.x > envelope.MaxX + 1e-9))
      std::abort();
  }
}

void Evaluate(MEnvelope& envelope) {
  MEnvelopeComputer computer(envelope);
  const double width = envelope.MaxX - envelope.MinX;
  float run[67];
  computer.GetIncreasing(run, envelope.MinX - 0.1 * width, 1.2 * width / 67, 67);
  float positions[67];
  for (int i = 0; i < 67; ++i) positions[i] = float(envelope.MinX + width * ((i * 29) % 67) / 66.0);
  computer.GetByIndices(positions, positions, 67);
  for (int i = 0; i <= 16; ++i) computer.Get(envelope.MinX + width * i / 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  for (int variant = 0; variant < 3; ++variant) {
    MEnvelope envelope;
    if (variant == 1) envelope.EnvelopeFlags |= MEnvelope::RangesStored;
    if (variant == 2) item.m_Marks |= MXmlItem::kMarkPreset;
    try {
      MXmlStore load(0, &item);
      envelope.Store(load, 1);
    } catch (MException&) {
      continue;
    }
    CheckRepaired(envelope);
    try {
      Evaluate(envelope);
      // What loads saves, and the saved form loads again.
      MXmlItem saved(MStringT<60>("Envelope"));
      MXmlStore save(MXmlStore::kSave, &saved);
      envelope.Store(save, 0);
      MEnvelope back;
      back.EnvelopeFlags = envelope.EnvelopeFlags;
      MXmlStore reload(0, &saved);
      back.Store(reload, 1);
      CheckRepaired(back);
    } catch (MException&) {
    }
  }
  return 0;
}
