// The product's stored configuration: the saved state of its modular host that the product
// loads when it is initialised. Built at build time by embedgen (tools/embedgen) into the
// embedded item CustomPluginSettings; it is part of the generator, not of the library.
//
// The sound: the input feeds two chains, A on lane 0 and B on lane 3 (delay, rate
// reduction, frequency shift, granular glitch, gain). Their sample words are recombined bit
// by bit, either by the "Bit Grid" (one bit-manipulation module whose Replace switches are
// the macro controls "01" to "16") or by "Bit Blend", a nested modular host with ten banks:
// sixteen bit-manipulation modules, module k replacing the first k bits of the bank's bit
// order in A by those of B, blended by a 17-input ratio module that the macro control
// "Morph" sweeps. A master section follows: band-pass, dynamics, saturator, dry/wet, clip.
//
// Everything repeated is made by loops from the small tables below; values are typed as the
// modular host's and the macro controls' stores write them. Macro control target positions
// ("Value" at the macro control's minimum, "MaxValue" at its maximum) are written as the
// target store writes them ("Value" only when it is not 0.5, which a missing one reads as),
// with "FullRange" 4 (from "Value" to "MaxValue").
//
// The stored state is what the macro controls set at their stored values: a load, an A/B
// switch and a bank change run them, and running them must change nothing. So every
// module setting a macro control drives is stored as that control sets it at its default,
// and every default is the one that sets what the modules store.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EmbedTree.h"

namespace {

// ---- Small helpers ---------------------------------------------------------------------------

std::string Numbered(const std::string& stem, int n) { return stem + std::to_string(n); }

// "01" .. "16".
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Integer attributes written as "Key=value Key=value" in the stored order.
void PutIntegers(EmbedElement& item, const std::string& spec) {
  std::istringstream words(spec);
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    item.Int(word.substr(0, equals), std::stoll(word.substr(equals + 1)));
  }
}

// ---- The bit orders of the ten banks of "Bit Blend" -----------------------------------------

struct BankOrder {
  const char* name;
  int bits[16];  // the order in which bits (1 = lowest .. 16 = highest) are replaced
};

