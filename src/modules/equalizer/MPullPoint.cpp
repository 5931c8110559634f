/*
 * One routine both saves and loads a point, the store deciding the direction.
 */
#include "modules/equalizer/MPullPoint.h"

#include "modules/equalizer/MEqualizerStoreKeys.h"

void MPullPoint::Store(MXmlStore& store) {
  using namespace MEqualizerStoreKeys;
  StoreDouble(store, "X", x, 0);
  StoreDouble(store, "Y", y, 0);
  StoreBool(store, "Enabled", enabled, true);
}
