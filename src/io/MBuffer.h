#pragma once
// MBuffer: a byte buffer that either owns its bytes or only refers to bytes it does not own
// (an attached buffer, whose bytes are never freed by it). String conversions hand out
// attached buffers over a string's own storage: such a buffer is valid only while that
// string exists unchanged.

class MBuffer {
 public:
  unsigned char* m_Data = nullptr;
  long long m_Size = 0;
  // Set when m_Data only refers to bytes that the buffer does not own.
  char m_Attached = 0;

  MBuffer() = default;
  ~MBuffer();
  MBuffer(MBuffer&& other) noexcept;
  MBuffer& operator=(MBuffer&& other) noexcept;
  MBuffer(const MBuffer&) = delete;
  MBuffer& operator=(const MBuffer&) = delete;

  // [any-thread] Frees the own bytes (unless already attached), then refers to the given
  // memory without owning it.
  void Attach(void* data, long long size);
  // [any-thread] Resizes the own memory to size bytes, keeping the old bytes (a new
  // buffer's bytes are uninitialised). On an attached buffer it first drops the borrowed
  // bytes and owns a fresh block. Throws MException "Out of memory." when it cannot.
  void Allocate(long long size);
  // [any-thread] Forgets borrowed bytes or frees own bytes; the count becomes 0. Never fails.
  void Clear();

  long long GetSize() const { return m_Size; }
  unsigned char* GetData() const { return m_Data; }
  bool IsAttached() const { return m_Attached != 0; }
};
