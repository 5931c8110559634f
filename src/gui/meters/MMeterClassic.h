#pragma once
// MMeters::MMeterClassic: the bar display of a meter view. A panel with the meter's name, a
// row or column of bar meters (one per channel, or one for the overall value) and a value
// button with the held peak or the maximum as decibel text. Every meters update reads the
// source, converts its values to the 0 .. 1 meter scale and moves each bar's ranges: the
// value range to the current value and a hairline peak range to the held peak. Clicking the
// value button (or a bar's own text) resets the meters; a right click fires the show-menu
// event, which the view turns into the meter's menu.
//
// MMeters::MMeterFromTop: the gain-reduction form, built and laid out the same way; its bars
// run from the reading up to the top of the bar.
//
// Each bar holds pointers to its ranges, so every range is allocated on its own and keeps
// its address for the meter's lifetime, however the range lists grow.
//
// Threads: [main-thread]. The values read were written by the audio thread without a lock;
// a display may mix values of two consecutive pixels.
#include "gui/meters/MBarMeter.h"
#include "gui/meters/MMeterBase.h"
#include "kernel/MList.h"

class MButton;
class MContainer;
struct MOnClickParams;

class MMeters::MMeterClassic : public MMeter {
 public:
  explicit MMeterClassic(const MStringT<60>& name = MStringT<60>());
  // The ranges go with the meter (bars still standing forget them); the controls belong to
  // the control tree of the host, and a meter whose panel is destroyed forgets its controls.
  ~MMeterClassic() override;

  // [main-thread] Shows the panel when the meter is available, gives it the layout ratio
  // max(100, 50 x min(display mode, channels)) across the bars, and shows bar i exactly
  // when i < the channel count. Nothing before CreateMeter.
  void InitializeGUI() override;
  // [main-thread] A container in host named after the meter, filled by CreateMeterControls.
  MControl* CreateMeter(MControl& host) override;
  // [main-thread] The meters update: the bars' ranges and the value texts from the source.
  void Update() override;
  // The meter's own conversion after the source's (the identity here).
  virtual double ConvertMeterValue(double x) { return x; }
  // Moves the ranges of bar to value and the peak marker to top (0 .. 1 scale); a bar the
  // meter does not have is ignored.
  virtual void UpdateMeter(int bar, double value, double top);
  // [main-thread] The name label, the value button and the bars inside the panel, laid out
  // by the meters' display options (horizontal bars stacked, or vertical bars side by side).
  void CreateMeterControls(const MStringT<60>& name);

  // Borrowed from the tree; null before CreateMeter.
  MContainer* GetPanel() const { return m_Panel; }
  MButton* GetValueButton() const { return m_ValueButton; }
  int GetBarCount() const { return m_Bars.GetCount(); }
  MBarMeter& GetBar(int index) const { return *m_Bars[index]; }

  bool m_TwoColorRanges = true;
  MList<MBarMeter::Range2Colors> m_ValueRanges2;  // one per bar
  MList<MBarMeter::Range2Colors> m_PeakRanges2;
  bool m_ThreeColorRanges = false;
  MList<MBarMeter::Range3Colors> m_ValueRanges3;
  MList<MBarMeter::Range3Colors> m_PeakRanges3;
  // The thresholds the ranges colour at (the two-colour ranges use the second).
  double m_Threshold1 = 0.5;
  double m_Threshold2 = 8.0 / 9.0;

 protected:
  // The meters' display flags (MMeters::DisplayFlags), none without an owner.
  uint8_t GetDisplayFlags() const;
  void OnClickReset(MOnClickParams& params);
  void OnRightClick(MOnClickParams& params);
  void OnPanelDestroyed(MOnNotifyParams& params);

  MContainer* m_Panel = nullptr;        // borrowed: owned by the host's tree
  MPointerList<MBarMeter> m_Bars;       // borrowed: children of the panel
  MButton* m_ValueButton = nullptr;     // borrowed; null unless created
};

class MMeters::MMeterFromTop : public MMeterClassic {
 public:
  using MMeterClassic::MMeterClassic;
  // The value range runs from the value up to 1.01, the peak marker from top to
  // top + 1e-5, each in red below and the bar colour above (a value of 1 or more, within
  // 1e-10, draws nothing below the top: both ends at 1.01).
  void UpdateMeter(int bar, double value, double top) override;
};
