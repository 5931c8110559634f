// The window-level driver of a documentation run (the context's window register, the
// preparation of a window, nesting of windows opened by controls) and the control-structure
// dump of a window.
#include <algorithm>
#include <string>

#include "graphics/MBitmap.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/core/MWaitCursor.h"
#include "gui/core/MWindows.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MFile.h"
#include "io/MStream.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {

using Text = MStringT<60>;

// Puts back what a documentation run changes for one window, on every exit.
class WindowScope {
 public:
  WindowScope(MDocumentationContext& context, MControl* relevant)
      : m_Context(context), m_Relevant(MWindows::TheOnlyRelevantControl), m_Image(context.m_WindowImage) {
    MWindows::TheOnlyRelevantControl = relevant;
  }
  ~WindowScope() {
    MWindows::TheOnlyRelevantControl = m_Relevant;
    m_Context.m_WindowImage = m_Image;
  }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  MDocumentationContext& m_Context;
  MControl* m_Relevant;
  MBitmap* m_Image;
};

void Write(MDocumentationContext& context, const char* text) {
  if (context.m_Output) context.m_Output->WriteText(Text(text));
}

// "x,y".
Text Pair(MVector2DT<int> value) {
  Text text;
  text << std::to_string(value.x).c_str() << "," << std::to_string(value.y).c_str();
  return text;
}

}  // namespace

bool MDocumentationContext::AddWindowID(const MStringT<60>& id) {
  const auto less = [](const MStringT<60>& a, const MStringT<60>& b) {
    return MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) < 0;
  };
  const auto place = std::lower_bound(m_WindowIDs.begin(), m_WindowIDs.end(), id, less);
  if (place != m_WindowIDs.end() && MStringT<60>::CompareStrings(*place, 0, id, 0, 2147483647) == 0) return true;
  m_WindowIDs.insert(place, id);
  return false;
}

void MControl::PrepareGenerateDoc() {
  SetCollapsed(MTypeStorage<char, char>(char(0)));
  SetEnabled(1);
  m_Flags.Set(MControlFlag::kSubControlsEnabled, true);
  m_Flags.Set(MControlFlag::kCancelWhenOutside, false);
  m_Flags.Set(MControlFlag::kAutoSaveState, false);
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->PrepareGenerateDoc();
}

void MControl::GenerateDocWindow(MDocumentationContext& context, MStringT<60> windowID, int mode) {
  m_Flags.Set(MControlFlag::kCancelWhenOutside, false);
  m_Flags.Set(MControlFlag::kAutoSaveState, false);
  Show();
  GenerateDoc(context, windowID, mode, 0);
  Close();
}

void MControl::GenerateDoc(MDocumentationContext& context, MStringT<60> windowID, int mode, char forceSection) {
  if (!(windowID.GetLength() == 1 && windowID[0] == '#')) {
    if (windowID.IsEmpty()) windowID = m_ID;
    if (context.AddWindowID(windowID)) return;
  }
  MControl& root = *m_Window;
  WindowScope scope(context, &root);

  if (MWindows::EnableDocumentation != 0) {
    PrepareGenerateDoc();
    if (root.m_Flags.Has(MControlFlag::kSizeFollowsMinimalSize)) root.m_Size = MVector2DT<int>();
    root.m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
    {
      const bool initialized = root.m_Flags.Has(MControlFlag::kWindowInitialized);
      root.m_Flags.Set(MControlFlag::kWindowInitialized, false);
      try {
        root.DetectMinimalSize();
      } catch (...) {
        root.m_Flags.Set(MControlFlag::kWindowInitialized, initialized);
        throw;
      }
      root.m_Flags.Set(MControlFlag::kWindowInitialized, initialized);
    }
    if (root.IsTopLevel()) {
      if (root.m_Flags.Has(MControlFlag::kWindowInitialized)) root.FirstInitialize();
    } else if (root.IsVisible()) {
      root.Invalidate();
      root.InitializeAllControls();
    }
    if (MWindows::Instance) MWindows::Instance->m_OnDocumentation.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
    PrepareGenerateDoc();
    if (root.m_Flags.Has(MControlFlag::kWindowInitialized)) {
      root.Invalidate();
      if (root.IsTopLevel()) {
        root.PerformInvalidate();
        MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
        if (system) system->Update(root);
      }
    }
  }

  MBitmap picture;
  context.m_WindowImage = &picture;
  if (!IsVisible()) throw MException(Text(), Text("Window has been unexpectedly closed."), 0);
  GenerateScreenshot(picture);

  const int32_t windowStart = context.m_WindowStart;
  context.m_WindowStart = context.m_DocumentedCount;
  const bool nested = mode > 0 || (mode < 0 && context.m_DocumentedCount > 0);
  if (!nested) {
    GenerateDoc_(context, windowID, forceSection);
  } else if (IsTopLevel()) {
    const bool window = m_ControlType == MControlType::Window;
    if (!window) ++context.m_Depth;
    Write(context, "<div class=\"subwindow\">");
    context.m_SubWindow = true;
    GenerateDoc_(context, Text(), forceSection);
    context.m_SubWindow = false;
    Write(context, "</div>");
    if (!window) --context.m_Depth;
  } else {
    ++context.m_Depth;
    GenerateDoc_(context, Text(), forceSection);
    --context.m_Depth;
  }
  context.m_WindowStart = windowStart;
}

