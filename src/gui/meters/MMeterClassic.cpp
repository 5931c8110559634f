/*
 * Shows a source's readings as a panel of bars with an optional name label and value button.
 * CreateMeter builds the controls, InitializeGUI applies availability and channel count to them,
 * and each Update pulls readings from the source, converts them and hands them to UpdateMeter.
 * UpdateMeter writes to the range objects alone, and the bars hold pointers to those same objects.
 * When the panel is destroyed the control pointers are dropped while the ranges stay, so a later
 * CreateMeter can use them again.
 */
#include "gui/meters/MMeterClassic.h"

#include <algorithm>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"

namespace {

// A peak marker is a hairline of this height on the 0 .. 1 scale.
constexpr double kMarkerHeight = 1e-5;
// The top of a from-top bar, a little past the bar's end so nothing shows below the top.
constexpr double kAboveTop = 1.01;
// Text height of the value button and the bars' texts, in standard units.
constexpr int kTextHeight = 16;

// Content flags: single line, vertically centred (and, for the name, bit 0).
MSet<char> ValueTextFlags() { return MSet<char>{3, 4}; }
MSet<char> NameTextFlags() { return MSet<char>{0, 3, 4}; }

void SetThreshold(double& stored, double value) {
  if (stored != value) stored = value;
}

}  // namespace

MMeters::MMeterClassic::MMeterClassic(const MStringT<60>& name) : MMeter(name) {}

MMeters::MMeterClassic::~MMeterClassic() {
  // The bars may outlive the meter in their tree: they must not paint the ranges going here.
  for (int i = 0; i < m_Bars.GetCount(); ++i) m_Bars[i]->m_Ranges.Clear();
}

// The button and the bars are children of the panel and go with it, so their pointers must be
// dropped here too. Afterwards InitializeGUI returns early and Update finds no button and no bars
// to write text to.
void MMeters::MMeterClassic::OnPanelDestroyed(MOnNotifyParams&) {
  m_Panel = nullptr;
  m_ValueButton = nullptr;
  m_Bars.Clear();
}

uint8_t MMeters::MMeterClassic::GetDisplayFlags() const { return m_Owner ? m_Owner->m_DisplayFlags : 0; }

MControl* MMeters::MMeterClassic::CreateMeter(MControl& host) {
  m_Panel = new MContainer(host, m_Name);
  m_Panel->m_OnDestroy.Add(this, &MMeterClassic::OnPanelDestroyed);
  CreateMeterControls(m_Name);
  return m_Panel;
}

