/*
 * Brings a module up and down and works out where its files live. MCreateModule is the way in:
 * under the registry lock it looks the identity up, or else builds the module, registers it and
 * calls Initialize, which settles path and name before loading resources. MModuleAddRef and
 * MModuleDecRef count the users, and the release that reaches zero deletes the module and, once
 * the registry is empty, tears down the global state. The data-folder functions all build on
 * UnderRoot.
 */
#include "kernel/MModule.h"

#include <dlfcn.h>

#include <cstring>

#include "dsp/MTemp.h"
#include "graphics/MFont.h"
#include "io/MEncoding.h"
#include "io/MFile.h"
#include "io/MResourceLibrary.h"
#include "kernel/MGlobals.h"
#include "kernel/MPathFormat.h"
#include "kernel/MTranslator.h"
#include "platform/ipp/ippcore.h"
#include "platform/mach/ThreadPort.h"

std::atomic<int32_t> MGlobalCounter{0};

// ---- Module ---------------------------------------------------------------------------------

MModule::MModule() {
  ippInit();
  m_DocumentationName = "Doc";
  MGlobalsInstance.Initialize();
  // Whichever thread runs the constructor is recorded as the main thread.
  m_MainThread = PlatformCurrentThreadPort();
  ippSetDenormAreZeros(1);
  ippSetFlushToZero(1, nullptr);
  MEntryGuard("InitMLibrarySubSystems", [] { MFont::Init(); });
}

// One guard covers all the steps, so a step that throws also skips those after it.
MModule::~MModule() {
  MEntryGuard("MModule::MModule", [] {
    MFont::Close();
    MTemp::Close();
    MEncoding::Clear();
    if (MTranslator::Translator) {
      delete MTranslator::Translator;
      MTranslator::Translator = nullptr;
    }
  });
}

void MModule::Initialize() {
  MEntryGuard("MModule::Initialize", [this] {
    if (m_ModulePath.IsEmpty()) {
      // The file this code was loaded from: the plug-in library, or the program or shared
      // library it is linked into.
      Dl_info info;
      // The address of a function in this same binary makes dladdr name the file holding this
      // code, which for a plug-in is not the host program. If the lookup fails, the path stays
      // empty.
      if (dladdr(reinterpret_cast<void*>(&MCreateModule), &info) && info.dli_fname) {
        MBuffer bytes;
        bytes.Attach(const_cast<char*>(info.dli_fname), static_cast<long long>(std::strlen(info.dli_fname)));
        m_ModulePath.SetUTF8(bytes);
      }
    }
    // Needs the path settled above: "/opt/a/Synth.so" gives "Synth". A name set earlier is kept.
    if (m_ModuleName.IsEmpty()) m_ModuleName = MPathFormat<0>::ExtractFileNameNoExt(m_ModulePath);
    MGlobalsInstance.m_ResourceLibrary.LoadForModule(m_ModulePath);
  });
}

// ---- Data folders ---------------------------------------------------------------------------

namespace {
// An empty sub gives the root itself, which is how the RootLevel functions reach the company
// folder.
MStringT<60> UnderRoot(MFile::SystemPath::Enum root, const MStringT<60>& sub) {
  return MPathFormat<0>::GetCorrectPath(MPathFormat<0>::AppendPath(MFile::SystemPath::Get(root), sub));
}
}  // namespace

MStringT<60> MModule::GetDataPath_User(MStringT<60> sub, char fallBack) {
  MStringT<60> path = UnderRoot(MFile::SystemPath::UserData, sub);
  if (MFile::Exists(path)) return path;
  if (fallBack) return GetDataPath_Global(sub);
  MEntryGuard("MModule::GetDataPath_User", [&] { MFile::CreatePath(path); });
  return path;
}

// The all-users folders belong to the system (a package puts them there): the plug-in only
// reads them, so a missing one stays missing.
MStringT<60> MModule::GetDataPath_Global(MStringT<60> sub) { return UnderRoot(MFile::SystemPath::GlobalData, sub); }

MStringT<60> MModule::GetDataPath_File_User(MStringT<60> file, char copyDefault) const {
  // Passing 0 for fallBack creates the product folder as a side effect, even without copyDefault,
  // so the copy below has a folder to write into.
  MStringT<60> path = MPathFormat<0>::AppendPath(GetDataPath_User(m_ModuleName, 0), file);
  // A file that already exists is never overwritten by the default.
  if (copyDefault && !MFile::Exists(path))
    MEntryGuard("MModule::GetDataPath_File_User", [&] { MFile::Copy(GetDataPath_File_Global(file), path); });
  return path;
}

MStringT<60> MModule::GetDataPath_File_Global(MStringT<60> file) const {
  return MPathFormat<0>::AppendPath(GetDataPath_Global(m_ModuleName), file);
}

MStringT<60> MModule::GetDataPath_File_User_RootLevel(MStringT<60> file, char copyDefault) {
  MStringT<60> path = MPathFormat<0>::AppendPath(GetDataPath_User(MStringT<60>(), 0), file);
  if (copyDefault && !MFile::Exists(path))
    MEntryGuard("MModule::GetDataPath_File_User", [&] { MFile::Copy(GetDataPath_File_Global_RootLevel(file), path); });
  return path;
}

MStringT<60> MModule::GetDataPath_File_Global_RootLevel(MStringT<60> file) {
  return MPathFormat<0>::AppendPath(GetDataPath_Global(MStringT<60>()), file);
}

// ---- Registry -------------------------------------------------------------------------------

void MDLLEXPORTENTER(MStringT<60> identity) { MCreateModule(identity); }

MModule* MCreateModule(MStringT<60> identity) {
  // Held from lookup to the end of Initialize, so two threads asking for one identity get one
  // module, and neither sees it half set up.
  MLockerT<1> locker(MGlobalsInstance.m_RegistryLock);
  if (MModule* module = ModuleInstances.Get(identity)) return module;
  if (ModuleInstances.GetCount() == 0) ippInit();
  MModule* module = MCreateModuleInstance(identity);
  ModuleInstances.Add(identity, module);
  module->Initialize();
  return module;
}

// Adds no reference, so the pointer alone does not keep the module alive.
MModule* MGetModuleByID(MStringT<60> identity) {
  MLockerT<1> locker(MGlobalsInstance.m_RegistryLock);
  return ModuleInstances.Get(identity);
}

void MModuleAddRef(MModule& module) { module.m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel); }

void MModuleDecRef(MModule& module) {
  // fetch_sub returns the count before the subtraction: an old value of 2 leaves 1 and returns
  // here, an old value of 1 goes on to the removal.
  if (module.m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0) return;
  MEntryGuard("MModuleDecRef", [&] {
    MLockerT<1> locker(MGlobalsInstance.m_RegistryLock);
    // The key lives in the module that removing the entry deletes.
    const MStringT<60> identity(module.m_ModuleID);
    // The module is gone after this line and must not be touched. Its destructor runs while the
    // global state is still up.
    ModuleInstances.Delete(identity);
    // The locker releases m_RegistryLock only after Destroy returns, so Destroy has to leave that
    // lock usable.
    if (ModuleInstances.GetCount() == 0) MGlobalsInstance.Destroy();
  });
}

void MGlobalRemovalProtection() { MGlobalCounter.fetch_add(1, std::memory_order_relaxed); }
