// Outside texts through the readers of formatted values: the scanner (a format and a text
// from settings or GUI definitions), dates and times, frequencies and enumeration keywords.
// Input: the format, a zero byte, then the text; both decoded as UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/MEncoding.h"
#include "kernel/MDateTime.h"
#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "kernel/MStringScanner.h"

namespace {
MStringT<60> Decode(const uint8_t* data, size_t size) {
  MBuffer input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  return MEncoding::UTF8Codec::Decode(input);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first zero byte splits the input and belongs to neither side; later zeros stay in the
  // text. Five bytes with the zero at index 2 give a format of 2 bytes and a text of 2 from index
  // 3. Without a zero, five bytes split into 2 and 3.
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t formatSize = split ? static_cast<size_t>(split - data) : size / 2;
  size_t textStart = split ? formatSize + 1 : formatSize;
  MStringT<60> format = Decode(data, formatSize);
  MStringT<60> text = Decode(data + textStart, size - textStart);

  try {
    MStringScanner scanner(format, text);
    if (scanner.GetPlaceholdersReached() < 0 || scanner.GetSlotCount() > MStringScanner::kSlotCount) std::abort();
    // Goes through kSlotCount rather than GetSlotCount(), so slots the format did not use are read
    // too; a part can never be longer than the text.
    for (int i = 0; i < MStringScanner::kSlotCount; ++i)
      if (scanner.GetPart(i).GetLength() > text.GetLength()) std::abort();
    long long l = 0;
    int n = 0;
    short s = 0;
    char c = 0;
    double d = 0;
    float f = 0;
    // Six rounds of six types request 36 values, so the requests also run on past the end of short
    // formats.
    for (int round = 0; round < 6; ++round) scanner.arg(l).arg(n).arg(s).arg(c).arg(d).arg(f);
  } catch (const MException&) {
  }

  try {
    MDateTime parsed = MDateTime::ParseString(text);
    (void)parsed.DateTimeToNanoSeconds();
    (void)parsed.GetString();
    MDateTime back;
    back.SecondsToDateTime(parsed.DateTimeToNanoSeconds() / 1000000);
    (void)back.GetDaysSince(parsed);
  } catch (const MException&) {
  }
  (void)MTime::ParseString(format).GetString(1);
  (void)MDate::ParseString(format).GetString();

  (void)MFREQUENCYTOSTRING(MSTRINGTOFREQUENCY(text));
  int value = MKeywords::MMultiParameterEditorMode::ParseString(text);
  // Text that matches no keyword must still give an index from 0 to 32.
  if (value < 0 || value >= 33) std::abort();
  (void)MKeywords::MFilterType::GetText(MKeywords::MFilterType::ParseString(format));
  // This lookup may refuse a text with an MException, unlike the calls just above, where one would
  // end the run.
  try {
    (void)MKeywords::MLayoutCorner::ResolveTarget(text);
  } catch (const MException&) {
  }
  return 0;
}
