#pragma once
// LockedFolder: while it lives, a folder refuses changes to its entries (no file in it is
// created, replaced or removed), while the files in it stay readable: read-only for an
// ordinary user, immutable for the superuser, whom permissions do not bind. Tests of
// writes that must fail check IsLocked and skip where the file system cannot lock.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class LockedFolder {
 public:
  explicit LockedFolder(const std::string& folder) : m_Folder(folder) { m_Locked = Set(true); }
  ~LockedFolder() {
    if (m_Locked) Set(false);
  }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  bool IsLocked() const { return m_Locked; }

 private:
  bool Set(bool on) const {
    if (geteuid() != 0) return chmod(m_Folder.c_str(), on ? 0500 : 0700) == 0;
    const int fd = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
  }
  std::string m_Folder;
  bool m_Locked = false;
};
