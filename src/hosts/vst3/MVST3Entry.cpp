// The VST3 entry points of the library: the factory with its one class, the Linux module
// entries and the creation road from the factory to an adapter bound to a new plug-in.
#include "hosts/vst3/MVST3Entry.h"

#include <cstring>
#include <new>

#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "plugin/MAudioPlugin.h"

using namespace Steinberg;

namespace {

// The ASCII bytes "Fdskqolv" then "GlaVGlaV".
constexpr char kClassId[17] = "FdskqolvGlaVGlaV";

const PFactoryInfo& FactoryInfo() {
  static const PFactoryInfo info = [] {
    PFactoryInfo built{};
    CopyText(built.vendor, "Ferndusk", sizeof built.vendor);
    CopyText(built.url, "https://www.ferndusk.com", sizeof built.url);
    CopyText(built.email, "info@ferndusk.com", sizeof built.email);
    built.flags = PFactoryInfo::kUnicode;
    return built;
  }();
  return info;
}

const PClassInfo2& ClassInfo() {
  static const PClassInfo2 info = [] {
    PClassInfo2 built{};
    std::memcpy(built.cid, kClassId, 16);
    built.cardinality = PClassInfo::kManyInstances;
    CopyText(built.category, "Audio Module Class", sizeof built.category);
    CopyText(built.name, "Glarvex", sizeof built.name);
    built.classFlags = 0;
    CopyText(built.subCategories, "Fx", sizeof built.subCategories);
    CopyText(built.version, "1.2", sizeof built.version);
    CopyText(built.sdkVersion, "VST 3.6.5", sizeof built.sdkVersion);
    return built;
  }();
  return info;
}

FUnknown* MVST3CreateInstance(void*) { return MVST3DispatchCreateInstance(nullptr, "Glarvex", ""); }

}  // namespace

extern "C" {

IPluginFactory* GetPluginFactory() {
  if (CPluginFactory* existing = gPluginFactory.load()) {
    existing->addRef();
    return existing;
  }
  auto* factory = new CPluginFactory(FactoryInfo());
  factory->registerClass(ClassInfo(), MVST3CreateInstance, nullptr);
  gPluginFactory.store(factory);
  return factory;
}

bool ModuleEntry(void*) { return true; }
bool ModuleExit() { return true; }
bool bundleEntry() { return true; }
bool bundleExit() { return true; }

FUnknown* MVST3DispatchCreateInstance(void*, const char* identity, const char* secondIdentity) {
  FUnknown* result = nullptr;
  MEntryGuard("VST3 Plugin main", [&] {
    MStringT<60> id;
    id = const_cast<char*>(identity ? identity : "");
    MStringT<60> second;
    second = const_cast<char*>(secondIdentity ? secondIdentity : "");
    MDLLEXPORTENTER(id);
    MPluginCreateParams params{MGetModuleByID(id), id, second};
    MAudioPlugin* plugin = MAudioPlugin::CreatePlugin(params);
    // From its constructor on the adapter owns the plug-in; only a failed allocation
    // leaves it to us.
    void* memory = ::operator new(sizeof(MAudioPluginVST3Adapter), std::nothrow);
    if (!memory) {
      plugin->DestroyPlugin();
      delete plugin;
      return;
    }
    MAudioPluginVST3Adapter* adapter;
    try {
      adapter = new (memory) MAudioPluginVST3Adapter(*plugin);
    } catch (...) {
      ::operator delete(memory);
      throw;
    }
    result = static_cast<Vst::IAudioProcessor*>(adapter);
  });
  return result;
}

}  // extern "C"
