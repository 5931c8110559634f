#include "gui/MDirectoryEdit.h"

#include "kernel/MPathFormat.h"

MStringT<60> MDirectoryEdit::GetSelectedPath() const {
  const MStringT<60>& text = GetText();
  // A path outside the root is shown whole (see SetSelectedPath).
  if (!text.IsEmpty() && text[0] == '/') return MPathFormat<0>::GetCorrectPath(text);
  // The text resolved against the root: each leading "../" climbs out of it; an empty root
  // gives the text as it stands.
  return MPathFormat<0>::AppendPath(m_Root, text);
}

void MDirectoryEdit::SetSelectedPath(const MStringT<60>& path) {
  MStringT<60> root = m_Root;
  if (root.IsEmpty() || root[root.GetLength() - 1] != '/') root << "/";
  const int n = root.GetLength();
  // Paths on this system are case-sensitive, so the root must match exactly.
  if (path.GetLength() >= n && MStringT<60>::CompareStringsCS(path, 0, root, 0, n) == 0)
    SetText(path.GetSubString(n, path.GetLength() - n));
  else if (path.GetLength() == n - 1 && MStringT<60>::CompareStringsCS(path, 0, root, 0, n - 1) == 0)
    SetText(MStringT<60>());
  else
    SetText(path);
}
