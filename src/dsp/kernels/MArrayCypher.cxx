// The stream byte scrambler; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MArrayKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

constexpr unsigned NextState(unsigned s) { return ((s + kMArrayCypherAddend) & 0xFFu) ^ kMArrayCypherMask; }

// The state chain depends on the state alone, so the next 32 bytes of key and the state
// after them are known for each of the 256 states: 32 bytes go in one XOR.
constexpr int kRun = 32;
struct CypherRuns {
  alignas(32) unsigned char m_Key[256][kRun];
  unsigned char m_After[256];
};
constexpr CypherRuns MakeCypherRuns() {
  CypherRuns runs{};
  for (unsigned first = 0; first < 256; ++first) {
    unsigned s = first;
    for (int k = 0; k < kRun; ++k) {
      runs.m_Key[first][k] = static_cast<unsigned char>(s);
      s = NextState(s);
    }
    runs.m_After[first] = static_cast<unsigned char>(s);
  }
  return runs;
}
constexpr CypherRuns kCypherRuns = MakeCypherRuns();

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_MCypher)(unsigned char* data, int count, unsigned char& state) {
  unsigned s = state;
  int i = 0;
  for (; count - i >= kRun; i += kRun) {
    const unsigned char* key = kCypherRuns.m_Key[s];
#if GLARVEX_KERNEL_WIDE
    {
      __m256i* at = reinterpret_cast<__m256i*>(data + i);
      _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at),
                                               _mm256_load_si256(reinterpret_cast<const __m256i*>(key))));
    }
#else
    {
      __m128i* at = reinterpret_cast<__m128i*>(data + i);
      const __m128i* k = reinterpret_cast<const __m128i*>(key);
      _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), _mm_load_si128(k)));
      _mm_storeu_si128(at + 1, _mm_xor_si128(_mm_loadu_si128(at + 1), _mm_load_si128(k + 1)));
    }
#endif
    s = kCypherRuns.m_After[s];
  }
  for (; i < count; ++i) {
    data[i] = static_cast<unsigned char>(data[i] ^ s);
    s = NextState(s);
  }
  state = static_cast<unsigned char>(s);
}
