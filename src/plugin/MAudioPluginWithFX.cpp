/*
 * A host plug-in keeps an ordered list of slots, each owning one module, and turns many engine
 * hooks into a call on the engine plus the same call on the modules in list order. Block peaks
 * reach a slot as buffers or ready measured, and both routes end in UpdateMeters, which feeds a
 * level meter and a dB meter and reuses earlier logarithms where it can. Gain and detector reports
 * travel the other way: a module reports to the host, which finds the slot by the index that
 * Setup_Locked gave the module, so set-up has to come before reports can land. On teardown the
 * registry goes before the slots whose parameters it refers to.
 */
#include "plugin/MAudioPluginWithFX.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/kernels/MArrayKernels.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringAndHash.h"
#include "platform/accelerate/vDSP.h"

namespace {

// A dB meter's range and starting value go in before SetD, which takes the default as the
// processing value.
void SetDecibelMeter(MParameterGainT<MValueGainCO>& meter, double minimum, double value) {
  meter.m_Value.m_Minimum = minimum;
  // The top is 0 dB for each dB meter and only the bottom varies. The peak meters start at their
  // bottom, -80, while gain reduction starts at 0, its top, which stands for no reduction.
  meter.m_Value.m_Maximum = 0;
  meter.m_Value.m_Default = value;
  meter.m_Value.m_Storage.SetQuietly(value);
  meter.m_Value.OnRangeChanged();
}

// A level meter starts silent (the value type's own default is full scale).
void SetLevelMeter(MParameterVolumeSqrT<MValueVolumeSqr>& meter) {
  meter.m_Value.m_Default = 0;
  meter.m_Value.m_Storage.SetQuietly(0);
}

// The largest magnitude over the non-null channels of buffers; 0 for fewer than one sample.
float PeakOf(float** buffers, int samples, int channels) {
  float peak = 0;
  if (samples < 1) return peak;
  for (int c = 0; c < channels; ++c) {
    // A null channel is passed over here because not every caller checks: ProcessMeters turns away
    // a null first channel, but a level detector report comes straight in.
    if (!buffers[c]) continue;
    peak = std::max(peak, MArray_MaxAbs_FloatPtr(buffers[c], samples));
  }
  return peak;
}

// This is 20 / ln(10), so a natural logarithm times it gives dB: a peak of 0.5 has ln -0.6931,
// which becomes about -6.02 dB.
constexpr double kDecibelsPerNeper = 8.685889638065037;

// The last two peaks the slot meters of this thread took to dB, the newer first: a
// module's input meter mostly reads the peak the module before it took at its output, or
// the one the module before it read at its input (modules side by side on one lane), which
// then need no second logarithm (the same bits as the call). They start as a quiet NaN,
// whose level is a NaN too.
struct PeakDecibels {
  // Entries of zero would be wrong here: a silent peak has the bits 0 and would match at once,
  // reading 0 dB instead of -200.
  uint32_t m_Bits[2] = {0x7FC00000u, 0x7FC00000u};
  double m_Decibels[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
};
// Each thread has its own pair, so no lock or atomic is needed, and constinit guarantees a
// constant initial value, which spares the audio thread any set-up at run time.
constinit thread_local PeakDecibels tPeakDecibels;

// A peak's level in dB: the logarithm of the peak, no lower than 1e-10 (-200 dB).
double DecibelsOfPeak(float peak, uint32_t bits) {
  PeakDecibels& kept = tPeakDecibels;
  // Bits are compared rather than floats, since a NaN never equals itself and would miss each
  // time. A hit in the older entry does not move it forward: after peaks A, B, A the pair is still
  // B, A, and a new peak C then pushes A out.
  if (bits == kept.m_Bits[0]) return kept.m_Decibels[0];
  if (bits == kept.m_Bits[1]) return kept.m_Decibels[1];
  const double floor = static_cast<double>(1e-10f);
  // The order of the arguments to std::max matters: it returns the first one when the comparison
  // is false, so a NaN peak stays NaN and agrees with the starting entries. With the arguments
  // swapped it would come out as -200 dB.
  const double decibels = std::log(std::max(static_cast<double>(peak), floor)) * kDecibelsPerNeper;
  // The newer entry has to move down before it is overwritten, or both entries would hold the same
  // peak.
  kept.m_Bits[1] = kept.m_Bits[0];
  kept.m_Decibels[1] = kept.m_Decibels[0];
  kept.m_Bits[0] = bits;
  kept.m_Decibels[0] = decibels;
  return decibels;
}

}  // namespace

// ---- Slots -------------------------------------------------------------------------------------

MAudioPluginWithFX::MSubPlugin::MSubPlugin(MAudioPluginWithFX& owner, MStringT<60> id, MStringT<60> fullName,
                                           MStringT<60> name, FactoryFunction factory, char append) {
  m_Enabled.m_Storage.SetQuietly(1);
  m_Enabled.m_Default = 1;
  try {
    Create(owner, id, fullName, name, factory, append);
  } catch (...) {
    // A constructor that throws never gets its destructor run, so a module already stored in the
    // slot must be destroyed here before the exception goes on.
    DestroyModule();
    throw;
  }
}

MAudioPluginWithFX::MSubPlugin::~MSubPlugin() {
  DestroyModule();
  // The handlers on the module's events went with it; the rest go with MEventTarget.
}

void MAudioPluginWithFX::MSubPlugin::DestroyModule() {
  if (!m_Plugin) return;
  MAudioPlugin* plugin = m_Plugin;
  // The pointer is cleared before DestroyPlugin runs, so a nested or repeated call returns at the
  // check above and the module is deleted once.
  m_Plugin = nullptr;
  plugin->DestroyPlugin();
  delete plugin;
}

void MAudioPluginWithFX::MSubPlugin::Create(MAudioPluginWithFX& owner, MStringT<60> id, MStringT<60> fullName,
                                            MStringT<60> name, FactoryFunction factory, char append) {
  m_Owner = &owner;
  m_ID = id;
  m_FullName = fullName;
  m_Name = name;
  m_Renamed = 0;
  // Modules are made under their host's identity.
  MPluginCreateParams params = owner.GetCreateParams();
  // The factory runs before the module held so far is destroyed, so if it throws, the slot still
  // holds that earlier module.
  MAudioPlugin& plugin = factory(params);
  DestroyModule();
  // From here on the slot owns the new module. The later steps can throw, and it is this pointer
  // that lets the constructor's handler destroy it.
  m_Plugin = &plugin;
  owner.PrepareSubPlugin(plugin, owner.HasSubPluginOption(kForwardSubPluginLatency));

  for (auto* level : {&m_MeterIn, &m_MeterOut, &m_MeterLevelDetector}) SetLevelMeter(*level);
  m_MeterIn.SetD(nullptr, "Meters - In", "~", "");
  SetDecibelMeter(m_MeterInDB, -80, -80);
  m_MeterInDB.SetD(nullptr, "Meters - In dB", "~", "");
  m_MeterOut.SetD(nullptr, "Meters - Out", "~", "");
  SetDecibelMeter(m_MeterOutDB, -80, -80);
  m_MeterOutDB.SetD(nullptr, "Meters - Out dB", "~", "");
  SetDecibelMeter(m_MeterGainReduction, -40, 0);
  m_MeterGainReduction.SetD(nullptr, "Meters - Gain reduction", "~", "");
  m_MeterLevelDetector.SetD(nullptr, "Meters - Level detector", "~", "");
  plugin.m_OnRename.Add(this, &MSubPlugin::OnRenameHandler);
  // Appended last, so a slot that failed to build is never left in the owner's list.
  if (append) owner.m_SubPlugins.Add(this);
}

void MAudioPluginWithFX::MSubPlugin::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (m_Renamed) item.SetAttribute("Renamed", MVariant(static_cast<int8_t>(m_Renamed)));
  } else {
    // GetAttribute is given no name and reads what HasAttribute has just found, so the check has
    // to come directly before it.
    m_Renamed = item.HasAttribute("Renamed") ? static_cast<uint8_t>(item.GetAttribute().GetInt8()) : 0;
  }
  MXmlItem* settings = item.GetSubItem("PluginSettings");
  // The guard is declared before child and is therefore destroyed after it: the emptiness test
  // sees everything the module wrote, and the item is not deleted while child still refers to it.
  // Being a destructor, it also runs when the module's store throws, and it works on loading as
  // well as on saving.
  struct DropEmpty {
    MXmlItem* settings;
    ~DropEmpty() {
      if (settings->GetAttributeCount() == 0 && settings->GetSubItemCount() == 0) settings->Delete();
    }
  } dropEmpty{settings};
  MXmlStore child(store, settings);
  m_Plugin->StoreAndUpdateSubPlugin(child);
}

