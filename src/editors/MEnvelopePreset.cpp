#include "editors/MEnvelopePreset.h"

#include <cmath>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "editors/MEnvelopeGraph.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MRectangleRaster.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "styles/MStyle.h"

namespace {

// The preview's side in standard pixels.
constexpr int kPreviewSize = 48;
// A value span narrower than this maps every value onto one row or to infinity: no curve.
constexpr double kMinSpan = 1e-12;

const char* const kRangeKeys[4] = {"minx", "maxx", "miny", "maxy"};

}  // namespace

void MEnvelopePresetBase_Imp::GetGraphImage(MEnvelope& envelope, MDrawer& drawer, MColorOp::Enum op) {
  const int width = drawer.GetWidth(), height = drawer.GetHeight();
  if (width <= 2 || height <= 2) return;
  const double minX = envelope.MinX, minY = envelope.MinY;
  const double spanX = envelope.MaxX - minX, spanY = envelope.MaxY - minY;
  // A stored envelope may bring any ranges; a flat or broken one would send infinite or
  // NaN rows to the drawer.
  if (!std::isfinite(spanY) || spanY < kMinSpan || !std::isfinite(spanX)) return;
  MEnvelopeComputer computer;
  try {
    computer.Initialize(envelope, 1, 1);
  } catch (const MException&) {
    return;
  }
  MLineParams line;
  line.m_Color = drawer.GetColor(MStdColor::Shape);
  line.m_Width = 1;
  line.m_Op = op;
  const int columns = width - 2;
  const double rows = height - 2;
  drawer.LineFinish();
  for (int i = 0; i < columns; ++i) {
    const double value = computer.Get(minX + i * spanX / columns);
    const double row = rows - (value - minY) * rows / spanY;
    if (!std::isfinite(row)) {
      // A value the curve cannot give breaks the line instead of reaching the rasteriser.
      drawer.LineFinish();
      continue;
    }
    drawer.LineToF(MVector2DT<double>(i + 1, row), line);
  }
  drawer.LineFinish();
}

bool MEnvelopePresetBase_Imp::Envelope_GetPresetContent(MXmlItem& item, MContent& content, MControl& control) {
  MEnvelope* current = GetPresetEnvelope();
  if (!current) return false;
  MEnvelope shape;
  {
    MLockerT<0> lock(GetPresetEnvelopeLock());
    shape.MinX = current->MinX;
    shape.MaxX = current->MaxX;
    shape.MinY = current->MinY;
    shape.MaxY = current->MaxY;
    // Read as a preset load reads it: stored ranges map the points into the current ones.
    MXmlItem* root = item.GetRoot();
    const uint8_t marks = root->m_Marks;
    root->m_Marks |= MXmlItem::kMarkPreset;
    try {
      MXmlStore store(0, &item);
      shape.Store(store, 1);
    } catch (...) {
      root->m_Marks = marks;
      throw;
    }
    root->m_Marks = marks;
  }

  MStyle* style = control.GetStyleForWindow();
  const int width = style ? style->ConvertStandardX(kPreviewSize) : kPreviewSize;
  const int height = style ? style->ConvertStandardY(kPreviewSize) : kPreviewSize;
  auto* bitmap = new MBitmap(MVector2DT<int>(width, height));
  try {
    const MColor blue = control.GetColor(MStdColor::Blue);
    bitmap->Fill(MColor(blue.r, blue.g, blue.b, 0));
    const MColor frame(blue.r, blue.g, blue.b, static_cast<uint8_t>(((blue.a + 1) / 8) & 0x3f));
    bitmap->Rectangle(MRectT<int>(0, 0, width - 1, height - 1), MColorOp::CopyOp{frame});

    MDrawerUsingStyle<MDrawerToMBitmap> drawer;
    drawer.m_Control = &control;
    drawer.m_Style = style;
    drawer.SetTarget(bitmap);
    GetGraphImage(shape, drawer, MColorOp::Overlay);
  } catch (...) {
    delete bitmap;
    throw;
  }
  content.GetWritable().SetOwnedBitmap(bitmap);
  return true;
}

bool MEnvelopePresetBase_Imp::Envelope_SavePreset(MXmlItem& item, int, MControl&, char, const MStringT<60>&) {
  MEnvelope* envelope = GetPresetEnvelope();
  if (!envelope) return false;
  MLockerT<0> lock(GetPresetEnvelopeLock());
  MXmlStore store(MXmlStore::kSave, &item);
  envelope->Store(store, 0);
  const double ranges[4] = {envelope->MinX, envelope->MaxX, envelope->MinY, envelope->MaxY};
  for (int i = 0; i < 4; ++i) item.SetAttribute(MStringAndHashT<24>{MStringT<60>(kRangeKeys[i])}, MVariant(ranges[i]));
  return true;
}

bool MEnvelopePresetBase_Imp::Envelope_LoadPreset(MXmlItem& item, MControl*) {
  MEnvelope* envelope = GetPresetEnvelope();
  if (!envelope) return false;
  {
    MLockerT<1> lock(GetPresetEnvelopeLock());
    MXmlStore store(0, &item);
    // A preset is outside data: its points are put back into the envelope's ranges.
    envelope->Store(store, 1);
  }
  PresetEnvelopeLoaded();
  return true;
}

MEnvelopeGraphPresetManager::~MEnvelopeGraphPresetManager() = default;

void MEnvelopeGraphPresetManager::Initialize(MEnvelopeGraph& graph, MControl* control) {
  MPresetManager::Initialize(graph, MStringT<60>("menvelope"), control, MStringT<60>());
}
