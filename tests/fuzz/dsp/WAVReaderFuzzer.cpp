// WAV files from outside: header and chunk walk, samples, custom chunks.
#include "AudioReaderFuzzer.h"
#include "dsp/MWAVReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAudioReader(data, size, [](MAudioBuffer& buffer, MStream& stream) {
    buffer.LoadWAV(stream);
    const MWAVCustomChunks* chunks = buffer.GetCustomChunks();
    if (chunks) {
      for (int i = 0; i < chunks->m_Chunks.GetCount(); ++i) {
        if (chunks->m_Chunks[i]->GetSize() < 8) std::abort();
      }
    }
  });
}