void MAudioPluginWithFX::MSubPlugin::Setup() { m_Owner->SetupSubPlugin(*m_Plugin, 1); }

void MAudioPluginWithFX::MSubPlugin::AddParameters(MAudioPluginWithFX& host, const MStringT<60>& prefix) {
  // This check covers the gain reduction and level detector meters too, so a module with those
  // features registers none of them while the option is off. The option is read only at
  // registration, so switching it later takes a new registration to show.
  if (!m_Owner->HasSubPluginOption(kSlotMeters)) return;
  host.AddParameter(m_MeterIn, prefix);
  host.AddParameter(m_MeterInDB, prefix);
  host.AddParameter(m_MeterOut, prefix);
  host.AddParameter(m_MeterOutDB, prefix);
  if (m_Plugin->m_Features.m_GainReport1) host.AddParameter(m_MeterGainReduction, prefix);
  if (m_Plugin->m_Features.m_GainReport2) host.AddParameter(m_MeterLevelDetector, prefix);
}

void MAudioPluginWithFX::MSubPlugin::OnRename() {
  m_Renamed = 1;
  m_Owner->InvalidateEditor();
}

void MAudioPluginWithFX::MSubPlugin::ProcessMetersSrc(float** buffers, int samples, int channels) {
  ProcessMeters(buffers, samples, channels, m_MeterIn, m_MeterInDB);
}

