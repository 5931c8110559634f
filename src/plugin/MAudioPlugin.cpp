/*
 * Brings the engine side of a plug-in into a state it can process in: channels, oversampling,
 * latency, modulation and parameter registry. InitializePlugin makes the modulation objects from
 * the feature fields; Setup then takes the busy and processing locks and derives oversampling
 * factor, sample rate, channel counts, oversampler and delay lines, in an order where later steps
 * read what earlier ones stored. Sub-plug-ins go through the same stages, with the parent's
 * oversampled rate as their host rate and their events chained to the parent's. Bypass and offline
 * changes are stored at once and their follow-up work is posted through the event gate, with a
 * record kept when the post is refused.
 */
#include "plugin/MAudioPlugin.h"

#include "gui/core/MContent.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowDetails.h"

#include "io/MXmlItem.h"
#include "params/MParameterBool.h"
#include "params/MParameterEnum.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MStringAndHash.h"
#include "modulation/MArp.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParamLock.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MEventGate.h"
#include "plugin/MPluginWindow.h"

// ---- Tables -----------------------------------------------------------------------------------

const char* const MChannelMode::Names[Count] = {"Left + Right",
                                                "Left",
                                                "Right",
                                                "Mono",
                                                "Stereo",
                                                "Mono + Stereo",
                                                "Left + Right (neg)",
                                                "Left & zero Right",
                                                "Right & zero Left",
                                                "Mono & zero Stereo",
                                                "Stereo & zero Mono",
                                                "Surround",
                                                "Ambisonics"};
// Indexed by mode. SetupLockedChannels takes this as the number of channels the module works on,
// the next table as the number carried through processing. "Left" on a stereo host gives 2 carried
// and min(2, 1) = 1 worked on. The entries of the last two modes are replaced there by the
// layout's own count.
const int MChannelMode::MaxChannels[Count] = {2, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 8, 64};
const int MChannelMode::MaxProcessingChannels[Count] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 8, 64};
// True for the modes whose channels are mid and side rather than left and right. Setup_Locked
// copies the flag into the shared processing state, from the root only.
const bool MChannelMode::IsMS[Count] = {false, false, false, true,  true,  true, false,
                                        false, false, true,  true,  false, false};

const char* const MAudioPlugin::MOversamplingFactor::Names[Count] = {
    "1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x", "16x", "32x", "64x", "128x", "256x", "512x", "1024x"};
// Must stay ascending and parallel to Names: the parameters store an index into both, and
// SetOversamplingFactor walks up from the start until a value is no longer below the request.
const int MAudioPlugin::MOversamplingFactor::Values[Count] = {1,  2,   3,   4,   5,   6,   7,   8,
                                                              16, 32, 64, 128, 256, 512, 1024};

// Entry i is (i + 2) squared, so m_AmbisonicsOrder 0 means 4 channels and 6 means 64. An index
// outside 0 to 6 selects m_CustomAmbisonicsChannels instead.
const int MAudioPlugin::AmbisonicsOrderChannels[7] = {4, 9, 16, 25, 36, 49, 64};

// 255 stands for "not loaded yet". This switch also serves as the loaded flag for the process-wide
// switches below, so it has to be the last one stored.
std::atomic<uint8_t> MAudioPluginBase::AutomationCompatibilityMode{255};
std::atomic<uint8_t> MAudioPluginBase::EditorKeyState{0};
std::atomic<uint8_t> MAudioPlugin::SurroundActivated{255};
std::atomic<uint8_t> MAudioPlugin::AmbisonicsActivated{255};
std::atomic<uint8_t> MAudioPlugin::ConfirmationEnabled{255};
std::atomic<uint8_t> MAudioPlugin::DefaultColorsByType{255};
std::atomic<uint8_t> MAudioPlugin::AllowStyleChangeToFit{255};

namespace {

// Serialises the first constructions of a process: hosts may create instances on several
// threads at once, and the switches are loaded by whichever comes first.
std::mutex& ConfigurationMutex() {
  // A function-local static is made on first use, and the language makes that safe between
  // threads, so it also works for a plug-in constructed during static initialisation.
  static std::mutex mutex;
  return mutex;
}

void EnsureGlobalConfiguration() {
  // The acquire pairs with the release store at the end of LoadGlobalConfigurationForAll: a thread
  // that sees another value than 255 here also sees the other switches, though those are stored
  // relaxed. The test is repeated under the mutex because another thread may have finished loading
  // while this one waited.
  if (MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_acquire) != 255) return;
  std::lock_guard<std::mutex> lock(ConfigurationMutex());
  // A file whose "ACM" truncates to 255 is read again by every construction.
  if (MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_acquire) != 255) return;
  MAudioPlugin::LoadGlobalConfigurationForAll();
}

MOnNotifyParams SenderOf(MParameter& parameter) { return MOnNotifyParams{nullptr, &parameter, 0}; }

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

MAudioPlugin::MAudioPlugin(const MPluginCreateParams& params)
    : MAudioPluginBase(params),
      m_OversamplingNormal(new MParameterEnumT<MOversamplingFactor>()),
      m_OversamplingOffline(new MParameterEnumT<MOversamplingFactor>()),
      m_HQOversampling(new MParameterBool()),
      m_Bypass(new MParameterBool()),
      m_Processing(std::make_unique<MProcessing>()),
      m_LimiterAttack(std::exp(-100.0 / 44100)),
      m_LimiterRelease(std::exp(-10.0 / 44100)) {
  // The engine's parameters are registered by AddParameters_SubSystems, not through the
  // GUI list, so they are initialised without the plug-in and bound to it afterwards.
  m_OversamplingNormal->SetE(nullptr, "Oversampling (normal)", "~", "", 0);
  m_OversamplingOffline->SetE(nullptr, "Oversampling (offline)", "~", "", 0);
  m_HQOversampling->SetB(nullptr, "HQ oversampling", "~", "", 1, MParameterButtonType::kDefault, 0);
  // The parameter is pointed at m_BypassState before SetB initialises it, so the set-up already
  // works on that storage.
  m_Bypass->m_Storage = MTypeStorage<char, char>(&m_BypassState);
  m_Bypass->SetB(nullptr, "Bypass", "~", "", 0, MParameterButtonType::kDefault, 0);
  for (MParameter* parameter : {static_cast<MParameter*>(m_OversamplingNormal.get()),
                                static_cast<MParameter*>(m_OversamplingOffline.get()),
                                static_cast<MParameter*>(m_HQOversampling.get()), static_cast<MParameter*>(m_Bypass.get())}) {
    parameter->m_Plugin = this;
  }
  m_OversamplingNormal->SetFlag(MParameter::kPublic, false);
  m_OversamplingOffline->SetFlag(MParameter::kPublic, false);
  m_HQOversampling->SetFlag(MParameter::kPublic, false);
  m_OversamplingNormal->SetFlag(MParameter::kModuleFlag80, false);
  m_OversamplingOffline->SetFlag(MParameter::kModuleFlag80, false);
  m_Bypass->SetFlag(MParameter::kModuleFlag80, false);
  // SetBypass tests this flag: while it is off, switching the bypass does not mark a pending
  // change.
  m_Bypass->SetFlag(MParameter::kAnyChangeNotification, false);
  // The normal choice and HQ share one handler, which acts in real-time mode; the offline choice
  // has its own, which acts in offline mode. A handler whose mode is not the current one returns
  // without a set-up.
  m_OversamplingNormal->m_OnActualise.Add(this, &MAudioPlugin::OnChangeOversamplingFactor);
  m_OversamplingOffline->m_OnActualise.Add(this, &MAudioPlugin::OnChangeOversamplingFactorOffline);
  m_HQOversampling->m_OnActualise.Add(this, &MAudioPlugin::OnChangeOversamplingFactor);

  std::copy(std::begin(MMIDIControllerID::MainControllerDefaults), std::end(MMIDIControllerID::MainControllerDefaults),
            m_MainControllers);

  // The MIDI entries lock the processing lock from the start: a parent forwards to a module
  // added before its first set-up, which must not write the pointer the parent reads then.
  m_MIDIProcessorLock = &GetProcessingLock();
  m_OnLatencyChanged.Add(this, &MAudioPlugin::OnLatencyChangeHandler);
  m_OnMaxBlockSizeChanged.Add(this, &MAudioPlugin::OnMaxBlockSizeChangeHandler);
  m_Features.m_ToolbarCollapsed = MWindows::DefaultCollapsePluginToolbar;
  // Null when there is no module or it is of another kind; users of m_WindowsModule have to allow
  // for that.
  m_WindowsModule = dynamic_cast<MWindowsModule*>(params.m_Module);

  // Has to be done before InitializePlugin, which reads AmbisonicsActivated to decide the channel
  // maximum.
  EnsureGlobalConfiguration();
}

