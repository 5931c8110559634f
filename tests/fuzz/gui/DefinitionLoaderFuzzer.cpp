// Outside bytes as a GUI definition: every element is looked up as a tag and, when it has
// a "type", created as a value of the loader's vocabulary and then used as a control uses
// it (texts, ratios, steps, its menu); every attribute text is read as each keyword table
// that definitions use. Every failure must be an MException, and every keyword read must
// give a value of its enumeration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MStdCursor.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MLocale.h"

namespace {

MControlXmlLoader& Loader() {
  static MControlXmlLoader* loader = new MControlXmlLoader;
  return *loader;
}

// What a value control does with a value it was given.
void Use(MValue& value) {
  (void)value.GetText();
  (void)value.GetString();
  const double ratio = value.GetRatio();
  (void)value.GetRatioText(ratio);
  (void)value.GetRatioText(1.5);
  value.SetRatio(ratio);
  value.Increase(8);
  value.UpDown(-3, 1);
  const int count = value.GetAvailableValueCount();
  for (int i = 0; i < count && i < 4; ++i) (void)value.GetAvailableValueContent(i);
  (void)value.GetAvailableValueContent(count);
  if (count > 0) value.SetAvailableValue(count - 1);
  value.ParseString(value.GetText());
  value.EnsureRange();
}

void CheckKeyword(int (*parse)(const MStringT<60>&), int count, const MStringT<60>& text) {
  const int value = parse(text);
  if (value < 0 || value >= count) std::abort();
}

void Visit(MXmlItem& item) {
  (void)Loader().GetCreator(item);
  if (item.FindAttribute("type")) {
    MValue* value = nullptr;
    try {
      value = Loader().CreateValue(item);
      if (value) Use(*value);
    } catch (const MException&) {
    }
    delete value;
  }
  for (MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next) {
    const MStringT<60> text = a->m_Value.GetString();
    CheckKeyword(&MStdColor::ParseString, MStdColor::Count, text);
    CheckKeyword(&MStyleMetrics::ParseString, MStyleMetrics::Count, text);
    CheckKeyword(&MStdCursor::ParseString, MStdCursor::Count, text);
    CheckKeyword(&MControlType::ParseString, MControlType::Count, text);
    CheckKeyword(&MModalValue::ParseString, MModalValue::Count, text);
    CheckKeyword(&MLocale::Language::ParseString, MLocale::Language::KeywordCount, text);
    CheckKeyword(&MLocale::Country::ParseString, MLocale::Country::KeywordCount, text);
  }
  for (MXmlItem* child = item.m_Children.GetHead(); child; child = child->m_Next) Visit(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.Load(input);
  } catch (const MException&) {
    return 0;
  }
  Visit(item);
  return 0;
}
