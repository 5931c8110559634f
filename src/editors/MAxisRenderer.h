#pragma once
// Axis renderers: what labels and ticks an axis of a graph editor shows. An editor
// references up to three (X, Y, second Y); their owners keep them.
//
// A list renderer holds candidate labels fixed when it is built or initialised: a value
// along the whole axis (0 at its start, 1 at its end), a text and a level of importance
// (0 the most important, shown first; higher levels only when zoomed in). At paint time
// Process lays them out for the visible window and the axis rectangle: it measures the
// texts, keeps the labels that fit without overlapping and returns them with their
// rectangles, plus the positions that get a tick without a label.
//
// Degenerate set-ups give no labels rather than failing: a step of 0 or less, an empty or
// reversed range, a frequency minimum of 0 or less. A range with equal ends places its
// single label at 0.
//
// Threads: owners build and initialise renderers on the main thread; Process runs on the
// GUI thread. Each list renderer has its own recursive lock, held by Process, Add, Clear
// and every initialiser for their whole work.
#include <cstdint>
#include <memory>

#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"

class MDrawer;

// Divides an integer label step into three successively finer steps (first, second,
// third), the grid of the integer renderers' levels: a value divisible by step gets level
// 0, else by first level 1, by second level 2, else 3; labels lie every third. Steps below
// 10 give (1, 1, 1).
void GetNiceSubsteps(int step, int& first, int& second, int& third);

class MAxisRenderer {
 public:
  // One chosen label.
  struct Item {
    MContent m_Content;      // the text and its presentation (data shared with the source)
    double m_Position = 0;   // pixel coordinate of the anchor along the axis
    double m_Value = 0;      // position on the whole axis, 0 to 1
    double m_Relative = 0;   // position within the visible window
    int32_t m_Size = 0;      // extent along the axis in pixels (width or height)
    MRectT<int> m_Rect;      // where the label is drawn; (0, 0, -1, -1) until placed
  };
  // A position that gets a tick without a label.
  struct Tick {
    double m_Pixel;  // coordinate along the axis
    double m_Value;  // position on the whole axis
  };
  // What Process gives the painter: the chosen labels ordered along the axis (owned) and
  // the ticks in the order they were found.
  struct Result {
    MList<Item> m_Labels;
    MStaticList<Tick, 0> m_Ticks;
  };
  // The caller's layout settings; Process reads these two.
  struct Params {
    int32_t m_Gap = 4;          // least number of pixels between two labels
    uint8_t m_Measure = 1;      // 0: every label counts as 0 pixels long
  };

  // Labels whose positions differ by less than this are at the same place.
  static constexpr double kPositionTolerance = 1e-10;
  // Inserts item into list (ascending by m_Position) and returns its index: before the
  // first label at or after the item's position (within the tolerance), at the end when
  // there is none. Lists of 8 or more are bisected, so labels at the same place keep no
  // particular order among themselves. List is any list of pointers to labels.
  template <class List, class Label>
  static int InsertSortedByPosition(List& list, Label* item) {
    auto order = [&list](int index, Label* const& label) {
      const double p = list[index]->m_Position;
      if (p < label->m_Position - kPositionTolerance) return -1;
      return p > label->m_Position + kPositionTolerance ? 1 : 0;
    };
    return list.InsertSorted(item, order);
  }

  MAxisRenderer() = default;
  MAxisRenderer(const MAxisRenderer&) = delete;
  MAxisRenderer& operator=(const MAxisRenderer&) = delete;
  // Virtual: owners keep renderers in lists of the base class.
  virtual ~MAxisRenderer() = default;

  // [main-thread] Lays the labels out for the window windowStart .. windowEnd of the whole
  // axis (0 and 1 unzoomed) over rect; orientation 1 is a horizontal axis, any other a
  // vertical one. Appends the chosen labels to result and sets its ticks. A font other
  // than -1 replaces each measured label's own (on its own copy of shared content data).
  // Returns whether the axis carries enough labels to be read: a window of at least 0.2
  // of the axis, or at least 4 candidate labels visible. False, result untouched, without
  // labels.
  virtual bool Process(MDrawer& drawer, const MRectT<int>& rect, MOrientation::Enum orientation, Result& result,
                       Params& params, double windowStart, double windowEnd, MStdFont::Enum font) = 0;
};

// A renderer whose labels are a list given once; the renderers below only fill it.
class MAxisRendererList : public MAxisRenderer {
 public:
  struct ListItem : Item {
    int8_t m_Level = 0;
    // Shares the content's data.
    ListItem(double value, const MContent& content, char level) : m_Level(static_cast<int8_t>(level)) {
      m_Content = content;
      m_Value = value;
    }
  };

  MAxisRendererList() = default;

  bool Process(MDrawer& drawer, const MRectT<int>& rect, MOrientation::Enum orientation, Result& result,
               Params& params, double windowStart, double windowEnd, MStdFont::Enum font) override;
  // [main-thread] Appends a label of level 0; the content's data is shared, not copied.
  void Add(double value, const MContent& content);
  // [main-thread] Deletes every label.
  void Clear();

  // The labels in the order they were added (read under GetLock).
  const MList<ListItem>& GetLabels() const { return m_Labels; }
  MLock& GetLock() { return m_Lock; }

