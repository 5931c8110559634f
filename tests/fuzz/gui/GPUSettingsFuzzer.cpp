// Outside bytes as the global GUI settings file: every input must read into the switches or
// fail with an MException that leaves them unchanged, and what was read must survive a
// write and a second read, with a heartbeat period inside 1..1000 ms whatever rate it gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/core/MWindows.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"

namespace {
struct Snapshot {
  int gpu, fps, preload, memory, threads;
  bool hdpi, keyboard, updates, minimize, tablet, disableMBX, sleep, antialias;
  static Snapshot Now() {
    return {MWindows::EnableGPU,
            MWindows::FPS,
            MWindows::SamplePreloadingLength,
            MWindows::SampleMaxMemory,
            MWindows::ParallelLoadingThreads,
            MWindows::EnableHDPI != 0,
            MWindows::EnablePluginKeyboardInput != 0,
            MWindows::CheckForUpdates != 0,
            MWindows::SampleMinimizeSize != 0,
            MWindows::EnableTabletMode != 0,
            MXmlItem::DisableMBX,
            MWindows::PluginSleepOnSilence.load() != 0,
            MWindows::SaturationAntialiasing};
  }
  bool operator==(const Snapshot&) const = default;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // Never asks the system for the documents folder (which would create it).
  MWindows::SampleRootDefault = MStringT<60>("/nonexistent/Samples");
  MWindows::FPS = 40;
  const Snapshot before = Snapshot::Now();
  MMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  try {
    MWindows::ReadGPUSettings(stream);
  } catch (MException&) {
    if (!(Snapshot::Now() == before)) std::abort();
    return 0;
  }
  const int period = MWindows::GetTimerPeriod();
  if (period < 1 || period > 1000) std::abort();
  const Snapshot read = Snapshot::Now();
  MXmlItem item(MStringT<60>("GPU"));
  MXmlStore save(MXmlStore::kSave, &item);
  MWindows::StoreGPUSettings(save);
  MXmlStore load(0, &item);
  MWindows::StoreGPUSettings(load);
  if (!(Snapshot::Now() == read)) std::abort();
  MXmlItem::DisableMBX = false;
  return 0;
}
