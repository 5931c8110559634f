/*
 * Implements a small set of reference-counted Core Foundation objects (strings, numbers, data,
 * dictionaries, arrays, URLs and bundles) on standard C++ containers. Create functions check their
 * arguments, ask a shared creation allowance for permission and hand back an object holding one
 * reference, which the caller gives up through CFRelease. Accessors first check the type tag kept
 * in the common base, so a null or wrongly typed object yields zero, false or null. Containers and
 * bundles hold a reference to what they store and drop it on destruction, so releasing one can
 * cascade. Two global counters track live objects and remaining creations.
 */
#include "hosts/au/shim/CFObjects.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The container creators ignore the callbacks passed to them, so these values select no behaviour
// here: entries are retained, released and compared as objects regardless.
const CFContainerCallBacks kCFTypeDictionaryKeyCallBacks{1};
const CFContainerCallBacks kCFTypeDictionaryValueCallBacks{2};
const CFContainerCallBacks kCFTypeArrayCallBacks{3};

namespace {

// Zero must stay unused, because CFGetTypeID returns it for a null object.
enum : CFTypeID { kStringType = 7, kNumberType = 22, kDataType = 20, kDictionaryType = 18, kArrayType = 19, kURLType = 29,
                   kBundleType = 31 };

std::atomic<long> LiveObjects{0};
// A negative value means no limit; zero means further creations fail until CFFailCreationsAfter
// stores a new value.
std::atomic<long> CreationsLeft{-1};

bool MayCreate() {
  long left = CreationsLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    // A failed exchange reloads left, so the loop checks the fresh value again and two threads
    // cannot both take the last creation.
    if (CreationsLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

}  // namespace

// Each object starts with the one reference its creator owns. The destructor must be virtual
// because CFRelease deletes through this base, and the derived destructors are what release held
// objects.
struct CFObjectBase {
  explicit CFObjectBase(CFTypeID type) : m_Type(type) { LiveObjects.fetch_add(1); }
  virtual ~CFObjectBase() { LiveObjects.fetch_sub(1); }
  CFObjectBase(const CFObjectBase&) = delete;
  CFObjectBase& operator=(const CFObjectBase&) = delete;
  const CFTypeID m_Type;
  // Mutable because the public references are pointers to const, yet retaining and releasing must
  // still change the count.
  mutable std::atomic<long> m_References{1};
};

struct CFStringObject : CFObjectBase {
  CFStringObject() : CFObjectBase(kStringType) {}
  std::u16string m_Units;
};

struct CFNumberObject : CFObjectBase {
  CFNumberObject() : CFObjectBase(kNumberType) {}
  int64_t m_Value = 0;
};

struct CFDataObject : CFObjectBase {
  CFDataObject() : CFObjectBase(kDataType) {}
  std::vector<UInt8> m_Bytes;
};

struct CFDictionaryObject : CFObjectBase {
  CFDictionaryObject() : CFObjectBase(kDictionaryType) {}
  ~CFDictionaryObject() override {
    for (auto& entry : m_Entries) {
      CFRelease(entry.first);
      CFRelease(entry.second);
    }
  }
  // Pairs in insertion order, searched linearly. Keys are unique under SameKey, neither pointer is
  // null, and each holds one reference.
  std::vector<std::pair<const void*, const void*>> m_Entries;
};

struct CFArrayObject : CFObjectBase {
  CFArrayObject() : CFObjectBase(kArrayType) {}
  ~CFArrayObject() override {
    for (const void* value : m_Values) CFRelease(value);
  }
  // Holds one reference per slot, so an object listed twice is retained twice. Null slots are
  // possible, since CFRetain and CFRelease both accept null.
  std::vector<const void*> m_Values;
};

struct CFURLObject : CFObjectBase {
  CFURLObject() : CFObjectBase(kURLType) {}
  // Carries no trailing slash unless the path is the root itself.
  std::string m_Path;
  bool m_Directory = false;
};

struct CFBundleObject : CFObjectBase {
  CFBundleObject() : CFObjectBase(kBundleType) {}
  ~CFBundleObject() override { CFRelease(m_URL); }
  // Owned reference, taken in CFBundleCreate and dropped by the destructor.
  CFURLRef m_URL = nullptr;
};

namespace {

// Works from an untyped pointer only while CFObjectBase sits at the very start of an object;
// giving an object type another base in front would break it.
const CFObjectBase* Base(CFTypeRef object) { return static_cast<const CFObjectBase*>(object); }

// Reads the tag before casting, so the pointer must be null or refer to a live object from these
// creators. T and type must name the same kind, as nothing checks that pairing.
template <class T>
const T* As(CFTypeRef object, CFTypeID type) {
  return object && Base(object)->m_Type == type ? static_cast<const T*>(Base(object)) : nullptr;
}

// Decodes UTF-8 into UTF-16 units; false on any malformed, overlong or surrogate sequence.
bool DecodeUTF8(const unsigned char* text, size_t length, std::u16string& units) {
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = text[i];
    uint32_t code;
    int extra;
    if (lead < 0x80) {
      code = lead;
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // Rejects a sequence cut off by the end of the text: a three-byte lead at index 0 with length
    // 2 gives 0 + 2 >= 2.
    if (i + extra >= length) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = text[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by the number of continuation bytes, this is the lowest code that needs that length.
    // The bytes C0 80 decode to 0, below 0x80, and are refused as overlong.
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x10000) {
      // Splits the code into a surrogate pair: 0x1F600 becomes 0xF600, whose top bits 0x3D give
      // D83D and whose low ten bits 0x200 give DE00.
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return true;
}

void EncodeUTF8(const std::u16string& units, std::string& text) {
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t code = units[i];
    // The bounds test must precede the look at the next unit, since a high surrogate may be the
    // last one.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // An unpaired surrogate has no valid UTF-8 form, so the replacement character is written
      // instead, as EF BF BD.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      // For 0xE9 the upper bits 3 give C3 and the lower six bits 0x29 give A9.
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

// Strings match by content, other objects only by identity, so two separate number objects holding
// 5 are different keys.
bool SameKey(const void* a, const void* b) {
  if (a == b) return true;
  const CFStringObject* sa = As<CFStringObject>(a, kStringType);
  const CFStringObject* sb = As<CFStringObject>(b, kStringType);
  return sa && sb && sa->m_Units == sb->m_Units;
}

}  // namespace

CFTypeRef CFRetain(CFTypeRef object) {
  if (object) Base(object)->m_References.fetch_add(1);
  return object;
}

void CFRelease(CFTypeRef object) {
  // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
  // reference.
  if (object && Base(object)->m_References.fetch_sub(1) == 1) delete Base(object);
}

CFIndex CFGetRetainCount(CFTypeRef object) { return object ? Base(object)->m_References.load() : 0; }
CFTypeID CFGetTypeID(CFTypeRef object) { return object ? Base(object)->m_Type : 0; }
CFTypeID CFStringGetTypeID() { return kStringType; }
CFTypeID CFNumberGetTypeID() { return kNumberType; }
CFTypeID CFDataGetTypeID() { return kDataType; }
CFTypeID CFDictionaryGetTypeID() { return kDictionaryType; }
CFTypeID CFArrayGetTypeID() { return kArrayType; }
CFTypeID CFURLGetTypeID() { return kURLType; }
CFTypeID CFBundleGetTypeID() { return kBundleType; }
long CFLiveObjectCount() { return LiveObjects.load(); }
// After a call with 2, two creations pass and later ones return null; any negative count lifts the
// limit.
void CFFailCreationsAfter(long count) { CreationsLeft.store(count < 0 ? -1 : count); }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  // MayCreate comes last so that arguments refused here use up none of the allowance. Malformed
  // text is found later and does use one.
  if (!text || encoding != kCFStringEncodingUTF8 || !MayCreate()) return nullptr;
  auto* string = new CFStringObject;
  if (!DecodeUTF8(reinterpret_cast<const unsigned char*>(text), std::strlen(text), string->m_Units)) {
    delete string;
    return nullptr;
  }
  return string;
}

// Counts UTF-16 units, not characters or bytes, so a character above 0xFFFF counts as two.
CFIndex CFStringGetLength(CFStringRef string) {
  const CFStringObject* s = As<CFStringObject>(string, kStringType);
  return s ? static_cast<CFIndex>(s->m_Units.size()) : 0;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding) {
  if (!buffer || size <= 0) return false;
  // Cleared early so that the failures below leave an empty string in the buffer.
  buffer[0] = 0;
  const CFStringObject* s = As<CFStringObject>(string, kStringType);
  if (!s || encoding != kCFStringEncodingUTF8) return false;
  std::string text;
  EncodeUTF8(s->m_Units, text);
  // The terminator needs room too, and text that does not fit is refused rather than truncated:
  // two bytes of UTF-8 need a size of at least 3.
  if (static_cast<CFIndex>(text.size()) + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
  if (!value || !MayCreate()) return nullptr;
  auto* number = new CFNumberObject;
  if (type == kCFNumberSInt32Type) {
    int32_t v;
    // Copying bytes means the caller's value need not be aligned.
    std::memcpy(&v, value, sizeof(v));
    number->m_Value = v;
  } else if (type == kCFNumberSInt64Type) {
    std::memcpy(&number->m_Value, value, sizeof(number->m_Value));
  } else {
    delete number;
    return nullptr;
  }
  return number;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  const CFNumberObject* n = As<CFNumberObject>(number, kNumberType);
  if (!n || !value) return false;
  if (type == kCFNumberSInt32Type) {
    const int32_t v = static_cast<int32_t>(n->m_Value);
    std::memcpy(value, &v, sizeof(v));
    // The narrowed value is written even when it does not fit, and the result reports the loss:
    // 4294967297 stores 1 and returns false.
    return v == n->m_Value;
  }
  if (type == kCFNumberSInt64Type) {
    std::memcpy(value, &n->m_Value, sizeof(n->m_Value));
    return true;
  }
  return false;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (!bytes && length > 0) || !MayCreate()) return nullptr;
  auto* data = new CFDataObject;
  if (length > 0) data->m_Bytes.assign(bytes, bytes + length);
  return data;
}

CFIndex CFDataGetLength(CFDataRef data) {
  const CFDataObject* d = As<CFDataObject>(data, kDataType);
  return d ? static_cast<CFIndex>(d->m_Bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  const CFDataObject* d = As<CFDataObject>(data, kDataType);
  // Empty data gives null, as a wrong type does. Otherwise the pointer belongs to the data object
  // and lasts only as long as it does.
  return d && !d->m_Bytes.empty() ? d->m_Bytes.data() : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFContainerCallBacks*,
                                                 const CFContainerCallBacks*) {
  return MayCreate() ? new CFDictionaryObject : nullptr;
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
  if (!As<CFDictionaryObject>(dictionary, kDictionaryType) || !key || !value) return;
  // Retained before the old value is released, because both may be the same object with the
  // dictionary holding its last reference.
  CFRetain(value);
  for (auto& entry : dictionary->m_Entries) {
    if (SameKey(entry.first, key)) {
      CFRelease(entry.second);
      // On replacement the stored key stays, and the equal key passed in is not retained.
      entry.second = value;
      return;
    }
  }
  dictionary->m_Entries.emplace_back(CFRetain(key), value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
  if (!As<CFDictionaryObject>(dictionary, kDictionaryType)) return;
  auto& entries = dictionary->m_Entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (SameKey(it->first, key)) {
      // The pair is copied out because erase invalidates the iterator, and the references are
      // dropped only once the entry has left the dictionary.
      const auto entry = *it;
      entries.erase(it);
      CFRelease(entry.first);
      CFRelease(entry.second);
      return;
    }
  }
}

// The result is borrowed: a caller that needs it beyond the entry's removal or replacement must
// retain it.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  const CFDictionaryObject* d = As<CFDictionaryObject>(dictionary, kDictionaryType);
  if (!d || !key) return nullptr;
  for (const auto& entry : d->m_Entries)
    if (SameKey(entry.first, key)) return entry.second;
  return nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
  const CFDictionaryObject* d = As<CFDictionaryObject>(dictionary, kDictionaryType);
  return d ? static_cast<CFIndex>(d->m_Entries.size()) : 0;
}

// Each non-null array needs room for CFDictionaryGetCount pointers. The same index in both belongs
// to one entry, and no references are added.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values) {
  const CFDictionaryObject* d = As<CFDictionaryObject>(dictionary, kDictionaryType);
  if (!d) return;
  for (size_t i = 0; i < d->m_Entries.size(); ++i) {
    if (keys) keys[i] = d->m_Entries[i].first;
    if (values) values[i] = d->m_Entries[i].second;
  }
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFContainerCallBacks*) {
  if (count < 0 || (!values && count > 0) || !MayCreate()) return nullptr;
  auto* array = new CFArrayObject;
  for (CFIndex i = 0; i < count; ++i) array->m_Values.push_back(CFRetain(values[i]));
  return array;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  const CFArrayObject* a = As<CFArrayObject>(array, kArrayType);
  return a ? static_cast<CFIndex>(a->m_Values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  const CFArrayObject* a = As<CFArrayObject>(array, kArrayType);
  // An index out of range gives null, which looks the same as a null element.
  if (!a || index < 0 || index >= static_cast<CFIndex>(a->m_Values.size())) return nullptr;
  return a->m_Values[index];
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* path, CFIndex length, Boolean isDirectory) {
  if (!path || length <= 0 || !MayCreate()) return nullptr;
  auto* url = new CFURLObject;
  url->m_Path.assign(reinterpret_cast<const char*>(path), static_cast<size_t>(length));
  // The flag comes from the caller alone; neither a trailing slash nor the file system is
  // consulted.
  url->m_Directory = isDirectory != 0;
  while (url->m_Path.size() > 1 && url->m_Path.back() == '/') url->m_Path.pop_back();
  return url;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex size) {
  const CFURLObject* u = As<CFURLObject>(url, kURLType);
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  // Uses >= to leave space for the terminator: a path of 4 bytes needs a size of 5.
  if (!u || static_cast<CFIndex>(u->m_Path.size()) >= size) return false;
  std::memcpy(buffer, u->m_Path.c_str(), u->m_Path.size() + 1);
  return true;
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
  const CFURLObject* u = As<CFURLObject>(url, kURLType);
  return u && u->m_Directory;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef url) {
  const CFURLObject* u = As<CFURLObject>(url, kURLType);
  // Only a URL flagged as a directory is accepted; whether the directory exists is not checked.
  if (!u || !u->m_Directory || !MayCreate()) return nullptr;
  auto* bundle = new CFBundleObject;
  bundle->m_URL = static_cast<CFURLRef>(CFRetain(url));
  return bundle;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  const CFBundleObject* b = As<CFBundleObject>(bundle, kBundleType);
  // Adds a reference for the caller, who must release it; the URL then outlives the bundle if need
  // be.
  return b ? static_cast<CFURLRef>(CFRetain(b->m_URL)) : nullptr;
}
