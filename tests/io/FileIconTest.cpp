#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "graphics/ImageFileTestSupport.h"
#include "graphics/MBitmap.h"
#include "io/MFile.h"
#include "io/MFileIcon.h"
#include "support/ChildCost.h"
#include "support/TestEnvironment.h"

namespace {
using Text = MStringT<60>;

void WritePng(const std::string& path, int width, uint32_t rgba, int height = 3) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, rgba);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

MBitmap* Icon(const std::string& path) {
  MBitmap unused;
  return MFile::GetFileIcon(Copied(path), unused);
}

MBitmap* Decoded(const unsigned char* data, int size) {
  static MBitmap bitmap;
  bitmap.LoadMIMG(data, size);
  return &bitmap;
}
}  // namespace

TEST(FileIcon, BuiltInIconsAreThirtyTwoPixelsAtDoubleResolution) {
  struct Data {
    const unsigned char* bytes;
    int size;
  } all[] = {{MFileIcon_home, sizeof MFileIcon_home},           {MFileIcon_documents, sizeof MFileIcon_documents},
             {MFileIcon_downloads, sizeof MFileIcon_downloads}, {MFileIcon_desktop, sizeof MFileIcon_desktop},
             {MFileIcon_folder, sizeof MFileIcon_folder},       {MFileIcon_fileaudio, sizeof MFileIcon_fileaudio},
             {MFileIcon_fileimage, sizeof MFileIcon_fileimage}, {MFileIcon_filetext, sizeof MFileIcon_filetext},
             {MFileIcon_file, sizeof MFileIcon_file}};
  for (const Data& data : all) {
    MBitmap bitmap;
    bitmap.LoadMIMG(data.bytes, data.size);
    EXPECT_EQ(bitmap.GetWidth(), 32);
    EXPECT_EQ(bitmap.GetHeight(), 32);
  }
  const std::string folder = glarvex_test::SandboxFolder();
  std::ofstream(folder + "/song.WAV") << "x";
  std::ofstream(folder + "/other.wav") << "x";
  MBitmap* audio = Icon(folder + "/song.WAV");
  EXPECT_EQ(audio, Icon(folder + "/other.wav"));  // one cached bitmap per kind
  EXPECT_EQ(audio->m_Density, 2);
  EXPECT_NE(audio, Icon(folder + "/picture.png"));
  EXPECT_NE(Icon(folder + "/notes.txt"), Icon(folder + "/no-extension"));
  EXPECT_EQ(Icon(folder + "/no-extension"), Icon(folder + "/archive.zip"));
  // The home folder's icon differs from a plain folder's.
  EXPECT_NE(Icon(Ascii(MFile::SystemPath::Get(MFile::SystemPath::Home))), Icon(folder));
  EXPECT_EQ(Icon(Ascii(MFile::SystemPath::Get(MFile::SystemPath::Documents)))->GetPixel(16, 16),
            Decoded(MFileIcon_documents, sizeof MFileIcon_documents)->GetPixel(16, 16));
}

TEST(FileIcon, DirectoryIconAppliesToTheFolderAndBelow) {
  const std::string root = glarvex_test::SandboxFolder() + "/icons";
  MFile::CreatePath(Copied(root + "/big/sub/deeper"));
  MFile::CreatePath(Copied(root + "/small"));
  MFile::CreatePath(Copied(root + "/broken"));
  WritePng(root + "/big/.directoryicon", 24, 0xFF0000FFu);
  WritePng(root + "/small/.directoryicon", 16, 0xFF00FF00u);
  std::ofstream(root + "/broken/.directoryicon") << "not a png";

  MBitmap* big = Icon(root + "/big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->GetWidth(), 24);
  EXPECT_EQ(big->m_Density, 2);
  EXPECT_EQ(big->GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Icon(root + "/big/sub/deeper"), big);
  MBitmap* small = Icon(root + "/small");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->m_Density, 1);  // narrower than 20 pixels
  EXPECT_EQ(Icon(root + "/broken"), nullptr);
}

