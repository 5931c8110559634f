/*
 * Picks a free class name, numbering the base from a clock-derived start if it is taken.
 */
#include "platform/appkit/UniqueClassName.h"

namespace appkit {

long UniqueClassStartNumber(uint64_t clockMs) {
  const uint64_t t = clockMs & 0xFFFFFFFFull;
  // The product may exceed 64 bits, but unsigned wraparound leaves the low 48 bits intact.
  const uint64_t x = (t * 25214903917ull + 11u) & ((1ull << 48) - 1);
  uint64_t n = (x >> 16) & 0xFFFFFFFFull;
  // Keeps the result within 1 to 2^32 - 1; clock 0 gives x = 11, n = 0 and so 1.
  if (n == 0xFFFFFFFFull) n = 0;
  return static_cast<long>(n) + 1;
}

std::string UniqueClassName(const std::string& base, uint64_t clockMs,
                            const std::function<bool(const std::string&)>& taken) {
  if (!taken(base)) return base;
  for (long n = UniqueClassStartNumber(clockMs);; ++n) {
    std::string name = base + "_" + std::to_string(n);
    if (!taken(name)) return name;
  }
}

}  // namespace appkit
