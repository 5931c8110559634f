#pragma once
// MParameterExtEnvelope: makes the break points of an envelope (MEnvelope) automatable.
// For a fixed number of points (m_MaxPointCount, 32) it generates four parameters per
// point, X, Y, curvature and smoothness, as indexed parameters (as MParameterMulti) made
// together in one block: parameter k belongs to point k / 4 and property k % 4 and is named
// "Point {k / 4 + 1} X" and so on. The list owns each of them one by one as usual (deleting
// one, by the list or by an owner it was handed to, destroys it; the block goes with the
// last), and deletes whatever else reaches it like any owned list. The set does
// not follow the envelope's current point count, so the host always sees the same list;
// parameters of points that do not exist read 0, show an empty text and ignore writes.
//
// Normalised value v (0..1) of a parameter against the point:
//   X           x = MinX + (MaxX - MinX) v, kept 1e-10 inside its edited neighbours
//   Y           y = MinY + (MaxY - MinY) v
//   curvature   c = 2v - 1
//   smoothness  SmoothX1 = SmoothX2 = v
// A Locked point takes none of them, FixedX blocks X and FixedY blocks Y.
//
// Edited values go to the envelope's points, processing values to its processing copy
// (ParameterMirror, the first 32 points), each change advancing ChangeStamp so that the
// envelope's computers compile again. Editing the envelope itself (OnPointsChange)
// re-announces the parameters of the changed point (or of all, for a negative index).
//
// Life: constructed empty -> Create (binds plug-in, envelope and section, listens to the
// envelope, may join the plug-in's first extension list) -> UpdateParameterSet makes the
// 128 parameters while the envelope is assignable or the engine's automation
// compatibility mode is on -> the plug-in registers them (AddParametersToPlugin) ->
// changes flow both ways -> a later UpdateParameterSet may delete them again (the owner
// then rebuilds its host table) -> destruction deletes them and ends the subscription.
// The envelope and the plug-in must outlive the extension.
//
// Threads: every write of the points or of the processing copy happens inside the
// envelope's synchronizer (Lock; none when null). Edits from the main thread wait for it
// and throw MException "Could not acquire lock." when it cannot be had (event handlers
// absorb it). Processing writes come from the audio thread (host automation), so they only
// try it: a write that finds it held is parked and applied by the next holder, never lost
// and never waited for. GetParameterProcessing and InitializeByEdited take no lock.
#include <atomic>
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "params/MParameterMulti.h"

class MAudioPluginBase;

class MParameterExtEnvelope : public MParameterMultiHost {
 public:
  enum Property : int { kX = 0, kY = 1, kCurvature = 2, kSmoothness = 3 };
  static constexpr int kPropertyCount = 4;
  // Parameters whose point has an entry in the processing copy.
  static constexpr int kMirroredParameters = MEnvelope::MirrorSize * kPropertyCount;

  MParameterExtEnvelope() = default;
  // Deletes the generated parameters (through the owned list); the subscription to the
  // envelope ends with the event target.
  ~MParameterExtEnvelope() override = default;

  // [main-thread] Binds the extension to envelope under section (the host-automation
  // group of every generated parameter), listens to the envelope's point changes, appends
  // the extension to the plug-in's first extension list when add is set, then
  // UpdateParameterSet. A second call moves the subscription to the new envelope and
  // lists the extension no second time.
  void Create(MAudioPluginBase& plugin, MEnvelope& envelope, const MStringT<60>& section, char add);
  // [main-thread] While the envelope is assignable or the automation compatibility mode is
  // on: makes the parameters when there are none (published to the host, with the publish
  // flag, for the first m_PublishedPointCount points) and returns true. Otherwise deletes
  // them and returns true, or returns false when there were none. After a deletion the
  // plug-in's host table points at deleted parameters until the owner rebuilds it.
  bool UpdateParameterSet();
  // [main-thread] Marks the envelope as having point parameters, then registers every
  // generated parameter with plugin under the section name, in index order ("Shape -
  // Point 2 curvature"): the identity depends only on the index.
  void AddParametersToPlugin(MAudioPluginBase& plugin) override;
  // False when the envelope is not assignable; else whether the plug-in's macro controls,
  // LFOs or controllers drive any generated parameter.
  bool IsAttached(MAudioPluginBase& plugin);
  // Applies the normalised v of property k % 4 to point (an edited point or an entry of the
  // processing copy) standing at pointIndex. v outside 0..1 is limited to it (NaN: 0).
  // Nothing without parameters or for a negative k.
  void SetParameter(MEnvelopeItem& point, int pointIndex, int k, double v);

  // ---- Values of generated parameter k (MParameterMultiHost) ---------------------------
  // [any-thread, lock-free] Entry k / 4 of the processing copy takes v and the stamp
  // advances, when point k / 4 exists; parked when the synchronizer is busy.
  void SetParameterProcessing(int k, double v) override;
  // [main-thread] Edited point k / 4 takes v; unless the envelope defers parameter edits
  // its processing copy is refreshed at once. Queues the envelope's OnParameterEdit once.
  // False (nothing changed) without parameters or when the point does not exist.
  bool SetParameterEdited(int k, double v) override;
  // [any-thread, lock-free] The normalised value read from the processing copy (0 for an
  // index without an entry there).
  double GetParameterProcessing(int k) override;
  // The normalised value of edited point k / 4; 0 when it does not exist.
  double GetParameterEdited(int k) override;
  // Copies the first points into the processing copy (k is ignored), without the lock and
  // without advancing the stamp.
  void InitializeByEdited(int k) override;
  // "Point {n} X", "Point {n} Y", "Point {n} curvature", "Point {n} smoothness".
  MStringT<60> GetParameterName(int k) override;
  // Percent texts: X and Y of the normalised position, curvature of c (-1..1), smoothness
  // of itself; empty for a point that does not exist.
  MStringT<60> GetParameterValueText(int k) override;
  MStringT<60> GetParameterValueTextFrom01(int k, double v) override;
  // A percent text to a normalised value: n / 100, for curvature n / 200 + 0.5. A text
  // without a number reads as 0.
  double ParseParameterValueText(int k, const MStringT<60>& text) override;

  // [main-thread] Handler of the envelope's OnPointsChange (m_Item: the changed point,
  // negative for all).
  void OnEnvelopeChange(MOnItemParams<int>& params);

  // Copied into every generated parameter as its version stamp.
  int m_Version = 0;
  // Borrowed: the owner, and the envelope; null until Create.
  MAudioPluginBase* m_Plugin = nullptr;
  MEnvelope* m_Envelope = nullptr;
  MStringT<60> m_SectionName;
  // Parameters exist for this many points.
  int m_MaxPointCount = 32;
  // With m_Publish, the parameters of points 0 .. m_PublishedPointCount - 1 are published.
  int m_PublishedPointCount = 5;

 private:
  bool HasParameters() const { return m_Parameters.GetCount() > 0; }
  // The normalised value of property k % 4 of point, clamped to 0..1.
  double GetNormalised(const MEnvelopeItem& point, int k) const;
  // Under the synchronizer: the processing copy takes the edited points, the stamp advances.
  void RefreshProcessingCopy();
  // Under the synchronizer: parked processing writes reach the processing copy.
  void ApplyParkedWrites();
  // Writes v into entry k / 4 of the processing copy when that point exists; true if so.
  bool WriteProcessing(int k, double v);

  // Processing writes that found the synchronizer held: one bit per parameter and its
  // latest value.
  std::atomic<uint64_t> m_ParkedMask[kMirroredParameters / 64] = {};
  std::atomic<double> m_ParkedValues[kMirroredParameters] = {};
};
