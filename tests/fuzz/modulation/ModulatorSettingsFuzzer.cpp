// Stored LFO settings from outside text: the XML text reader, then an LFO's item read by
// StoreSettings on a plug-in with a side chain and feedback channels (every mode's item,
// the detector's advanced settings with their drawn shapes, the envelope with its shapes
// and tempo-sync names). Every failure must be an MException; whatever loads must keep its
// modes, enumerations and analysis size inside their tables, run a few blocks of audio with
// notes, save, and load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MLFO.h"
#include "plugin/MAudioPlugin.h"

namespace {

class Module : public MAudioPlugin {
 public:
  Module() : MAudioPlugin(MPluginCreateParams{nullptr, "Modulator", ""}) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Features.m_LFOCount = 1;
    m_Features.m_LFOFeedbackInput = true;
    m_InputBusCount = 2;
    m_ActiveInputBusCount = 2;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    InitFeedback();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
};

void Check(MAudioPlugin::MLFO& lfo) {
  if (lfo.m_Pitch.m_FFTSize.m_Value.m_Storage.GetRaw() < 8 || lfo.m_Pitch.m_FFTSize.m_Value.m_Storage.GetRaw() > 14)
    std::abort();
  const MADSR& adsr = lfo.m_EnvelopeSettings.m_Envelope;
  for (int i = 0; i < MADSR::kValueCount; ++i)
    if (!(adsr.m_Processing[i] == adsr.m_Processing[i])) std::abort();
}

void Run(MAudioPlugin::MLFO& lfo) {
  std::vector<float> a(256), b(256);
  for (int i = 0; i < 256; ++i) a[static_cast<size_t>(i)] = b[static_cast<size_t>(i)] = (i % 32 < 16) ? 0.5f : -0.25f;
  float* channels[4] = {a.data(), b.data(), a.data(), b.data()};
  MMIDINoteParams note;
  note.m_Note = 60;
  note.m_Kind = MMIDINoteParams::kNoteOn;
  note.m_ChannelCount = 1;
  lfo.ProcessNote(note);
  for (int block = 0; block < 4; ++block) lfo.Process(channels, 64 * (block + 1) - 1, 2);
  note.m_Kind = MMIDINoteParams::kNoteOff;
  note.m_ChannelCount = 0;
  lfo.ProcessNote(note);
  lfo.Process(channels, 64, 2);
  if (!(lfo.m_LastValue == lfo.m_LastValue)) std::abort();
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
  Module module;
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.m_Enabled.SetParameterEdited(1);
  try {
    MXmlStore load(0, &item);
    lfo.StoreSettings(load);
  } catch (MException&) {
    MEventProcessor::Global.ExecuteEvents();
    return 0;
  }
  Check(lfo);
  try {
    lfo.Initialize();
    Run(lfo);
  } catch (MException&) {
    // Out of memory or a lock: reported, not crashed.
  }
  MXmlStoreSave save("LFO0");
  lfo.StoreSettings(save);
  Module again;
  MXmlStore reload(0, &save.GetRoot());
  again.m_LFOs[0]->StoreSettings(reload);
  Check(*again.m_LFOs[0]);
  if (again.m_LFOs[0]->m_Mode != lfo.m_Mode) std::abort();
  MEventProcessor::Global.ExecuteEvents();
  return 0;
}
