#pragma once
// The product style's faces as the font system of the test's sandbox sees them: DejaVu Sans
// in the global fonts folder, the system's font list read anew. The style is built with its
// fonts, so a test that starts the product's GUI provides them first.
#include <filesystem>
#include <string>

#include "graphics/MFont.h"
#include "io/MBuffer.h"
#include "kernel/MModule.h"

namespace product_test {

inline void ProvideStyleFonts() {
  MBuffer bytes = MModule::GetDataPath_Global(MStringT<60>("Fonts")).GetUTF8(0);
  const std::string fonts(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
  std::filesystem::create_directories(fonts);
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + file, fonts + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  MFont::SystemFonts.Clear();
  MFont::SystemFontsScanned = 0;
}

}  // namespace product_test
