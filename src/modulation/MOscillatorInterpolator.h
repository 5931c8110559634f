#pragma once
// MOscillatorInterpolator: the record through which the oscillator kernels
// (dsp/kernels/MOscKernels.h) reach a wave table.
//
// A wave table is one period of kTableSize floats, point k standing for phase k/8192, with
// three guard points in the same storage: point -1 directly before point 0 and points 8192
// and 8193 directly after point 8191 (kStorageSize floats in all; the table pointer
// addresses the second). The kernels read the guards instead of wrapping, so the owner fills
// them (FillGuardPoints) after every change of the table and before any kernel reads it.

struct MOscillatorInterpolator {
  static constexpr int kTableSize = 8192;
  static constexpr int kStorageSize = kTableSize + 3;

  // Point 0 of the table (borrowed: the storage belongs to the record's owner). The kernels
  // use nothing else of the record, so this member stays first.
  float* m_Table = nullptr;

  // [any-thread] Fills the guard points of the table at `table` (point 0 of kStorageSize
  // floats' storage). Periodic, the default: point -1 = point 8191, point 8192 = point 0,
  // point 8193 = point 1, so reads across the end of the period continue at its start.
  // Edge-held (periodic false): point -1 = point 0, points 8192 and 8193 = point 8191.
  static void FillGuardPoints(float* table, bool periodic) {
    if (periodic) {
      table[-1] = table[kTableSize - 1];
      table[kTableSize] = table[0];
      table[kTableSize + 1] = table[1];
    } else {
      table[-1] = table[0];
      table[kTableSize] = table[kTableSize - 1];
      table[kTableSize + 1] = table[kTableSize - 1];
    }
  }
};
