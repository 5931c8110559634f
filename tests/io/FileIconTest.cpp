#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "graphics/MBitmap.h"
#include "io/MFile.h"
#include "io/MFileIcon.h"
#include "support/TestEnvironment.h"

namespace {
using Text = MStringT<60>;

void WritePng(const std::string& path, int width, uint32_t rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = 3;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * 3, rgba);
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
