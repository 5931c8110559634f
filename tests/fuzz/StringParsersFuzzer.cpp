// Outside bytes through every string reader: UTF-8 decoding (files, hosts), the number
// parsers, comparisons, searches and the ASCII and XML conversions of what was decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MEncoding.h"
#include "kernel/MException.h"
#include "kernel/MStringSearch.h"

// An MException ends the run as a failure everywhere here except in the hexadecimal loop at the
// end, the one place that catches it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MBuffer input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MStringT<60> text = MEncoding::UTF8Codec::Decode(input);
  MStringT<24> name(text);

  // back is attached to the memory utf8 holds, so utf8 must outlive the decoding into again.
  MBuffer utf8 = text.GetUTF8(1);
  MBuffer back;
  back.Attach(utf8.m_Data, utf8.m_Size);
  MStringT<60> again;
  again.SetUTF8(back);

  int consumed = 0;
  (void)text.GetDouble();
  (void)text.GetInt32(16, &consumed);
  if (consumed < 0 || consumed > text.GetLength()) std::abort();

  MStringT<60> half = text.GetSubString(text.GetLength() / 2, text.GetLength());
  (void)MStringT<60>::CompareStrings(text, 0, half, 0, 2147483647);
  (void)MStringT<60>::CompareStringsAlphaNum(text, half);
  (void)MStringT<60>::CompareStringsAlphaNum(half, MStringT<60>(name));
  (void)text.GetSimilarity_SubStringsT(half);
  // half is cut from text, so a search from 0 must find it; an empty half is exempt.
  if (text.SearchT(half, 0) < 0 && !half.IsEmpty()) std::abort();

  MStringSearch search;
  // The lowest bit of the input size picks the flag, so odd and even sizes exercise both values.
  search.Initialize(half, static_cast<char>(size & 1));
  (void)search.Search(text, 0);

  MBuffer ascii = text.CreateASCII(1);
  MStringT<60> xml(text);
  xml.ConvertToXML();
  xml.ReplaceAllT(MStringT<60>("&amp;"), half, 0);
  // The try sits inside the loop so that one refused character does not skip the rest.
  for (int i = 0; i < text.GetLength() && i < 8; ++i) {
    try {
      (void)text[i].ConvertHexaToNumber();
    } catch (const MException&) {
    }
  }
  return 0;
}
