#include "modules/equalizer/MEqualizerBandPointDynamicSettings.h"

#include <algorithm>

#include "io/MXmlStore.h"
#include "kernel/MKeywordResolver.h"
#include "modules/equalizer/MEqualizerStoreKeys.h"

using namespace MEqualizerStoreKeys;

namespace {

constexpr double kLog20 = 1.3010299956639813;
constexpr double kLog20000 = 4.301029995663981;

// The stored name of grid cell (row, column). Below ten rows the digits follow "LinkGrid"
// without a separator, the form stored files use; from ten rows on those names would be
// ambiguous ("LinkGrid111" is 1, 11 and 11, 1), so larger grids separate the two with "_".
MStringT<60> CellName(int row, int column, int rows) {
  MStringT<60> name("LinkGrid");
  MStringT<60> number;
  number.InitializeInt(row, 10, 0, MChar(' '));
  name << number;
  if (rows >= 10) name << MStringT<60>("_");
  number.InitializeInt(column, 10, 0, MChar(' '));
  name << number;
  return name;
}

// A stored weight as a float: out-of-range numbers saturate instead of overflowing the
// conversion, NaN stays NaN.
float ToFloat(double value) {
  if (value > 3.4e38) return 3.4e38f;
  if (value < -3.4e38) return -3.4e38f;
  return static_cast<float>(value);
}

}  // namespace

void MEqualizerLinkGrid::SetCount(int rows, int columns) {
  rows = std::max(rows, 0);
  columns = std::max(columns, 0);
  if (GetCount() > rows) DeleteAllFrom(rows);
  while (GetCount() < rows) Add(MStaticList<float, 2>());
  for (int i = 0; i < rows; ++i) {
    MStaticList<float, 2>& row = (*this)[i];
    if (row.GetCount() > columns) row.DeleteAllFrom(columns);
    else if (row.GetCount() < columns) row.AddMultiple(columns - row.GetCount(), 1.0f);
  }
}

void MEqualizerBandPointDynamicSettings::Clear(double qDefault) {
  Enabled = true;
  Depth = 0;
  Attack = 0;
  Release = 0;
  RMSLength = 0.002;
  PeakHold = 0.002;
  Threshold = 0;
  LevelGain = 0;
  LinkChannels = 1.0;
  DetectorDelay = 0;
  Transient = 0;
  LinkGrid.SetCount(2, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) LinkGrid[i][j] = 1.0f;
  LinkGridEnabled = false;
  Mode = MDynamicBandEqMode::FilteredCompensated;
  Shape = MDynamicBandEqShape::Squared;
  InputMeasurement = false;
  SideChain = false;
  HighPass = kLog20;
  HighPassQ = qDefault;
  LowPass = kLog20000;
  LowPassQ = qDefault;
  BandPassEnabled = false;
  {
    MLockerT<1> locker(GainShape.Lock, true, 1);
    GainShape.AddEnvelopePoints(0, 1);
  }
  GainShapeEnabled = false;
  GainShapeShift = 0;
  GainShapeScale = 1.0;
  HarmonicsByFundamental = false;
}

