/*
 * Runs an effect as several band sub-plug-ins behind one crossover, and presents them to the host
 * as a single plug-in. InitializePluginFeatures makes the band parameters and AddParameters
 * registers them. Setup_Locked then allocates for the largest band count, so that later changes
 * inside an audio block can mostly reuse what is there. InitCrossover turns the edited values into
 * filters, masks and a latency, both from the main thread and inside a block. A spectral split
 * with a new layout is built outside the block and handed over through m_SpectralSlot. Latency,
 * tail and sleep reports combine the active bands with the crossover.
 */
#include "plugin/MAudioPluginMB.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modulation/MLFO.h"
#include "plugin/MEventGate.h"

namespace {

// Crossover points of the default bands, row = band count - 1.
constexpr double kDefaultPoints[6][5] = {
    {0, 0, 0, 0, 0},        {1000, 0, 0, 0, 0},        {200, 2000, 0, 0, 0},
    {200, 1000, 5000, 0, 0}, {100, 500, 2000, 8000, 0}, {100, 300, 1000, 3000, 8000},
};

// Installs a range and makes value both the default and the current setting. OnRangeChanged comes
// last because it has to see the finished range, not a mixture of old and new bounds.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.SetQuietly(value);
  parameter.m_Value.OnRangeChanged();
}

// Sets a number parameter's edited and processing value, clamped into its range.
template <class P>
void SetValue(P& parameter, double value) {
  value = std::clamp(value, static_cast<double>(parameter.m_Value.m_Minimum), static_cast<double>(parameter.m_Value.m_Maximum));
  parameter.m_Value.m_Storage.SetQuietly(value);
  // The processing and previous values follow the edited one, so the three copies agree and none
  // keeps a value from before the call.
  parameter.SetProcessing(value);
  parameter.SetPrevious(value);
}

void SetSwitch(MParameterBool& parameter, bool on) { parameter.m_Storage.SetQuietly(on ? 1 : 0); }

// The power of two nearest to n; a tie goes to the smaller one.
int NearestPowerOfTwo(int n) {
  // Zero and negative n give 1, so a length computed from a tiny or unset sample rate is still a
  // valid power of two; 1 and 2 return themselves.
  if (n < 3) return std::max(n, 1);
  int p = 1;
  while (p < n) p <<= 1;
  // Here p is the first power at or above n. For n = 1882, p is 2048: 166 away against 858 for
  // 1024, so 2048 wins. For n = 3 both are 1 away and the strict comparison picks 2.
  return std::abs(p - n) < std::abs(p / 2 - n) ? p : p / 2;
}

// Band limits are stored as log10 of the frequency, so v = 3 gives 1000 Hz. The clamp keeps the
// filter designs within 20 Hz to 20 kHz.
double FrequencyOf(double v) { return std::clamp(std::pow(10.0, v), 20.0, 20000.0); }
// Maps the same log10 value linearly to 0..1 over the three decades from 20 Hz to 20 kHz: the
// subtracted constant is log10(20) / 3, so 1000 Hz lands at about 0.566. This lets one limit
// parameter also serve the crossovers that do not split by frequency.
double PositionOf(double v) { return v / 3 - 0.4336766652213271; }
// Turns a limit into a level in decibels: the factor is 20 / ln 10, applied to the squared
// position. Position 1 gives 0 dB and 0.5 gives about -12 dB. The floor of 1e-4 stops the result
// at -80 dB, reached at position 0.01, and keeps the logarithm away from zero.
double ThresholdOf(double v) {
  const double p = PositionOf(v);
  return 8.685889638065037 * std::log(std::max(p * p, 9.999999747378752e-05));
}

// text followed by the decimal n, copied (never a reference to the temporary).
MStringT<60> Numbered(const char* text, int n) {
  std::string s = std::string(text) + std::to_string(n);
  return MStringT<60>(s.data());
}

std::string ToStd(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

}  // namespace

MAudioPluginMB::MAudioPluginMB(const MPluginCreateParams& params) : MAudioPlugin(params) {
  m_MeterChannelLimit = 2;
}

MAudioPluginMB::~MAudioPluginMB() {
  // The registered parameters include those of the bands, so the list is emptied while the bands
  // still exist; m_BandPlugins goes after it.
  ClearParameters();
  MEventTarget::Clear();
  try {
    // Destroying the bands runs their own destructors. The catches around it matter because an
    // exception leaving a destructor ends the process.
    m_BandPlugins.clear();
  } catch (const MException&) {
  } catch (const std::exception&) {
    MFATALEXCEPTION(MSystemExceptionText("MAudioPluginMB::~MAudioPluginMB"));
  }
}

// ---- Features and parameters ------------------------------------------------------------------

