#include "gui/core/MWindows.h"

#include "graphics/MDrawerOpenGL.h"
#include "gui/core/MControl.h"
#include "styles/MBaseStyle.h"
#include "styles/MStyle.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "plugin/MMainThread.h"
#include "styles/MTexturedStyle.h"
#include "platform/ipp/ippcore.h"

MWindows* MWindows::Instance = nullptr;

int MWindows::EnableGPU = 0;
char MWindows::EnableHDPI = 0;
int MWindows::FPS = 40;
char MWindows::EnablePluginKeyboardInput = 0;
std::atomic<uint8_t> MWindows::PluginSleepOnSilence{1};
char MWindows::CheckForUpdates = 1;
bool MWindows::SaturationAntialiasing = true;
bool MWindows::AllowWindowsBiggerThanScreen = false;
bool MWindows::EnableColorize = true;
bool MWindows::EnableColorizePanels = true;
int MWindows::SamplePreloadingLength = 1;
int MWindows::SampleMaxMemory = 10000;
char MWindows::SampleMinimizeSize = 1;
int MWindows::ParallelLoadingThreads = 4;
MStringT<60> MWindows::SampleRoot;
MStringT<60> MWindows::SampleRootDefault;
char MWindows::EnableTabletMode = 0;
char MWindows::ForceEnableTabletMode = 0;
bool MWindows::RightClickDefault = false;
bool MWindows::DefaultCollapsePluginToolbar = false;
int MWindows::FlushMessagesEnabled = 1;
int32_t MWindows::EnableDocumentation = 0;
MControl* MWindows::TheOnlyRelevantControl = nullptr;

namespace {

MWindows::WindowSystemFactory g_Factory = nullptr;
MWindows::StyleFactory g_StyleFactory = nullptr;

using Text = MStringT<60>;

// ---- "GPU.xml" ------------------------------------------------------------------------------

void StoreInt(MXmlStore& store, const char* key, int& value, int fileDefault) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> name{Text(key)};
  if (store.IsSaving()) {
    if (value == fileDefault) item.DeleteAttribute(name);
    else item.SetAttribute(name, MVariant(static_cast<int32_t>(value)));
  } else {
    value = item.HasAttribute(name) ? item.GetAttribute().GetInt32() : fileDefault;
  }
}

// Booleans are written as 8-bit integers 0 or 1; any non-zero byte reads as on.
template <class Flag>
void StoreFlag(MXmlStore& store, const char* key, Flag& value, bool fileDefault) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> name{Text(key)};
  if (store.IsSaving()) {
    const bool on = value != 0;
    if (on == fileDefault) item.DeleteAttribute(name);
    else item.SetAttribute(name, MVariant(static_cast<int8_t>(on ? 1 : 0)));
  } else {
    const bool on = item.HasAttribute(name) ? item.GetAttribute().GetInt8() != 0 : fileDefault;
    value = static_cast<Flag>(on ? 1 : 0);
  }
}

void StoreAtomicFlag(MXmlStore& store, const char* key, std::atomic<uint8_t>& value, bool fileDefault) {
  uint8_t plain = value.load(std::memory_order_relaxed);
  StoreFlag(store, key, plain, fileDefault);
  if (!store.IsSaving()) value.store(plain, std::memory_order_relaxed);
}

bool SameText(const Text& a, const Text& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void StorePath(MXmlStore& store, const char* key, Text& value, const Text& fileDefault) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> name{Text(key)};
  if (store.IsSaving()) {
    if (SameText(value, fileDefault)) item.DeleteAttribute(name);
    else item.SetAttribute(name, MVariant(value));
  } else {
    value = item.HasAttribute(name) ? item.GetAttribute().GetString() : fileDefault;
  }
}

void EnsureSampleRootDefault() {
  if (MWindows::SampleRootDefault.IsEmpty())
    // The folder older releases pointed at below ~/Documents, where it is; nothing moves
    // between the user's own sample folders.
    MWindows::SampleRootDefault = MFile::SystemPath::GetInDocuments(Text("Samples"), Text(), false);
}

// Reads a settings tree in any stored form (compressed or plain binary XML, compressed or
// plain XML text, a "$" line of Base64). Unlike MXmlItem::Load, a stream that holds none of
// them throws instead of leaving a partly read tree.
void LoadSettingsTree(MXmlItem& item, MStream& stream, int depth) {
  const long long start = stream.GetPosition();
  try {
    item.LoadMBXCompressed(stream);
    return;
  } catch (MException&) {
  }
  stream.Seek(start, MStream::kSeekFromBeginning);
  unsigned char first = 0;
  if (stream.Read(&first, 1) == 1 && first == '$' && depth < 4) {
    const Text line = stream.ReadLine();
    MMemoryStream decoded;
    decoded.WriteBinarizedBASE64String(line, 0);
    decoded.Seek(0, MStream::kSeekFromBeginning);
    LoadSettingsTree(item, decoded, depth + 1);
    return;
  }
  stream.Seek(start, MStream::kSeekFromBeginning);
  item.LoadXMLCompressed(stream);
}