void MAudioPluginWithFX::MSubPlugin::ProcessMetersDst(float** buffers, int samples, int channels) {
  ProcessMeters(buffers, samples, channels, m_MeterOut, m_MeterOutDB);
}

void MAudioPluginWithFX::MSubPlugin::ProcessMeters(float** buffers, int samples, int channels,
                                                   MParameterVolumeSqrT<MValueVolumeSqr>& level,
                                                   MParameterGainT<MValueGainCO>& db) {
  // The first entry is read whatever channels says, so a non-null array must hold at least one
  // pointer even for zero channels.
  if (!buffers || !m_Owner->HasSubPluginOption(kSlotMeters) || !buffers[0]) return;
  UpdateMeters(PeakOf(buffers, samples, channels), samples, level, db);
}

void MAudioPluginWithFX::MSubPlugin::ProcessMetersDstPeak(float peak, int samples) {
  if (m_Owner->HasSubPluginOption(kSlotMeters)) UpdateMeters(peak, samples, m_MeterOut, m_MeterOutDB);
}

void MAudioPluginWithFX::MSubPlugin::ProcessMetersSrcPeak(float peak, int samples) {
  if (m_Owner->HasSubPluginOption(kSlotMeters)) UpdateMeters(peak, samples, m_MeterIn, m_MeterInDB);
}

