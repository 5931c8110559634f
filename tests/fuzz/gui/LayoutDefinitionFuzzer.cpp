// Outside bytes as a GUI definition of layouts: every layout element builds its layout on
// a scratch window through the loader, each of its child elements becomes a control with
// the sizes, ratios, borders and flags its attributes give and joins the layout as a
// control creator would make it join (Add, then LoadControlDefinition); then the layouts
// are measured and run. Control elements the loader knows ("listbox") are built on the
// window and read their definition too. Every failure must be an MException; no column
// count, span, ratio or size may read or write outside the grid's cells or overflow.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/loader/MControlXmlLoader.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {

constexpr int kMaxLength = 4096;

void ReadInt(MXmlItem& item, const char* name, int& field) {
  if (item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)})) field = item.GetAttribute().GetInt32();
}

// Sizes and borders come from the controls' own measuring, not from a definition: they stay
// within a few thousand pixels, as a real screen's do. Ratios, spans, column counts and
// maximal sizes are definition values and keep their whole range.
void ReadLength(MXmlItem& item, const char* name, int& field) {
  ReadInt(item, name, field);
  field = std::clamp(field, -kMaxLength, kMaxLength);
}

// A control below window as the child element describes it.
MControl& MakeControl(MControl& window, MXmlItem& element) {
  auto* control = new MControl(&window, MStringT<60>());
  ReadLength(element, "w", control->m_Size.x);
  ReadLength(element, "h", control->m_Size.y);
  ReadLength(element, "minw", control->m_MinimalSize.x);
  ReadLength(element, "minh", control->m_MinimalSize.y);
  ReadInt(element, "maxw", control->m_MaximalClientSize.x);
  ReadInt(element, "maxh", control->m_MaximalClientSize.y);
  ReadInt(element, "ratiox", control->m_LayoutRatio.x);
  ReadInt(element, "ratioy", control->m_LayoutRatio.y);
  ReadLength(element, "borderx", control->m_EffectiveLayoutBorder.x);
  ReadLength(element, "bordery", control->m_EffectiveLayoutBorder.y);
  ReadLength(element, "collapsedh", control->m_CollapsedSize.y);
  int flags = 0;
  ReadInt(element, "flags", flags);
  if (flags & 1) control->SetVisible(0);
  if (flags & 2) control->SetCollapsed(MTypeStorage<char, char>(char(1)));
  if (flags & 4) control->SetControlFlag(MControlFlag::kPlastic, true);
  if (flags & 8) control->SetControlFlag(MControlFlag::kLayoutKeepsRatioX, true);
  if (flags & 16) control->SetControlFlag(MControlFlag::kResizableY, false);
  return *control;
}

void Build(MControl& window, MXmlItem& root) {
  MControlXmlLoader& loader = MControlXmlLoader::Global();
  for (MXmlItem* element = root.m_Children.GetHead(); element; element = element->m_Next) {
    MControlXmlLoader::Creator* creator = loader.GetCreator(*element);
    if (!creator) continue;
    const int before = window.GetLayouts().GetCount();
    try {
      creator->Create(window, *element, 0);
    } catch (const MException&) {
    }
    if (window.GetLayouts().GetCount() == before) continue;
    MLayout& layout = *window.GetLayouts()[window.GetLayouts().GetCount() - 1];
    for (MXmlItem* child = element->m_Children.GetHead(); child; child = child->m_Next) {
      MControl& control = MakeControl(window, *child);
      layout.Add(control);
      try {
        layout.LoadControlDefinition(control, *child);
      } catch (const MException&) {
      }
    }
  }
}

void Run(MControl& window, MXmlItem& root) {
  int width = 400, height = 300;
  ReadLength(root, "w", width);
  ReadLength(root, "h", height);
  MRectT<int> area(0, 0, width - 1, height - 1);
  for (int i = 0; i < window.GetLayouts().GetCount(); ++i) {
    MLayout& layout = *window.GetLayouts()[i];
    int v[8] = {};
    try {
      layout.GetMinSize(window, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      layout.GetSize(window, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      (void)layout.DetectResizability();
      area = layout.ExecuteLayout(window, area);
    } catch (const MException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem root;
  try {
    root.Load(input);
  } catch (const MException&) {
    return 0;
  }
  MControl window;
  Build(window, root);
  Run(window, root);
  return 0;
}
