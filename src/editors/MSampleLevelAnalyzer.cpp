/*
 * Turns the peaks of a marked stretch of audio into the points of the graph's envelope. Loading
 * fills m_Sample, shows it through m_Waveform, generates once and then fits the axes and markers
 * in ActualiseSample. Moved markers and the turned knob come back through OnChangeSampleSettings,
 * having already written the times and m_Detail that the member Generate reads. That method passes
 * them to the static Generate, which measures under the envelope's lock, and then notifies
 * listeners and repaints. The child controls point at members of the window, so the destructor has
 * to detach them first.
 */
#include "editors/MSampleLevelAnalyzer.h"

#include <cmath>

#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "gui/core/MContent.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/values/MControlValue.h"
#include "gui/widgets/MButton.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"

namespace {

using Text = MStringT<60>;

// The nearest integer, halves to the even one, held inside the int range.
long long Nearest(double value) {
  // nearbyint follows the current rounding mode, by default to the nearest even: 2.5 gives 2 and
  // 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // The comparison is negated so that NaN, which compares false, also leaves here; casting it to
  // an integer would be undefined.
  if (!(rounded > -2147483648.0)) return -2147483647LL - 1;
  if (rounded > 2147483647.0) return 2147483647LL;
  return static_cast<long long>(rounded);
}

// Later arithmetic relies on these bounds: the static Generate indexes up to length - 1, and
// ActualiseSample divides by the rate.
bool HasSample(const MAudioBuffer& sample) {
  return sample.GetChannelCount() >= 1 && sample.GetLength() >= 1 && sample.m_SampleRate >= 1;
}

void SetUpMarker(MLineGraphVertical& marker, MValueDouble& value, const char* name, double labelPosition,
                 int8_t labelSide) {
  marker.m_Value = &value;
  marker.m_Name = Text(name);
  marker.m_ColorIndex = 2;
  marker.m_Color = MColor(0, 0, 0, 0);
  marker.m_LabelPosition = labelPosition;
  marker.m_LabelSide = labelSide;
}

}  // namespace

