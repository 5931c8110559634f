// Indexed parameters and the envelope's point parameters: forwarding to the host object,
// the generated set and its registration, the mapping onto points, the processing copy
// and the re-announcement of envelope edits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "dsp/MEnvelope.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterExtEnvelope.h"
#include "params/MParameterMulti.h"
#include "plugin/MAudioPlugin.h"

namespace {

// Narrows character by character, which is enough for the plain ASCII names and values compared
// here.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// Counts the deliveries of an event. Read before and after ExecuteEvents, the count tells a
// deferred event from one that runs at once.
class Counter : public MEventTarget {
 public:
  void On(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

// ---- Indexed parameters on a fake host ---------------------------------------------------

class FakeHost : public MParameterMultiHost {
 public:
  void AddParametersToPlugin(MAudioPluginBase&) override {}
  void SetParameterProcessing(int index, double v) override { m_Processing[index] = v; }
  // Stores the value whatever it answers, so a test can have the host report "no change" and still
  // look at what arrived.
  bool SetParameterEdited(int index, double v) override {
    m_Edited[index] = v;
    return m_Answer;
  }
  double GetParameterProcessing(int index) override { return m_Processing[index]; }
  double GetParameterEdited(int index) override { return m_Edited[index]; }
  void InitializeByEdited(int index) override { m_Processing[index] = m_Edited[index]; }
  MStringT<60> GetParameterName(int index) override { return MStringT<60>(index ? "B" : "A"); }
  MStringT<60> GetParameterValueText(int index) override { return MStringT<60>(index ? "b" : "a"); }
  MStringT<60> GetParameterValueTextFrom01(int, double v) override { return MStringT<60>(v > 0.5 ? "high" : "low"); }
  // Ignores the text and returns a number made from the index, so the result proves which index
  // was passed on: index 1 gives 1.5.
  double ParseParameterValueText(int index, const MStringT<60>&) override { return index + 0.5; }

  double m_Processing[2] = {0, 0};
  double m_Edited[2] = {0, 0};
  bool m_Answer = false;
};

TEST(IndexedParameter, EachIndexReachesItsOwnValueOfTheHost) {
  FakeHost host;
  // Both parameters share one host and differ only in their index, so a mixed-up index would show
  // as a value in the other's slot.
  MParameterMulti a(&host, 0), b(&host, 1);
  a.SetParameterEdited(0.25);
  b.SetParameterEdited(0.75);
  a.SetParameterProcessing(0.1);
  b.SetParameterProcessing(0.9);
  EXPECT_EQ(a.GetParameterEdited(), 0.25);
  EXPECT_EQ(b.GetParameterEdited(), 0.75);
  EXPECT_EQ(a.GetParameterProcessing(), 0.1);
  EXPECT_EQ(b.GetParameterProcessing(), 0.9);
  // Copies the edited value of index 1 alone: its processing value goes from 0.9 to 0.75 while
  // index 0 keeps 0.1.
  b.InitializeByEdited();
  EXPECT_EQ(host.m_Processing[1], 0.75);
  EXPECT_EQ(host.m_Processing[0], 0.1);
  // The argument of GetParameterName is not the host's index. Called with 1, the first parameter
  // still gives "A", and the second called with 0 gives "B".
  EXPECT_EQ(Text(a.GetParameterName(1)), "A");
  EXPECT_EQ(Text(b.GetParameterName(0)), "B");
  EXPECT_EQ(Text(b.GetParameterValueText()), "b");
  EXPECT_EQ(Text(a.GetParameterValueTextFrom01(0.9)), "high");
  EXPECT_EQ(b.ParseParameterValueText(MStringT<60>("x")), 1.5);
  EXPECT_EQ(a.GetParameterType(), 1);
  // The edits above queued refresh events in the global queue; they are run here while the
  // parameters still exist.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(IndexedParameter, EditsQueueOneRefreshAndProcessingFiresAtOnce) {
  FakeHost host;
  MParameterMulti parameter(&host, 1);
  Counter refresh, processing;
  parameter.m_OnActualise.Add(&refresh, &Counter::On);
  parameter.m_OnProcessing.Add(&processing, &Counter::On);
  // The first pass ends with one delivered refresh, so the second starts its edit at a count of 1
  // and again leaves exactly one event pending. The answer false must be returned as it is, yet
  // must not suppress the refresh.
  for (bool answer : {false, true}) {
    host.m_Answer = answer;
    EXPECT_EQ(parameter.SetParameterEdited(0.5), answer) << "the host's answer";
    EXPECT_EQ(parameter.m_OnActualise.GetPendingCount(), 1) << "queued even when the host saw no change";
    EXPECT_EQ(refresh.m_Count, answer ? 1 : 0) << "deferred";
    MEventProcessor::Global.ExecuteEvents();
  }
  EXPECT_EQ(refresh.m_Count, 2);
  parameter.SetParameterProcessing(0.3);
  EXPECT_EQ(processing.m_Count, 1) << "the processing event runs at once";
  EXPECT_EQ(host.m_Processing[1], 0.3);
}

// ---- Envelope point parameters -----------------------------------------------------------

class Plugin : public MAudioPlugin {
 public:
  Plugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Envelope Plugin", ""}) {}
};

// Compatibility mode as a test asks, restored afterwards.
class CompatibilityMode {
 public:
  // The mode is one static value shared by all plug-ins, so a test that changed it without
  // restoring it would alter the tests after it.
  explicit CompatibilityMode(uint8_t value) : m_Saved(MAudioPluginBase::AutomationCompatibilityMode.load()) {
    MAudioPluginBase::AutomationCompatibilityMode.store(value);
  }
  ~CompatibilityMode() { MAudioPluginBase::AutomationCompatibilityMode.store(m_Saved); }

 private:
  uint8_t m_Saved;
};

// An envelope over 0..1 with points at x = 0, 0.3, 0.6 (3 points) and its extension.
class EnvelopeParameters : public ::testing::Test {
 protected:
  // The mirror is refreshed once the three points are in, so the processing copy starts out equal
  // to the edited points. Create comes last, when the envelope already has its lock and its
  // points.
  void SetUp() override {
    m_Envelope.Lock = &m_Lock;
    m_Envelope.Add(new MEnvelopeItem(0, 0.2, 0));
    m_Envelope.Add(new MEnvelopeItem(0.3, 0.4, 0));
    m_Envelope.Add(new MEnvelopeItem(0.6, 0.8, 0));
    m_Envelope.RefreshMirror();
    m_Extension.Create(m_Plugin, m_Envelope, MStringT<60>("Shape"), 1);
  }
  // Runs what the test left in the global queue while the fixture's members are still alive; they
  // are destroyed only after TearDown.
  void TearDown() override { MEventProcessor::Global.ExecuteEvents(); }
  MEnvelopeItem& Point(int i) { return m_Envelope.Point(i); }
  // The processing copy of a point, as opposed to the edited point that Point returns.
  MEnvelopeItem& Mirror(int i) { return m_Envelope.ParameterMirror.m_Elements[i]; }
  // Parameters lie in groups of four a point, in the order X, Y, curvature, smoothness: k = 4 *
  // point + property, both from zero. So 13 = 4 * 3 + 1 is the Y of the fourth point, named "Point
  // 4 Y".
  MParameter& Parameter(int k) { return *m_Extension.m_Parameters[k]; }

  // Declared first, so the mode is 0 before the plug-in and the extension are made and is restored
  // after they are gone.
  CompatibilityMode m_Mode{0};
  Plugin m_Plugin;
  MLock m_Lock;
  MEnvelope m_Envelope;
  // Declared last and so destroyed first, before the envelope, the lock and the plug-in it was
  // created with.
  MParameterExtEnvelope m_Extension;
};

TEST_F(EnvelopeParameters, AFixedSetOfNamedParametersIsRegisteredUnderTheSection) {
  ASSERT_EQ(m_Extension.m_Parameters.GetCount(), 128) << "32 points whatever the envelope holds";
  EXPECT_EQ(Text(Parameter(0).GetParameterName(0)), "Point 1 X");
  EXPECT_EQ(Text(Parameter(13).GetParameterName(0)), "Point 4 Y");
  EXPECT_EQ(Text(Parameter(127).GetParameterName(0)), "Point 32 smoothness");
  // SetUp has already called Create; a second call must add neither another entry in the plug-in
  // nor a second handler on the envelope, or each edit would be handled twice.
  m_Extension.Create(m_Plugin, m_Envelope, MStringT<60>("Shape"), 1);
  EXPECT_EQ(m_Plugin.m_ParameterExt1.GetCount(), 1) << "listed once however often it is created";
  EXPECT_EQ(m_Envelope.OnPointsChange.GetHandlerCount(), 1);

  m_Extension.AddParametersToPlugin(m_Plugin);
  EXPECT_TRUE(m_Envelope.EnvelopeFlags & MEnvelope::ParametersAttached);
  ASSERT_EQ(m_Plugin.GetRegistryCount(), 128);
  EXPECT_EQ(Text(m_Plugin.GetParameterID(6)), "Shape - Point 2 curvature");
  EXPECT_EQ(Text(m_Plugin.GetParameterID(31)), "Shape - Point 8 smoothness");

  // Publishing offers the parameters of the first five points only; the version stamp goes
  // to every parameter.
  MParameterExtEnvelope published;
  // Both settings are made before Create, because that call already builds the parameters that
  // carry them.
  published.m_Publish = true;
  published.m_Version = 61;
  published.Create(m_Plugin, m_Envelope, MStringT<60>("Shape"), 0);
  // Five points of four parameters make 20, so 19 is the last public one and 20 the first that is
  // not.
  for (int k : {0, 19, 20, 127}) {
    EXPECT_EQ(published.m_Parameters[k]->HasFlag(MParameter::kPublic), k < 20) << k;
    EXPECT_EQ(published.m_Parameters[k]->m_RegistrationNumber, 61);
  }
  EXPECT_FALSE(m_Extension.m_Parameters[0]->HasFlag(MParameter::kPublic)) << "without the publish flag";

  // Through the plug-in's own table building: the host sees the twenty published ones.
  Plugin host;
  MParameterExtEnvelope offered;
  offered.m_Publish = true;
  offered.Create(host, m_Envelope, MStringT<60>("Shape"), 1);
  // The test does not add the parameters itself: Create has listed the extension with this
  // plug-in, and building the table collects them from there, leaving out the 108 that are not
  // public.
  host.InitializeParameters(1);
  EXPECT_EQ(host.GetParameterCount(), 20);
  EXPECT_EQ(Text(host.GetParameterID(19)), "Shape - Point 5 smoothness");
}

TEST_F(EnvelopeParameters, ParametersOfMissingPointsReadZeroShowNothingAndRefuseWrites) {
  // Parameter 13 belongs to the fourth point, and the envelope has three. The parameter exists all
  // the same, since the set has a fixed size.
  MParameter& y4 = Parameter(13);
  EXPECT_EQ(y4.GetParameterEdited(), 0);
  EXPECT_EQ(Text(y4.GetParameterValueText()), "");
  // The stamp is taken before both writes, the edited and the processing one, so it would reveal
  // either of them getting through.
  const int stamp = m_Envelope.ChangeStamp;
  EXPECT_FALSE(y4.SetParameterEdited(0.5));
  y4.SetParameterProcessing(0.5);
  EXPECT_EQ(m_Envelope.GetCount(), 3);
  EXPECT_EQ(m_Envelope.ChangeStamp, stamp) << "nothing was written";
  EXPECT_EQ(Text(Parameter(4).GetParameterValueText()), "30.0%") << "Point 2 X exists";
}

TEST_F(EnvelopeParameters, ValuesMapOntoThePointsAndBack) {
  m_Envelope.MinY = -1;
  m_Envelope.MaxY = 1;
  // Position 0.25 over the Y range -1..1 is -1 + 0.25 * 2 = -0.5.
  EXPECT_TRUE(Parameter(5).SetParameterEdited(0.25));
  EXPECT_DOUBLE_EQ(Point(1).y, -0.5);
  EXPECT_DOUBLE_EQ(Parameter(5).GetParameterEdited(), 0.25);

  // Curvature always spans -1..1, whatever the Y range: 0.75 * 2 - 1 = 0.5.
  EXPECT_TRUE(Parameter(6).SetParameterEdited(0.75));
  EXPECT_DOUBLE_EQ(Point(1).c, 0.5);
  EXPECT_DOUBLE_EQ(Parameter(6).GetParameterEdited(), 0.75);
  EXPECT_EQ(Text(Parameter(6).GetParameterValueText()), "50.0%") << "the curvature itself";
  // Parsing goes back from the shown percent to a position: 50% is curvature 0.5, hence (0.5 + 1)
  // / 2 = 0.75, and 20% gives 0.6. X has no such offset, so 30% is simply 0.3.
  EXPECT_DOUBLE_EQ(Parameter(6).ParseParameterValueText(MStringT<60>("50")), 0.75);
  EXPECT_DOUBLE_EQ(Parameter(6).ParseParameterValueText(MStringT<60>("20")), 0.6);
  EXPECT_DOUBLE_EQ(Parameter(4).ParseParameterValueText(MStringT<60>("30")), 0.3);

  Parameter(7).SetParameterEdited(0.4);
  EXPECT_EQ(Point(1).SmoothX1, 0.4);
  EXPECT_EQ(Point(1).SmoothX2, 0.4) << "both smoothness fields";

  // X stays 1e-10 inside its neighbours.
  Parameter(4).SetParameterEdited(0);
  // The neighbours are at 0 and 0.6, so the extreme positions 0 and 1 stop just short of them. The
  // points thereby keep their order and never share an X.
  EXPECT_EQ(Point(1).x, 0.0 + 1e-10);
  Parameter(4).SetParameterEdited(1);
  EXPECT_EQ(Point(1).x, 0.6 - 1e-10);
  Point(0).x = 0.6 - 2e-10;  // neighbours closer than twice the gap: the upper bound wins
  Parameter(4).SetParameterEdited(0.5);
  EXPECT_EQ(Point(1).x, 0.6 - 1e-10);

  // An empty X range reads 0, not NaN.
  m_Envelope.MinX = m_Envelope.MaxX = 0.6;
  // Parameter 8 is the X of the point at 0.6. With both ends of the range at 0.6, the plain
  // mapping would divide 0 by 0.
  EXPECT_EQ(Parameter(8).GetParameterEdited(), 0);
  EXPECT_EQ(Parameter(8).GetParameterProcessing(), 0);

  // Values from outside 0..1 are limited to it.
  m_Envelope.MinY = 0;
  // NaN fails every ordered comparison, so a simple pair of limit checks could let it through; it
  // has to end up as 0. The Y range is 0..1 here, so position and value are the same number.
  Parameter(9).SetParameterEdited(NAN);
  EXPECT_EQ(Point(2).y, 0);
  Parameter(9).SetParameterEdited(7);
  EXPECT_EQ(Point(2).y, 1);
}

TEST_F(EnvelopeParameters, PointFlagsBlockTheirProperties) {
  struct Case {
    uint8_t flags;
    bool x, y, c, s;  // which properties change
  };
  // Locked blocks all four properties, while a fixed axis blocks only its own and leaves curvature
  // and smoothness editable.
  const Case cases[] = {
      {MEnvelopeItem::Locked, false, false, false, false},
      {MEnvelopeItem::FixedX, false, true, true, true},
      {MEnvelopeItem::FixedY, true, false, true, true},
      {0, true, true, true, true},
  };
  for (const Case& c : cases) {
    MEnvelopeItem& point = Point(1);
    // Assigning a new item also replaces the flags, so the case's flags are set after it.
    point = MEnvelopeItem(0.3, 0.4, 0);
    point.Flags = c.flags;
    for (int k = 4; k < 8; ++k) Parameter(k).SetParameterEdited(0.75);
    // Only a change is checked for X, since 0.75 lies beyond the next point and is limited to just
    // below 0.6.
    EXPECT_EQ(point.x != 0.3, c.x) << int(c.flags);
    EXPECT_EQ(point.y != 0.4, c.y) << int(c.flags);
    EXPECT_EQ(point.c == 0.5, c.c) << int(c.flags);
    EXPECT_EQ(point.SmoothX1 == 0.75, c.s) << int(c.flags);
  }
}

TEST_F(EnvelopeParameters, ProcessingValuesGoToTheProcessingCopy) {
  const int stamp = m_Envelope.ChangeStamp;
  Parameter(9).SetParameterProcessing(0.5);
  EXPECT_EQ(Mirror(2).y, 0.5);
  EXPECT_EQ(Point(2).y, 0.8) << "the edited point stays";
  EXPECT_EQ(Parameter(9).GetParameterProcessing(), 0.5);
  // A processing write moves the stamp too, so a reader that compares stamps notices the new
  // value.
  EXPECT_NE(m_Envelope.ChangeStamp, stamp);

  // By default an edit leaves the processing copy to the envelope's users; with deferred
  // edits off it is refreshed at once.
  Counter edits;
  // This event is deferred: edits made before the queue runs merge into one pending call,
  // including the third edit below, so the handler runs once in all.
  m_Envelope.OnParameterEdit.Add(&edits, &Counter::On);
  Parameter(9).SetParameterEdited(0.25);
  Parameter(9).SetParameterEdited(0.3);
  EXPECT_EQ(Mirror(2).y, 0.5);
  EXPECT_EQ(m_Envelope.OnParameterEdit.GetPendingCount(), 1) << "one change event for both edits";
  m_Envelope.EnvelopeFlags &= ~MEnvelope::DeferredParameterEdits;
  // The value must differ from the previous 0.3 and from the 0.5 still in the mirror, so that 0.25
  // there can only come from this edit.
  Parameter(9).SetParameterEdited(0.25);
  EXPECT_EQ(Mirror(2).y, 0.25);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(edits.m_Count, 1);

  // Writes the point directly, past its parameters, so the mirror is out of date until the next
  // line. Parameter 0 is the X of the point, yet its Y is copied as well.
  Point(0).y = 0.9;
  Parameter(0).InitializeByEdited();
  EXPECT_EQ(Mirror(0).y, 0.9) << "all points, whatever the index";
}

TEST_F(EnvelopeParameters, AProcessingWriteMeetingAHeldLockIsAppliedByTheNextHolder) {
  // The stages hand control back and forth: 1 says the editor holds the lock, 2 tells it to let
  // go, 3 says it has. Without them the write below might meet a free lock and the test would
  // prove nothing.
  std::atomic<int> stage{0};
  std::thread editor([&] {
    m_Lock.Enter(true, 1, false);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    m_Lock.Exit(1);
    stage = 3;
  });
  while (stage.load() != 1) std::this_thread::yield();
  Parameter(1).SetParameterProcessing(0.5);  // must neither wait nor get lost
  // Reading the mirror here is no race: the editor holds the lock but only waits for the stage to
  // change.
  EXPECT_EQ(Mirror(0).y, 0.2) << "parked while the lock is held";
  stage = 2;
  while (stage.load() != 3) std::this_thread::yield();
  editor.join();
  // This write gets the lock and first applies the parked one, then its own. Both values are
  // therefore present below, although the first was never sent again.
  Parameter(5).SetParameterProcessing(0.75);
  EXPECT_EQ(Mirror(0).y, 0.5);
  EXPECT_EQ(Mirror(1).y, 0.75);
}

TEST_F(EnvelopeParameters, EnvelopeEditsReannounceTheChangedPointsParameters) {
  // One counter for each parameter, so a test can check the total as well as which parameter was
  // announced.
  Counter announced[128];
  for (int k = 0; k < 128; ++k) Parameter(k).m_OnEdited.Add(&announced[k], &Counter::On);
  auto total = [&] {
    int sum = 0;
    for (const Counter& c : announced) sum += c.m_Count;
    return sum;
  };
  m_Envelope.EnvelopeFlags &= ~MEnvelope::DeferredParameterEdits;
  MOnItemParams<int> change;

  // Changes the point directly and then raises the event by hand, as an editor of the envelope
  // would; m_Item carries the index of the changed point.
  Point(1).y = 0.1;
  change.m_Item = 1;
  m_Envelope.OnPointsChange.ExecuteImmediately(change);
  // All four parameters of the point are announced, although only its Y changed.
  EXPECT_EQ(total(), 4);
  EXPECT_EQ(announced[5].m_Count, 1);
  EXPECT_EQ(Mirror(1).y, 0.1);

  // An item of -1 means all points: three points of four parameters add 12 to the earlier 4.
  change.m_Item = -1;
  m_Envelope.OnPointsChange.ExecuteImmediately(change);
  EXPECT_EQ(total(), 4 + 12) << "every parameter of the three points";

  // Beyond the points with parameters, even where four times the index overflows: nothing
  // is announced, the processing copy is still refreshed.
  for (int w : {40, 0x40000000, 0x7fffffff}) {
    // Index 40 would lead to parameter 160, past the 128 there are; 4 * 0x40000000 would wrap to 0
    // in 32 bits and announce the first point by mistake. After the first pass the mirror already
    // holds 0.05, so the stamp is what shows the later refreshes.
    Point(2).y = 0.05;
    const int stamp = m_Envelope.ChangeStamp;
    change.m_Item = w;
    m_Envelope.OnPointsChange.ExecuteImmediately(change);
    EXPECT_EQ(total(), 16) << w;
    EXPECT_EQ(Mirror(2).y, 0.05) << w;
    EXPECT_NE(m_Envelope.ChangeStamp, stamp) << w;
  }
}

TEST_F(EnvelopeParameters, AnEnvelopeMadeNotAssignableLosesItsParameters) {
  m_Envelope.Assignable = 0;
  // The result tells whether the set changed: true when the parameters are removed, false on the
  // second call, which finds nothing left to do.
  EXPECT_TRUE(m_Extension.UpdateParameterSet());
  EXPECT_EQ(m_Extension.m_Parameters.GetCount(), 0);
  EXPECT_FALSE(m_Extension.UpdateParameterSet());
  EXPECT_FALSE(m_Extension.IsAttached(m_Plugin));

  // Without parameters an envelope edit still reaches the processing copy.
  Point(0).y = 0.33;
  MOnItemParams<int> change;
  change.m_Item = 0;
  // The deferral flag keeps its default here, and the edit reaches the processing copy all the
  // same.
  m_Envelope.OnPointsChange.ExecuteImmediately(change);
  EXPECT_EQ(Mirror(0).y, 0.33);

  // In compatibility mode the set exists whatever the envelope says.
  CompatibilityMode on(1);
  // Assignable is still 0, so it is the mode alone that brings the 128 parameters back. The guard
  // returns the mode to the fixture's 0 at the end of the test.
  EXPECT_TRUE(m_Extension.UpdateParameterSet());
  EXPECT_EQ(m_Extension.m_Parameters.GetCount(), 128);
}

}  // namespace
