#include "params/MParameterExtEnvelope.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "kernel/MEventProcessor.h"
#include "kernel/MLocale.h"
#include "plugin/MAudioPluginBase.h"

namespace {

constexpr double kGap = 1e-10;

// (value - low) / (high - low) limited to 0..1; an empty range (NaN) gives 0.
double Position(double value, double low, double high) {
  const double r = (value - low) / (high - low);
  if (std::isnan(r)) return 0;
  return r > 1 ? 1 : (r < 0 ? 0 : r);
}

// One of the extension's point parameters, made in one block with the others of its set:
// an indexed parameter of the extension (as MParameterMulti) whose host is the block's, so
// that each parameter is MParameter and its index only, which fills the tail room MParameter
// leaves. The list owns it as if it had an allocation of its own: whoever deletes it (the
// list, or an owner it was handed to) destroys it, and the last of a block deleted frees the
// block.
class PointParameter final : public MParameter {
 public:
  explicit PointParameter(int index) : m_Index(index) {}
  ~PointParameter() override = default;

  int GetParameterType() override { return Host().GetParameterType(m_Index); }
  bool SetParameterProcessing(double v) override {
    Host().SetParameterProcessing(m_Index, v);
    return MParameter::SetParameterProcessing(v);
  }
  bool SetParameterEdited(double v) override {
    const bool result = Host().SetParameterEdited(m_Index, v);
    MParameter::SetParameterEdited(v);
    return result;
  }
  double GetParameterProcessing() override { return Host().GetParameterProcessing(m_Index); }
  double GetParameterEdited() override { return Host().GetParameterEdited(m_Index); }
  void InitializeByEdited() override { Host().InitializeByEdited(m_Index); }
  void CopyValueToPrevious() override { Host().CopyValueToPrevious(m_Index); }
  MStringT<60> GetParameterName(char) override { return Host().GetParameterName(m_Index); }
  MStringT<60> GetParameterValueText() override { return Host().GetParameterValueText(m_Index); }
  MStringT<60> GetParameterValueTextFrom01(double v) override { return Host().GetParameterValueTextFrom01(m_Index, v); }
  double ParseParameterValueText(const MStringT<60>& text) override { return Host().ParseParameterValueText(m_Index, text); }

  // [main-thread] Makes count (above 0) parameters of host, indices 0 .. count - 1, in one
  // block and returns the first; parameter i stands i places after it. Throws std::bad_alloc,
  // and passes on what a parameter's construction throws (nothing is left made then).
  static PointParameter* MakeBlock(MParameterMultiHost& host, int count);
  // A delete of a point parameter ends here instead of in the global operator delete: it
  // destroys the parameter and frees the block when no parameter of it is left.
  static void operator delete(PointParameter* parameter, std::destroying_delete_t);

 private:
  // What a block holds before its parameters.
  struct Block {
    MParameterMultiHost* m_Host;  // borrowed: the extension, which outlives its parameters
    int m_Live;                   // parameters of the block not deleted yet
  };
  // The header's room, which keeps the parameters after it aligned.
  static constexpr size_t HeaderSize();
  Block& OwnBlock();
  MParameterMultiHost& Host();

  int m_Index;
};

constexpr size_t PointParameter::HeaderSize() {
  return (sizeof(Block) + alignof(PointParameter) - 1) / alignof(PointParameter) * alignof(PointParameter);
}

PointParameter::Block& PointParameter::OwnBlock() {
  char* first = reinterpret_cast<char*>(this) - static_cast<size_t>(m_Index) * sizeof(PointParameter);
  return *reinterpret_cast<Block*>(first - HeaderSize());
}

MParameterMultiHost& PointParameter::Host() { return *OwnBlock().m_Host; }

PointParameter* PointParameter::MakeBlock(MParameterMultiHost& host, int count) {
  char* memory = static_cast<char*>(::operator new(HeaderSize() + static_cast<size_t>(count) * sizeof(PointParameter)));
  new (memory) Block{&host, count};
  auto* first = reinterpret_cast<PointParameter*>(memory + HeaderSize());
  int made = 0;
  try {
    for (; made < count; ++made) new (first + made) PointParameter(made);
  } catch (...) {
    while (made > 0) first[--made].~PointParameter();
    ::operator delete(memory);
    throw;
  }
  return first;
}

void PointParameter::operator delete(PointParameter* parameter, std::destroying_delete_t) {
  Block& block = parameter->OwnBlock();
  parameter->~PointParameter();
  if (--block.m_Live == 0) ::operator delete(static_cast<void*>(&block));
}

}  // namespace

