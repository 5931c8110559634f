#pragma once
// MAudioPluginWithFX: the plug-in engine extended by a list of sub-plug-in slots. Each
// slot (MSubPlugin) owns one complete plug-in object, a module created through a factory,
// gives it a full name unique inside the host ("Delay 1"), carries the slot's meters and a
// small stored state, and ties the module's notifications to the host. The host hands its
// own lifecycle, set-up, parameter, voice, sleep-on-silence and missing-file hooks on to
// every slot's plug-in, so towards the outside a host with modules behaves as one plug-in.
// The modular host derives from it.
//
// Options (bits of m_SubPluginOptions):
//   kPrivateSubPluginParameters  the modules' parameters join the host's registry
//                                unpublished (on here)
//   kForwardSubPluginLatency     a module's latency change is the host's latency change
//                                (on here)
//   kSlotMeters                  the slots measure their input and output and register
//                                their meters in the host's registry (off here)
//
// Meter features of a module (set in its constructor): MFeatures::m_GainReport1 is the
// gain-reduction meter (the module reports gains through ProcessGainReport), m_GainReport2
// the level-detector meter (levels through ProcessLevelDetectorReport). A slot registers
// its "Gain reduction" and "Level detector" meters only for a module with the feature.
//
// Threads: slots are made, stored and deleted, and the parameter and lifecycle hooks run,
// on the thread that changes the configuration or the state, under the locks its caller
// holds; the slot list has no lock of its own. The slot meters and the two reports run on
// the audio thread inside the host's processing: they compute, allocate nothing and hand
// the values to the engine's meter updates.
#include <cstdint>
#include <limits>

#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "params/MParameterBool.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

class MAudioPluginWithFX : public MAudioPlugin {
 public:
  using FactoryFunction = MAudioPlugin& (*)(MPluginCreateParams&);

  enum SubPluginOption : uint8_t {
    kPrivateSubPluginParameters = 0x1,
    kForwardSubPluginLatency = 0x2,
    kSlotMeters = 0x4,
  };

  // One slot: owns its module's plug-in object (deleted with the slot) and removes every
  // handler it registered when it goes.
  class MSubPlugin : public MEventTarget {
   public:
    // Builds the switch and the meters, then Create with the same arguments. Whatever
    // throws leaves the slot unbuilt: the module made so far is destroyed and the slot is
    // not in the owner's list.
    MSubPlugin(MAudioPluginWithFX& owner, MStringT<60> id, MStringT<60> fullName, MStringT<60> name,
               FactoryFunction factory, char append);
    // The module's DestroyPlugin, then the module is deleted.
    ~MSubPlugin() override;
    MSubPlugin(const MSubPlugin&) = delete;
    MSubPlugin& operator=(const MSubPlugin&) = delete;

    // Creates the module with the owner's creation parameters (a module held before is
    // destroyed), makes it the owner's sub-plug-in, names the meters, listens to the
    // module's rename notification and, with append, appends the slot to the owner's list.
    // Exceptions of the factory, of PrepareSubPlugin or of the parameter set-up reach the
    // caller.
    void Create(MAudioPluginWithFX& owner, MStringT<60> id, MStringT<60> fullName, MStringT<60> name,
                FactoryFunction factory, char append);
    // "Renamed" (8-bit, written only when set; missing reads as 0) and the module's whole
    // state in the child "PluginSettings", which is removed again when it ends up empty.
    void Store(MXmlStore& store);
    // The owner's set-up copied into the module, and the module set up.
    virtual void Setup();
    // With the owner's slot meters on: In, In dB, Out, Out dB, then Gain reduction and
    // Level detector for a module with those meter features, each under prefix in host's
    // registry. Subclasses add their own parameters after these.
    virtual void AddParameters(MAudioPluginWithFX& host, const MStringT<60>& prefix);
    // Whether the module takes part in the host's sleep on silence (a plain slot: yes).
    virtual bool IsRelevantForSleepOnSilence() { return true; }
    // The module was renamed: the flag is set and the owner's editor invalidated.
    virtual void OnRename();
    void OnRenameHandler(MOnNotifyParams&) { OnRename(); }
    // [audio-thread, lock-free] The input (Src) and output (Dst) meters from one block:
    // the peak over the channels as a square-law level and in dB. Nothing with the slot
    // meters off, a null array or a null first channel; null further channels are passed
    // over; fewer than one sample measures 0 (about -200 dB).
    void ProcessMetersSrc(float** buffers, int samples, int channels);
    void ProcessMetersDst(float** buffers, int samples, int channels);
    // [audio-thread, lock-free] ProcessMetersDst for a block whose peak over the channels
    // is known already (the module's road measured it as it clamped the block).
    void ProcessMetersDstPeak(float peak, int samples);
    // [audio-thread, lock-free] ProcessMetersSrc for a block whose peak over the channels
    // is known already (the module before measured it as its road clamped the block).
    void ProcessMetersSrcPeak(float peak, int samples);

