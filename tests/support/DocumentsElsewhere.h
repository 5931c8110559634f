#pragma once
// DocumentsElsewhere: for one test, a desktop whose documents folder is not ~/Documents.
// user-dirs.dirs holds the given text (is missing for ""), and the folders table is read
// again; both are restored when the object goes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/MFile.h"

namespace glarvex_test {

class DocumentsElsewhere {
 public:
  explicit DocumentsElsewhere(const std::string& text) {
    const MBuffer home = MFile::SystemPath::Get(MFile::SystemPath::Home).GetUTF8(0);
    m_File = std::string(reinterpret_cast<const char*>(home.m_Data), static_cast<size_t>(home.m_Size)) +
             "/.config/user-dirs.dirs";
    std::ifstream saved(m_File, std::ios::binary);
    m_Saved.assign(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>());
    if (text.empty()) std::filesystem::remove(m_File);
    else std::ofstream(m_File, std::ios::binary) << text;
    MFile::SystemPath::Reread();
  }
  ~DocumentsElsewhere() {
    std::ofstream(m_File, std::ios::binary) << m_Saved;
    MFile::SystemPath::Reread();
  }
  DocumentsElsewhere(const DocumentsElsewhere&) = delete;
  DocumentsElsewhere& operator=(const DocumentsElsewhere&) = delete;

 private:
  std::string m_File;
  std::string m_Saved;
};

}  // namespace glarvex_test
