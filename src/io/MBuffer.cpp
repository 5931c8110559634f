#include "io/MBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "kernel/MException.h"
#include "kernel/MGlobals.h"

void* MBuffer::operator new(std::size_t size) {
  if (size != sizeof(MBuffer)) return ::operator new(size);
  return MGlobalsInstance.m_BufferPool.Alloc();
}

void MBuffer::operator delete(void* memory) noexcept { MGlobalsInstance.m_BufferPool.Free(memory); }

MBuffer::~MBuffer() { Clear(); }

MBuffer::MBuffer(const MBuffer& other) { *this = other; }

MBuffer& MBuffer::operator=(const MBuffer& other) {
  if (this == &other) return *this;
  Clear();
  if (other.m_Size > 0 && other.m_Data) {
    Allocate(other.m_Size);
    std::memcpy(m_Data, other.m_Data, static_cast<size_t>(other.m_Size));
  }
  return *this;
}

MBuffer::MBuffer(MBuffer&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)),
      m_Size(std::exchange(other.m_Size, 0)),
      m_Attached(std::exchange(other.m_Attached, 0)) {}

MBuffer& MBuffer::operator=(MBuffer&& other) noexcept {
  if (this != &other) {
    Clear();
    m_Data = std::exchange(other.m_Data, nullptr);
    m_Size = std::exchange(other.m_Size, 0);
    m_Attached = std::exchange(other.m_Attached, 0);
  }
  return *this;
}

void MBuffer::Attach(void* data, long long size) {
  if (!m_Attached) std::free(m_Data);
  m_Data = static_cast<unsigned char*>(data);
  m_Size = size;
  m_Attached = 1;
}

void MBuffer::Allocate(long long size) {
  if (m_Attached) {
    // Borrowed bytes are never resized in place: they belong to someone else.
    m_Data = nullptr;
    m_Attached = 0;
  }
  if (size < 0) size = 0;
  // realloc(p, 0) may free and return null; keep one byte so the buffer stays valid.
  void* grown = std::realloc(m_Data, size > 0 ? static_cast<size_t>(size) : 1);
  if (!grown) throw MException("", "Out of memory.", 0);
  m_Data = static_cast<unsigned char*>(grown);
  m_Size = size;
}

void MBuffer::Clear() {
  if (!m_Attached) std::free(m_Data);
  m_Data = nullptr;
  m_Attached = 0;
  m_Size = 0;
}

long long MBuffer::GetStringLength(long long position) const {
  if (position < 0 || position >= m_Size) throw MException("", "Invalid buffer GetStringLength call.", 0);
  const void* zero = std::memchr(m_Data + position, 0, static_cast<size_t>(m_Size - position));
  if (!zero) throw MException("", "Not a terminated string for GetStringLength.", 0);
  return static_cast<const unsigned char*>(zero) - (m_Data + position);
}

void MBuffer::EnsureAvailable(long long position, long long length) const {
  // length <= size - position instead of position + length <= size: a length read from a
  // damaged file may be near the 64-bit limit, and the sum would overflow.
  if (position < 0 || length < 0 || position > m_Size || length > m_Size - position)
    throw MException("", "Data range not available.", 0);
}