    // Borrowed: the host.
    MAudioPluginWithFX* m_Owner = nullptr;
    // Owned: the module's plug-in object; null only while the slot is being built.
    MAudioPlugin* m_Plugin = nullptr;

   private:
    // [audio-thread] Per dB meter (in, out): the last peak's bits and its level in dB, for
    // blocks of the same peak. They start as a quiet NaN, whose level is a NaN too. Beside
    // the owner and the module, which every meter update reads too.
    uint32_t m_LastPeakBits[2] = {0x7FC00000u, 0x7FC00000u};
    double m_LastPeakDecibels[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};

   public:
    // The module id the plug-in was created under.
    MStringT<60> m_ID;
    // Unique among the host's slots; the prefix of the slot's parameters.
    MStringT<60> m_FullName;
    // The module's display name.
    MStringT<60> m_Name;
    uint8_t m_Renamed = 0;
    // The slot's on/off switch (starts on; subclasses name and store it).
    MParameterBool m_Enabled;
    // Peaks on a square-law scale, and the module's own level detector.
    MParameterVolumeSqrT<MValueVolumeSqr> m_MeterIn;
    MParameterVolumeSqrT<MValueVolumeSqr> m_MeterOut;
    MParameterVolumeSqrT<MValueVolumeSqr> m_MeterLevelDetector;
    // Peaks in dB (-80..0) and the module's gain reduction (-40..0 dB).
    MParameterGainT<MValueGainCO> m_MeterInDB;
    MParameterGainT<MValueGainCO> m_MeterOutDB;
    MParameterGainT<MValueGainCO> m_MeterGainReduction;

   private:
    // The last peaks of the dB meters: beside the module's pointer above.
    void ProcessMeters(float** buffers, int samples, int channels, MParameterVolumeSqrT<MValueVolumeSqr>& level,
                       MParameterGainT<MValueGainCO>& db);
    void UpdateMeters(float peak, int samples, MParameterVolumeSqrT<MValueVolumeSqr>& level,
                      MParameterGainT<MValueGainCO>& db);
    void DestroyModule();
  };

  explicit MAudioPluginWithFX(const MPluginCreateParams& params = MPluginCreateParams());
  // Deletes every slot in list order, then the engine goes.
  ~MAudioPluginWithFX() override;

  // base, a blank and the first n = 1, 2, ... whose text no slot's full name equals
  // (ignoring case and diacritics): the first slot made from "Delay" is "Delay 1".
  MStringT<60> GetUniqueSubPluginFullName(MStringT<60> base) const;
  bool HasSubPluginOption(uint8_t option) const { return (m_SubPluginOptions & option) != 0; }
  void SetSubPluginOption(uint8_t option, bool on) {
    m_SubPluginOptions = static_cast<uint8_t>(on ? (m_SubPluginOptions | option) : (m_SubPluginOptions & ~option));
  }
  int GetSubPluginCount() const { return m_SubPlugins.GetCount(); }
  // Borrowed; index 0 .. GetSubPluginCount() - 1.
  MSubPlugin* GetSubPlugin(int index) const { return m_SubPlugins[index]; }

