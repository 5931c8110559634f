#include "io/MFile.h"

#include <string>

#include "kernel/MArray.h"
#include "kernel/MLock.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "platform/paths/SystemRoot.h"

const char* MCompany = "Ferndusk";

namespace {
MStringT<60> FromUtf8(const std::string& text) {
  MStringT<60> result;
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(text.data()), static_cast<long long>(text.size()));
  result.SetUTF8(buffer);
  return result;
}

}  // namespace

MStringT<60> MFile::SystemPath::Get(Enum which) {
  static MArray<MStringT<60>, 22> values;
  static MLock valuesLock;
  static bool valuesFilled = false;
  MStringT<60> result;
  {
    MLockerT<1> locker(valuesLock);
    if (!valuesFilled) {
      valuesFilled = true;
      MStringT<60> company = FromUtf8(MCompany);
      MStringT<60> global("/Library/Application Support/");
      global << company;
      MStringT<60> user("~/Library/Application Support/");
      user << company;
      auto joined = [](MStringT<60> a, const char* b) {
        a << b;
        return a;
      };
      const MStringT<60> table[22] = {
          global, user, MStringT<60>("~"), MStringT<60>("/Users/Shared/Documents"), MStringT<60>("~/Documents"),
          MStringT<60>("/Applications"), MStringT<60>("/System/Library"), joined(global, "/Menu"), joined(user, "/Menu"),
          joined(global, "/Menu"), joined(user, "/Menu"), MStringT<60>("~/Desktop"), MStringT<60>("~/Desktop"),
          joined(global, "/LIB"), joined(global, "/LIB"), MStringT<60>("/Library/Fonts"), MStringT<60>("~/Downloads"),
          MStringT<60>("~/Music"), MStringT<60>("~/Movies"), MStringT<60>("~/Pictures"), joined(global, "/tmp"),
          MStringT<60>("~/Desktop/Logs")};
      const MStringT<60> root = FromUtf8(PlatformSystemRoot());
      for (int i = 0; i < 22; ++i) {
        MStringT<60> value = MPathFormat<0>::GetCorrectPath(table[i]);
        // The system's own absolute folders move under the system root; the user's stay.
        if (table[i][0] == '/' && !root.IsEmpty()) value.Insert(0, root);
        values[i] = value;
      }
    }
    result = values[which];
  }
  if (!Exists(result)) {
    try {
      CreatePath(result);
    } catch (MException&) {
    }
  }
  if (which == Logs) CreatePath(result);
  return result;
}

MStringT<60> MFile::GetLogPath(const MStringT<60>& name) {
  return MPathFormat<0>::AppendPath(SystemPath::Get(SystemPath::Logs), name);
}
