// embedgen: turns the product's data into the framework's compressed binary XML, written as
// C++ byte arrays for the library to embed. It runs on the build machine while the library
// that could read its output is being built, so it links zlib alone and writes the binary
// form itself:
//   magic 00 'M' 'B' 'X', then per item 'X' name 0, per attribute 'A' name 0 value, the
//   item's value as 'V' value, '/' after each child item and '~' after the root.
// Values are typed as EmbedTree.h tells. An item is either authored XML text, whose values
// are all texts (an item's text is the concatenation of its character data with leading and
// trailing blanks removed; an empty one writes no 'V'), or a tree built by the generator
// itself from the product's data tables ("@" and the tree's name).
//
// Usage: embedgen <header> <source> <Name>=<input.xml | @Tree>...
// The header declares each Name as an array whose bound is the item's size (so sizeof
// gives it), the source defines them. The same input gives the same bytes on every run.
//
// Usage: embedgen --artwork <header> <source> <style.xml>
// The product's artwork: the skin images (SkinImages.h), each an MIMG array named after the
// image with the table CustomPluginImages of names, arrays and sizes in registration
// order, and the resource buffer CustomPluginResources (StylePack.h) whose only resource
// "mstyle" is the style pack made from the authored style definition.
//
// Usage: embedgen --style-images <header> <source>
// The base style's own pictures (StyleImages.h), each a zlib stream in an array of its own:
// the tables MStyleIcons13 and MStyleIcons26 of the icon masks and MStyleCursors of the
// cursor images with their hot spots, entries as data, size (and hot spot).
#include <zlib.h>

#include <cstring>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EmbedTree.h"
#include "SkinImages.h"
#include "StyleImages.h"
#include "StylePack.h"

namespace {

using Element = EmbedElement;

class Parser {
 public:
  explicit Parser(std::string text) : m_Text(std::move(text)) {}

