// The preset window's backup and restore: every preset database of the user data folder
// into one archive ("presetbackup", a large resource library whose definition root is
// "PresetBackup" with one "file" item per database), and back. Restore writes missing
// databases byte for byte and merges into existing ones, keeping each changed database's
// previous version under "PRESETBACKUP" at the same relative path.
#include <climits>
#include <cstring>
#include <memory>

#include "gui/core/MWaitCursor.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowYesNo.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MLargeResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringList.h"
#include "presets/MPresetWindow.h"

namespace {

using Text = MStringT<60>;

const char* const kDialogName = "BackupPresets";
// Options 1 to 5 of the file dialog.
const MSet<short> kDialogOptions{1, 2, 3, 4, 5};
// Files and definition zlib-compressed, the files by tasks on the thread pool.
constexpr int kArchiveFlags =
    MLargeResourceLibrary::kFlagCompressFiles | MLargeResourceLibrary::kFlagCompressDefinition;
const char* const kNamelessMerge = "Cannot merge presets without names.";

bool SameName(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

MContent Message(const Text& text) { return MContent(text, MSet<char>()); }

const MFileFilter& BackupFilter() {
  static const MFileFilter filter(Text("Preset backup files"), Text("presetbackup"));
  return filter;
}

// An old database file named after its manager followed by "presets.xml" comes back under
// the current name: "x/Delaypresets.xml" becomes "x/Delay.presets". A match at the very
// start ("presets.xml" alone) stays as it is.
Text CurrentDatabaseName(const Text& path) {
  const int at = path.SearchT(Text("presets.xml"), 0);
  if (at <= 0) return path;
  Text renamed = path.GetSubString(0, at);
  renamed << ".presets";
  return renamed;
}

// folder joined with relative; an empty or absolute relative path, or one with a ".."
// part (split at "/" and "\"), throws "Invalid path in resource library (\"{0}\").", so
// that no archive writes outside folder.
Text Inside(const Text& folder, const Text& relative) {
  MXmlItem entry{Text(MLargeResourceLibrary::FileItemName)};
  entry.SetAttribute(Text(MLargeResourceLibrary::AttributePath), MVariant(relative));
  return MLargeResourceLibrary::GetRestorePath(folder, entry);
}

void WriteStream(MStream& source, const Text& path) {
  MFileStream out(path, {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
  source.Seek(0, MStream::kSeekFromBeginning);
  source.CopyTo(out, LLONG_MAX);
  out.Close();
}

// What a restore did: the files written or merged, every file handled, and one line per
// file that failed.
struct RestoreReport {
  int m_Written = 0;
  MStringList m_Processed;
  Text m_Errors;
};

bool SameBytes(const MMemoryStream& a, const MMemoryStream& b) {
  if (a.m_Size != b.m_Size) return false;
  return a.m_Size == 0 || std::memcmp(a.m_Data, b.m_Data, static_cast<size_t>(a.m_Size)) == 0;
}

bool IsNamelessMerge(const MException& failure) {
  const Text expected(kNamelessMerge);
  return failure.m_Message.GetLength() == expected.GetLength() &&
         Text::CompareStringsCS(failure.m_Message, 0, expected, 0, expected.GetLength()) == 0;
}

// Merges the archived database (its bytes in archived) into the one at target, after
// keeping the previous file as safety; true when the file changed. A failure of the merge
// or of the write adds one line to errors and leaves target as it was; presets that
// cannot be matched by name make the archived database replace it instead. Reading
// either tree and making the safety copy throw.
bool MergeIntoExisting(MMemoryStream& archived, const Text& target, const Text& safety, Text& errors) {
  archived.Seek(0, MStream::kSeekFromBeginning);
  MXmlItem fromArchive;
  fromArchive.Load(archived);
  MXmlItem existing;
  existing.Load(target);
  MFile::CreatePath(MPathFormat<0>::ExtractPath(safety));
  MFile::Copy(target, safety);
  try {
    // A preset replaced by an equal one counts in the merge: only a tree whose text
    // changed is written, so that a second restore of one archive counts nothing it
    // merged before. The text is what the file gets (and it compares values without
    // their types, which a text file does not keep); it is made before the file is touched.
    MMemoryStream before;
    existing.SaveXML(before, 0, 0);
    if (MPresetManager::Merge(existing, fromArchive, 0, 1) <= 0) return false;
    MMemoryStream text;
    existing.SaveXML(text, 0, 0);
    if (SameBytes(before, text)) return false;
    try {
      WriteStream(text, target);
    } catch (const MException&) {
      // A half-written database is put back from its safety copy.
      try {
        MFile::CopyFile(safety, target);
      } catch (const MException&) {
      }
      throw;
    }
    return true;
  } catch (const MException& failure) {
    if (!IsNamelessMerge(failure)) {
      errors << failure.m_Message << "\n";
      return false;
    }
  }
  WriteStream(archived, target);
  return true;
}

// Restores every "file" item of the archive into data; a failure of one file's merge or
// write, or an unsafe path, adds a line to the report's errors. Anything else (a missing
// "path", an unreadable block or tree, folders or safety copies that cannot be made)
// throws and ends the restore; what was written stays.
void RestoreArchive(const Text& archive, const Text& data, RestoreReport& report) {
  MLargeResourceLibrary library;
  library.Load(archive);
  const Text safetyFolder = MPathFormat<0>::AppendPath(data, Text("PRESETBACKUP"));
  const Text fileItem(MLargeResourceLibrary::FileItemName);
  for (MXmlItem* item = library.GetDefinition().GetFirstSubItem(); item; item = item->m_Next) {
    if (!SameName(item->m_Name, fileItem)) continue;
    const Text stored = item->GetExistingAttribute(Text(MLargeResourceLibrary::AttributePath)).GetString();
    const Text path = CurrentDatabaseName(stored);
    Text target;
    Text safety;
    try {
      target = Inside(data, path);
      safety = Inside(safetyFolder, path);
    } catch (const MException& refused) {
      report.m_Errors << refused.m_Message << "\n";
      continue;
    }
    std::unique_ptr<MLargeResourceLibraryLoader> loader(library.GetFile(*item, 0));
    MFile::CreatePath(MPathFormat<0>::ExtractPath(target));
    if (!MFile::Exists(target)) {
      MFileStream out(target, {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
      loader->GetOutput().CopyTo(out, LLONG_MAX);
      out.Close();
      ++report.m_Written;
    } else {
      MMemoryStream archived;
      loader->GetOutput().CopyTo(archived, LLONG_MAX);
      if (MergeIntoExisting(archived, target, safety, report.m_Errors)) ++report.m_Written;
    }
    report.m_Processed.Add(path);
  }
}

}  // namespace

void MPresetManager::MPresetWindow::OnBackup(MOnNotifyParams& params) {
  (void)params;
  MFileDialog dialog(*this, Text(kDialogName), 1, Text("Backup presets for all Tarnwickstudios software"),
                     BackupFilter(), Text("/"), kDialogOptions);
  if (dialog.DoModal() != 1) return;
  try {
    MStringList files;
    {
      MWaitCursor wait;
      wait.SetWait();
      const Text data = MFile::SystemPath::Get(MFile::SystemPath::UserData);
      const MFileFilter databases(Text("presets"));
      MFile::GetFileList(0, 1, data, data, 1, files, &databases);
      MXmlItem definition(Text("PresetBackup"));
      MLargeResourceLibrary::CreateDefinitionFromPath(files, definition);
      MFileStream out(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()),
                      {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
      MLargeResourceLibrary::MItemResolver resolver;
      MLargeResourceLibrary::Compile(data, definition, out, resolver, kArchiveFlags);
      out.Close();
    }
    MShowEditTextMultiLineReadOnly(*this, Text("Backup"),
                                   Text(Text::Format("Backup has been successful, processed {0} preset files:\n\n{1}")
                                            .arg(static_cast<long long>(files.GetCount()))
                                            .arg(files.GetString(Text(", ")))));
  } catch (const MException& failure) {
    MShowError(*this, Message(failure.m_Message), Text());
  }
}

void MPresetManager::MPresetWindow::OnBackupRestore(MOnNotifyParams& params) {
  (void)params;
  MFileDialog dialog(*this, Text(kDialogName), 0, Text("Restore presets from backup for all Tarnwickstudios software"),
                     BackupFilter(), Text("/"), kDialogOptions);
  if (dialog.DoModal() == 1) {
    if (!MShowYesNo(*this,
                    Message(Text("Are you sure you want to replace all preset files for every Tarnwickstudios "
                                 "software with the contents of the backup?")),
                    1, Text()))
      return;
    RestoreReport report;
    try {
      {
        MWaitCursor wait;
        wait.SetWait();
        RestoreArchive(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()),
                       MFile::SystemPath::Get(MFile::SystemPath::UserData), report);
      }
      const Text processed = report.m_Processed.GetString(Text(", "));
      const long long written = report.m_Written;
      const Text message =
          report.m_Errors.IsEmpty()
              ? Text(Text::Format("Restore has been successful, processed {0} preset files:\n\n{1}")
                         .arg(written)
                         .arg(processed))
              : Text(Text::Format("There have been errors:\n\n{0}\nProcessed {1} preset files:\n\n{2}")
                         .arg(report.m_Errors)
                         .arg(written)
                         .arg(processed));
      MShowEditTextMultiLineReadOnly(*this, Text("Restore from backup"), message);
    } catch (const MException& failure) {
      MShowError(*this, Message(failure.m_Message), Text());
    }
  }
  // Also after a cancelled dialog: the window shows what the files hold now.
  m_Manager->LoadXMLForced();
  ReloadTree();
}
