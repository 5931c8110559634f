#pragma once
// MOscillatorViewer: the live preview of a shape generator. It draws one period of the
// generator's edited shape as a filled curve around a centre line, the generator's play
// position when the position display is on, and a note while a custom sample is blended in.
//
// Given a pointer to a phase (the generator's Phase, -1 .. 1), the viewer also edits it: a
// horizontal drag moves it by one per client width (the pointer is held in place, so the
// drag goes on without limit), the wheel by 0.01 per notch, a double click resets it to 0.
// Each edit raises the control's change event. Without a phase pointer the viewer only
// displays, and every mouse event goes to the control's default handling.
//
// Threads: [main-thread] throughout; the preview renders the edited settings, which the
// generator guards itself.
#include <vector>

#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "kernel/MVector2D.h"
#include "modulation/MOscillatorInterpolator.h"

class MOscillator;

class MOscillatorViewer : public MControl {
 public:
  // [main-thread] A viewer below parent showing oscillator (borrowed; it must outlive the
  // viewer), display-only until m_Phase is set.
  MOscillatorViewer(MControl& parent, const MStringT<60>& id, MOscillator& oscillator);
  ~MOscillatorViewer() override;

  // Width 1, height 92 standard pixels.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The viewer grows both ways.
  int DetectResizability() override { return 3; }
  // [main-thread] Centre line, curve, play position and custom-sample note (header comment).
  // A client area narrower than 10 or lower than 11 pixels gets no curve.
  void Paint(MDrawer& drawer) override;
  // [main-thread] Phase editing (header comment); everything else as the control's.
  int Event(const MSystemEventParams& params) override;
  // "hollow" while dragging, "arrowlr" over an editable phase, else the control's cursor.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  MOscillator& GetOscillator() const { return *m_Oscillator; }
  bool IsDragging() const { return m_Dragging; }
  // The polygon of the last paint (scratch kept between paints).
  const MDrawer::FloatPolygon& GetCurve() const { return m_Curve; }

  MOscillatorInterpolator m_Interpolator;  // reads m_Samples from its first real sample
  // Borrowed: the edited value; null: display-only.
  double* m_Phase = nullptr;
  // The phase transformation applied when the table is read, and its amount.
  int m_TransformationType = 0;
  double m_TransformationAmount = 0;

 private:
  MOscillator* m_Oscillator;  // borrowed
  MVector2DT<int> m_DragReference;
  bool m_Dragging = false;
  // Kept between paints, so that a repaint at the same width allocates nothing: the
  // polygon holds 32 points inline and beyond that a power-of-two block.
  MDrawer::FloatPolygon m_Curve;
  std::vector<float> m_Column;
  // One period with one guard sample before it and two after it.
  float m_Samples[MOscillatorInterpolator::kStorageSize] = {};
};
