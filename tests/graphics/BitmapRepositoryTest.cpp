/*
 * Follows an image from its registration by name, through decoding on first use, to the choice of
 * a size for drawing. Registration reads the header, so the size is known while the pixels are
 * still missing; GetBitmap then decodes into the same entry. Sets refer to entries held by a
 * repository or by the test, and can add half-size copies that hang on the entry itself. Tests
 * that need the framework's global repository share it through a fixture that clears it
 * afterwards. The last part checks the memory budget and the limit that the header puts on
 * decoding.
 */
#include <gtest/gtest.h>

#include "graphics/MBitmapRepository.h"

namespace {

// The repository owns its bitmaps: the sanitizer build reports any it fails to delete.
TEST(BitmapRepository, NamesIgnoreCaseAndEmptyingDeletesTheBitmaps) {
  MBitmapRepository repository;
  // Add hands the entry over to the repository, so it has to come from new and must not be deleted
  // here. After Clear the pointer dangles, which is why the later checks go through names.
  MBitmapOnDemand* knob = new MBitmapOnDemand;
  repository.Add("Knob", knob);
  repository.Add("Slider", new MBitmapOnDemand);
  EXPECT_EQ(repository.Get("KNOB"), knob);
  EXPECT_EQ(repository.Get("knob")->GetBitmap(), &knob->m_Bitmap);
  EXPECT_EQ(repository.Get("Fader"), nullptr);
  repository.Clear();
  EXPECT_EQ(repository.GetCount(), 0);
  EXPECT_EQ(repository.Get("Knob"), nullptr);
  repository.Add("Knob", new MBitmapOnDemand);  // usable again; the destructor deletes it
  EXPECT_NE(repository.Get("Knob"), nullptr);
}

}  // namespace

// ---- On-demand bitmaps, registration and sets ------------------------------------------------

#include <string>

#include "ImageFileTestSupport.h"
#include "kernel/MGlobals.h"
#include "support/TestEnvironment.h"

namespace {
using namespace glarvex_test;
using Text = MStringT<60>;

// A type 0 MIMG of one colour.
Bytes SolidMimg(int width, int height, MColor colour) {
  // Pixels are stored as blue, green, red, alpha. Tests with three different colour values would
  // notice swapped channels.
  Bytes pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {colour.b, colour.g, colour.r, colour.a});
  return MakeMimg(width, height, 0, 0, Deflate(pixels));
}

// The global repository is the framework's; each test leaves it empty.
struct GlobalImages : ::testing::Test {
  MBitmapRepository& global = MGlobalsInstance.m_BitmapRepository;
  // TearDown also runs after a fatal assertion in the test body, so a failing test does not leave
  // its entries to the next one.
  void TearDown() override { global.Clear(); }
};

TEST(BitmapOnDemand, RegistrationKnowsTheSizeAndDecodesOnFirstUse) {
  const Bytes image = SolidMimg(6, 4, MColor(10, 20, 30, 255));
  MBitmapRepository repository;
  repository.LoadBitmapMIMG("Knob", image.data(), static_cast<int>(image.size()));
  MBitmapOnDemand* knob = repository.Get("knob");
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->m_Bitmap.GetSize(), (MVector2DT<int>{6, 4}));
  // No pixels yet: the size above came from the header.
  EXPECT_EQ(knob->m_Bitmap.m_Pixels, nullptr);
  MBitmap* decoded = knob->GetBitmap();
  // Decoding fills the entry's own bitmap, so its address is the same before and after.
  EXPECT_EQ(decoded, &knob->m_Bitmap);
  // The last pixel of the 6 x 4 image shows that decoding reached the end.
  EXPECT_EQ(MColor::FromWord(decoded->GetPixel(5, 3)), MColor(10, 20, 30, 255));
}