void MAudioPluginMB::InitializePluginFeatures() {
  m_Features.m_BandInstance = false;
  MAudioPlugin::InitializePluginFeatures();

  // The three gains share one range, -24 to 24 with 0 as the default. The short label is set after
  // SetD, which supplies the full name.
  auto gain = [](MParameterGainT<MValueGainCO>& p, const char* name, const char* id, const char* label,
                     const char* help) {
    SetRange(p, -24, 24, 0);
    p.SetD(nullptr, name, id, help);
    p.SetAlternativeNameOnly(label);
  };
  if (m_MBFeatures & kDryWet) {
    // With a separate dry control this one is called "Wet", but its ID remains "DryWet" in both
    // cases, so code that looks parameters up by ID need not care which features are on.
    SetRange(m_DryWet, 0, 1, 1);
    m_DryWet.SetD(nullptr, (m_MBFeatures & kDry) ? "Wet" : "Dry/Wet", "DryWet", "");
  }
  if (m_MBFeatures & kDry) {
    // As a band inside another plug-in the dry signal starts at 0; a stand-alone instance starts
    // at 1.
    const double fallback = IsSubPlugin() ? 0 : 1;
    SetRange(m_Dry, 0, 1, fallback);
    m_Dry.SetD(nullptr, "Dry", "DryWet2", "");
  }
  if (m_MBFeatures & kInputGain)
    gain(m_InputGain, "Input gain", "InputGain", "Input",
         "<name>Input gain</name> defines the power modification applied to the incoming signal, before it is split "
         "into bands.");
  if (m_MBFeatures & kOutputGain) {
    gain(m_OutputGain, "Output gain", "OutputGain", "Output",
         "<name>Output gain</name> defines the power modification applied to the output signal, right after it is "
         "summed from the bands.");
    m_OutputGain.m_RegistrationNumber = m_OutputGainVersion;
  }
  if (m_MBFeatures & kTempGain)
    gain(m_TempGain, "Temporary gain", "TempGain", "",
         "<name>Temp gain</name> defines a temporary power modification applied to the input signal and then "
         "reversed on the output. You can achieve the same effect by setting <reference>Input gain</reference> to a "
         "value <value>G</value> and <reference>Output gain</reference> to value <value>-G</value>.");

  // The crossover's parameters.
  m_CrossoverType.SetE(nullptr, "Crossover type", "~", "", MCrossoverType::kAnalog);
  m_CrossoverType.m_RegistrationNumber = 110000;
  // A change of type or analog mode rebuilds the crossover right away through
  // OnCrossoverTypeChange, because it can change the filter structure and the reported latency.
  m_CrossoverType.m_OnActualise.Add(this, &MAudioPluginMB::OnCrossoverTypeChange);
  m_OnSpectralWanted.Add(this, &MAudioPluginMB::OnSpectralWanted);
  m_CrossoverAnalogMode.SetE(nullptr, "Crossover analog mode", "~", "", MCrossoverGeneralizedType::Slope24);
  m_CrossoverAnalogMode.m_RegistrationNumber = 110000;
  m_CrossoverAnalogMode.m_OnActualise.Add(this, &MAudioPluginMB::OnCrossoverTypeChange);
  SetRange(m_CrossoverLevelSlope, 0, 1, 0.5);
  m_CrossoverLevelSlope.SetD(nullptr, "Level crossover slope", "CrossoverLevelSlope", "");
  m_CrossoverLevelSlope.SetAlternativeNameOnly("Level slope");
  m_CrossoverLevelSlope.m_RegistrationNumber = 92000;
  m_CrossoverLevelSlope.m_OnActualise.Add(this, &MAudioPluginMB::OnCrossoverLevelSlopeChange);
  SetRange(m_CrossoverLevelValue, 0, 1, 0);
  m_CrossoverLevelValue.SetD(nullptr, "Level crossover value", "CrossoverLevelValue", "");
  m_CrossoverLevelValue.SetAlternativeNameOnly("Level");
  m_CrossoverLevelValue.m_RegistrationNumber = 92000;
  // One row per crossover parameter that needs a label and a change handler. Spectral resolution
  // has a handler of its own since it sets the FFT size, and with it the latency.
  struct CrossoverEntry {
    MParameterDoubleBase* parameter;
    const char* label;
    void (MAudioPluginMB::*handler)(MOnNotifyParams&);
  };
  SetRange(m_CrossoverTone, -12, 12, 0);
  SetRange(m_CrossoverSmoothing, 0, 1, 0);
  SetRange(m_CrossoverTransientRelease, 0, 1, 0.05);
  SetRange(m_CrossoverTransientResolution, 0, 0.2, 0.05);
  SetRange(m_CrossoverSpectralResolution, 0, 1, 0.5);
  m_CrossoverTone.SetD(nullptr, "Crossover tone", "CSSlope", "");
  m_CrossoverSmoothing.SetD(nullptr, "Crossover smoothing", "CSSmoothing", "");
  m_CrossoverTransientRelease.SetD(nullptr, "Crossover transient release", "CSTransientRelease", "");
  m_CrossoverTransientResolution.SetD(nullptr, "Crossover transient resolution", "CSTransientResolution", "");
  m_CrossoverSpectralResolution.SetD(nullptr, "Crossover spectral resolution", "CSSpectralResolution", "");
  const CrossoverEntry crossover[] = {
      {&m_CrossoverTone, "Tone", &MAudioPluginMB::OnCrossoverChange},
      {&m_CrossoverSmoothing, "Smoothing", &MAudioPluginMB::OnCrossoverChange},
      {&m_CrossoverTransientRelease, "Transient release", &MAudioPluginMB::OnCrossoverChange},
      {&m_CrossoverTransientResolution, "Transient resolution", &MAudioPluginMB::OnCrossoverChange},
      {&m_CrossoverSpectralResolution, "Spectral resolution", &MAudioPluginMB::OnCrossoverAccuracyChange},
  };
  for (const CrossoverEntry& entry : crossover) {
    entry.parameter->SetAlternativeNameOnly(entry.label);
    entry.parameter->m_RegistrationNumber = 110000;
    entry.parameter->m_OnActualise.Add(this, entry.handler);
  }
  m_BandLink.SetB(nullptr, "Link", "~", "", 0, MParameterButtonType::kDefault, 0);

  // The band parameters: four per band instance, one limit per crossover point.
  const int bands = GetBandCount();
  // With fixed bands the band parameters are still created, because the code below reads them, but
  // they are not public and AddParameters leaves them out.
  const bool publish = !(m_MBFeatures & kFixedBands);
  // The loop only appends what is missing, so running it again neither duplicates parameters nor
  // adds their handlers twice. Names count from 1 and IDs from 0: the first gain is "Band gain 1"
  // with the ID "Gain0".
  while (static_cast<int>(m_BandGains.size()) < bands) {
    const int k = static_cast<int>(m_BandGains.size());
    auto g = std::make_unique<MParameterGainT<MValueGainCO>>();
    SetRange(*g, -24, 24, 0);
    g->SetD(nullptr, Numbered("Band gain ", k + 1), Numbered("Gain", k), "");
    g->SetFlag(MParameter::kPublic, publish);
    m_BandGains.push_back(std::move(g));
    auto p = std::make_unique<MParameterDoubleT<MValuePanorama, double>>();
    SetRange(*p, -1, 1, 0);
    p->SetD(nullptr, Numbered("Band panorama ", k + 1), Numbered("Pan", k), "");
    p->SetFlag(MParameter::kPublic, publish);
    m_BandPans.push_back(std::move(p));
    auto m = std::make_unique<MParameterBool>();
    m->SetB(nullptr, Numbered("Band mute ", k + 1), Numbered("Mute", k), "", 0, MParameterButtonType::kDefault, 0);
    m->SetFlag(MParameter::kPublic, false);
    m_BandMutes.push_back(std::move(m));
    auto b = std::make_unique<MParameterBool>();
    b->SetB(nullptr, Numbered("Band bypass ", k + 1), Numbered("Bypass", k), "", 0, MParameterButtonType::kDefault, 0);
    b->SetFlag(MParameter::kPublic, false);
    m_BandBypasses.push_back(std::move(b));
  }
  // There is one point between each pair of neighbouring bands, so 6 bands need 5 limits, and
  // limit i separates band i from band i + 1.
  while (static_cast<int>(m_BandLimits.size()) < bands - 1) {
    const int k = static_cast<int>(m_BandLimits.size());
    auto l = std::make_unique<MParameterTextByValueT<MValueFrequencyLog>>();
    l->SetD(nullptr, Numbered("Band limit ", k + 1), Numbered("Limit", k), "");
    l->SetFlag(MParameter::kPublic, publish);
    l->m_OnActualise.Add(this, &MAudioPluginMB::OnCrossoverChange);
    m_BandLimits.push_back(std::move(l));
  }

  // The parameters are registered by AddParameters in their fixed order, not through the
  // GUI list, so they are initialised without the plug-in and bound to it here.
  for (MParameter* p : std::initializer_list<MParameter*>{
           &m_DryWet, &m_Dry, &m_InputGain, &m_OutputGain, &m_TempGain, &m_CrossoverType, &m_CrossoverAnalogMode,
           &m_CrossoverLevelSlope, &m_CrossoverLevelValue, &m_CrossoverTone, &m_CrossoverSmoothing,
           &m_CrossoverTransientRelease, &m_CrossoverTransientResolution, &m_CrossoverSpectralResolution, &m_BandLink})
    p->m_Plugin = this;
  for (size_t i = 0; i < m_BandGains.size(); ++i)
    for (MParameter* p : std::initializer_list<MParameter*>{m_BandGains[i].get(), m_BandPans[i].get(),
                                                            m_BandMutes[i].get(), m_BandBypasses[i].get()})
      p->m_Plugin = this;
  for (auto& limit : m_BandLimits) limit->m_Plugin = this;

  // Fixed bands are all active and spread evenly on the logarithmic axis: with 4 bands the limits
  // lie 0.75, 1.5 and 2.25 decades above the lower end.
  if (m_MBFeatures & kFixedBands) {
    m_ActiveBandCount = bands;
    for (int k = 1; k < bands; ++k) SetValue(*m_BandLimits[k - 1], MValueFrequencyLog::kLog20 + 3.0 * k / bands);
  } else {
    // The reset argument has to be 0 here, as m_DefaultBandState is not filled until band 0 has
    // been prepared further down.
    CreateDefaultBands(m_DefaultBandCount, 0);
  }

  for (int i = 0; i < bands; ++i) {
    MAudioPlugin& band = GetBand(i);
    PrepareSubPlugin(band, 1);
    band.m_BandIndex = i;
  }
  if (bands > 0) {
    // The bands' side chain decides whether this plug-in needs a second input bus. Band 0 stands
    // for the rest, both here and as the source of the default state that CreateDefaultBands can
    // later load into any band.
    m_InputBusCount = std::max(m_InputBusCount, GetBand(0).m_InputBusCount);
    MXmlStore store(MXmlStore::kSave, &m_DefaultBandState);
    GetBand(0).Store(store);
  }
  // The analyser shows input and side chain separately when there is a side chain.
  m_CrossoverAnalyzer.m_ChannelMode =
      m_InputBusCount >= 2 ? MSpectralAnalyzerChannelMode::LeftAndRight : MSpectralAnalyzerChannelMode::Mix;
  // It is fed the crossover's input (and the side chain), so its stored source choice holds.
  using Analyzer = MSpectralAnalyzerAdvancedT<float, 1024>;
  m_CrossoverAnalyzer.m_Capabilities |= Analyzer::CapabilityInput;
  if (m_InputBusCount >= 2) m_CrossoverAnalyzer.m_Capabilities |= Analyzer::CapabilitySideChain;
}