void MParameterExtEnvelope::Create(MAudioPluginBase& plugin, MEnvelope& envelope, const MStringT<60>& section,
                                   char add) {
  if (m_Envelope && m_Envelope != &envelope) m_Envelope->OnPointsChange.Delete(this);
  m_Plugin = &plugin;
  m_SectionName = section;
  if (m_Envelope != &envelope) {
    m_Envelope = &envelope;
    envelope.OnPointsChange.Add(this, &MParameterExtEnvelope::OnEnvelopeChange);
  }
  if (add) {
    bool listed = false;
    for (int i = 0; i < plugin.m_ParameterExt1.GetCount() && !listed; ++i) listed = plugin.m_ParameterExt1[i] == this;
    // Listed twice, the parameters would be registered twice.
    if (!listed) plugin.m_ParameterExt1.Add(this);
  }
  UpdateParameterSet();
}

bool MParameterExtEnvelope::UpdateParameterSet() {
  const uint8_t mode = MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_acquire);
  // 255: the configuration was not read yet, which counts as off.
  const bool compatibility = mode != 0 && mode != 255;
  if ((m_Envelope && m_Envelope->Assignable) || compatibility) {
    if (!HasParameters()) {
      const int count = m_MaxPointCount * kPropertyCount;
      if (count <= 0) return true;
      m_Parameters.AllocateUp(count);
      // One block for the set: 128 allocations of their own would each take the allocator's
      // header and a host pointer (a product instance makes some 4,000 of them). The list
      // owns every parameter one by one all the same (see PointParameter).
      PointParameter* parameters = PointParameter::MakeBlock(*this, count);
      for (int i = 0; i < count; ++i) {
        PointParameter* parameter = parameters + i;
        parameter->SetFlag(MParameter::kPublic, m_Publish && i < m_PublishedPointCount * kPropertyCount);
        parameter->m_RegistrationNumber = m_Version;
        m_Parameters.Add(parameter);
      }
    }
    return true;
  }
  if (!HasParameters()) return false;
  m_Parameters.Clear(0, 1);
  return true;
}

void MParameterExtEnvelope::AddParametersToPlugin(MAudioPluginBase& plugin) {
  if (m_Envelope) m_Envelope->EnvelopeFlags |= MEnvelope::ParametersAttached;
  for (int i = 0; i < m_Parameters.GetCount(); ++i) plugin.AddParameter(*m_Parameters[i], m_SectionName);
}

bool MParameterExtEnvelope::IsAttached(MAudioPluginBase& plugin) {
  if (!m_Envelope || !m_Envelope->Assignable) return false;
  for (int i = 0; i < m_Parameters.GetCount(); ++i)
    if (plugin.IsParameterAttached(*m_Parameters[i])) return true;
  return false;
}

