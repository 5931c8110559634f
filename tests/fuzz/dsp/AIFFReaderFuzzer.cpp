// AIFF and AIFC files from outside.
#include "AudioReaderFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAudioReader(data, size, [](MAudioBuffer& buffer, MStream& stream) { buffer.LoadAIFF(stream); });
}
