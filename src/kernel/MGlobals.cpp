#include "kernel/MGlobals.h"

#include "graphics/MFont.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/MControlXmlLoader.h"
#include "kernel/MEvent.h"
#include "kernel/MModule.h"

const unsigned char* MModuleResourceBuffer = nullptr;
int32_t MModuleResourceBufferSize = 0;
const unsigned char* MModuleTranslationBuffer = nullptr;
int32_t MModuleTranslationBufferSize = 0;
const char* const* MModuleDocumentation = nullptr;

// Constructed in this order at load and destroyed in the reverse order at unload: the
// registry deletes the modules still registered while the global object still exists.
MGlobals MGlobalsInstance;
MHashMapStringT<MModule, 2> ModuleInstances;

namespace {
constexpr int kMaximumDocumentationDepth = 32;

void ClearDocumentation(MHashMapStringToString& map) {
  for (int b = 0; b < map.GetBucketCount(); ++b) {
    while (map.GetBucket(b).GetCount() > 0) {
      MStringT<60> key = map.GetBucket(b)[0].m_Key.m_Item;
      map.Delete(key);
    }
  }
}
}  // namespace

MGlobals::~MGlobals() {
  Destroy();
  delete m_ControlLoader;
  m_ControlLoader = nullptr;
}

void MGlobals::Initialize() {
  if (MGlobalsInitialized.load(std::memory_order_acquire)) return;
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
  ClearDocumentation(m_Documentation);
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
