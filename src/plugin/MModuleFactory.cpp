// The product's module factory. The product's own module class (derived through the
// window module from MModule) takes the place of MModule here when the GUI arrives.
#include "kernel/MModule.h"

MModule* MCreateModuleInstance(MStringT<60> identity) {
  // A throwing constructor frees the memory on the way out.
  MModule* module = new MModule();
  module->SetModuleID(identity);
  return module;
}
