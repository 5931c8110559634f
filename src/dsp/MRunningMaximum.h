#pragma once
// MRunningMaximumT<T>: the largest of the last W values given, updated in O(1) amortised per
// value through a monotonic queue of candidates (each value enters and leaves it once), each
// held as its value and the position it arrived at in a ring of W, so that the queue's
// comparisons read the values from the queue itself.
// The level follower's true peak hold runs blocks through ProcessSamples (floats a run of
// up to 64 at a time, in vector form); the multi-channel dynamics processor runs the update
// inline, one value at a time, through Process.
//
// Threads: none inside; one owner. SetWindowSize allocates when the window grows; Process
// is [audio-thread, lock-free].
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/MSameBits.h"
#include "kernel/MList.h"

template <typename T>
class MRunningMaximumT {
 public:
  // A window of 1 value, reset.
  MRunningMaximumT() { SetWindowSize(1, 1); }

  // [set-up] W = size, at least 1. A changed W sizes both rings (capacity the next power
  // of two at or above W, so a shrink gives memory back, down to what Reserve asked for)
  // and resets; an unchanged W resets only when force is set, else the window keeps its
  // contents. Throws std::bad_alloc when a ring cannot grow (the window then stays as it
  // was).
  void SetWindowSize(int size, char force) {
    const int window = size < 2 ? 1 : size;
    if (window == m_Window && !force) return;
    if (window != m_Window) {
      SizeRing(m_Samples, window);
      SizeRing(m_Queue, window);
      m_Window = window;
    }
    Reset();
  }

  // [set-up] Room for windows up to size that stays: later window changes up to it keep
  // the rings' storage (no shrinking below it either), so they allocate nothing. Contents
  // stay. Throws std::bad_alloc when a ring cannot grow.
  void Reserve(int size) {
    const int capacity = MPrivate::FittedCapacity(size < 1 ? 1 : size, 0);
    if (capacity <= m_Reserved) return;
    m_Samples.AllocateUp(capacity);
    m_Queue.AllocateUp(capacity);
    m_Reserved = capacity;
  }

  // [audio-thread, lock-free] Forgets every value: the next value starts a new window.
  // The queue's first candidate (a 0 at position 0) never counts: the first value either
  // covers it (the sentinel below every real value goes first) or, a NaN, finds it leaving.
  void Reset() {
    m_Write = 0;
    T* samples = m_Samples.GetData();
    for (int i = 0; i < m_Window; ++i) samples[i] = T(0);
    m_QueueLength = 1;
    m_QueueHead = 0;
    m_Queue[0] = 0;
    m_Previous = static_cast<T>(-3.4e38);
  }

  // [audio-thread, lock-free] Adds c and returns the maximum of the last W values (of all
  // values since the reset while there are fewer). A NaN compares as no larger than
  // anything and breaks nothing: the queue never holds more than W slots.
  T Process(T c) {
    Cursor k = Load();
    const T maximum = Step(k, c);
    Keep(k);
    return maximum;
  }