MAudioPlugin::~MAudioPlugin() {
  // What DestroyPlugin could not take away (it never ran, or the plug-in lock was refused).
  delete std::exchange(m_CustomPresetWindow, nullptr);
  // The member is set to null before the delete starts, so anything the window's destructor calls
  // back into finds no window rather than a half-destroyed one. Deleting null does nothing, which
  // covers the case where DestroyPlugin did its work.
  delete std::exchange(m_PluginWindow, nullptr);
  // The registry's entries listen to parameters the modulation sub-systems own, and the
  // handlers on our own events and parameters go before the members they point into.
  ClearParameters();
  MEventTarget::Clear();
}

// Null until CreateOversamplingProcessor has run once with a factor of 2 or more; afterwards the
// object stays, even when the factor returns to 1.
MAudioOversampling* MAudioPlugin::GetOversampler() { return m_Processing->m_Oversampler.get(); }

// ---- Feature stages -------------------------------------------------------------------------------

void MAudioPlugin::InitializePluginFeatures() {
  // Depends on kSubPlugin being set already, which PrepareDetachedCopy does before it calls
  // InitializePlugin. Only a plug-in that is not a sub-plug-in names the module after itself.
  if (IsSubPlugin()) {
    m_Features.m_SubPluginFeatures = true;
    m_PluginFlags |= 0x1;
  } else if (MModule* module = GetCreateParams().m_Module) {
    module->SetModuleName(GetPluginID());
  }
  m_Bypass->SetFlag(MParameter::kPublic, false);
  // One or two channels rule out surround. Above that, the maximum rises to 64 when the ambisonics
  // switch is exactly 1; the "not loaded" value 255 does not count as on.
  if (m_Features.m_MaxChannels <= 2) m_Features.m_SurroundCapable = false;
  else if (AmbisonicsActivated.load(std::memory_order_relaxed) == 1) m_Features.m_MaxChannels = 64;
  if (!m_Features.m_BandInstance) {
    m_Features.m_InitialisedAsRoot = true;
    if (m_Features.m_MultiParameterCountOverride > 0) m_Features.m_MultiParameterCount = m_Features.m_MultiParameterCountOverride;
  }
}

void MAudioPlugin::FinalizePluginFeatures() {
  // The per-channel lists get one entry for each possible channel, all enabled at volume 1.0. A
  // negative maximum gives empty lists, and SetupLockedChannels treats a channel without an entry
  // as enabled.
  const int n = m_Features.m_MaxChannels > 0 ? m_Features.m_MaxChannels : 0;
  m_Surround.m_ChannelEnabled.Clear(0, 1);
  m_Surround.m_ChannelEnabled.AddMultiple(n, uint8_t(1));
  m_Surround.m_ChannelEnabledWorking.Clear(0, 1);
  m_Surround.m_ChannelEnabledWorking.AddMultiple(n, uint8_t(1));
  m_Surround.m_Volume.Clear(0, 1);
  m_Surround.m_Volume.AddMultiple(n, 1.0);
  // A band instance gets the channel lists only: no macro controls, LFOs, MIDI controllers or
  // parameter lock. InitializePlugin skips its parameter stage too.
  if (m_Features.m_BandInstance) return;
  CreateMultiParameters(m_Features.m_MultiParameterCount);
  CreateLFOs(m_Features.m_LFOCount);
  // A hosted plug-in with LFOs and a single input bus gets a second one for the LFO side-chain.
  // The test works because PrepareSubPlugin sets m_Parent before initialising the sub-plug-in.
  if (m_InputBusCount == 1 && m_LFOs.GetCount() > 0 && m_Parent) {
    m_LFOSideChain = true;
    m_InputBusCount = 2;
  }
  // Cleared before the two calls below, which both read it, so that a sub-plug-in has neither
  // controllers nor note controllers of its own.
  if (IsSubPlugin()) m_Features.m_MIDIControllerCount = 0;
  CreateControllers(m_Features.m_MIDIControllerCount);
  CreateNoteControllers(m_Features.m_MIDIControllerCount);
  if (m_Features.m_ParameterLock) m_ParamLock = std::make_unique<MParamLock>(*this);
}

void MAudioPlugin::InitializePlugin() {
  InitializePluginFeatures();
  FinalizePluginFeatures();
  if (!m_Features.m_BandInstance) {
    bool wasSuppressed;
    {
      // Holds back parameter initialisation while the base and the derived class set themselves
      // up, so that it happens once, after both. When an outer guard is already active,
      // wasSuppressed is true and the initialisation is left to that outer caller.
      MAudioPluginAvoidInitializeParameters avoid(*this);
      wasSuppressed = avoid.WasSuppressed();
      MAudioPluginBase::InitializePlugin();
      AfterInitializePlugin();
    }
    // Stands outside the block on purpose: the guard has to be gone first, or the request flag
    // would still suppress this call.
    if (!wasSuppressed) InitializeParameters(1);
  }
  UpdateMaxBlockSize();
  // The root starts recording undo only now, after its initial values are in. A sub-plug-in with a
  // parent keeps the suppression of 1 it was given in PrepareDetachedCopy.
  if (!m_Parent) m_UndoSuppression.store(0);
  m_Features.m_Initialised = true;
}