void MMeters::MMeterClassic::CreateMeterControls(const MStringT<60>& name) {
  if (!m_Panel) return;
  const uint8_t flags = GetDisplayFlags();
  const bool horizontal = (flags & kHorizontal) != 0;
  const bool channelTexts = (flags & kChannelValueTexts) != 0;
  const int maxChannels = m_Owner ? m_Owner->GetMaxChannelCount() : kMaxChannels;
  // Display mode 1 needs one bar for the overall value. Otherwise a bar is made for each channel
  // the owner allows, not just the current ones, so a new channel count needs no rebuilding: with
  // a maximum of 8 and m_Channels at 2, eight bars exist and two are visible.
  const int n = m_Source && m_Source->GetMeterDisplayMode() == 1 ? 1 : maxChannels;
  const MStdFont::Enum nameFont = static_cast<MStdFont::Enum>(m_Owner ? m_Owner->m_NameFont : 1);
  const MStdFont::Enum valueFont = static_cast<MStdFont::Enum>(m_Owner ? m_Owner->m_ValueFont : 0);
  const int buttonWidth = m_Owner ? m_Owner->m_ValueButtonWidth : 40;
  const int labelWidth = m_Owner ? m_Owner->m_NameLabelWidth : 80;

  if (!name.IsEmpty()) {
    MStatic* label = new MStatic(*m_Panel, MStringT<60>("name"), MContent(name, NameTextFlags()), 0);
    label->SetFont(nameFont);
    if (horizontal) {
      // Equal minimum and maximum pin the label's width, so it does not depend on the length of
      // the name.
      label->m_MinimalClientSize.x = labelWidth;
      label->m_MaximalClientSize.x = labelWidth;
      (new MLayoutLeft(*m_Panel))->Add(*label);
    } else {
      (new MLayoutTop(*m_Panel))->Add(*label);
    }
  }

  // The single button gives way when the bars carry their own texts. With n = 1 and channel texts
  // switched on it is still made, because withText below is false for a lone bar.
  if ((flags & kShowValueText) && (n < 2 || !channelTexts)) {
    // The blank content stands until an Update runs with a source whose display mode is above 0.
    m_ValueButton = new MButton(*m_Panel, MStringT<60>("Content"), MContent(MStringT<60>(" "), ValueTextFlags()));
    m_ValueButton->SetShowBackground(0);
    m_ValueButton->SetFont(valueFont);
    m_ValueButton->m_MinimalClientSize = MVector2DT<int>(buttonWidth, kTextHeight);
    m_ValueButton->m_OnClick.Add(this, &MMeterClassic::OnClickReset);
    m_ValueButton->m_OnRightUp.Add(this, &MMeterClassic::OnRightClick);
    if (horizontal) {
      (new MLayoutRight(*m_Panel))->Add(*m_ValueButton);
    } else {
      m_ValueButton->m_LayoutRatio.x = 100;
      (new MLayoutBottom(*m_Panel))->Add(*m_ValueButton);
    }
  }

  MLayout* bars = horizontal ? static_cast<MLayout*>(new MLayoutVertical(*m_Panel))
                             : static_cast<MLayout*>(new MLayoutHorizontal(*m_Panel));
  // Every range is its own allocation: the bars keep pointers to them.
  while (m_ValueRanges2.GetCount() < n) m_ValueRanges2.Add(new MBarMeter::Range2Colors());
  while (m_PeakRanges2.GetCount() < n) m_PeakRanges2.Add(new MBarMeter::Range2Colors());
  while (m_ValueRanges3.GetCount() < n) m_ValueRanges3.Add(new MBarMeter::Range3Colors());
  while (m_PeakRanges3.GetCount() < n) m_PeakRanges3.Add(new MBarMeter::Range3Colors());
  // Drops pointers only; the bars belong to the panel's tree.
  m_Bars.Clear();
  const bool withText = channelTexts && n > 1;
  for (int i = 0; i < n; ++i) {
    MStringT<60> number;
    number.InitializeInt(i, 10, 1, MChar(' '));
    MStringT<60> id("Channel");
    id << number;
    MBarMeter* bar = new MBarMeter(*m_Panel, id, withText ? 1 : 0, horizontal ? 1 : 0, valueFont, buttonWidth,
                                   kTextHeight);
    bar->m_Orientation = horizontal ? 1 : 2;
    // The bar's click goes straight to OnResetMeters, while the value button needs OnClickReset to
    // convert its parameters. The cast makes the target's type match the class that declares the
    // handler.
    if (withText) bar->m_OnClick.Add(static_cast<MMeterBase*>(this), &MMeterBase::OnResetMeters);
    bar->m_OnRightUp.Add(this, &MMeterClassic::OnRightClick);
    bars->Add(*bar);
    bar->SetVisible(i < m_Channels ? 1 : 0);
    // Set both colour flags before the controls are created: a bar receives its range pointers
    // just here, whereas UpdateMeter tests the flags on each call. With both flags on, a bar holds
    // four ranges.
    if (m_TwoColorRanges) {
      bar->m_Ranges.Add(m_ValueRanges2[i]);
      bar->m_Ranges.Add(m_PeakRanges2[i]);
    }
    if (m_ThreeColorRanges) {
      bar->m_Ranges.Add(m_ValueRanges3[i]);
      bar->m_Ranges.Add(m_PeakRanges3[i]);
    }
    m_Bars.Add(bar);
  }
}