void LoadSettingsFile(MXmlItem& item, const Text& path) {
  MFileStream file(path, MSet<unsigned char>{MFileStream::kRead});
  LoadSettingsTree(item, file, 0);
  if (item.m_Name.IsEmpty()) throw MException("", "The XML does not contain any elements.", 0);
}

// Removes every occurrence of control from list.
void RemoveAll(MPointerList<MControl>& list, MControl* control) {
  for (int i = list.GetCount() - 1; i >= 0; --i)
    if (list[i] == control) list.Delete(i, 0, 0);
}

}  // namespace

int MWindows::GetTimerPeriod() {
  const int fps = FPS < 1 ? 1 : (FPS > 1000 ? 1000 : FPS);
  return 1000 / fps;
}

// ---- Settings -------------------------------------------------------------------------------

MStringT<60> MWindows::GetGPUSettingsPath() { return MModule::GetDataPath_File_User_RootLevel(Text("GPU.xml"), 0); }

void MWindows::StoreGPUSettings(MXmlStore& store) {
  EnsureSampleRootDefault();
  StoreInt(store, "Enable", EnableGPU, 1);
  StoreFlag(store, "HDPI", EnableHDPI, true);
  StoreInt(store, "FPS", FPS, 40);
  StoreFlag(store, "EnablePluginKeyboardInput", EnablePluginKeyboardInput, true);
  StoreAtomicFlag(store, "PluginSleepOnSilence", PluginSleepOnSilence, true);
  StoreFlag(store, "CheckForUpdates", CheckForUpdates, true);
  StoreFlag(store, "SaturationAntialiasing", SaturationAntialiasing, true);
  StoreInt(store, "SamplePreloadingLength", SamplePreloadingLength, 1);
  StoreInt(store, "SampleMaxMemory", SampleMaxMemory, 4000);
  StoreFlag(store, "SampleMinimizeSize", SampleMinimizeSize, true);
  StoreFlag(store, "DisableMBX", MXmlItem::DisableMBX, false);
  StoreInt(store, "ParallelLoadingThreads", ParallelLoadingThreads, 4);
  StorePath(store, "SampleRoot", SampleRoot, SampleRootDefault);
  StoreFlag(store, "TabletMode", EnableTabletMode, false);
  // An empty path stays empty: normalising it would name the root folder.
  if (!SampleRoot.IsEmpty()) SampleRoot = MPathFormat<0>::GetCorrectPath(SampleRoot);
  if (!store.IsSaving() && !MFile::IsDirectory(SampleRoot)) SampleRoot = SampleRootDefault;
}

void MWindows::StoreGPUSettings() {
  const Text path = GetGPUSettingsPath();
  MXmlItem item(Text("GPU"));
  try {
    MXmlItem existing;
    LoadSettingsFile(existing, path);
    item = existing;
  } catch (MException&) {
    // No file yet, or one that cannot be read: the switches start a new one.
  }
  MXmlStore store(MXmlStore::kSave, &item);
  StoreGPUSettings(store);
  item.SaveXML(path, 0);
  if (Instance) Instance->Start(GetTimerPeriod());
}

// ---- Lifetime -------------------------------------------------------------------------------

MWindows& MWindows::AddReference() {
  MLockerT<1> lock(MGlobalsInstance.m_WindowLock, true, 1);
  if (!Instance) Instance = new MWindows;
  Instance->m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
  return *Instance;
}

void MWindows::ReleaseReference() {
  MWindows* last = nullptr;
  {
    MLockerT<1> lock(MGlobalsInstance.m_WindowLock, true, 1);
    if (!Instance) return;
    if (Instance->m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      last = Instance;
      Instance = nullptr;
    }
  }
  // Deleted outside the lock: stopping the heartbeat waits for a tick running elsewhere.
  delete last;
}

void MWindows::ReadGPUSettings(MStream& stream) {
  MXmlItem item;
  LoadSettingsTree(item, stream, 0);
  if (item.m_Name.IsEmpty()) throw MException("", "The XML does not contain any elements.", 0);
  MXmlStore store(0, &item);
  StoreGPUSettings(store);
}

