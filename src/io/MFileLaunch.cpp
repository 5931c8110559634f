// MFile's hand-over of programs, folders, web and mail addresses to the system. Every start
// goes through the platform's launch layer: no shell, no command line made of text.
#include <string>
#include <vector>

#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "platform/launch/Launch.h"

namespace {
using Text = MStringT<60>;

std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

[[noreturn]] void ThrowCannotExecute(const Text& path) {
  throw MException("", MStringT<60>::Format("Could not execute file \"{0}\".").arg(path), 0);
}

// The UTF-8 bytes of text with everything but unreserved characters (and '@', which mail
// addresses need as it is) written as %XX, so that no part of a mail address or subject
// can be read as another field of the address.
Text PercentEncoded(const Text& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string bytes = Utf8(text), out;
  for (unsigned char c : bytes) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '@';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return Text(out.data());  // the char* form copies
}
}  // namespace

int MFile::ExecuteFile(Text path, const MStringList* arguments, const Text& workingFolder, char wait, char) {
  Text corrected = MPathFormat<0>::GetCorrectPath(path);
  if (IsDirectory(corrected)) {
    if (PlatformOpenWithDefaultHandler(Utf8(corrected).c_str()) != 0) ThrowCannotExecute(path);
    return 0;
  }
  MBuffer name = path.GetASCII(1);
  std::vector<std::string> texts;
  if (arguments)
    for (int i = 0; i < arguments->GetCount(); ++i) texts.push_back(Utf8((*arguments)[i]));
  std::vector<const char*> argv;
  argv.push_back(reinterpret_cast<const char*>(name.m_Data));
  for (const std::string& text : texts) argv.push_back(text.c_str());
  argv.push_back(nullptr);
  std::string folder = workingFolder.IsEmpty() ? std::string() : Utf8(workingFolder);
  PlatformLaunchRequest request{argv[0], argv.data(), folder.empty() ? nullptr : folder.c_str(), wait ? 1 : 0};
  int status = 0;
  if (PlatformLaunch(request, &status) != 0) ThrowCannotExecute(path);
  return wait ? status : 0;
}

void MFile::ExecuteWWW(const Text& address) {
  if (address.IsEmpty()) return;
  Text full = address;
  if (full[0] == '/') full.Insert(0, Text("file://"));
  MBuffer bytes = full.CreateASCII(1);
  PlatformOpenWithDefaultHandler(reinterpret_cast<const char*>(bytes.m_Data));
}

void MFile::ExecuteMail(const Text& address, const Text& subject) {
  try {
    Text mail("mailto:");
    mail << PercentEncoded(address);
    if (!subject.IsEmpty()) {
      mail << "?subject=";
      mail << PercentEncoded(subject);
    }
    ExecuteWWW(mail);
  } catch (MException&) {
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("MFile::ExecuteMail"));
  }
}

void MFile::ExecuteBrowser(const Text& path) { PlatformOpenWithDefaultHandler(Utf8(path).c_str()); }
