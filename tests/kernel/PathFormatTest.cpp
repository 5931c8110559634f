#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/MFile.h"
#include "kernel/MPathFormat.h"
#include "kernel/StringTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

using P = MPathFormat<0>;
using Text = MStringT<60>;

struct Case {
  const char* in;
  const char* out;
};

TEST(PathFormat, SplitsFolderNameAndExtension) {
  for (Case c : {Case{"a/b/c.txt", "a/b"}, {"a/b/", "a/b"}, {"/file", "/"}, {"file", "/"}, {"", "/"}, {"dir\\x/y", "dir"}})
    EXPECT_EQ(Utf8(P::ExtractPath(c.in)), c.out) << c.in;
  for (Case c : {Case{"a/b/c.txt", "c.txt"}, {"a/b/", ""}, {"c.txt", "c.txt"}, {"dir\\x/y", "x/y"}})
    EXPECT_EQ(Utf8(P::ExtractFileName(c.in)), c.out) << c.in;
  for (Case c : {Case{"a/b.tar.gz", "gz"}, {"a/.profile", "profile"}, {"a/file.", ""}, {"a.d/file", ""}})
    EXPECT_EQ(Utf8(P::ExtractExtension(c.in)), c.out) << c.in;
  for (Case c : {Case{"a/b.tar.gz", "b.tar"}, {"a/.profile", ""}, {"a.d/file", "file"}})
    EXPECT_EQ(Utf8(P::ExtractFileNameNoExt(c.in)), c.out) << c.in;
}

TEST(PathFormat, ChangesExtensions) {
  const struct {
    const char *path, *extension, *result;
  } cases[] = {{"a/b.txt", "wav", "a/b.wav"}, {"a.d/b", "wav", "a.d/b.wav"}, {"b", "wav", "b.wav"},
               {"", "wav", ".wav"},           {"b.txt", "", "b."},             {".profile", "txt", ".txt"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::ChangeExtension(c.path, c.extension)), c.result) << c.path;
}

TEST(PathFormat, RelativePaths) {
  const struct {
    const char *path, *base, *result;
  } cases[] = {{"/a/b/c/d.txt", "/a/b", "c/d.txt"}, {"/a/b/c.txt", "/a/x/y", "../../b/c.txt"},
               {"/a", "/a/b/c", "../.."},            {"/Users/A/x", "/users/a/", "x"},
               {"/a/b", "/A/B", ""},                 {"a/b", "/a", "a/b"},
               {"/a/b", "/", "/a/b"},                {"/a/b", "/c/d", "../../a/b"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::GetRelativePath(c.path, c.base)), c.result) << c.path << " " << c.base;
}

TEST(PathFormat, AppendsNames) {
  const struct {
    const char *folder, *name, *result;
  } cases[] = {{"", "x", "x"},          {"/a", "", "/a"},           {"/a", "/", "/a"},        {"/a", "\\", "/a"},
               {"/", "x", "/x"},        {"/", "/x", "/x"},         {"/a", "b", "/a/b"},
               {"/a/", "/b", "/a/b"},   {"/a/b", "../c", "/a/c"},   {"/a/b", "..", "/a/"},    {"/a/b", "../../c", "/c"},
               {"..", "..", "../.."},   {"/a/..", "../x", "/a/../../x"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(P::AppendPath(c.folder, c.name)), c.result) << c.folder << " + " << c.name;
}

TEST(PathFormat, CorrectPathUsesHomeAndTheCurrentFolder) {
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(Utf8(P::GetCorrectPath("~/x")), home + "/x");
  EXPECT_EQ(Utf8(P::GetCorrectPath("")), "/");
  EXPECT_EQ(Utf8(P::GetCorrectPath("/")), "/");
  EXPECT_EQ(Utf8(P::GetCorrectPath("\\a\\b\\")), "/a/b");
  EXPECT_EQ(Utf8(P::GetCorrectPath("rel")), std::filesystem::current_path().string() + "/rel");
}

TEST(FileFilter, MatchesExtensionsIgnoringCase) {
  MFileFilter filter("wav;aiff");
  for (const char* name : {"x.WAV", "y.aiff"}) EXPECT_TRUE(filter.Is(name)) << name;
  for (const char* name : {"z.mp3", "noextension"}) EXPECT_FALSE(filter.Is(name)) << name;

  MFileFilter any;
  any.Add("Anything", "");
  any.Add("Wave", "wav");
  EXPECT_TRUE(any.Is("noextension"));
  EXPECT_EQ(any.GetByExtension("wav"), any.GetType(0));

  EXPECT_TRUE(MFileFilter::Audio.Is("take.Flac"));
  EXPECT_TRUE(MFileFilter::Images.Is("cover.jpeg"));
  EXPECT_FALSE(MFileFilter::Text.Is("notes"));
  EXPECT_TRUE(MFileFilter::NAM.Is("amp.nam"));
  EXPECT_EQ(Utf8(MFileFilter::Audio.GetType(0)->m_Description), "Audio files");
  EXPECT_EQ(MFileFilter::Audio.GetType(0)->m_Extensions.GetCount(), 16);
}

TEST(Files, SystemFoldersLiveUnderHomeAndTheSystemRoot) {
  const std::string sandbox = glarvex_test::SandboxFolder();
  EXPECT_EQ(Utf8(MFile::SystemPath::Get(MFile::SystemPath::UserData)), sandbox + "/home/Library/Application Support/Ferndusk");
  EXPECT_EQ(Utf8(MFile::SystemPath::Get(MFile::SystemPath::GlobalData)), sandbox + "/root/Library/Application Support/Ferndusk");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox + "/root/Library/Application Support/Ferndusk"));
  EXPECT_EQ(Utf8(MFile::GetLogPath("x.log")), sandbox + "/home/Desktop/Logs/x.log");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox + "/home/Desktop/Logs"));
}

}  // namespace
