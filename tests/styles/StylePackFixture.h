#pragma once
// A small style pack for the base style's tests: a definition with the fonts of the style
// (each a DejaVu font file of the pack, named by "id"), and helpers to add resources and to
// make tiny TGA images.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <filesystem>
#include <memory>

#include "io/MFileStream.h"
#include "io/MResourceLibrary.h"
#include "io/MXmlItem.h"
#include "support/TestEnvironment.h"

namespace stylepack {

using Text = MStringT<60>;

inline MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(Text(name)); }

inline std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The resources of a pack and its definition: Build puts them together.
struct Pack {
  std::string m_Data;
  MXmlItem m_Definition{Text("mstyle")};

  void Add(const char* name, const std::string& bytes) {
    MXmlItem* index = m_Definition.GetSubItem(Text(MResourceLibrary::RootName));
    auto* entry = new MXmlItem(Text("resource"), index);
    entry->SetAttribute(Key("id"), MVariant(name));
    entry->SetAttribute(Key("offset"), MVariant(static_cast<int32_t>(m_Data.size())));
    entry->SetAttribute(Key("size"), MVariant(static_cast<int32_t>(bytes.size())));
    m_Data += bytes;
  }
  // A font element below "fonts" of the given height, loaded from the pack's font file.
  MXmlItem& Font(const char* name, const char* height) {
    MXmlItem& font = *m_Definition.GetSubItem(Text("fonts"))->GetSubItem(Text(name));
    font.SetAttribute(Key("height"), MVariant(height));
    font.SetAttribute(Key("id"), MVariant("font"));
    return font;
  }
  // The library (owned by the caller).
  MResourceLibrary* Build() const {
    auto* library = new MResourceLibrary;
    library->m_Definition = m_Definition;
    library->m_Data.Allocate(static_cast<long long>(m_Data.size()));
    if (!m_Data.empty()) std::memcpy(library->m_Data.m_Data, m_Data.data(), m_Data.size());
    library->DetectResources();
    return library;
  }
};

// A fresh, empty "MStyles" folder of the test's sandbox under name; its path.
inline std::string StyleFolder(const char* name) {
  const std::filesystem::path folder = std::filesystem::path(glarvex_test::SandboxFolder()) / name / "MStyles";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

// pack written as the pack file folder/file.
inline void WritePack(const Pack& pack, const std::string& folder, const char* file) {
  std::unique_ptr<MResourceLibrary> library(pack.Build());
  MFileStream out(Text((folder + "/" + file).c_str()), MSet<unsigned char>{MFileStream::kWrite, MFileStream::kCreate});
  library->Save(out);
}

// A coverage mask ("MASK", width, height, two zero words, a byte per pixel) of one value.
inline std::string Mask(int width, int height, unsigned char coverage) {
  std::string out("MASK");
  for (int value : {width, height, 0, 0})
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift);
  out += std::string(static_cast<size_t>(width) * height, static_cast<char>(coverage));
  return out;
}

// What every textured style needs to initialise: the fonts "normal" to "large3" of height
// 10 to 16, each from the DejaVu file "font", and the three check marks of list items
// ("controlcheckbox": the 3 x 3 masks "checkon", "checkoff", "checkgrayed" of coverage 255,
// 0 and 128).
inline Pack WithFonts() {
  Pack pack;
  pack.Add("font", ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  const char* names[] = {"normal", "bold", "italic", "small", "large1", "large2", "large3"};
  const char* heights[] = {"10", "10", "10", "8", "12", "14", "16"};
  for (int i = 0; i < 7; ++i) pack.Font(names[i], heights[i]);
  pack.Add("checkon", Mask(3, 3, 255));
  pack.Add("checkoff", Mask(3, 3, 0));
  pack.Add("checkgrayed", Mask(3, 3, 128));
  MXmlItem& checks = *pack.m_Definition.GetSubItem(Text("controlcheckbox"));
  checks.SetAttribute(Key("iconon"), MVariant("checkon"));
  checks.SetAttribute(Key("iconoff"), MVariant("checkoff"));
  checks.SetAttribute(Key("icongrayed"), MVariant("checkgrayed"));
  return pack;
}

// An uncompressed 32-bit TGA, rows top first, every pixel (r, g, b, a).
inline std::string Tga(int width, int height, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(width), out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height), out[15] = static_cast<char>(height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  for (int i = 0; i < width * height; ++i) {
    out += static_cast<char>(b);
    out += static_cast<char>(g);
    out += static_cast<char>(r);
    out += static_cast<char>(a);
  }
  return out;
}

}  // namespace stylepack