// Activates count bands with default points and neutral gain, pan, mute and bypass. A non-zero
// reset also reloads each of those bands' sub-plug-in state. Bands from count upwards keep their
// settings.
void MAudioPluginMB::CreateDefaultBands(int count, char reset) {
  // The inner maximum keeps the upper bound from falling below 1 when there are no band plug-ins;
  // std::clamp requires ordered bounds. The result also picks a row of kDefaultPoints, which has
  // rows for 1 to 6 bands.
  count = std::clamp(count, 1, std::max(1, GetBandCount()));
  // Limits hold log10 values: for count = 3 the row is {200, 2000}, stored as about 2.301 and
  // 3.301. One band has no point, and its row of zeros is never passed to the logarithm.
  if (count > 1)
    for (int i = 0; i <= count - 2 && i < static_cast<int>(m_BandLimits.size()); ++i)
      SetValue(*m_BandLimits[static_cast<size_t>(i)], std::log10(kDefaultPoints[count - 1][i]));
  for (int i = 0; i < count && i < static_cast<int>(m_BandGains.size()); ++i) {
    SetValue(*m_BandGains[static_cast<size_t>(i)], 0);
    SetValue(*m_BandPans[static_cast<size_t>(i)], 0);
    SetSwitch(*m_BandMutes[static_cast<size_t>(i)], false);
    SetSwitch(*m_BandBypasses[static_cast<size_t>(i)], false);
    if (reset) {
      // Mode 0 reads the state that InitializePluginFeatures saved from band 0, so every band is
      // reset to the same content.
      MXmlStore store(0, &m_DefaultBandState);
      GetBand(i).Store(store);
    }
  }
  m_ActiveBandCount = count;
}

// The order of these calls fixes each parameter's index, which SendAutomation and IsParameterUsed
// work with. All bands are registered, whether active or not, so changing the active band count
// does not shift any index.
void MAudioPluginMB::AddParameters() {
  MAudioPluginBase::AddParameters();
  const MStringT<60> none;
  if (m_MBFeatures & kDryWet) AddParameter(m_DryWet, none);
  if (m_MBFeatures & kDry) AddParameter(m_Dry, none);
  if (m_MBFeatures & kInputGain) AddParameter(m_InputGain, none);
  if (m_MBFeatures & kOutputGain) AddParameter(m_OutputGain, none);
  if (m_MBFeatures & kTempGain) AddParameter(m_TempGain, none);
  for (MParameter* p : std::initializer_list<MParameter*>{
           &m_CrossoverType, &m_CrossoverAnalogMode, &m_CrossoverLevelSlope, &m_CrossoverLevelValue, &m_CrossoverTone,
           &m_CrossoverSmoothing, &m_CrossoverTransientRelease, &m_CrossoverTransientResolution,
           &m_CrossoverSpectralResolution})
    AddParameter(*p, none);
  const bool fixed = (m_MBFeatures & kFixedBands) != 0;
  // Pans sit either right after the limits or, with compatibility mode on and the new order not
  // requested, at the very end behind the subsystems. Moving them shifts the index of everything
  // registered in between.
  const bool pansFirst = m_NewParameterOrder || !AutomationCompatibilityMode.load(std::memory_order_relaxed);
  if (!fixed) {
    for (auto& g : m_BandGains) AddParameter(*g, none);
    for (auto& l : m_BandLimits) AddParameter(*l, none);
    if (pansFirst)
      for (auto& p : m_BandPans) AddParameter(*p, none);
    // Mute and bypass alternate per band: mute 1, bypass 1, mute 2, bypass 2 and so on. Two
    // separate loops would give other indices.
    for (size_t i = 0; i < m_BandMutes.size(); ++i) {
      AddParameter(*m_BandMutes[i], none);
      AddParameter(*m_BandBypasses[i], none);
    }
    // The prefixes "Band 1", "Band 2" and so on are what IsParameterUsed and SendAutomation parse
    // to find the band, so the three places must keep the same format.
    for (int i = 0; i < GetBandCount(); ++i) AddSubPluginParameters(GetBand(i), Numbered("Band ", i + 1), 0);
  }
  AddParameters_SubSystems();
  if (!fixed && !pansFirst)
    for (auto& p : m_BandPans) AddParameter(*p, none);
}

