/*
 * Cuts up, joins and normalises path texts, reads environment variables as UTF-8 and matches file
 * names against lists of extensions. The extracting functions build on LastSeparator and
 * LastIndexOf, while GetRelativePath builds its result piece by piece through AppendPath and
 * depends on how that treats "..". GetCorrectPath draws on MGetEnvVariable for "~" and on
 * GetCurrentPath for relative input. File filters take the extension from ExtractExtension and
 * search lists that the MFileType constructor has sorted.
 */
#include "kernel/MPathFormat.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/MFile.h"
#include "kernel/MAlgorithms.h"

namespace {
using Text = MStringT<60>;

int LastIndexOf(const Text& text, MChar c) {
  for (int i = text.GetLength() - 1; i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}
// A backslash wins even when a slash follows it: in "a\b/c" the result is 1, not 3.
int LastSeparator(const Text& path) {
  int backslash = LastIndexOf(path, '\\');
  return backslash >= 0 ? backslash : LastIndexOf(path, '/');
}
bool Equal(const Text& a, const Text& b) { return Text::CompareStrings(a, 0, b, 0, 2147483647) == 0; }
bool IsRootName(const Text& t) { return t.GetLength() == 1 && (t[0] == '/' || t[0] == '\\'); }
Text FromUtf8(const char* bytes) {
  Text text;
  if (!bytes) return text;
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(bytes), static_cast<long long>(std::strlen(bytes)));
  text.SetUTF8(buffer);
  return text;
}
bool StartsWithParent(const Text& name) {
  return name.GetLength() >= 3 && name[0] == '.' && name[1] == '.' && name[2] == '/';
}
bool IsParent(const Text& name) { return name.GetLength() == 2 && name[0] == '.' && name[1] == '.'; }
}  // namespace

Text MPathFormat<0>::GetCurrentPath() {
  std::string folder(256, '\0');
  while (!getcwd(folder.data(), folder.size())) {
    // A removed or unreadable folder: the root rather than an empty text, which would turn
    // a relative path into one under "/" without saying so.
    if (errno != ERANGE) return Text("/");
    // ERANGE means the buffer was too small, so it doubles (256, 512, 1024) until the path fits.
    folder.resize(folder.size() * 2);
  }
  // Linux can report a folder outside the current root with a text that does not start with '/',
  // which callers could not use as an absolute path.
  if (folder[0] != '/') return Text("/");
  // Going through c_str cuts the text at the terminator getcwd wrote and drops the unused rest of
  // the buffer.
  return FromUtf8(folder.c_str());
}

