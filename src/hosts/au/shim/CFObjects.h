#pragma once
// Our own small object layer for the dictionaries, strings, numbers, data and arrays that
// Audio Unit hosts and units exchange. Reference counted: every Create hands out one
// reference, CFRetain adds one, CFRelease drops one and frees the object at zero.
// Containers retain what they hold and release it when they go or replace it.
//
// Strings keep UTF-16 units (their length counts units); text passes in and out as UTF-8.
// Numbers keep the signed 32-bit and 64-bit forms. Every reader checks the object's type:
// an object of another type answers as an empty one (length 0, no value, null).
#include <cstddef>
#include <cstdint>

typedef const void* CFTypeRef;
typedef CFTypeRef CFPropertyListRef;
typedef const struct CFStringObject* CFStringRef;
typedef const struct CFNumberObject* CFNumberRef;
typedef const struct CFDataObject* CFDataRef;
typedef const struct CFDictionaryObject* CFDictionaryRef;
typedef struct CFDictionaryObject* CFMutableDictionaryRef;
typedef const struct CFArrayObject* CFArrayRef;
typedef const struct CFURLObject* CFURLRef;
typedef struct CFBundleObject* CFBundleRef;
typedef const struct CFAllocatorObject* CFAllocatorRef;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef uint32_t CFStringEncoding;
typedef int CFNumberType;
typedef unsigned char Boolean;
typedef unsigned char UInt8;

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFNumberType kCFNumberSInt32Type = 3;
constexpr CFNumberType kCFNumberSInt64Type = 4;

// Container call-back sets: every container of this layer retains its keys and values,
// so these only name the standard behaviour.
struct CFContainerCallBacks {
  int m_Kind;
};
extern const CFContainerCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFContainerCallBacks kCFTypeDictionaryValueCallBacks;
extern const CFContainerCallBacks kCFTypeArrayCallBacks;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFURLGetTypeID();
CFTypeID CFBundleGetTypeID();
// Objects of this layer alive in the process (leak checks).
long CFLiveObjectCount();
// Failure injection for tests: after count more creations every Create answers null, as
// when memory runs out; a negative count (the default) lets all succeed.
void CFFailCreationsAfter(long count);

// Null for a null text or one that is not valid UTF-8.
CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding);
// UTF-16 units.
CFIndex CFStringGetLength(CFStringRef string);
// The UTF-8 bytes and a terminating zero; false (buffer emptied) when they do not fit.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding);

// Null for a type other than the two signed integer types.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value);
// False when the number does not fit the type asked for (the value is then cut).
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);

// Strings compare as keys by their contents, other keys by identity.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFContainerCallBacks* keyCallBacks,
                                                 const CFContainerCallBacks* valueCallBacks);
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key);
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
// Fills keys and values (either may be null) with the entries in the order they were added.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values);

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFContainerCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
// Null for an index out of range.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

// File URLs: a path as bytes (a folder's URL keeps one trailing slash). Null for a null or
// empty path.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* path, CFIndex length, Boolean isDirectory);
// The path and a terminating zero (a folder's without its trailing slash); false (buffer
// emptied) when it does not fit. resolveAgainstBase is accepted and ignored.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex size);
Boolean CFURLHasDirectoryPath(CFURLRef url);

// A bundle is the folder a URL names; nothing is read from it. Null for no URL or one that
// is no folder.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef url);
// A new reference to the bundle's folder URL (the caller releases it); null for no bundle.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
