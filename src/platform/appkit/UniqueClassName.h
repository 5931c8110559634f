#pragma once
// Names for classes registered at run time: the base name followed by "_" and a number
// drawn from the clock, so that two libraries loaded into one process that register the
// same base classes get different names.
//
// Threads: [any-thread]; pure.
#include <cstdint>
#include <functional>
#include <string>

namespace appkit {

// The first number tried at the given clock: one step of the 48-bit linear congruential
// generator from the clock's low 32 bits, bits 16 to 47 of the result (all 32 bits set
// counting as 0), plus 1.
long UniqueClassStartNumber(uint64_t clockMs);

// The base name when nothing of that name is taken, else base + "_" + n with n counting up
// from UniqueClassStartNumber(clockMs) until the name is free.
std::string UniqueClassName(const std::string& base, uint64_t clockMs,
                            const std::function<bool(const std::string&)>& taken);

}  // namespace appkit
