// The generator of the embedded product data: deterministic output, the framework's
// compressed binary XML, and the same tree as the framework's own reader makes of the
// authored text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <zlib.h>

#include "MCustomPluginEmbedded.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "support/TestEnvironment.h"

namespace {

// Takes a string of any template size by converting it to MStringT<60> first, so names, values and
// attribute keys can all be compared as std::string.
template <int N>
std::string Text(const MStringT<N>& text) {
  // The length comes from m_Size, so a zero byte inside the text would not cut the result short.
  MBuffer bytes = MStringT<60>(text).GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A file that can't be opened gives an empty string, not an error, so callers check for emptiness
// where it matters.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Inflate(const unsigned char* data, size_t size) {
  // The output is capped at 1 << 20 = 1048576 bytes; data that inflates to more makes uncompress
  // return Z_BUF_ERROR and fails the expectation. length goes in as the capacity and comes back as
  // the real size, to which the string is then cut.
  std::string out(1 << 20, '\0');
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, data, static_cast<uLong>(size)), Z_OK);
  out.resize(length);
  return out;
}

// Serves compressed embedded arrays and plain XML text alike, which lets the tests compare the two
// forms through a single reader.
MXmlItem LoadBytes(const void* data, size_t size) {
  MXmlItem tree;
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), static_cast<long long>(size));
  tree.Load(stream);
  return tree;
}

// Names, attribute names and texts, values and children, in order.
void ExpectSameTree(const MXmlItem& a, const MXmlItem& b) {
  EXPECT_EQ(Text(a.m_Name), Text(b.m_Name));
  EXPECT_EQ(Text(a.m_Value.GetString()), Text(b.m_Value.GetString())) << "in " << Text(a.m_Name);
  // The counts must match before the lists are walked, because the paired loop stops at the
  // shorter list and would pass over extra entries. A fatal failure leaves only this call; the
  // callers up the recursion carry on.
  ASSERT_EQ(a.GetAttributeCount(), b.GetAttributeCount());
  for (MAttribute *x = a.m_Attributes.GetHead(), *y = b.m_Attributes.GetHead(); x && y; x = x->m_Next, y = y->m_Next) {
    EXPECT_EQ(Text(x->m_Name.GetString()), Text(y->m_Name.GetString()));
    // Attributes stay strings even when they look numeric, such as a="1".
    EXPECT_EQ(x->m_Value.GetType(), MVariant::kString);
    EXPECT_EQ(Text(x->m_Value.GetString()), Text(y->m_Value.GetString()));
  }
  ASSERT_EQ(a.GetSubItemCount(), b.GetSubItemCount());
  for (MXmlItem *x = a.m_Children.GetHead(), *y = b.m_Children.GetHead(); x && y; x = x->m_Next, y = y->m_Next)
    ExpectSameTree(*x, *y);
}

// Runs the generator over one authored file; the generated source's text.
std::string Generate(const std::string& folder, const std::string& input) {
  const std::string header = folder + "/Embedded.h", source = folder + "/Embedded.cpp";
  // The single quotes keep paths with spaces whole in the shell.
  const std::string command =
      std::string(GLARVEX_EMBEDGEN) + " '" + header + "' '" + source + "' Item='" + input + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(source);
}

TEST(EmbeddedData, TheDefinitionIsCompressedBinaryXmlOfTheAuthoredTree) {
  const std::string binary = Inflate(CustomPluginDefinition, sizeof(CustomPluginDefinition));
  // The two checks below read 4 + 8 = 12 bytes.
  ASSERT_GE(binary.size(), 12u);
  // The explicit length is needed: built from the bare literal, the string would end at its
  // leading zero byte and be empty.
  EXPECT_EQ(binary.substr(0, 4), std::string("\0MBX", 4));
  EXPECT_EQ(binary.substr(4, 8), std::string("Xplugin\0", 8));

  const MXmlItem embedded = LoadBytes(CustomPluginDefinition, sizeof(CustomPluginDefinition));
  const std::string text = ReadFile(GLARVEX_PRODUCT_DEFINITION);
  // Stops an unreadable definition here, before an empty text is parsed.
  ASSERT_FALSE(text.empty());
  ExpectSameTree(embedded, LoadBytes(text.data(), text.size()));
  // Stored order of the root's attributes.
  MAttribute* first = embedded.m_Attributes.GetHead();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Text(first->m_Name.GetString()), "name");

  const MXmlItem settings = LoadBytes(CustomPluginSettings, sizeof(CustomPluginSettings));
  EXPECT_EQ(Text(settings.m_Name), "MHivemeshsettings");
}

TEST(EmbeddedData, TheGeneratorWritesTheSameBytesEveryTimeAndKeepsTextsAndEntities) {
  const std::string folder = glarvex_test::SandboxFolder();
  const std::string input = folder + "/item.xml";
  {
    std::ofstream out(input, std::ios::binary);
    // The sample mixes a declaration, a comment, entities, padded text with a comma, an empty
    // element and nesting.
    out << "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<root a=\"1\" b=\"x &amp; &lt;y&gt;\">\n"
           "  <child>  3,5 </child><empty/><deep><deeper n=\"-3\"/></deep>\n</root>\n";
  }
  const std::string first = Generate(folder, input);
  ASSERT_FALSE(first.empty());
  // Both runs write the same paths, so the first result is held in memory before the second
  // overwrites it.
  EXPECT_EQ(Generate(folder, input), first);

  // The generated array read back through the framework's reader.
  std::string bytes;
  // Reads the decimal numbers after the first brace, each ended by a comma, the last one included:
  // "{0,77,\n}" gives bytes 0 and 77.
  for (size_t at = first.find('{') + 1; at < first.size();) {
    const size_t comma = first.find(',', at);
    if (comma == std::string::npos) break;
    bytes += static_cast<char>(std::stoi(first.substr(at, comma - at)));
    at = comma + 1;
    // Ends at the closing brace; otherwise a later comma in the source would send non-numeric text
    // to stoi.
    if (first.find_first_not_of(" \n", at) != std::string::npos && first[first.find_first_not_of(" \n", at)] == '}') break;
  }
  const MXmlItem tree = LoadBytes(bytes.data(), bytes.size());
  const std::string text = ReadFile(input);
  ExpectSameTree(tree, LoadBytes(text.data(), text.size()));
  EXPECT_EQ(Text(tree.GetAttribute("b", "")), "x & <y>");
  // The padding around the text is dropped, while the comma inside it stays.
  EXPECT_EQ(Text(tree.m_Children.GetHead()->m_Value.GetString()), "3,5");

  // Broken input fails the build step with a message instead of writing anything.
  std::ofstream(input, std::ios::binary | std::ios::trunc) << "<root><open></root>";
  // Uses output names not written before, so the earlier successful result can't be mistaken for
  // this run's.
  const std::string command = std::string(GLARVEX_EMBEDGEN) + " '" + folder + "/B.h' '" + folder + "/B.cpp' Item='" +
                              input + "' 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  // Holds for a missing file as well as an empty one, since ReadFile returns an empty string for
  // both.
  EXPECT_TRUE(ReadFile(folder + "/B.cpp").empty());
}

}  // namespace
