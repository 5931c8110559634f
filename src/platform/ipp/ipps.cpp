#include "platform/ipp/ipps.h"

#include <cstring>

namespace {

template <typename T>
IppStatus CopyValues(const T* src, T* dst, int len) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (src != dst) std::memmove(dst, src, sizeof(T) * static_cast<size_t>(len));
  return ippStsNoErr;
}

}  // namespace

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return CopyValues(pSrc, pDst, len); }
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return CopyValues(pSrc, pDst, len); }