MWindows::MWindows() {
  try {
    MFileStream file(GetGPUSettingsPath(), MSet<unsigned char>{MFileStream::kRead});
    ReadGPUSettings(file);
  } catch (MException&) {
    // A missing or unreadable file leaves the switches as they are.
  }
  Start(GetTimerPeriod());
}

MWindows::~MWindows() {
  Stop();
  m_WindowSystem = nullptr;
  m_OwnedWindowSystem.reset();
  MDrawerOpenGL::ReleaseGlobals();
}

// ---- Window system --------------------------------------------------------------------------

void MWindows::SetDefaultWindowSystemFactory(WindowSystemFactory factory) { g_Factory = factory; }

void MWindows::Initialize(MWindowSystem* system) {
  if (m_WindowSystem) return;
  if (!system) {
    if (!m_OwnedWindowSystem)
      m_OwnedWindowSystem.reset(g_Factory ? g_Factory() : new MWindowSystemHeadless);
    system = m_OwnedWindowSystem.get();
  }
  m_WindowSystem = system;
  try {
    system->Initialize(*this);
  } catch (MException&) {
    m_WindowSystem = nullptr;
    if (system == m_OwnedWindowSystem.get()) m_OwnedWindowSystem.reset();
    throw;
  }
}

void MWindows::Finish() {
  m_WindowSystem = nullptr;
  m_OwnedWindowSystem.reset();
  m_DPIFactor = 1;
}

double MWindows::GetMainDPIFactor() const {
  auto* native = dynamic_cast<MWindowSystemNative*>(m_WindowSystem);
  return native ? native->GetMainDPIFactor() : 1.0;
}

// ---- Heartbeat ------------------------------------------------------------------------------

void MWindows::OnTimer() {
  ++m_TimerTicks;
  MEntryGuard("MWindows::OnTimer", [this] { RunHeartbeat(); });
}

void MWindows::RunHeartbeat() {
  MLockerT<1> timerLock(MGlobalsInstance.m_GuiTimerLock, true, 1);
  ippSetDenormAreZeros(1);
  ippSetFlushToZero(1, nullptr);
  MTimer::OnTimer();
  MEventProcessor::Global.ExecuteEvents();

  MPointerList<MControl> pending;
  {
    MLockerT<1> lock(m_PendingLock, true, 1);
    m_PendingInvalidations.MoveTo(pending);
  }
  InvalidationRun run{&pending, nullptr};
  struct RunScope {
    MWindows& root;
    InvalidationRun& run;
    RunScope(MWindows& r, InvalidationRun& n) : root(r), run(n) {
      MLockerT<1> lock(root.m_PendingLock, true, 1);
      run.m_Outer = root.m_InvalidationRuns;
      root.m_InvalidationRuns = &run;
    }
    ~RunScope() {
      MLockerT<1> lock(root.m_PendingLock, true, 1);
      root.m_InvalidationRuns = run.m_Outer;
    }
  } scope(*this, run);
  for (int i = 0; i < pending.GetCount(); ++i)
    if (MControl* control = pending[i]) {
      m_QueuedTarget = control;
      struct Clear {
        const MControl*& target;
        ~Clear() { target = nullptr; }
      } clear{m_QueuedTarget};
      control->Invalidate();
    }

  for (int i = 0; i < m_Windows.GetCount(); ++i) m_Windows[i]->PerformInvalidate();
}

// ---- Controls and windows -------------------------------------------------------------------

bool MWindows::IsGuiThread() {
  const MWindows* root = Instance;
  if (!root) return true;
  // Inside a host the tree's work runs on whichever thread holds the library's main lock:
  // the message thread's passes (the heartbeat, the deferred events that carry a host's
  // change to the controls) and the host's main-thread entries. Were those turned away,
  // the heartbeat would queue its own invalidations for the next heartbeat, which queues
  // them again, and the window would change only when the server exposed it.
  const bool holdsMainLock = MGetMainLock().GetOwner() == PlatformCurrentThreadPort();
  // While the message thread runs it may be in a pass at any moment: a thread without the
  // lock would touch the tree beside it, the root's maker too (a VST3 host makes the
  // plug-in, and with it the root, without the lock).
  if (MMainThread::IsAlive()) return holdsMainLock;
  return holdsMainLock || root->m_GuiThread == std::this_thread::get_id();
}

void MWindows::EndModalLoopsElsewhere(MControl* owner) {
  if (MWindowSystem* system = Instance ? Instance->GetWindowSystem() : nullptr) system->EndModalLoopsElsewhere(owner);
}

void MWindows::InvalidateLater(MControl& control) {
  MLockerT<1> lock(m_PendingLock, true, 1);
  m_PendingInvalidations.Add(&control);
}

