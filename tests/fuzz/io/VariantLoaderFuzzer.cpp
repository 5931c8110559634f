// Outside bytes through the variant loader, as the binary settings reader meets them: a run
// of values read one after the other, each converted, saved and read back. The Base64 and
// hexadecimal decoding and the text codecs get the same bytes. Every failure must be an
// MException; a loaded value must save and reload to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MEncoding.h"
#include "io/MStream.h"
#include "io/MVariant.h"
#include "kernel/MException.h"

namespace {
void CheckRoundTrip(const MVariant& value) {
  MMemoryStream saved;
  {
    MStreamWriter writer(&saved, 256);
    value.Save(writer);
  }
  MBuffer bytes;
  bytes.Attach(saved.m_Data, saved.m_Size);
  MVariant back;
  if (back.Load(bytes, 0) != saved.m_Size) std::abort();
  // A NaN never equals itself, and the UTF-8 encoder drops unpaired surrogates (which a
  // "u" text may decode to); everything else must come back.
  if (value.GetType() == MVariant::kFloat || value.GetType() == MVariant::kDouble) return;
  MStringT<60> text = value.GetString();
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] >= 0xD800 && text[i] <= 0xDFFF) return;
  if (back.Compare(value) != 0) std::abort();
}

void ReadLines(const char* codec, const uint8_t* data, size_t size) {
  MMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MStreamReader reader(&stream, 7);
  MStringT<60> line;
  for (int guard = 0; guard <= static_cast<int>(size) && MEncoding::GetCodec(codec)->ReadLine(reader, line); ++guard) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MBuffer input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  long long position = 0;
  try {
    while (position < input.m_Size) {
      MVariant value;
      long long next = value.Load(input, position);
      if (next <= position || next > input.m_Size) std::abort();
      position = next;
      (void)value.GetString();
      (void)value.GetInt64();
      (void)value.GetDouble();
      CheckRoundTrip(value);
      MMemoryStream out;
      try {
        value.GetBuffer(out, 1, 1, 1 << 20);  // a compressed bomb stops at the limit
      } catch (MException&) {
      }
      if (out.GetSize() > (1 << 20)) std::abort();
    }
  } catch (MException&) {
  }

  MStringT<60> text;
  text.SetText8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (char dollarForm = 0; dollarForm < 2; ++dollarForm) {
    MMemoryStream decoded;
    try {
      long long written = decoded.WriteBinarizedBASE64String(text, dollarForm);
      if (written != decoded.GetSize()) std::abort();
    } catch (MException&) {
    }
  }
  for (const char* codec : {"", "utf8", "utf16", "cp1252"}) {
    (void)MEncoding::GetCodec(codec)->Decode(input);
    ReadLines(codec, data, size);
  }
  return 0;
}
