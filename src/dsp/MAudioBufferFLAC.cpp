// FLAC reading and writing of MAudioBuffer over libFLAC's stream decoder and encoder, with
// MStream callbacks so files and memory share one path.
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/MAudioBuffer.h"
#include "io/MFileStream.h"
#include "io/MStream.h"
#include "kernel/MException.h"

// The client data of one decoding run.
struct MFLACState {
  // Must stay valid for the whole decoding run, because the read, seek, tell, length and eof
  // callbacks all go through it.
  MStream* m_Stream = nullptr;  // borrowed
  MList<MMemoryStream, 2> m_ChannelData;  // per channel, little-endian int32 values
  int m_TotalSamples = 0;
  int m_SampleRate = 0;
  int m_Channels = 0;
  int m_BitsPerSample = 0;
  // Moves a decoded sample to the top of a 32-bit word.
  int m_Scale = 0;
  // Compared with the samples in channel 0 after each frame. LoadFLAC sets it before decoding,
  // since the default 0 would stop at the first frame.
  int m_SampleLimit = 0;

  ~MFLACState() {
    for (int c = 0; c < m_ChannelData.GetCount(); ++c) m_ChannelData[c]->Clear();
  }
};

namespace {

// Only for the decoder callbacks. The encoder callbacks receive the MStream itself as client data,
// so this cast would be wrong there.
MFLACState& State(void* clientData) { return *static_cast<MFLACState*>(clientData); }

// Like the other stream callbacks here, it turns an MException into a status, because the
// exception must not unwind through libFLAC's C code. A read of 0 bytes means the end of the
// stream.
FLAC__StreamDecoderReadStatus MFLAC_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                         void* clientData) {
  if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  try {
    const long long got = State(clientData).m_Stream->Read(buffer, static_cast<long long>(*bytes));
    *bytes = got > 0 ? static_cast<size_t>(got) : 0;
  } catch (MException&) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  }
  return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus MFLAC_seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData) {
  try {
    State(clientData).m_Stream->Seek(static_cast<long long>(offset), MStream::kSeekFromBeginning);
  } catch (MException&) {
    return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  }
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

// libFLAC accepts a seek callback only together with tell, length and eof, so these four have to
// be passed as a set.
FLAC__StreamDecoderTellStatus MFLAC_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData) {
  try {
    *offset = static_cast<FLAC__uint64>(State(clientData).m_Stream->GetPosition());
  } catch (MException&) {
    return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  }
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus MFLAC_length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* clientData) {
  try {
    *length = static_cast<FLAC__uint64>(State(clientData).m_Stream->GetSize());
  } catch (MException&) {
    return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  }
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool MFLAC_eof(const FLAC__StreamDecoder*, void* clientData) {
  try {
    return State(clientData).m_Stream->Eof();
  } catch (MException&) {
    // Reporting the end on failure makes the decoder stop instead of reading on from a broken
    // stream.
    return true;
  }
}

int ScaleForBits(int bits) {
  switch (bits) {
    // An 8-bit sample of 127 becomes 127 x 2^24 = 2130706432, close to the top of the 32-bit
    // range.
    case 8: return 1 << 24;
    case 16: return 1 << 16;
    case 24: return 1 << 8;
    default: return 1;
  }
}

// Prepares the channel streams and the scale that MFLAC_writeoutput uses, so it has to run before
// the first audio frame, as the format's block order ensures. Without stream information the list
// stays empty, frames store nothing and LoadFLAC rejects the result.
void MFLAC_meta(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  MFLACState& state = State(clientData);
  const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
  // Zero means unknown in this block, so a zero field leaves the earlier value in place.
  if (info.total_samples) state.m_TotalSamples = static_cast<int>(static_cast<uint32_t>(info.total_samples));
  if (info.sample_rate) state.m_SampleRate = static_cast<int>(info.sample_rate);
  if (info.channels) state.m_Channels = static_cast<int>(info.channels);
  if (info.bits_per_sample) state.m_BitsPerSample = static_cast<int>(info.bits_per_sample);
  while (state.m_ChannelData.GetCount() < state.m_Channels) state.m_ChannelData.Add(new MMemoryStream);
  // Together with the loop above this matches the list to the channel count, whether a later block
  // raises or lowers it.
  state.m_ChannelData.DeleteAllFrom(state.m_Channels);
  state.m_Scale = ScaleForBits(state.m_BitsPerSample);
}

FLAC__StreamDecoderWriteStatus MFLAC_writeoutput(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* clientData) {
  MFLACState& state = State(clientData);
  // A frame never describes more channels than it carries; the stream information may.
  int channels = state.m_ChannelData.GetCount();
  if (channels > static_cast<int>(frame->header.channels)) channels = static_cast<int>(frame->header.channels);
  const int samples = static_cast<int>(frame->header.blocksize);
  try {
    for (int c = 0; c < channels; ++c) {
      MMemoryStream& target = *state.m_ChannelData[c];
      // The values need no scaling and can be appended straight from the decoder's buffer.
      // Otherwise they are scaled in a local array, because that buffer is const.
      if (state.m_Scale == 1) {
        target.Write(buffer[c], static_cast<long long>(samples) * 4);
        continue;
      }
      int32_t scaled[1024];
      for (int at = 0; at < samples; at += 1024) {
        const int n = samples - at < 1024 ? samples - at : 1024;
        for (int i = 0; i < n; ++i) {
          // Multiplied as unsigned because a signed overflow would be undefined. For 16 bits, -1 x
          // 65536 gives 0xFFFF0000, which reads back as -65536.
          scaled[i] = static_cast<int32_t>(static_cast<uint32_t>(buffer[c][at + i]) * static_cast<uint32_t>(state.m_Scale));
        }
        target.Write(scaled, static_cast<long long>(n) * 4);
      }
    }
  } catch (MException&) {
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // Checked after the frame is stored, with 4 bytes per sample. A limit equal to the length also
  // aborts: 48000 samples with a limit of 48000 fail.
  if (state.m_ChannelData.GetCount() > 0 && state.m_ChannelData[0]->GetSize() / 4 >= state.m_SampleLimit) {
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Empty but needed, since libFLAC refuses to initialize a decoder without an error callback.
void MFLAC_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

FLAC__StreamEncoderWriteStatus MFLAC_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t, uint32_t, void* clientData) {
  try {
    static_cast<MStream*>(clientData)->Write(buffer, static_cast<long long>(bytes));
  } catch (MException&) {
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus MFLAC_writeseek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* clientData) {
  try {
    static_cast<MStream*>(clientData)->Seek(static_cast<long long>(offset), MStream::kSeekFromBeginning);
  } catch (MException&) {
    // Unsupported, unlike an error, lets libFLAC finish the file; it then leaves the stream header
    // as first written instead of going back to update it.
    return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
  }
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus MFLAC_writetell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* clientData) {
  try {
    *offset = static_cast<FLAC__uint64>(static_cast<MStream*>(clientData)->GetPosition());
  } catch (MException&) {
    return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
  }
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Nothing to do here: libFLAC updates the stream header itself through the seek callback.
void MFLAC_writemetadata(const FLAC__StreamEncoder*, const FLAC__StreamMetadata*, void*) {}

[[noreturn]] void Throw(const char* text) { throw MException("", text, 0); }
// Callers delete their encoder or decoder before calling this, because those are raw pointers that
// no destructor releases.
[[noreturn]] void Throw(const char* text, const char* detail) {
  MStringT<60> message(text);
  message << detail;
  throw MException("", message, 0);
}

// Full scale maps to +-limit; louder samples are clipped to the integer range instead of
// wrapping around (a wrapped sample is a loud click), NaN becomes silence.
int32_t Quantise16(float sample) {
  const float scaled = sample * 32765.0f;
  // NaN has to be caught first: it fails both range tests below, and converting it to an integer
  // is undefined.
  if (!(scaled == scaled)) return 0;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  // The cast cuts toward zero, so 0.5 gives 16382.5 and is stored as 16382, and -0.5 as -16382.
  return static_cast<int32_t>(scaled);
}
int32_t Quantise24(float sample) {
  // Computed in double, as a float's 24-bit mantissa would round products near full scale.
  const double scaled = static_cast<double>(sample) * 8388605.0;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 8388607.0) return 8388607;
  if (scaled <= -8388608.0) return -8388608;
  return static_cast<int32_t>(scaled);
}

}  // namespace

// Decodes the whole stream into the state first and changes the buffer only after the checks have
// passed, then converts the collected integers to floats channel by channel.
void MAudioBuffer::LoadFLAC(MStream& stream, int maxSamples) {
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) Throw("Error allocating FLAC decoder.");
  MFLACState state;
  state.m_Stream = &stream;
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  if (FLAC__stream_decoder_init_stream(decoder, MFLAC_read, MFLAC_seek, MFLAC_tell, MFLAC_length, MFLAC_eof,
                                       MFLAC_writeoutput, MFLAC_meta, MFLAC_error,
                                       &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_delete(decoder);
    Throw("Error initializing FLAC decoder.");
  }
  state.m_SampleLimit = maxSamples;
  const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder);
  // The decoder is released before the result is judged, so the throw below cannot leak it. The
  // state outlives it, as the callbacks require.
  FLAC__stream_decoder_delete(decoder);
  if (!processed || state.m_BitsPerSample < 8 || state.m_BitsPerSample > 64 || state.m_SampleRate < 11000 ||
      state.m_SampleRate > 9999999 || state.m_Channels < 1 || state.m_Channels > 8 ||
      state.m_ChannelData.GetCount() != state.m_Channels) {
    Throw("Could not load FLAC file.");
  }
  m_SourceBitsPerSample = state.m_BitsPerSample;
  // Channel 0 sets the length for all channels, at 4 bytes per value.
  const long long collected = state.m_ChannelData[0]->GetSize() / 4;
  const int length = collected > 2147483647LL ? 2147483647 : static_cast<int>(collected);
  if (state.m_Channels != m_ChannelCount || length != m_Length ||
      std::fabs(static_cast<double>(state.m_SampleRate) - m_SampleRate) >= 1e-10) {
    // Needed when only the rate differs, because Allocate returns early for an unchanged shape.
    Clear();
    m_SampleRate = state.m_SampleRate;
    Allocate(state.m_Channels, length);
  }
  if (length == 0) return;
  // Applied in double before rounding to float. A 16-bit 32767 was stored as 2147418112 and comes
  // out as about 0.99997, while -32768 comes out as -1.
  const double factor = 1.0 / 2147483647.0;
  for (int c = 0; c < state.m_Channels; ++c) {
    MMemoryStream& data = *state.m_ChannelData[c];
    // The stream still stands at its end after the writes of the decoding run.
    data.Seek(0, MStream::kSeekFromBeginning);
    float* out = m_ChannelStarts[c];
    int done = 0;
    int32_t values[1024];
    while (done < length) {
      const int want = length - done < 1024 ? length - done : 1024;
      const int got = static_cast<int>(data.Read(values, static_cast<long long>(want) * 4) / 4);
      for (int i = 0; i < got; ++i) out[done + i] = static_cast<float>(values[i] * factor);
      done += got;
      // A short read means that this channel has run dry. Leaving here also prevents an endless
      // loop when nothing more arrives.
      if (got < want) break;
    }
    // A channel that collected fewer values than channel 0 is filled with silence.
    for (; done < length; ++done) out[done] = 0.0f;
  }
}

void MAudioBuffer::LoadFLAC(const MStringT<60>& path, int maxSamples) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadFLAC(file, maxSamples);
}

void MAudioBuffer::SaveFLAC(MStream& stream) {
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  if (!encoder) Throw("Error allocating FLAC encoder.");
  // Float sources usually carry 32 source bits and are therefore written with 24.
  const int bits = m_SourceBitsPerSample >= 24 ? 24 : 16;
  // Verify makes the encoder decode its own output and compare it with the input, so a mismatch
  // shows up as a failed process or finish call.
  const bool accepted = FLAC__stream_encoder_set_verify(encoder, true) &&
                        FLAC__stream_encoder_set_compression_level(encoder, 8) &&
                        FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(m_ChannelCount)) &&
                        FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<uint32_t>(bits)) &&
                        FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(std::nearbyint(m_SampleRate))) &&
                        FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(m_Length));
  if (!accepted) {
    FLAC__stream_encoder_delete(encoder);
    Throw("Error initializing FLAC encoder.");
  }
  const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
      encoder, MFLAC_write, MFLAC_writeseek, MFLAC_writetell, MFLAC_writemetadata, &stream);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    FLAC__stream_encoder_delete(encoder);
    Throw("Error initializing FLAC encoder.", FLAC__StreamEncoderInitStatusString[status]);
  }
  const int channels = m_ChannelCount;
  // A channel count of 0 cannot get here, since the initialization above rejects it. Three
  // channels give 1365 frames, filling 4095 of the 4096 slots.
  const int framesPerCall = 4096 / channels;
  FLAC__int32 interleaved[4096];
  for (int at = 0; at < m_Length; at += framesPerCall) {
    const int frames = m_Length - at < framesPerCall ? m_Length - at : framesPerCall;
    for (int k = 0; k < frames; ++k) {
      for (int c = 0; c < channels; ++c) {
        const float sample = m_ChannelStarts[c][at + k];
        interleaved[k * channels + c] = bits == 16 ? Quantise16(sample) : Quantise24(sample);
      }
    }
    // The count is in frames, that is samples per channel, not in interleaved values.
    if (!FLAC__stream_encoder_process_interleaved(encoder, interleaved, static_cast<uint32_t>(frames))) {
      // The state has to be read before the encoder is deleted; the text looked up from it is a
      // static string and stays valid.
      const FLAC__StreamEncoderState failed = FLAC__stream_encoder_get_state(encoder);
      FLAC__stream_encoder_delete(encoder);
      Throw("Error encoding FLAC stream.", FLAC__StreamEncoderStateString[failed]);
    }
  }
  // Writes the last, partly filled block and updates the stream header, so the file is not
  // complete until this has succeeded.
  if (!FLAC__stream_encoder_finish(encoder)) {
    const FLAC__StreamEncoderState failed = FLAC__stream_encoder_get_state(encoder);
    FLAC__stream_encoder_delete(encoder);
    Throw("Error finishing FLAC stream.", FLAC__StreamEncoderStateString[failed]);
  }
  FLAC__stream_encoder_delete(encoder);
}