  Element ParseDocument() {
    SkipMisc();
    if (!At("<")) Fail("root element expected");
    Element root = ParseElement(0);
    SkipMisc();
    if (m_Position != m_Text.size()) Fail("content after the root element");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    size_t line = 1;
    for (size_t i = 0; i < m_Position && i < m_Text.size(); ++i) line += m_Text[i] == '\n';
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }
  bool At(const char* token) const { return m_Text.compare(m_Position, std::char_traits<char>::length(token), token) == 0; }
  void Expect(const char* token) {
    if (!At(token)) Fail(std::string("'") + token + "' expected");
    m_Position += std::char_traits<char>::length(token);
  }
  void SkipUntil(const char* token) {
    const size_t end = m_Text.find(token, m_Position);
    if (end == std::string::npos) Fail(std::string("unterminated, '") + token + "' expected");
    m_Position = end + std::char_traits<char>::length(token);
  }
  void SkipBlanks() {
    while (m_Position < m_Text.size() && static_cast<unsigned char>(m_Text[m_Position]) <= 32) ++m_Position;
  }
  // Blanks, comments, processing instructions and a document type between items.
  void SkipMisc() {
    for (;;) {
      SkipBlanks();
      if (At("<?")) SkipUntil("?>");
      else if (At("<!--")) SkipUntil("-->");
      else if (At("<!DOCTYPE")) SkipUntil(">");
      else return;
    }
  }
  static bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }
  std::string ParseName() {
    const size_t start = m_Position;
    while (m_Position < m_Text.size() && IsNameCharacter(m_Text[m_Position])) ++m_Position;
    if (start == m_Position) Fail("name expected");
    return m_Text.substr(start, m_Position - start);
  }
  static void AppendUTF8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Character data up to one of the stop characters, entities resolved.
  std::string ParseCharacters(char stop) {
    std::string out;
    while (m_Position < m_Text.size() && m_Text[m_Position] != stop) {
      if (stop != '<' && m_Text[m_Position] == '<') Fail("'<' in an attribute value");
      if (m_Text[m_Position] != '&') {
        out += m_Text[m_Position++];
        continue;
      }
      const size_t end = m_Text.find(';', m_Position);
      if (end == std::string::npos) Fail("unterminated entity");
      const std::string entity = m_Text.substr(m_Position + 1, end - m_Position - 1);
      m_Position = end + 1;
      if (entity == "amp") out += '&';
      else if (entity == "lt") out += '<';
      else if (entity == "gt") out += '>';
      else if (entity == "quot") out += '"';
      else if (entity == "apos") out += '\'';
      else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const unsigned long code = std::stoul(entity.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10);
        if (code == 0 || code > 0x10FFFF) Fail("character reference out of range");
        AppendUTF8(out, static_cast<uint32_t>(code));
      } else {
        Fail("unknown entity &" + entity + ";");
      }
    }
    return out;
  }
  Element ParseElement(int depth) {
    if (depth > 200) Fail("items nested too deeply");
    Expect("<");
    Element element;
    std::string text;
    element.name = ParseName();
    for (;;) {
      SkipBlanks();
      if (At("/>")) {
        m_Position += 2;
        return element;
      }
      if (At(">")) {
        ++m_Position;
        break;
      }
      std::string name = ParseName();
      SkipBlanks();
      Expect("=");
      SkipBlanks();
      if (!At("\"") && !At("'")) Fail("quoted attribute value expected");
      const char quote = m_Text[m_Position++];
      std::string value = ParseCharacters(quote);
      Expect(quote == '"' ? "\"" : "'");
      element.attributes.emplace_back(std::move(name), EmbedValue::Text(std::move(value)));
    }
    for (;;) {
      if (m_Position >= m_Text.size()) Fail("unterminated element <" + element.name + ">");
      if (At("</")) {
        m_Position += 2;
        if (ParseName() != element.name) Fail("mismatched end of <" + element.name + ">");
        SkipBlanks();
        Expect(">");
        break;
      }
      if (At("<!--")) SkipUntil("-->");
      else if (At("<![CDATA[")) {
        m_Position += 9;
        const size_t end = m_Text.find("]]>", m_Position);
        if (end == std::string::npos) Fail("unterminated CDATA");
        text += m_Text.substr(m_Position, end - m_Position);
        m_Position = end + 3;
      } else if (At("<?")) SkipUntil("?>");
      else if (At("<")) element.children.push_back(ParseElement(depth + 1));
      else text += ParseCharacters('<');
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first != std::string::npos) element.Value(EmbedValue::Text(text.substr(first, last - first + 1)));
    return element;
  }

  std::string m_Text;
  size_t m_Position = 0;
};

template <class T>
void PutLittleEndian(std::string& out, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  // The build machines are little-endian like the targets; the bytes go out as they lie.
  out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

void PutText(std::string& out, const std::string& text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80 && c != 0;
  if (ascii) {
    out += 's';
    out += text;
    out += '\0';
    return;
  }
  const uint32_t count = static_cast<uint32_t>(text.size());
  out += 'u';
  for (int i = 0; i < 4; ++i) out += static_cast<char>((count >> (8 * i)) & 0xFF);
  out += text;
}

void PutValue(std::string& out, const EmbedValue& value) {
  switch (value.kind) {
    case EmbedValue::kText:
      PutText(out, value.bytes);
      return;
    case EmbedValue::kInteger: {
      const int64_t v = value.integer;
      if (v >= INT8_MIN && v <= INT8_MAX) {
        out += '1';
        PutLittleEndian(out, static_cast<int8_t>(v));
      } else if (v >= INT16_MIN && v <= INT16_MAX) {
        out += '2';
        PutLittleEndian(out, static_cast<int16_t>(v));
      } else if (v >= INT32_MIN && v <= INT32_MAX) {
        out += '4';
        PutLittleEndian(out, static_cast<int32_t>(v));
      } else {
        out += '8';
        PutLittleEndian(out, v);
      }
      return;
    }
    case EmbedValue::kDouble:
      out += 'd';
      PutLittleEndian(out, value.number);
      return;
    case EmbedValue::kBuffer:
      out += 'b';
      PutLittleEndian(out, static_cast<int32_t>(value.bytes.size()));
      out += value.bytes;
      return;
  }
}

void PutElement(std::string& out, const Element& element, bool root) {
  out += 'X';
  out += element.name;
  out += '\0';
  for (const auto& [name, value] : element.attributes) {
    out += 'A';
    out += name;
    out += '\0';
    PutValue(out, value);
  }
  if (element.hasValue) {
    out += 'V';
    PutValue(out, element.value);
  }
  for (const Element& child : element.children) PutElement(out, child, false);
  out += root ? '~' : '/';
}

std::vector<unsigned char> Compress(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<unsigned char> out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9) !=
      Z_OK)
    throw std::runtime_error("zlib failed");
  out.resize(size);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes only when the content changed, so an unchanged item does not rebuild the library.
