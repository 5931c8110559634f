#pragma once
// MGlobals: the one object holding the process-wide state of the framework, and the
// embedded data the product publishes at load time. MGlobalsInstance is constructed empty
// at load, brought up by Initialize when the first module is made and torn down by
// Destroy when the last one goes (MModule.h); the pair may repeat while the library stays
// loaded. MGlobalsInitialized (kernel/MEvent.h) is 1 from the end of Initialize to the
// start of Destroy.
//
// Threads: Initialize and Destroy run under the registry lock, so they never overlap.
// Each lock guards only its own member. Lock order: the registry lock before the font
// cache lock; the event lock is innermost.
#include <cstdint>

#include "kernel/MHashMap.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MThreadPool.h"

class MFontProcessor;
class MOpenGLTexture;
class MControlXmlLoader;

class MGlobals {
 public:
  // Every member empty: locks free, pools without workers, lists and maps empty.
  MGlobals() = default;
  MGlobals(const MGlobals&) = delete;
  MGlobals& operator=(const MGlobals&) = delete;
  // Destroy, then the members.
  ~MGlobals();

  // Brings the state up from the embedded data (the documentation table); does nothing
  // while MGlobalsInitialized is set.
  void Initialize();
  // Tears the state down: stops both pools' workers (queued tasks are unlinked, not run
  // or deleted), calls the window system's hooks, deletes the control loader and the
  // font processors, empties the texture lists and the documentation. Safe to repeat.
  void Destroy();
  // [any-thread] The documentation text of key with each reference "{{{other}}}" replaced
  // by the expanded text of key other; "" for an unknown key. An unclosed "{{{" stays. A
  // reference back to a text being expanded, or nested deeper than 32 levels, becomes "".
  MStringT<60> LoadDocumentation(MStringT<60> key) const;

  // Hooks of the window system, called by Destroy one after the other; nothing to do yet.
  void DestroyMWindows() {}
  void DestroyMWindowsAfterModules() {}
  // Makes the control loader when there is none.
  void CreateControlXmlLoader();

  // The module registry's lock (MModule.h).
  MLock m_RegistryLock;
  // The lock of event handler lists and the pending-event queue (MEventSynchronizer).
  MLock& GetEventLock() { return MGetEventLock(); }
  // All background work of the system; workers come on first use.
  MThreadPool m_ThreadPool;
  // Never gets workers or tasks; stopped and destroyed with the other.
  MThreadPool m_ThreadPool2;
  // Rendered-font cache, guarded by the font cache lock.
  MList<MFontProcessor> m_FontProcessors;
  MLock m_FontCacheLock;
  // The GUI timer's periodic work.
  MLock m_GuiTimerLock;
  // Window roots and registered styles.
  MLock m_WindowLock;
  // Owned; null until the GUI first loads a definition.
  MControlXmlLoader* m_ControlLoader = nullptr;
  // OpenGL names of destroyed textures, for a context to delete; under the texture lock.
  MStaticList<uint32_t> m_TexturesToRelease;
  MLock m_TextureLock;
  // Every texture object that exists (not owned).
  MPointerList<MOpenGLTexture> m_LiveTextures;
  // Documentation texts by key; constant texts pointing into the embedded table.
  MHashMapStringToString m_Documentation;

 private:
  MStringT<60> ExpandDocumentation(const MStringT<60>& key, const MStringT<60>** chain, int depth) const;
};

extern MGlobals MGlobalsInstance;

// The product's embedded resource pack and its size; null and 0 when nothing is embedded.
// Static data of the library: referred to, never copied or freed.
extern const unsigned char* MModuleResourceBuffer;
extern int32_t MModuleResourceBufferSize;
// Embedded translation data; null and 0 in this product.
extern const unsigned char* MModuleTranslationBuffer;
extern int32_t MModuleTranslationBufferSize;
// Embedded documentation: key, text, key, text, ..., ended by a null key; null when none.
extern const char* const* MModuleDocumentation;
