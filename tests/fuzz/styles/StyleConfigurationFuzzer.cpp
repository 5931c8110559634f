// Outside bytes as a style settings file, and as the saved state of a value control: the
// configuration must carry into a style pack's definition, compare and save again without
// anything but MExceptions, a saved colour scheme is never negative, and a value control's
// state keeps its value inside its range whatever index or text it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/core/MControl.h"
#include "gui/values/MControlValue.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "params/MValue.h"
#include "styles/MTexturedStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.Load(input);
  } catch (MException&) {
    return 0;
  }

  MTexturedStyle style;
  style.SetResourceLibrary(*new MResourceLibrary);
  MXmlItem configuration(item);
  try {
    style.LoadConfiguration(configuration);
    MXmlItem compared(item);
    style.IsSameConfiguration(compared);
    MXmlItem saved;
    style.SaveConfiguration(saved);
    const MAttribute* scheme = saved.FindAttribute(MStringAndHashT<24>(MStringT<60>("ColorScheme")));
    if (scheme && scheme->m_Value.GetInt32() < 0) std::abort();
  } catch (MException&) {
  }

  MControl window(nullptr, MStringT<60>("Main"));
  auto* lower = new MValueInt(MTypeStorage<int, int>(2), 0, 9);
  auto* upper = new MValueInt(MTypeStorage<int, int>(7), 0, 9);
  auto* control = new MControlValue(window, MStringT<60>("Value"), lower, 1, upper, 1);
  try {
    control->LoadState(item);
  } catch (MException&) {
  }
  if (lower->GetValue() < 0 || lower->GetValue() > 9 || upper->GetValue() < 0 || upper->GetValue() > 9) std::abort();
  if (lower->GetValue() > upper->GetValue()) std::abort();  // put in order after loading
  return 0;
}
