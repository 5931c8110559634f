#include "styles/MTexturedStyle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/MButton.h"
#include "gui/MCaptionButton.h"
#include "gui/MControlFlags.h"
#include "gui/MScrollBar.h"
#include "gui/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MResourceLibrary.h"
#include "kernel/MException.h"

int MTexturedStyle::ProcessScrollBarMouseEvent(MScrollBar& bar, const MSystemEventParams& params) {
  return bar.DefaultProcessScrollBarMouseEvent(ScrollBarArrowSize(bar), params);
}

int MTexturedStyle::GetScrollBarCursor(MScrollBar& bar, const MVector2DT<int>& position, MCursor** cursor) {
  return bar.DefaultGetScrollBarCursor(ScrollBarArrowSize(bar), position, cursor);
}

int MTexturedStyle::ScrollBarArrowSize(MScrollBar& bar) const {
  return bar.m_ControlType == MControlType::HScrollBar ? m_ScrollBars[0].m_ArrowSize.x : m_ScrollBars[1].m_ArrowSize.y;
}

// ---- Configuration ------------------------------------------------------------------------------

namespace {

bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStringsCS(a, 0, b, 0, a.GetLength()) == 0;
}

// Same attributes (any order) and the same children in order, recursively.
bool SameItems(const MXmlItem& a, const MXmlItem& b) {
  if (a.GetAttributeCount() != b.GetAttributeCount() || a.GetSubItemCount() != b.GetSubItemCount()) return false;
  for (const MAttribute* attribute = a.GetFirstAttribute(); attribute; attribute = attribute->m_Next) {
    const MAttribute* other = b.FindAttribute(attribute->m_Name);
    if (!other || !SameText(attribute->m_Value.GetString(), other->m_Value.GetString())) return false;
  }
  const MXmlItem* other = b.GetFirstSubItem();
  for (const MXmlItem* child = a.GetFirstSubItem(); child; child = child->m_Next, other = other->m_Next)
    if (!SameText(child->m_Name, other->m_Name) || !SameItems(*child, *other)) return false;
  return true;
}

}  // namespace

MStyle* MTexturedStyle::Duplicate() { return new MTexturedStyle; }

namespace {
const MStringAndHashT<24> kStyleKey(MStringT<60>("Style"));
const MStringAndHashT<24> kResizeKey(MStringT<60>("Resize"));
}  // namespace

MStyleInfo MTexturedStyle::GetInfo() {
  return {0, 1, MStringT<60>("MTexturedStyle"), MStringT<60>("Universal textured style using XML definition"),
          MStringT<60>("Copyright the Glarvex developers")};
}

MTexturedStyle::~MTexturedStyle() { DeleteDPICopies(); }

void MTexturedStyle::DeleteDPICopies() {
  // Only the owning style releases a pack it was handed; its copies borrowed it.
  const bool handedIn = IsResourceLibraryHandedIn();
  for (MTexturedStyle* copy : m_DPICopies) {
    if (handedIn) copy->ForgetResourceLibrary();
    delete copy;
  }
  m_DPICopies.clear();
}

void MTexturedStyle::Load(MStream& stream) {
  DeleteDPICopies();
  MBaseStyle::Load(stream);
}

void MTexturedStyle::SetResourceLibrary(MResourceLibrary& library) {
  if (HasResources() && &library != &GetResources()) DeleteDPICopies();
  MBaseStyle::SetResourceLibrary(library);
}

MStyle* MTexturedStyle::GetStyleForWindow(MControl& window) {
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  if (!system) return this;
  const double factor = system->GetDPIFactor(window);
  if (!(std::fabs(factor - m_DPIFactor) >= 1e-10)) return this;  // a NaN factor counts as ours
  for (MTexturedStyle* copy : m_DPICopies)
    if (std::fabs(copy->m_DPIFactor - factor) < 1e-10) return copy;
  MWindowsModule* module = m_Module;
  if (!module) return this;

  const bool handedIn = IsResourceLibraryHandedIn();
  MXmlItem& settings = handedIn ? GetResources().m_Definition : m_Configuration;
  const MAttribute* stored = settings.FindAttribute(kResizeKey);
  const MVariant previous = stored ? stored->m_Value : MVariant();
  const double resize = stored ? stored->m_Value.GetDouble() : 1.0;
  const auto restore = [&] {
    if (stored) settings.SetAttribute(kResizeKey, previous);
    else settings.DeleteAttribute(kResizeKey);
  };
  settings.SetAttribute(kResizeKey, MVariant(factor * resize / m_DPIFactor));
  auto* copy = new MTexturedStyle;
  try {
    copy->m_Module = module;
    if (handedIn) copy->SetResourceLibrary(GetResources());
    else copy->LoadConfiguration(m_Configuration);
    // A configuration names its pack only once packs are found by name; a copy without
    // one would paint nothing of the style.
    if (!copy->HasResources()) throw MException(MStringT<60>(), MStringT<60>("Style resources have not been loaded."), 0);
    copy->Initialize(*module);
    copy->m_DPIFactor = factor;
    m_DPICopies.push_back(copy);
  } catch (MException&) {
    if (handedIn) copy->ForgetResourceLibrary();
    delete copy;
    restore();
    return this;
  }
  restore();
  return copy;
}

void MTexturedStyle::LoadConfiguration(MXmlItem& configuration) {
  m_Configuration.Clear();
  m_Configuration += configuration;
  m_StyleName = configuration.GetAttribute(kStyleKey, MStringT<60>());
  if (HasResources()) MBaseStyle::LoadConfiguration(configuration);
}

void MTexturedStyle::SaveConfiguration(MXmlItem& configuration) {
  if (!HasResources()) {
    configuration += m_Configuration;
    return;
  }
  MBaseStyle::SaveConfiguration(configuration);
  configuration.SetAttribute(kStyleKey, MVariant(m_StyleName));
}

bool MTexturedStyle::IsSameConfiguration(MXmlItem& configuration) {
  const MStringT<60> name = configuration.GetAttribute(kStyleKey, MStringT<60>());
  if (name.GetLength() != m_StyleName.GetLength() ||
      MStringT<60>::CompareStrings(name, 0, m_StyleName, 0, name.GetLength()) != 0)
    return false;
  return HasResources() ? MBaseStyle::IsSameConfiguration(configuration) : SameItems(m_Configuration, configuration);
}

void MTexturedStyle::Initialize(MWindowsModule& module) {
  if (!HasResources()) {
    // A configuration names its pack only once packs are found by name: until then the
    // style paints and measures plainly.
    m_DPIFactor = GetSystemDPIFactor();
    MStyle::Initialize(module);
    return;
  }
  DeleteDPICopies();
  m_DPIFactor = GetSystemDPIFactor();
  MBaseStyle::Initialize(module);
  MResourceLibrary& library = GetResources();
  MXmlItem& definition = library.m_Definition;
  if (&library != m_PackTaken) {
    m_PackTaken = &library;
    for (const MAttribute* attribute = definition.GetFirstAttribute(); attribute; attribute = attribute->m_Next)
      m_Configuration.SetAttribute(attribute->m_Name, attribute->m_Value);
    for (const MXmlItem* child = definition.GetFirstSubItem(); child; child = child->m_Next) {
      if (SameText(child->m_Name, MStringT<60>(MResourceLibrary::RootName))) continue;
      MXmlItem* copy = new MXmlItem;
      *copy = *child;
      m_Configuration.AppendSubItem(copy);
    }
  }
  LoadDefinition(definition);
}
