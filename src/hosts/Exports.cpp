// The host entry points of the plug-in library. Each format adapter defines its entries in
// its folder, inside the static framework library; a static library only gives up the
// objects something references, so this unit, the one source of the shared library,
// references every entry. The version script beside it keeps every other symbol private.
#ifdef GLARVEX_AAX
#include "hosts/aax/MAudioPluginAAXAdapter.h"
#endif
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "hosts/vst3/MVST3Entry.h"
#ifdef GLARVEX_AU
#include "hosts/au/MAudioPluginAUAdapter.h"
#endif

namespace {
__attribute__((used)) const void* const kExportedEntries[] = {
    reinterpret_cast<const void*>(&VSTPluginMain),
    reinterpret_cast<const void*>(&MVST2DispatchCreateInstance),
    reinterpret_cast<const void*>(&GetPluginFactory),
    reinterpret_cast<const void*>(&ModuleEntry),
    reinterpret_cast<const void*>(&ModuleExit),
    reinterpret_cast<const void*>(&bundleEntry),
    reinterpret_cast<const void*>(&bundleExit),
    reinterpret_cast<const void*>(&MVST3DispatchCreateInstance),
#ifdef GLARVEX_AU
    reinterpret_cast<const void*>(&MAudioPluginAUAdapterEntry),
    reinterpret_cast<const void*>(&MAudioPluginAUAdapterFactory),
    reinterpret_cast<const void*>(&MAUDispatchGetFactory),
    reinterpret_cast<const void*>(&MAUDispatchComponentDispatch),
    reinterpret_cast<const void*>(&MAUDispatchCreateInstance),
    reinterpret_cast<const void*>(&MAUDispatchDestroyInstance),
    reinterpret_cast<const void*>(&MAUDispatchCreateCocoaGUI),
#endif
#ifdef GLARVEX_AAX
    reinterpret_cast<const void*>(&MAAXDispatchCreateInstance),
    reinterpret_cast<const void*>(&MAAXDispatchCreateGUI),
    reinterpret_cast<const void*>(&MAAXProcessCallback),
    reinterpret_cast<const void*>(&MAAXDispatchGetPluginInformation),
#endif
};
}  // namespace