namespace {
// The length of the well-formed UTF-8 sequence at bytes[0] (shortest form, no surrogates,
// at most U+10FFFF) and its code point; 0 when the byte starts none.
int Utf8Sequence(const unsigned char* bytes, size_t available, unsigned& code) {
  const unsigned lead = bytes[0];
  int length;
  unsigned minimum;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // The lead byte keeps only its payload bits. C0 and C1 are left out of the range above because
    // they could only encode values below 0x80, which belong in one byte.
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut off at the end of the text is not read past its
  // end.
  if (available < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    code = (code << 6) | (bytes[i] & 0x3F);
  }
  // Only the complete value shows these errors: E0 80 80 decodes to 0, below its minimum of 0x800,
  // and F4 90 80 80 gives 0x110000, above the Unicode limit.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

Text MGetEnvVariable(const Text& name) {
  std::string system;
  for (int i = 0; i < name.GetLength(); ++i) {
    const MChar c = name[i];
    const unsigned char byte =
        static_cast<unsigned char>(c < 256 ? static_cast<unsigned>(c) : static_cast<unsigned>(c.GetWithoutDiacritics()) & 0xFF);
    // A zero byte would end the name early and look up some other variable.
    if (byte == 0) return Text();
    system.push_back(static_cast<char>(byte));
  }
  if (system.empty()) return Text();
  const char* value = std::getenv(system.c_str());
  if (!value) return Text();
  const auto* bytes = reinterpret_cast<const unsigned char*>(value);
  const size_t size = std::strlen(value);
  std::vector<MChar> units;
  // Enough for any input, since no sequence yields more units than it has bytes; four bytes give
  // two.
  units.reserve(size);
  for (size_t i = 0; i < size;) {
    unsigned code = 0;
    const int length = Utf8Sequence(bytes + i, size - i, code);
    if (length == 0) {
      // Only this one byte is consumed, so decoding resumes at the next: E9 followed by 'a' gives
      // U+00E9 and then 'a'.
      units.push_back(MChar(static_cast<unsigned short>(bytes[i])));
      ++i;
      continue;
    }
    if (code > 0xFFFF) {
      // Values above 0xFFFF take a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give
      // 0xD83D and whose lower ten give 0xDE00.
      code -= 0x10000;
      units.push_back(MChar(static_cast<unsigned short>(0xD800 + (code >> 10))));
      units.push_back(MChar(static_cast<unsigned short>(0xDC00 + (code & 0x3FF))));
    } else {
      units.push_back(MChar(static_cast<unsigned short>(code)));
    }
    i += static_cast<size_t>(length);
  }
  Text result;
  result.SetUnits(units.data(), static_cast<int>(units.size()));
  return result;
}

Text MPathFormat<0>::GetCorrectPath(Text path) {
  if (path.IsEmpty()) return Text("/");
  path.ReplaceAll('\\', '/');
  // Runs before the "~" step, so "~/" is reduced to "~" and becomes HOME alone. A path that is
  // just "/" is kept by the length test.
  if (path.GetLength() > 1 && path[path.GetLength() - 1] == '/') path.Delete(path.GetLength() - 1, 1);
  if (path[0] == '~') {
    path.Replace(0, 1, MGetEnvVariable(Text("HOME")));
    if (path.IsEmpty()) return Text("/");  // a lone "~" without HOME
  } else if (path[0] != '/') {
    Text current = GetCurrentPath();
    current << "/";
    path.Insert(0, current);
  }
  return path;
}

Text MPathFormat<0>::AppendPath(Text folder, Text name) {
  if (folder.IsEmpty()) return name;
  if (name.IsEmpty() || IsRootName(name)) return folder;
  if (IsRootName(folder)) {
    if (name[0] == '/') return name;
    Text result("/");
    result << name;
    return result;
  }
  // From here on folder ends with '/', which the climbing loop relies on to find its last
  // component.
  if (folder[folder.GetLength() - 1] != '/') folder << "/";
  if (name[0] == '/') name.Delete(0, 1);
  // One component is removed per round: "/a/b/" with "../x" becomes "/a/" with "x", giving "/a/x".
  while (StartsWithParent(name) || IsParent(name)) {
    // The folder's last component, between the separator before it and its final '/'.
    const int end = folder.GetLength() - 1;
    int start = end - 1;
    while (start >= 0 && folder[start] != '/') --start;
    Text component = folder.GetSubString(start + 1, end - start - 1);
    // A folder that already ends in ".." cannot be shortened, so "../" and ".." join to "../..".
    // GetRelativePath needs this to stack its climbs.
    if (IsParent(component)) break;
    if (component.IsEmpty()) {
      if (end == 0) {  // at the root: nothing left to climb
        // Climbing above the root is dropped: "/a" with "../../x" gives "/x".
        name.Delete(0, IsParent(name) ? 2 : 3);
        continue;
      }
      break;
    }
    folder = folder.GetSubString(0, start + 1);
    name.Delete(0, IsParent(name) ? 2 : 3);
  }
  folder << name;
  return folder;
}

Text MPathFormat<0>::ExtractPath(Text path) {
  const int separator = LastSeparator(path);
  if (separator <= 0) return Text("/");
  return path.GetSubString(0, separator);
}

Text MPathFormat<0>::ExtractFileName(Text path) {
  const int separator = LastSeparator(path);
  if (separator < 0) return path;
  // The count exceeds what is left, so this relies on GetSubString stopping at the end of the
  // text.
  return path.GetSubString(separator + 1, path.GetLength());
}

Text MPathFormat<0>::ExtractExtension(Text path) {
  Text name = ExtractFileName(path);
  // Searching the file name alone keeps a dot in a folder from counting: "a.b/c" has no extension.
  const int dot = LastIndexOf(name, '.');
  if (dot < 0 || dot == name.GetLength() - 1) return Text();
  return name.GetSubString(dot + 1, name.GetLength());
}

Text MPathFormat<0>::ExtractFileNameNoExt(Text path) {
  Text name = ExtractFileName(path);
  const int dot = LastIndexOf(name, '.');
  if (dot < 0) return name;
  return name.GetSubString(0, dot);
}

Text MPathFormat<0>::AppendExtension(Text path, const Text& extension) {
  path << ".";
  path << extension;
  return path;
}

Text MPathFormat<0>::ChangeExtension(Text path, Text extension) {
  if (!path.IsEmpty()) {
    const int separator = LastSeparator(path);
    const int dot = LastIndexOf(path, '.');
    // The dot must lie in the file name. "a/b.wav" is cut after its dot, while "a.b/c" has its dot
    // before the separator and gets the extension appended.
    if (dot >= 0 && dot >= (separator > 0 ? separator : 0)) {
      path = path.GetSubString(0, dot + 1);
      path << extension;
      return path;
    }
  }
  path << ".";
  path << extension;
  return path;
}

Text MPathFormat<0>::GetRelativePath(Text path, Text base) {
  if (Equal(path, base)) return Text();
  if (base.IsEmpty() || (base.GetLength() == 1 && base[0] == '/')) return path;
  MStringList pathPieces, basePieces;
  path.Split('/', pathPieces);
  base.Split('/', basePieces);
  const int n = pathPieces.GetCount() < basePieces.GetCount() ? pathPieces.GetCount() : basePieces.GetCount();
  if (n == 0) return path;
  // Counts equal leading pieces. For "/a/b" against "/a/c" the empty piece before the first slash
  // and "a" match, and the result is "../b".
  int shared = 0;
  while (shared < n && Equal(pathPieces[shared], basePieces[shared])) ++shared;
  if (shared == 0) return path;
  Text result;
  for (int i = shared; i < basePieces.GetCount(); ++i) result = AppendPath(result, Text(".."));
  for (int i = shared; i < pathPieces.GetCount(); ++i) result = AppendPath(result, pathPieces[i]);
  return result;
}

// ---- File filters ---------------------------------------------------------------------------

MFileType::MFileType(const MStringT<60>& description, const MStringT<60>& extensions) : m_Description(description) {
  extensions.Split(';', m_Extensions);
  // GetByExtension searches this list by halving, so it must stay sorted in the order the key
  // comparator uses.
  m_Extensions.MergeSort(MStringList::ComparatorMethod());
}

// Inside this class Text names the static filter, not the alias above, so the string type is
// written out.
const MFileType* MFileFilter::GetByExtension(const MStringT<60>& extension) const {
  for (int i = 0; i < m_Types.GetCount(); ++i) {
    const MStringList& list = m_Types[i]->m_Extensions;
    // A type without extensions matches everything, so types added after it are never reached.
    if (list.GetCount() == 0) return m_Types[i];
    if (MAlgorithms::BinarySearch<1>(0, list.GetCount() - 1, list.GetKeyComparator<MStringT<60>>(), extension, 0) >= 0)
      return m_Types[i];
  }
  return nullptr;
}

bool MFileFilter::Is(const MStringT<60>& name) const {
  // A name without an extension is looked up as the empty text.
  return GetByExtension(MPathFormat<0>::ExtractExtension(name)) != nullptr;
}

// Each of these four filters holds a single type, so GetByExtension returns that type or null.
MFileFilter MFileFilter::Audio("Audio files", MFile::AudioFileMask);
MFileFilter MFileFilter::Images("Image files", MFile::ImageFileMask);
MFileFilter MFileFilter::Text("Text files", MFile::TextFileMask);
MFileFilter MFileFilter::NAM("NeuralAmp files", MFile::NeuralAmpFileMask);
