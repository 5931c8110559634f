// The host state chunk and the store road every plug-in object's state travels through.
#include <atomic>
#include <optional>

#include "gui/core/MWindows.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MChar.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "params/MParameter.h"
#include "modulation/MParamLock.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MAudioPluginWithFX.h"
#include "plugin/MPluginWindow.h"

// ---- Chunk -------------------------------------------------------------------------------------

MStringT<60> MAudioPluginInterface::GetSettingsXMLName(const MStringT<60>& pluginName) {
  MStringT<60> name;
  for (int i = 0; i < pluginName.GetLength(); ++i) {
    const MChar c = pluginName[i];
    if (c > 32 && MCharFilter::AlphaStrict.IsGoodCharacter(c)) name.AppendCharacters(c, 1);
  }
  name << "settings";
  return name;
}

MStringT<60> MAudioPluginInterface::GetSettingsXMLName() const {
  return GetSettingsXMLName(m_Plugin ? m_Plugin->GetPluginID() : MStringT<60>());
}

void MAudioPluginInterface::ReadSettingsTree(MXmlItem& root, MStream& stream) {
  // MXmlItem::Load stops without a word on bytes it does not know; a host chunk must say
  // so, because applying an empty tree would reset every setting to its default.
  const long long start = stream.GetPosition();
  try {
    root.LoadMBXCompressed(stream);
    return;
  } catch (MException&) {
  }
  stream.Seek(start, MStream::kSeekFromBeginning);
  try {
    root.LoadXMLCompressed(stream);
    return;
  } catch (MException&) {
    stream.Seek(start, MStream::kSeekFromBeginning);
    unsigned char first = 0;
    if (stream.Read(&first, 1) != 1 || first != '$') throw;
  }
  MStringT<60> line = stream.ReadLine();
  MMemoryStream decoded;
  decoded.WriteBinarizedBASE64String(line, 0);
  decoded.Seek(0, MStream::kSeekFromBeginning);
  if (decoded.GetSize() == 0) throw MException("", "Could not read the required data from stream.", kMExceptionStreamFailure);
  ReadSettingsTree(root, decoded);
}

void MAudioPluginInterface::SaveSettings(MStream& stream) {
  if (!m_Plugin) return;
  PassOnHostChanges();
  try {
    MXmlStoreSave store(GetSettingsXMLName());
    m_Plugin->PerformStoreAndUpdate(store, 1, 1);
    store.GetRoot().SaveMBX(stream, 1);
  } catch (MException& failure) {
    MShowFatalError(MStringT<60>::Format("Error saving plugin settings for {0}.\n\n{1}")
                        .arg(m_Plugin->GetPluginID())
                        .arg(failure.m_Message));
  }
}

bool MAudioPluginInterface::LoadSettings(MBuffer& chunk) {
  if (!m_Plugin) return false;
  PassOnHostChanges();
  try {
    MMemoryStream stream;
    stream.Attach(chunk);
    MXmlItem root;
    ReadSettingsTree(root, stream);
    MXmlStore store(0, &root);
    m_Plugin->PerformStoreAndUpdate(store, 1, 1);
    return true;
  } catch (MException& failure) {
    MShowFatalError(MStringT<60>::Format("Error loading plugin settings for {0}.\n\n{1}")
                        .arg(m_Plugin->GetPluginID())
                        .arg(failure.m_Message));
    return false;
  }
}

// ---- Store road ---------------------------------------------------------------------------------

namespace {

// The automation-output guard comes back down by one, never below 0.
void LowerGuard(std::atomic<int>& guard) {
  int value = guard.load();
  while (!guard.compare_exchange_weak(value, value > 0 ? value - 1 : 0)) {
  }
}

}  // namespace

