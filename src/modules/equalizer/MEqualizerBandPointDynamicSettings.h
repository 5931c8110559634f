#pragma once
// MEqualizerBandPointDynamicSettings: how one band of the dynamic equaliser moves its gain
// with the level of the signal: whether it does at all, how far (the depth, in dB), the
// follower times, the threshold and the scale in which the level meets it, what the detector
// hears, how the channels are linked, and an optional curve that shapes the gain. Plain data,
// owned by its band point: filled by Clear, kept by Store inside the band's own item, sized to
// the channel count by the equaliser's set-up and read by the dynamic band set-up.
//
// Threads: no lock of its own for the plain fields. They are written by the settings store
// (under the plug-in's locks), by the band editor and by band parameters, and read under the
// equaliser's lock. The gain curve's points are guarded by gainShapeLock, the curve's Lock:
// whoever edits them holds it (the store does), and the equaliser's rebuild, which may run on
// the audio thread while an editor draws, only tries it and keeps the curve it compiled
// before when it is held.
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "kernel/MArray.h"
#include "kernel/MKeywordTables.h"

class MXmlStore;
class MPullPoint;

// What the band's detector measures.
struct MDynamicBandEqMode {
  enum Enum : int32_t {
    FilteredCompensated = 0,  // the band's own range, depth corrected by type and frequency
    Filtered = 1,             // the band's own range
    EntireSpectrum = 2,       // the whole signal
  };
  static constexpr const char* const (&Names)[3] = MKeywords::MDynamicBandEqMode::Names;
};

// The scale in which the detected level is compared with the threshold.
struct MDynamicBandEqShape {
  enum Enum : int32_t {
    Linear = 0,
    Squared = 1,
    Logarithmic = 2,
  };
  static constexpr const char* const (&Names)[3] = MKeywords::MDynamicBandEqShape::Names;
};

// The channel link weights: row i, column j links channel i with channel j. Two rows of two
// cells live inside the object; larger grids take heap storage.
class MEqualizerLinkGrid : public MStaticList2<float, 2, 2> {
 public:
  // [set-up] Gives the grid `rows` rows (surplus rows freed) and every row `columns` cells;
  // cells the resize adds are 1.0, cells that stay keep their weights. Negative counts are 0.
  void SetCount(int rows, int columns);
};

class MEqualizerBandPointDynamicSettings {
 public:
  // The fields as the static equaliser's bands keep them: they are never cleared there,
  // so the depth stays 0. The grid is empty and the gain curve has no points until Clear.
  MEqualizerBandPointDynamicSettings() { GainShape.Lock = &gainShapeLock; }
  MEqualizerBandPointDynamicSettings(const MEqualizerBandPointDynamicSettings&) = delete;
  MEqualizerBandPointDynamicSettings& operator=(const MEqualizerBandPointDynamicSettings&) = delete;

  // Every field to its default: a 2 by 2 grid of 1.0, the gain curve the straight line from 0
  // to 1 (under gainShapeLock), both detector widths qDefault.
  void Clear(double qDefault);
  // Saves or loads on the store's current item (the band's), in the store's direction; see
  // the .cpp for the keys. qDefault is the store default of both detector widths.
  // Stored trees are outside input: unknown or empty mode and shape texts fall back, missing
  // keys take their store defaults, a missing gain curve becomes the straight line (loaded
  // under gainShapeLock). Throws only what the envelope's own store throws (MException).
  void Store(MXmlStore& store, double qDefault);

  bool Enabled = true;
  MPullPoint* bandPoint = nullptr;  // borrowed: the owning band, set by the dynamic band set-up
  double Depth = 0;           // dB the detection may add to the band's gain (negative cuts)
  double Attack = 0;          // seconds; 0: automatic
  double Release = 0;         // seconds; 0: automatic
  double RMSLength = 0.002;   // seconds
  double PeakHold = 0.002;    // seconds
  double Threshold = 0;       // linear amplitude, 1 = full scale
  double LevelGain = 0;       // dB applied to the level before the threshold
  double LinkChannels = 1.0;  // 0 to 1, 1: one detector for all channels
  double DetectorDelay = 0;   // seconds
  double Transient = 0;       // 0 to 1: weight of the transient detector
  MEqualizerLinkGrid LinkGrid;
  bool LinkGridEnabled = false;  // the grid replaces LinkChannels
  MDynamicBandEqMode::Enum Mode = MDynamicBandEqMode::FilteredCompensated;
  MDynamicBandEqShape::Enum Shape = MDynamicBandEqShape::Squared;
  bool InputMeasurement = false;  // the detector hears the equaliser's input
  bool SideChain = false;         // the detector hears the side chain
  double HighPass = 1.3010299956639813;  // log10 Hz of the detector's high-pass
  double HighPassQ = 0.8746168546108438;  // width value (Q ratio)
  double LowPass = 4.301029995663981;    // log10 Hz of the detector's low-pass
  double LowPassQ = 0.8746168546108438;
  bool BandPassEnabled = false;  // the detector's high-pass and low-pass are in use
  MLock gainShapeLock;           // GainShape's Lock: held by whoever changes its points
  MEnvelope GainShape;           // maps the excess over the threshold before the depth
  bool GainShapeEnabled = false;
  double GainShapeShift = 0;
  double GainShapeScale = 1.0;
  bool HarmonicsByFundamental = false;  // harmonic copies detect with the fundamental's filter
};
