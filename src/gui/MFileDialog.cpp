#include "gui/MFileDialog.h"

#include <string>

#include "io/MBuffer.h"
#include "platform/appkit/FilePanel.h"

MStringT<60> MFileDialog::ShowSystemFileDialog(MControl&, char save, const MStringT<60>& title, MFileFilter&) {
  MBuffer utf8 = title.GetUTF8(1);
  std::string chosen = PlatformShowFilePanel(save != 0, reinterpret_cast<const char*>(utf8.m_Data));
  MStringT<60> path;
  if (chosen.empty()) return path;
  MBuffer bytes;
  bytes.Attach(chosen.data(), static_cast<long long>(chosen.size()));
  path.SetUTF8(bytes);
  return path;
}
