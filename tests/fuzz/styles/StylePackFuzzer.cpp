// Outside bytes as a style pack: the base style builds its state from whatever definition,
// images and font files the pack holds without anything but MExceptions, and its lookups
// answer afterwards.
#include <cstddef>
#include <cstdint>

#include "gui/core/MWindowsModule.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "styles/MBaseStyle.h"
#include "styles/MPlainStyle.h"

namespace {

struct FuzzedStyle : MPlainStyleOperations<MBaseStyle> {
  int GetCaptionHeight(MControlType::Enum, MCaptionType::Enum, char) override { return 0; }
  MVector2DT<int> GetBorderSize(MControlType::Enum, char) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool fontsUp = [] {
    MFont::Init();
    return true;
  }();
  (void)fontsUp;
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  FuzzedStyle style;
  MWindowsModule module;
  try {
    style.Load(static_cast<MStream&>(input));
    style.Initialize(module);
  } catch (MException&) {
    return 0;
  }
  style.MBaseStyle::GetIcon(MStdIcon::Enum(0), nullptr, {});
  style.MBaseStyle::GetBitmap(MStdBitmap::Yes, nullptr, {});
  style.MBaseStyle::GetFont(MStdFont::Large4, nullptr, {})->GetTextWidth(MStringT<60>("Fuzz"));
  return 0;
}