void MMeters::MMeterClassic::InitializeGUI() {
  if (!m_Panel) return;
  m_Panel->SetVisible(m_Available ? 1 : 0);
  const int mode = m_Source ? m_Source->GetMeterDisplayMode() : 0;
  // The panel widens only when both the mode and the channel count exceed 2. Mode 2 with 6
  // channels gives 50 x 2 = 100, mode 4 with 6 channels gives 200, and mode 0 or a missing source
  // falls back to 100.
  const int ratio = std::max(100, 50 * std::min(mode, static_cast<int>(m_Channels)));
  if (GetDisplayFlags() & kHorizontal) m_Panel->m_LayoutRatio.y = ratio;
  else m_Panel->m_LayoutRatio.x = ratio;
  for (int i = 0; i < m_Bars.GetCount(); ++i) m_Bars[i]->SetVisible(i < m_Channels ? 1 : 0);
}

void MMeters::MMeterClassic::Update() {
  MSource* s = m_Source;
  if (!s) return;
  const int mode = s->GetMeterDisplayMode();
  // Mode 0 or below means there is nothing to show as a meter; 1 drives bar 0 with the overall
  // value, and 2 or more drives one bar per channel. The value button shows an overall reading in
  // both of the latter cases.
  if (mode <= 0) return;
  // The source's conversion runs first and the meter's virtual one second. The texts below skip
  // both and are formatted from the unconverted reading.
  auto convert = [&](double x) { return ConvertMeterValue(s->ConvertMeterValue(x)); };
  const uint8_t flags = GetDisplayFlags();
  const char withUnit = (flags & kTextsWithUnit) ? 1 : 0;
  if (mode == 1) UpdateMeter(0, convert(s->GetValue()), convert(s->GetTopValue()));
  if ((flags & kShowValueText) && m_ValueButton) {
    const double x = m_DisplayMaximum ? s->GetMaxValue() : s->GetTextValue();
    // This goes through the meter's virtual GetString, so an override changes the button's text;
    // the bars' texts further down ask the source directly.
    m_ValueButton->SetContent(MContent(GetString(x, withUnit), ValueTextFlags()));
  }
  if (mode < 2) return;
  // No check against the bar count is needed here, because UpdateMeter ignores an index that has
  // no ranges.
  for (int c = 0; c < m_Channels; ++c) UpdateMeter(c, convert(s->GetChannelValue(c)), convert(s->GetChannelTopValue(c)));
  if (!(flags & kChannelValueTexts)) return;
  // Here m_Bars is indexed directly, so its count has to bound the loop as well; it is 0 once the
  // panel has been destroyed.
  for (int c = 0; c < m_Channels && c < m_Bars.GetCount(); ++c) {
    MButton* text = m_Bars[c]->GetTextButton();
    if (!text) continue;
    const double x = m_DisplayMaximum ? s->GetChannelMaxValue(c) : s->GetChannelTextValue(c);
    text->SetContent(MContent(s->GetString(x, withUnit), ValueTextFlags()));
  }
}

void MMeters::MMeterClassic::UpdateMeter(int bar, double value, double top) {
  if (bar < 0) return;
  // Testing the range lists rather than m_Bars keeps this independent of the controls: the ranges
  // can be moved even while no panel exists.
  if (m_TwoColorRanges && bar < m_ValueRanges2.GetCount() && bar < m_PeakRanges2.GetCount()) {
    MBarMeter::Range2Colors& v = *m_ValueRanges2[bar];
    MBarMeter::Range2Colors& p = *m_PeakRanges2[bar];
    SetThreshold(v.m_Threshold, m_Threshold2);
    SetThreshold(p.m_Threshold, m_Threshold2);
    // Only the end of the value range moves; its start stays where it was.
    v.SetTo(value);
    // The marker is a range of almost no height sitting on the peak: a top of 0.75 gives 0.75 to
    // 0.75001.
    p.SetFrom(top);
    p.SetTo(top + kMarkerHeight);
  }
  if (m_ThreeColorRanges && bar < m_ValueRanges3.GetCount() && bar < m_PeakRanges3.GetCount()) {
    MBarMeter::Range3Colors& v = *m_ValueRanges3[bar];
    MBarMeter::Range3Colors& p = *m_PeakRanges3[bar];
    for (MBarMeter::Range3Colors* r : {&v, &p}) {
      SetThreshold(r->m_Threshold1, m_Threshold1);
      SetThreshold(r->m_Threshold2, m_Threshold2);
    }
    v.SetTo(value);
    p.SetFrom(top);
    p.SetTo(top + kMarkerHeight);
  }
}

