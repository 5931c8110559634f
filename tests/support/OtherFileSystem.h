#pragma once
// OtherFileSystem: a fresh folder on another file system than the test sandbox's (a tmpfs
// below /dev/shm), removed with everything in it when the object goes. Folder() is "" where
// the machine has no second file system; a test then skips with kNoSecondFileSystem.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TestEnvironment.h"

namespace glarvex_test {

constexpr const char* kNoSecondFileSystem =
    "no second file system here: /dev/shm is missing or lies on the test sandbox's own";

class OtherFileSystem {
 public:
  OtherFileSystem() {
    char pattern[] = "/dev/shm/glarvex-test-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_Folder = pattern;
    struct stat sandbox, other;
    if (stat(SandboxFolder().c_str(), &sandbox) != 0 || stat(pattern, &other) != 0 || sandbox.st_dev == other.st_dev)
      Remove();
  }
  ~OtherFileSystem() { Remove(); }
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;
  const std::string& Folder() const { return m_Folder; }

 private:
  void Remove() {
    std::error_code ignored;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    m_Folder.clear();
  }
  std::string m_Folder;
};

}  // namespace glarvex_test
