/*
 * Builds a tree of folders, and of files if asked for, reading each folder only when its children
 * are needed, and supplies the content of each row. The root holds a full path and every other
 * node only its own part, so full paths are put together by walking up the parents. EnsureSubItems
 * lists a folder once and marks it loaded until DropSubItems clears the mark. IsEmpty uses the
 * same flags and looks at the disk only when they give no answer.
 */
#include "gui/lists/MDirectoryNode.h"

#include "graphics/MBitmap.h"
#include "gui/core/MControl.h"
#include "gui/lists/MDirectoryTreeControl.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"

namespace {

using Text = MStringT<60>;

// Row texts: one line, centred vertically.
constexpr MSet<char> kRowTextFlags{3, 4};

const char* const kDirectorySettingsName = ".dirsettings";

MFileDescriptor RootEntry(const Text& rootPath, char priority) {
  MFileDescriptor entry;
  entry.Name = rootPath;
  entry.IsDirectory = 1;
  entry.Priority = priority;
  return entry;
}

uint8_t Options(char showFiles, char withIcons) {
  return static_cast<uint8_t>((showFiles ? MDirectoryTreeDynamic::kShowFiles : 0) |
                              (withIcons ? MDirectoryTreeDynamic::kWithIcons : 0));
}

// The root attributes of a ".dirsettings" item, into font and priority; an absent
// attribute leaves its value alone.
void ApplyDirectorySettings(MXmlItem& root, int32_t& font, char& priority) {
  if (root.HasAttribute(MStringAndHashT<24>{Text("font")})) {
    const Text name = root.GetAttribute().GetString();
    const int index = name.IsEmpty() ? 0 : MStdFont::ParseString(name);
    // An empty or unknown name gives 0, not -1, so GetContent still sets a font for it.
    font = index > 0 ? index : 0;
  }
  if (root.HasAttribute(MStringAndHashT<24>{Text("priority")})) priority = static_cast<char>(root.GetAttribute().GetInt8());
}

}  // namespace

MDirectoryTreeDynamic::MDirectoryTreeDynamic(const MStringT<60>& rootPath, char showFiles, char withIcons,
                                             char priority)
    : MDirectoryTreeBase(RootEntry(rootPath, priority)), m_Options(Options(showFiles, withIcons)), m_RootPath(rootPath) {
  m_DisplayName = Text();
}

MDirectoryTreeDynamic::MDirectoryTreeDynamic(const MStringT<60>& parentPath, char withIcons, char showFiles,
                                             const MFileDescriptor& entry)
    : MDirectoryTreeBase(entry), m_Options(Options(showFiles, withIcons)) {
  // Without icons the settings file is not read either, so font and priority keep the values they
  // already have.
  if (!withIcons) return;
  const Text full = MPathFormat<0>::AppendPath(parentPath, m_Path);
  MBitmap unused;
  m_SharedIcon = MFile::GetFileIcon(full, unused);
  // Reading the settings during construction means the priority is in place before LoadSubItems
  // sorts the siblings.
  if (MFile::IsPathAccessible(full, 1)) ReadDirectorySettings(full);
}

void MDirectoryTreeDynamic::ReadDirectorySettings(const MStringT<60>& folder) {
  const Text settings = MPathFormat<0>::AppendPath(folder, Text(kDirectorySettingsName));
  if (!MFile::Exists(settings, 1)) return;
  // A file that cannot be read or parsed is ignored; anything else is reported and the
  // node is made all the same.
  MEntryGuard("Load directory settings", [&]() {
    MXmlItem root;
    root.Load(settings);
    ApplyDirectorySettings(root, m_Font, m_Priority);
  });
}

void MDirectoryTreeDynamic::LoadDirectorySettings(MStream& stream) {
  MXmlItem root;
  root.Load(stream);
  ApplyDirectorySettings(root, m_Font, m_Priority);
}

void MDirectoryTreeDynamic::EnsureSubItems() {
  if (m_NodeFlags & kLoaded) return;
  // Marked before the listing, so a folder that fails to list is not tried again on every call,
  // only after DropSubItems.
  m_NodeFlags |= kLoaded;
  LoadSubItems();
}

void MDirectoryTreeDynamic::DropSubItems(bool forgetEmptiness) {
  m_Children.Clear();
  // The kEmpty bit may stay behind, as IsEmpty ignores it unless kEmptinessKnown is set and sets
  // both anew when it looks again.
  m_NodeFlags &= static_cast<uint8_t>(~(forgetEmptiness ? (kLoaded | kEmptinessKnown) : kLoaded));
}

