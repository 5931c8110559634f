#pragma once
// MGlobals: the one object holding the process-wide state of the framework, and the
// embedded data the product publishes at load time. MGlobalsInstance is constructed empty
// before every other static object of the library and destroyed after all of them, so the
// block pools and codecs it holds serve static objects too. It is brought up by
// Initialize when the first module is made and torn down by Destroy when the last one goes
// (MModule.h); the pair may repeat while the library stays loaded. MGlobalsInitialized is
// 1 from the end of Initialize to the start of Destroy.
//
// Threads: Initialize and Destroy run under the registry lock, so they never overlap.
// Each lock guards only its own member. Lock order: the registry lock before the font
// cache lock; the event lock is innermost. The block pools lock themselves.
#include <atomic>
#include <cstdint>

#include "graphics/MBitmapRepository.h"
#include "io/MBuffer.h"
#include "io/MEncoding.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MHashMap.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MMemoryPool.h"
#include "kernel/MString.h"
#include "kernel/MThreadPool.h"

class MFontProcessor;
class MOpenGLTexture;
class MControlXmlLoader;

class MGlobals {
 public:
  // Every member empty: locks free, pools without workers or blocks, lists and maps empty,
  // resource library and translation buffer empty, the codec name map not built.
  MGlobals() = default;
  MGlobals(const MGlobals&) = delete;
  MGlobals& operator=(const MGlobals&) = delete;
  // Destroy, then the members: the blocks of the three pools first, the bitmap repository
  // last.
  ~MGlobals();

  // Brings the state up from the embedded data: the resource pack (loaded in place), the
  // translation buffer and the documentation table; does nothing while
  // MGlobalsInitialized is set. A damaged embedded pack throws its MException and leaves
  // the library empty and the flag clear, so the next module creation tries again.
  void Initialize();
  // Tears the state down: stops both pools' workers (queued tasks are unlinked, not run
  // or deleted), calls the window system's hooks, deletes the control loader and the
  // font processors, empties the texture lists, the resource library, the translation
  // buffer, the codec name map and the documentation. The block pools, the bitmap
  // repository and the locks stay. Safe to repeat.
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

  // The product's images by name; kept across Destroy.
  MBitmapRepository m_BitmapRepository;
  // The module registry's lock (MModule.h).
  MLock m_RegistryLock;
  // The lock of event handler lists and the pending-event queue, taken through
  // MEventSynchronizer while the state is up.
  MLock m_EventLock;
  MLock& GetEventLock() { return m_EventLock; }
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
  // The product's resources: the embedded pack, or the pack file found beside the module
  // (MModule::Initialize).
  MResourceLibrary m_ResourceLibrary;
  // The embedded translation data, attached (never owned) when there is any.
  MMemoryStream m_TranslationBuffer;
  // The built-in codecs and the name map of the table codecs (MEncoding::GetCodec).
  MEncoding::CodecRegistry m_Codecs;
  // Documentation texts by key; constant texts pointing into the embedded table.
  MHashMapStringToString m_Documentation;
  // Slots of XML attributes, MBuffer objects and XML items; their blocks stay until the
  // global object goes.
  MMemoryPoolT<MAttribute, 1, 1048576> m_AttributePool;
  MMemoryPoolT<MBuffer, 1, 4096> m_BufferPool;
  MMemoryPoolT<MXmlItem, 1, 1048576> m_XmlItemPool;

 private:
  MStringT<60> ExpandDocumentation(const MStringT<60>& key, const MStringT<60>** chain, int depth) const;
};

extern MGlobals MGlobalsInstance;
// 1 between a completed Initialize and the next Destroy; while it is clear, event
// operations take no lock (also declared by kernel/MEvent.h, which needs it inline).
extern std::atomic<char> MGlobalsInitialized;

// The product's embedded data. The library holds weak empty defaults (null and 0); a
// product that embeds data defines the symbols itself, and its definitions take their
// place at link time. Static data of the library: referred to, never copied or freed.
// The embedded resource pack and its size.
extern const unsigned char* MModuleResourceBuffer;
extern int32_t MModuleResourceBufferSize;
// Embedded translation data; null and 0 in this product.
extern const unsigned char* MModuleTranslationBuffer;
extern int32_t MModuleTranslationBufferSize;
// Embedded documentation: key, text, key, text, ..., ended by a null key; null when none.
extern const char* const* MModuleDocumentation;
