/*
 * Decodes audio files through libsndfile behind an opaque handle that pairs the library's own
 * handle with the SF_INFO filled at open. Format queries answer from that stored info alone, while
 * reads advance the library's position, so consecutive reads continue where the last one ended. A
 * handle from a successful open stays allocated until it is disposed.
 */
#include "platform/audiotoolbox/ExtAudioFile.h"

#include <sndfile.h>

#include <cstring>
#include <new>

struct OpaqueExtAudioFile {
  SNDFILE* handle = nullptr;
  SF_INFO info{};
};

namespace {
constexpr int kStatusBadArgument = -50;
constexpr int kStatusNoMemory = -108;
}  // namespace

int ExtAudioFileOpenPath(const char* utf8Path, ExtAudioFileRef* file) {
  if (!file) return kStatusBadArgument;
  *file = nullptr;
  if (!utf8Path) return kStatusBadArgument;
  OpaqueExtAudioFile* opened = new (std::nothrow) OpaqueExtAudioFile;
  if (!opened) return kStatusNoMemory;
  opened->handle = sf_open(utf8Path, SFM_READ, &opened->info);
  if (!opened->handle) {
    // With no handle to ask, sf_error(nullptr) reports why the open failed; a zero is replaced by
    // -50 so that a failed open never returns success.
    const int status = sf_error(nullptr);
    delete opened;
    return status ? status : kStatusBadArgument;
  }
  *file = opened;
  return 0;
}

int ExtAudioFileGetFormat(ExtAudioFileRef file, ExtAudioFileFormat* format) {
  if (!file || !format) return kStatusBadArgument;
  format->sampleRate = file->info.samplerate;
  format->channels = file->info.channels;
  format->frames = file->info.frames;
  return 0;
}

int ExtAudioFileReadPlanar(ExtAudioFileRef file, float* const* channels, int channelCount, long long frames,
                           long long* framesRead) {
  if (framesRead) *framesRead = 0;
  if (!file || !channels || channelCount != file->info.channels || channelCount < 1 || frames < 0) {
    return kStatusBadArgument;
  }
  constexpr int kBlockValues = 4096;
  float block[kBlockValues];
  // Whole frames only: 6 channels give 4096 / 6 = 682 frames a block. Above 4096 channels the
  // quotient is 0 and the call is refused.
  const long long framesPerBlock = kBlockValues / channelCount;
  if (framesPerBlock < 1) return kStatusBadArgument;
  long long done = 0;
  while (done < frames) {
    const long long want = frames - done < framesPerBlock ? frames - done : framesPerBlock;
    const sf_count_t got = sf_readf_float(file->handle, block, want);
    if (got <= 0) break;
    for (sf_count_t k = 0; k < got; ++k) {
      for (int c = 0; c < channelCount; ++c) channels[c][done + k] = block[k * channelCount + c];
    }
    done += got;
    // A short block ends the read; the frames already delivered still count.
    if (got < want) break;
  }
  if (framesRead) *framesRead = done;
  return sf_error(file->handle);
}

int ExtAudioFileDispose(ExtAudioFileRef file) {
  if (!file) return 0;
  const int status = sf_close(file->handle);
  delete file;
  return status;
}