void MAudioPlugin::DestroyPlugin() {
  // The window goes first, while the voices and parameters it may show still exist.
  DestroyPluginWindow();
  DestroyVoices();
  MAudioPluginBase::DestroyPlugin();
  if (m_Parent) {
    // Undoes the Add at the end of PrepareSubPlugin. Left in the list, the entry would have the
    // parent forward MIDI to a destroyed object. The cast matters because the list holds the MIDI
    // base, whose address can differ from that of the whole object.
    MPointerList<MMIDIProcessorBase, 0>& children = m_Parent->m_MIDIChildren;
    for (int i = 0; i < children.GetCount(); ++i)
      if (children[i] == static_cast<MMIDIProcessorBase*>(this)) {
        children.Delete(i);
        break;
      }
  }
}

// ---- Set-up -----------------------------------------------------------------------------------------

void MAudioPlugin::Setup() {
  // Without a usable host sample rate nothing is set up and the former state stays. Callers can't
  // take a return from Setup as proof that a set-up happened.
  if (m_HostSampleRate < 1.0) return;
  MEntryGuard("MAudioPlugin::Setup", [&] {
    // Busy lock before processing lock, the order that Panic, ReportLatencyNow and
    // RequestUpdateParameterSet follow too; the reverse order on another thread could deadlock.
    // Panic calls in here with both held, so the locks must allow the same thread to take them
    // again.
    MLockerT<1> busy(GetBusyLock(), true, 1);
    MLockerT<1> processing(GetProcessingLock(), true, 1);
    // The set-up takes every edited value as the value processing starts from. A host
    // change handed over to the main thread has set the processing value only, its edited
    // value waits in the host report queue: set first, so that the set-up keeps the host's
    // value instead of going back to the one it replaced (a set-up the main thread starts
    // itself, a module switched on or off, comes between the timer's drains).
    TakeHandedOverValues();
    // Cleared by the local struct below even when the set-up throws. As the struct is declared
    // after the two lockers it is destroyed before them, so the flag is never seen set by a thread
    // that has just obtained the locks.
    m_InSetup = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{m_InSetup};
    Setup_Locked();
  });
}

void MAudioPlugin::SetupLockedChannels() {
  // Derives three counts that keep m_MainChannels <= m_ProcessingChannels <= host channels: how
  // many the host delivers, how many are carried through processing, and how many the module
  // itself works on. Buffers, delays and oversampler states are sized from them, so this runs
  // before those are made.
  const int hostChannels = m_FullChannels;
  int mode = m_ChannelMode;
  // An unknown mode, or a multichannel mode on a plug-in limited to two channels, falls back to
  // mode 0, "Left + Right". m_ChannelMode keeps the requested value; only the effective mode
  // changes.
  if (mode < 0 || mode >= MChannelMode::Count) mode = 0;
  if ((mode == MChannelMode::kSurround || mode == MChannelMode::kAmbisonics) && m_Features.m_MaxChannels < 3) mode = 0;
  m_EffectiveChannelMode = mode;
  m_ModeChannels = MChannelMode::MaxChannels[mode];
  int processing = std::min(hostChannels, MChannelMode::MaxProcessingChannels[mode]);
  const bool multi = mode == MChannelMode::kSurround || mode == MChannelMode::kAmbisonics;
  bool select = false;
  // A sub-plug-in in a multichannel mode takes whatever width its host gives it, without the
  // limits of 8 or of the ambisonics order that apply to a root.
  if (IsSubPlugin()) {
    if (multi) {
      processing = hostChannels;
      m_ModeChannels = hostChannels;
      select = true;
    }
  } else {
    if (mode == MChannelMode::kAmbisonics) {
      // Example: order index 2 asks for 16 channels. On a host with 8, processing becomes min(8,
      // 16) = 8, and the count of enabled channels below then brings m_ModeChannels down to 8 as
      // well.
      const int order = m_Surround.m_AmbisonicsOrder;
      m_ModeChannels = order >= 0 && order < 7 ? AmbisonicsOrderChannels[order] : m_Surround.m_CustomAmbisonicsChannels;
      processing = std::min(hostChannels, m_ModeChannels);
    } else if (mode == MChannelMode::kSurround) {
      m_ModeChannels = 8;
      processing = std::min(hostChannels, 8);
    }
    select = multi;
  }
  // Every pointer table handed to this plug-in lists its buses hostChannels apart (a host's
  // one-channel layout too), so the side-chain and every further bus start there.
  m_ChannelsPerBus = std::max(hostChannels, 1);
  if (select) {
    // Flags exist only up to the maximum channel count; channels beyond it have no flag
    // that could disable them and count as enabled.
    MSurroundSettings& s = m_Surround;
    // Works on a copy so that the channel forced on below does not alter the flags the user set.
    s.m_ChannelEnabledWorking.Clear(0, 1);
    for (int i = 0; i < s.m_ChannelEnabled.GetCount(); ++i) s.m_ChannelEnabledWorking.Add(s.m_ChannelEnabled[i]);
    int enabled = 0;
    // Only channels that are really processed count. With 6 processed and 2 of them switched off,
    // 4 are enabled, so m_ModeChannels and m_MainChannels become 4 while m_ProcessingChannels
    // stays 6.
    for (int i = 0; i < processing; ++i) {
      if (i >= s.m_ChannelEnabledWorking.GetCount() || s.m_ChannelEnabledWorking[i]) ++enabled;
    }
    // At least one channel stays enabled, so the module is not reduced to zero channels by the
    // flags alone. A host with no channels still ends with m_MainChannels 0, through the minimum
    // on the last line.
    if (enabled == 0) {
      if (s.m_ChannelEnabledWorking.GetCount() > 0) s.m_ChannelEnabledWorking[0] = 1;
      enabled = 1;
    }
    s.m_EnabledCount = enabled;
    m_ModeChannels = std::min(m_ModeChannels, enabled);
  }
  MRelaxedStore(m_ProcessingChannels, processing);
  m_MainChannels = std::min(processing, m_ModeChannels);
}