  // [audio-thread, lock-free] Process over a block; in may equal out. The ring positions
  // stay in locals for the block (through the members every store into the queue would
  // make the compiler reload them). Floats in runs of 16 to 64 values, in a window at least
  // as long as the run, go a run at a time (RunStep) while neither the run nor the queue
  // holds a NaN; the rest, and shorter windows, value by value.
  void ProcessSamples(const T* in, T* out, int count) {
    Cursor k = Load();
    int i = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, float>) {
      if (k.window >= kMinimumRun) {
        while (count - i >= kMinimumRun) {
          const int run = std::min({count - i, kLongestRun, static_cast<int>(k.window)});
          if (!RunStep(k, in + i, out + i, run))
            for (int end = i + run; i < end;) out[i] = Step(k, in[i]), ++i;
          else
            i += run;
        }
      }
    }
#endif
    for (; i < count; ++i) out[i] = Step(k, in[i]);
    Keep(k);
  }

  // Whether other holds the same window: length, position, candidates and last value, bit
  // for bit, so that both give the same maxima from here on.
  bool SameRunningValues(const MRunningMaximumT& other) const {
    if (m_Window != other.m_Window || m_Write != other.m_Write || m_QueueLength != other.m_QueueLength ||
        !MSameBits(m_Previous, other.m_Previous))
      return false;
    const T* values = m_Samples.GetData();
    const T* theirValues = other.m_Samples.GetData();
    const int32_t* queue = m_Queue.GetData();
    const int32_t* theirs = other.m_Queue.GetData();
    int32_t at = m_QueueHead, theirAt = other.m_QueueHead;
    for (int32_t i = 0; i < m_QueueLength; ++i) {
      if (queue[at] != theirs[theirAt] || !MSameBits(values[at], theirValues[theirAt]))
        return false;
      if (++at == m_Window) at = 0;
      if (++theirAt == m_Window) theirAt = 0;
    }
    return true;
  }
  // [audio-thread, lock-free] Takes other's position, candidates and last value; the windows
  // must be as long (the first thing SameRunningValues compares).
  void CopyRunningValues(const MRunningMaximumT& other) {
    if (this == &other) return;
    const size_t n = static_cast<size_t>(m_Window);
    std::memcpy(m_Samples.GetData(), other.m_Samples.GetData(), sizeof(T) * n);
    std::memcpy(m_Queue.GetData(), other.m_Queue.GetData(), sizeof(int32_t) * n);
    m_Write = other.m_Write;
    m_QueueLength = other.m_QueueLength;
    m_QueueHead = other.m_QueueHead;
    m_Previous = other.m_Previous;
  }

  int GetWindowSize() const { return m_Window; }
  int GetSampleCapacity() const { return m_Samples.GetCapacity(); }
  int GetQueueCapacity() const { return m_Queue.GetCapacity(); }
  int GetQueueLength() const { return m_QueueLength; }

 private:
  // The ring positions and the last value, as one step of Process reads and leaves them,
  // and the value of the candidate below the back one (while there are two or more), so
  // that a value covering the back candidate compares with that one without a load.
  struct Cursor {
    T* values;
    int32_t* queue;
    int32_t window, write, length, head;
    T previous;
    T below;
  };
  Cursor Load() {
    T* values = m_Samples.GetData();
    T below = T(0);
    if (m_QueueLength >= 2) {
      int32_t at = m_QueueHead + m_QueueLength - 2;
      if (at >= m_Window) at -= m_Window;
      below = values[at];
    }
    return {values, m_Queue.GetData(), m_Window, m_Write, m_QueueLength, m_QueueHead, m_Previous, below};
  }
  void Keep(const Cursor& k) {
    m_Write = k.write;
    m_QueueLength = k.length;
    m_QueueHead = k.head;
    m_Previous = k.previous;
  }
  // One value in: the candidates it covers (from the back) and the one that left the window
  // (at the front) go, then it joins at the back. A candidate is covered when the value is
  // at least as large; the one leaving goes whether or not it is, so the queue keeps the
  // same values, in the same order, as one that compared against the window's own ring.
  // The candidate the value joins is the last one it compared with and did not cover (the
  // previous value when it covered none); the front's leaving changes it only when it was
  // the one candidate, which leaves the value alone in the queue.
  static T Step(Cursor& k, T c) {
    const int32_t slot = k.write;
    if (++k.write == k.window) k.write = 0;
    T joins = k.previous;
    if (c >= k.previous) {
      // The back candidate is the previous value: c covers it, and every earlier one that
      // is not larger.
      --k.length;
      joins = k.below;
      if (k.length > 0 && c >= joins) {
        --k.length;
        while (k.length > 0) {
          int32_t at = k.head + k.length - 1;
          if (at >= k.window) at -= k.window;
          joins = k.values[at];
          if (!(c >= joins)) break;
          --k.length;
        }
      }
    }
    k.below = joins;
    k.previous = c;
    if (k.length > 0 && k.queue[k.head] == slot) {
      // The front candidate arrived at this position W values ago: it has left the window.
      if (++k.head == k.window) k.head = 0;
      --k.length;
    }
    int32_t back = k.head + k.length;
    if (back >= k.window) back -= k.window;
    k.queue[back] = slot;
    k.values[back] = c;
    ++k.length;
    return k.values[k.head];
  }

