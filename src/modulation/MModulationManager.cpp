/*
 * Finds modulation sources by name, and supplies each voice with source streams and random drift.
 * GetStream keeps a stream in the voice's record together with the count and start it was made
 * for, and generates it again only when these differ or the source depends on the target.
 * BeginBlock clears that mark, so it has to run before each block or the old stream would be
 * returned. Drift states are handed out by position in the voice's list, and
 * MModulationAddDriftWalk then advances the one it is given.
 */
#include "modulation/MModulationManager.h"

#include <algorithm>

#include "params/MParameterBool.h"

namespace {
// The name as UTF-8 with A to Z folded to lower case.
std::string Key(const MStringT<60>& name) {
  const MBuffer bytes = name.GetUTF8(0);
  std::string key(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
  // Bytes of multi-byte UTF-8 characters are never in A to Z, so they pass unchanged and only
  // ASCII letters match in either case.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return key;
}
}  // namespace

bool MModulationSource::IsOn() const { return !m_Switch || m_Switch->IsOn(); }

MModulationSourceVoice::MModulationSourceVoice(MModulationSourceVoice&& other) noexcept
    : m_Buffer(other.m_Buffer),
      m_Capacity(other.m_Capacity),
      m_Length(other.m_Length),
      m_BlockMark(other.m_BlockMark),
      m_HasState(other.m_HasState) {
  // The state moves as raw bytes, so what a source keeps there must not point into itself.
  std::memcpy(m_State, other.m_State, sizeof(m_State));
  other.m_Buffer = nullptr;
  other.m_Capacity = 0;
  other.m_Length = 0;
  m_BlockStart = other.m_BlockStart;
}

void MModulationSourceVoice::Reserve(int count) {
  if (count < 0) count = 0;
  // The length never exceeds the capacity, so a count within it needs no check. A count of 5
  // allocates 8 values, and a later 7 reuses them.
  if (m_Length < count) {
    int wanted = count;
    if (count >= 3) {
      wanted = 1;
      while (wanted < count) wanted <<= 1;
    }
    if (wanted > m_Capacity) {
      delete[] m_Buffer;
      m_Buffer = new float[static_cast<size_t>(wanted)];
      m_Capacity = wanted;
    }
  }
  m_Length = count;
}

void MModulationManagerVoice::Initialize(int sourceCount) {
  if (sourceCount < 0) sourceCount = 0;
  m_Records.clear();
  m_Records.resize(static_cast<size_t>(sourceCount));
  // Rounds up to whole bytes: 9 sources need (9 + 7) / 8 = 2.
  m_Active.assign(static_cast<size_t>((sourceCount + 7) / 8), 0);
  m_NextDriftState = 0;
}

MAnalogDriftState* MModulationManagerVoice::GetNextAnalogDriftState(const MVoiceInfo& voice) {
  if (m_NextDriftState < static_cast<int>(m_DriftStates.size()))
    return &m_DriftStates[static_cast<size_t>(m_NextDriftState++)];
  MAnalogDriftState state;
  state.p0 = static_cast<float>(MModulationRandom::Draw(voice.m_RandomState));
  state.p1 = static_cast<float>(MModulationRandom::Draw(voice.m_RandomState));
  state.p2 = static_cast<float>(MModulationRandom::Draw(voice.m_RandomState));
  state.p3 = static_cast<float>(MModulationRandom::Draw(voice.m_RandomState));
  state.phase = 0;
  // The 17th state raises the capacity from 16 to 32 and moves the others, so pointers handed out
  // earlier dangle.
  if (m_DriftStates.size() == m_DriftStates.capacity())
    m_DriftStates.reserve(std::max<size_t>(16, m_DriftStates.size() * 2));
  m_DriftStates.push_back(state);
  ++m_NextDriftState;
  return &m_DriftStates.back();
}

int MModulationManager::AddSource(MModulationSource& source) {
  const int index = GetSourceCount();
  m_Sources.push_back(&source);
  // Does not replace an existing entry: of two sources with the same name, the lookup finds the
  // first.
  m_Names.emplace(Key(source.m_Name), index);
  return index;
}

int MModulationManager::GetSourceByName(const MStringT<60>& name) const {
  // The full name goes first, so a source whose own name begins with "Note " wins over the prefix
  // rule.
  auto found = m_Names.find(Key(name));
  if (found != m_Names.end()) return found->second;
  if (name.GetLength() <= 5) return -1;
  if (MStringT<60>::CompareStrings(name, 0, MStringT<60>("Note "), 0, 5) != 0) return -1;
  std::string rest = Key(name).substr(5);
  if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z') rest[0] = static_cast<char>(rest[0] - 32);
  found = m_Names.find(Key(MStringT<60>(rest.c_str())));
  return found != m_Names.end() ? found->second : -1;
}

float* MModulationManager::GetStream(const MVoiceInfo& voice, MParameter* target, int k, int count, int first) const {
  MModulationManagerVoice* records = voice.m_Modulation;
  if (!records || k < 0 || k >= static_cast<int>(records->m_Records.size()) || count <= 0) return nullptr;
  MModulationSourceVoice& record = records->m_Records[static_cast<size_t>(k)];
  MModulationSource* source = GetSource(k);
  if (source && records->IsActive(k)) {
    // The whole count is the mark: a caller asking for another piece gets a new stream.
    if (record.m_BlockMark == count && record.m_BlockStart == first && !source->IsStreamPerTarget())
      return record.m_Buffer;
    record.m_BlockMark = count;
    record.m_BlockStart = first;
    record.Reserve(count);
    source->GenerateSourceStream(voice, record.GetState(), target, record.m_Buffer, count);
    return record.m_Buffer;
  }
  // The mark is set for zeros too, so a shared source activated in mid-block still yields them for
  // this same piece until BeginBlock.
  record.m_BlockMark = count;
  record.m_BlockStart = first;
  record.Reserve(count);
  std::fill(record.m_Buffer, record.m_Buffer + count, 0.0f);
  return record.m_Buffer;
}

void MModulationAddDriftWalk(MAnalogDriftState& state, uint64_t& random, float* out, int count, double amount,
                             double speed, double sampleRate) {
  const float g = static_cast<float>(2 * amount);
  const double rate = std::exp2(4 * speed - 1);
  // At 48000 Hz, speed 1 gives 8 Hz and a step of 1/3000, so a new point every 3000 samples.
  // Without a sample rate the phase stands still.
  const double step = sampleRate > 0 ? 2 * rate / sampleRate : 0;
  double phase = state.phase;
  phase = phase < 0 ? 0 : (phase > 1 ? 1 : phase);
  // A NaN passes the clamp above, since its comparisons are false.
  if (!(phase == phase)) phase = 0;
  float p0 = state.p0, p1 = state.p1, p2 = state.p2, p3 = state.p3;
  int i = 0;
  while (i < count) {
    if (phase >= 1) {
      phase -= std::floor(phase);
      const float u = static_cast<float>(MModulationRandom::Draw(random));
      p0 = p1;
      p1 = p2;
      p2 = p3;
      p3 = u;
    }
    // The samples before the phase reaches 1 share one curve: its coefficients once, the
    // phase of each sample from the segment's start.
    int n = count - i;
    if (step > 0) {
      // Phase 0.25 with step 0.25 gives 3 samples, at 0.25, 0.5 and 0.75; the phase then reaches 1
      // and the points shift.
      const double left = std::ceil((1 - phase) / step);
      if (left < n) n = left < 1 ? 1 : static_cast<int>(left);
    }
    const float a = 0.5f * (p2 - p0);
    const float b = p0 + 2 * p2 - 0.5f * (p3 + 5 * p1);
    const float c3 = 0.5f * (p3 - p0 + 3 * (p1 - p2));
    float* o = out + i;
    for (int j = 0; j < n; ++j) {
      const float t = static_cast<float>(phase + j * step);
      float c = p1 + t * (a + t * (b + t * c3));
      // The curve can overshoot its points: 0, 0.9, 0.9, 0 reach 1.0125 halfway.
      c = c < 0 ? 0 : (c > 1 ? 1 : c);
      o[j] += (c - 0.5f) * g;
    }
    phase += n * step;
    i += n;
  }
  state.phase = phase;
  state.p0 = p0;
  state.p1 = p1;
  state.p2 = p2;
  state.p3 = p3;
}
