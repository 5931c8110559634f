#pragma once
// The catalogue of modulation sources that per-parameter modulation reads, and what every
// voice keeps of it:
//
//   MModulationSource         one source (an envelope, an LFO, a key follower ...): the
//                             contract a host's source object fulfils
//   MModulationSourceVoice    one source in one voice: its stream buffer and voice state
//   MAnalogDriftState         one modulated parameter's random walk in one voice
//   MModulationManagerVoice   a voice's records, active set and drift states
//   MVoiceInfo                the per-voice record of voiced processing
//   MModulationManager        the host's list of sources, their names and its plug-in
//
// The host that owns the sources fills the manager, gives every voice its records, active
// set and drift state list, and seeds the voice's random state. Before each block of a
// voice it calls MModulationManagerVoice::BeginBlock, so that every stream is generated
// again and the processors of the voice take their drift states in the same order as in
// the block before.
//
// Threads: the manager's lists are not changed while audio runs. Everything per voice
// (records, drift states, the random state) belongs to the thread processing that voice;
// that is why the random state is mutable: voiced reads take the voice record as const.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/MString.h"

class MAudioPlugin;
class MParameter;
class MParameterBool;
struct MVoiceInfo;

// The voice's 48-bit random numbers: the generator of the POSIX drand48 family over a
// state of which only the low 48 bits count.
struct MModulationRandom {
  // [audio-thread, lock-free] Advances state and returns the next value in [0, 1): bits 16
  // to 47 of the new state over 2^32 − 1, where all ones count as 0.
  static double Draw(uint64_t& state) {
    state = (state * 25214903917ull + 11u) & ((1ull << 48) - 1);
    uint32_t r = static_cast<uint32_t>(state >> 16);
    if (r == 0xFFFFFFFFu) r = 0;
    return r * 2.3283064370807974e-10;
  }
};

class MModulationSource {
 public:
  // Flag bit: the source never varies within a block.
  static constexpr uint32_t kConstantOnly = 1;

  virtual ~MModulationSource() = default;
  // [audio-thread] Whether the source keeps one value for the voice over the next count
  // samples. state: the source's voice state, or null.
  virtual bool IsConstantInBlock(const MVoiceInfo& voice, void* state, int count) = 0;
  // Whether a stream depends on the target parameter, so that it is generated again for
  // every target in the same block.
  virtual bool IsStreamPerTarget() { return false; }
  // [audio-thread] The value for the voice and block, expected in 0..1.
  virtual double GetSourceValue(const MVoiceInfo& voice, void* state, MParameter* target, int count, bool flag) = 0;
  // [audio-thread] Writes count values, expected in 0..1.
  virtual void GenerateSourceStream(const MVoiceInfo& voice, void* state, MParameter* target, float* out,
                                    int count) = 0;

  // [audio-thread, lock-free] False while the switch parameter is off; no switch: true.
  bool IsOn() const;
  bool IsConstantOnly() const { return (m_Flags & kConstantOnly) != 0; }

  // Borrowed; null: always on.
  MParameterBool* m_Switch = nullptr;
  // The text stored for the source.
  MStringT<60> m_Name;
  uint32_t m_Flags = 0;
};

class MModulationSourceVoice {
 public:
  // Room for the state a source keeps per voice.
  static constexpr int kStateSize = 64;

  MModulationSourceVoice() = default;
  MModulationSourceVoice(const MModulationSourceVoice&) = delete;
  MModulationSourceVoice& operator=(const MModulationSourceVoice&) = delete;
  MModulationSourceVoice(MModulationSourceVoice&& other) noexcept;
  MModulationSourceVoice& operator=(MModulationSourceVoice&&) = delete;
  ~MModulationSourceVoice() { delete[] m_Buffer; }

  // Makes room for count values: the capacity becomes count below 3, else the next power
  // of two not below count, and the buffer is reallocated only when that exceeds it (the
  // old values are not kept). The length becomes count. Never shrinks.
  void Reserve(int count);
  void* GetState() { return m_HasState ? m_State : nullptr; }

  // Owned.
  float* m_Buffer = nullptr;
  int32_t m_Capacity = 0;
  int32_t m_Length = 0;
  // The sample count of the stream generated in the current block (0: none yet) and the
  // sample of the block it starts at.
  int32_t m_BlockMark = 0;
  int32_t m_BlockStart = 0;
  bool m_HasState = false;
  alignas(16) unsigned char m_State[kStateSize] = {};
};

struct MAnalogDriftState {
  // Random points in [0, 1).
  float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
  // 0..1: where the walk stands between p1 and p2.
  double phase = 0;
};

