#pragma once
// Paths are plain MStringT<60> texts. MPathFormat<0> takes them apart and puts them
// together; none of its functions touches the file system or throws.
//
// Separators: ExtractPath, ExtractFileName (and through it ExtractExtension and
// ExtractFileNameNoExt) and ChangeExtension split at the last backslash, and only when the
// path holds none at the last slash. GetRelativePath splits at slashes only. Extensions
// are written without their dot and compared ignoring case and diacritics.
//
// MFileFilter says which files a dialog, a file list or a folder scan shows.
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"

template <int N>
class MPathFormat;

template <>
class MPathFormat<0> {
 public:
  // The path normalised: "" gives "/"; backslashes become '/'; a final '/' of a path
  // longer than one character goes; then a leading '~' becomes the value of HOME
  // (MGetEnvVariable: nothing when HOME is not set, so "~/x" gives "/x" and a lone "~"
  // gives "/"), and a path starting with neither '/' nor '~' gets the current folder and
  // '/' in front. "." and ".." components and repeated slashes stay as they are.
  static MStringT<60> GetCorrectPath(MStringT<60> path);
  // [any-thread] The process's current folder, without a trailing slash ("/" at the top);
  // "/" when the system cannot tell (the folder was removed or cannot be read), so that
  // callers always get an absolute path.
  static MStringT<60> GetCurrentPath();
  // folder and name joined. An empty folder gives name; an empty name (or "/" or "\")
  // gives folder; a root folder ("/" or "\") gives name when it is empty or starts with
  // '/', else "/" + name. Otherwise one '/' joins them, and each leading "../" of name
  // (or a name ".." itself) removes folder's last component instead, unless that is "..".
  static MStringT<60> AppendPath(MStringT<60> folder, MStringT<60> name);
  // The text before the last separator; "/" when that separator is the first character,
  // when there is none, and for the empty path.
  static MStringT<60> ExtractPath(MStringT<60> path);
  // The text after the last separator (empty when the path ends with one); the whole
  // path when it has none.
  static MStringT<60> ExtractFileName(MStringT<60> path);
  // The file name's text after its last dot; empty when it has none or ends with it.
  static MStringT<60> ExtractExtension(MStringT<60> path);
  // The file name's text before its last dot; the whole name when it has no dot.
  static MStringT<60> ExtractFileNameNoExt(MStringT<60> path);
  // The path with the file name's extension replaced, or "." and extension added when the
  // name has none; an empty extension leaves the path ending with the dot.
  static MStringT<60> ChangeExtension(MStringT<60> path, MStringT<60> extension);
  // path followed by a dot and extension (the dot alone for an empty extension), whatever
  // path ends with.
  static MStringT<60> AppendExtension(MStringT<60> path, const MStringT<60>& extension);
  // path relative to the folder base: "" when both are equal (ignoring case and
  // diacritics); path unchanged when base is "" or "/" or they share no leading piece;
  // otherwise one ".." per remaining piece of base, then the remaining pieces of path.
  static MStringT<60> GetRelativePath(MStringT<60> path, MStringT<60> base);
  // path with its last part replaced by name (defined with the file operations, io/MFile).
  static MStringT<60> ChangeFileName(MStringT<60> path, const MStringT<60>& name);
};

// [any-thread] The value of the environment variable name, empty when it is not set. The
// name goes to the system as 8-bit text: a character below 256 as its own byte, any other
// as the low byte of its letter without diacritics; a name that becomes empty or holds a
// zero byte that way names no variable. The value is decoded as UTF-8; a byte that is not
// part of a well-formed sequence becomes the one character of its own value.
MStringT<60> MGetEnvVariable(const MStringT<60>& name);

// The interface of a file filter, used by the folder scans.
class MFileFilterBase {
 public:
  // Virtual, so a filter may be deleted through this interface.
  virtual ~MFileFilterBase() = default;
  // [any-thread] True when the filter accepts the file name.
  virtual bool Is(const MStringT<60>& name) const = 0;
};

// One kind of file: a description for dialogs and its extensions, sorted ignoring case
// and diacritics. An empty extension list accepts every file.
struct MFileType {
  // Splits extensions at ';' (empty pieces stay as empty texts) and sorts them.
  MFileType(const MStringT<60>& description, const MStringT<60>& extensions);

  MStringT<60> m_Description;
  MStringList m_Extensions;
};

class MFileFilter : public MFileFilterBase {
 public:
  MFileFilter() = default;
  // One file type with an empty description.
  explicit MFileFilter(const MStringT<60>& extensions) { Add("", extensions); }
  // One file type.
  MFileFilter(const MStringT<60>& description, const MStringT<60>& extensions) { Add(description, extensions); }
  MFileFilter(const MFileFilter&) = delete;
  MFileFilter& operator=(const MFileFilter&) = delete;

  // Appends a file type.
  void Add(const MStringT<60>& description, const MStringT<60>& extensions) {
    m_Types.Add(new MFileType(description, extensions));
  }
  // The first type, in the order added, whose list is empty or holds extension; null when
  // none. Borrowed: valid while the filter lives.
  const MFileType* GetByExtension(const MStringT<60>& extension) const;
  // True when a type accepts the name's extension.
  bool Is(const MStringT<60>& name) const override;
  int GetTypeCount() const { return m_Types.GetCount(); }
  const MFileType* GetType(int index) const { return m_Types[index]; }

  // Built when the library is loaded: "Audio files", "Image files", "Text files" and
  // "NeuralAmp files" with the masks of MFile.
  static MFileFilter Audio;
  static MFileFilter Images;
  static MFileFilter Text;
  static MFileFilter NAM;

 private:
  MList<MFileType> m_Types;
};