// The start and end values are built over the addresses of m_StartTime and m_EndTime, so a marker
// that changes its value changes the time Generate reads, with no copying step between them.
MSampleLevelAnalyzer::MSampleLevelAnalyzer(MControl& parent, MEnvelopeGraph& graph)
    : MWindow(&MDialogRoot(parent), Text("SampleLevelAnalyzer")),
      m_Graph(&graph),
      m_Detail(MTypeStorage<double, double>(0.01), 0.0001, 1),
      m_StartValue(MTypeStorage<double, double>(&m_StartTime), 0, 1),
      m_EndValue(MTypeStorage<double, double>(&m_EndTime), 0, 1) {
  MakeWindow(&parent, Text("Convert audio level into graph"), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  m_Detail.m_Default = 0.01;
  // The two steps are a 4000th and a 400th of the range: (1 - 0.0001) / 4000 = 0.000249975, and
  // ten times that below. They need to follow if the range in the initialiser list changes.
  m_Detail.m_Step = 0.000249975;
  m_Detail.m_MaximumStep = 0.00249975;
  m_LevelAxis.Initialize(0, 100, 20);
  SetUpMarker(m_StartMarker, m_StartValue, "Start", 0, 1);
  SetUpMarker(m_EndMarker, m_EndValue, "End", 1, -1);
  m_StartMarker.m_OnChange.Add(this, &MSampleLevelAnalyzer::OnChangeSampleSettings);
  m_EndMarker.m_OnChange.Add(this, &MSampleLevelAnalyzer::OnChangeSampleSettings);

  CreateCloseButton(MContent());
  auto* top = new MLayoutSide(*this, MSide::Top);
  auto* file = new MButton(*this, Text("File"), MContent(Text("Load file"), MContent::kValueOptions));
  file->m_OnClick.Add(this, &MSampleLevelAnalyzer::OnLoadClick);
  file->SetHelpMessage(Text("<name>Load file</name> button lets you select an audio file to analyse."));
  top->Add(*file);
  m_DetailKnob = CreateLabelKnob(MContent(Text("Detail"), MContent::kValueOptions), Text(), &m_Detail, 0);
  m_DetailKnob->m_OnChange.Add(this, &MSampleLevelAnalyzer::OnChangeSampleSettings);
  m_DetailKnob->SetHelpMessage(
      Text("<name>Detail</name> controls how the time interval represented by one point. Lower this value to create "
           "more points hence more accurate curve at the expense of higher CPU requirements when using the graph. "
           "Too many points may also produce too erratic results. Increase this value to get a smoother graph."));

  m_SampleEditor = new MGraphEditor(*this, Text("Sample"));
  m_SampleEditor->SetCaption(Text("Sample"));
  m_SampleEditor->SetHelpMessage(Text("<name>Sample graph</name> shows the analyzed sample and contains a position "
                                      "marks which control the portion of the audio to be analyzed."));
  m_SampleEditor->m_MinimalClientSize = MVector2DT<int>(250, 150);
  m_SampleEditor->SetXUnitCallback(MGraphEditor::TimeMSUnitNameCallback);
  m_SampleEditor->m_XRenderer = &m_TimeAxis;
  m_SampleEditor->m_YRenderer = &m_LevelAxis;
  m_SampleEditor->AddGraph(m_StartMarker, 1);
  m_SampleEditor->AddGraph(m_EndMarker, 1);
  m_SampleEditor->AddGraph(m_Waveform, 1);
  // The level axis counts the waveform's -1 .. 1; the first graph set the ranges above.
  m_SampleEditor->m_YMin = -1;
  m_SampleEditor->m_YMax = 1;
  m_SampleEditor->SetVisible(false);
  SetClientLayout(m_SampleEditor);
}

MSampleLevelAnalyzer::~MSampleLevelAnalyzer() {
  // The sample editor is a child that outlives the members it shows.
  if (m_SampleEditor) {
    m_SampleEditor->RemoveGraph(m_Waveform);
    m_SampleEditor->RemoveGraph(m_EndMarker);
    m_SampleEditor->RemoveGraph(m_StartMarker);
    m_SampleEditor->m_XRenderer = nullptr;
    m_SampleEditor->m_YRenderer = nullptr;
  }
  // The knob is a child control too and shows m_Detail, which is destroyed before the base class,
  // so it has to let go of the value here.
  if (m_DetailKnob) m_DetailKnob->SetValue(nullptr, 0);
}

bool MSampleLevelAnalyzer::Generate(MEnvelope& envelope, const MAudioBuffer& sample, double start, double end,
                                    double detail) {
  if (!HasSample(sample)) return false;
  const double rate = sample.m_SampleRate;
  const long long length = sample.GetLength();
  // Held until the function returns, so whoever takes the same lock sees either the old points or
  // the finished, normalised ones.
  MLockerT<1> locker(envelope.Lock, true, 1);
  const double x0 = envelope.MinX, x1 = envelope.MaxX, y0 = envelope.MinY, y1 = envelope.MaxY;
  envelope.Clear();
  envelope.AdvanceChangeStamp();
  // Converts seconds to a valid sample index. With 44100 samples at 44100 Hz, 1 s gives 44100,
  // which is held to 44099; a negative time gives 0.
  auto sampleAt = [&](double seconds) {
    long long index = Nearest(seconds * rate);
    if (index > length - 1) index = length - 1;
    if (index < 1) index = 0;
    return index;
  };
  const long long a = sampleAt(start), b = sampleAt(end);
  if (a < b) {
    // At least one sample per window, or the walk below would never advance.
    long long window = Nearest(detail * rate);
    if (window < 1) window = 1;
    const float* samples = sample.GetChannel(0);
    // Maps a sample offset to the envelope's x range. a < b keeps the divisor above zero.
    const double scale = (x1 - x0) * (1.0 / static_cast<double>(b - a));
    double peak = 0;
    for (long long p = a, offset = 0; p < b; p += window, offset += window) {
      // A window that starts before b is measured whole, even past b; the sample's end alone
      // shortens it. For a = 0, b = 44099 and a window of 441 there are 100 windows, the last one
      // starting at 43659.
      const long long n = length - p < window ? length - p : window;
      double level = 0;
      // fmax returns the other operand when one is NaN, so a NaN sample does not spoil the level.
      for (long long i = 0; i < n; ++i) level = std::fmax(level, std::fabs(static_cast<double>(samples[p + i])));
      envelope.Add(new MEnvelopeItem(static_cast<double>(offset) * scale + x0, level, 0));
      peak = std::fmax(peak, level);
    }
    // The peak is known only after the walk, hence the second pass. With y from 0 to 1 and a peak
    // of 0.5 the factor is 2, so a level of 0.25 ends at 0.5. The floor of 1e-10 avoids dividing
    // by zero for silence, whose points land on y0.
    const double normalise = (y1 - y0) * (1.0 / std::fmax(peak, 1e-10));
    for (int i = 0; i < envelope.GetCount(); ++i) envelope.Point(i).y = envelope.Point(i).y * normalise + y0;
  }
  // Also reached when a >= b: the envelope has then been emptied, and the result is still true.
  envelope.Sort();
  envelope.RepairFull();
  envelope.AdvanceChangeStamp();
  return true;
}

void MSampleLevelAnalyzer::Generate() {
  if (!m_Graph->GetPresetEnvelope()) return;
  MEnvelope& envelope = m_Graph->GetEnvelope();
  if (!Generate(envelope, m_Sample, m_StartTime, m_EndTime, m_Detail.GetValue())) return;
  MOnItemParams<int> changed;
  changed.m_Sender = m_Graph;
  changed.m_Item = -1;
  // Raised after the static Generate has returned, so its locker is gone and handlers do not run
  // under that lock.
  envelope.OnPointsChange.ExecuteImmediately(changed);
  if (MGraphEditor* editor = m_Graph->GetEditor()) editor->Invalidate();
}

void MSampleLevelAnalyzer::OnChangeSampleSettings(MOnNotifyParams&) { Generate(); }

void MSampleLevelAnalyzer::OnLoadSample(MOnNotifyParams&) {
  m_Sample.Clear();
  // Drops the previous audio from the waveform before the dialog, so a cancelled choice leaves
  // nothing stale on show.
  m_Waveform.SetBuffer(nullptr);
  if (!MFileDialog::BrowseForAudioFile(*this, m_Sample, Text("Convert audio level into graph"),
                                       Text("SampleLevelAnalyzerLoad"), nullptr, Text("/")))
    return;
  try {
    m_Waveform.SetBuffer(&m_Sample);
    m_SampleEditor->Invalidate();
    // The markers' maxima are still those of the former sample here; times beyond the new one are
    // held to its last sample by the static Generate.
    Generate();
  } catch (MException& failure) {
    MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text());
  }
  // Runs after a caught exception as well, so the window matches whatever m_Sample now holds.
  ActualiseSample();
}

void MSampleLevelAnalyzer::ActualiseSample() {
  const bool shown = HasSample(m_Sample);
  m_SampleEditor->SetVisible(shown);
  if (shown) {
    m_Waveform.SetBuffer(&m_Sample);
    // HasSample has ruled out a zero rate. For example, 88200 samples at 44100 Hz last 2 s, which
    // becomes the end of the axis and the markers' limit.
    const double duration = m_Sample.GetLength() / m_Sample.m_SampleRate;
    m_SampleEditor->m_XMin = 0;
    m_SampleEditor->m_XMax = duration;
    for (MLineGraphVertical* marker : {&m_StartMarker, &m_EndMarker}) marker->m_MaxX = duration;
    m_StartValue.m_Maximum = duration;
    m_EndValue.m_Maximum = duration;
    m_TimeAxis.Initialize(0, duration, 0.1, MAxisRendererTimeMS::kToMaximum);
  }
  // Needed in both cases, since showing or hiding the editor changes the space the window needs.
  DetectMinimalSize();
  Initialize();
}
