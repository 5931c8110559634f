#pragma once
// MSampleLevelAnalyzer: the envelope menu's "Analyse audio" window. The user loads an
// audio file, marks a portion of it with the "Start" and "End" markers over its waveform,
// and the envelope of the graph is replaced by the level of that portion measured window by
// window: one point per "Detail" seconds of audio (10 ms at first), its height the largest
// magnitude of the first channel in that window, normalised so that the loudest window
// reaches the top of the envelope's y range and silence its bottom. Every change (a new
// file, a moved marker, a turned knob) regenerates the envelope at once.
//
// Outside input: the file is the user's. A buffer without channels or samples, or whose
// rate is below 1 Hz, counts as no sample and leaves the envelope alone. A window shorter
// than one sample (a short detail at a low rate) is one sample long, so the generation
// always advances. Marker times beyond the sample are held to its last sample; a start at
// or after the end leaves the envelope without points.
//
// Threads: [main-thread]. The points are replaced under the envelope's own lock in one go.
#include "dsp/MAudioBuffer.h"
#include "editors/MAudioImageGraph.h"
#include "editors/MAxisRenderer.h"
#include "editors/MLineGraph.h"
#include "gui/core/MControl.h"
#include "gui/widgets/MButton.h"
#include "params/MValue.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

class MEnvelope;
class MEnvelopeGraph;
class MGraphEditor;
class MKnob;

class MSampleLevelAnalyzer : public MWindow {
 public:
  // [main-thread] The window "SampleLevelAnalyzer" over parent, titled "Convert audio level
  // into graph": a "Load file" button and the "Detail" knob in its top row, below them the
  // sample editor (hidden until a sample is loaded). graph (borrowed) must outlive it.
  MSampleLevelAnalyzer(MControl& parent, MEnvelopeGraph& graph);
  ~MSampleLevelAnalyzer() override;

  // [main-thread] Empties the sample and its waveform, then asks for an audio file
  // (MFileDialog::BrowseForAudioFile, which loads it and reports load errors). On a
  // choice the waveform shows it and the envelope is generated; a cancelled or failed
  // choice keeps the envelope. An MException after the choice is shown in an error box.
  void OnLoadSample(MOnNotifyParams& params);
  void OnLoadClick(MOnClickParams& params) { OnLoadSample(params); }
  // [main-thread] Generate, for a moved marker or a turned knob.
  void OnChangeSampleSettings(MOnNotifyParams& params);
  // [main-thread] Replaces the envelope's points from the sample (header comment) and
  // announces the change; nothing without a sample.
  void Generate();
  // [main-thread] Shows the sample editor exactly while there is a sample, fits its time
  // axis and the markers' range to the sample's duration, then lays the window out again.
  void ActualiseSample();

  // The measurement alone: replaces envelope's points from the portion start .. end
  // (seconds) of sample, one point per detail seconds. False (envelope untouched) when the
  // sample counts as none.
  static bool Generate(MEnvelope& envelope, const MAudioBuffer& sample, double start, double end, double detail);

  MEnvelopeGraph* m_Graph;  // borrowed
  MAudioImageGraph m_Waveform;
  MGraphEditor* m_SampleEditor = nullptr;  // owned by the control tree
  MAudioBuffer m_Sample;
  MLineGraphVertical m_StartMarker;
  MLineGraphVertical m_EndMarker;
  MAxisRendererTimeMS m_TimeAxis;
  MAxisRendererPercents m_LevelAxis;
  double m_StartTime = 0;  // seconds from the sample's start
  double m_EndTime = 1;
  MValueScalePowerT<MValueTimeMS, 4> m_Detail;  // seconds of audio per point
  MValueDouble m_StartValue;  // the markers' values over the two times
  MValueDouble m_EndValue;
  MKnob* m_DetailKnob = nullptr;  // owned by the control tree
};