void MAudioPluginWithFX::MSubPlugin::UpdateMeters(float peak, int samples, MParameterVolumeSqrT<MValueVolumeSqr>& level,
                                                  MParameterGainT<MValueGainCO>& db) {
  // The level meter takes the square root of the peak, which spreads out quiet signals: a peak of
  // 0.25 is shown as 0.5, while its dB meter gets about -12.04. The lower bound of 0 keeps a
  // negative peak out of the root.
  m_Plugin->UpdateMeterParameter(level, std::sqrt(std::max(static_cast<double>(peak), 0.0)), samples);
  // A block of the same peak as the last (a steady or a silent input) takes the same level
  // in dB again.
  const int which = &db == &m_MeterInDB ? 0 : 1;
  const uint32_t bits = std::bit_cast<uint32_t>(peak);
  double decibels;
  // The level is looked up in two stages before a logarithm is taken: this meter's own last peak,
  // then the thread's pair in DecibelsOfPeak. For silence the first block computes -200 dB, and
  // each following silent block finds the same bits here.
  if (bits == m_LastPeakBits[which]) {
    decibels = m_LastPeakDecibels[which];
  } else {
    decibels = DecibelsOfPeak(peak, bits);
    m_LastPeakBits[which] = bits;
    m_LastPeakDecibels[which] = decibels;
  }
  // The meter is updated even when the level was reused, because the update is also given the
  // block's length and so hears of each block.
  m_Plugin->UpdateMeterParameter(db, decibels, samples);
}

// ---- Host ----------------------------------------------------------------------------------------

MAudioPluginWithFX::MAudioPluginWithFX(const MPluginCreateParams& params) : MAudioPlugin(params) {}

MAudioPluginWithFX::~MAudioPluginWithFX() {
  // The registry's entries listen to the slots' parameters: they go first.
  ClearParameters();
  // After a regular DestroyPlugin the list is already empty and this does nothing; it matters for
  // a host destroyed without that call.
  DeleteSubPlugins();
}

void MAudioPluginWithFX::DeleteSubPlugins() {
  // Each slot leaves the list before it is deleted, so nothing a module's DestroyPlugin
  // reaches finds a half-deleted slot.
  while (m_SubPlugins.GetCount() > 0) {
    MSubPlugin* slot = m_SubPlugins[0];
    m_SubPlugins.Delete(0, 1);
    delete slot;
  }
  m_SubPlugins.Clear();
}

MStringT<60> MAudioPluginWithFX::GetUniqueSubPluginFullName(MStringT<60> base) const {
  // Counting restarts at 1 on each call, so gaps are filled: with "Delay 1" and "Delay 3" in the
  // list, the next name is "Delay 2". Only slots already in the list are compared, so one built
  // without append does not reserve its name.
  for (long long n = 1;; ++n) {
    MStringT<60> number;
    number.InitializeInt(n, 10, 0, ' ');
    MStringT<60> candidate = base;
    candidate << " " << number;
    bool used = false;
    for (int i = 0; i < m_SubPlugins.GetCount() && !used; ++i)
      used = MStringT<60>::CompareStrings(candidate, 0, m_SubPlugins[i]->m_FullName, 0, 2147483647) == 0;
    if (!used) return candidate;
  }
}

bool MAudioPluginWithFX::IsRegistryRebuiltByHostLoad(MAudioPlugin& plugin) {
  auto* host = dynamic_cast<MAudioPluginWithFX*>(plugin.m_Parent);
  // A plug-in without a parent also ends here, as dynamic_cast of a null pointer gives null.
  if (!host || host->m_RegistryRebuildPending <= 0) return false;
  // A module host's registration also takes its own slots' parameters out of the published
  // set, which the outer rebuild then finds: it keeps its place in the order of builds.
  if (dynamic_cast<MAudioPluginWithFX*>(&plugin)) return false;
  // The rebuild reaches the slots' modules (AddParameters), not plug-ins the host keeps
  // otherwise.
  for (int i = 0; i < host->m_SubPlugins.GetCount(); ++i)
    if (host->m_SubPlugins[i]->m_Plugin == &plugin) return true;
  return false;
}

MAudioPluginWithFX::MSubPlugin* MAudioPluginWithFX::FindReportingSlot(MAudioPlugin& reporter) const {
  const int index = reporter.m_IndexInOwner;
  if (index < 0 || index >= m_SubPlugins.GetCount()) return nullptr;
  MSubPlugin* slot = m_SubPlugins[index];
  // The index alone is not proof: it dates from the last Setup_Locked, and the list may have
  // shifted since. If slot 0 has gone, the module with index 1 now sits at 0, and this comparison
  // yields null rather than another module's slot.
  return slot->m_Plugin == &reporter ? slot : nullptr;
}