// An icon drawn 16 to 20 units wide is read up to 256 x 256 pixels; a larger file gives no
// icon, as one that cannot be read does.
TEST(FileIcon, DirectoryIconsBeyond256PixelsAreRefused) {
  const struct {
    int width, height;
    bool loads;
  } cases[] = {{256, 256, true}, {257, 8, false}, {8, 257, false}, {1, 65536, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string folder =
        glarvex_test::SandboxFolder() + "/sized-" + std::to_string(c.width) + "x" + std::to_string(c.height);
    MFile::CreatePath(Copied(folder));
    WritePng(folder + "/.directoryicon", c.width, 0xFF336699u, c.height);
    MBitmap* icon = Icon(folder);
    EXPECT_EQ(icon != nullptr, c.loads);
    if (icon) {
      EXPECT_EQ(icon->GetSize(), (MVector2DT<int>{c.width, c.height}));
    }
  }
}

// Browsing folders of a downloaded collection, each with an icon file of its own, keeps
// little for the rest of the process: six icons of 5792 x 5792 (some 130 KB each) are
// refused from their headers; a hundred distinct ones of 256 x 256 fill the cache up to its
// bound, and those beyond it give no icon. Each browse runs in a child process that reports
// what its resident memory kept and how far its peak rose.
TEST(FileIcon, BrowsingFoldersOfLargeIconsKeepsLittle) {
  const std::string root = glarvex_test::SandboxFolder() + "/collection";
  std::vector<std::string> huge, distinct;
  const glarvex_test::Bytes large = glarvex_test::FlatRgbaPng(5792, false);
  for (int i = 0; i < 6; ++i) {
    huge.push_back(root + "/huge" + std::to_string(i));
    MFile::CreatePath(Copied(huge.back() + "/presets"));
    glarvex_test::WriteFile(huge.back() + "/.directoryicon", large);
  }
  // Browsed first in each child, so that the code the browse runs is paged in before it counts.
  const std::string warmUp = root + "/warm-up";
  MFile::CreatePath(Copied(warmUp + "/small"));
  glarvex_test::WriteFile(warmUp + "/.directoryicon", large);
  WritePng(warmUp + "/small/.directoryicon", 16, 0xFF0000FFu, 16);
  for (int i = 0; i < 100; ++i) {
    distinct.push_back(root + "/distinct" + std::to_string(i));
    MFile::CreatePath(Copied(distinct.back() + "/presets"));
    WritePng(distinct.back() + "/.directoryicon", 256, 0xFF000000u | static_cast<uint32_t>(i * 5), 256);
  }
  const struct {
    const char* what;
    const std::vector<std::string>& folders;
    long mostKeptKb;  // a MiB for each large icon; the cache's 4 MiB and what the allocator keeps of the reads
  } cases[] = {{"six folders of 5792 x 5792 icons", huge, 6 * 1024},
               {"a hundred folders of 256 x 256 icons", distinct, 12 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildCost cost = CostInChild([&] {
      Icon(warmUp);
      Icon(warmUp + "/small");
      const long before = ResidentKb();
      int shown = 0;
      // A file list and a directory tree ask for each folder, and for what lies inside it.
      for (const std::string& folder : c.folders) shown += (Icon(folder) != nullptr) + (Icon(folder + "/presets") != nullptr);
      return std::to_string(ResidentKb() - before) + " " + std::to_string(shown) + " " +
             std::to_string(Icon(c.folders[0]) != nullptr);
    });
    ASSERT_TRUE(cost.exited) << "the browsing process died";
    long keptKb = -1;
    int shown = -1, firstStays = -1;
    std::sscanf(cost.text.c_str(), "%ld %d %d", &keptKb, &shown, &firstStays);
    EXPECT_LE(keptKb, c.mostKeptKb) << "KiB kept";
    EXPECT_LE(cost.peakGrowthKb, c.mostKeptKb + 16 * 1024) << "KiB at the peak";
    std::printf("  %s: %.1f ms, kept +%ld KiB, resident peak +%ld KiB, %d icons shown\n", c.what, cost.seconds * 1000, keptKb,
                cost.peakGrowthKb, shown);
    if (&c.folders == &distinct) {
      EXPECT_GT(shown, 0);
      EXPECT_LT(shown, 200) << "icons past the bound are not kept";
      EXPECT_EQ(firstStays, 1) << "an icon kept stays";
    } else {
      EXPECT_EQ(shown, 0);
    }
  }
}

TEST(FileIcon, PaletteDirectoryIconsComeAsColours) {
  const std::string root = glarvex_test::SandboxFolder() + "/palette-icon";
  MFile::CreatePath(Copied(root));
  MBitmap indexed;
  indexed.CreatePalletized({22, 22});
  indexed.Fill(MColor(12, 34, 56, 255));
  indexed.SavePNG(Copied(root + "/.directoryicon"));
  MBitmap* icon = Icon(root);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->IsPalletized());
  ASSERT_NE(icon->GetColors(), nullptr);
  EXPECT_EQ(icon->GetColors()[22 * 22 - 1], MColor(12, 34, 56, 255));
  EXPECT_EQ(icon->m_Density, 2);
}

TEST(Bitmap, DamagedImagesThrow) {
  MBitmap bitmap;
  ExpectThrows([&] { bitmap.LoadMIMG("MIMG", 4); }, "Could not read the required data from stream.", 256);
  unsigned char header[36] = {'M', 'I', 'M', 'X'};
  ExpectThrows([&] { bitmap.LoadMIMG(header, 36); }, "MIMG file is corrupt.", 0);
  std::memcpy(header, "MIMG", 4);
  header[16] = 7;
  ExpectThrows([&] { bitmap.LoadMIMG(header, 36); }, "Unknown MIMG file type. Please update the software.", 0);
  header[16] = 0;
  header[4] = 2;
  header[8] = 2;
  EXPECT_THROW(bitmap.LoadMIMG(header, 36), MException);  // no pixels follow
  EXPECT_EQ(bitmap.GetWidth(), 0);
}
