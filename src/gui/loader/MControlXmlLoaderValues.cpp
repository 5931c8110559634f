// The numeric value instances that only GUI definitions use live with the loader.
#include "gui/loader/MControlXmlLoader.h"
#include "params/MValue.h"

template class MValueNumber<long long, long long, 1, 0>;
template class MValueNumber<short, int, 1, 0>;
