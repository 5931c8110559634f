/*
 * Builds a static whose text can wrap, by dropping member 4, the single-line flag, from the flags
 * it is given.
 */
#include "gui/widgets/MStaticMultiLine.h"

namespace {
MSet<char> WithoutSingleLine(MSet<char> flags) {
  MSet<char> result;
  for (int member = 0; member < 8; ++member)
    if (member != 4 && flags.Has(member)) result << member;
  return result;
}
}  // namespace

MStaticMultiLine::MStaticMultiLine(MControl& parent, const MStringT<60>& name, const MStringT<60>& text,
                                   MSet<char> textFlags)
    : MStatic(parent, name, MContent(text, WithoutSingleLine(textFlags)), 0) {
  // Undoes the x ratio of 0 that MStatic sets for stretch 0.
  m_LayoutRatio = MVector2DT<int32_t>(100, 100);
}