TEST(BitmapOnDemand, PreloadWithoutExtensionPrefersMimgAndLoadsPngAtOnce) {
  const std::string folder = SandboxFolder();
  WriteFile(folder + "/both.mimg", SolidMimg(3, 2, MColor(1, 2, 3, 255)));
  MBitmapOnDemand both;
  // For a MIMG file Preload takes the size and leaves m_Loaded unset, and the pixels arrive with
  // GetBitmap. A PNG, as below, has its pixels as soon as Preload returns.
  both.Preload(Text((folder + "/both").c_str()), MColorizationSettings(), 0);
  EXPECT_FALSE(both.m_Loaded);
  EXPECT_EQ(both.m_Bitmap.GetSize(), (MVector2DT<int>{3, 2}));
  EXPECT_EQ(both.m_Bitmap.m_Pixels, nullptr);
  EXPECT_EQ(MColor::FromWord(both.GetBitmap()->GetPixel(2, 1)), MColor(1, 2, 3, 255));

  MBitmap png({2, 2});
  png.Fill(MColor(9, 9, 9, 255));
  png.SavePNG(Text((folder + "/only.png").c_str()));
  MBitmapOnDemand only;
  only.Preload(Text((folder + "/only").c_str()), MColorizationSettings(), 0);
  EXPECT_TRUE(only.m_Loaded);
  ASSERT_NE(only.m_Bitmap.m_Pixels, nullptr);
  EXPECT_EQ(MColor::FromWord(only.m_Bitmap.GetPixel(1, 1)), MColor(9, 9, 9, 255));

  MBitmapOnDemand missing;
  // With neither file present, the error names the path ending in .png.
  EXPECT_EQ(MessageOf([&] { missing.Preload(Text((folder + "/none").c_str()), MColorizationSettings(), 0); }),
            "Could not load image \"" + folder + "/none.png\".");
}

TEST(BitmapOnDemand, AFailedDecodeThrowsOnceThenGivesTheEmptyBitmap) {
  Bytes broken = SolidMimg(4, 4, MColor(1, 1, 1, 255));
  // The 40 bytes left are enough for Preload to accept the header, so the damage does not show
  // until the pixels are decoded.
  broken.resize(40);
  MBitmapOnDemand bitmap;
  bitmap.Preload(broken.data(), static_cast<int>(broken.size()), MColorizationSettings(), 0);
  EXPECT_EQ(MessageOf([&] { bitmap.GetBitmap(); }), "Error loading image from a data storage.");
  MBitmap* after = nullptr;
  // The failure is reported once. Later calls return a bitmap that is not null but empty, so a
  // caller that has to know must test IsEmpty.
  EXPECT_EQ(MessageOf([&] { after = bitmap.GetBitmap(); }), "");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->IsEmpty());

  MBitmapOnDemand copy;
  MBitmapOnDemand failing;
  failing.Preload(broken.data(), static_cast<int>(broken.size()), MColorizationSettings(), 0);
  // An entry with a source takes its pixels from there. The source fails in its turn, but the
  // caller sees the message of the copy, not that of the source.
  copy.m_Source = &failing;
  EXPECT_EQ(MessageOf([&] { copy.GetBitmap(); }), "Error loading image from a copy.");

  MBitmapOnDemand file;
  // Setting the path directly skips Preload, so the missing file is first noticed in GetBitmap.
  file.m_Path = "/nowhere/knob.mimg";
  EXPECT_EQ(MessageOf([&] { file.GetBitmap(); }), "Error loading image /nowhere/knob.mimg.");
}