void MAudioPluginWithFX::DestroyPlugin() {
  MAudioPlugin::DestroyPlugin();
  DeleteSubPlugins();
}

void MAudioPluginWithFX::LoadUpdate() {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->LoadUpdate();
  MAudioPlugin::LoadUpdate();
}

void MAudioPluginWithFX::LoadUpdateGUI() {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->LoadUpdateGUI();
  MAudioPlugin::LoadUpdateGUI();
}

void MAudioPluginWithFX::Setup_Locked() {
  MAudioPlugin::Setup_Locked();
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    // The index is set before the slot's Setup so that FindReportingSlot can already match a
    // report the module makes during its set-up. It is renewed for each slot on every run, which
    // brings indices back in line after the list has changed.
    m_SubPlugins[i]->m_Plugin->m_IndexInOwner = i;
    m_SubPlugins[i]->Setup();
  }
  Setup_AfterSubPlugins();
}

void MAudioPluginWithFX::ProcessUpdate() {
  // One guard surrounds the whole sequence, so an exception from the engine skips all modules, and
  // one from a module skips those after it.
  MEntryGuard("MAudioPluginWithFX::ProcessUpdate", [&] {
    MAudioPlugin::ProcessUpdate();
    for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->ProcessUpdate();
  });
}

void MAudioPluginWithFX::DestroyVoices() {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->DestroyVoices();
  MAudioPlugin::DestroyVoices();
}

bool MAudioPluginWithFX::UpdateParameterSet() {
  bool changed = MAudioPlugin::UpdateParameterSet();
  // The module's call stands to the left of || on purpose: the other way round, the first true
  // would short-circuit and the remaining modules would never be updated.
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) changed = m_SubPlugins[i]->m_Plugin->UpdateParameterSet() || changed;
  return changed;
}

void MAudioPluginWithFX::AddParameters() {
  MAudioPlugin::AddParameters();
  const char unpublish = HasSubPluginOption(kPrivateSubPluginParameters) ? 1 : 0;
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    MSubPlugin& slot = *m_SubPlugins[i];
    // The slot's own parameters go in ahead of its module's, both under the same full name, so
    // this order decides their order in the registry.
    slot.AddParameters(*this, slot.m_FullName);
    AddSubPluginParameters(*slot.m_Plugin, slot.m_FullName, unpublish);
  }
}

bool MAudioPluginWithFX::IsParameterAttached(MParameter& parameter) {
  if (MAudioPlugin::IsParameterAttached(parameter)) return true;
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i)
    if (m_SubPlugins[i]->m_Plugin->IsParameterAttached(parameter)) return true;
  return false;
}

void MAudioPluginWithFX::GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) {
  list.Add(this);
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) list.Add(m_SubPlugins[i]->m_Plugin);
}

void MAudioPluginWithFX::GetEventTargets(MPointerList<MEventTarget, 0>& list) {
  MAudioPlugin::GetEventTargets(list);
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) list.Add(m_SubPlugins[i]);
}

void MAudioPluginWithFX::DisableNeedReportLatency() {
  MAudioPlugin::DisableNeedReportLatency();
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->DisableNeedReportLatency();
}

void MAudioPluginWithFX::PerformDetectSleepOnSilenceAvailable() {
  MAudioPlugin::PerformDetectSleepOnSilenceAvailable();
  // The flag is read again on every turn, so the loop ends after the first refusal and later
  // modules are not asked in this pass.
  for (int i = 0; i < m_SubPlugins.GetCount() && m_Features.m_SleepOnSilence; ++i) {
    MSubPlugin& slot = *m_SubPlugins[i];
    if (!slot.IsRelevantForSleepOnSilence()) continue;
    slot.m_Plugin->PerformDetectSleepOnSilenceAvailable();
    if (!slot.m_Plugin->m_Features.m_SleepOnSilence) MRelaxedStore(m_Features.m_SleepOnSilence, false);
  }
}

