// The numeric value instances that only GUI definitions use live with the loader.
#include "gui/MControlXmlLoader.h"
#include "params/MValue.h"

template class MValueNumber<long long, long long, 1, 0>;
template class MValueNumber<short, int, 1, 0>;

// The value types definitions name most; the full set of creators comes with the loader's
// registries.
MValue* MControlXmlLoader::CreateValue(MXmlItem& item) {
  const MStringT<60> type = item.GetExistingAttribute(MStringAndHashT<24>(MStringT<60>("type"))).GetString();
  const auto is = [&type](const char* name) {
    const MStringT<60> other(name);
    return type.GetLength() == other.GetLength() && MStringT<60>::CompareStringsCS(type, 0, other, 0, type.GetLength()) == 0;
  };
  if (is("int") || is("int32")) return Value<MValueInt>::Create(item);
  if (is("float")) return Value<MValueFloat>::Create(item);
  if (is("double")) return Value<MValueDouble>::Create(item);
  return nullptr;
}