// Reports a band's parameter as unused while that band is inactive. An ID starting "Band 3" gives
// n = 3, which is used with 3 or more active bands and unused with 2. IDs without the prefix count
// as used.
bool MAudioPluginMB::IsParameterUsed(int index) {
  const MStringT<60> id = GetParameterID(index);
  const std::string text = ToStd(id);
  if (text.compare(0, 5, "Band ") != 0) return true;
  size_t i = 5;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // With no digits n stays 0, which counts as used. Reading stops once n has reached 1000000, so a
  // long run of digits cannot overflow it.
  long long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1000000) n = n * 10 + (text[i++] - '0');
  if (negative) n = -n;
  return m_ActiveBandCount >= n;
}

// Linking is on through the parameter, or for as long as the option key is held with the editor on
// display. Without a shared window the key is ignored.
bool MAudioPluginMB::IsLinkingActive() {
  if (m_BandLink.IsOn()) return true;
  const bool editorOpen = m_SharedWindow && m_SharedWindow->m_WindowDisplayed;
  return editorOpen && (EditorKeyState.load(std::memory_order_relaxed) & kOptionKey) != 0;
}

// Passes the change on as usual, then, if linking is active, copies the value to the same
// parameter of the other active bands.
void MAudioPluginMB::SendAutomation(int index, double value) {
  MAudioPlugin::SendAutomation(index, value);
  int32_t expected = 0;
  // Writing to the linked parameters may lead back into this method. The guard lets just one call
  // at a time do the copying; a nested or concurrent one ends after the base class's part, so
  // bands cannot trigger each other endlessly.
  if (!m_LinkGuard.compare_exchange_strong(expected, 1)) return;
  // Reopens the guard on every way out, including the early returns below and an exception;
  // otherwise linking would stay blocked for good.
  struct Release {
    std::atomic<int32_t>& guard;
    ~Release() { guard.store(0); }
  } release{m_LinkGuard};
  if (!IsLinkingActive()) return;
  std::string id = ToStd(GetParameterID(index));
  // The size is tested first so that id[5] exists. The band number is taken as a single digit, 1
  // to 9.
  if (id.size() < 6 || id.compare(0, 5, "Band ") != 0 || id[5] < '1' || id[5] > '9') return;
  const int b = id[5] - '1';
  if (b >= m_ActiveBandCount) return;
  for (int j = 0; j < m_ActiveBandCount; ++j) {
    if (j == b) continue;
    // Only the digit is replaced, so the rest of the ID selects the matching parameter. With 3
    // active bands a change on "Band 2" (b = 1) goes to the same IDs under "Band 1" and "Band 3".
    id[5] = static_cast<char>('1' + j);
    const int other = GetParameterByIDIfExists(MStringT<60>(id.data()));
    MAutomaton* entry = other >= 0 ? GetAutomaton(other) : nullptr;
    // An ID that another band does not have, or an entry without a parameter, is skipped and the
    // remaining bands still get the value.
    if (!entry || !entry->m_Parameter) continue;
    entry->m_Parameter->SetParameterEdited(value);
    entry->m_Parameter->NotifyChanged(1, 0, 1);
  }
}

void MAudioPluginMB::GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) {
  list.Add(this);
  // Inactive bands are listed too, after this plug-in itself.
  for (auto& band : m_BandPlugins) list.Add(band.get());
}

void MAudioPluginMB::DestroyPlugin() {
  MAudioPlugin::DestroyPlugin();
  for (auto& band : m_BandPlugins) band->DestroyPlugin();
}

// ---- Crossover -------------------------------------------------------------------------------------

uint32_t MAudioPluginMB::BandMaskOf(int band) const {
  static const uint32_t base = 0xFFFFFFFFu << std::min(31, static_cast<int>(m_BandPlugins.size()));
  // The bits of the other bands stay clear while those above the band range stay set: with a base
  // of 0xFFFFFFC0 for 6 bands, band 2 gets 0xFFFFFFC4.
  return base | (1u << band);
}

void MAudioPluginMB::OnCrossoverTypeChange(MOnNotifyParams&) {
  // The rebuild comes first because SetupAndUpdateLatency depends on the m_CrossoverLatency it
  // leaves behind.
  ReInitializeCrossover(0, 0);
  SetupAndUpdateLatency();
}

void MAudioPluginMB::OnCrossoverLevelSlopeChange(MOnNotifyParams&) {
  if (m_CrossoverTypeInUse != MCrossoverType::kLevel) m_CrossoverChangeRequest = true;
}

void MAudioPluginMB::OnCrossoverAccuracyChange(MOnNotifyParams&) {
  m_CrossoverChangeRequest = true;
  // A quarter of a second in samples, 12000 at 48 kHz. Each further change starts the count from
  // the full value again, so a dragged control does not use it up until it comes to rest.
  m_LatencyCountdown.store(static_cast<int>(std::lround(m_SampleRate * 0.25)));
}

// Keeps one filter state per channel. States that remain keep their content, so a rebuild with the
// same channel count neither allocates nor interrupts the sound.
void MAudioPluginMB::ResizeIIRStates(int channels) {
  while (static_cast<int>(m_IIRStates.size()) > channels) m_IIRStates.pop_back();
  while (static_cast<int>(m_IIRStates.size()) < channels)
    m_IIRStates.push_back(std::make_unique<MCrossoverGeneralized::StateOptimized<float>>());
}

void MAudioPluginMB::ReInitializeCrossover(char, char reset) {
  try {
    // The lock keeps a block from processing with a half-built crossover.
    MLockerT<1> locker(GetProcessingLock(), true, 1);
    // Cleared before the build, not after it: InitCrossover may raise the request again through
    // RequestSpectralSplit, and clearing it afterwards would lose that.
    m_CrossoverChangeRequest = false;
    int type = m_CrossoverType.m_Value.m_Storage.GetRaw();
    // A stored value outside the known types is brought to the nearest valid one before the cast
    // to the enum.
    type = std::clamp(type, 0, static_cast<int>(MCrossoverType::kSerial));
    InitCrossover(static_cast<MCrossoverType::Enum>(type), reset);
  } catch (const MException&) {
  } catch (const std::exception&) {
    MFATALEXCEPTION(MSystemExceptionText("MAudioPluginMB::ReInitializeCrossover"));
  }
}

