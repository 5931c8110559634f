#pragma once
// The library's VST3 entries (C linkage, exported by the version script):
//   GetPluginFactory   the module's one factory; every call adds a reference to it. Its
//                      one class: "FdskqolvGlaVGlaV", "Audio Module Class", "Glarvex", "Fx".
//   ModuleEntry/Exit   what a Linux host calls after dlopen and before dlclose; nothing to
//                      do (the runtime starts with the first instance), both answer true.
//   bundleEntry/Exit   the same for hosts that look for the older names.
//   MVST3DispatchCreateInstance  one plug-in instance for a product identity, as the
//                      adapter's IAudioProcessor face with one reference; null when the
//                      plug-in cannot be made (the failure was shown or reported).
// [any-thread] all of them; none lets an exception out.
#include "hosts/vst3/VST3Interfaces.h"

#define MVST3_EXPORT __attribute__((visibility("default")))

extern "C" {
MVST3_EXPORT Steinberg::IPluginFactory* GetPluginFactory();
MVST3_EXPORT bool ModuleEntry(void* libraryHandle);
MVST3_EXPORT bool ModuleExit();
MVST3_EXPORT bool bundleEntry();
MVST3_EXPORT bool bundleExit();
MVST3_EXPORT Steinberg::FUnknown* MVST3DispatchCreateInstance(void* context, const char* identity,
                                                              const char* secondIdentity);
}
