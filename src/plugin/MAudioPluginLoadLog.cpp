// The load log: problems a load meets without stopping, reported once after the outermost
// load of a plug-in tree.
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MShowDetails.h"
#include "kernel/MException.h"
#include "plugin/MAudioPlugin.h"

void MAudioPlugin::AddLoadErrorMessage(const MStringT<60>& message, const MStringT<60>& title) {
  MStringT<60>& text = m_SharedProcessing->m_LoadErrorText;
  if (text.IsEmpty()) m_SharedProcessing->m_LoadErrorTitle = title;
  else text << "\n\n";
  text << message;
  if (!text.IsEmpty()) m_SharedProcessing->m_LoadErrorPending = 1;
}

void MAudioPlugin::DisplayStorageLog() {
  MAudioPlugin& root = *GetRootPlugin();
  if (root.m_LoadDepth > 0) return;
  if (m_SharedProcessing->m_LoadErrorPending) {
    // Shown once per load of the tree; the text itself stays until the root's next load.
    m_SharedProcessing->m_LoadErrorPending = 0;
    InitializeMWindows();
    ShowLoadErrors(m_SharedProcessing->m_LoadErrorText, m_SharedProcessing->m_LoadErrorTitle);
  }
  if (root.m_MissingResources.GetCount() == 0) return;
  MStringT<60> report(
      "Could not find following resources. Please make sure the plugin and resources are properly installed and paths "
      "to samples and other resources are set correctly. The engine will now search for the missing files, just in "
      "case you moved them manually.\n\n");
  report << root.m_MissingResources.GetString("\n");
  root.m_MissingResources.Clear(0, 1);
  InitializeMWindows();
  ShowStorageLog(report);
}

namespace {
// The standard icon of the details dialog's "Find" item.
constexpr int kFindIcon = 121;

// Over the plug-in window, else the editor control; a plug-in without either (a load
// before any editor opened) gets a parent of its own for the dialog's life.
void ShowOver(MControl* window, const MContent& content, const MStringT<60>& title, char details, const MContent& item) {
  if (window) {
    MShowDetails(*window, content, title, details, item, MContent());
    return;
  }
  MControl root;
  MShowDetails(root, content, title, details, item, MContent());
}
}  // namespace

void MAudioPlugin::ShowStorageLog(const MStringT<60>& report) {
  ShowOver(GetEditorWindow(), MContent(report, MSet<char>()), MStringT<60>("Errors"), 1,
           MContent(MStringT<60>("Find"), MSet<char>(), kFindIcon));
}

void MAudioPlugin::ShowLoadErrors(const MStringT<60>& text, const MStringT<60>& title) {
  ShowOver(GetEditorWindow(), MContent(text, MSet<char>()), title, 0, MContent());
}