void MParameterExtEnvelope::SetParameter(MEnvelopeItem& point, int pointIndex, int k, double v) {
  if (!HasParameters() || k < 0 || !m_Envelope) return;
  if (!(v >= 0)) v = 0;
  if (v > 1) v = 1;
  if (point.HasAny(MEnvelopeItem::Locked)) return;
  const MEnvelope& envelope = *m_Envelope;
  switch (k % kPropertyCount) {
    case kX: {
      if (point.HasAny(MEnvelopeItem::FixedX)) return;
      double x = envelope.MinX + (envelope.MaxX - envelope.MinX) * v;
      // The neighbours always come from the edited points.
      const int count = envelope.GetCount();
      if (pointIndex > 0 && pointIndex - 1 < count) x = std::fmax(x, envelope.Point(pointIndex - 1).x + kGap);
      if (pointIndex >= 0 && pointIndex < count - 1) x = std::fmin(x, envelope.Point(pointIndex + 1).x - kGap);
      point.x = x;
      return;
    }
    case kY:
      if (point.HasAny(MEnvelopeItem::FixedY)) return;
      point.y = envelope.MinY + (envelope.MaxY - envelope.MinY) * v;
      return;
    case kCurvature:
      point.c = 2 * v - 1;
      return;
    default:
      point.SmoothX1 = v;
      point.SmoothX2 = v;
      return;
  }
}

bool MParameterExtEnvelope::WriteProcessing(int k, double v) {
  const int pointIndex = k / kPropertyCount;
  if (pointIndex >= m_Envelope->GetCount()) return false;
  SetParameter(m_Envelope->ParameterMirror.m_Elements[pointIndex], pointIndex, k, v);
  return true;
}

void MParameterExtEnvelope::ApplyParkedWrites() {
  bool changed = false;
  for (int word = 0; word < kMirroredParameters / 64; ++word) {
    uint64_t bits = m_ParkedMask[word].exchange(0, std::memory_order_acquire);
    while (bits) {
      const int bit = __builtin_ctzll(bits);
      bits &= bits - 1;
      const int k = word * 64 + bit;
      changed |= WriteProcessing(k, m_ParkedValues[k].load(std::memory_order_relaxed));
    }
  }
  if (changed) m_Envelope->AdvanceChangeStamp();
}

void MParameterExtEnvelope::SetParameterProcessing(int k, double v) {
  if (!HasParameters() || !m_Envelope || k < 0 || k >= kMirroredParameters || k >= m_Parameters.GetCount()) return;
  MSynchronizer* lock = m_Envelope->Lock;
  const bool held = !lock || lock->Enter(false, 1, false);
  if (!held) {
    m_ParkedValues[k].store(v, std::memory_order_relaxed);
    m_ParkedMask[k / 64].fetch_or(uint64_t(1) << (k % 64), std::memory_order_release);
    return;
  }
  ApplyParkedWrites();
  if (WriteProcessing(k, v)) m_Envelope->AdvanceChangeStamp();
  if (lock) lock->Exit(1);
}

void MParameterExtEnvelope::RefreshProcessingCopy() {
  m_Envelope->RefreshMirror();
  m_Envelope->AdvanceChangeStamp();
}

bool MParameterExtEnvelope::SetParameterEdited(int k, double v) {
  if (!HasParameters() || !m_Envelope || k < 0 || k >= m_Parameters.GetCount()) return false;
  MEnvelope& envelope = *m_Envelope;
  {
    MLockerT<1> locker(envelope.Lock, true, 1);
    const int pointIndex = k / kPropertyCount;
    if (pointIndex >= envelope.GetCount()) return false;
    SetParameter(envelope.Point(pointIndex), pointIndex, k, v);
    if (!(envelope.EnvelopeFlags & MEnvelope::DeferredParameterEdits)) RefreshProcessingCopy();
    ApplyParkedWrites();
  }
  envelope.OnParameterEdit.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, &envelope, 0});
  return true;
}

double MParameterExtEnvelope::GetNormalised(const MEnvelopeItem& point, int k) const {
  const MEnvelope& envelope = *m_Envelope;
  switch (k % kPropertyCount) {
    case kX: return Position(point.x, envelope.MinX, envelope.MaxX);
    case kY: return Position(point.y, envelope.MinY, envelope.MaxY);
    case kCurvature: return point.c * 0.5 + 0.5;
    default: return point.SmoothX1;
  }
}

