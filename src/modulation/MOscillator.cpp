#include "modulation/MOscillator.h"

#include <cmath>

#include "kernel/MStringFormatter.h"

const char* const MOscillator::TypeNames[kTypeCount] = {
    "Exponential",  "Triangle",         "Sine power 8", "Sine power 4", "Sine square", "Sine",
    "Harmonics",    "More harmonics",   "Disharmonics", "Sine square root", "Sine 4-root", "Rectangle",
    "Rect-saw",     "Saw",              "Noise",        "Mess"};

MOscillator::MOscillator() {
  // One sine period; the guards continue it so a read at the last sample interpolates
  // towards sample 0.
  for (int i = -1; i < kTableSize + 2; ++i)
    m_Table[i] = static_cast<float>(std::sin(6.283185307179586 * i / kTableSize));
}

MStringT<60> MOscillator::GetText(double x) {
  if (!(x > 0)) x = 0;
  if (x > kTypeCount - 1) x = kTypeCount - 1;
  const int i = static_cast<int>(x);
  const int c = static_cast<int>(std::nearbyint((x - i) * 100));
  if (c == 0 || i >= kTypeCount - 1) return MStringT<60>(TypeNames[i]);
  if (c >= 100) return MStringT<60>(TypeNames[i + 1]);
  MStringFormatter formatter{MStringT<60>("{0}% {1}, {2}% {3}")};
  formatter.arg(static_cast<long long>(100 - c)).arg(TypeNames[i]).arg(static_cast<long long>(c)).arg(TypeNames[i + 1]);
  return formatter.GetString();
}
