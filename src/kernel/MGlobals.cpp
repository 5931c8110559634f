#include "kernel/MGlobals.h"

#include "graphics/MFont.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/loader/MControlXmlLoader.h"
#include "kernel/MEvent.h"
#include "kernel/MModule.h"

// Weak, so that a product embedding data replaces them with its own definitions.
__attribute__((weak)) const unsigned char* MModuleResourceBuffer = nullptr;
__attribute__((weak)) int32_t MModuleResourceBufferSize = 0;
__attribute__((weak)) const unsigned char* MModuleTranslationBuffer = nullptr;
__attribute__((weak)) int32_t MModuleTranslationBufferSize = 0;
__attribute__((weak)) const char* const* MModuleDocumentation = nullptr;

std::atomic<char> MGlobalsInitialized{0};

// Constructed before every other static object of the library (the lowest priority a
// program may give), so it is destroyed after all of them: XML trees, buffers and codecs
// held by other static objects still find their pools and codecs at unload. The registry
// follows in this unit's order and goes first, deleting the modules still registered
// while the global object still exists.
__attribute__((init_priority(101))) MGlobals MGlobalsInstance;
MHashMapStringT<MModule, 2> ModuleInstances;

MLock& MGetEventLock() { return MGlobalsInstance.m_EventLock; }

namespace {
constexpr int kMaximumDocumentationDepth = 32;
}  // namespace

MGlobals::~MGlobals() {
  Destroy();
  delete m_ControlLoader;
  m_ControlLoader = nullptr;
}

void MGlobals::Initialize() {
  if (MGlobalsInitialized.load(std::memory_order_acquire)) return;
  try {
    m_ResourceLibrary.LoadEmbedded(MModuleResourceBuffer, MModuleResourceBufferSize);
  } catch (...) {
    // What a damaged pack left half loaded would look like resources to the modules.
    m_ResourceLibrary.Clear();
    throw;
  }
  if (MModuleTranslationBuffer && MModuleTranslationBufferSize > 0)
    m_TranslationBuffer.Attach(const_cast<unsigned char*>(MModuleTranslationBuffer), MModuleTranslationBufferSize);
  if (const char* const* pairs = MModuleDocumentation) {
    for (int i = 0; i < 2147483647 && pairs[2 * i]; ++i) m_Documentation.Add(MStringT<60>(pairs[2 * i]), MStringT<60>(pairs[2 * i + 1]));
  }
  MGlobalsInitialized.store(1, std::memory_order_release);
}

void MGlobals::Destroy() {
  MGlobalsInitialized.store(0, std::memory_order_release);
  for (MThreadPool* pool : {&m_ThreadPool, &m_ThreadPool2}) {
    if (pool->GetThreadCount() > 0) {
      pool->DestroyThreads();
      pool->UnlinkQueuedTasks();
    }
  }
  DestroyMWindows();
  DestroyMWindowsAfterModules();
  delete m_ControlLoader;
  m_ControlLoader = nullptr;
  {
    MLockerT<1> locker(m_FontCacheLock);
    m_FontProcessors.Clear(0, 1);
  }
  m_TexturesToRelease.Clear(0, 1);
  m_LiveTextures.Clear(0, 1);
  m_ResourceLibrary.Clear();
  m_TranslationBuffer.Clear();
  m_Codecs.ClearNames();
  m_Documentation.Clear();
}

void MGlobals::CreateControlXmlLoader() {
  if (!m_ControlLoader) m_ControlLoader = new MControlXmlLoader();
}

MStringT<60> MGlobals::LoadDocumentation(MStringT<60> key) const {
  const MStringT<60>* chain[kMaximumDocumentationDepth + 1];
  return ExpandDocumentation(key, chain, 0);
}

MStringT<60> MGlobals::ExpandDocumentation(const MStringT<60>& key, const MStringT<60>** chain, int depth) const {
  if (depth > kMaximumDocumentationDepth) return MStringT<60>();
  for (int i = 0; i < depth; ++i)
    if (MStringT<60>::CompareStrings(*chain[i], 0, key, 0, 2147483647) == 0) return MStringT<60>();
  const MStringT<60>* found = m_Documentation.Get(key);
  if (!found) return MStringT<60>();
  chain[depth] = &key;
  MStringT<60> result(*found);
  const MStringT<60> open("{{{"), close("}}}");
  int position = 0;
  for (;;) {
    const int start = result.SearchCST(open, position);
    if (start < 0) return result;
    const int end = result.SearchCST(close, start + 3);
    if (end < 0) return result;
    const MStringT<60> reference = result.GetSubString(start + 3, end - start - 3);
    result.Replace(start, end + 3 - start, ExpandDocumentation(reference, chain, depth + 1));
    position = start;
  }
}