// Builds the split for the current type and active bands. The caller holds the processing lock. A
// non-zero reset marks a set-up, where states are made and cleared; m_RebuildingInBlock marks a
// rebuild during audio, where the spectral splits are neither freed nor replaced here.
void MAudioPluginMB::InitCrossover(MCrossoverType::Enum type, char reset) {
  const int bands = m_ActiveBandCount;
  // States are counted over all input buses, so the side chain is split as well: 2 buses of 2
  // channels need 4.
  const int channels = std::max(1, m_InputBusCount) * std::max(1, m_ChannelsPerBus);
  int inUse = type;
  if (bands < 2) {
    // A lone band receives everything, so no mask bit is withheld from it.
    if (!m_BandPlugins.empty()) GetBand(0).m_BandMask = 0xFFFFFFFFu;
    // The "Analog" split's states stay, silenced, for when more bands come back inside a
    // block; set-up makes them.
    if (type == MCrossoverType::kAnalog) {
      if (reset) {
        ResizeIIRStates(channels);
        // No block splits before more bands come: their scratch for the longest block is
        // made here (as it is for a split that runs from the first block).
        for (auto& state : m_IIRStates) state->ReserveScratch(std::max(1, m_MaxBlockSize));
      }
      for (auto& state : m_IIRStates) state->Reset();
    } else {
      m_IIRStates.clear();
    }
    // So do the FIR splits' filters and states: a block brings them back by redesigning in
    // place.
    const int e = std::clamp(static_cast<int>(m_CrossoverAnalogMode.m_Value.m_Storage.GetRaw()), 0, 7);
    // The steep-slope test mirrors the switch further down: kAnalogLP with e of 0 or 1 runs as
    // kAnalog and needs no FIR filters.
    const bool fir = type == MCrossoverType::kLinearPhase || type == MCrossoverType::kHybrid ||
                     (type == MCrossoverType::kAnalogLP && e > 1);
    if (!fir) {
      m_FIRStates.clear();
    } else if (reset) {
      // A set-up with one band designs two at the first point, so that a block that adds
      // bands finds the filters and states made.
      const double frequency = FrequencyOf(m_BandLimits.empty() ? 3.0 : m_BandLimits[0]->GetEdited());
      DesignFIRSplit(type, e, 2, &frequency, channels, reset);
    }
    // A block keeps a spectral split for when more bands come back; it frees nothing.
    if (!m_RebuildingInBlock) m_SpectralCrossovers.clear();
    m_SpectralFFTSize = 0;
    m_CrossoverLatency = 0;
  } else {
    for (int i = 0; i < bands; ++i) GetBand(i).m_BandMask = BandMaskOf(i);
    for (int i = 0; i < bands - 1; ++i) m_Limits[i] = m_BandLimits[static_cast<size_t>(i)]->GetEdited();
    double positions[8];
    double thresholds[8];
    for (int i = 0; i < bands - 1; ++i) {
      positions[i] = PositionOf(m_Limits[i]);
      thresholds[i] = ThresholdOf(m_Limits[i]);
    }
    const double s = m_CrossoverLevelSlope.GetEdited();
    // The cube gives fine control at the narrow end: slope 0 gives 0.1, the default 0.5 gives 1.35
    // and 1 gives 10.1. OnSpectralWanted repeats this formula and has to stay in step with it.
    const double knee = 10 * s * s * s + 0.1;
    // This test and the one on kParallel below depend on the order of the enum. Types past kHybrid
    // use neither IIR nor FIR states, so a new type must be placed with both comparisons in mind.
    if (type > MCrossoverType::kHybrid) {
      m_IIRStates.clear();
      m_FIRStates.clear();
      if (type <= MCrossoverType::kParallel) {
        if (!m_RebuildingInBlock) m_SpectralCrossovers.clear();
        m_SpectralFFTSize = 0;
      }
      if (type == MCrossoverType::kParallel || type == MCrossoverType::kSerial) {
        m_CrossoverLatency = 0;
      } else if (type == MCrossoverType::kLevel) {
        // The level split compares in decibels and so takes the thresholds; the panorama and
        // mid/side splits take the 0..1 positions from the same limits.
        m_LevelCrossover.Initialize(bands, thresholds, knee);
        m_CrossoverLatency = 0;
      } else if (type == MCrossoverType::kPanorama || type == MCrossoverType::kMidSide) {
        m_CrossoverLatency = 0;
        m_PanoramaCrossover.Initialize(bands, positions, type == MCrossoverType::kMidSide);
      } else {
        MCrossoverSpectral::Settings settings;
        SpectralSettings(type, bands, thresholds, knee, settings);
        const size_t buses = static_cast<size_t>(std::max(1, m_InputBusCount));
        if (m_RebuildingInBlock) {
          // Inside a block the split only takes new thresholds, width, tilt and smoothing;
          // another layout comes from the main thread, and the block goes on with the split
          // it has until then.
          bool keeps = m_SpectralCrossovers.size() == buses;
          // The number of buses has to match as well as each layout. One mismatch is enough to
          // leave all the splits untouched, so the buses never run with different settings.
          for (size_t i = 0; keeps && i < buses; ++i) keeps = m_SpectralCrossovers[i]->KeepsLayout(settings);
          if (keeps) {
            for (auto& spectral : m_SpectralCrossovers) spectral->Retune(settings);
          } else {
            RequestSpectralSplit();
          }
        } else {
          while (m_SpectralCrossovers.size() > buses) m_SpectralCrossovers.pop_back();
          while (m_SpectralCrossovers.size() < buses) m_SpectralCrossovers.push_back(std::make_unique<MCrossoverSpectral>());
          for (auto& spectral : m_SpectralCrossovers) {
            MCrossoverSpectral::Settings copy = settings;
            spectral->Initialize(copy);
            spectral->ReserveBlock(std::max(1, static_cast<int>(m_MaxBlockSize)));
          }
        }
        // The list can still be empty when a block has switched to a spectral type and the first
        // split has not arrived. FFT size and latency then stay as they were.
        if (!m_SpectralCrossovers.empty()) {
          m_SpectralFFTSize = m_SpectralCrossovers[0]->GetFFTSize();
          m_CrossoverLatency = m_SpectralCrossovers[0]->GetLatency();
        }
      }
    } else {
      if (!m_RebuildingInBlock) m_SpectralCrossovers.clear();
      m_SpectralFFTSize = 0;
      const int e = std::clamp(static_cast<int>(m_CrossoverAnalogMode.m_Value.m_Storage.GetRaw()), 0, 7);
      int c = type;
      // The two lowest slopes of kAnalogLP are run by the plain IIR split, which adds no latency.
      if (c == MCrossoverType::kAnalogLP && e <= 1) c = MCrossoverType::kAnalog;
      double frequencies[8];
      for (int i = 0; i < bands - 1; ++i) frequencies[i] = FrequencyOf(m_Limits[i]);
      const auto slope = static_cast<MCrossoverGeneralizedType::Enum>(e);
      if (c == MCrossoverType::kAnalog) {
        m_CrossoverLatency = 0;
        m_IIRCrossover.Initialize(bands, frequencies, m_SampleRate, slope);
        ResizeIIRStates(channels);
        // The split's scratch for the longest block, made here as for one band: the first
        // block would otherwise size it on the audio thread.
        if (!m_RebuildingInBlock)
          for (auto& state : m_IIRStates) state->ReserveScratch(std::max(1, m_MaxBlockSize));
        if (reset)
          for (auto& state : m_IIRStates) state->Reset();
        m_FIRStates.clear();
      } else {
        DesignFIRSplit(c, e, bands, frequencies, channels, reset);
        // All bands must leave the split equally late, so filter 0's latency stands for the whole
        // set.
        m_CrossoverLatency = m_FIRCrossover->GetFilter(0).GetLatency();
      }
      inUse = c;
    }
  }
  // Records what really runs, which differs from the chosen type when kAnalogLP falls back to
  // kAnalog. Processing state, latency and tail go by this value.
  m_CrossoverTypeInUse = inUse;

  // Limits keep their log10 value whatever the type; only the unit they are shown in changes. Null
  // leaves the frequency types with the parameter's own display.
  MValue* display = nullptr;
  switch (type) {
    case MCrossoverType::kLevel:
    case MCrossoverType::kSpectrum: display = &m_LevelDisplay; break;
    case MCrossoverType::kPanorama: display = &m_PanoramaDisplay; break;
    case MCrossoverType::kMidSide:
    case MCrossoverType::kParallel:
    case MCrossoverType::kTonalTransient:
    case MCrossoverType::kSerial: display = &m_PercentDisplay; break;
    default: break;
  }
  // The proxies are touched only when the display changes. The extra flag lets the very first pass
  // through even if the wanted display is null and so equal to the initial pointer.
  if (!m_LimitDisplaySet || display != m_LimitDisplay) {
    for (auto& limit : m_BandLimits) limit->SetProxy(display);
    m_LimitDisplay = display;
    m_LimitDisplaySet = true;
  }
}