class MModulationManagerVoice {
 public:
  MModulationManagerVoice() { m_DriftStates.reserve(16); }

  // [main-thread] One record per source, none active.
  void Initialize(int sourceCount);
  // [audio-thread, lock-free] Before every block of the voice: clears every record's block
  // mark and rewinds the drift states.
  void BeginBlock() {
    for (MModulationSourceVoice& record : m_Records) record.m_BlockMark = 0;
    m_NextDriftState = 0;
  }
  void SetActive(int source, bool active) {
    if (source < 0 || source >= static_cast<int>(m_Records.size())) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (source & 7));
    if (active) m_Active[source >> 3] |= bit;
    else m_Active[source >> 3] &= static_cast<uint8_t>(~bit);
  }
  bool IsActive(int source) const {
    return source >= 0 && source < static_cast<int>(m_Records.size()) && (m_Active[source >> 3] >> (source & 7)) & 1;
  }
  // [audio-thread] The next drift state of the block: an existing one, or a new one with
  // phase 0 and four fresh random points drawn from the voice (p0 first). The list grows
  // by powers of two, so a voice allocates only while its first blocks add states.
  // Valid until the list grows.
  MAnalogDriftState* GetNextAnalogDriftState(const MVoiceInfo& voice);

  std::vector<MModulationSourceVoice> m_Records;
  // Bit i mod 8 of byte i div 8: source i runs in this voice.
  std::vector<uint8_t> m_Active;
  std::vector<MAnalogDriftState> m_DriftStates;
  int32_t m_NextDriftState = 0;
};

// The voice a per-voice read is for (the engine's voice bookkeeping).
struct MVoiceInfo {
  int m_Index = 0;
  // The note that started the voice (0..127), its MIDI channel (0..15) and its velocity
  // (0..1).
  int m_Note = 60;
  int m_Channel = 0;
  double m_Velocity = 1.0;
  // The voice's pitch as the instrument pitch stages read it: its current frequency in
  // hertz, the factor on it ("Normal" and "Ignore glide" modes), the factor on 440 Hz
  // ("Constant" mode), and while it glides its frequency for every sample of the block
  // (borrowed; null when not gliding).
  double m_Frequency = 440;
  double m_FrequencyFactor = 1;
  double m_ConstantModeFactor = 1;
  const double* m_GlideCurve = nullptr;
  // Borrowed: the voice's modulation records; null where no host supplies sources.
  MModulationManagerVoice* m_Modulation = nullptr;
  // The voice's 48-bit random state (drift points and offsets).
  mutable uint64_t m_RandomState = 0;
};

class MModulationManager {
 public:
  virtual ~MModulationManager() = default;

  // [main-thread] Appends a source (borrowed) under its name; returns its index.
  int AddSource(MModulationSource& source);
  int GetSourceCount() const { return static_cast<int>(m_Sources.size()); }
  // The source at index, or null outside the list.
  MModulationSource* GetSource(int index) const {
    return index >= 0 && index < GetSourceCount() ? m_Sources[static_cast<size_t>(index)] : nullptr;
  }
  // The index of the source named name (case ignored), or -1. A name that starts with
  // "Note " (any case) and is longer than that finds the source named by the rest, its
  // first letter raised.
  int GetSourceByName(const MStringT<60>& name) const;
  // [audio-thread] count values of source k for the voice, owned by the voice's record and
  // valid until the next call for the same voice and source. Generated once per block and
  // shared by every target unless the source is stream-per-target or a caller asks for
  // another piece (count, or first: the piece's first sample in the block); an inactive
  // source gives zeros. Null when the voice has no record for k (no records at all, or k
  // outside the list): the caller reads zeros.
  float* GetStream(const MVoiceInfo& voice, MParameter* target, int k, int count, int first = 0) const;

  std::vector<MModulationSource*> m_Sources;
  // Names folded to lower case (A to Z) to indices.
  std::unordered_map<std::string, int> m_Names;
  // Borrowed: whose instrument settings, shared state and sample rate apply; null: no drift.
  MAudioPlugin* m_Plugin = nullptr;
};

// [audio-thread, lock-free] Adds the drift walk of state to count values of out: the
// Catmull-Rom curve c through the points p1 and p2 (p0 and p3 its outer neighbours),
// clamped to [0, 1], moves each value by (c − 0.5)·2·amount, so by at most ±amount. The
// phase advances by 2·rate/sampleRate per sample with rate = 2^(4·speed − 1) Hz; each time
// it passes 1 the points shift down and p3 becomes a new draw from random.
void MModulationAddDriftWalk(MAnalogDriftState& state, uint64_t& random, float* out, int count, double amount,
                             double speed, double sampleRate);
