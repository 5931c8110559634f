#include <dlfcn.h>

#include "HostPlugin.h"

namespace GlarvexHost {

PluginLibrary::PluginLibrary(const std::string& path) : m_Path(path) {
  // No RTLD_DEEPBIND: the sanitizer runtimes refuse it, and our library exports only its
  // entries anyway.
  m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_Handle) {
    const char* error = dlerror();
    throw HostError("cannot load " + path + ": " + (error ? error : "unknown error"));
  }
}

PluginLibrary::~PluginLibrary() {
  if (m_Handle) dlclose(m_Handle);
}

void* PluginLibrary::Find(const char* symbol) const { return dlsym(m_Handle, symbol); }

std::unique_ptr<PluginInstance> OpenPlugin(const std::string& format, std::shared_ptr<PluginLibrary> library) {
  if (format == "vst2") return OpenVst2Plugin(std::move(library));
  if (format == "vst3") return OpenVst3Plugin(std::move(library));
  throw HostError("unknown plug-in format \"" + format + "\"");
}

}  // namespace GlarvexHost
