// Outside bytes as a window's state file: loaded in any form the state reader takes and
// applied to a small window (a collapsable group, a panel, switchable caption buttons).
// Every failure must be an MException; applying a loaded tree never throws anything else,
// and the window's state then saves again.
#include <cstddef>
#include <cstdint>

#include "gui/MCaptionButton.h"
#include "gui/MControl.h"
#include "gui/MControlFlags.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.Load(input);
  } catch (MException&) {
    return 0;
  }
  MControl window(nullptr, MStringT<60>("Main"));
  window.SetControlFlag(MControlFlag::kCollapsable, true);
  window.SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, false);
  window.m_Size = {400, 300};
  window.AddUserCaptionButton(new MCaptionButton(MStringT<60>("Pin"), MContent(), 1, MTypeStorage<char, char>()));
  auto* group = new MControl(window, MStringT<60>("Group"));
  group->SetControlFlag(MControlFlag::kCollapsable, true);
  auto* panel = new MControl(*group, MStringT<60>("Panel"));
  panel->AddUserCaptionButton(new MCaptionButton(MStringT<60>("Lock"), MContent(), 1, MTypeStorage<char, char>()));
  try {
    window.LoadState(item);
  } catch (MException&) {
    return 0;
  }
  MXmlItem saved(MStringT<60>("ControlState"));
  window.SaveState(saved);
  MMemoryStream output;
  saved.SaveMBX(output, 1);
  return 0;
}