TEST_F(GlobalImages, SetsUseTheGlobalEntryOrShareOneColourisedVariant) {
  const Bytes glass = SolidMimg(4, 2, MColor(200, 200, 200, 255));
  global.LoadBitmapMIMG("GlassA", glass.data(), static_cast<int>(glass.size()));
  MBitmapRepository plugin;

  MColorizationSettings off;
  MBitmapSet plain;
  // Without colourisation the set refers to the global entry itself, so nothing is added to the
  // plugin's repository.
  plain.LoadGlobal("GlassA", &plugin, off, "");
  ASSERT_EQ(plain.GetCount(), 1);
  EXPECT_EQ(plain.GetMember(0), global.Get("GlassA"));

  MColorizationSettings transparent;
  transparent.m_Enabled = true;
  // Colourisation is enabled, but a colour with alpha 0 changes nothing, so this too resolves to
  // the global entry and creates no variant.
  transparent.m_Color = MColor(255, 0, 0, 0);
  MBitmapSet neutral;
  neutral.LoadGlobal("GlassA", &plugin, transparent, "");
  EXPECT_EQ(neutral.GetMember(0), global.Get("GlassA"));
  EXPECT_EQ(plugin.GetCount(), 0);

  MColorizationSettings red;
  red.m_Enabled = true;
  red.m_Color = MColor(255, 0, 0, 255);
  red.m_Brightness = -0.5;
  MBitmapSet first, second;
  // The first load adds a variant to the plugin's repository under the name, a # and the ID of the
  // settings. The second load finds it there, so both sets share one entry and one decoded bitmap.
  first.LoadGlobal("GlassA", &plugin, red, "");
  second.LoadGlobal("GlassA", &plugin, red, "");
  ASSERT_EQ(plugin.GetCount(), 1);
  MBitmapOnDemand* variant = plugin.Get(Text("GlassA#") << red.GetID());
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(first.GetMember(0), variant);
  EXPECT_EQ(second.GetMember(0), variant);
  EXPECT_EQ(variant->m_Bitmap.GetSize(), (MVector2DT<int>{4, 2}));  // known before decoding
  MBitmap* coloured = variant->GetBitmap();
  EXPECT_NE(coloured->GetPixel(0, 0), global.Get("GlassA")->GetBitmap()->GetPixel(0, 0));

  // Without a repository the name is looked up globally only.
  MBitmapSet none;
  // A folder is given, yet with no repository to hold a loaded entry the set stays empty, and no
  // exception is thrown.
  none.LoadGlobal("Missing", nullptr, off, "/tmp");
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(GlobalImages, NumberedVariantsFollowTheNameUntilOneIsMissing) {
  const Bytes image = SolidMimg(2, 2, MColor(0, 0, 0, 255));
  // Led4 is missing, so the search ends after Led3 and Led5 is not reached.
  for (const char* name : {"Led", "Led2", "Led3", "Led5"}) global.LoadBitmapMIMG(name, image.data(), static_cast<int>(image.size()));
  MBitmapSet set;
  set.LoadGlobal("Led", nullptr, MColorizationSettings(), "");
  ASSERT_EQ(set.GetCount(), 3);
  // Higher numbers come first in the set and the plain name is last. The images are equal in size,
  // so this order comes from the names.
  EXPECT_EQ(set.GetMember(0), global.Get("Led3"));
  EXPECT_EQ(set.GetMember(2), global.Get("Led"));
}

TEST_F(GlobalImages, SetsLoadMissingNamesFromTheFolderIntoThePluginRepository) {
  const std::string folder = SandboxFolder();
  WriteFile(folder + "/Panel.mimg", SolidMimg(5, 5, MColor(4, 5, 6, 255)));
  MBitmapRepository plugin;
  MBitmapSet set;
  // The name is not registered globally, so Panel.mimg is read from the folder and registered with
  // the plugin under the bare name, where later loads can find it.
  set.LoadGlobal("Panel", &plugin, MColorizationSettings(), Text(folder.c_str()));
  ASSERT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.GetMember(0), plugin.Get("Panel"));
  EXPECT_EQ(set.GetBitmap(5, 0)->GetWidth(), 5);
}

TEST(BitmapSet, PicksByWidthAndHalvesTheFrontMember) {
  MBitmapOnDemand wide;
  wide.m_Bitmap.Create({100, 60});
  // Marks the bitmap as decoded, so that GetBitmap uses the pixels created here and does not look
  // for a source.
  wide.m_Loaded = true;
  MBitmapSet set;
  EXPECT_EQ(set.GetBitmap(10, 1), nullptr);
  set.Insert(0, wide, 0);
  // With the last argument 0 no smaller copy is made, although half of 100 would still cover 40.
  EXPECT_EQ(set.GetBitmap(40, 0), &wide.m_Bitmap);
  // For 40 the front member of 100 is halved to 50, and a further half of 25 would be too narrow.
  // For 20 the 50 is halved to 25. The request for 12 takes the 25 as it is and adds no member.
  struct Step {
    int asked, width, members;
  } steps[] = {{40, 50, 2}, {20, 25, 3}, {12, 25, 3}};
  for (const Step& step : steps) {
    MBitmap* chosen = set.GetBitmap(step.asked, 1);
    EXPECT_EQ(chosen->GetWidth(), step.width) << step.asked;
    EXPECT_EQ(set.GetCount(), step.members) << step.asked;
  }
  // Too wide a request takes the last member; a middle member that fits is chosen.
  EXPECT_EQ(set.GetBitmap(500, 1), &wide.m_Bitmap);
  // The set now holds widths 25, 50 and 100, and 50 is the narrowest that covers 45.
  EXPECT_EQ(set.GetBitmap(45, 1)->GetWidth(), 50);

  // Another set (another control of the same image) shares the half-size copies.
  MBitmapSet other;
  // The half-size copies belong to the entry, not to the set that first asked for them. The entry
  // must therefore outlive the sets that refer to it.
  other.Insert(0, wide, 0);
  EXPECT_EQ(other.GetBitmap(40, 1), &wide.m_Half->m_Bitmap);
  EXPECT_EQ(other.GetBitmap(20, 1), &wide.m_Half->m_Half->m_Bitmap);
  EXPECT_EQ(set.GetBitmap(20, 1), other.GetBitmap(20, 1));

  MBitmapOnDemand tiny1, tiny2;
  tiny1.m_Bitmap.Create({4, 4});
  tiny2.m_Bitmap.Create({6, 6});
  tiny1.m_Loaded = tiny2.m_Loaded = true;
  MBitmapSet narrow;
  narrow.Insert(0, tiny1, 0);
  narrow.Insert(0, tiny2, 0);
  // The answer is the 4 pixel image itself, not a half-size copy, although a width of 2 would
  // cover the request.
  EXPECT_EQ(narrow.GetBitmap(2, 1), &tiny1.m_Bitmap);
}