  // ---- Engine hooks handed on to the slots --------------------------------------------------
  // The engine first; then every slot is deleted (each module's DestroyPlugin first).
  void DestroyPlugin() override;
  // The slots' modules, then the engine.
  void LoadUpdate() override;
  void LoadUpdateGUI() override;
  // The engine, then per slot: the module's index in its owner, the slot's Setup; finally
  // Setup_AfterSubPlugins.
  void Setup_Locked() override;
  // After the slots were set up (nothing here).
  virtual void Setup_AfterSubPlugins() {}
  // [audio-thread] The engine's reset, then every slot's module tree (a module whose locks
  // are held elsewhere is left to what holds them).
  void ResetProcessing() override;
  // [main-thread] The engine, then every module; exceptions end here.
  void ProcessUpdate() override;
  void ProcessSpace(int) override {}
  // The modules', then the engine's.
  void DestroyVoices() override;
  // The engine and every module are asked (all of them); true when any answered true.
  bool UpdateParameterSet() override;
  // The engine's, then per slot its meters and its module's registry under its full name.
  void AddParameters() override;
  bool IsParameterAttached(MParameter& parameter) override;
  // The host, then each slot's module (one level).
  void GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) override;
  // The host and its slots.
  void GetEventTargets(MPointerList<MEventTarget, 0>& list) override;
  void DisableNeedReportLatency() override;
  // The engine decides for the host; while it may sleep, each relevant slot's module
  // decides in turn, and the first that may not withdraws the host's permission.
  void PerformDetectSleepOnSilenceAvailable() override;
  // The engine's maximum, limited by every module's and never below 1.
  void UpdateMaxBlockSize() override;
  // The largest of the relevant slots' answers; 0 without such slots.
  int GetSilenceDetectionSamples() override;
  // False when a relevant, switched-on slot with an unbypassed module is not ready.
  bool IsFinishedReady() override;
  void GetMissingFileList(MStringList& list) override;
  // The sum of the modules' counts.
  int RelocateMissingFiles(MHashMapStringToString& found, MProgressWindowOrBar& progress) override;
  // Every module's parameter set, then the host's, rebuilt (with the replacement log).
  void UpdateParameterSetRecursive() override;
  void DetectAssignable() override;
  // [audio-thread] A module's gain report for its slot's "Gain reduction" meter: the
  // smallest gain over the non-null channels (1 for a null array). A reporter whose index
  // is outside the slot list or whose slot holds another plug-in is ignored.
  void ProcessGainReport(MAudioPlugin& reporter, float** gains, int samples, int channels) override;
  // [audio-thread] The same for the "Level detector" meter: the largest magnitude (0 for a
  // null array or fewer than one sample).
  void ProcessLevelDetectorReport(MAudioPlugin& reporter, float** levels, int samples, int channels) override;

  // [main-thread] Whether plugin sits in a slot of a host whose load is under way and ends
  // by rebuilding the host's registry (see m_RegistryRebuildPending): that rebuild makes
  // plugin's registry again, so one made before it is work thrown away. Only modules in the
  // host's own slots count, and no module host among them: a module host's registration
  // takes its slots' parameters out of the published set, and the outer rebuild must find
  // them so, as before.
  static bool IsRegistryRebuiltByHostLoad(MAudioPlugin& plugin);

  uint8_t m_SubPluginOptions = kPrivateSubPluginParameters | kForwardSubPluginLatency;
  // Above 0 while a load of this host runs whose end clears the registries of the host and
  // of every slot's module below it and builds them anew (the modular host's load of its
  // grid); a module's load inside it then leaves its registry to that rebuild.
  int m_RegistryRebuildPending = 0;

 protected:
  // The slots in creation order; owned.
  MList<MSubPlugin, 0> m_SubPlugins;

 private:
  // The slot that holds reporter, or null.
  MSubPlugin* FindReportingSlot(MAudioPlugin& reporter) const;
  void DeleteSubPlugins();
};
