#pragma once
// MEchotrailLineAccess: the delay module's one road into the private state of its lines
// (MEchotrailMod<float>). The module releases lines whose tap is switched off, and its block
// kernels run the ring, the Tape glide and the Modern cross-fade in their own loops, so
// they read and advance the line's fields directly. Nothing else uses it.
//
// Threads: none of its own; a line belongs to one voice on one thread.
#include "dsp/MEchotrail.h"

struct MEchotrailLineAccess {
  using Line = MEchotrailMod<float>;

  // Zeroes length, target, ring size, positions, speed and transition count and frees the
  // ring unless the line was reserved; the cross-fade length and the mode flag stay. The
  // next length change starts a fresh, cleared ring (allocating only an unreserved one).
  static void Release(Line& line) { line.Empty(); }
  // As Release, keeping the ring's storage whether reserved or not: allocates and frees
  // nothing (a processing reset's).
  static void SwitchOff(Line& line) { line.SwitchOff(); }

  // Room for capacity floats (a power of two), contents kept; never shrinks. Throws
  // MException "Out of memory." like every growth of a line; a reserved line has the room.
  static void Reserve(Line& line, int capacity) { line.m_Buffer.Reserve(capacity, true); }

  static float* Ring(Line& line) { return line.m_Buffer.m_Data; }
  static int& Delay(Line& line) { return line.m_Delay; }
  static int& Requested(Line& line) { return line.m_Requested; }
  static int& RingSize(Line& line) { return line.m_RingSize; }
  static int& Read(Line& line) { return line.m_Read; }
  static int& Write(Line& line) { return line.m_Write; }
  static int& SecondRead(Line& line) { return line.m_SecondRead; }
  static double& FractionalRead(Line& line) { return line.m_FractionalRead; }
  static double& GlideStep(Line& line) { return line.m_GlideStep; }
  static int& Remaining(Line& line) { return line.m_Remaining; }
  static bool& CrossfadeMode(Line& line) { return line.m_CrossfadeMode; }
  static int Capacity(const Line& line) { return line.m_Buffer.m_Capacity; }
};