// ---- The skin's budget --------------------------------------------------------------------

// What the images keep is counted as they register, from their headers alone: an image of
// 8192 x 4096 keeps 128 MiB, and a quarter more for the half-size copy a set may make, so
// the second passes the budget and is not registered. An emptied repository counts anew.
TEST(BitmapRepositoryBudget, RegistrationRefusesAnImageBeyondTheBudget) {
  // The payload is empty, so registration can succeed only if it does not try to decode.
  const Bytes header = MakeMimg(8192, 4096, 0, 0, {});
  const int size = static_cast<int>(header.size());
  MBitmapRepository repository;
  repository.LoadBitmapMIMG("First", header.data(), size);
  EXPECT_EQ(repository.GetKeptBytes(), 160LL << 20);
  // The refused image would bring the total to 320 MiB. The refusal must leave no trace: neither
  // an entry under the name nor a change in the count.
  EXPECT_EQ(MessageOf([&] { repository.LoadBitmapMIMG("Second", header.data(), size); }),
            MBitmapRepository::kImagesRefused);
  EXPECT_EQ(repository.Get("Second"), nullptr);
  EXPECT_EQ(repository.GetKeptBytes(), 160LL << 20);
  repository.Clear();
  EXPECT_EQ(repository.GetKeptBytes(), 0);
  // The same image is accepted once the repository is empty, so it was the sum that was refused,
  // not the image.
  EXPECT_EQ(MessageOf([&] { repository.LoadBitmapMIMG("Second", header.data(), size); }), "");
}

// A JPEG larger than its MIMG header is refused before it is decoded, on first use and by the
// background decoding alike, so that what was counted is what is kept (the plain reader
// takes the JPEG at its word).
TEST(BitmapRepositoryBudget, AnImageIsNeverDecodedLargerThanItsHeader) {
  Bytes jpeg = MakeJpeg(64, 64, Bytes(64 * 64 * 3, 90), 3, 90, true, false);
  // Finds the JPEG frame header (marker FF C9) and overwrites its height and width, two bytes each
  // with the high byte first. 08 00 makes both 2048, far beyond the 16 x 16 of the MIMG header.
  // The search starts after the two byte start marker, and the bound keeps at + 8 inside the data.
  for (size_t at = 2; at + 8 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC9) jpeg[at + 5] = jpeg[at + 7] = 0x08, jpeg[at + 6] = jpeg[at + 8] = 0;
  const Bytes mimg = MakeMimg(16, 16, 0, 1, jpeg);
  const int size = static_cast<int>(mimg.size());
  MBitmap plain;
  EXPECT_EQ(MessageOf([&] { plain.LoadMIMG(mimg.data(), size); }), "MIMG file is corrupt.");
  // Both routes must end alike: a failure met by a background worker reaches the caller of
  // GetBitmap as the same exception, and no pixels are kept.
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "on first use");
    MBitmapRepository repository;
    repository.LoadBitmapMIMG("Big", mimg.data(), size);
    if (background) repository.DecodeInBackground(2);
    MBitmapOnDemand& entry = *repository.Get("Big");
    EXPECT_EQ(MessageOf([&] { entry.GetBitmap(); }), "Error loading image from a data storage.");
    EXPECT_EQ(entry.m_Bitmap.m_Pixels, nullptr);
  }
}

}  // namespace
