#pragma once
// Line graphs: a graph over one value, drawn as a line across the editor's field.
//   MLineGraphBase                   the value the line shows
//   MLineGraphVertical               a vertical line at the value's X position
//   MLineGraphVerticalLogFrequency   the same for a frequency held as log10 of hertz
//
// What is here so far: which value a line shows. Painting, mouse editing and the value
// text come with the graph editor's painting and interaction.
//
// Threads: [main-thread], as MGraph.
#include "editors/MGraph.h"
#include "params/MValue.h"

class MLineGraphBase : public MGraph {
 public:
  // Borrowed: the value shown (a parameter's value); null while the line shows nothing.
  MValueDouble* m_Value = nullptr;
};

class MLineGraphVertical : public MLineGraphBase {
 public:
  // The mapping between the line's value and its 0..1 position on the editor's axis (the
  // axis does the scaling); the identity here.
  virtual double PutValueInto01(double x) { return x; }
  virtual double GetValueFrom01(double x) { return x; }
};

class MLineGraphVerticalLogFrequency : public MLineGraphVertical {};
