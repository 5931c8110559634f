// The stream byte scrambler; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MArrayKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

inline unsigned NextState(unsigned s) { return ((s + kMArrayCypherAddend) & 0xFFu) ^ kMArrayCypherMask; }

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_MCypher)(unsigned char* data, int count, unsigned char& state) {
  unsigned s = state;
  int i = 0;
  if constexpr (kWide) {
    // The state chain is serial but independent of the data: four states, one word XOR.
    for (; count - i >= 4; i += 4) {
      const unsigned s1 = NextState(s), s2 = NextState(s1), s3 = NextState(s2);
      uint32_t word;
      std::memcpy(&word, data + i, 4);
      word ^= s | (s1 << 8) | (s2 << 16) | (s3 << 24);
      std::memcpy(data + i, &word, 4);
      s = NextState(s3);
    }
  }
  for (; i < count; ++i) {
    data[i] = static_cast<unsigned char>(data[i] ^ s);
    s = NextState(s);
  }
  state = static_cast<unsigned char>(s);
}