void WriteFile(const std::string& path, const std::string& content) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == content) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// C++ source of one byte array: 24 numbers a line.
void PutArray(std::ostringstream& definitions, const std::string& name, const std::string& bytes) {
  definitions << "\nconst unsigned char " << name << "[" << bytes.size() << "] = {";
  for (size_t b = 0; b < bytes.size(); ++b) {
    if (b % 24 == 0) definitions << "\n";
    definitions << static_cast<unsigned>(static_cast<unsigned char>(bytes[b])) << ",";
  }
  definitions << "\n};\n";
}

int WriteArtwork(const std::string& header, const std::string& source, const std::string& styleInput) {
  const std::string include = header.substr(header.find_last_of('/') + 1);
  std::ostringstream declarations, definitions;
  declarations << "#pragma once\n// Generated by embedgen from the product's artwork: do not edit.\n"
                  "#include <cstdint>\n\n"
                  "struct MCustomPluginImage {\n  const char* m_Name;\n  const unsigned char* m_Data;\n"
                  "  int32_t m_Size;\n};\n";
  definitions << "// Generated by embedgen from the product's artwork: do not edit.\n#include \"" << include << "\"\n";
  const std::vector<SkinImage> images = BuildSkinImages();
  for (const SkinImage& image : images) {
    declarations << "extern const unsigned char CustomPluginImage" << image.name << "[" << image.mimg.size() << "];\n";
    PutArray(definitions, "CustomPluginImage" + image.name, image.mimg);
  }
  declarations << "// The skin images in registration order.\nextern const MCustomPluginImage CustomPluginImages["
               << images.size() << "];\n";
  definitions << "\nconst MCustomPluginImage CustomPluginImages[" << images.size() << "] = {\n";
  for (const SkinImage& image : images)
    definitions << "    {\"" << image.name << "\", CustomPluginImage" << image.name << ", " << image.mimg.size() << "},\n";
  definitions << "};\n";
  Element style;
  try {
    style = Parser(ReadFile(styleInput)).ParseDocument();
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(styleInput + ": " + e.what());
  }
  const std::string resources = BuildResourceBuffer(style);
  declarations << "// The resource pack of the product (the style \"mstyle\").\nextern const unsigned char CustomPluginResources["
               << resources.size() << "];\n";
  PutArray(definitions, "CustomPluginResources", resources);
  WriteFile(header, declarations.str());
  WriteFile(source, definitions.str());
  return 0;
}