// Keys, in this order: "Dynamics." followed by Enabled, Depth, Attack, Release, RMSLength,
// PeakHold, Threshold, LevelGain, LinkChannels, DetectorDelay, Transient, Mode, Shape,
// InputMeasurement, SideChain, BandPassEnabled, HighPass, HighPassQ, LowPass, LowPassQ,
// GainShapeEnabled; while the gain curve is enabled GainShapeShift, GainShapeScale and the
// child "DynamicGainShape"; LinkGridEnabled; while the grid is enabled its cells; last
// HarmonicsByFundamental. Mode and Shape are kept as their texts and written only when not 0,
// so a missing Shape reads "Linear" while an unreadable one reads "Squared", the default.
void MEqualizerBandPointDynamicSettings::Store(MXmlStore& store, double qDefault) {
  StoreBool(store, "Dynamics.Enabled", Enabled, true);
  StoreDouble(store, "Dynamics.Depth", Depth, 0);
  StoreDouble(store, "Dynamics.Attack", Attack, 0);
  StoreDouble(store, "Dynamics.Release", Release, 0);
  StoreDouble(store, "Dynamics.RMSLength", RMSLength, 0.002);
  StoreDouble(store, "Dynamics.PeakHold", PeakHold, 0.002);
  StoreDouble(store, "Dynamics.Threshold", Threshold, 0);
  StoreDouble(store, "Dynamics.LevelGain", LevelGain, 0);
  StoreDouble(store, "Dynamics.LinkChannels", LinkChannels, 1.0);
  StoreDouble(store, "Dynamics.DetectorDelay", DetectorDelay, 0);
  StoreDouble(store, "Dynamics.Transient", Transient, 0);

  if (store.IsSaving()) {
    if (Mode != 0) store.m_Item->SetAttribute("Dynamics.Mode", MVariant(MKeywordText(MDynamicBandEqMode::Names, Mode)));
    if (Shape != 0)
      store.m_Item->SetAttribute("Dynamics.Shape", MVariant(MKeywordText(MDynamicBandEqShape::Names, Shape)));
  } else {
    static MKeywordResolver<3, 2, int> modes(MDynamicBandEqMode::Names);
    static MKeywordResolver<3, 2, int> shapes(MDynamicBandEqShape::Names);
    const MVariant* mode = FindValue(store, "Dynamics.Mode");
    const int modeIndex = mode ? modes.Get(mode->GetString()) : 0;
    Mode = static_cast<MDynamicBandEqMode::Enum>(modeIndex < 0 ? 0 : modeIndex);
    const MVariant* shape = FindValue(store, "Dynamics.Shape");
    const int shapeIndex = shape ? shapes.Get(shape->GetString()) : 0;
    Shape = static_cast<MDynamicBandEqShape::Enum>(shapeIndex < 0 ? 1 : shapeIndex);
  }

  StoreBool(store, "Dynamics.InputMeasurement", InputMeasurement, false);
  StoreBool(store, "Dynamics.SideChain", SideChain, false);
  StoreBool(store, "Dynamics.BandPassEnabled", BandPassEnabled, false);
  StoreDouble(store, "Dynamics.HighPass", HighPass, kLog20);
  StoreDouble(store, "Dynamics.HighPassQ", HighPassQ, qDefault);
  StoreDouble(store, "Dynamics.LowPass", LowPass, kLog20000);
  StoreDouble(store, "Dynamics.LowPassQ", LowPassQ, qDefault);

  StoreBool(store, "Dynamics.GainShapeEnabled", GainShapeEnabled, false);
  if (GainShapeEnabled) {
    StoreDouble(store, "Dynamics.GainShapeShift", GainShapeShift, 0);
    StoreDouble(store, "Dynamics.GainShapeScale", GainShapeScale, 1.0);
    MXmlStore curve(store, store.m_Item->GetSubItem("DynamicGainShape"));
    // One hold over the load and its fix-up, so that a rebuild never meets the curve empty.
    MLockerT<1> locker(GainShape.Lock, true, 1);
    GainShape.Store(curve, 1);
    if (!store.IsSaving() && GainShape.GetCount() == 0) GainShape.AddEnvelopePoints(0, 1);
  }

  StoreBool(store, "Dynamics.LinkGridEnabled", LinkGridEnabled, false);
  if (LinkGridEnabled) {
    const int rows = LinkGrid.GetCount();
    for (int i = 0; i < rows; ++i) {
      MStaticList<float, 2>& row = LinkGrid[i];
      for (int j = 0; j < row.GetCount(); ++j) {
        const MStringAndHashT<24> name(CellName(i, j, rows));
        if (store.IsSaving()) {
          if (!(std::fabs(row[j] - 1.0) < 1e-10)) store.m_Item->SetAttribute(name, MVariant(row[j]));
          continue;
        }
        MAttribute* attribute = store.m_Item->FindAttribute(name);
        row[j] = attribute ? ToFloat(attribute->m_Value.GetDouble()) : 1.0f;
      }
    }
  }

  StoreBool(store, "Dynamics.HarmonicsByFundamental", HarmonicsByFundamental, false);
}
