#pragma once
// MDirectoryTreeBase: the node from which the directory-tree widgets build their tree, made
// from one entry of a folder listing.
#include "io/MFile.h"

class MDirectoryTreeBase {
 public:
  // Copies the entry; when its name is a full path, the display name is the path's last
  // part (so "/Users/x/Desktop" shows as "Desktop").
  explicit MDirectoryTreeBase(const MFileDescriptor& entry);
  // Deletes the owned object when the ownership mode is 2.
  virtual ~MDirectoryTreeBase();
  MDirectoryTreeBase(const MDirectoryTreeBase&) = delete;
  MDirectoryTreeBase& operator=(const MDirectoryTreeBase&) = delete;

  // Anything a tree widget hangs on a node; deleted through its virtual destructor.
  class Object {
   public:
    virtual ~Object() = default;
  };

  MStringT<60> m_Path;
  MStringT<60> m_DisplayName;
  char m_IsFolder;
  char m_NameIsPath;
  char m_Priority;
  int m_OwnershipMode = 0;     // 2: m_Object is owned
  Object* m_Object = nullptr;  // owned only in mode 2
  int m_Flags = 0;             // the tree widgets' own
};