void MAudioPlugin::PerformStoreAndUpdate(MXmlStore& store, char resetUndo, char update) {
  const bool reading = !store.IsSaving();
  m_SharedProcessing->m_ReplacementLog = MStringT<60>();
  if (reading) {
    if (!m_Features.m_KeepPopupsOnLoad) {
      // A menu or dialog of the editor that another thread shows ends before the load
      // changes what it stands on.
      if (!m_Parent && m_PluginWindow) MWindows::EndModalLoopsElsewhere(m_PluginWindow);
      CloseEditorPopups();
    }
    if (!m_Parent) {
      m_SharedProcessing->m_LoadErrorText = MStringT<60>();
      m_SharedProcessing->m_LoadErrorPending = 0;
    }
  }
  struct RestoreStoring {
    MAudioPlugin& plugin;
    bool was;
    ~RestoreStoring() { plugin.m_Storing = was; }
  } restoreStoring{*this, m_Storing};
  m_Storing = true;

  MAudioPlugin& root = *GetRootPlugin();
  {
    struct LoadDepth {
      MAudioPlugin* root = nullptr;
      ~LoadDepth() {
        if (root) --root->m_LoadDepth;
      }
    } loadDepth;
    // A block the load locks out plays silence, not the input (a burst: the untouched input
    // is far louder than most of the product's sounds); counted before the locks are taken
    // and released after them.
    struct Holding {
      std::atomic<int>* count = nullptr;
      ~Holding() {
        if (count) count->fetch_sub(1, std::memory_order_acq_rel);
      }
    } holding;
    if (reading) {
      holding.count = &root.m_BankLoadsHolding;
      holding.count->fetch_add(1, std::memory_order_acq_rel);
    }
    // Released in reverse order of entering when the block ends, also when entering fails.
    std::optional<MLockerT<1>> parameterLock, busyLock, processingLock;
    bool wasSuppressed = false;
    if (reading) {
      if (root.m_LoadDepth == 0) root.m_MissingResources.Clear(0, 1);
      ++root.m_LoadDepth;
      loadDepth.root = &root;
      MAudioPlugin& locked = HasPluginFlag(kRootLocking) ? root : *this;
      if (HasPluginFlag(kRootLocking)) parameterLock.emplace(locked.m_ParameterLock, true, 1);
      busyLock.emplace(locked.GetBusyLock(), true, 1);
      processingLock.emplace(locked.GetProcessingLock(), true, 1);
      wasSuppressed = (m_RequestFlags & kRequestNoReinitialise) != 0;
      m_RequestFlags |= kRequestNoReinitialise;
    }

    m_AutomationOutputGuard.fetch_add(1);
    bool undoStepTaken = false;
    try {
      // The locked parameters are remembered now and written back when this scope ends,
      // on this plug-in's parameter lock and on its root's.
      MParamLockProcess paramLocks(this, &root);
      // A load that keeps the history records the state before it as one whole-state step on
      // the root, and nothing more until the store has ended.
      if (reading && !resetUndo && root.m_UndoSuppression.load() <= 0 && UndoInProgress.load() <= 0) {
        root.UndoStoreSettings(0);
        root.m_UndoSuppression.fetch_add(1);
        undoStepTaken = true;
      }
      MarkPendingChange();
      StorePluginSettings(store);
      if (reading) {
        ClearMIDI();
        // A host load starts a new history: there is nothing to undo after it.
        if (resetUndo) UndoClear();
        if (update && root.m_Features.m_Initialised) {
          bool ancestorStoring = false;
          for (MAudioPlugin* up = m_Parent; up; up = up->m_Parent) ancestorStoring = ancestorStoring || up->m_Storing;
          if (!ancestorStoring) {
            LoadUpdate();
            LoadUpdateGUI();
          }
        }
      }
    } catch (MException& failure) {
      // A partial load is kept on purpose (the host gets what could be read), but never
      // silently: the failure goes to the load log.
      AddLoadErrorMessage(failure.m_Message, failure.m_Caption);
    } catch (...) {
      const MStringT<60> text = MSystemExceptionText("StoreLock");
      MFATALEXCEPTION(text);
      AddLoadErrorMessage(text, MStringT<60>());
    }
    if (undoStepTaken) root.m_UndoSuppression.fetch_sub(1);
    LowerGuard(m_AutomationOutputGuard);
    if (reading) {
      m_RequestFlags = static_cast<uint8_t>(wasSuppressed ? (m_RequestFlags | kRequestNoReinitialise)
                                                          : (m_RequestFlags & ~kRequestNoReinitialise));
      // A module loaded as part of its host's load waits for the host's rebuild, which
      // clears whatever registry it had and builds it anew.
      if (!wasSuppressed && !MAudioPluginWithFX::IsRegistryRebuiltByHostLoad(*this)) InitializeParameters(1);
    }
  }
  // The banks of a state just loaded (a host's, a preset's) get their hand-overs now, with
  // no lock held: the first bank move after the load needs them. A detached copy, which
  // makes them for another module, needs none of its own.
  if (reading && !m_Parent && !IsSubPlugin()) PrepareBankHandOvers();
  DisplayStorageLog();
  DisplayMappingChanges(0, nullptr);
}

void MAudioPlugin::StoreAndUpdateSubPlugin(MXmlStore& store) {
  MXmlItem& treeRoot = *store.m_Item->GetRoot();
  if (treeRoot.m_Marks & MXmlItem::kMarkRandomize) {
    PerformStoreAndUpdate(store, 1, 1);
    return;
  }
  const uint8_t preset = treeRoot.m_Marks & MXmlItem::kMarkPreset;
  treeRoot.m_Marks &= static_cast<uint8_t>(~MXmlItem::kMarkPreset);
  struct Restore {
    MXmlItem& item;
    uint8_t preset;
    ~Restore() { item.m_Marks = static_cast<uint8_t>(item.m_Marks | preset); }
  } restore{treeRoot, preset};
  PerformStoreAndUpdate(store, 1, 1);
}

void MAudioPlugin::StorePluginSettings(MXmlStore& store) {
  if (m_Features.m_StoreMultiParameterValuesOnly) StoreMultiParameters(store, 1);
  else Store(store);
}

void MAudioPlugin::LoadUpdate() {
  if (!GetRootPlugin()->m_Features.m_Initialised) return;
  Setup();
  m_OnSetupGUI.ExecutePendingEvent();
  if (m_HostInterface) m_HostInterface->m_LatencyRequest = 2;
  SendAllAutomation();
  for (int i = 0; i < GetRegistryCount(); ++i) {
    MAutomaton& entry = *GetAutomaton(i);
    entry.m_LastValue = entry.m_Parameter->GetParameterEdited();
  }
}

void MAudioPlugin::LoadUpdateGUI() {
  // A hidden or missing editor takes the loaded size when it next opens (CreatePluginWindow
  // and the adapters apply the stored size).
  if (!GetEditorWindow() || !m_SharedWindow->m_WindowDisplayed || !m_EditorSizePending) return;
  ActualisePluginWindowSize(0);
  m_EditorSizePending = false;
}
