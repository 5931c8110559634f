// Gain reports climbing the chain of parent plug-ins, level-detector reports, the
// sub-plug-in's gain-reduction meter hook and the editor requests of the timer step.
#include <algorithm>
#include <cstring>

#include "plugin/MAudioPlugin.h"

namespace {
// Leaves the editor lock entered by a successful try (no exceptions on the audio thread).
struct EditorLockExit {
  MLock& m_Lock;
  ~EditorLockExit() { m_Lock.Exit(1); }
};
}  // namespace

void MAudioPlugin::ReserveGainReportBuffers(int frames) {
  if (!ReportsGain()) return;
  const int m = GetMeteredChannelCount();
  m_GainReports.resize(static_cast<size_t>(m));
  for (GainReport& r : m_GainReports) r.m_Samples.reserve(static_cast<size_t>(std::max(frames, 1)));
  m_GainReportBuffers.AllocateUp(m);
}

void MAudioPlugin::PrepareGainReportBuffers(int n) {
  const int m = GetMeteredChannelCount();
  if (static_cast<int>(m_GainReports.size()) != m) m_GainReports.resize(static_cast<size_t>(m));
  while (m_GainReportBuffers.GetCount() > m) m_GainReportBuffers.Delete(m_GainReportBuffers.GetCount() - 1);
  while (m_GainReportBuffers.GetCount() < m) m_GainReportBuffers.Add(nullptr);
  for (int i = 0; i < m; ++i) {
    GainReport& r = m_GainReports[static_cast<size_t>(i)];
    if (r.m_Length < n) {
      // Within the capacity reserved at set-up this neither allocates nor moves.
      if (r.m_Samples.size() < static_cast<size_t>(n)) r.m_Samples.resize(static_cast<size_t>(n), 0.0f);
      std::fill(r.m_Samples.begin() + r.m_Length, r.m_Samples.begin() + n, 0.0f);
      r.m_Length = n;
    }
    m_GainReportBuffers[i] = r.m_Samples.data();
  }
}

void MAudioPlugin::ProcessGainReport(MAudioPlugin& source, float** gains, int n, int channels) {
  const int m = GetMeteredChannelCount();
  if (m_GainReportBuffers.GetCount() > 0 && m > 0) {
    for (int i = 0; i < m; ++i) {
      if (i >= m_GainReportBuffers.GetCount() || !m_GainReportBuffers[i]) continue;
      // A report longer than what was prepared is not this sub-block's: drop it whole.
      if (m_GainReports[static_cast<size_t>(i)].m_Length < n) return;
      float* buffer = m_GainReportBuffers[i];
      if (gains && gains[i]) std::memcpy(buffer, gains[i], sizeof(float) * static_cast<size_t>(n));
      else std::fill(buffer, buffer + n, 1.0f);
    }
  }
  if (m_Parent) m_Parent->ProcessGainReport(source, gains, n, channels);
}

void MAudioPlugin::ProcessLevelDetectorReport(MAudioPlugin& source, float** levels, int n, int channels) {
  if (!m_Parent) return;
  if (!GetEditorLock().Enter(false, 1, false)) return;
  EditorLockExit exit{GetEditorLock()};
  m_Parent->ProcessLevelDetectorReport(source, levels, n, channels);
}

void MAudioPlugin::ProcessAudio_Prepare(float**, int n) {
  if (!ReportsGain()) return;
  MEntryGuard("MAudioPlugin::ProcessAudio_Prepare", [&] { PrepareGainReportBuffers(n); });
}

void MAudioPlugin::ProcessAudio_Finish(float**, int n) {
  MEntryGuard("MAudioPlugin::ProcessAudio_Finish", [&] {
    if (!IsSubPlugin()) return;
    if (!GetEditorLock().Enter(false, 1, false)) return;
    EditorLockExit exit{GetEditorLock()};
    if (ReportsGain()) ProcessMeterGainReduction(GetMeteredChannelCount(), n);
  });
}

void MAudioPlugin::ProcessUpdate() {
  if (m_EditorRequests.load() & kEditorReinitialise) {
    m_EditorRequests.fetch_and(static_cast<uint8_t>(~(kEditorInvalidate | kEditorReinitialise)));
    InitializeEditor();
  }
  if (m_EditorRequests.load() & kEditorInvalidate) {
    m_EditorRequests.fetch_and(static_cast<uint8_t>(~kEditorInvalidate));
    InvalidateEditor();
  }
}
