// The delay module's table of kernel routines and the block call through it.
#include "modules/delay/MEchotrailRoutineTable.h"

using MEchotrailTable = MEchotrailRoutineTableT<MEchotrailKernelRoutines>;

// Packs the switches into one number with the low eight as bits and the three modes above them,
// hence 768 = 3 * 256 for the ramp. Ramp 1, mode 2, freeze 1 and algorithm 1 give 768 + 512 + 4 +
// 1 = 1285. A switch out of range gives -1, since it would otherwise spill into its neighbour's
// place.
int MEchotrailPlugin::ProcessBlockSwitches::Index() const {
  auto bit = [](int v) { return v == 0 || v == 1; };
  if (mode < 0 || mode > 2) return -1;
  if (!bit(ramp) || !bit(leftOffset) || !bit(rightOffset) || !bit(highPass) || !bit(lowPass) || !bit(saturation) ||
      !bit(freeze) || !bit(silence) || !bit(algorithm))
    return -1;
  return ramp * 768 + mode * 256 + leftOffset * 128 + rightOffset * 64 + highPass * 32 + lowPass * 16 + saturation * 8 +
         freeze * 4 + silence * 2 + algorithm;
}

MEchotrailPlugin::ProcessBlockSwitches MEchotrailPlugin::ProcessBlockSwitches::FromIndex(int index) {
  ProcessBlockSwitches s;
  if (index < 0 || index >= kCount) {
    // Mode -1 makes Index() return -1 again, so a bad index never turns into a valid routine.
    s.mode = -1;
    return s;
  }
  s.ramp = index / 768;
  s.mode = (index / 256) % 3;
  s.leftOffset = (index >> 7) & 1;
  s.rightOffset = (index >> 6) & 1;
  s.highPass = (index >> 5) & 1;
  s.lowPass = (index >> 4) & 1;
  s.saturation = (index >> 3) & 1;
  s.freeze = (index >> 2) & 1;
  s.silence = (index >> 1) & 1;
  s.algorithm = index & 1;
  return s;
}

MEchotrailPlugin::BlockRoutine MEchotrailPlugin::FindBlockRoutine(const ProcessBlockSwitches& switches) {
  return MEchotrailTable::Find(switches);
}

bool MEchotrailPlugin::RunBlock(const ProcessBlockSwitches& switches, ProcessBlockState state, MVoice& voice, int tap,
                                float** in, float** out, int offset, int count) {
  // A finder that is set replaces the table entirely. Without a routine the lines and the output
  // stay untouched.
  const BlockRoutine routine = m_RoutineFinder ? m_RoutineFinder(switches) : MEchotrailTable::Find(switches);
  if (!routine) return false;
  // The lines' grown rings are cleared as far as this block reaches, before it reads them.
  voice.ClearAhead(tap, count);
  routine(*this, state, voice, tap, in, out, offset, count);
  return true;
}
