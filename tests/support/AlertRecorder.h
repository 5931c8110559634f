#pragma once
// Records the texts of the alerts shown while it lives, in order, through the platform's
// alert hook, and puts the earlier hook back when it goes.
#include <string>
#include <vector>

#include "platform/appkit/Alert.h"

class AlertRecorder {
 public:
  AlertRecorder() : m_Previous(PlatformSetAlertHook(&Record)) { Alerts().clear(); }
  ~AlertRecorder() { PlatformSetAlertHook(m_Previous); }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  static std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
  }

 private:
  static int Record(const char*, const char* text, int) {
    Alerts().push_back(text);
    return 0;
  }
  PlatformAlertHook m_Previous;
};