double MParameterExtEnvelope::GetParameterProcessing(int k) {
  if (!HasParameters() || !m_Envelope || k < 0 || k >= kMirroredParameters) return 0;
  return GetNormalised(m_Envelope->ParameterMirror.m_Elements[k / kPropertyCount], k);
}

double MParameterExtEnvelope::GetParameterEdited(int k) {
  if (!HasParameters() || !m_Envelope || k < 0) return 0;
  MLockerT<0> locker(m_Envelope->Lock, true, 0);
  const int pointIndex = k / kPropertyCount;
  if (pointIndex >= m_Envelope->GetCount()) return 0;
  return GetNormalised(m_Envelope->Point(pointIndex), k);
}

void MParameterExtEnvelope::InitializeByEdited(int) {
  if (m_Envelope) m_Envelope->RefreshMirror();
}

MStringT<60> MParameterExtEnvelope::GetParameterName(int k) {
  // "Point <n> X" and its kin, put together directly: the registry asks for every name of
  // every envelope at each rebuild, and parsing a format text for each cost more than all
  // the rest of the entry.
  static const char* const kProperties[kPropertyCount] = {" X", " Y", " curvature", " smoothness"};
  if (k < 0) return MStringT<60>();
  MStringT<60> number;
  number.InitializeInt(k / kPropertyCount + 1, 10, 0, MChar(' '));
  MStringT<60> name("Point ");
  name << number << kProperties[k % kPropertyCount];
  return name;
}

MStringT<60> MParameterExtEnvelope::GetParameterValueText(int k) {
  if (!HasParameters() || !m_Envelope || k < 0) return MStringT<60>();
  MLockerT<0> locker(m_Envelope->Lock, true, 0);
  const int pointIndex = k / kPropertyCount;
  if (pointIndex >= m_Envelope->GetCount()) return MStringT<60>();
  const MEnvelopeItem& point = m_Envelope->Point(pointIndex);
  switch (k % kPropertyCount) {
    case kCurvature: return Locale.PercentsToString(point.c);
    case kSmoothness: return Locale.PercentsToString(point.SmoothX1);
    default: return Locale.PercentsToString(GetNormalised(point, k));
  }
}

MStringT<60> MParameterExtEnvelope::GetParameterValueTextFrom01(int k, double v) {
  if (k >= 0 && k % kPropertyCount == kCurvature) return Locale.PercentsToString(2 * v - 1);
  return Locale.PercentsToString(v);
}

double MParameterExtEnvelope::ParseParameterValueText(int k, const MStringT<60>& text) {
  if (!HasParameters() || k < 0) return 0;
  const double n = text.GetDouble();
  if (k % kPropertyCount == kCurvature) return n * 0.005 + 0.5;
  return n * 0.01;
}

void MParameterExtEnvelope::OnEnvelopeChange(MOnItemParams<int>& params) {
  if (!m_Envelope) return;
  MEnvelope& envelope = *m_Envelope;
  if (!HasParameters()) {
    MLockerT<1> locker(envelope.Lock, true, 1);
    RefreshProcessingCopy();
    return;
  }
  const int w = params.m_Item;
  const int count = m_Parameters.GetCount();
  auto announce = [&](int first, int last) {
    for (int k = first; k < last && k < count; ++k) m_Parameters[k]->NotifyChanged(1, 1, 1);
  };
  if (w < 0) {
    const int points = m_MaxPointCount < envelope.GetCount() ? m_MaxPointCount : envelope.GetCount();
    announce(0, points * kPropertyCount);
  } else if (w < m_MaxPointCount) {
    // w is compared before it is multiplied, so a huge index cannot overflow.
    announce(w * kPropertyCount, (w + 1) * kPropertyCount);
  }
  if (!(envelope.EnvelopeFlags & MEnvelope::DeferredParameterEdits)) {
    MLockerT<1> locker(envelope.Lock, true, 1);
    RefreshProcessingCopy();
    ApplyParkedWrites();
  }
}