// Shared by the rebuild in a block and by OnSpectralWanted, so that a split built from the same
// parameter values passes the KeepsLayout test. The settings must be fresh, since the thresholds
// are appended to them.
void MAudioPluginMB::SpectralSettings(int type, int bands, const double* thresholds, double knee,
                                      MCrossoverSpectral::Settings& settings) const {
  const double r = m_CrossoverSpectralResolution.GetEdited();
  settings.mode = type - MCrossoverType::kSpectrum;
  settings.channelCount = std::max(1, m_MainChannels);
  settings.channelStride = std::max(1, m_ChannelsPerBus);
  // At 48 kHz the resolution 0, 0.5 and 1 gives 512, 2048 and 8192 points. Scaling by the sample
  // rate keeps the time span similar: 44.1 kHz at 0.5 gives 1882, rounded to 2048, and 96 kHz
  // gives 4096.
  settings.fftSize = NearestPowerOfTwo(
      static_cast<int>(std::lround(m_SampleRate / 48000 * std::ldexp(1.0, 9 + static_cast<int>(std::lround(4 * r))))));
  settings.bandCount = bands;
  settings.sampleRate = m_SampleRate;
  settings.overlap = 0.6 + 0.3 * r;
  for (int i = 0; i < bands - 1; ++i) settings.thresholds.Add(thresholds[i]);
  settings.width = knee;
  settings.tilt = m_CrossoverTone.GetEdited();
  const double m = m_CrossoverSmoothing.GetEdited();
  // Squared for finer control at low settings and tied to the FFT size: with 2048 points a
  // smoothing of 0.5 gives 128 and 1 gives 512, a quarter of the size.
  settings.smoothing = static_cast<int32_t>(std::lround(m * m * 0.25 * settings.fftSize));
  settings.transientLength = m_CrossoverTransientResolution.GetEdited();
  settings.transientRelease = m_CrossoverTransientRelease.GetEdited();
}

// Answers RequestSpectralSplit. The new split is built complete, on the side, and only then
// offered, so the running one goes on undisturbed and an exception halfway offers nothing.
void MAudioPluginMB::OnSpectralWanted(MOnNotifyParams&) {
  try {
    const int type = std::clamp(static_cast<int>(m_CrossoverType.m_Value.m_Storage.GetRaw()), 0,
                                static_cast<int>(MCrossoverType::kSerial));
    const int bands = std::clamp(static_cast<int>(m_ActiveBandCount), 1, 8);
    // The parameters are read anew here and may have changed since the request. If the type is no
    // longer spectral or a single band is left, no split is needed.
    if ((type != MCrossoverType::kSpectrum && type != MCrossoverType::kTonalTransient) || bands < 2 ||
        m_BandLimits.size() < static_cast<size_t>(bands - 1))
      return;
    double thresholds[8];
    for (int i = 0; i < bands - 1; ++i) thresholds[i] = ThresholdOf(m_BandLimits[static_cast<size_t>(i)]->GetEdited());
    const double s = m_CrossoverLevelSlope.GetEdited();
    MCrossoverSpectral::Settings settings;
    SpectralSettings(type, bands, thresholds, 10 * s * s * s + 0.1, settings);
    auto split = std::make_unique<SpectralSplit>();
    // One split per input bus, with its block scratch reserved now so that the audio thread need
    // not do it.
    for (int bus = 0; bus < std::max(1, static_cast<int>(m_InputBusCount)); ++bus) {
      split->crossovers.push_back(std::make_unique<MCrossoverSpectral>());
      MCrossoverSpectral::Settings copy = settings;
      split->crossovers.back()->Initialize(copy);
      split->crossovers.back()->ReserveBlock(std::max(1, static_cast<int>(m_MaxBlockSize)));
    }
    m_SpectralSlot.Offer(std::move(split));
  } catch (const MException&) {
  } catch (const std::exception&) {
    MFATALEXCEPTION(MSystemExceptionText("MAudioPluginMB::OnSpectralWanted"));
  }
}

void MAudioPluginMB::RequestSpectralSplit() {
  // Posted as an event because the split is built by allocating, which a block must not wait for.
  // Raising the change request as well makes a later rebuild check again, and ask again if no
  // fitting split has arrived.
  MEventGate::Post(m_OnSpectralWanted, MOnNotifyParams{nullptr, this, 0});
  m_CrossoverChangeRequest = true;
}

// Puts a waiting split into use by swapping, so nothing is allocated or freed at this point.
// Returns false, with nothing changed, when none is waiting.
bool MAudioPluginMB::TakeSpectralSplit() {
  if (!m_SpectralSlot.Take()) return false;
  // The slot's box keeps the split let go, which the main thread frees with it.
  if (SpectralSplit* split = m_SpectralSlot.Get()) std::swap(m_SpectralCrossovers, split->crossovers);
  // The next block's rebuild gives it the newest thresholds (or asks again).
  m_CrossoverChangeRequest = true;
  return true;
}

