#pragma once
// MAudioPlugin::MCustomPluginData: the holder of a product's definition. The holder is the
// definition's loaded tree itself (root "plugin": identity and feature switches in
// attributes, the editor's skin in child elements) plus what the product keeps beside it:
// the A/B snapshots of the public macro controls, the oversampling choice, the modules
// whose state the product stores, the preset identifiers with their folders and names,
// and the editor's analyser and tuner slots.
//
// The product's constructor makes the holder; the engine owns it (m_CustomData). A plug-in
// without a product definition gets an empty one on demand (GetOrCreateCustomData), so the
// editor's analysers work everywhere.
//
// Threads: the tree, the lists and the values are made and read on the main thread. The
// editor fills the analyser and tuner slots and flips the request on the main thread, under
// the lock for anything the audio thread reads; ProcessCustomAnalyzers feeds the analysers
// on the audio thread under the same lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "gui/meters/MTuner.h"
#include "io/MXmlItem.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MStringList.h"
#include "params/MValue.h"
#include "params/MValueList.h"
#include "plugin/MAudioPlugin.h"

// One module whose state the product stores inside its own state: under m_ID, skipped in
// presets unless m_Presets is on.
struct MAudioPlugin::MModuleToStore {
  MStringT<60> m_ID;
  // Borrowed: the module's plug-in object (its grid slot owns it); null when not found.
  MAudioPlugin* m_Plugin = nullptr;
  uint8_t m_Presets = 1;
};

struct MAudioPlugin::MCustomPluginData : public MXmlItem {
  static constexpr int kSlots = MPluginFeedbackState::kBusCount;

  // An empty tree, A chosen, no snapshots, oversampling 0..3 (1x to 8x), and the empty
  // preset identifier with its folders and names.
  MCustomPluginData();
  ~MCustomPluginData();
  MCustomPluginData(const MCustomPluginData&) = delete;
  MCustomPluginData& operator=(const MCustomPluginData&) = delete;

  // The holder is larger than the pooled tree items: it takes ordinary heap memory.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* memory) noexcept { ::operator delete(memory); }

  // The root's "publicmulti" as a signed number (0 when absent), read afresh each call.
  int GetPublicMulti() const;
  // The root's "presetfolders" is non-zero; true when absent.
  bool IsEnablePresetFolders() const;
  // The root's "presetfoldersshow" as a signed number, 0 when absent: the preset display
  // shows the folder with the name.
  int IsShowPresetFolders() const;
  // The position of id among the preset identifiers (compared ignoring case and
  // diacritics; the first equal one). Throws "Unknown preset ID." when none is equal.
  int GetPresetIDIndex(const MStringT<60>& id) const;
  // The preset folders and names of the chosen state, one entry per identifier.
  MStringList& GetSelectedPresetFolders() { return m_AB ? m_PresetFoldersB : m_PresetFoldersA; }
  MStringList& GetSelectedPresetNames() { return m_AB ? m_PresetNamesB : m_PresetNamesA; }
  // Whether a preset folder or name from outside (a state, a main preset) stays inside the
  // preset folder when joined to it: no ".." part, no leading separator or "~", no NUL.
  static bool IsInsidePresetFolder(const MStringT<60>& path);
  // Every folder that would leave the preset folder becomes the empty folder, every such
  // name "INIT", in both states.
  void KeepPresetPathsInside();
  // The root attribute as a signed number ("-" and leading digits of a text); fallback
  // when the root has no such attribute.
  int GetRootInt(const char* key, int fallback) const;
  bool HasRootAttribute(const char* key) const;
  // Appends a preset identifier with an empty folder and the name "INIT" for A and B, and
  // empty per-identifier lists of macro controls and modules.
  void AddPresetID(const MStringT<60>& id);

  // The editor's GUI variant: the global configuration's "GUI", taken modulo the
  // definition's "GUICount" by the editor's load.
  int m_GUIIndex = 0;

  // ---- A/B state ------------------------------------------------------------------------
  // 0: state A chosen, 1: state B.
  uint8_t m_AB = 0;
  // Both snapshots hold values.
  uint8_t m_ABFilled = 0;
  // One value per public macro control, A first. The lists are the ones preset loading
  // reports the macro controls' new positions into (MMultiParameter::LoadValue).
  MStaticList<double, 0> m_ABValues[2];
  // On while its state is chosen (the skin's "a" and "b" buttons show them).
  MValueNumber<char, char, 1, 0> m_SelectedValues[2];
  // The oversampling choice as an exponent of two.
  MValueIntPow2 m_Oversampling;

  // ---- Stored modules and preset identifiers --------------------------------------------
  std::vector<std::unique_ptr<MModuleToStore>> m_ModulesToStore;
  // Entry 0 is the empty identifier.
  MStringList m_PresetIDs;
  // Per identifier: its macro controls (0-based) and its modules to store.
  std::vector<std::vector<int>> m_PresetMultiParameters;
  std::vector<std::vector<std::unique_ptr<MModuleToStore>>> m_PresetModules;
  // Per identifier: the preset folder and preset name of states A and B.
  MStringList m_PresetFoldersA;
  MStringList m_PresetFoldersB;
  MStringList m_PresetNamesA;
  MStringList m_PresetNamesB;

  // ---- Editor analysers -----------------------------------------------------------------
  MLock m_Lock;
  // Owned; empty slots are null. Slot i takes feedback bus i.
  std::unique_ptr<MSpectralAnalyzerAdvanced> m_Analyzers[kSlots];
  // Owned; empty slots are null. Slot i takes the first channel of feedback bus i.
  std::unique_ptr<MPolyTunerViewWithProcessors> m_Tuners[kSlots];
  std::atomic<bool> m_AnalyzersRequested{false};
  // A processing reset asked for the analysers to start again: the editor's next update
  // does it on the main thread (their histories are the editor's, and starting them
  // allocates).
  std::atomic<bool> m_AnalyzersRestartDue{false};
};
