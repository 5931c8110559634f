#pragma once
// The system's extended audio file service: reads the audio files the framework has no
// reader of its own for, decoded to 32-bit float samples with one array per channel.
// Realised over libsndfile; which formats that covers is the library's business.
//
// Statuses: 0 for success, otherwise a non-zero service status (negative for failures of
// this layer, the library's error number otherwise).
//
// Threads: a handle is used by one thread at a time; different handles are independent.

typedef struct OpaqueExtAudioFile* ExtAudioFileRef;

// What the service tells of an open file.
struct ExtAudioFileFormat {
  double sampleRate;
  int channels;
  long long frames;  // length in frames
};

// [any-thread] Opens the file at a UTF-8 path for reading; *file is null on failure.
int ExtAudioFileOpenPath(const char* utf8Path, ExtAudioFileRef* file);
// [any-thread] The file's sample rate, channel count and length.
int ExtAudioFileGetFormat(ExtAudioFileRef file, ExtAudioFileFormat* format);
// [any-thread] Reads up to frames frames from the current position into one array per
// channel (channels arrays, each with room for frames values); *framesRead reports the frames
// delivered. Samples are de-interleaved through a small internal block.
int ExtAudioFileReadPlanar(ExtAudioFileRef file, float* const* channels, int channelCount, long long frames,
                           long long* framesRead);
// [any-thread] Closes the file; null does nothing.
int ExtAudioFileDispose(ExtAudioFileRef file);