void MDirectoryTreeDynamic::LoadSubItems() {
  if (!m_IsFolder) return;
  const char withIcons = (m_Options & kWithIcons) ? 1 : 0;
  const char showFiles = (m_Options & kShowFiles) ? 1 : 0;
  try {
    const Text path = GetPath();
    MFileDescriptor entry;
    {
      MFile::Iterator folders(path, 1, 0, nullptr);
      while (folders.GetNext(entry))
        if (!MFile::IsHidden(path, entry.Name)) AddChild(new MDirectoryTreeDynamic(path, withIcons, showFiles, entry));
    }
    if (showFiles) {
      MFile::Iterator files(path, 0, 1, nullptr);
      // Over the file-system root the iterator gives its fixed folders whatever it is asked
      // for; they are listed once, with the folders.
      while (files.GetNext(entry))
        if (!entry.IsDirectory) AddChild(new MDirectoryTreeDynamic(path, withIcons, showFiles, entry));
    }
    m_Children.MergeSort([](const MDirectoryTreeDynamic* left, const MDirectoryTreeDynamic* right) {
      return Compare(*left, *right);
    });
    // Must follow the sort, since the previous and next links are taken from the final positions.
    RelinkSubItems();
  } catch (MException&) {
    // The children made so far stay, linked in listing order.
  }
}

void MDirectoryTreeDynamic::RelinkSubItems() {
  const int count = m_Children.GetCount();
  for (int i = 0; i < count; ++i) {
    m_Children[i]->m_Previous = i > 0 ? m_Children[i - 1] : nullptr;
    m_Children[i]->m_Next = i + 1 < count ? m_Children[i + 1] : nullptr;
  }
}

int MDirectoryTreeDynamic::Compare(const MDirectoryTreeDynamic& left, const MDirectoryTreeDynamic& right) {
  // The cast to signed char keeps negative priorities negative where plain char is unsigned; -1
  // would otherwise compare as 255. Priority outranks everything else, so a node with -1 compares
  // less than one with 0 whatever their kinds and names.
  const int priorities = static_cast<signed char>(left.m_Priority) - static_cast<signed char>(right.m_Priority);
  if (priorities != 0) return priorities;
  // At equal priority a file (0) compares less than a folder (1); names decide only within one
  // kind.
  const int kinds = (left.m_IsFolder ? 1 : 0) - (right.m_IsFolder ? 1 : 0);
  if (kinds != 0) return kinds;
  return Text::CompareStringsAlphaNum(left.m_Path, right.m_Path);
}

// Searches only the children already listed and does not trigger a listing, so call EnsureSubItems
// first if the folder may not be loaded.
int MDirectoryTreeDynamic::SearchSubItem(const MStringT<60>& name) const {
  for (int i = 0; i < m_Children.GetCount(); ++i)
    if (Text::CompareStringsAlphaNum(m_Children[i]->m_Path, name) == 0) return i;
  return -1;
}

bool MDirectoryTreeDynamic::IsEmpty() {
  // A loaded node answers from its actual children, which takes precedence over an earlier
  // remembered answer.
  if (m_NodeFlags & kLoaded) return m_Children.GetCount() == 0;
  if (m_NodeFlags & kEmptinessKnown) return (m_NodeFlags & kEmpty) != 0;
  if (!m_IsFolder) return false;
  // Assumes empty until a folder that is not hidden turns up. As the answer is marked known before
  // the disk is touched, a failed attempt is remembered too, as not empty.
  m_NodeFlags |= kEmptinessKnown | kEmpty;
  try {
    const Text path = GetPath();
    MFile::Iterator folders(path, 1, 0, nullptr);
    MFileDescriptor entry;
    while (folders.GetNext(entry))
      if (!MFile::IsHidden(path, entry.Name)) {
        m_NodeFlags &= static_cast<uint8_t>(~kEmpty);
        break;
      }
  } catch (MException&) {
    m_NodeFlags &= static_cast<uint8_t>(~kEmpty);
    return false;
  }
  return (m_NodeFlags & kEmpty) != 0;
}

MStringT<60> MDirectoryTreeDynamic::GetSubPath() const {
  if (!m_Parent) return Text();
  Text path = m_Path;
  // Stops below the root, whose own path is left out. For c inside b inside a, the text grows from
  // c to b and c, then to a, b and c.
  for (const MDirectoryTreeDynamic* ancestor = m_Parent; ancestor->m_Parent; ancestor = ancestor->m_Parent)
    path = MPathFormat<0>::AppendPath(ancestor->m_Path, path);
  return path;
}

MStringT<60> MDirectoryTreeDynamic::GetPath() const {
  if (!m_Parent) return m_RootPath;
  // Only the root constructor fills m_RootPath, so the path has to be taken from the topmost node.
  const MDirectoryTreeDynamic* root = m_Parent;
  while (root->m_Parent) root = root->m_Parent;
  return MPathFormat<0>::AppendPath(root->m_RootPath, GetSubPath());
}

MContent MDirectoryTreeDynamic::GetContent(MControl* tree, MListItemState::Set) const {
  if (!m_Parent) {
    // The root row shows the tree control's own root content; any other control lends its caption,
    // and a null tree gives empty content.
    if (auto* control = dynamic_cast<MDirectoryTreeControl*>(tree)) return control->m_RootContent;
    return tree ? tree->GetCaptionContent() : MContent();
  }
  MContent content(m_DisplayName, kRowTextFlags);
  if (m_SharedIcon) content.GetWritable().Set(*m_SharedIcon);
  // A font of -1 means none was chosen and leaves the content's font alone, whereas 0 is applied.
  if (m_Font != -1) content.GetWritable().m_Font = static_cast<MStdFont::Enum>(m_Font);
  return content;
}
