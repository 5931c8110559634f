#pragma once
// MBuffer: the plain byte block of the framework: a pointer, a 64-bit count and a flag that
// says whether the block belongs to the buffer. It carries settings chunks, file contents,
// the payload of binary variants, the data of memory streams and the input of the text
// codecs.
//
// An owned block comes from the C allocator (malloc/realloc) and is freed by the buffer; an
// attached block belongs to someone else and is never freed or resized by the buffer.
// String conversions hand out attached buffers over a string's own storage: such a buffer
// is valid only while that string exists unchanged.
//
// Buffer objects created with new come from one process-wide pool of fixed-size slots that
// locks itself, so heap buffers may be created and destroyed on any thread. A buffer itself
// is used by one thread at a time.

#include <cstddef>

class MBuffer {
 public:
  unsigned char* m_Data = nullptr;
  long long m_Size = 0;
  // Set when m_Data only refers to bytes that the buffer does not own.
  char m_Attached = 0;

  MBuffer() = default;
  // Frees the own bytes; attached bytes are left alone.
  ~MBuffer();
  // A new owned copy of the source's bytes, never attached, whatever the source was.
  // Throws MException "Out of memory." when the copy cannot be allocated.
  MBuffer(const MBuffer& other);
  // Replaces the bytes by an owned copy of the source's bytes (same rules as the copy).
  MBuffer& operator=(const MBuffer& other);
  MBuffer(MBuffer&& other) noexcept;
  MBuffer& operator=(MBuffer&& other) noexcept;

  // Heap buffers come from the shared pool (slots of 4 KiB blocks).
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;

  // [any-thread] Frees the own bytes (unless already attached), then refers to the given
  // memory without owning it.
  void Attach(void* data, long long size);
  // [any-thread] Resizes the own memory to size bytes, keeping the old bytes (a new
  // buffer's bytes are uninitialised). On an attached buffer it first drops the borrowed
  // bytes and owns a fresh block. Throws MException "Out of memory." when it cannot.
  void Allocate(long long size);
  // [any-thread] Forgets borrowed bytes or frees own bytes; the count becomes 0. Never fails.
  void Clear();

  // The number of bytes from position up to (not including) the first zero byte.
  // Throws MException "Invalid buffer GetStringLength call." when position is negative or
  // not below the count, "Not a terminated string for GetStringLength." when no zero byte
  // follows it. Reads nothing outside the block.
  long long GetStringLength(long long position) const;
  // Checks that the range [position, position + length) lies inside the block; throws
  // MException "Data range not available." otherwise (negative values included). Safe for
  // any values a damaged file may hold: the check cannot overflow.
  void EnsureAvailable(long long position, long long length) const;

  long long GetSize() const { return m_Size; }
  unsigned char* GetData() const { return m_Data; }
  bool IsAttached() const { return m_Attached != 0; }
};
