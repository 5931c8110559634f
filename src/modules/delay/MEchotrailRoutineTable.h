#pragma once
// MEchotrailRoutineTableT: the one table of the delay kernel's 1,536 routines, indexed by
// their ten switches (Ramp slowest, Algorithm fastest; see
// MEchotrailPlugin::ProcessBlockSwitches::Index). Both block roads of the delay module run
// their taps through it (MEchotrailPlugin::RunBlock).
//
// Kernel provides the routines: a class with a static member template
//   template <int Ramp, int Mode, int LeftOffset, int RightOffset, int HighPass, int LowPass,
//             int Saturation, int Freeze, int Silence, int Algorithm>
//   static void Run(MEchotrailPlugin&, ProcessBlockState, MVoice&, int tap, float** in,
//                   float** out, int offset, int count);
// The module's table is built over MEchotrailKernelRoutines (MEchotrailRoutineTable.cpp);
// tests build one over a kernel that records what ran.
//
// Threads: the table is constant data; lookups are pure.
#include <array>
#include <cstddef>
#include <utility>

#include "modules/delay/MEchotrailPlugin.h"

template <class Kernel>
class MEchotrailRoutineTableT {
 public:
  using Switches = MEchotrailPlugin::ProcessBlockSwitches;
  using Routine = MEchotrailPlugin::BlockRoutine;
  static constexpr int kCount = Switches::kCount;

  // The entry at a table index, or null outside 0 .. kCount - 1.
  static Routine At(int index) {
    return index >= 0 && index < kCount ? kRoutines[static_cast<std::size_t>(index)] : nullptr;
  }
  // The routine whose switches match, or null when a switch is out of its range.
  static Routine Find(const Switches& switches) { return At(switches.Index()); }

 private:
  template <std::size_t I>
  static constexpr Routine Pick() {
    constexpr int i = static_cast<int>(I);
    return &Kernel::template Run<i / 768, (i / 256) % 3, (i >> 7) & 1, (i >> 6) & 1, (i >> 5) & 1, (i >> 4) & 1,
                                 (i >> 3) & 1, (i >> 2) & 1, (i >> 1) & 1, i & 1>;
  }
  template <std::size_t... I>
  static constexpr std::array<Routine, sizeof...(I)> Make(std::index_sequence<I...>) {
    return {Pick<I>()...};
  }
  static constexpr std::array<Routine, static_cast<std::size_t>(kCount)> kRoutines =
      Make(std::make_index_sequence<static_cast<std::size_t>(kCount)>());
};

// The module's kernel: each entry calls its instance of MEchotrailPlugin::ProcessBlock
// (instantiated in the twelve MEchotrailKernel*.cpp files).
struct MEchotrailKernelRoutines {
  template <int Ramp, int Mode, int LeftOffset, int RightOffset, int HighPass, int LowPass, int Saturation, int Freeze,
            int Silence, int Algorithm>
  static void Run(MEchotrailPlugin& plugin, MEchotrailPlugin::ProcessBlockState state, MEchotrailPlugin::MVoice& voice,
                  int tap, float** in, float** out, int offset, int count) {
    plugin.ProcessBlock<Ramp, Mode, LeftOffset, RightOffset, HighPass, LowPass, Saturation, Freeze, Silence, Algorithm>(
        state, voice, tap, in, out, offset, count);
  }
};
