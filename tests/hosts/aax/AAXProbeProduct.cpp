// The test binary's product (its CreatePlugin comes first, so the product's is not linked).
#include <stdexcept>

#include "AAXProbe.h"
#include "plugin/MPluginWindow.h"
#include "kernel/MException.h"

// Turns the global recipe into an instance in two stages: the constructor copies busses and MIDI
// flags, and the feature initialisation later reads the channel range. A test therefore fills the
// recipe before it creates the instance.
AAXProbeRecipe ProbeRecipe;

AAXProbe::AAXProbe(MPluginCreateParams& params) : MAudioPlugin(params) {
  if (ProbeRecipe.m_Failure == 1) throw MException(MStringT<60>(), MStringT<60>("probe refuses"));
  if (ProbeRecipe.m_Failure == 2) throw std::runtime_error("probe breaks");
  m_InputBusCount = ProbeRecipe.m_InputBusses;
  m_OutputBusCount = ProbeRecipe.m_OutputBusses;
  m_ReceivesMIDI = ProbeRecipe.m_ReceivesMIDI;
  m_SendsMIDI = ProbeRecipe.m_SendsMIDI;
  // Every block reaches the plug-in, silent or not.
  m_Switches.m_SleepOnSilence = 0;
  m_Long.Initialize(this, "Long", "Long", "");
  // GetParameterName returns m_Name, so this 59-character text replaces the "Long" given to
  // Initialize.
  m_Long.m_Name = MStringT<60>("A parameter name of clearly more than thirty-two characters");
  m_Accented.Initialize(this, "Accented", "Acc", "");
  // Three of the four units lie outside ASCII; there is no terminator, so the count is passed
  // along.
  const MChar units[] = {MChar(0x0100), MChar('b'), MChar(0x00E9), MChar(0x0161)};
  m_Accented.m_Name.SetUnits(units, 4);
  m_Level.SetD(this, "Level", "lvl", "");
  m_Mix.SetD(this, "Mix", "mix", "");
}

void AAXProbe::InitializePluginFeatures() {
  if (ProbeRecipe.m_Failure == 3) throw std::runtime_error("probe initialisation breaks");
  MAudioPlugin::InitializePluginFeatures();
  // Set after the base call, so the recipe's range has the last word.
  m_Features.m_MinChannels = ProbeRecipe.m_MinimumChannels;
  m_Features.m_MaxChannels = ProbeRecipe.m_MaximumChannels;
}

// Tests static_cast the adapter's plug-in to AAXProbe unchecked, relying on this type.
MAudioPlugin* MAudioPlugin::CreatePlugin(MPluginCreateParams& params) { return new AAXProbe(params); }