void MAudioPlugin::Setup_Locked() {
  // First stage: rates, channels, oversampler and modulation start values. If it reports failure
  // the method stops, and the limiter, delay lines and buffers are not rebuilt from half-made
  // counts.
  const bool prepared = MEntryGuard("MAudioPlugin::Setup_Locked", [&] {
    // Must come first, as the sample rate is the host's times this factor: 4x at 48000 Hz gives
    // 192000 Hz, the rate MIDI and the modules run at.
    UpdateOversamplingFactor();
    m_SampleRate = m_Features.m_OversamplingFactor * m_HostSampleRate;
    SetupMIDIProcessor(&GetProcessingLock(), m_SampleRate);
    // 20 ms in oversampled samples: 3840 at 192000 Hz.
    m_EditRampLength = static_cast<int>(m_SampleRate * 0.02);
    m_PreviousBlockLength = 0;
    ClearMIDI();
    PrepareMIDIQueue();
    m_LastTransportPosition = -1.0;
    SetupLockedChannels();
    // Sub-plug-ins may use their parent's m_SharedProcessing, so only the root writes the flag; a
    // module's own mode would otherwise overwrite it.
    if (!m_Parent) m_SharedProcessing->m_MidSide = MChannelMode::IsMS[m_EffectiveChannelMode] ? 1 : 0;
    // After SetupLockedChannels, because the number of oversampler states follows from
    // m_ProcessingChannels.
    CreateOversamplingProcessor(1);
    UpdateAnyMultiParameterProcessing();
    UpdateAnyLFOProcessing();
    // Before the modules are set up: they start at the values the macro controls stand at,
    // not ramp there in the first block from where a glide or a host change waiting for a
    // block had left them.
    for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->Settle();
    for (int i = 0; i < m_LFOs.GetCount(); ++i) m_LFOs[i]->Initialize();
    // The targets take the LFOs' values at once, without advancing them.
    for (int i = 0; i < m_LFOs.GetCount(); ++i)
      if (m_LFOs[i]->m_Enabled.IsOn()) m_LFOs[i]->Process(nullptr, 0, m_ProcessingChannels);
  });
  if (!prepared) return;

  // The switch is copied here, so turning the limiter on or off takes effect at a set-up, when
  // m_LimiterStates has the right number of entries.
  m_LimiterInEffect = m_Switches.m_Limiter != 0;
  if (m_LimiterInEffect) {
    m_LimiterGain1 = 1.0;
    m_LimiterGain2 = 0;
    m_LimiterAttack = 0;
    // A decay per host sample with a time constant of 10 ms: at 48000 Hz about 0.9979, which falls
    // to 1/e in 480 samples. The limiter's coefficients use the host rate, not the oversampled
    // one. The comparison guards the division against a rate of zero.
    m_LimiterRelease = std::fabs(0.01 * m_HostSampleRate) < 1e-10 ? 0 : std::exp(-100.0 / m_HostSampleRate);
    m_LimiterStates.Clear(0, 1);
    m_LimiterStates.AddMultiple(m_ProcessingChannels, LimiterChannel());
  }

  MEntryGuard("MAudioPlugin::Setup_Locked", [&] {
    ClearAutomationInterpolation();
    SetupBasicPlugin();
    // Listeners are told once, and the mark that SetupBasicPlugin may have left is then taken away
    // so it does not cause a second notice. Changes marked by the later steps are picked up by the
    // second TakePendingChange further down.
    AnyChangeNotify();
    TakePendingChange();
    InitLatencyDependentSubSystems();
    if (!m_Parent) PerformDetectSleepOnSilenceAvailable();
    m_SilenceCountdown = -100000000;
    m_SilenceFinished = true;
    m_BypassSettles = true;
    InitializeCustomAnalyzers(0);
    // InitLatencyDependentSubSystems has already reserved the gain control's scratch room with the
    // former block size. The size is brought up to date here, hence the second reservation below.
    UpdateMaxBlockSize();
    PrepareRoadBuffers();
    // The gain control measures whole road pieces, at most the maximum block.
    m_Processing->m_AGC.ReserveScratch(m_AGCInEffect ? m_MaxBlockSize : 0);
    MAudioPluginBase::Setup_Locked();
    // The base took every entry's edited value for its processing value (a host change
    // still ramping in dropped): the macro controls end their motion there again, and their
    // targets take that value in the first block.
    for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->Restart();
    if (TakePendingChange()) AnyChangeNotify();
    // No notes held and no last channel (-1): the MIDI state was cleared in the first stage, so
    // counts from before the set-up would no longer match it.
    m_HeldNoteCount = 0;
    m_LastNoteOnChannel = -1;
    // Last: a module made or set up again off the audio thread (a program, a state, a
    // slot's new module) has its rooms backed before its first block.
    PopulateProcessingRooms();
  });
}

void MAudioPlugin::UpdateMaxBlockSize() {
  // The more channels, the shorter the block. With a preferred size of 1024, 6 channels keep 1024,
  // 8 get 512, 16 get 256 and 32 or more get 128; a preferred size of 100 is left alone in every
  // case. It reads m_MainChannels, so it must be called again after the channel layout changes.
  int size = std::max(1, m_PreferredMaxBlockSize);
  if (m_MainChannels >= 32) size = std::min(size, 128);
  else if (m_MainChannels >= 16) size = std::min(size, 256);
  else if (m_MainChannels >= 8) size = std::min(size, 512);
  m_MaxBlockSize = size;
}

int MAudioPlugin::ComputeFullLatency(int moduleLatency, int factor, int oversamplerLatency) {
  // The module counts in oversampled samples, the host in its own, so the module's part is divided
  // by the factor. With a module latency of 1000, factor 4 and an oversampler latency of 30 the
  // host sees 250 + 30 = 280. The division drops a remainder: 1003 gives the same. A factor below
  // 1 is taken as 1, where the oversampler adds nothing.
  if (factor < 1) factor = 1;
  return moduleLatency / factor + (factor >= 2 ? oversamplerLatency : 0);
}

int MAudioPlugin::ComputeFullTail(int moduleTail, int factor, int oversamplerTail) {
  // Any negative tail is passed on as -1, never scaled or added to. Otherwise it goes as for the
  // latency: 4000 at factor 4 with an oversampler tail of 30 gives 1030.
  if (moduleTail < 0) return -1;
  if (factor < 2) return moduleTail;
  return moduleTail / factor + oversamplerTail;
}

int MAudioPlugin::GetFull_Latency() {
  // The 0 makes sure an oversampler exists to be asked, without initialising it or touching the
  // applied values, so the query can run without the locks the set-up needs.
  CreateOversamplingProcessor(0);
  const int factor = m_Features.m_OversamplingFactor;
  return ComputeFullLatency(GetLatency(), factor, factor >= 2 && m_Processing->m_Oversampler ? m_Processing->m_Oversampler->GetLatency() : 0);
}

int MAudioPlugin::GetFull_TailSamples() {
  CreateOversamplingProcessor(0);
  const int factor = m_Features.m_OversamplingFactor;
  return ComputeFullTail(GetTailSamples(), factor, factor >= 2 && m_Processing->m_Oversampler ? m_Processing->m_Oversampler->GetTailSize() : 0);
}

static void ResizeDelays(MList<MEchotrail<float>, 0>& list, int count, int length) {
  // Brings the list to count lines of the given length. Lines that stay are reused and come out
  // silent; surplus ones are removed from the end. Callers pass 0 for a path that needs no
  // compensation.
  if (count < 0) count = 0;
  if (list.GetCount() > count) list.DeleteAllFrom(count);
  while (list.GetCount() < count) list.Add(new MEchotrail<float>());
  for (int i = 0; i < list.GetCount(); ++i) {
    MEchotrail<float>& line = *list[i];
    line.SetCountNoInterpolation(length);
    // A changed length leaves a silent line; the detour clears one that kept its length.
    line.SetCountZeroIfChanged(length + 1);
    line.SetCountZeroIfChanged(length);
  }
}

