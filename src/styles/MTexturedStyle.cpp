/*
 * Chooses, loads and saves a textured style's pack, and keeps extra copies of the style for
 * windows on screens with another DPI factor. LoadConfiguration finds a pack and reads it through
 * LoadPack and Load; Initialize then merges the pack's definition into m_Configuration and builds
 * the painters. GetStyleForWindow takes a new object through the same stages with a scaled
 * "Resize". A change of pack or a fresh Initialize with a pack deletes these copies, so a pointer
 * from GetStyleForWindow holds only until then.
 */
#include "styles/MTexturedStyle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/widgets/MButton.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControlFlags.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MResourceLibrary.h"
#include "kernel/MPathFormat.h"
#include "kernel/MException.h"
#include "styles/MTexturedStyleConfiguration.h"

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
  // The lengths are compared first because the comparison covers only a's length: without that,
  // "Res" would match the start of "Resize".
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStringsCS(a, 0, b, 0, a.GetLength()) == 0;
}

// Same attributes (any order) and the same children in order, recursively.
bool SameItems(const MXmlItem& a, const MXmlItem& b) {
  // Equal counts let the attribute search run one way only, from a to b, and let the child loop
  // below step through both lists without testing other for null.
  if (a.GetAttributeCount() != b.GetAttributeCount() || a.GetSubItemCount() != b.GetSubItemCount()) return false;
  for (const MAttribute* attribute = a.GetFirstAttribute(); attribute; attribute = attribute->m_Next) {
    const MAttribute* other = b.FindAttribute(attribute->m_Name);
    // Values are compared as text, so two spellings of one number, such as "1" and "1.0", count as
    // different.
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
    // Has to come before the delete, while the copy still refers to the borrowed pack.
    if (handedIn) copy->ForgetResourceLibrary();
    delete copy;
  }
  // Emptied so that a later call, the destructor's included, does not meet the deleted pointers
  // again.
  m_DPICopies.clear();
}

void MTexturedStyle::Load(MStream& stream) {
  // Comes before the base call because DeleteDPICopies asks at that moment whether the pack was
  // handed in, and the answer has to be about the pack the copies were built with.
  DeleteDPICopies();
  // A new pack may come at the old one's address: its definition is taken all the same.
  m_PackTaken = nullptr;
  MBaseStyle::Load(stream);
}

