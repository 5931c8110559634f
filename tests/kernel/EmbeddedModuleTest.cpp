/*
 * Runs modules through creation and release while the process-wide globals take their data from
 * buffers built into the program. Creating a module loads the resource library and translation
 * buffer, and the last release empties them again. The tests share those globals, so each has to
 * release its module and put back any buffer pointer it changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/MEncoding.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "kernel/ResourcePackSupport.h"
#include "support/TestEnvironment.h"

namespace {

std::string ReadAll(MStream& stream) {
  std::string bytes;
  char block[64];
  // Read's count drives the loop: zero or a negative value ends it, and data longer than 64 bytes
  // arrives in several blocks.
  for (long long n; (n = stream.Read(block, sizeof block)) > 0;) bytes.append(block, static_cast<size_t>(n));
  return bytes;
}

MStringT<60> Text(const std::string& bytes) {
  MStringT<60> text;
  text.SetText8(bytes.data(), static_cast<int>(bytes.size()));
  return text;
}

TEST(EmbeddedData, LoadedInPlaceOnEveryCycleAndPreferredToAPackFile) {
  ASSERT_NE(MModuleResourceBuffer, nullptr) << "the program's definitions replace the library's defaults";
  const std::string bundle = glarvex_test::SandboxFolder() + "/Bundle.vst3";
  std::filesystem::create_directories(bundle);
  // The file uses the same resource name with other content, so the text read back tells which
  // source was used. The temporary stream closes at the end of this statement, before any module
  // exists.
  std::ofstream(glarvex_test::SandboxFolder() + "/Bundle.mrf", std::ios::binary)
      << glarvex_test::OneResourcePack("greeting", "from the file");
  // The second cycle shows that a release leaves the globals ready to be loaded again.
  for (int cycle = 0; cycle < 2; ++cycle) {
    MModule* module = MCreateModule("Glarvex");
    MResourceLibrary& library = MGlobalsInstance.m_ResourceLibrary;
    EXPECT_EQ(ReadAll(library.Get("greeting").GetStream()), "hello") << cycle;
    // In place: the data is the tail of the embedded buffer, borrowed.
    EXPECT_EQ(library.m_Data.m_Data, MModuleResourceBuffer + MModuleResourceBufferSize - 5);
    EXPECT_EQ(library.m_Data.m_Attached, 1);
    EXPECT_EQ(MGlobalsInstance.m_TranslationBuffer.m_Data, MModuleTranslationBuffer);
    EXPECT_EQ(MGlobalsInstance.m_TranslationBuffer.m_Size, 2);
    EXPECT_EQ(MGlobalsInstance.m_TranslationBuffer.m_Attached, 1);
    module->SetModulePath(Text(bundle));
    module->Initialize();
    EXPECT_EQ(ReadAll(library.Get("greeting").GetStream()), "hello") << "no pack is looked for";
    EXPECT_EQ(MEncoding::GetCodec("cp1251")->GetName().GetLength(), 12);

    // Taking one reference and dropping it ends the module, so the pointer is not used afterwards.
    MModuleAddRef(*module);
    MModuleDecRef(*module);
    EXPECT_TRUE(library.IsEmpty());
    EXPECT_EQ(library.m_Data.m_Data, nullptr);
    EXPECT_EQ(MGlobalsInstance.m_TranslationBuffer.m_Size, 0);
    EXPECT_EQ(MGlobalsInstance.m_TranslationBuffer.m_Data, nullptr);
    EXPECT_EQ(MGlobalsInstance.m_Codecs.m_Names.GetCount(), 0);
  }
  // The embedded bytes were only borrowed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(MModuleResourceBuffer) + MModuleResourceBufferSize - 5, 5), "hello");
}

TEST(EmbeddedData, ADamagedPackFailsTheCreationAndTheNextOneTriesAgain) {
  // Keeps the real buffer and size, since the test overwrites both globals.
  const unsigned char* good = MModuleResourceBuffer;
  const int32_t goodSize = MModuleResourceBufferSize;
  // The definition claims more bytes than the pack holds.
  const std::string damaged = glarvex_test::PackBytes("<pack><resources/></pack>", "") + std::string(3, 'x');
  std::string broken = damaged;
  broken[4] = 100;
  // The global points into broken's own storage, so the string must stay alive and unchanged until
  // the pointer is put back.
  MModuleResourceBuffer = reinterpret_cast<const unsigned char*>(broken.data());
  MModuleResourceBufferSize = static_cast<int32_t>(broken.size());
  // A failed creation must undo itself: no instance listed, the count at 0 and the library empty.
  // These checks are not fatal, so the buffers are restored even when one fails.
  EXPECT_THROW(MCreateModule("Glarvex"), MException);
  EXPECT_EQ(ModuleInstances.GetCount(), 0);
  EXPECT_EQ(MGlobalsInitialized.load(), 0);
  EXPECT_TRUE(MGlobalsInstance.m_ResourceLibrary.IsEmpty());

  MModuleResourceBuffer = good;
  MModuleResourceBufferSize = goodSize;
  MModule* module = MCreateModule("Glarvex");
  EXPECT_EQ(MGlobalsInitialized.load(), 1);
  EXPECT_TRUE(MGlobalsInstance.m_ResourceLibrary.Exists("greeting"));
  MModuleAddRef(*module);
  MModuleDecRef(*module);
}

}  // namespace