void MAudioPlugin::InitLatencyDependentSubSystems() {
  // Two lengths are used below. Lines inside the oversampled path are moduleLatency long, in
  // oversampled samples; lines around it are full long, in host samples. With module latency 1000,
  // factor 4 and oversampler latency 30 these are 1000 and 280.
  const int moduleLatency = GetLatency();
  const int full = GetFull_Latency();
  const int processing = m_ProcessingChannels;
  const int hostChannels = m_FullChannels;
  const int in = m_InputBusCount;
  const int out = m_OutputBusCount;
  const int fewer = std::min(in, out);
  const int more = std::max(in, out);

  // Host channels beyond the processed ones still have to arrive in time with the rest. With 8
  // host channels, 2 processed and one bus each way, that is 6 lines. Only buses present on both
  // the input and the output side can be passed through.
  ResizeDelays(m_Processing->m_PassThroughDelays, full != 0 ? (hostChannels - processing) * fewer : 0, full);
  int leftOut = 0;
  if (in > 0) {
    if (m_ModeChannels <= 1 && moduleLatency != 0) leftOut = 1;
    else if ((m_EffectiveChannelMode == MChannelMode::kSurround || m_EffectiveChannelMode == MChannelMode::kAmbisonics) &&
             moduleLatency != 0 && m_Surround.m_EnabledCount != processing)
      leftOut = more * processing;
  }
  ResizeDelays(m_Processing->m_LeftOutDelays, leftOut, moduleLatency);
  ResizeDelays(m_Processing->m_AuditionDelays, m_Switches.m_AuditionDifference && moduleLatency != 0 ? more * processing : 0,
               moduleLatency);
  ResizeDelays(m_Processing->m_DryDelays, full > 0 ? fewer * processing : 0, full);

  // Copied from the switch here, so the gain control comes into effect together with its delay and
  // scratch room. Setup_Locked reads the copy afterwards.
  m_AGCInEffect = m_Switches.m_AGC != 0;
  if (m_AGCInEffect) {
    m_Processing->m_AGC.m_Delay = full;
    m_Processing->m_AGC.Initialize(processing, m_HostSampleRate);
    m_Processing->m_AGC.ReserveScratch(m_MaxBlockSize);
  }
  UpdateSteadyFrames();
}

void MAudioPlugin::SetupAndUpdateLatency() {
  Setup();
  const int full = GetFull_Latency();
  // The true latency is remembered even when reporting is switched off and the host is told 0.
  // ReportLatencyNow compares against this value, so it still notices real changes.
  m_LastReportedFullLatency = full;
  if (m_HostInterface) m_HostInterface->ReportLatency(m_Switches.m_EnableLatencyReporting ? full : 0);
  DisableNeedReportLatency();
  if (m_HostInterface) m_HostInterface->m_LatencyRequest = 1;
  // PrepareSubPlugin may have chained this event to the parent's, which is how a module's new
  // latency reaches the plug-in above it.
  if (IsSubPlugin()) m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

void MAudioPlugin::Panic() {
  // Both locks are held until the base's Panic is done, so no block can run between the set-up and
  // the reset. Setup takes them again on the same thread.
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  Setup();
  const int full = GetFull_Latency();
  m_LastReportedFullLatency = full;
  if (m_HostInterface) m_HostInterface->ReportLatency(m_Switches.m_EnableLatencyReporting ? full : 0);
  DisableNeedReportLatency();
  MAudioPluginBase::Panic();
}

void MAudioPlugin::OnLatencyChangeHandler(MOnNotifyParams& params) {
  // With data in the notice the countdown starts at a quarter of a second, 12000 samples at 48000
  // Hz; without data it is 0. A new notice restarts the countdown.
  m_LatencyCountdown = params.m_Data ? static_cast<int>(std::lround(0.25 * m_HostSampleRate)) : 0;
}

void MAudioPlugin::OnNotifyLatencyChangeContinuous(MOnNotifyParams&) {
  m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, nullptr, 0});
}

bool MAudioPlugin::ReportLatencyNow(char reinitialise, char force) {
  // If the compensation can't be updated the method returns before DisableNeedReportLatency, so
  // the request stays standing and can be tried again.
  if (reinitialise && !UpdateLatencyCompensation()) return false;
  const int latency = GetFull_Latency();
  if (force || latency != m_LastReportedFullLatency) {
    m_LastReportedFullLatency = latency;
    if (m_HostInterface) m_HostInterface->ReportLatency(m_Switches.m_EnableLatencyReporting ? latency : 0);
    // The delay lines are rebuilt only when the latency differs or force is set, and under the
    // locks, because a block may be reading them. An unchanged latency just clears the request.
    if (reinitialise) {
      MLockerT<1> busy(GetBusyLock(), true, 1);
      MLockerT<1> processing(GetProcessingLock(), true, 1);
      InitLatencyDependentSubSystems();
    }
  }
  DisableNeedReportLatency();
  return true;
}

// ---- Bypass ---------------------------------------------------------------------------------------

void MAudioPlugin::SetBypass(char b) {
  const bool on = b > 0;
  // Setting the state it already has does nothing, so no notices are sent. Any value above 0 means
  // on.
  if (on == m_Bypass->IsOn()) return;
  m_Bypass->m_Storage.Set(on ? 1 : 0);
  // Comes after the storage is set, since whoever handles the notice reads the state from the
  // parameter.
  PostBypassUpdate();
  if (m_Bypass->HasFlag(MParameter::kAnyChangeNotification)) MarkPendingChange();
  m_Bypass->m_OnProcessing.ExecuteImmediately(SenderOf(*m_Bypass));
}

void MAudioPlugin::PostBypassUpdate() {
  // The post can be refused. The notice is then kept as an automation point of its own kind, with
  // zeros for the other fields; the state itself is not in the record but in m_Bypass.
  if (!MEventGate::Post(m_Bypass->m_OnActualise, SenderOf(*m_Bypass))) KeepAutomationPoint(0, 0, 0.0, kKeptBypassUpdate);
}

void MAudioPlugin::OnBypassChange(MOnNotifyParams&) {
  // Sends the state as it is now, not as it was when the notice was posted, so a late notice still
  // gives the host the latest value.
  if (m_HostInterface) m_HostInterface->SendBypassAutomation(m_Bypass->IsOn() ? 1 : 0);
}

// ---- Oversampling -----------------------------------------------------------------------------------

void MAudioPlugin::UpdateOversamplingFactor() {
  MRelaxedStore(m_Features.m_OversamplingFactor, GetOversamplingFactorFor(MRelaxedLoad(m_Offline)));
}

