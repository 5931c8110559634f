/*
 * Asks for a file through the platform's panel and holds the answer as a folder and a name.
 * DoModal splits the chosen path into m_Path and m_FileName, so the getters give the choice once
 * it has returned 1. BrowseForAudioFile runs the whole sequence: ask, join the two parts, load,
 * and report a failure.
 */
#include "gui/MFileDialog.h"

#include <string>

#include "dsp/MAudioBuffer.h"
#include "gui/MContent.h"
#include "gui/MShowError.h"
#include "gui/MControl.h"
#include "io/MBuffer.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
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

MFileDialog::MFileDialog(MControl& parent, const MStringT<60>& stateName, char save, const MStringT<60>& caption,
                         const MFileFilter& filter, const MStringT<60>& path, MSet<short> options)
    : m_Parent(parent), m_Filter(filter), m_StateName(stateName), m_Caption(caption), m_Path(path),
      m_Options(options), m_Save(save) {}

MFileDialog::~MFileDialog() = default;

MControl& MFileDialog::GetCustomPanel() {
  if (!m_Custom) m_Custom = std::make_unique<MControl>(nullptr, MStringT<60>("custom"));
  return *m_Custom;
}

int MFileDialog::DoModal() {
  // The call takes a filter it may change while m_Filter is const, so a default one is passed;
  // m_Filter takes effect in GetFileName.
  MFileFilter any;
  const MStringT<60> chosen = ShowSystemFileDialog(m_Parent, m_Save, m_Caption, any);
  // A cancel leaves m_Path and m_FileName as they were.
  if (chosen.IsEmpty()) return 0;
  m_Path = MPathFormat<0>::ExtractPath(chosen);
  m_FileName = MPathFormat<0>::ExtractFileName(chosen);
  return 1;
}

MStringT<60> MFileDialog::GetFileName() const {
  MStringT<60> name = m_FileName;
  if (m_Filter.GetTypeCount() != 1 || m_Filter.GetType(0)->m_Extensions.GetCount() != 1 || name.IsEmpty()) return name;
  const MStringT<60>& extension = m_Filter.GetType(0)->m_Extensions[0];
  // With the single extension "wav", the names "take" and "take.mp3" become "take.wav" and
  // "take.mp3.wav", while "take.wav" stays as it is.
  const MStringT<60> own = MPathFormat<0>::ExtractExtension(name);
  if (own.GetLength() == extension.GetLength() && MStringT<60>::CompareStrings(own, 0, extension, 0, 2147483647) == 0)
    return name;
  name << "." << extension;
  return name;
}

bool MFileDialog::BrowseForAudioFile(MControl& owner, MAudioBuffer& buffer, const MStringT<60>& caption,
                                     const MStringT<60>& stateName, MStringT<60>* path, const MStringT<60>& root) {
  MFileDialog dialog(owner, stateName, 0, caption, MFileFilter::Audio, root, MSet<short>());
  if (!dialog.DoModal()) return false;
  const MStringT<60> chosen = MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName());
  try {
    buffer.Load(chosen);
  } catch (MException& failure) {
    // Load can throw partway, so the buffer is emptied before the error is shown. Exceptions of
    // other types pass on to the caller.
    buffer.Clear();
    MShowError(owner, MContent(failure.m_Message, MSet<char>()), MStringT<60>());
    return false;
  }
  // Reached after a successful load, so *path keeps its old value when the result is false.
  buffer.m_FilePath = chosen;
  if (path) *path = chosen;
  return true;
}