// Designs the FIR filters for c and brings the per-channel states in line with them. e matters for
// kAnalogLP alone.
void MAudioPluginMB::DesignFIRSplit(int c, int e, int bands, const double* frequencies, int channels, char reset) {
  if (!m_FIRCrossover) m_FIRCrossover = std::make_unique<MCrossoverFIRFFT<float>>();
  m_FIRCrossover->Reserve(GetBandCount());
  if (c == MCrossoverType::kAnalogLP) {
    // For this type the IIR crossover serves as the model the FIR filters are derived from, so it
    // has to be initialised first although its states are not used.
    m_IIRCrossover.Initialize(bands, frequencies, m_SampleRate, static_cast<MCrossoverGeneralizedType::Enum>(e));
    // Steeper slopes get longer filters: at 48 kHz e up to 4 gives 2048, 5 gives 4096 and 7 gives
    // 8192 (6 gives 6144, a tie that goes down to 4096).
    const int length =
        NearestPowerOfTwo(static_cast<int>(std::lround((std::max(e, 4) * 2048.0 - 6144) * m_SampleRate / 48000)));
    m_FIRCrossover->InitializeByCrossover(bands, m_IIRCrossover, length);
  } else {
    // The factor is 2048 / 48000, so the filter keeps its length in time: 2048 at 44.1 and 48 kHz,
    // 4096 at 96 kHz.
    const int length = NearestPowerOfTwo(static_cast<int>(std::lround(0.042666666666666665 * m_SampleRate)));
    m_FIRCrossover->Initialize(bands, frequencies, m_SampleRate, length, c == MCrossoverType::kHybrid);
  }
  m_IIRStates.clear();
  while (static_cast<int>(m_FIRStates.size()) > channels) m_FIRStates.pop_back();
  while (static_cast<int>(m_FIRStates.size()) < channels) m_FIRStates.emplace_back();
  // A state for every band the host can run, made at set-up: a band count changed
  // inside a block finds its states ready (those of bands out of use keep their
  // memory, which the kernels' length flushes).
  const int made = std::max(bands, GetBandCount());
  for (auto& list : m_FIRStates) {
    while (static_cast<int>(list.size()) > made) list.pop_back();
    while (static_cast<int>(list.size()) < made) list.push_back(std::make_unique<MFIRFFT<float>::StateFFT>());
    // This runs past the bands in use, so the crossover must already hold a filter for each index
    // below made.
    for (int b = 0; b < made; ++b) {
      if (reset) list[static_cast<size_t>(b)]->Reset();
      m_FIRCrossover->GetFilter(b).PrepareState(*list[static_cast<size_t>(b)], std::max(1, m_MaxBlockSize));
    }
  }
}

// Clears the memory of the split that is in use, going by m_CrossoverTypeInUse, not by the chosen
// type. Types without a case here are left alone.
void MAudioPluginMB::ResetCrossoverStates(bool prepare) {
  switch (m_CrossoverTypeInUse) {
    case MCrossoverType::kAnalog:
      for (auto& state : m_IIRStates) state->Reset();
      break;
    case MCrossoverType::kAnalogLP:
    case MCrossoverType::kLinearPhase:
    case MCrossoverType::kHybrid:
      for (auto& list : m_FIRStates)
        for (size_t b = 0; b < list.size(); ++b) {
          // Without prepare the FIR states are only restarted and keep their set-up; with it they
          // are reset, then prepared again for the longest block.
          if (!prepare) {
            list[b]->Restart();
            continue;
          }
          list[b]->Reset();
          if (m_FIRCrossover && static_cast<int>(b) < m_FIRCrossover->GetFilterCount())
            m_FIRCrossover->GetFilter(static_cast<int>(b)).PrepareState(*list[b], std::max(1, m_MaxBlockSize));
        }
      break;
    case MCrossoverType::kPanorama:
      m_PanoramaCrossover.Initialize(m_PanoramaCrossover.GetBandCount(), m_Limits, 0);
      break;
    case MCrossoverType::kSpectrum:
    case MCrossoverType::kTonalTransient:
      for (auto& spectral : m_SpectralCrossovers) spectral->ResetCrossover();
      break;
    default: break;
  }
}

// ---- Latency alignment ------------------------------------------------------------------------------

int MAudioPluginMB::DelayOf(const DelayLines& lines, int used, int band) {
  if (band < 0 || band >= used || band >= static_cast<int>(lines.size()) || lines[static_cast<size_t>(band)].empty())
    return -1;
  return lines[static_cast<size_t>(band)][0]->GetRequestedCount();
}

void MAudioPluginMB::ReserveDelayLines(DelayLines& lines) {
  // One line per channel and bus, so 2 buses of 2 channels need 4 for each band, active or not.
  const size_t perBand = static_cast<size_t>(std::max(1, m_InputBusCount) * std::max(1, m_MainChannels));
  lines.resize(m_BandPlugins.size());
  for (auto& band : lines) {
    while (band.size() > perBand) band.pop_back();
    while (band.size() < perBand) band.push_back(std::make_unique<MEchotrail<float>>());
  }
}

void MAudioPluginMB::InitMultiBandLatencyCompensation() {
  try {
    if (!(m_MBFeatures & kLatencyAlignment)) return;
    const int bands = std::min(m_ActiveBandCount, GetBandCount());
    int latency[8] = {};
    int lo = 0;
    int hi = 0;
    for (int b = 0; b < bands; ++b) {
      // A bypassed band counts as having no latency, so toggling a bypass changes the alignment of
      // all the others.
      latency[b] = m_BandBypasses[static_cast<size_t>(b)]->IsOn() ? 0 : GetBand(b).GetFull_Latency();
      lo = b == 0 ? latency[b] : std::min(lo, latency[b]);
      hi = b == 0 ? latency[b] : std::max(hi, latency[b]);
    }
    const bool dry = (m_MBFeatures & kDryWet) != 0;
    // A single band has nothing to be aligned with, but its dry signal still needs a delay if the
    // band has latency.
    if (bands <= 1) {
      m_BandDelayBands = 0;
      m_DryDelayBands = dry && bands == 1 && latency[0] != 0 ? 1 : 0;
    } else {
      // Equal latencies need no band lines, whereas the dry lines are needed as soon as one band
      // has latency. With 64 in every band the band lines are off and the dry lines all get 64.
      m_BandDelayBands = lo == hi ? 0 : bands;
      m_DryDelayBands = dry && (lo != 0 || hi != 0) ? bands : 0;
    }
    for (int b = 0; b < m_BandDelayBands && b < static_cast<int>(m_BandDelays.size()); ++b)
      for (auto& line : m_BandDelays[static_cast<size_t>(b)]) line->SetCount(hi - latency[b]);
    for (int b = 0; b < m_DryDelayBands && b < static_cast<int>(m_DryDelays.size()); ++b)
      for (auto& line : m_DryDelays[static_cast<size_t>(b)]) line->SetCount(latency[b]);
  } catch (const MException&) {
  } catch (const std::exception&) {
    MFATALEXCEPTION(MSystemExceptionText("MAudioPluginMB::InitMultiBandLatencyCompensation"));
  }
}

// ---- Set-up and reports ------------------------------------------------------------------------------