int MAudioPlugin::GetOversamplingFactorFor(char offline) const {
  // Offline takes the higher of the two choices, so rendering never runs at a lower factor than
  // playing: normal 4x (index 3) with offline 2x (index 1) stays at 4x. The clamp keeps a stored
  // index from a bad state inside the table.
  int index = m_OversamplingNormal->m_Value.m_Storage.GetRaw();
  if (offline) index = std::max(index, static_cast<int>(m_OversamplingOffline->m_Value.m_Storage.GetRaw()));
  index = std::clamp(index, 0, MOversamplingFactor::Count - 1);
  return MOversamplingFactor::Values[index];
}

bool MAudioPlugin::SetOfflineFromProcessing(char offline) {
  const char mode = offline ? 1 : 0;
  // Called from processing, so it only stores the mode and asks for the set-up; the work itself is
  // done by the handler of the posted event.
  const bool changed = mode != MRelaxedLoad(m_Offline);
  if (changed) {
    MRelaxedStore(m_Offline, mode);
    // Recomputed at each change of mode against the factor in effect. With normal 1x and offline
    // 4x, going offline asks for a set-up; going back before that set-up ran finds 1x still in
    // effect and drops the request.
    m_OversamplingSetUpKept = GetOversamplingFactorFor(mode) != MRelaxedLoad(m_Features.m_OversamplingFactor);
  }
  if (m_OversamplingSetUpKept) {
    // The handler of the mode's own choice sets the plug-in up for the mode in effect then.
    MFactorParameter& choice = mode ? *m_OversamplingOffline : *m_OversamplingNormal;
    // A refused post leaves the flag set, and the next call tries again even if the mode has not
    // changed since.
    m_OversamplingSetUpKept = !MEventGate::Post(choice.m_OnActualise, SenderOf(choice));
  }
  return changed;
}

void MAudioPlugin::SetOversamplingFactor(int factor) {
  int index = 0;
  // Rounds up to the next factor in the table: 9 walks past 8 and gives 16x. The upper bound of
  // 1024, the table's last entry, is what keeps the loop from running past the end. Requests
  // outside 2 to 1024 leave index 0, 1x.
  if (factor >= 2 && factor <= 1024) {
    while (MOversamplingFactor::Values[index] < factor) ++index;
  }
  auto& value = m_OversamplingNormal->m_Value;
  // Marked as changed even when the value turns out to be the same; in that case no notice is
  // sent, which spares a needless set-up.
  value.m_Storage.SetChanged(true);
  if (index == value.m_Storage.GetRaw()) {
    m_OversamplingNormal->EnsureRange();
    return;
  }
  value.m_Storage.Set(index);
  m_OversamplingNormal->EnsureRange();
  m_OversamplingNormal->NotifyChanged(1, 0, 1);
}

void MAudioPlugin::CreateOversamplingProcessor(char initialise) {
  const int factor = m_Features.m_OversamplingFactor;
  if (factor <= 1) {
    // A latency query (initialise 0) leaves the applied values to the set-up: it runs
    // without the locks, while a block may read them.
    if (!initialise) return;
    m_AppliedOversamplingFactor = 1;
    MRelaxedStore(m_OversamplingHalfLatency, 0);
    return;
  }
  // Made once and kept. A query stops after this line with an object that may not be initialised
  // for the current factor yet.
  if (!m_Processing->m_Oversampler) m_Processing->m_Oversampler = std::make_unique<MAudioOversampling>();
  if (!initialise) return;
  // Blocks use the oversampler and its states, so they are changed only with the processing lock
  // held. During a set-up this thread already holds it.
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  m_Processing->m_Oversampler->Initialize(m_HostSampleRate, factor, m_HQOversampling->IsOn());
  m_AppliedOversamplingFactor = factor;
  // Half the oversampler's latency in oversampled samples. Multiplying first keeps odd latencies
  // exact: factor 4 and latency 15 give 60 / 2 = 30, where halving first would give 28.
  MRelaxedStore(m_OversamplingHalfLatency, factor * m_Processing->m_Oversampler->GetLatency() / 2);
  // One state for each processed channel of the larger side: 2 input buses, 1 output bus and 2
  // channels make 4. States that are reused still hold the former signal, so all of them are
  // cleared below.
  const int states = std::max(m_InputBusCount, m_OutputBusCount) * m_ProcessingChannels;
  if (m_Processing->m_OversamplingStates.GetCount() > states) m_Processing->m_OversamplingStates.DeleteAllFrom(states);
  while (m_Processing->m_OversamplingStates.GetCount() < states) m_Processing->m_OversamplingStates.Add(new MAudioOversampling::State());
  for (int i = 0; i < m_Processing->m_OversamplingStates.GetCount(); ++i) m_Processing->m_Oversampler->ClearState(*m_Processing->m_OversamplingStates[i]);
}

void MAudioPlugin::OnChangeOversamplingFactor(MOnNotifyParams&) {
  if (!MRelaxedLoad(m_Offline)) SetupAndUpdateLatency();
}

void MAudioPlugin::OnChangeOversamplingFactorOffline(MOnNotifyParams&) {
  if (MRelaxedLoad(m_Offline)) SetupAndUpdateLatency();
}

// ---- Sub-plug-ins ------------------------------------------------------------------------------------

void MAudioPlugin::PrepareSubPlugin(MAudioPlugin& sub, char chainLatency) {
  // Set before PrepareDetachedCopy initialises the sub-plug-in, because that stage looks at
  // m_Parent for the LFO side-chain and for undo.
  sub.m_Parent = this;
  // Sharing the host's processing state and instrument settings replaces the sub-plug-in's own
  // pointers, so it is skipped when its settings already hold a modulation manager.
  if (sub.HasPluginFlag(kMayTakeHostShared) && !sub.m_InstrumentSettings->m_ModulationManager) {
    sub.m_SharedProcessing = m_SharedProcessing;
    sub.m_InstrumentSettings = m_InstrumentSettings;
  }
  sub.m_SharedWindow = m_SharedWindow;
  // Made as a detached copy is; then joined to this object's events.
  PrepareDetachedCopy(sub);
  // Joined after the initialisation, so that events fired while the sub-plug-in builds itself do
  // not run through the parent.
  sub.m_OnParameterSetChange.Add(&m_OnParameterSetChange, &MEvent<MOnNotifyParams>::OnEvent);
  sub.m_OnParameterSetChangeAfter.Add(static_cast<MAudioPluginBase*>(this),
                                      &MAudioPluginBase::OnParameterSetChangeAfterSubPluginHandler);
  if (chainLatency) sub.m_OnLatencyChanged.Add(&m_OnLatencyChanged, &MEvent<MOnNotifyParams>::OnEvent);
  sub.m_OnMaxBlockSizeChanged.Add(&m_OnMaxBlockSizeChanged, &MEvent<MOnNotifyParams>::OnEvent);
  m_MIDIChildren.Add(static_cast<MMIDIProcessorBase*>(&sub));
}

