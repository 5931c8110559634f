#pragma once
// The product the AAX tests build instances of: a recipe decides its busses, channel
// range, MIDI and failures, and its parameters show what the adapter handed them. Its
// blocks pass the main input through and record (without allocating) what they were
// handed: the first sample of each input slot, the notes, their order among all probes'
// blocks; they generate MIDI on request. It makes a plain plug-in window once a test gives
// it a window module.
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "params/MParameter.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"

struct AAXProbeRecipe {
  int m_InputBusses = 1;
  int m_OutputBusses = 1;
  int m_MinimumChannels = 1;
  int m_MaximumChannels = 2;
  bool m_ReceivesMIDI = false;
  bool m_SendsMIDI = false;
  // 0 builds; 1 the constructor throws an MException; 2 it throws something else;
  // 3 the initialisation throws something else.
  int m_Failure = 0;
};
extern AAXProbeRecipe ProbeRecipe;

// A parameter whose name is set by the test and whose edited value is recorded.
class NamedParameter : public MParameterWithGUI {
 public:
  MStringT<60> m_Name;
  double m_Value = 0.25;
  double m_Default = 0.75;
  int m_Edits = 0;
  bool SetParameterEdited(double ratio) override {
    ++m_Edits;
    const bool changed = ratio != m_Value;
    m_Value = ratio;
    MParameter::SetParameterEdited(ratio);
    return changed;
  }
  double GetParameterEdited() override { return m_Value; }
  double GetParameterDefaultValue() override { return m_Default; }
  MStringT<60> GetParameterName(char) override { return m_Name; }
  MStringT<60> GetParameterValueTextFrom01(double value) override {
    MStringT<60> text("value ");
    text << std::to_string(value).c_str();
    return text;
  }
};

class AAXProbe : public MAudioPlugin {
 public:
  explicit AAXProbe(MPluginCreateParams& params);
  void InitializePluginFeatures() override;
  void HostInfoChanged() override { ++m_HostInfoChanges; }

  // One note as the plug-in was handed it.
  struct Note {
    int m_Offset;
    int m_Note;
    int m_Kind;
  };
  static constexpr int kSeenSlots = 4;
  void ProcessNote(MMIDINoteParams& note) override {
    // The offset inside the host's block.
    if (m_NoteCount < m_Notes.size())
      m_Notes[m_NoteCount++] = {m_SubBlockOffset + note.m_SampleOffset, note.m_Note, note.m_Kind};
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    m_BlockOrder = ++BlocksRun;
    // Slot b x channels per bus + c: bus 0 then the side-chain bus. NaN: no table.
    for (int slot = 0; slot < kSeenSlots; ++slot) {
      const int bus = slot / 2, channel = slot % 2;
      float* in = inputs && bus < m_InputBusCount ? inputs[bus * m_ChannelsPerBus + channel] : nullptr;
      m_Seen[slot] = in ? in[0] : std::nanf("");
    }
    for (int c = 0; c < m_MainChannels; ++c) {
      const float* in = inputs ? inputs[c] : nullptr;
      if (in) std::memmove(outputs[c], in, sizeof(float) * n);
      else std::memset(outputs[c], 0, sizeof(float) * n);
    }
    // In the block's first sub-block: note-ons 60, 61, ... at offsets 0, 1, ..., the fourth
    // byte 0x40 + i.
    for (int i = 0; i < m_Generate && m_SubBlockOffset == 0; ++i) {
      char message[4] = {char(0x90), char(60 + i), char(100), char(0x40 + i)};
      GenerateMIDIEvent(i, message);
    }
  }
  bool InitializeMWindows() override { return true; }
  MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) override {
    ++m_WindowsMade;
    return MAudioPlugin::CreatePluginWindowObject(parent, name);
  }

  // Blocks of every probe so far, counted as they run.
  static inline int BlocksRun = 0;
  int m_BlockOrder = 0;
  std::array<float, kSeenSlots> m_Seen{};
  std::array<Note, 64> m_Notes{};
  size_t m_NoteCount = 0;
  int m_Generate = 0;
  int m_WindowsMade = 0;

  NamedParameter m_Long;
  NamedParameter m_Accented;
  MParameterDoubleT<MValuePercents, double> m_Level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MParameterDoubleT<MValuePercents, double> m_Mix{MTypeStorage<double, double>(0.1), 0.0, 1.0};
  int m_HostInfoChanges = 0;
};
