/*
 * Copies and fills pixel blocks one row at a time, after checking pointers first and size second.
 */
#include "platform/ipp/ippi.h"

#include <cstddef>
#include <cstring>

IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (roiSize.width < 1 || roiSize.height < 1) return ippStsSizeErr;
  // Only the pixels of the block are moved: a width of 3 with steps of 16 copies 12 bytes and
  // leaves the 4 padding bytes of each destination row unchanged.
  const size_t rowBytes = static_cast<size_t>(roiSize.width) * 4;
  for (int y = 0; y < roiSize.height; ++y)
    std::memmove(pDst + static_cast<ptrdiff_t>(y) * dstStep, pSrc + static_cast<ptrdiff_t>(y) * srcStep, rowBytes);
  return ippStsNoErr;
}

IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize) {
  if (!value || !pDst) return ippStsNullPtrErr;
  if (roiSize.width < 1 || roiSize.height < 1) return ippStsSizeErr;
  for (int y = 0; y < roiSize.height; ++y) {
    // Widening y to ptrdiff_t first keeps the row offset from overflowing int on large images.
    Ipp8u* row = pDst + static_cast<ptrdiff_t>(y) * dstStep;
    for (int x = 0; x < roiSize.width; ++x) std::memcpy(row + x * 4, value, 4);
  }
  return ippStsNoErr;
}