int WriteStyleImages(const std::string& header, const std::string& source) {
  const std::string include = header.substr(header.find_last_of('/') + 1);
  std::ostringstream declarations, definitions;
  declarations << "#pragma once\n// Generated by embedgen: the base style's own pictures. Do not edit.\n"
                  "#include <cstdint>\n\n"
                  "struct MStyleEmbeddedImage {\n  const unsigned char* m_Data;\n  int32_t m_Size;\n"
                  "  int16_t m_HotSpotX, m_HotSpotY;\n};\n";
  definitions << "// Generated by embedgen: the base style's own pictures. Do not edit.\n#include \"" << include << "\"\n";
  const auto compressed = [](const std::string& bytes) {
    const std::vector<unsigned char> packed = Compress(bytes);
    return std::string(reinterpret_cast<const char*>(packed.data()), packed.size());
  };
  for (int size : {13, 26}) {
    const std::vector<std::string> icons = styleimages::Icons(size);
    const std::string table = "MStyleIcons" + std::to_string(size);
    std::ostringstream entries;
    for (size_t i = 0; i < icons.size(); ++i) {
      const std::string name = table + "_" + std::to_string(i);
      const std::string bytes = compressed(icons[i]);
      PutArray(definitions, name, bytes);
      entries << "    {" << name << ", sizeof " << name << ", 0, 0},\n";
    }
    declarations << "extern const MStyleEmbeddedImage " << table << "[" << icons.size() << "];\n";
    definitions << "\nconst MStyleEmbeddedImage " << table << "[" << icons.size() << "] = {\n" << entries.str() << "};\n";
  }
  const std::vector<styleimages::Cursor> cursors = styleimages::Cursors();
  std::ostringstream entries;
  std::string previous, previousName;
  for (size_t i = 0; i < cursors.size(); ++i) {
    std::string name = "MStyleCursor_" + std::to_string(i);
    if (cursors[i].tga == previous) {
      name = previousName;  // the same picture: one array
    } else {
      PutArray(definitions, name, compressed(cursors[i].tga));
    }
    previous = cursors[i].tga;
    previousName = name;
    entries << "    {" << name << ", sizeof " << name << ", " << cursors[i].hotX << ", " << cursors[i].hotY << "},\n";
  }
  declarations << "extern const MStyleEmbeddedImage MStyleCursors[" << cursors.size() << "];\n";
  definitions << "\nconst MStyleEmbeddedImage MStyleCursors[" << cursors.size() << "] = {\n" << entries.str() << "};\n";
  WriteFile(header, declarations.str());
  WriteFile(source, definitions.str());
  return 0;
}

}  // namespace

std::string EmbedBinaryXml(const EmbedElement& root) {
  std::string binary("\0MBX", 4);
  PutElement(binary, root, true);
  const std::vector<unsigned char> bytes = Compress(binary);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--artwork") {
    try {
      return WriteArtwork(argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "embedgen: %s\n", e.what());
      return 1;
    }
  }
  if (argc == 4 && std::string(argv[1]) == "--style-images") {
    try {
      return WriteStyleImages(argv[2], argv[3]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "embedgen: %s\n", e.what());
      return 1;
    }
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: embedgen <header> <source> <Name>=<input.xml | @Tree>...\n");
    return 2;
  }
  try {
    const std::string header = argv[1];
    const std::string include = header.substr(header.find_last_of('/') + 1);
    std::ostringstream declarations, definitions;
    declarations << "#pragma once\n// Generated by embedgen from the product's data: do not edit.\n";
    definitions << "// Generated by embedgen from the product's data: do not edit.\n#include \"" << include << "\"\n";
    for (int i = 3; i < argc; ++i) {
      const std::string argument = argv[i];
      const size_t equals = argument.find('=');
      if (equals == std::string::npos || equals == 0) throw std::runtime_error("Name=input expected: " + argument);
      const std::string name = argument.substr(0, equals);
      const std::string input = argument.substr(equals + 1);
      Element root;
      if (!input.empty() && input[0] == '@') {
        if (input != "@CustomPluginSettings") throw std::runtime_error("no tree named " + input.substr(1));
        root = BuildCustomPluginSettings();
      } else {
        try {
          root = Parser(ReadFile(input)).ParseDocument();
        } catch (const std::runtime_error& e) {
          throw std::runtime_error(input + ": " + e.what());
        }
      }
      std::string binary("\0MBX", 4);
      PutElement(binary, root, true);
      const std::vector<unsigned char> bytes = Compress(binary);
      declarations << "extern const unsigned char " << name << "[" << bytes.size() << "];\n";
      definitions << "\nconst unsigned char " << name << "[" << bytes.size() << "] = {";
      for (size_t b = 0; b < bytes.size(); ++b) {
        if (b % 16 == 0) definitions << "\n   ";
        definitions << " " << static_cast<unsigned>(bytes[b]) << ",";
      }
      definitions << "\n};\n";
    }
    WriteFile(header, declarations.str());
    WriteFile(argv[2], definitions.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "embedgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
