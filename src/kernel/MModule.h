#pragma once
// MModule stands for one loaded product inside the process: one per product identity,
// kept in the module registry and shared by all plug-in instances of that product. Its
// constructor starts the runtime's per-process services (signal-processing library, global
// state, main thread, denormal handling, fonts); Initialize finds the module's location,
// its name and, when the product embeds no resources, its resource pack; the destructor
// releases what the module's life accumulated. The data-folder
// functions say where the firm and the product keep their files.
//
// The library entry: every host entry point first calls MDLLEXPORTENTER with the product
// identity, which finds or creates the module; plug-in instances count references on it,
// and the last release of the last module tears the global state down, so that the next
// entry builds everything again.
//
// Threads: construction, Initialize and destruction run under the registry lock. The
// data-folder functions keep no state and may be called from any thread. Host entries may
// come on any thread; reference counts change atomically outside the lock.
#include <atomic>
#include <cstdint>

#include "io/MFileStream.h"
#include "kernel/MEvent.h"
#include "kernel/MHashMap.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"

class MModule : public MEventTarget {
 public:
  // The start-up steps; initialises the global state when it is not up.
  MModule();
  // Closes the fonts, releases the scratch buffers, empties the codecs' caches and deletes
  // the installed translator (failures dropped), then the members.
  ~MModule() override;

  // Replaces the identity with a shared copy of the text.
  virtual void SetModuleID(const MStringT<60>& identity) { m_ModuleID = identity; }
  // Sets the module path (the file the code was loaded from) and the module name (its file
  // name without extension) where they are still empty. Then, while the global resource
  // library is empty (nothing embedded), loads the resource pack named after the module
  // with the extension "mrf": beside the module, else in its "Contents/Resources" folder.
  // A missing or unreadable pack leaves the library empty. Failures end it quietly.
  virtual void Initialize();
  virtual int Main() { return 0; }

  // [any-thread] A folder below the per-user company folder (~/.local/share/Ferndusk,
  // MFile::SystemPath::UserData). A missing one is created, unless fallBack is set: then
  // the all-users folder of the same sub-path is returned instead and nothing is created.
  static MStringT<60> GetDataPath_User(MStringT<60> sub, char fallBack);
  // [any-thread] A folder below the all-users company folder (MFile::SystemPath::GlobalData),
  // which the system provides: it is never created, a missing one is returned all the same.
  static MStringT<60> GetDataPath_Global(MStringT<60> sub);
  // [any-thread] A file in the product's per-user folder (created when missing). With
  // copyDefault, a missing file is first copied from the product's all-users folder; when
  // that fails the path of the missing file is returned.
  MStringT<60> GetDataPath_File_User(MStringT<60> file, char copyDefault) const;
  // [any-thread] A file in the product's all-users folder.
  MStringT<60> GetDataPath_File_Global(MStringT<60> file) const;
  // [any-thread] As the two above, directly in the company folders, shared by the firm's
  // products.
  static MStringT<60> GetDataPath_File_User_RootLevel(MStringT<60> file, char copyDefault);
  static MStringT<60> GetDataPath_File_Global_RootLevel(MStringT<60> file);

  const MStringT<60>& GetModuleID() const { return m_ModuleID; }
  const MStringT<60>& GetModulePath() const { return m_ModulePath; }
  const MStringT<60>& GetModuleName() const { return m_ModuleName; }
  void SetModulePath(const MStringT<60>& path) { m_ModulePath = path; }
  // The plug-in engine sets the plug-in's identifier here; it names the product folders.
  void SetModuleName(const MStringT<60>& name) { m_ModuleName = name; }
  int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
  uint32_t GetMainThread() const { return m_MainThread; }
  // The module's stream over standard input and output.
  MConsoleStream& GetConsole() { return m_Console; }

 private:
  friend void MModuleAddRef(MModule& module);
  friend void MModuleDecRef(MModule& module);

  std::atomic<int32_t> m_ReferenceCount{0};
  MStringT<60> m_ModuleID;
  MStringT<60> m_ModulePath;
  MStringT<60> m_ModuleName;
  uint32_t m_MainThread = 0;
  MStringList m_Strings;
  // Standard input and output; let go of without closing them.
  MConsoleStream m_Console;
  MStringT<60> m_DocumentationName;
};

// The registry: identity to module, owning the modules. Identities that differ only in the
// case of A-Z name the same module.
extern MHashMapStringT<MModule, 2> ModuleInstances;
// Counts MGlobalRemovalProtection calls; nothing reads it.
extern std::atomic<int32_t> MGlobalCounter;

// [any-thread] The first call of every host entry: finds or creates the identity's module.
// Exceptions of the creation reach the caller.
void MDLLEXPORTENTER(MStringT<60> identity);
// [any-thread] The registered module of identity, made, registered and initialised first
// when there is none. Never null; throws what the module's construction throws (the
// registry stays unchanged then).
MModule* MCreateModule(MStringT<60> identity);
// [any-thread] The registered module, or null; creates nothing.
MModule* MGetModuleByID(MStringT<60> identity);
// [any-thread, lock-free] One more plug-in instance uses the module.
void MModuleAddRef(MModule& module);
// [any-thread] One instance fewer; the last one removes and deletes the module, and when
// the registry is then empty destroys the global state. Never throws.
void MModuleDecRef(MModule& module);
// [any-thread] Called once by the product's resource registration.
void MGlobalRemovalProtection();
// The product's module factory (plugin/MModuleFactory.cpp): constructs the product's
// module and gives it the identity.
MModule* MCreateModuleInstance(MStringT<60> identity);
