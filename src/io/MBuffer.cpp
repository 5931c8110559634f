#include "io/MBuffer.h"

#include <cstdlib>
#include <utility>

#include "kernel/MException.h"

MBuffer::~MBuffer() { Clear(); }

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
