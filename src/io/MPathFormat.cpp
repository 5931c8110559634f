/*
 * Turns paths as users write them into the slash-separated form the system takes, resolving
 * relative ones against the current folder at the time of the call.
 */
#include "io/MPathFormat.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

MStringT<60> MPathFormat<0>::GetCurrentPath() {
  std::string buffer(256, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    // ERANGE means only that the buffer is too short, so it doubles (256, 512, 1024) and the call
    // is repeated.
    if (errno != ERANGE) return MStringT<60>();
    buffer.resize(buffer.size() * 2);
  }
  MBuffer bytes;
  bytes.Attach(buffer.data(), static_cast<long long>(std::strlen(buffer.data())));
  MStringT<60> path;
  path.SetUTF8(bytes);
  return path;
}

MStringT<60> MPathFormat<0>::GetCorrectPath(MStringT<60> path) {
  if (path.IsEmpty()) return "/";
  path.ReplaceAll(MChar('\\'), MChar('/'));
  if (path.GetLength() > 1 && path[path.GetLength() - 1] == '/') path.Delete(path.GetLength() - 1, 1);
  if (path[0] == '/') return path;
  MStringT<60> result;
  if (path[0] == '~') {
    // Only the tilde goes; the slash after it joins the parts, so with HOME "/home/u" the path
    // "~/a" becomes "/home/u/a".
    path.Delete(0, 1);
    // HOME is the one environment variable the framework reads.
    const char* home = std::getenv("HOME");
    if (home) {
      MBuffer bytes;
      bytes.Attach(const_cast<char*>(home), static_cast<long long>(std::strlen(home)));
      result.SetUTF8(bytes);
    }
  } else {
    result = GetCurrentPath();
    result << "/";
  }
  result << path;
  return result;
}