const BankOrder kBankOrders[10] = {
    {"Down # Even", {16, 14, 12, 10, 8, 6, 4, 2, 15, 13, 11, 9, 7, 5, 3, 1}},
    {"Down # Odd", {15, 13, 11, 9, 7, 5, 3, 1, 16, 14, 12, 10, 8, 6, 4, 2}},
    {"Down # Dual", {16, 8, 15, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1}},
    {"Down # Quad", {16, 12, 8, 4, 15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1}},
    {"Down # Serial", {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"Up # Even", {2, 4, 6, 8, 10, 12, 14, 16, 1, 3, 5, 7, 9, 11, 13, 15}},
    {"Up # Odd", {1, 3, 5, 7, 9, 11, 13, 15, 2, 4, 6, 8, 10, 12, 14, 16}},
    {"Up # Dual", {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16}},
    {"Up # Quad", {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}},
    {"Up # Serial", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
};
const int kCurrentBank = 4;
// Where "Morph" stands: both blend ratios at their default, halfway; the light orders then
// stand at bank 8 of their 17 and light the first 8 bits of the current bank's order.
const double kMorph = 0.5;
const int kMorphBank = 8;

// The blend ratio stored per bank: a value, or negative for none (the module's default).
const double kBankRatio[10] = {0.875, 0, 0, 0, -1, -1, -1, 0, 0, 0.875};

// Whether bit is among the first count bits of the bank's order.
bool IsReplaced(const BankOrder& order, int count, int bit) {
  for (int i = 0; i < count; ++i)
    if (order.bits[i] == bit) return true;
  return false;
}

// log10 of 20000 Hz: the bit-manipulation module's low-pass fully open.
const double kLowPassOpen = 4.301029995663981;

// ---- Module settings -------------------------------------------------------------------------

// The element's "PluginSettings" child, as the engine writes it ("#" 1 first).
EmbedElement& Settings(EmbedElement& plugin) { return plugin.Add("PluginSettings").Int("#", 1); }

// The bit-manipulation settings shared by "Bit Grid" and the modules of "Bit Blend": the
// second input is the side chain, all 16 bits, the low-pass open, XOR off and Replace on
// for the bits that replaced() names.
template <class Replaced>
void CrinkletSettings(EmbedElement& settings, Replaced replaced) {
  settings.Int("#SideChain", 1).Int("#Bits", 16).Double("#LP", kLowPassOpen).Int("#Enable0", 0).Int("#Enable1", 1);
  for (int bit = 1; bit <= 16; ++bit) settings.Int("#Bit" + std::to_string(bit) + "X1", replaced(bit) ? 1 : 0);
}

// The granular glitch: four voices, each stepping through a short pitch sequence (the
// semitones each step may take, -24 to 24), chosen at random within the step.
struct VoiceSequence {
  int steps;
  std::vector<std::vector<int>> semitones;
};
const VoiceSequence kVoiceSequences[4] = {
    {4, {{0}, {12}, {0, 7}, {-12}}},
    {2, {{0, 12}, {-12, 0}}},
    {4, {{7}, {0}, {5}, {12}}},
    {1, {{-24, -12, 0, 12, 24}}},
};

void GranularSettings(EmbedElement& settings) {
  settings.Int("#RandomEveryTime", 1).Int("Bypass", 1);
  for (int v = 0; v < 4; ++v) {
    const VoiceSequence& sequence = kVoiceSequences[v];
    EmbedElement& voice = settings.Add(Numbered("VoicePitch", v));
    voice.Int("Count", sequence.steps).Int("GrainsPerInc", 2).Text("RandomMode", "Random (limited)");
    for (int s = 0; s < 16; ++s) {
      int64_t mask = 0;
      if (s < sequence.steps)
        for (int semitone : sequence.semitones[s]) mask |= int64_t(1) << (semitone + 24);
      voice.Int(Numbered("Step", s), mask);
    }
  }
}

// The wave shaper "Clip": linear up to 0.7 of full scale, then bending softly to 0.9.
void ClipSettings(EmbedElement& settings) {
  settings.Double("#Depth", 1.0);
  EmbedElement& graph = settings.Add("graph");
  const double points[][2] = {{0.0, 0.0}, {0.7, 0.7}, {0.85, 0.82}, {1.0, 0.9}};
  for (const auto& p : points) {
    EmbedElement& point = graph.Add("Point");
    if (p[0] > 0) point.Double("x", p[0]);
    if (p[1] > 0) point.Double("y", p[1]);
  }
}

// The dynamics stage "Press": one gentle compressor (threshold -18 dB as a level, 2:1, half
// the knee, attack 10 ms and release 150 ms in seconds)
// whose third own macro control ("Press" of the product) sets its depth. Bypassed, as
// "Press" at 0 keeps it.
void PressSettings(EmbedElement& settings) {
  settings.Double("#Threshold1", 0.12589254117941673).Double("#Ratio1", 2.0).Double("#Knee1", 0.5).Double("#Attack1", 0.01)
      .Double("#Release1", 0.15).Int("Bypass", 1);
  EmbedElement& macros = settings.Add("MultiParameters");
  EmbedElement& depth = macros.Add("MultiParameter2");
  depth.Text("Mode", "Normal").Text("ValueMode", "Percents").Double("DefaultValue", 0.0);
  depth.Add("Parameter").Text("ParameterName", "Dry/Wet").Double("Value", 0.0).Double("MaxValue", 1.0).Int("FullRange", 4);
}

// ---- The grid --------------------------------------------------------------------------------

enum class Content { Ratio0, DryBlend, Defaults, Delay, Rate, Shift, Glitch, Invert, BitGrid, BitBlend, BandPass, Press,
                     Saturator, Clip };

struct GridEntry {
  int x, y;
  const char* module;   // catalogue name
  const char* display;  // the slot's full name
  const char* routing;  // routing attributes as stored
  Content content;
};

// Lanes: 0 chain A, 3 chain B (and the side chain), 5 the dry blend.
const GridEntry kGrid[21] = {
    {3, 0, "Ratio", "In", "MaskIn=9 InputIndex0=0 InputIndex1=3 MaskOut=8 OutputIndex0=3 OutputIndex1=-1", Content::Ratio0},
    {5, 1, "Ratio", "Dry Blend", "MaskIn=9 InputIndex0=0 InputIndex1=3 MaskOut=32 OutputIndex0=5 OutputIndex1=-1",
     Content::DryBlend},
    {3, 2, "VolPan", "Mute", "MaskIn=8 MaskOut=8 OutputIndex0=3", Content::Defaults},
    {0, 3, "Delay", "Delay A", "", Content::Delay},
    {3, 3, "Delay", "Delay B", "MaskIn=8 MaskOut=8 OutputIndex0=3", Content::Delay},
    {0, 4, "Reducer", "Rate A", "", Content::Rate},
    {3, 4, "Reducer", "Rate B", "MaskIn=8 MaskOut=8 OutputIndex0=3", Content::Rate},
    {0, 5, "FreqShifter", "Shift A", "", Content::Shift},
    {3, 5, "FreqShifter", "Shift B", "MaskIn=8 MaskOut=8 OutputIndex0=3", Content::Shift},
    {0, 6, "Granular", "Glitch A", "OutputCount=1 OutputIndex1=-1", Content::Glitch},
    {3, 6, "Granular", "Glitch B", "MaskIn=8 OutputCount=1 MaskOut=8 OutputIndex0=3 OutputIndex1=-1", Content::Glitch},
    {0, 7, "VolPan", "Gain A", "", Content::Defaults},
    {3, 7, "VolPan", "Gain B", "MaskIn=8 MaskOut=8 OutputIndex0=3", Content::Defaults},
    {3, 8, "Utility", "Invert", "MaskIn=8 MaskOut=8 OutputIndex0=3", Content::Invert},
    {0, 9, "Crinklet", "Bit Grid", "Enabled=0 MaskIn=9 MaskInSteal=8 InputIndex1=3 InputSteal1=1 OutputIndex1=-1",
     Content::BitGrid},
    {0, 10, "Modular32", "Bit Blend", "MaskIn=9 MaskInSteal=8 InputIndex1=3 InputSteal1=1 OutputIndex1=-1",
     Content::BitBlend},
    {0, 11, "BandPass", "BandPass 1", "", Content::BandPass},
    {0, 12, "Squashforge", "Press", "OutputIndex1=-1", Content::Press},
    {0, 13, "Saturator", "Saturator 1", "", Content::Saturator},
    {0, 14, "Ratio", "Dry/Wet", "MaskIn=33 MaskInSteal=32 InputIndex1=5 InputSteal1=1 OutputIndex1=-1", Content::Ratio0},
    {0, 15, "WaveShaper", "Clip", "", Content::Clip},
};

// One bank of "Bit Blend": a complete modular configuration of 18 modules.
void BitBlendBank(EmbedElement& bank, int index) {
  const BankOrder& order = kBankOrders[index];
  EmbedElement& plugins = bank.Add("Plugins");
  EmbedElement& bit0 = plugins.Add("Plugin").Int("X", 0).Int("Y", 2).Text("Name", "VolPan").Text("FullName", "Bit 00");
  bit0.Int("Renamed", 1);
  bit0.Add("Bank0");
  for (int k = 1; k <= 16; ++k) {
    EmbedElement& bit = plugins.Add("Plugin").Int("X", k).Int("Y", 2).Text("Name", "Crinklet");
    bit.Text("FullName", "Bit " + TwoDigits(k));
    PutIntegers(bit, "MaskIn=9 MaskInSteal=9 InputIndex0=0 InputSteal0=1 InputIndex1=3 InputSteal1=1");
    bit.Int("MaskOut", int64_t(1) << k).Int("OutputIndex0", k).Int("Renamed", 1);
    bit.Add("Bank0");
    CrinkletSettings(Settings(bit), [&](int b) { return IsReplaced(order, k, b); });
  }
  EmbedElement& blend = plugins.Add("Plugin").Int("X", 0).Int("Y", 13).Text("Name", "RatioMulti");
  blend.Text("FullName", "RatioMulti 1").Int("InputCount", 17).Int("MaskIn", 131071).Int("MaskInSteal", 131071);
  for (int k = 0; k <= 16; ++k) blend.Int(Numbered("InputIndex", k), k).Int(Numbered("InputSteal", k), 1);
  blend.Add("Bank0");
  EmbedElement& settings = Settings(blend);
  if (kBankRatio[index] >= 0) settings.Double("#Ratio", kBankRatio[index]);
}

void ModuleSettings(EmbedElement& plugin, Content content) {
  switch (content) {
    case Content::Defaults:
      Settings(plugin);
      return;
    case Content::Ratio0:
      Settings(plugin).Double("#Ratio", 0.0);
      return;
    case Content::DryBlend:
      Settings(plugin).Text("#Mode", "Linear");
      return;
    case Content::Delay:
      // No dry signal, the feedback filter, no feedback and no time: a clean pass until the
      // macro controls "Delay Time" and "Feed" open it.
      Settings(plugin).Double("#Dry", 0.0).Text("#FilterMode", "Feedback filter").Double("#feedback", 0.0)
          .Double("#delay", 0.0);
      return;
    case Content::Rate:
      Settings(plugin).Int("#BitReduction", 0).Int("Bypass", 1);
      return;
    case Content::Shift: {
      EmbedElement& settings = Settings(plugin);
      settings.Double("#FeedbackDelay", 0.0).Text("#Character", "Ugly").Text("#synclength__", "1 / 8").Int("Bypass", 1);
      settings.Add("Shape");
      return;
    }
    case Content::Glitch:
      GranularSettings(Settings(plugin));
      return;
    case Content::Invert:
      Settings(plugin).Int("#InvertLeft", 1).Int("#InvertRight", 1).Text("#Expression", "x");
      return;
    case Content::BitGrid:
      CrinkletSettings(Settings(plugin), [](int bit) { return bit >= 9; });
      plugin.children.back().Int("#Shift3", 0);
      return;
    case Content::BitBlend: {
      for (int b = 0; b < 10; ++b) BitBlendBank(plugin.Add(Numbered("Bank", b)), b);
      EmbedElement& settings = Settings(plugin);
      BitBlendBank(settings, kCurrentBank);
      return;
    }
    case Content::BandPass:
      Settings(plugin).Text("#HPSlope", "HP 6").Text("#LPSlope", "LP 6");
      return;
    case Content::Press:
      PressSettings(Settings(plugin));
      return;
    case Content::Saturator:
      Settings(plugin).Double("#depth", 0.5).Text("#mode", "Soft 3").Int("#Clip", 0).Int("#Antialiasing", 0);
      return;
    case Content::Clip:
      ClipSettings(Settings(plugin));
      return;
  }
}

void Grid(EmbedElement& root) {
  EmbedElement& plugins = root.Add("Plugins");
  for (const GridEntry& entry : kGrid) {
    EmbedElement& plugin = plugins.Add("Plugin").Int("X", entry.x).Int("Y", entry.y);
    plugin.Text("Name", entry.module).Text("FullName", entry.display);
    if (entry.content == Content::BitBlend) {
      plugin.Int("BankCount", 10).Int("CurrentBank", kCurrentBank).Text("BankUpdateMP", "1,49").Int("Bank", kCurrentBank);
    }
    PutIntegers(plugin, entry.routing);
    // Only the first band-pass and saturator keep the names the grid gave them.
    if (entry.content != Content::BandPass && entry.content != Content::Saturator) plugin.Int("Renamed", 1);
    if (entry.content != Content::BitBlend) plugin.Add("Bank0");
    ModuleSettings(plugin, entry.content);
  }
}

// ---- Macro controls --------------------------------------------------------------------------

// A target: the parameter's name and its positions at the macro control's minimum and
// maximum; "Range" the depth; an expression the macro control's value goes through first
// (empty: none).
struct Target {
  Target(std::string targetName, double minimum, double maximum, double depth = 1.0, std::string formula = "")
      : name(std::move(targetName)), value(minimum), maxValue(maximum), range(depth), expression(std::move(formula)) {}
  std::string name;
  double value;
  double maxValue;
  double range;
  std::string expression;
};

// A bank-mode target: one position per bank; "Range" the depth.
struct BankTarget {
  std::string name;
  std::vector<double> positions;
  double range = 1.0;
};

struct Macro {
  Macro(std::string macroName, std::string macroGroup, std::string macroMode, std::string macroValueMode,
        double macroDefault, std::string help, std::string editor, std::string macroColor = "",
        std::vector<Target> macroTargets = {})
      : name(std::move(macroName)),
        group(std::move(macroGroup)),
        mode(std::move(macroMode)),
        valueMode(std::move(macroValueMode)),
        defaultValue(macroDefault),
        info(std::move(help)),
        editorMode(std::move(editor)),
        color(std::move(macroColor)),
        targets(std::move(macroTargets)) {}
  std::string name;
  std::string group;  // empty: none
  std::string mode = "Normal";
  std::string valueMode = "Percents";
  double defaultValue = 0.0;
  std::string info;
  std::string editorMode = "Normal";
  std::string color;  // empty: unset
  std::vector<Target> targets;
  std::vector<std::string> bankNames;  // Banks and Meter modes
  std::vector<BankTarget> bankTargets;
  bool storable = true;
  bool storableInPresets = true;
  bool controlsMacros = false;
  // Trigger mode: a press gives the targets random values (instead of the trigger's own).
  bool randomizer = false;
  // The ranges of the first targets are parameters of their own that others may drive.
  bool rangesEnabled = false;
  // Seconds of glide over the whole range. A selector (a Banks control that loads a bank
  // or switches a source) has none: each bank between the old and the new one would be
  // loaded, and heard, on the way.
  double speed = 0.2;
  // The "Enabled" and "Visible" switches, stored as the macro controls that drive them set
  // them at their stored values: the editor shows the state without running any of them.
  bool enabled = true;
  bool visible = true;
};

std::string Param(int macro) { return "Param " + std::to_string(macro); }
std::string MacroSwitch(int macro, const char* which) {
  return "MultiParameters - Param " + std::to_string(macro) + " - " + which;
}

// Group colours.
const char* const kSwapColor = "E0A030FF";
const char* const kAColor = "40A0E0FF";
const char* const kBColor = "E05050FF";
const char* const kMasterColor = "A0A0A0FF";
const char* const kDisplayColor = "60C060FF";

std::vector<std::string> BankNumbers() {
  std::vector<std::string> names;
  for (int j = 0; j <= 16; ++j) names.push_back(TwoDigits(j));
  return names;
}

// The synchronised note lengths that "Delay Sync" offers, named as the sync blocks' "Length"
// shows them. Its 15 steps run from the longest to the shortest; the delay's list (made for
// double speed) starts one step shorter than the frequency shifter's, so the same length
// stands one step earlier there: "1 / 32" is step 11 of the delay and step 12 of the shifter,
// "1" steps 6 and 7.
const char* const kSyncNames[6] = {"1 / 32", "1 / 16", "1 / 8", "1 / 4", "1 / 2", "1"};
std::vector<double> SyncLengths(int shortest) {
  std::vector<double> positions;
  for (int i = 0; i < 6; ++i) positions.push_back((shortest - i) / 14.0);
  return positions;
}

// The eleven macro controls of one chain ("A" or "B", macro controls first .. first + 10).
void ChainMacros(std::vector<Macro>& macros, const std::string& chain) {
  const bool b = chain == "B";
  const std::string delay = "Delay " + chain, rate = "Rate " + chain, shift = "Shift " + chain;
  const std::string glitch = "Glitch " + chain, gain = "Gain " + chain;
  const char* color = b ? kBColor : kAColor;
  const int first = b ? 33 : 22;
  auto add = [&](Macro m) {
    m.group = chain;
    m.color = color;
    macros.push_back(std::move(m));
  };
  add({"Gain", "", "Normal", "Percents", 0.5, "<name>Gain</name> sets the level of chain " + chain + ".", "Normal", "",
       {{gain + " - Gain", 0.0, 1.0}}});
  add({"Pan", "", "Normal", "Percents (-100% to 100%)", 0.5, "<name>Pan</name> places chain " + chain + " in the stereo field.",
       "Normal", "", {{gain + " - Panorama", 0.0, 1.0}}});
  add({"HP", "", "Normal", "Percents", 0.0, "<name>HP</name> sets the high-pass of the delay of chain " + chain + ".",
       "Normal", "", {{delay + " - Min frequency", 0.0, 1.0}}});
  add({"LP", "", "Normal", "Percents", 1.0, "<name>LP</name> sets the low-pass of the delay of chain " + chain + ".",
       "Normal", "", {{delay + " - Max frequency", 0.0, 1.0}}});
  add({"Delay Time", "", "Normal", "Percents", 0.0,
       "<name>Delay Time</name> sets the delay of chain " + chain + " and the frequency shifter's delay.", "Normal", "",
       {{delay + " - Tap 1 - Delay", 0.0, 0.5623413251903491}, {shift + " - Delay", 0.0, 1.0}}});
  {
    // At "1 / 8", as both stored lengths stand.
    Macro sync{"Delay Sync", "", "Banks", "By bank name", 0.4,
               "<name>Delay Sync</name> chooses the note length of the synchronised delays.", "Selector"};
    // Shown only while "Sync" is on.
    sync.visible = false;
    sync.speed = 0.0;
    for (const char* name : kSyncNames) sync.bankNames.push_back(name);
    const std::vector<double> zero(6, 0.0);
    sync.bankTargets = {{delay + " - Synchronization 1 - Length", SyncLengths(11)},
                        {delay + " - Synchronization 1 - Type", zero},
                        {delay + " - Synchronization 1 - Count", zero},
                        {shift + " - Synchronization - Length", SyncLengths(12)},
                        {shift + " - Synchronization - Type", zero},
                        {shift + " - Synchronization - Count", zero}};
    add(sync);
  }
  add({"Feed", "", "Normal", "Percents", 0.0, "<name>Feed</name> sets the feedback of the delay and the shifter.", "Normal",
       "", {{delay + " - Tap 1 - Feedback", 0.0, 0.9440608762859234}, {shift + " - Feedback", 0.0, 0.5050505050505051}}});
  add({"Sync", "", "Switch", "Percents", 0.0, "<name>Sync</name> synchronises the delays to the host's tempo.", "Button",
       "",
       {{delay + " - Synchronization 1 - Synchronization 1", 0.0, 1.0},
        {shift + " - Synchronization - Synchronization", 0.0, 1.0},
        {MacroSwitch(first + 4, "Visible"), 1.0, 0.0},
        {MacroSwitch(first + 5, "Visible"), 0.0, 1.0}}});
  add({"Rate", "", "Normal", "Percents", 1.0,
       "<name>Rate</name> lowers the sample rate of chain " + chain + "; fully up it is off.", "Normal", "",
       {{rate + " - Sample rate reduction - Sample rate", 0.0, 1.0},
        {rate + " - Bypass", 0.0, b ? 0.5009999999999996 : 0.5000000000000001}}});
  add({"Shift", "", "Normal", "Percents (-100% to 100%)", 0.5,
       "<name>Shift</name> shifts the frequencies of chain " + chain + " down or up; centred it is off.", "Normal", "",
       {{shift + " - Shift", 0.267920558319361, 0.732079441680639},
        // Bypassed exactly while centred: a shift either way is heard.
        {shift + " - Bypass", 0.0, 1.0, 1.0, "x==0.5"}}});
  // Chain B's glitch reacts a little less deeply than chain A's: its random amounts reach
  // 0.8 of the way to chain A's maxima (the "Range" stored with them does not act in
  // "FullRange" 4). At 0 the glitch is bypassed, as stored, and its gain not random (0.5,
  // 0 dB); above 0 it runs.
  const double depth = b ? 0.8 : 1.0;
  auto towards = [depth](double base, double maximum) { return base + depth * (maximum - base); };
  add({"Error", "", "Normal", "Percents", 0.0, "<name>Error</name> adds granular glitches to chain " + chain + ".",
       "Normal", "",
       {{glitch + " - Random", 0.0, towards(0.0, 0.1), depth},
        {glitch + " - Bypass", 0.5, 0.0},
        {glitch + " - Voice 1 - Pitch random", 0.0, towards(0.0, 0.25), depth},
        {glitch + " - Voice 1 - Gain random", 0.5, towards(0.5, 0.35), depth},
        {glitch + " - Voice 1 - Freeze", 0.0, 1.0}}});
}

std::vector<Macro> Macros() {
  std::vector<Macro> macros;
  auto swap = [&](Macro m) {
    m.group = "SWAP";
    m.color = kSwapColor;
    macros.push_back(std::move(m));
  };

  // 1: Morph sweeps the blend, the light orders 69 to 78, the units display and the dry blend;
  // halfway, where both blends are stored.
  {
    Macro morph{"Morph", "", "Normal", "Percents", kMorph,
                "<name>Morph</name> replaces the bits of chain A by those of chain B, one after another in the order of "
                "the bit pattern.",
                "Big"};
    morph.targets.push_back({Param(79), 0.0, 1.0});
    morph.targets.push_back({"Bit Blend - RatioMulti 1 - Ratio", 0.0, 1.0});
    for (int m = 69; m <= 78; ++m) morph.targets.push_back({Param(m), 0.0, 1.0});
    morph.targets.push_back({"Dry Blend - Ratio", 0.0, 1.0});
    swap(morph);
  }
  // 2: the bit pattern selects the bank and, of the light orders, only its own: that one
  // is enabled and its first target moves over its whole range, the others' not at all.
  {
    Macro pattern{"Bit Pattern", "", "Banks", "By bank name", kCurrentBank / 9.0,
                  "<name>Bit Pattern</name> chooses the order in which bits are replaced.", "Selector"};
    pattern.speed = 0.0;
    for (const BankOrder& order : kBankOrders) pattern.bankNames.push_back(order.name);
    std::vector<double> banks;
    for (int i = 0; i < 10; ++i) banks.push_back(i / 9.0);
    pattern.bankTargets.push_back({"Bit Blend - Bank", banks});
    for (int m = 0; m < 10; ++m) {
      std::vector<double> on(10, 0.0);
      on[m] = 1.0;
      pattern.bankTargets.push_back({MacroSwitch(69 + m, "Enabled"), on});
    }
    for (int m = 0; m < 10; ++m) {
      std::vector<double> on(10, 0.0);
      on[m] = 1.0;
      pattern.bankTargets.push_back({MacroSwitch(69 + m, "Parameter 1 Range"), on});
    }
    swap(pattern);
  }
  // 3: the source of chain B.
  {
    // At "Invert", as the inverter is stored switched on.
    Macro source{"B Source", "", "Banks", "By bank name", 1 / 3.0,
                 "<name>B Source</name> feeds chain B with the input, the inverted input, nothing or the side chain.",
                 "Selector"};
    source.speed = 0.0;
    source.bankNames = {"Input", "Invert", "Mute", "Sidechain"};
    source.bankTargets = {{"In - Ratio", {0, 0, 0, 1}}, {"Mute - Volume", {1, 1, 0, 1}}, {"Invert - Enabled", {0, 1, 0, 0}}};
    for (int m = 33; m <= 43; ++m) source.bankTargets.push_back({MacroSwitch(m, "Enabled"), {1, 1, 0, 1}});
    swap(source);
  }
  // 4: morph or grid.
  {
    Macro mode{"Mode", "", "Banks", "By bank name", 0.0,
               "<name>Mode</name> recombines the bits by the morph or by the grid of switches.", "Switcher"};
    mode.speed = 0.0;
    mode.bankNames = {"Morph", "Grid"};
    mode.bankTargets = {{"Bit Grid - Enabled", {0, 1}}, {"Bit Blend - Enabled", {1, 0}}};
    for (int m : {1, 2}) mode.bankTargets.push_back({MacroSwitch(m, "Visible"), {1, 0}});
    for (int m = 53; m <= 68; ++m) mode.bankTargets.push_back({MacroSwitch(m, "Visible"), {1, 0}});
    for (int m = 5; m <= 20; ++m) mode.bankTargets.push_back({MacroSwitch(m, "Visible"), {0, 1}});
    swap(mode);
  }
  // 5 to 20: the grid's Replace switches (bits 9 to 16 on, as the grid stores them), hidden
  // while "Mode" is at "Morph".
  for (int bit = 1; bit <= 16; ++bit) {
    Macro key{TwoDigits(bit), "", "Switch", "Percents", bit >= 9 ? 1.0 : 0.0,
              "<name>" + TwoDigits(bit) + "</name> takes bit " + std::to_string(bit) + " from chain B.", "Button", "",
              {{"Bit Grid - Replace - Replace " + std::to_string(bit), 0.0, 1.0}}};
    key.visible = false;
    swap(key);
  }
  // 21: a random grid.
  {
    Macro random{"Random", "", "Trigger", "Percents", 0.0, "<name>Random</name> sets the grid's switches at random.",
                 "Button"};
    for (int m = 5; m <= 20; ++m) random.targets.push_back({Param(m), 0.0, 1.0});
    random.randomizer = true;
    swap(random);
  }

  ChainMacros(macros, "A");
  ChainMacros(macros, "B");

  auto master = [&](Macro m) {
    m.group = "Master";
    m.color = kMasterColor;
    macros.push_back(std::move(m));
  };
  master({"Dry/Wet", "", "Normal", "Percents", 1.0, "<name>Dry/Wet</name> mixes the dry blend with the processed signal.",
          "Normal", "", {{"Dry/Wet - Ratio", 1.0, 0.0}}});
  // At 0 the compressor is bypassed, as stored; above 0 it runs.
  master({"Press", "", "Normal", "Percents", 0.0, "<name>Press</name> compresses the result.", "Normal", "",
          {{"Press - Param 3", 0.0, 1.0}, {"Press - Bypass", 0.5, 0.0}}});
  master({"Heat", "", "Normal", "Percents", 0.5, "<name>Heat</name> drives the saturator.", "Normal", "",
          {{"Saturator 1 - Dry/Wet", 0.0, 1.0}}});
  master({"HP", "", "Normal", "Percents", 0.0, "<name>HP</name> sets the master high-pass; fully down it is off.", "Normal",
          "",
          {{"BandPass 1 - High-pass filter - Frequency", 0.0, 1.0},
           {"BandPass 1 - High-pass filter - High-pass filter", 0.4990000000000002, 1.0}}});
  master({"LP", "", "Normal", "Percents", 1.0, "<name>LP</name> sets the master low-pass; fully up it is off.", "Normal", "",
          {{"BandPass 1 - Low-pass filter - Frequency", 0.0, 1.0},
           {"BandPass 1 - Low-pass filter - Low-pass filter", 1.0, 0.49999999999999956}}});
  {
    // Off, as every bit-manipulation module stores its AGC.
    Macro agc{"Auto Bit Gain", "", "Switch", "Percents", 0.0,
              "<name>Auto Bit Gain</name> keeps the level of the recombined bits.", "Button"};
    for (int k = 1; k <= 16; ++k) agc.targets.push_back({"Bit Blend - Bit " + TwoDigits(k) + " - Globals - AGC", 0.0, 1.0});
    agc.targets.push_back({"Bit Grid - Globals - AGC", 0.0, 1.0});
    master(agc);
  }
  {
    Macro clip{"Clip", "", "Switch", "Percents", 1.0, "<name>Clip</name> switches the final clip stage.", "Button", "",
               {{"Clip - Enabled", 0.0, 1.0}}};
    clip.storableInPresets = false;
    master(clip);
  }
  master({"Out", "", "Normal", "Percents", 0.5, "<name>Out</name> sets the output level.", "Normal", "",
          {{"Saturator 1 - Output gain", 0.25, 0.75}}});
  {
    Macro random{"Random", "", "Trigger", "Percents", 0.0, "<name>Random</name> sets the macro controls at random.",
                 "Button"};
    for (int m = 1; m <= 43; ++m)
      if (m != 21 && m != 23 && m != 34) random.targets.push_back({Param(m), 0.0, 1.0});
    random.randomizer = true;
    random.storable = false;
    random.storableInPresets = false;
    master(random);
  }

  // 53 to 68: the lights of the replaced bits, as the current order lights them at "Morph".
  for (int bit = 1; bit <= 16; ++bit) {
    const double lit = IsReplaced(kBankOrders[kCurrentBank], kMorphBank, bit) ? 1.0 : 0.0;
    Macro light{TwoDigits(bit), "Bit Morph (display only)", "Normal", "Percents", lit, "", "Button", kDisplayColor};
    macros.push_back(light);
  }
  // 69 to 78: per bit order, bank j lights the first j bits of that order.
  const char* const kOrderNames[10] = {"Even Down", "Odd Down", "Dual Down", "Quad Down", "Order Down",
                                       "Even Up",   "Odd Up",   "Dual Up",   "Quad Up",   "Order Up"};
  // Only the order of the current bank is on, with its first range open, as "Bit Pattern"
  // sets them.
  for (int o = 0; o < 10; ++o) {
    Macro order{kOrderNames[o], "", "Banks", "By bank name", kMorph, "", "Normal"};
    order.bankNames = BankNumbers();
    order.controlsMacros = true;
    order.rangesEnabled = true;
    order.enabled = o == kCurrentBank;
    for (int bit = 1; bit <= 16; ++bit) {
      std::vector<double> lit;
      for (int j = 0; j <= 16; ++j) lit.push_back(IsReplaced(kBankOrders[o], j, bit) ? 1.0 : 0.0);
      order.bankTargets.push_back({Param(52 + bit), lit, bit == 1 && !order.enabled ? 0.0 : 1.0});
    }
    macros.push_back(order);
  }
  // 79: the number of replaced bits, shown by bank name.
  {
    Macro units{"Units", "", "Banks", "By bank name interpolated", kMorph, "", "Normal"};
    units.bankNames = BankNumbers();
    std::vector<double> identity;
    for (int j = 0; j <= 16; ++j) identity.push_back(j / 16.0);
    units.bankTargets.push_back({Param(79), identity});
    macros.push_back(units);
  }
  // 80, 81: the chains' output meters.
  for (const char* chain : {"A", "B"}) {
    Macro meter{chain, "Meters", "Meter", "Percents", 0.0, "", "Meter up"};
    meter.bankNames = {"", "", "", ""};
    meter.targets.push_back({std::string("Gain ") + chain + " - Meters - Out dB", 0.0, 1.0});
    macros.push_back(meter);
  }
  return macros;
}

// One target item as the macro control store writes it.
EmbedElement& TargetItem(EmbedElement& macro, const std::string& name, double value, double maxValue, double range,
                         const std::string& expression = "") {
  EmbedElement& item = macro.Add("Parameter");
  item.Text("ParameterName", name);
  if (value != 0.5) item.Double("Value", value);
  item.Double("MaxValue", maxValue);
  if (range != 1.0) item.Double("Range", range);
  item.Int("FullRange", 4);
  if (!expression.empty()) item.Int("ParameterExpressionEnabled", 1).Text("ParameterExpression", expression);
  return item;
}

void MacroItem(EmbedElement& item, const Macro& m) {
  const bool banks = m.mode == "Banks" || m.mode == "Meter";
  item.Text("Name", m.name);
  if (!m.enabled) item.Int("GUIEnabled", 0);
  if (!m.group.empty()) item.Text("Group", m.group);
  if (!m.info.empty()) item.Text("Info", m.info);
  item.Text("Mode", m.mode);
  if (m.randomizer) item.Int("Randomizer", 1);
  item.Text("ValueMode", m.valueMode);
  item.Double("Speed", m.speed);
  item.Double("DefaultValue", m.defaultValue);
  item.Text("GUIEditorMode2", m.editorMode).Int("GUISameRow", 1);
  if (!m.visible) item.Int("GUIVisible", 0);
  if (!m.storable) item.Int("Storable", 0);
  if (!m.storableInPresets) item.Int("StorableInPresets", 0);
  if (m.controlsMacros) item.Int("ControlsMPs", 1);
  if (!m.color.empty()) item.Text("GUIColor", m.color).Text("GUIGroupColor", m.color);
  item.Text("GUIPanelType", m.group.empty() ? "Panel no title" : "Panel 1");
  if (banks) {
    item.Int("BankCount", static_cast<int64_t>(m.bankNames.size()));
    for (size_t i = 0; i < m.bankNames.size(); ++i)
      if (!m.bankNames[i].empty()) item.Text(Numbered("BankName", static_cast<int>(i)), m.bankNames[i]);
  }
  item.Int("ParameterRangesEnabled", m.rangesEnabled ? 1 : 0);
  for (const Target& t : m.targets) TargetItem(item, t.name, t.value, t.maxValue, t.range, t.expression);
  for (const BankTarget& t : m.bankTargets) {
    EmbedElement& target = TargetItem(item, t.name, 0.0, 1.0, t.range);
    target.Int("Interpolate", 0).Int("ExtRes", 1).Int("ShapeEnabled", 0);
    target.Value(EmbedValue::Doubles(t.positions));
  }
}

}  // namespace

EmbedElement BuildCustomPluginSettings() {
  EmbedElement root("MHivemeshsettings");
  root.Text("SelectedPlugin", "0,10").Int("#", 1).Int("Version", 1050368).Int("MaxLFOBlockSizeOffline", 1);
  root.Text("EditorSizeEasy", "1205,773").Text("EditorSize", "2725,1146");
  root.Text("CurrentPresetID", "Factory presets/Ferndusk/Glarvex");
  root.Int("CollapsedRightPanel", 0).Int("MultiParametersCollapsed", 0).Int("MaxLFOBlockSize", 32);
  root.Double("LRSplitterSize1", 2074.0).Double("LRSplitterSize2", 282.0).Text("Plugin", "MHivemesh");

  Grid(root);

  EmbedElement& multi = root.Add("MultiParameters");
  const std::vector<Macro> macros = Macros();
  for (size_t i = 0; i < macros.size(); ++i) MacroItem(multi.Add(Numbered("MultiParameter", static_cast<int>(i))), macros[i]);

  EmbedElement& controllers = root.Add("Controllers").Int("DoNotLoadFromPresets", 1).Int("SingleChannel", 0);
  controllers.Add("Controller0").Int("Enabled", 1);
  root.Add("ActivePreset");
  root.Add("Arp");
  EmbedElement& meters = root.Add("Meters2");
  for (const char* meter : {"InM", "SideM", "OutM", "WidthM"}) meters.Add(meter);
  return root;
}