void MAudioPluginMB::Setup_Locked() {
  try {
    MAudioPlugin::Setup_Locked();
    m_SideChainInUse = false;
    // The bands are set up before UpdateMaxBlockSize, which takes their block limits into account;
    // all buffer sizes below depend on its result.
    for (auto& band : m_BandPlugins) SetupSubPlugin(*band, 1);
    UpdateMaxBlockSize();
    // Chains for the most bands, so that a band count or point change rebuilt inside a block
    // allocates nothing.
    m_IIRCrossover.Reserve(GetBandCount());
    const int samples = m_MaxBlockSize * std::max(1, m_AppliedOversamplingFactor);
    // Room for one buffer per channel of every input bus and two for every output bus. With one
    // bus each way and 2 channels that is (1 + 2) * 2 = 6 buffers.
    const int chunks = std::max(1, (m_InputBusCount + 2 * m_OutputBusCount) * m_MainChannels);
    m_BlockScratch.Reserve(static_cast<int>(sizeof(float)) * samples * chunks, 1);
    m_BandScratch.Reserve(static_cast<int>(sizeof(float)) * samples, 2);
    // No block runs: a split still waiting from before the set-up goes.
    m_SpectralSlot.Clear();
    ReInitializeCrossover(0, 1);
    // The delay lines are made here, so the audio thread's re-alignment only sets lengths.
    ReserveDelayLines(m_BandDelays);
    ReserveDelayLines(m_DryDelays);
    // Runs after the bands' set-up, which settles their latencies, and after the lines exist to
    // take the counts.
    InitMultiBandLatencyCompensation();
    for (DelayLines* lines : {&m_BandDelays, &m_DryDelays})
      for (auto& band : *lines)
        for (auto& line : band) {
          const int n = line->GetRequestedCount();
          // The line is cleared only when its count changes, so going to n + 2 and back to n
          // forces it to be emptied with its delay unchanged.
          line->SetCountZeroIfChanged(n + 2);
          line->SetCountZeroIfChanged(n);
        }
    m_CrossoverAnalyzer.m_SettingsLock = &GetProcessingLock();
    m_CrossoverAnalyzer.Initialize(m_SampleRate, 0);
    ResetCrossoverStates();
    PrepareLeanBands();
  } catch (const MException&) {
  } catch (const std::exception&) {
    MFATALEXCEPTION(MSystemExceptionText("MAudioPluginMB::Setup_Locked"));
  }
}

void MAudioPluginMB::SetupGUI() {
  try {
    MAudioPlugin::SetupGUI();
  } catch (const MException&) {
  } catch (const std::exception&) {
    MFATALEXCEPTION(MSystemExceptionText("MAudioPluginMB::SetupGUI"));
  }
}

// Serial bands follow one another, so their latencies add up; otherwise they run side by side and
// the slowest decides. Bands with 0, 100 and 64 give 164 in series and 100 in parallel, plus the
// crossover's own latency.
int MAudioPluginMB::GetLatency() {
  const bool serial = m_CrossoverTypeInUse == MCrossoverType::kSerial;
  int total = 0;
  for (int b = 0; b < m_ActiveBandCount && b < GetBandCount(); ++b) {
    const int l = GetBand(b).GetLatency();
    total = serial ? total + l : std::max(total, l);
  }
  return total + m_CrossoverLatency;
}

// Combines the bands by the same rule as GetLatency, so the detection also waits for signal still
// inside the crossover.
int MAudioPluginMB::GetSilenceDetectionSamples() {
  const bool serial = m_CrossoverTypeInUse == MCrossoverType::kSerial;
  int total = 0;
  for (int b = 0; b < m_ActiveBandCount && b < GetBandCount(); ++b) {
    const int l = GetBand(b).GetSilenceDetectionSamples();
    total = serial ? total + l : std::max(total, l);
  }
  return total + m_CrossoverLatency;
}

int MAudioPluginMB::GetTailSamples() {
  const bool serial = m_CrossoverTypeInUse == MCrossoverType::kSerial;
  int total = 0;
  for (int b = 0; b < m_ActiveBandCount && b < GetBandCount(); ++b) {
    const int t = GetBand(b).GetTailSamples();
    // A negative tail from one active band settles the answer, since no finite sum or maximum
    // could represent it.
    if (t < 0) return -1;
    total = serial ? total + t : std::max(total, t);
  }
  // One band is not split, so no filter rings on after it. With more, the IIR split adds a fixed
  // 4096 samples and the FIR and spectral ones twice their latency: 1024 adds 2048.
  if (m_ActiveBandCount < 2) return total;
  switch (m_CrossoverTypeInUse) {
    case MCrossoverType::kAnalog: return total + 4096;
    case MCrossoverType::kAnalogLP:
    case MCrossoverType::kLinearPhase:
    case MCrossoverType::kHybrid:
    case MCrossoverType::kSpectrum:
    case MCrossoverType::kTonalTransient: return total + 2 * m_CrossoverLatency;
    default: return total;
  }
}

void MAudioPluginMB::PerformDetectSleepOnSilenceAvailable() {
  MAudioPlugin::PerformDetectSleepOnSilenceAvailable();
  if (!m_Features.m_SleepOnSilence) return;
  for (int b = 0; b < m_ActiveBandCount && b < GetBandCount(); ++b) {
    MAudioPlugin& band = GetBand(b);
    band.PerformDetectSleepOnSilenceAvailable();
    // The plug-in may sleep only if each active band may, so the first refusal is final and the
    // rest need not be asked.
    if (!band.m_Features.m_SleepOnSilence) {
      MRelaxedStore(m_Features.m_SleepOnSilence, false);
      return;
    }
  }
}

void MAudioPluginMB::UpdateMaxBlockSize() {
  MAudioPlugin::UpdateMaxBlockSize();
  // Every active band has to be able to take a whole block, so the smallest limit wins: 1024 here
  // and 256 in one band gives 256. The floor of 1 below keeps the buffer sizes positive.
  for (int b = 0; b < m_ActiveBandCount && b < GetBandCount(); ++b)
    m_MaxBlockSize = std::min(m_MaxBlockSize, GetBand(b).m_MaxBlockSize);
  m_MaxBlockSize = std::max(1, m_MaxBlockSize);
}

void MAudioPluginMB::PreProcessAudioInitial(int samples) {
  MAudioPlugin::PreProcessAudioInitial(samples);
  // Repeated here so that a changed bypass or band latency is taken up without a new set-up.
  InitMultiBandLatencyCompensation();
  bool sideChain = false;
  // The side chain counts as used if an enabled LFO listens to it or an active band has more than
  // one input bus. The search stops at the first hit, and with a single bus the answer is always
  // no.
  if (m_InputBusCount >= 2) {
    if (m_LFOsTakeInput)
      for (int i = 0; i < m_LFOs.GetCount() && !sideChain; ++i)
        sideChain = m_LFOs[i]->m_Enabled.IsOn() && m_LFOs[i]->m_SideChain.IsOn();
    for (int b = 0; b < m_ActiveBandCount && b < GetBandCount() && !sideChain; ++b)
      sideChain = GetBand(b).m_InputBusCount > 1;
  }
  m_SideChainInUse = sideChain;
}

float MAudioPluginMB::GetMeterInputGain() {
  if (!(m_MBFeatures & kInputGain)) return 1.0f;
  // Converts decibels to a linear factor, the constant being ln 10 / 20: 0 dB gives 1, 6 dB about
  // 2 and -24 dB about 0.063.
  return static_cast<float>(std::exp(m_InputGain.GetEdited() * 0.11512925464970228));
}

float MAudioPluginMB::GetMeterOutputGain() {
  // The output gain is multiplied onto the existing meter factor, so without the gain feature that
  // factor is returned alone.
  float factor = m_OutputMeterFactor;
  if (m_MBFeatures & kOutputGain) factor *= static_cast<float>(std::exp(m_OutputGain.GetEdited() * 0.11512925464970228));
  return factor;
}