void MAudioPlugin::PrepareDetachedCopy(MAudioPlugin& copy) {
  // The flag comes before InitializePlugin, which takes the sub-plug-in branches by it. The
  // feature fields copied here are likewise read or kept from that point on.
  copy.SetPluginFlag(kSubPlugin, true);
  copy.m_UndoSuppression.store(1);
  copy.m_Features.m_NoPhaseSyncStore = m_Features.m_NoPhaseSyncStore;
  copy.m_Features.m_InitialisedAsRoot = m_Features.m_InitialisedAsRoot;
  copy.m_Features.m_PerVoiceModulation = m_Features.m_PerVoiceModulation;
  copy.m_Features.m_ModularHost = m_Features.m_ModularHost;
  // In this mode SetupLockedChannels lets a sub-plug-in process all the channels it is given,
  // provided its channel maximum is at least 3; below that it falls back to mode 0.
  copy.m_ChannelMode = MChannelMode::kSurround;
  copy.InitializePlugin();
  copy.AfterInitializePlugin();
}

std::vector<MAudioPlugin*> MAudioPlugin::GetPluginTree() {
  std::vector<MAudioPlugin*> tree{this};
  MPointerList<MAudioPlugin, 0> hosted;
  // The list grows while it is walked, so it goes by index: push_back may move the elements and
  // would invalidate iterators. The result has this plug-in first, then level by level. The search
  // for known entries also ends the walk if plug-ins list each other.
  for (size_t i = 0; i < tree.size(); ++i) {
    hosted.Clear(0, 0);
    tree[i]->GetAudioPluginList(hosted);
    for (int k = 0; k < hosted.GetCount(); ++k)
      if (hosted[k] && std::find(tree.begin(), tree.end(), hosted[k]) == tree.end()) tree.push_back(hosted[k]);
  }
  return tree;
}

void MAudioPlugin::SetupSubPlugin(MAudioPlugin& sub, char runSetup) {
  // This lowers the sub-plug-in's own maximum, so a later, wider host does not raise it again from
  // here.
  sub.m_Features.m_MaxChannels = std::min(sub.m_Features.m_MaxChannels, m_Features.m_MaxChannels);
  // The module gets the host's main channels but at least its own minimum: a module that needs 2
  // in a mono chain gets 2, and the host's pointer tables must have that many slots.
  const int n = std::max(sub.m_Features.m_MinChannels, m_MainChannels);
  // The host builds the module's pointer tables n slots a bus: its side-chain offset too.
  sub.m_ChannelsPerBus = n;
  sub.m_FullChannels = n;
  sub.m_MainChannels = n;
  MRelaxedStore(sub.m_ProcessingChannels, n);
  // The module counts the host's oversampled rate as its host rate. At 4x and 48000 Hz it sees
  // 192000 Hz and adds any oversampling of its own on top.
  sub.m_SampleRate = m_SampleRate;
  sub.m_HostSampleRate = m_SampleRate;
  MRelaxedStore(sub.m_Offline, MRelaxedLoad(m_Offline));  // a block of the sub-plugin reads it
  // Last, because Setup derives everything from the fields above. Without it, the counts stored
  // here stay as the working values.
  if (runSetup) sub.Setup();
}

void MAudioPlugin::AddSubPluginParameters(MAudioPlugin& sub, MStringT<60> prefix, char unpublish) {
  // The sub-plug-in's registry must be filled first, since the loop below walks it.
  sub.InitializeParameters(1);
  if (sub.m_Features.m_SubPluginsPublishMultiParametersOnly) {
    // The macro controls and Bypass stand for the sub-plug-in.
    for (int i = 0; i < sub.m_MultiParameters.GetCount(); ++i) {
      MParameter& value = sub.m_MultiParameters[i]->m_Parameter;
      AddParameter(value, prefix)->m_SubPlugin = true;
      if (unpublish) value.SetFlag(MParameter::kPublic, false);
    }
    // unpublish needs no case here: InitializePluginFeatures has already cleared kPublic on
    // Bypass.
    MAutomaton* entry = AddParameter(*sub.m_Bypass, prefix);
    entry->m_SubPlugin = true;
    return;
  }
  for (int i = 0; i < sub.GetRegistryCount(); ++i) {
    MAutomaton* entry = AddSubPluginParameter(*sub.GetAutomaton(i), prefix);
    if (unpublish && entry && entry->m_Parameter) entry->m_Parameter->SetFlag(MParameter::kPublic, false);
  }
}

void MAudioPlugin::AddParameters() {
  MAudioPluginBase::AddParameters();
  AddParameters_SubSystems();
}

void MAudioPlugin::AddParameters_SubSystems() {
  // Marks where this plug-in's engine entries begin. The loop below makes everything from here to
  // the LFOs non-public, so the macro controls, MIDI and arpeggiator entries have to be added
  // after it to keep their own setting.
  const int first = GetRegistryCount();
  AddParameter(*m_Bypass, MStringT<60>());
  if (m_Features.m_RegisterOversampling) {
    AddParameter(*m_OversamplingNormal, MStringT<60>());
    AddParameter(*m_OversamplingOffline, MStringT<60>());
    AddParameter(*m_HQOversampling, MStringT<60>());
  }
  for (int i = 0; i < m_LFOs.GetCount(); ++i) m_LFOs[i]->AddAutomation();
  for (int i = first; i < GetRegistryCount(); ++i) GetAutomaton(i)->m_Parameter->SetFlag(MParameter::kPublic, false);
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->AddAutomation();
  AddMIDIAutomation();
  if (m_Arp) m_Arp->AddAutomation(0);
}

void MAudioPlugin::RequestUpdateParameterSet(char showLog) {
  MAudioPlugin& root = *GetRootPlugin();
  if (showLog) root.m_SharedProcessing->m_ReplacementLog = MStringT<60>();
  // Counted, not a flag, so that nested requests work. It stays raised until the method returns,
  // the log window included.
  root.m_AutomationOutputGuard.fetch_add(1);
  struct Guard {
    std::atomic<int>& guard;
    ~Guard() {
      int value = guard.load();
      // Lowers the count but never below 0, in case it was reset meanwhile. A failed exchange
      // loads the current value into value, so the empty body is enough.
      while (!guard.compare_exchange_weak(value, value > 0 ? value - 1 : 0)) {
      }
    }
  } guard{root.m_AutomationOutputGuard};
  {
    // Locks of the root, whichever plug-in asked, in the order parameter, busy, processing. The
    // inner block ends before the log is shown, so no window opens while audio is locked out.
    MLockerT<1> parameters(root.m_ParameterLock, true, 1);
    MLockerT<1> busy(root.GetBusyLock(), true, 1);
    MLockerT<1> processing(root.GetProcessingLock(), true, 1);
    // The registry rebuild starts a fresh log for its own look-ups; what the log held before
    // the request stays in front of them, so a rebuild never loses replacements a load
    // recorded and that are still to be shown.
    MStringT<60> kept = m_SharedProcessing->m_ReplacementLog;
    m_OnParameterSetChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
    UpdateParameterSet();
    m_OnParameterSetChangeAfter.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
    MStringT<60>& log = m_SharedProcessing->m_ReplacementLog;
    kept << log;
    log = kept;
  }
  if (showLog) root.DisplayMappingChanges(1, nullptr);
}