void MTexturedStyle::SetResourceLibrary(MResourceLibrary& library) {
  // The same pack given again keeps the copies, which were built from it.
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
  // The item the copy will read its "Resize" from: a handed-in pack is shared, so its definition
  // is edited in place; otherwise the copy is loaded from m_Configuration. Either way the edit is
  // temporary and each path below must undo it.
  MXmlItem& settings = handedIn ? GetResources().m_Definition : m_Configuration;
  const MAttribute* stored = settings.FindAttribute(kResizeKey);
  // Taken by value before the attribute is overwritten; from then on stored itself only tells
  // whether there was an attribute to put back.
  const MVariant previous = stored ? stored->m_Value : MVariant();
  const double resize = stored ? stored->m_Value.GetDouble() : 1.0;
  const auto restore = [&] {
    if (stored) settings.SetAttribute(kResizeKey, previous);
    else settings.DeleteAttribute(kResizeKey);
  };
  // The style's own factor is divided out. With an own factor of 1.25, a target of 2 and a
  // "Resize" of 1, the copy gets 2 * 1 / 1.25 = 1.6.
  settings.SetAttribute(kResizeKey, MVariant(factor * resize / m_DPIFactor));
  auto* copy = new MTexturedStyle;
  try {
    copy->m_Module = module;
    // Set before LoadConfiguration, which looks for the packs in the folder GetResourcePath gives.
    copy->m_ResourcePath = m_ResourcePath;  // the same style folder
    if (handedIn) copy->SetResourceLibrary(GetResources());
    else copy->LoadConfiguration(m_Configuration);
    // A copy without a pack would paint nothing of the style.
    if (!copy->HasResources()) throw MException(MStringT<60>(), MStringT<60>("Style resources have not been loaded."), 0);
    copy->Initialize(*module);
    // Set after Initialize, which writes the system's factor here; otherwise the search above
    // would not find this copy for its window.
    copy->m_DPIFactor = factor;
    // Joins the list as the last step, so the handler below deletes an object the list does not
    // hold. A failed build is not remembered: the next call for that factor tries again.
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

namespace {

constexpr const char* kDefaultStyleName = "Neon";

// The packs of folder with the extension, sorted; names without the folder.
MStringList ListPacks(const MStringT<60>& folder, const char* extension) {
  MStringList list;
  MFileFilter filter{MStringT<60>(extension)};
  MFile::GetFileList(0, 1, folder, folder, 0, list, &filter);
  return list;
}

}  // namespace

void MTexturedStyle::LoadPack(const MStringT<60>& path) {
  MFileStream stream(path, MSet<unsigned char>{MFileStream::kRead});
  Load(stream);
}

void MTexturedStyle::LoadConfiguration(MXmlItem& configuration) {
  // A style handed its pack keeps it, and its settings come with that pack.
  if (IsResourceLibraryHandedIn()) return;
  DeleteDPICopies();
  // The old pack goes before the new one is looked for, so if every choice below fails the style
  // is left without one, the case Initialize and SaveConfiguration handle separately.
  ReleaseResources();
  m_PackTaken = nullptr;
  // The kept copy is emptied before it is filled, so configuration must be a different item from
  // m_Configuration.
  m_Configuration.Clear();
  m_Configuration += configuration;
  const MStringT<60> folder = GetResourcePath();
  const MStringT<60> extension(MResourceLibrary::StyleFileExt);

  m_StyleName = configuration.GetAttribute(kStyleKey, MStringT<60>());
  if (!m_StyleName.IsEmpty()) {
    try {
      const MStringT<60> path = MPathFormat<0>::AppendPath(folder, MPathFormat<0>::AppendExtension(m_StyleName, extension));
      // A missing file goes on to the default pack without an exception. The try also covers the
      // base style's keys, so an MException from applying them leads to the default too.
      if (MFile::Exists(path)) {
        LoadPack(path);
        MBaseStyle::LoadConfiguration(configuration);
        return;
      }
    } catch (MException&) {
      // An unreadable pack: the default one serves.
    } catch (...) {
      MFATALEXCEPTION(MSystemExceptionText("Load style"));
    }
  }

  try {
    // From here m_StyleName names the pack tried, not the one asked for, while m_Configuration
    // keeps the requested "Style".
    m_StyleName = MStringT<60>(kDefaultStyleName);
    LoadPack(MPathFormat<0>::AppendPath(folder, MPathFormat<0>::AppendExtension(m_StyleName, extension)));
    MBaseStyle::LoadConfiguration(configuration);
    return;
  } catch (MException&) {
    // No default pack either: the first pack of the folder.
  }

  MStringList packs = ListPacks(folder, MResourceLibrary::StyleFileExt);
  if (packs.GetCount() == 0) packs = ListPacks(folder, MResourceLibrary::FileExt);
  if (packs.GetCount() == 0)
    throw MException(MStringT<60>(), MStringT<60>("No styles are available. Please reinstall the software."), 0);
  // The name loses its extension but the path below keeps it, since the pack may have either one.
  // Nothing is caught from here on: a failure reaches the caller.
  m_StyleName = MPathFormat<0>::ExtractFileNameNoExt(packs[0]);
  LoadPack(MPathFormat<0>::AppendPath(folder, packs[0]));
  MBaseStyle::LoadConfiguration(configuration);
}

void MTexturedStyle::SaveConfiguration(MXmlItem& configuration) {
  if (!HasResources()) {
    // Gives back what was last loaded, its "Style" included, so saving without a pack does not
    // lose the user's choice.
    configuration += m_Configuration;
    return;
  }
  MBaseStyle::SaveConfiguration(configuration);
  configuration.SetAttribute(kStyleKey, MVariant(m_StyleName));
}

bool MTexturedStyle::IsSameConfiguration(MXmlItem& configuration) {
  const MStringT<60> name = configuration.GetAttribute(kStyleKey, MStringT<60>());
  // The name compared is that of the pack in use: after a request for "Ocean" fell back to "Neon",
  // a configuration saying "Ocean" counts as different.
  if (name.GetLength() != m_StyleName.GetLength() ||
      MStringT<60>::CompareStrings(name, 0, m_StyleName, 0, name.GetLength()) != 0)
    return false;
  return HasResources() ? MBaseStyle::IsSameConfiguration(configuration) : SameItems(m_Configuration, configuration);
}

void MTexturedStyle::Initialize(MWindowsModule& module) {
  if (!HasResources()) {
    // No pack loaded yet (no configuration, or the last one failed): the style paints
    // and measures plainly.
    m_DPIFactor = GetSystemDPIFactor();
    MStyle::Initialize(module);
    return;
  }
  // The copies were scaled against the old m_DPIFactor, so they go before it is read anew.
  DeleteDPICopies();
  m_DPIFactor = GetSystemDPIFactor();
  MBaseStyle::Initialize(module);
  MResourceLibrary& library = GetResources();
  MXmlItem& definition = library.m_Definition;
  // Packs are told apart by address, which is why Load and LoadConfiguration reset m_PackTaken.
  if (&library != m_PackTaken) {
    m_PackTaken = &library;
    for (const MAttribute* attribute = definition.GetFirstAttribute(); attribute; attribute = attribute->m_Next)
      m_Configuration.SetAttribute(attribute->m_Name, attribute->m_Value);
    for (const MXmlItem* child = definition.GetFirstSubItem(); child; child = child->m_Next) {
      if (SameText(child->m_Name, MStringT<60>(MResourceLibrary::RootName))) continue;
      // The child belongs to the definition's own list, so a separate item is appended. Children
      // are added to those already kept, whereas attributes of the same name are overwritten.
      MXmlItem* copy = new MXmlItem;
      *copy = *child;
      m_Configuration.AppendSubItem(copy);
    }
  }
  // Unlike the merge above, this runs at each initialisation with a pack, so the painters are
  // rebuilt even when the pack is the same.
  LoadDefinition(definition);
}

MWindow* MTexturedStyle::ShowConfiguration(MControl& control) {
  auto* dialog = new MTexturedStyleConfiguration(control, *this);
  dialog->SetControlFlag(MControlFlag::kLayoutKeepsRatioY, false);
  return dialog;
}
