// Stored analyser settings from outside text: the XML text reader, then the analyser's
// loader, then an initialisation and one block, as an owner does after loading a preset.
// Every failure must be an MException; loaded sizes must stay inside their clamps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawerToMBitmap.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  MSpectralAnalyzerAdvanced analyzer;
  analyzer.m_Capabilities |= MSpectralAnalyzerAdvanced::CapabilityInput;
  try {
    MXmlStore load(0, &item);
    analyzer.Store(load);
  } catch (MException&) {
    return 0;
  }
  if (analyzer.m_Source < 0 || analyzer.m_Source > 5) std::abort();
  if (analyzer.m_FFTSizePow < 8 || analyzer.m_FFTSizePow > 16) std::abort();
  if (analyzer.m_OverlapPow < 0 || analyzer.m_OverlapPow > 4) std::abort();
  if (!(analyzer.m_AverageLength >= 0 && analyzer.m_AverageLength <= 60)) std::abort();
  const MZoomState& zoom = analyzer.m_ZoomState;
  if (!(zoom.MinX >= 0 && zoom.MinX < zoom.MaxX && zoom.MaxX <= 1)) std::abort();
  if (!(zoom.MinY >= 0 && zoom.MinY < zoom.MaxY && zoom.MaxY <= 1)) std::abort();
  // Large sizes with long averages are legitimate but slow: keep the fuzzer's runs short.
  analyzer.m_FFTSizePow = analyzer.m_FFTSizePow > 12 ? 12 : analyzer.m_FFTSizePow;
  analyzer.m_AverageLength = analyzer.m_AverageLength > 1 ? 1 : analyzer.m_AverageLength;
  analyzer.m_EnableWhenHidden = 1;
  try {
    analyzer.Initialize(48000, 1);
    std::vector<float> left(512, 0.25f), right(512, -0.5f);
    float* channels[2] = {left.data(), right.data()};
    analyzer.Process(channels, channels, channels, 512, 2);
    MFFTState1024 result;
    analyzer.GetResults(analyzer.GetState(0), result, MSpectralAnalyzerBlockProcessorType::Average, analyzer.m_Deharmonize);
    analyzer.PostProcessResults(result);
    // What an attached editor does on each paint.
    MGraphEditor editor;
    analyzer.ConfigureGraphEditor(&editor);
    analyzer.ComputePeakMax();
    // Painted in software, the sonogram twice with a block between.
    editor.m_FieldLeft = 0, editor.m_FieldRight = 48, editor.m_FieldTop = 0, editor.m_FieldBottom = 39;
    MBitmap target(MVector2DT<int>(64, 48));
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    for (int i = 0; i < editor.GetGraphCount(); ++i) {
      editor.GetGraph(i)->Zoomed(editor);
      editor.GetGraph(i)->Paint(editor, drawer);
    }
    analyzer.m_Sonogram.Paint(editor, drawer);
    analyzer.Process(channels, channels, channels, 512, 2);
    analyzer.m_Sonogram.Paint(editor, drawer);
    analyzer.RemoveGraphEditor(&editor);
  } catch (MException&) {
  }
  return 0;
}