void MMeters::MMeterClassic::OnClickReset(MOnClickParams& params) {
  MOnNotifyParams notify;
  // The sender must be carried over, since OnResetMeters looks at the clicked control's buttons to
  // choose between resetting one source and resetting the whole owner.
  notify.m_Sender = params.m_Sender;
  OnResetMeters(notify);
}

void MMeters::MMeterClassic::OnRightClick(MOnClickParams& params) {
  MOnNotifyParams notify;
  notify.m_Sender = params.m_Sender;
  // A view subscribes its OnShowMenu to this event in CreateObjects, and takes the control to open
  // the menu on from the sender.
  m_OnShowMenu.ExecuteImmediately(notify);
}

// ---- Bars from the top --------------------------------------------------------------------------

void MMeters::MMeterFromTop::UpdateMeter(int bar, double value, double top) {
  if (bar < 0) return;
  // The tolerance catches readings that rounding left just under full scale: 0.99999999995 counts
  // as 1 and moves to 1.01, while 0.5 stays and fills 0.5 to 1.01. A NaN fails the comparison too
  // and so draws as full scale.
  const double v = value + 1e-10 < 1 ? value : kAboveTop;
  const double h = top + 1e-10 < 1 ? top : kAboveTop;
  const MColor none(255, 255, 255, 0);
  if (m_TwoColorRanges && bar < m_ValueRanges2.GetCount() && bar < m_PeakRanges2.GetCount()) {
    // Colours are set on each call, so ranges added by a later CreateMeterControls get them with
    // their first reading.
    for (MBarMeter::Range2Colors* r : {m_ValueRanges2[bar], m_PeakRanges2[bar]}) {
      SetThreshold(r->m_Threshold, m_Threshold2);
      r->m_Color1 = MStdColor::Red;
      r->m_Color2 = MStdColor::Shape;
      r->m_Modifier1 = r->m_Modifier2 = none;
    }
    m_ValueRanges2[bar]->SetTo(kAboveTop);
    m_ValueRanges2[bar]->SetFrom(v);
    // With h at 1.01 the marker lies wholly past the end of the bar and is not seen.
    m_PeakRanges2[bar]->SetFrom(h);
    m_PeakRanges2[bar]->SetTo(h + kMarkerHeight);
  }
  if (m_ThreeColorRanges && bar < m_ValueRanges3.GetCount() && bar < m_PeakRanges3.GetCount()) {
    for (MBarMeter::Range3Colors* r : {m_ValueRanges3[bar], m_PeakRanges3[bar]}) {
      SetThreshold(r->m_Threshold1, m_Threshold1);
      SetThreshold(r->m_Threshold2, m_Threshold2);
      r->m_Color1 = MStdColor::Red;
      r->m_Color2 = MStdColor::Blue;
      r->m_Color3 = MStdColor::Shape;
      r->m_Modifier1 = r->m_Modifier2 = r->m_Modifier3 = none;
    }
    m_ValueRanges3[bar]->SetTo(kAboveTop);
    m_ValueRanges3[bar]->SetFrom(v);
    m_PeakRanges3[bar]->SetFrom(h);
    m_PeakRanges3[bar]->SetTo(h + kMarkerHeight);
  }
}
