// Help texts come from product definitions, presets and translations: any text must turn
// into HTML and lose its icon tags without hanging or reading outside the text, and what the
// icon replacement leaves must hold no complete icon tag before an unterminated one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/core/MHelpMarkup.h"
#include "io/MBuffer.h"
#include "kernel/MString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  MBuffer bytes;
  bytes.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MStringT<60> text;
  text.SetUTF8(bytes);

  MStringT<60> html = ProcessDocumentationString(text);
  ReplaceImgWithThis(html);
  int end = 0;
  if (FindHelpIconTag(html, 0, end) >= 0) std::abort();

  MStringT<60> plain(text);
  ReplaceImgWithThis(plain);
  if (FindHelpIconTag(plain, 0, end) >= 0) std::abort();
  return 0;
}
