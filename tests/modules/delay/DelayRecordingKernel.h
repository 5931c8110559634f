#pragma once
// A routine table over a kernel that only records what it was called with, to put in place
// of the module's own table (MEchotrailPlugin::m_RoutineFinder).
#include <vector>

#include "modules/delay/MEchotrailRoutineTable.h"

namespace delay_test {

struct KernelCall {
  int instance;
  MEchotrailPlugin::ProcessBlockState state;
  int tap;
  float** in;
  float** out;
  int offset;
  int count;
};

struct RecordingKernel {
  static std::vector<KernelCall>& Calls() {
    static std::vector<KernelCall> calls;
    return calls;
  }
  template <int Ramp, int Mode, int LeftOffset, int RightOffset, int HighPass, int LowPass, int Saturation, int Freeze,
            int Silence, int Algorithm>
  static void Run(MEchotrailPlugin&, MEchotrailPlugin::ProcessBlockState state, MEchotrailPlugin::MVoice&, int tap,
                  float** in, float** out, int offset, int count) {
    const int instance = 768 * Ramp + 256 * Mode + 128 * LeftOffset + 64 * RightOffset + 32 * HighPass + 16 * LowPass +
                         8 * Saturation + 4 * Freeze + 2 * Silence + Algorithm;
    Calls().push_back({instance, state, tap, in, out, offset, count});
  }
};

using RecordingTable = MEchotrailRoutineTableT<RecordingKernel>;

// Routes the plug-in's kernel calls to the recorder and forgets earlier calls.
inline void Record(MEchotrailPlugin& plugin) {
  plugin.m_RoutineFinder = &RecordingTable::Find;
  RecordingKernel::Calls().clear();
}

inline int Switch(int instance, int bit) { return (instance >> bit) & 1; }
inline int Ramp(int instance) { return instance / 768; }
inline int Mode(int instance) { return (instance / 256) % 3; }
inline int HighPass(int instance) { return Switch(instance, 5); }
inline int LowPass(int instance) { return Switch(instance, 4); }
inline int Saturation(int instance) { return Switch(instance, 3); }
inline int Freeze(int instance) { return Switch(instance, 2); }
inline int Silence(int instance) { return Switch(instance, 1); }

}  // namespace delay_test
