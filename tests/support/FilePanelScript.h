#pragma once
// Answers the system's open and save panels while it lives: each panel gets the scripted
// path ("" cancels) and is recorded as "save:" or "open:" and its title.
#include <string>
#include <vector>

#include "platform/appkit/FilePanel.h"

class FilePanelScript {
 public:
  FilePanelScript() : m_Previous(PlatformSetFilePanelHook(&Run)) {
    Asked().clear();
    Answer().clear();
  }
  ~FilePanelScript() { PlatformSetFilePanelHook(m_Previous); }
  FilePanelScript(const FilePanelScript&) = delete;
  FilePanelScript& operator=(const FilePanelScript&) = delete;

  static std::string& Answer() {
    static std::string answer;
    return answer;
  }
  static std::vector<std::string>& Asked() {
    static std::vector<std::string> asked;
    return asked;
  }

 private:
  static std::string Run(bool save, const char* title) {
    Asked().push_back(std::string(save ? "save:" : "open:") + title);
    return Answer();
  }
  PlatformFilePanelHook m_Previous;
};
