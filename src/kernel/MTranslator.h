#pragma once
// MTranslator: the process-wide table of translated texts, installed in Translator by the
// translation loader and deleted when a module is destroyed (MModule). Texts are kept in
// 256 buckets of owned items.
//
// What is here so far: the table's storage, its ownership and the global pointer; loading
// and looking up translations come with the translation data.
//
// Threads: installed and deleted under the module registry lock.
#include <cstdint>

#include "kernel/MList.h"
#include "kernel/MString.h"

class MTranslator {
 public:
  static constexpr int kBucketCount = 256;

  // One translated text.
  struct Item {
    MStringT<60> m_Original;
    MStringT<60> m_Translation;
    MStringT<60> m_Context;
  };

  MTranslator() = default;
  // Deletes every item.
  ~MTranslator() = default;
  MTranslator(const MTranslator&) = delete;
  MTranslator& operator=(const MTranslator&) = delete;

  // Takes ownership of item and files it under bucket (0..255).
  void Add(int bucket, Item* item) {
    m_Buckets[bucket & (kBucketCount - 1)].Add(item);
    ++m_ItemCount;
  }
  int GetItemCount() const { return m_ItemCount; }

  // The installed table (owned), or null.
  static MTranslator* Translator;

  MList<Item> m_Buckets[kBucketCount];  // owned items
  int32_t m_ItemCount = 0;
};