bool MAudioPlugin::UpdateParameterSet() {
  // The registry is emptied first; the macro controls and LFOs then look up their targets again.
  // The |= calls each UpdateParameterSet even after one has reported a change, which a
  // short-circuiting || would not.
  ClearParameters(true);
  bool changed = false;
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) changed |= m_MultiParameters[i]->UpdateParameterSet();
  for (int i = 0; i < m_LFOs.GetCount(); ++i) changed |= m_LFOs[i]->UpdateParameterSet();
  return changed;
}

void MAudioPlugin::DisplayMappingChanges(char show, MStringT<60>* extra) {
  MStringT<60>& log = m_SharedProcessing->m_ReplacementLog;
  // The extra text goes in front of what the log already holds.
  if (extra) {
    MStringT<60> joined = *extra;
    joined << log;
    log = joined;
  }
  if (log.IsEmpty()) return;
  // Without show or without an open window the text is dropped, not kept for later: the log is
  // emptied either way.
  MControl* window = show ? GetDisplayedWindow() : nullptr;
  // Emptied first: a failing window must not leave the log to be shown again.
  MStringT<60> text = log;
  log = MStringT<60>();
  if (window) MShowEditTextMultiLineReadOnly(*window, MStringT<60>("Parameter replacement log"), text);
}

// ---- Configuration files ---------------------------------------------------------------------------

void MAudioPlugin::LoadGlobalConfigurationForAll(MXmlItem& item) {
  // A missing or unreadable file is no error: the item is left empty and the fallbacks of the
  // reader apply.
  try {
    item.Load(MModule::GetDataPath_File_User_RootLevel("MPluginConfiguration.xml", 0));
  } catch (MException&) {
    item.Clear();
    item.m_Name = MStringT<60>("Configuration");
  }
}

void MAudioPlugin::LoadGlobalConfigurationForAll() {
  MXmlItem item;
  LoadGlobalConfigurationForAll(item);
  auto read = [&](const char* key, int fallback) -> uint8_t {
    const MStringAndHashT<24> name{MStringT<60>(key)};
    // Only the low 8 bits are kept: 256 reads as 0.
    if (MAttribute* attribute = item.FindAttribute(name)) return static_cast<uint8_t>(attribute->m_Value.GetInt32());
    return static_cast<uint8_t>(fallback);
  };
  const uint8_t acm = read("ACM", 0);
  SurroundActivated.store(read("Surround", 0), std::memory_order_relaxed);
  AmbisonicsActivated.store(read("Ambisonics", 0), std::memory_order_relaxed);
  ConfirmationEnabled.store(read("ConfirmationEnabled", 1), std::memory_order_relaxed);
  DefaultColorsByType.store(read("DefaultColorsByType", 1), std::memory_order_relaxed);
  AllowStyleChangeToFit.store(read("AllowStyleChangeToFit", 1), std::memory_order_relaxed);
  // Read first but stored last, with release: this is what tells other threads that the switches
  // above are in place.
  AutomationCompatibilityMode.store(acm, std::memory_order_release);
}

MStringT<60> MAudioPlugin::GetGlobalConfigurationPath(char byPluginName) const {
  // By name, the path follows from the plug-in's ID; otherwise the module's folder is used, or the
  // root-level user folder when there is no module.
  if (byPluginName) {
    MStringT<60> path = MModule::GetDataPath_User(GetPluginID(), 0);
    path << "/GlobalConfiguration.xml";
    return path;
  }
  if (MModule* module = GetCreateParams().m_Module) return module->GetDataPath_File_User("GlobalConfiguration.xml", 0);
  return MModule::GetDataPath_File_User_RootLevel("GlobalConfiguration.xml", 0);
}

void MAudioPlugin::LoadGlobalConfiguration(MXmlItem& item, char byPluginName) const {
  try {
    item.Load(GetGlobalConfigurationPath(byPluginName));
  } catch (MException&) {
    item.Clear();
    item.m_Name = MStringT<60>("Configuration");
  }
}

void MAudioPlugin::SaveGlobalConfiguration(MXmlItem& item) {
  item.m_Name = MStringT<60>("Configuration");
  // Removed from the caller's item itself, not from a copy. Saving always goes to the module's
  // path, so a file loaded by plug-in name is not the one written here.
  item.DeleteSubItems("BandPluginDefaultSettings");
  item.SaveMBX(GetGlobalConfigurationPath(0), 1);
}

MStringT<60> MAudioPlugin::GetIDUpToRootPlugin() {
  // Builds the path from the root down: a plug-in C in B in A gives "A - B - C".
  if (!m_Parent) return GetPluginID();
  MStringT<60> path = m_Parent->GetIDUpToRootPlugin();
  path << " - " << GetPluginID();
  return path;
}

// ---- Optional hooks ------------------------------------------------------------------------------

MAudioPluginHostInfo MAudioPlugin::HostInfoEmpty;

void MAudioPlugin::InitializeEditorAndDetectMinimalSize() {
  MControl* editor = GetDisplayedWindow();
  if (!editor) return;
  // The layouts place the controls within the minimal sizes, so those come first.
  editor->DetectMinimalSize();
  editor->Initialize();
}

void MAudioPlugin::InvalidateEditor() {
  if (MControl* editor = GetDisplayedWindow()) editor->Invalidate();
}

void MAudioPlugin::InitializeEditor() {
  if (MControl* editor = GetDisplayedWindow()) editor->Initialize();
}

// A bypassed plug-in is listed as switched off. The state is read when the content is made, so a
// list has to ask again after a change.
MContent MAudioPlugin::GetContent(MListBox&, MListItemState::Set) {
  MContent content(GetPluginNameVisual(), MContent::kValueOptions);
  if (IsBypassed()) content.GetWritable().m_State = MContentData::kStateSwitchedOff;
  return content;
}

MAudioPluginAvoidInitializeParameters::MAudioPluginAvoidInitializeParameters(MAudioPluginBase& plugin)
    : m_Plugin(plugin), m_WasSuppressed((plugin.m_RequestFlags & MAudioPluginBase::kRequestNoReinitialise) != 0) {
  // m_WasSuppressed was read in the initialiser list, before this line sets the bit, so it holds
  // the state from before the guard.
  m_Plugin.m_RequestFlags |= MAudioPluginBase::kRequestNoReinitialise;
}

MAudioPluginAvoidInitializeParameters::~MAudioPluginAvoidInitializeParameters() {
  // Restores the earlier state, so guards can nest: the inner one finds the bit set and leaves it
  // set, and only the outermost clears it. The other request bits are not touched.
  if (m_WasSuppressed) m_Plugin.m_RequestFlags |= MAudioPluginBase::kRequestNoReinitialise;
  else m_Plugin.m_RequestFlags = static_cast<uint8_t>(m_Plugin.m_RequestFlags & ~MAudioPluginBase::kRequestNoReinitialise);
}