void MControl::GenerateControlStructure() {
  MWaitCursor cursor;
  cursor.SetWait();
  try {
    Text id(m_ID);
    id.ReplaceAll(MChar('/'), MChar('_'));
    id.ReplaceAll(MChar(0), MChar('_'));
    Text name("ControlStructure_");
    name << id << ".xml";
    const Text path = MFile::GetLogPath(name);
    MXmlItem root(Text("ControlStructure"));
    GenerateControlStructure_(root);
    root.SaveXML(path, 0);
  } catch (MException& exception) {
    cursor.SetNormal();
    MShowError(*this, MContent(exception.m_Message, MSet<char>{3, 4}), Text());
  }
  cursor.SetNormal();
}

void MControl::GenerateControlStructure_(MXmlItem& item) {
  const auto flag = [&](const char* name, bool value) { item.SetAttribute(Text(name), MVariant(value)); };
  item.SetAttribute(Text("ID"), MVariant(m_ID));
  item.SetAttribute(Text("SUBCONTROLS"), MVariant(static_cast<int32_t>(GetSubControlTotalCount())));
  if (!IsVisible()) flag("Visible", false);
  if (!m_Flags.Has(MControlFlag::kVisible)) flag("VisibleControl", false);
  if (!IsEnabled()) flag("Enabled", false);
  if (m_Flags.Has(MControlFlag::kPlastic)) flag("Plastic", true);
  if (m_Flags.Has(MControlFlag::kUseParentHelp)) flag("UseParentHelp", true);
  if (m_HelpRoot) flag("HelpRoot", true);
  if (!m_Flags.Has(MControlFlag::kShowSubControlHelp)) flag("ShowSubControlHelp", false);
  if (!m_Flags.Has(MControlFlag::kSubControlsEnabled)) flag("EnabledSubControls", false);
  if (IsCollapsed()) flag("Collapsed", true);
  const int resizability = DetectResizability();
  if (!(resizability & 1)) flag("ResizableX", false);
  if (!(resizability & 2)) flag("ResizableY", false);
  item.SetAttribute(Text("Pos"), MVariant(Pair(m_Position)));
  item.SetAttribute(Text("MinSize"), MVariant(Pair(m_MinimalSize)));
  item.SetAttribute(Text("Size"), MVariant(Pair(GetEffectiveSize())));
  item.SetAttribute(Text("TotalPos"), MVariant(Pair(m_TotalPosition)));
  item.SetAttribute(Text("LayoutRatio"), MVariant(Pair(m_LayoutRatio)));
  if (m_ClientLayoutControl) item.SetAttribute(Text("ClientLayout"), MVariant(m_ClientLayoutControl->m_ID));

  for (int i = 0; i < m_Layouts.GetCount(); ++i) {
    const MLayout& layout = *m_Layouts[i];
    Text placed;
    for (int c = 0; c < layout.GetControlCount(); ++c) placed << layout.GetControl(c)->GetID() << ", ";
    auto* sub = new MXmlItem(Text("layout"), &item);
    sub->m_Value = MVariant(placed);
  }
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->GenerateControlStructure_(*new MXmlItem(Text("control"), &item));
}