#if defined(__SSE2__)
  static constexpr int kMinimumRun = 16;
  static constexpr int kLongestRun = 64;
  static constexpr int kLongestScannedQueue = 256;

  // The lanes of v moved up (Earlier: lane i takes lane i - lanes) or down (Later: lane i
  // takes lane i + lanes), -inf coming in: the identity of max.
  template <int lanes>
  static __m128 Earlier(__m128 v) {
    const __m128i moved = _mm_slli_si128(_mm_castps_si128(v), 4 * lanes);
    const __m128i in = _mm_slli_si128(_mm_set1_epi32(-1), 4 * lanes);
    return _mm_or_ps(_mm_castsi128_ps(moved), _mm_andnot_ps(_mm_castsi128_ps(in), NegativeInfinities()));
  }
  template <int lanes>
  static __m128 Later(__m128 v) {
    const __m128i moved = _mm_srli_si128(_mm_castps_si128(v), 4 * lanes);
    const __m128i in = _mm_srli_si128(_mm_set1_epi32(-1), 4 * lanes);
    return _mm_or_ps(_mm_castsi128_ps(moved), _mm_andnot_ps(_mm_castsi128_ps(in), NegativeInfinities()));
  }
  static __m128 NegativeInfinities() { return _mm_set1_ps(-std::numeric_limits<float>::infinity()); }

  // Whether the queue's candidates hold a NaN; also when the queue is too long to scan.
  static bool QueueMayHoldNaN(const Cursor& k) {
    if (k.length > kLongestScannedQueue) return true;
    const int32_t first = std::min(k.length, k.window - k.head);
    return HoldsNaN(k.values + k.head, first) || HoldsNaN(k.values, k.length - first);
  }
  static bool HoldsNaN(const float* v, int n) {
    __m128 any = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128 x = _mm_loadu_ps(v + i);
      any = _mm_or_ps(any, _mm_cmpunord_ps(x, x));
    }
    bool nan = _mm_movemask_ps(any) != 0;
    for (; i < n; ++i) nan |= v[i] != v[i];
    return nan;
  }

  // [audio-thread] A run of n values (kMinimumRun <= n <= kLongestRun, n <= W) at once, as
  // n Steps would give them and leave the queue (its head too), when neither the run nor the
  // queue holds a NaN; else false, nothing changed. The queue's candidates fall strictly
  // front to back, so the maximum for value i is the run's maximum up to i (of equal values
  // the later) unless the first old candidate still in the window is larger. The old
  // candidates left are those still in the window that the run's maximum does not cover,
  // followed by the run's values larger than every later one of the run. The back
  // candidate compares as the last value, as in Step (after a reset, the sentinel below
  // every real value, which leaves at the run's first value).
  static bool RunStep(Cursor& k, const float* in, float* out, int n) {
    alignas(16) float x[kLongestRun];
    alignas(16) float prefix[kLongestRun];
    alignas(16) float room[kLongestRun + 4];
    float* const older = room + 4;  // with room below for the candidate leaving at d = 0
    const __m128 lowest = NegativeInfinities();
    const int groups = (n + 3) >> 2;
    // The run in x (in may be out), a last group short of four lanes filled with -inf.
    __m128 nan = _mm_setzero_ps();
    const int whole = n >> 2;
    for (int g = 0; g < whole; ++g) {
      const __m128 v = _mm_loadu_ps(in + 4 * g);
      _mm_store_ps(x + 4 * g, v);
      nan = _mm_or_ps(nan, _mm_cmpunord_ps(v, v));
    }
    if (whole < groups) {
      alignas(16) float last[4];
      _mm_store_ps(last, lowest);
      for (int i = 4 * whole; i < n; ++i) last[i - 4 * whole] = in[i];
      const __m128 v = _mm_load_ps(last);
      _mm_store_ps(x + 4 * whole, v);
      nan = _mm_or_ps(nan, _mm_cmpunord_ps(v, v));
    }
    if (_mm_movemask_ps(nan) != 0 || QueueMayHoldNaN(k)) return false;

    // The run's maxima from its start (max(earlier, later) keeps the later of equals).
    __m128 carry = lowest;
    for (int g = 0; g < groups; ++g) {
      __m128 v = _mm_load_ps(x + 4 * g);
      v = _mm_max_ps(Earlier<1>(v), v);
      v = _mm_max_ps(Earlier<2>(v), v);
      v = _mm_max_ps(carry, v);
      _mm_store_ps(prefix + 4 * g, v);
      carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
    const float top = _mm_cvtss_f32(carry);  // the run's maximum (the lanes past n are -inf)

    // The old candidates that leave during the run: candidate j leaves at value d_j (its
    // position comes round again), having left from the front unless the run covered it by
    // then. older[t] holds the one leaving at t + 1; older[n - 1] the first staying longer.
    for (int g = 0; g < groups; ++g) _mm_store_ps(older + 4 * g, lowest);
    // Locals: the rings' stores could otherwise be taken to change the cursor.
    float* const values = k.values;
    int32_t* const queue = k.queue;
    const int32_t window = k.window, start = k.write, oldHead = k.head, oldLength = k.length;
    const float previous = k.previous;
    // Positions come round in the queue's order, so d_j rises along it: the candidates
    // leaving are a front stretch of it, each put at older[d_j - 1] (the one leaving at the
    // run's first value, the reset's sentinel among them, lands below older and never
    // counts, so every value put is the queue's own: the back one's is the last value).
    float* const leavingAtD = older - 1;
    int32_t leaving = 0;
    for (int32_t at = oldHead, end = std::min(oldHead + oldLength, window); leaving < oldLength;) {
      for (; at < end; ++at, ++leaving) {
        int32_t d = queue[at] - start;
        d += d < 0 ? window : 0;
        if (d >= n) break;
        leavingAtD[d] = values[at];
      }
      if (at < end) {
        older[n - 1] = values[at];
        break;
      }
      at = 0;
      end = oldHead + oldLength - window;
    }
    // Those that left from the front: the run's maximum at d_j rises with j while the values
    // fall, so the ones it had covered by then are a back stretch of them, found by halving.
    auto coveredBy = [&](int32_t j) {
      int32_t at = oldHead + j;
      if (at >= window) at -= window;
      int32_t d = queue[at] - start;
      d += d < 0 ? window : 0;
      return prefix[d] >= (j == oldLength - 1 ? previous : values[at]);
    };
    int32_t fromFront = 0;
    for (int32_t high = leaving; fromFront < high;) {
      const int32_t middle = (fromFront + high) >> 1;
      if (coveredBy(middle)) high = middle;
      else fromFront = middle + 1;
    }

    // Each value's maximum: the first old candidate still there when larger, else the run's.
    __m128 carryOld = lowest, carryRun = lowest;
    uint64_t joining = 0;
    for (int g = groups - 1; g >= 0; --g) {
      __m128 o = _mm_load_ps(older + 4 * g);
      o = _mm_max_ps(Later<1>(o), o);
      o = _mm_max_ps(Later<2>(o), o);
      o = _mm_max_ps(carryOld, o);
      carryOld = _mm_shuffle_ps(o, o, _MM_SHUFFLE(0, 0, 0, 0));
      // A last group short of four lanes goes through older (read already) to out.
      float* to = 4 * g + 4 <= n ? out + 4 * g : older + 4 * g;
      _mm_storeu_ps(to, _mm_max_ps(o, _mm_load_ps(prefix + 4 * g)));
      // The run's values larger than every later one join the queue.
      const __m128 v = _mm_load_ps(x + 4 * g);
      __m128 s = _mm_max_ps(Later<1>(v), v);
      s = _mm_max_ps(Later<2>(s), s);
      s = _mm_max_ps(carryRun, s);
      const __m128 later = _mm_max_ps(Later<1>(s), carryRun);  // compared only: any zero's sign
      carryRun = _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
      joining |= static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpgt_ps(v, later))) << (4 * g);
    }
    for (int i = n & ~3; i < n; ++i) out[i] = older[i];
    joining |= uint64_t{1} << (n - 1);

    // The old candidates still in the window that the run's maximum does not cover stay
    // (those it covers go from the back, as the run's values would take them), then the
    // run's own candidates join behind them.
    int32_t length = oldLength;
    if (length > leaving && top >= previous) {
      --length;
      int32_t back = oldHead + length - 1;
      if (back >= window) back -= window;
      while (length > leaving && top >= values[back]) {
        --length;
        if (--back < 0) back += window;
      }
    }
    int32_t head = oldHead + fromFront;
    if (head >= window) head -= window;
    int32_t back = head + (length - leaving);
    if (back >= window) back -= window;
    // They join in stretches of neighbours (a falling stretch joins whole), each copied in
    // pieces that neither ring's end splits.
    int32_t joined = 0;
    for (uint64_t bits = joining; bits != 0;) {
      const int i = __builtin_ctzll(bits);
      const uint64_t rest = ~(bits >> i);
      const int stretch = rest == 0 ? 64 - i : __builtin_ctzll(rest);
      bits = stretch + i >= 64 ? 0 : bits & (~uint64_t{0} << (stretch + i));
      int32_t slot = start + i;
      if (slot >= window) slot -= window;
      for (int done = 0; done < stretch;) {
        const int piece = std::min({stretch - done, window - back, window - slot});
        const __m128i step = _mm_set1_epi32(4);
        __m128i slots = _mm_add_epi32(_mm_set1_epi32(slot), _mm_set_epi32(3, 2, 1, 0));
        int t = 0;
        for (; t + 4 <= piece; t += 4) {
          _mm_storeu_ps(values + back + t, _mm_loadu_ps(x + i + done + t));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(queue + back + t), slots);
          slots = _mm_add_epi32(slots, step);
        }
        for (; t < piece; ++t) {
          values[back + t] = x[i + done + t];
          queue[back + t] = slot + t;
        }
        done += piece;
        back += piece;
        slot += piece;
        if (back == window) back = 0;
        if (slot == window) slot = 0;
      }
      joined += stretch;
    }
    k.head = head;
    k.length = length - leaving + joined;
    k.write = start + n >= window ? start + n - window : start + n;
    k.previous = x[n - 1];
    if (k.length >= 2) {
      int32_t below = head + k.length - 2;
      if (below >= window) below -= window;
      k.below = values[below];
    }
    return true;
  }
#endif

  template <class List>
  void SizeRing(List& ring, int window) {
    ring.Clear(0, 0);
    const int capacity = std::max(MPrivate::FittedCapacity(window, 0), m_Reserved);
    if (ring.GetCapacity() != capacity) ring.AllocateSpecific(capacity);
    ring.AddMultiple(window, 0);
  }

  int32_t m_Window = 0;
  int32_t m_Reserved = 0;  // the capacity Reserve asked for; rings never go below it
  int32_t m_Write = 0;
  MStaticList<T> m_Samples;  // ring of W: the candidates' values, beside their positions
  T m_Previous = static_cast<T>(-3.4e38);
  int32_t m_QueueLength = 0;
  int32_t m_QueueHead = 0;
  MStaticList<int32_t> m_Queue;  // ring of W: the candidates' positions, values falling front to back
};
