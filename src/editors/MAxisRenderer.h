#pragma once
// Axis renderers: what labels and grid lines an axis of a graph editor shows. An editor
// references up to three (X, Y, second Y); their owners keep them. What is here so far:
// the renderers' settings as the owners give them. Working out the label lists and painting
// them come with the graph editor's painting, as virtual functions of MAxisRenderer.
//
// Threads: a renderer's owner changes it on the main thread, under the editor's paint lock
// when one is installed.
#include "kernel/MString.h"

class MAxisRenderer {
 public:
  MAxisRenderer() = default;
  MAxisRenderer(const MAxisRenderer&) = delete;
  MAxisRenderer& operator=(const MAxisRenderer&) = delete;
  // Virtual: owners keep renderers in lists of the base class.
  virtual ~MAxisRenderer() = default;
};

// A level axis in decibels from a minimum to a maximum, with marks every step and the unit
// text after each label ("dB", "LU").
class MAxisRendererVolumedBValues : public MAxisRenderer {
 public:
  MAxisRendererVolumedBValues() = default;
  MAxisRendererVolumedBValues(double minimum, double maximum, int step, const MStringT<60>& unit) {
    Initialize(minimum, maximum, step, unit);
  }
  // Takes a new range, main step and unit; counts the calls so owners see re-labelling.
  virtual void Initialize(double minimum, double maximum, int step, const MStringT<60>& unit) {
    m_Minimum = minimum;
    m_Maximum = maximum;
    m_Step = step;
    m_Unit = unit;
    ++m_InitializeCount;
  }

  double m_Minimum = 0;
  double m_Maximum = 0;
  int m_Step = 1;
  MStringT<60> m_Unit;
  int m_InitializeCount = 0;
};

// A logarithmic frequency axis between two frequencies in Hz.
class MAxisRendererFrequencyLn : public MAxisRenderer {
 public:
  MAxisRendererFrequencyLn(int minimum, int maximum) : m_Minimum(minimum), m_Maximum(maximum) {}

  int m_Minimum;
  int m_Maximum;
};

// A level axis whose values are linear amplitudes, labelled in decibels. The argument
// chooses the label set (0: the standard marks of a level graph).
class MAxisRendererVolumedB : public MAxisRenderer {
 public:
  explicit MAxisRendererVolumedB(int labels) : m_Labels(labels) {}

  int m_Labels;
};