void MWindows::NotifyDestroyControl(MControl& control) {
  {
    MLockerT<1> lock(m_PendingLock, true, 1);
    RemoveAll(m_PendingInvalidations, &control);
    for (InvalidationRun* run = m_InvalidationRuns; run; run = run->m_Outer)
      for (int i = 0; i < run->m_List->GetCount(); ++i)
        if ((*run->m_List)[i] == &control) (*run->m_List)[i] = nullptr;
  }
  RemoveAll(m_Windows, &control);
  // A drag whose source goes (a list box whose window closed) ends without it: nobody is
  // told at the release.
  if (m_DragSource == &control) {
    m_DragSource = nullptr;
    m_DragData = MStringT<60>();
  }
}

bool MWindows::IsValidWindow(MControl& control) const {
  for (int i = 0; i < m_Windows.GetCount(); ++i)
    if (m_Windows[i] == &control) return true;
  return false;
}

bool MWindows::IsThereVisibleWindow() const {
  for (int i = 0; i < m_Windows.GetCount(); ++i)
    if (m_Windows[i]->IsWindowVisible()) return true;
  return false;
}

MColor MWindows::GetColorList(int index, unsigned char saturation, unsigned char value) {
  const int hue = 255 - ((index < 0 ? 0 : index) * 47) % 256;
  MColor color(0, 0, 0, 255);
  color.SetHSV(static_cast<unsigned char>(hue), saturation, value);
  return color;
}

// ---- Styles ---------------------------------------------------------------------------------

void MWindows::RegisterStyle(MStyle& style) {
  MLockerT<1> lock(MGlobalsInstance.m_WindowLock, true, 1);
  style.m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
  m_Styles.Add(&style);
}

void MWindows::ReleaseStyle(MStyle& style) {
  MLockerT<1> lock(MGlobalsInstance.m_WindowLock, true, 1);
  if (style.m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  for (int i = m_Styles.GetCount() - 1; i >= 0; --i)
    if (m_Styles[i] == &style) m_Styles.Delete(i, 0, 0);
  delete &style;
}

MStyle* MWindows::PrepareChangeStyle(MStyle& style) {
  for (int i = 0; i < m_Windows.GetCount(); ++i)
    if (m_Windows[i]->GetMainStyle() == &style) m_Windows[i]->PrepareChangeStyle();
  MLockerT<1> lock(MGlobalsInstance.m_WindowLock, true, 1);
  if (style.m_ReferenceCount.load(std::memory_order_acquire) < 2) return &style;
  MStyle* copy = style.Duplicate();
  RegisterStyle(*copy);
  style.m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel);
  try {
    MXmlItem configuration;
    style.SaveConfiguration(configuration);
    // The copy finds its pack where the original found it.
    copy->m_Module = style.m_Module;
    copy->m_ResourcePath = style.m_ResourcePath;
    copy->LoadConfiguration(configuration);
    if (style.m_Module) copy->Initialize(*style.m_Module);
  } catch (...) {
    // The caller keeps its reference on the shared style.
    style.m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
    ReleaseStyle(*copy);
    throw;
  }
  return copy;
}

void MWindows::UpdateStyle(MStyle& style) {
  --FlushMessagesEnabled;
  MEntryGuard("MWindows::UpdateStyle", [&] {
    for (int i = 0; i < m_Windows.GetCount(); ++i) {
      MControl* window = m_Windows[i];
      if (window->GetMainStyle() == &style) window->ReInitialize();
      else window->Initialize();
    }
  });
  ++FlushMessagesEnabled;
}

void MWindows::SetStyleFactory(StyleFactory factory) { g_StyleFactory = factory; }

MStyle* MWindows::CreateStyle() { return g_StyleFactory ? g_StyleFactory() : new MTexturedStyle; }

MStyle* MWindows::GetStyleBySettings(MWindowsModule& module, MXmlItem& configuration) {
  MLockerT<1> lock(MGlobalsInstance.m_WindowLock, true, 1);
  for (int i = 0; i < m_Styles.GetCount(); ++i) {
    MStyle* style = m_Styles[i];
    if (!style->IsSameConfiguration(configuration)) continue;
    style->m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
    return style;
  }
  MStyle* style = CreateStyle();
  RegisterStyle(*style);
  style->m_Module = &module;
  try {
    style->LoadConfiguration(configuration);
    style->Initialize(module);
  } catch (MException& exception) {
    lock.Release();  // no modal alert under the window lock
    MBaseStyle::ReportRefusedPictures(*style, exception);
    ReleaseStyle(*style);
    throw;
  }
  return style;
}