 protected:
  // Appends a label made by the renderer itself: the text in the value presentation.
  void AddLabel(double value, const MStringT<60>& text, int level);
  // Integer labels from start up to last (included) every third of step's nice substeps,
  // at (v - origin) / span (0 for a span of 0), texts the number and suffix, levels by the
  // substeps; nothing for a step below 1.
  void AddIntegers(long long start, long long last, int step, double origin, double span, const MStringT<60>& suffix);

  MLock m_Lock;
  MList<ListItem> m_Labels;
};

// Percentages: integers from..to followed by "%".
class MAxisRendererPercents : public MAxisRendererList {
 public:
  MAxisRendererPercents() = default;
  void Initialize(int from, int to, int step);
};

// Plain integers from..to.
class MAxisRendererIntegers : public MAxisRendererList {
 public:
  MAxisRendererIntegers() = default;
  void Initialize(int from, int to, int step);
};

// Integers from `from` below `to`, then an empty label at the end of the axis (the end
// takes no number, e.g. a bar line closing the last bar).
class MAxisRendererIntegersLastOneEmpty : public MAxisRendererList {
 public:
  MAxisRendererIntegersLastOneEmpty() = default;
  void Initialize(int from, int to, int step);
};

// A level axis whose values are linear amplitudes drawn on a square-root scale: "silence"
// at 0 and one label per decibel from -120 dB up to top (dB) at the top of the axis.
class MAxisRendererVolumedB : public MAxisRendererList {
 public:
  explicit MAxisRendererVolumedB(int top);

  int m_Top;
};

// The same on a linear amplitude scale, from -90 dB up to top.
class MAxisRendererVolumedBLinear : public MAxisRendererList {
 public:
  explicit MAxisRendererVolumedBLinear(int top);

  int m_Top;
};

// A level axis in decibels from a minimum to a maximum, with marks every step and the unit
// text after each label ("dB", "LU"); 0 always lies on the grid.
class MAxisRendererVolumedBValues : public MAxisRendererList {
 public:
  MAxisRendererVolumedBValues() = default;
  MAxisRendererVolumedBValues(double minimum, double maximum, int step, const MStringT<60>& unit) {
    Initialize(minimum, maximum, step, unit);
  }
  // [main-thread] Takes a new range, main step and unit and re-labels; counts the calls so
  // owners see re-labelling. No labels unless minimum < maximum - 1e-10.
  virtual void Initialize(double minimum, double maximum, int step, const MStringT<60>& unit);

  double m_Minimum = 0;
  double m_Maximum = 0;
  int m_Step = 1;
  MStringT<60> m_Unit;
  int m_InitializeCount = 0;
};

// A logarithmic frequency axis between two frequencies in Hz, labelled from a fixed table
// of round frequencies (1 Hz to 20 kHz). No labels for a minimum of 0 or less.
class MAxisRendererFrequencyLn : public MAxisRendererList {
 public:
  MAxisRendererFrequencyLn(int minimum, int maximum);

  int m_Minimum;
  int m_Maximum;
};

// A time axis in seconds, labelled in milliseconds and seconds.
class MAxisRendererTimeMS : public MAxisRendererList {
 public:
  // What `end` passes for "up to the maximum".
  static constexpr double kToMaximum = 1.7e308;

  MAxisRendererTimeMS() = default;
  // [main-thread] Labels from minimum every step up to end (kToMaximum: the maximum),
  // positioned by (t - minimum) / (end - minimum) on a grid of whole milliseconds, by
  // (t - minimum) / (maximum - minimum) otherwise. No labels unless minimum < maximum and
  // step > 0, nor when the step would make a million labels or more.
  void Initialize(double minimum, double maximum, double step, double end);
};

// One bar of four beats in sixteenths: "1", "1.2", "1.3", "1.4", "2", ... "4.4", and an
// empty label at the bar's end.
class MAxisRendererMusical : public MAxisRendererList {
 public:
  MAxisRendererMusical();
};

// A meter's level axis that switches between nine fixed scales by its scale type:
// 1 percent 0..100, 2 percent -100..100, 3 square-root decibels, 4 -48..48 dB, 5 -80..0 dB,
// 6 -40..0 dB, 7 -18..9 LU, 8 -36..18 LU, 9 -54..27 LU. Each scale's renderer is made on
// its first Process and kept.
class MAxisRendererLevelGeneralized : public MAxisRenderer {
 public:
  static constexpr int kScaleCount = 9;

  MAxisRendererLevelGeneralized() = default;

  // Hands the call on to the renderer of the scale type; false, drawing nothing, for type
  // 0 or any value outside 1 to 9.
  bool Process(MDrawer& drawer, const MRectT<int>& rect, MOrientation::Enum orientation, Result& result,
               Params& params, double windowStart, double windowEnd, MStdFont::Enum font) override;
  // The renderer made for a scale type so far; null before its first Process (borrowed).
  MAxisRendererList* GetRenderer(int scaleType) const {
    return scaleType >= 1 && scaleType <= kScaleCount ? m_Renderers[scaleType - 1].get() : nullptr;
  }

  int32_t m_ScaleType = 0;

 private:
  std::unique_ptr<MAxisRendererList> m_Renderers[kScaleCount];
};