void MAudioPluginWithFX::UpdateMaxBlockSize() {
  MEntryGuard("MAudioPluginWithFX::UpdateMaxBlockSize", [&] {
    MAudioPlugin::UpdateMaxBlockSize();
    // Each module's limit is read as it stands and is not recomputed here. With 1024 from the
    // engine and modules at 512 and 256 the result is 256; a module reporting 0 gives 1.
    int block = m_MaxBlockSize;
    for (int i = 0; i < m_SubPlugins.GetCount(); ++i) block = std::min(block, m_SubPlugins[i]->m_Plugin->m_MaxBlockSize);
    m_MaxBlockSize = std::max(block, 1);
  });
}

// The engine's own version is not called, and a slot that is switched off still counts, unlike in
// IsFinishedReady. Answers of 4800 and 9600 samples give 9600.
int MAudioPluginWithFX::GetSilenceDetectionSamples() {
  int samples = 0;
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i)
    if (m_SubPlugins[i]->IsRelevantForSleepOnSilence())
      samples = std::max(samples, m_SubPlugins[i]->m_Plugin->GetSilenceDetectionSamples());
  return samples;
}

bool MAudioPluginWithFX::IsFinishedReady() {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    MSubPlugin& slot = *m_SubPlugins[i];
    // Slots whose module is not in use are passed over so that they cannot hold the host back.
    // With no slot left to ask, the host counts as ready.
    if (!slot.IsRelevantForSleepOnSilence() || !slot.m_Enabled.IsOn() || slot.m_Plugin->IsBypassed()) continue;
    if (!slot.m_Plugin->IsFinishedReady()) return false;
  }
  return true;
}

void MAudioPluginWithFX::GetMissingFileList(MStringList& list) {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->GetMissingFileList(list);
}

int MAudioPluginWithFX::RelocateMissingFiles(MHashMapStringToString& found, MProgressWindowOrBar& progress) {
  int relocated = 0;
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i)
    relocated += m_SubPlugins[i]->m_Plugin->RelocateMissingFiles(found, progress);
  return relocated;
}

void MAudioPluginWithFX::UpdateParameterSetRecursive() {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->RequestUpdateParameterSet(1);
  RequestUpdateParameterSet(1);
}

void MAudioPluginWithFX::DetectAssignable() {
  MAudioPlugin::DetectAssignable();
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) m_SubPlugins[i]->m_Plugin->DetectAssignable();
}

void MAudioPluginWithFX::ProcessGainReport(MAudioPlugin& reporter, float** gains, int samples, int channels) {
  if (m_SubPlugins.GetCount() == 0) return;
  MSubPlugin* slot = FindReportingSlot(reporter);
  if (!slot) return;
  // The first channel's minimum stands as it is (a report may exceed 1); further channels
  // can only lower it.
  float gain = 1.0f;
  // The check for at least one sample also protects the cast below: vDSP_Length is unsigned, and a
  // negative count would turn into a huge length.
  if (gains && samples >= 1) {
    for (int c = 0; c < channels; ++c) {
      if (!gains[c]) continue;
      float smallest = 1.0f;
      vDSP_minv(gains[c], 1, &smallest, static_cast<vDSP_Length>(samples));
      // If the first channel's smallest gain is 1.5 and the second's 1.2, the result is 1.2;
      // comparing the first with the starting 1 would have lost both.
      gain = c == 0 ? smallest : std::min(gain, smallest);
    }
  }
  slot->m_Plugin->UpdateMeterGRParameter(slot->m_MeterGainReduction, gain, samples);
}

void MAudioPluginWithFX::ProcessLevelDetectorReport(MAudioPlugin& reporter, float** levels, int samples,
                                                    int channels) {
  if (m_SubPlugins.GetCount() == 0) return;
  MSubPlugin* slot = FindReportingSlot(reporter);
  if (!slot) return;
  // The magnitude goes to the meter as it is, without the square root that UpdateMeters applies to
  // peaks, so a level of 0.25 is passed on as 0.25.
  const float level = levels ? PeakOf(levels, samples, channels) : 0.0f;
  slot->m_Plugin->UpdateMeterParameter(slot->m_MeterLevelDetector, level, samples);
}
