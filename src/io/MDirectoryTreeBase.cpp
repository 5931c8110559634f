/*
 * Builds a tree node by copying one folder-listing entry, and on destruction releases the hung
 * object if owned.
 */
#include "io/MDirectoryTreeBase.h"

#include "kernel/MPathFormat.h"

MDirectoryTreeBase::MDirectoryTreeBase(const MFileDescriptor& entry)
    : m_Path(entry.Name),
      m_DisplayName(entry.Name),
      m_IsFolder(entry.IsDirectory),
      m_NameIsPath(entry.NameIsPath),
      m_Priority(entry.Priority) {
  if (m_NameIsPath) m_DisplayName = MPathFormat<0>::ExtractFileName(m_Path);
}

MDirectoryTreeBase::~MDirectoryTreeBase() {
  // The mode starts at 0, so setting m_Object alone does not hand over ownership.
  if (m_OwnershipMode == 2) delete m_Object;
}
