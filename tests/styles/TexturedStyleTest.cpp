// The textured style as an object: the colour-operation words, the copies it makes for
// screens of other DPI factors, what it says of itself and how it duplicates, and the
// defaults of the style interface it builds on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MResourceLibrary.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "styles/MPlainStyle.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"

namespace {

using stylepack::Key;
using Text = MStringT<60>;

// The length is taken from the buffer's m_Size, so no terminating zero is needed. The buffer owns
// the bytes, which are copied before it goes out of scope.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

TEST(ColorOpKeywords, WholeWordsInAnyCaseAndAlphaBlendForTheRest) {
  // The trailing space in "Copy " and the cut-off "Cop" show that the whole word must match:
  // neither trimming nor a prefix is enough. Both get 1, the same value as Alphablend, as does the
  // unknown word Multiply.
  const std::pair<const char*, int> cases[] = {
      {"Alphablend", 1}, {"ALPHABLEND", 1}, {"alphablend", 1}, {"None", 0},     {"Copy", 12},
      {"copys", 10},     {"COPYV", 11},     {"Copy ", 1},      {"Multiply", 1}, {"", 1},
      {"DarkenByContrast", 26}, {"Cop", 1},
  };
  for (const auto& [word, value] : cases) EXPECT_EQ(MColorOp::ParseString(Text(word)), value) << word;
}

// Windows whose screen scale the test sets.
class ScaledScreens : public MWindowSystem {
 public:
  // Windows are told apart by address. One that was never registered gets a factor of 1.0, so it
  // needs no scaled copy.
  double GetDPIFactor(MControl& window) override {
    auto found = m_Factors.find(&window);
    return found == m_Factors.end() ? 1.0 : found->second;
  }
  std::map<MControl*, double> m_Factors;
};

class TexturedStyle : public ::testing::Test {
 protected:
  // The reference is taken first because MWindows::Instance is used right after it. The previous
  // window system is kept, since m_Screens lives only as long as the fixture.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = MWindows::Instance->GetWindowSystem();
    MWindows::Instance->SetWindowSystem(&m_Screens);
  }
  void TearDown() override {
    // The old window system goes back before the reference is released, while Instance can still
    // be used and before m_Screens is destroyed.
    MWindows::Instance->SetWindowSystem(m_Previous);
    MWindows::ReleaseReference();
  }
  // A style handed a pack whose definition says "Resize" resize.
  MTexturedStyle* NewStyle(const char* resize) {
    // The caller has to delete the style. The library passes to the style, which frees it, so no
    // test deletes the library itself.
    auto* style = new MTexturedStyle;
    MResourceLibrary* library = stylepack::WithFonts().Build();
    // Resize has to be in the definition before Initialize, which computes the style's sizes from
    // it.
    library->m_Definition.SetAttribute(Key("Resize"), MVariant(resize));
    style->SetResourceLibrary(*library);
    style->Initialize(m_Module);
    return style;
  }
  // The window is a child of m_Root, which is a member of the fixture and therefore still exists
  // when a test deletes its style.
  MControl& Window(const char* name, double factor) {
    auto* window = new MControl(&m_Root, Text(name));
    m_Screens.m_Factors[window] = factor;
    return *window;
  }

  ScaledScreens m_Screens;
  MWindowSystem* m_Previous = nullptr;
  MWindowsModule m_Module;
  MControl m_Root{nullptr, Text("Root")};
};

TEST_F(TexturedStyle, EachDPIFactorGetsOneCopyScaledFromTheOwnersResize) {
  MTexturedStyle* style = NewStyle("1.2");
  MControl& plain = Window("Plain", 1.0);
  MControl& sharp1 = Window("Sharp1", 2.0);
  MControl& sharp2 = Window("Sharp2", 2.0 + 1e-12);
  MControl& sharper = Window("Sharper", 3.0);

  // At a factor of 1.0 the style serves the window itself and makes no copy.
  EXPECT_EQ(style->GetStyleForWindow(plain), style);
  auto* copy2 = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(sharp1));
  ASSERT_NE(copy2, nullptr);
  EXPECT_NE(copy2, style);
  EXPECT_EQ(style->GetStyleForWindow(sharp2), copy2) << "factors within 1e-10 share a copy";
  auto* copy3 = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(sharper));
  ASSERT_NE(copy3, nullptr);
  EXPECT_NE(copy3, copy2);
  // Four windows lead to two copies: one needs none, and the two with factors near 2.0 share
  // theirs.
  EXPECT_EQ(style->GetDPICopyCount(), 2);

  EXPECT_DOUBLE_EQ(copy2->GetDPIFactor(), 2.0);
  // The copy multiplies instead of replacing: 2.0 * 1.2 = 2.4, and for the third screen 3.0 * 1.2
  // = 3.6.
  EXPECT_DOUBLE_EQ(copy2->GetResizeFactor(), 2.4) << "the target factor times the owner's setting";
  EXPECT_DOUBLE_EQ(copy3->GetResizeFactor(), 3.6);
  EXPECT_EQ(Utf8(copy2->GetConfiguration().GetAttribute(Key("Resize"), Text())), "2.4");
  // The definition belongs to a pack that the copies use as well, so a scaled value left behind
  // would enlarge the owner and be multiplied again for the next copy.
  EXPECT_EQ(Utf8(style->GetResources().m_Definition.GetAttribute(Key("Resize"), Text())), "1.2")
      << "the owner's setting is put back";
  EXPECT_DOUBLE_EQ(style->GetResizeFactor(), 1.2);
  // Standard sizes go through the copy's full factor: 10 * 2.4 = 24.
  EXPECT_EQ(copy2->ConvertStandardX(10), 24);
  // The copies belong to the style and go with it, so they are not deleted here.
  delete style;
}

// The copies borrow a handed-in pack: the owner frees it once (the address sanitizer
// reports a second free or a copy reading it afterwards).
TEST_F(TexturedStyle, TheOwnerFreesAHandedInPackOnceWhateverItsCopies) {
  MTexturedStyle* style = NewStyle("1");
  auto* two = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(Window("Two", 2.0)));
  auto* three = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(Window("Three", 3.0)));
  // All three must be different objects, otherwise the comparison of their packs below would say
  // nothing about sharing.
  ASSERT_TRUE(two && three && two != style && three != style);
  // The same address means that the pack is shared and not read again. The owner must therefore
  // outlive the use its copies make of it.
  EXPECT_EQ(&two->GetResources(), &style->GetResources());
  EXPECT_EQ(&three->GetResources(), &style->GetResources());
  delete style;
}

TEST_F(TexturedStyle, ACopyForAnotherScreenReadsTheOwnersPackFromTheStyleFolder) {
  const std::string folder = stylepack::StyleFolder("Copies");
  stylepack::WritePack(stylepack::WithFonts(), folder, "Dusk.mstyle");
  auto* style = new MTexturedStyle;
  // The folder has to be known before LoadConfiguration, which looks for the named pack there.
  style->m_ResourcePath = Text(folder.c_str());
  MXmlItem configuration(Text("style"));
  configuration.SetAttribute(Key("Style"), MVariant("Dusk"));
  configuration.SetAttribute(Key("Resize"), MVariant("1.2"));
  style->LoadConfiguration(configuration);
  style->Initialize(m_Module);
  // This style was not handed a pack, so the copy is built from the configuration: it gets the
  // owner's style name and a Resize of 1.2 * 2.0 = 2.4.
  auto* copy = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(Window("Two", 2.0)));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, style);
  EXPECT_EQ(Utf8(copy->GetStyleName()), "Dusk");
  EXPECT_EQ(Utf8(copy->GetConfiguration().GetAttribute(Key("Resize"), Text())), "2.4");
  EXPECT_EQ(Utf8(style->GetConfiguration().GetAttribute(Key("Resize"), Text())), "1.2") << "put back";
  // This is the reverse of the handed-in case, where owner and copies return the same library.
  EXPECT_NE(&copy->GetResources(), &style->GetResources()) << "the copy reads a pack of its own";
  delete style;
}

// With its pack file gone, a copy cannot be built: the owner serves the screen, its setting
// put back, and the abandoned copy leaks nothing (the address sanitizer reports a leak).
TEST_F(TexturedStyle, WithoutAPackToBuildFromTheOwnerServesEveryScreen) {
  const std::string folder = stylepack::StyleFolder("Gone");
  stylepack::WritePack(stylepack::WithFonts(), folder, "Dusk.mstyle");
  auto* style = new MTexturedStyle;
  style->m_ResourcePath = Text(folder.c_str());
  MXmlItem configuration(Text("style"));
  configuration.SetAttribute(Key("Style"), MVariant("Dusk"));
  configuration.SetAttribute(Key("Resize"), MVariant("1.2"));
  style->LoadConfiguration(configuration);
  style->Initialize(m_Module);
  // The file is removed after the owner has read it, so the owner keeps working and only the
  // building of a copy fails.
  std::filesystem::remove(folder + "/Dusk.mstyle");
  // The caller still gets a usable style, at the owner's scale instead of the screen's.
  EXPECT_EQ(style->GetStyleForWindow(Window("Two", 2.0)), style);
  EXPECT_EQ(style->GetDPICopyCount(), 0);
  // The setting has to be restored on the failing path too. Otherwise the owner would keep the
  // copy's 2.4 and save it as its own.
  EXPECT_EQ(Utf8(style->GetConfiguration().GetAttribute(Key("Resize"), Text())), "1.2") << "put back";
  delete style;
}

TEST_F(TexturedStyle, ANewPackLetsTheCopiesOfTheOldOneGo) {
  MTexturedStyle* style = NewStyle("1");
  MControl& two = Window("Two", 2.0);
  ASSERT_NE(style->GetStyleForWindow(two), style);
  // The copies refer to the library that this call frees, so they have to go now and not at the
  // next Initialize.
  style->SetResourceLibrary(*stylepack::WithFonts().Build());
  EXPECT_EQ(style->GetDPICopyCount(), 0) << "no copy keeps the freed pack";
  // The new pack must be loaded into the descriptors before another copy is requested.
  style->Initialize(m_Module);
  // The result is compared with the style and not with the earlier copy, whose address may be
  // reused by the new one.
  EXPECT_NE(style->GetStyleForWindow(two), style);
  EXPECT_EQ(style->GetDPICopyCount(), 1);
  delete style;
}

TEST_F(TexturedStyle, InitialisingAgainDropsTheCopiesForOtherScreens) {
  MTexturedStyle* style = NewStyle("1");
  MControl& two = Window("Two", 2.0);
  auto* copy = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(two));
  ASSERT_TRUE(copy && copy != style);
  // The pack stays the same this time, but the copies were built from the earlier set-up, so they
  // are dropped and built again when a window asks.
  style->Initialize(m_Module);
  EXPECT_EQ(style->GetDPICopyCount(), 0);
  EXPECT_NE(style->GetStyleForWindow(two), style) << "a new copy on demand";
  EXPECT_EQ(style->GetDPICopyCount(), 1);
  delete style;
}

TEST_F(TexturedStyle, InfoAndAFreshDuplicate) {
  MTexturedStyle* style = NewStyle("1.2");
  const MStyleInfo info = style->GetInfo();
  EXPECT_EQ(info.m_Kind, 0);
  EXPECT_EQ(info.m_Version, 1);
  EXPECT_EQ(Utf8(info.m_Name), "MTexturedStyle");
  EXPECT_EQ(Utf8(info.m_Description), "Universal textured style using XML definition");
  EXPECT_FALSE(info.m_Notice.IsEmpty());

  // Unlike a copy for a screen, a duplicate starts empty: it has no pack, style name or
  // configuration, and its factor is 1.0 although the original is at a Resize of 1.2. It has to be
  // given a pack and initialised before use.
  auto* copy = dynamic_cast<MTexturedStyle*>(style->Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->HasResources());
  EXPECT_TRUE(copy->GetStyleName().IsEmpty());
  EXPECT_EQ(copy->GetConfiguration().GetAttributeCount(), 0);
  EXPECT_DOUBLE_EQ(copy->GetDPIFactor(), 1.0);
  // The duplicate is not among the style's screen copies, so it is deleted separately.
  delete copy;
  delete style;
}

TEST_F(TexturedStyle, InitialisingLoadsTheDescriptorsAtTheStylesSizeAndSoDoesEachScreensCopy) {
  stylepack::Pack pack = stylepack::WithFonts();
  // The definition is changed before Build, so the style sees these values the first time it
  // loads.
  pack.m_Definition.SetAttribute(Key("Resize"), MVariant("1.5"));
  pack.m_Definition.GetSubItem(Text("vscrollbar"))->SetAttribute(Key("arrowsize"), MVariant("20"));
  pack.m_Definition.GetSubItem(Text("window"))->GetSubItem(Text("normalcaption"))
      ->SetAttribute(Key("captionheight"), MVariant("20"));
  auto* style = new MTexturedStyle;
  style->SetResourceLibrary(*pack.Build());
  style->Initialize(m_Module);
  // The vscrollbar section fills m_ScrollBars[1]. Its arrowsize of 20 is scaled by 1.5 to 30, and
  // the caption height likewise.
  EXPECT_EQ(style->m_ScrollBars[1].m_ArrowSize.x, 30);
  EXPECT_EQ(style->GetCaptionHeight(MControlType::Window, MCaptionType::Normal, 0), 30);

  auto* copy = dynamic_cast<MTexturedStyle*>(style->GetStyleForWindow(Window("Two", 2.0)));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, style);
  // The copy reads the unscaled 20 again and applies the combined factor of 3.0. Scaling the
  // owner's rounded 30 would give the same here but could differ for other sizes. The single
  // arrowsize attribute sets both x and y.
  EXPECT_EQ(copy->m_ScrollBars[1].m_ArrowSize.y, 60) << "twice the size on a screen of twice the scale";
  delete style;
}

TEST_F(TexturedStyle, CaptionButtonsSortByTheirSignedOrder) {
  MControl control(nullptr, Text("Control"));
  // The order is stored in an unsigned byte but sorted as a signed one: 156 counts as -100, and
  // the last value, stored as 253, as -3. Compared unsigned, both would come after the fives.
  const uint8_t orders[] = {5, 156, 5, static_cast<uint8_t>(-3)};
  const char* names[] = {"first5", "minus100", "second5", "minus3"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new MCaptionButton(Text(names[i]), MContent(), 0, MTypeStorage<char, char>(char(0)));
    button->m_Order = orders[i];
    control.AddUserCaptionButton(button);
  }
  // The instance is built directly on the control, without a style, and its constructor already
  // creates and sorts the button controls.
  MTexturedStyle::ControlCaptionInstance caption(control);
  std::string shown;
  // Each button's control carries the button's ID, so the order of the children can be read as
  // text. The two fives keep the order in which they were added, so the sort has to be stable.
  for (int i = 0; i < caption.GetPanel()->GetChildCount(); ++i) shown += Utf8(caption.GetPanel()->GetChild(i)->GetID()) + " ";
  EXPECT_EQ(shown, "minus100 minus3 first5 second5 ");
}

TEST(StyleList, DeleteWithShrinkKeepsTheOthersAndDeletesNoStyle) {
  // The styles are on the stack, so the list must never delete them.
  MPlainStyle a, b, c;
  MPointerList<MStyle> list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  // The arguments are the index, whether to delete the object and whether to shrink. With 0 for
  // the second, b is taken out of the list but stays alive, and with 1 for the third, the capacity
  // drops to the remaining count of 2.
  list.Delete(1, 0, 1);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[0], &a);
  EXPECT_EQ(list[1], &c);
  EXPECT_EQ(list.GetCapacity(), 2);
  try {
    // Two entries are left, so index 3 is out of range. The list throws before it changes
    // anything, as the count after the handler confirms.
    list.Delete(3, 0, 1);
    ADD_FAILURE() << "deleted past the end";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "Index out of range.");
  }
  EXPECT_EQ(list.GetCount(), 2);
}

// The interface's own answers, for a style that overrides nothing optional.
struct MinimalStyle : MPlainStyle {};

TEST(StyleDefaults, TheInterfaceAnswersForAStyleThatAddsNothing) {
  MinimalStyle style;
  MControl control(nullptr, Text("Control"));
  // The MStyle:: prefix calls the interface's own version and bypasses virtual dispatch, so an
  // override in MPlainStyle cannot answer in its place.
  EXPECT_EQ(style.MStyle::GetTextShadowAlpha(control), 255);
  EXPECT_EQ(style.MStyle::GetInactiveColor(&control).GetWord(), 0u);
  EXPECT_DOUBLE_EQ(style.MStyle::GetResizeFactor(), 1.0);
  EXPECT_EQ(style.MStyle::ConvertStandardX(7), 7);
  EXPECT_EQ(style.MStyle::GetStyleForWindow(control), &style);
  try {
    // The call is expected to throw, so the delete is never reached. It is there so that a
    // returned object would not leak on top of the failure.
    delete style.MStyle::Duplicate();
    ADD_FAILURE() << "duplicated";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "Service \"Clone style\" is not implemented.");
    EXPECT_EQ(exception.m_Code, 1);
  }
  EXPECT_EQ(Utf8(style.MStyle::GetResourcePath()), Utf8(MModule::GetDataPath_Global(Text("MStyles"))));
}

}  // namespace

// ---- Choosing a pack from the style folder ------------------------------------------------------

namespace {

// A pack whose definition carries "Marker" = marker, written as folder/file.
void PackWithMarker(const std::string& folder, const char* file, const char* marker) {
  // The marker travels inside the pack, so a test can tell which file was really read,
  // independently of the name the style reports.
  stylepack::Pack pack = stylepack::WithFonts();
  pack.m_Definition.SetAttribute(Key("Marker"), MVariant(marker));
  stylepack::WritePack(pack, folder, file);
}

std::string Marker(MTexturedStyle& style) {
  return Utf8(style.GetResources().m_Definition.GetAttribute(Key("Marker"), Text()));
}

// A null name leaves the Style attribute out altogether, which is the case of a configuration that
// never chose a pack.
MXmlItem Configuration(const char* styleName) {
  MXmlItem item(Text("StyleConfiguration"));
  if (styleName) item.SetAttribute(Key("Style"), MVariant(styleName));
  return item;
}

}  // namespace

TEST(StylePacks, TheNamedPackThenNeonThenTheFirstPackOfTheFolder) {
  const std::string folder = stylepack::StyleFolder("Packs");
  PackWithMarker(folder, "Neon.mstyle", "neon");
  PackWithMarker(folder, "Dusk.mstyle", "dusk");
  MTexturedStyle style;
  style.m_ResourcePath = Text(folder.c_str());

  MXmlItem named = Configuration("Dusk");
  // The named pack is taken although Neon is present, so Neon is a fallback and not a preference.
  style.LoadConfiguration(named);
  EXPECT_EQ(Utf8(style.GetStyleName()), "Dusk");
  EXPECT_EQ(Marker(style), "dusk");

  MXmlItem none = Configuration(nullptr);
  style.LoadConfiguration(none);
  EXPECT_EQ(Utf8(style.GetStyleName()), "Neon");
  EXPECT_EQ(Marker(style), "neon");

  MXmlItem gone = Configuration("Gone");
  style.LoadConfiguration(gone);
  EXPECT_EQ(Marker(style), "neon");
  MXmlItem saved(Text("StyleConfiguration"));
  // The requested name was Gone, but the name saved is that of the pack found, so the next load
  // asks for one that exists.
  style.SaveConfiguration(saved);
  EXPECT_EQ(Utf8(saved.GetAttribute(Key("Style"), Text())), "Neon") << "the pack in use is stored";

  // A broken pack of the requested name falls back as a missing one does.
  {
    // The inner block closes the stream, so the bytes are on disk before the style tries to read
    // the file.
    std::ofstream broken(folder + "/Broken.mstyle", std::ios::binary);
    broken << "not a pack";
  }
  MXmlItem brokenName = Configuration("Broken");
  style.LoadConfiguration(brokenName);
  EXPECT_EQ(Utf8(style.GetStyleName()), "Neon");

  // Without Neon the first pack of the folder: "mstyle" before "mrf".
  const std::string other = stylepack::StyleFolder("OnlyResourcePacks");
  // This folder holds neither the requested pack nor Neon, and its one pack has the second
  // extension.
  PackWithMarker(other, "Solo.mrf", "solo");
  style.m_ResourcePath = Text(other.c_str());
  style.LoadConfiguration(none);
  EXPECT_EQ(Utf8(style.GetStyleName()), "Solo");
  EXPECT_EQ(Marker(style), "solo");
  PackWithMarker(other, "Zed.mstyle", "zed");
  // Solo comes before Zed by name, but files ending in mstyle are searched first, so Zed is chosen
  // once it exists. A missing name leads to the same choice as no name.
  style.LoadConfiguration(gone);
  EXPECT_EQ(Utf8(style.GetStyleName()), "Zed");

  const std::string empty = stylepack::StyleFolder("NoPacks");
  style.m_ResourcePath = Text(empty.c_str());
  try {
    // With no pack at all there is nothing to fall back to, so loading throws instead of leaving
    // the style without resources.
    style.LoadConfiguration(none);
    ADD_FAILURE() << "loaded a style from an empty folder";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "No styles are available. Please reinstall the software.");
  }
}

TEST_F(TexturedStyle, PackNamesCompareWithoutCaseAndAHandedInPackIgnoresTheConfiguration) {
  const std::string folder = stylepack::StyleFolder("Compare");
  PackWithMarker(folder, "Dusk.mstyle", "dusk");
  MTexturedStyle style;
  style.m_ResourcePath = Text(folder.c_str());
  MXmlItem configuration = Configuration("Dusk");
  configuration.SetAttribute(Key("Resize"), MVariant("1.5"));
  // The style is on the stack, so it is destroyed before TearDown releases the MWindows reference.
  style.LoadConfiguration(configuration);
  style.Initialize(m_Module);

  MXmlItem sameButCase = Configuration("dUSK");
  sameButCase.SetAttribute(Key("Resize"), MVariant("1.5"));
  // The name differs only in case and Resize is equal, so no reload would be needed.
  EXPECT_TRUE(style.IsSameConfiguration(sameButCase));
  MXmlItem caseAndSize = Configuration("DUSK");
  caseAndSize.SetAttribute(Key("Resize"), MVariant("2"));
  // The names match here without regard to case, and Resize alone, 2 against 1.5, makes the
  // configurations differ.
  EXPECT_FALSE(style.IsSameConfiguration(caseAndSize)) << "the base is asked after the name";
  MXmlItem otherName = Configuration("Dawn");
  otherName.SetAttribute(Key("Resize"), MVariant("1.5"));
  EXPECT_FALSE(style.IsSameConfiguration(otherName));

  MTexturedStyle handedIn;
  // The folder really contains Dusk, so the configuration could be followed. The pack handed in
  // has to win all the same.
  handedIn.m_ResourcePath = Text(folder.c_str());
  handedIn.SetResourceLibrary(*stylepack::WithFonts().Build());
  // The address is noted before loading, so a replaced library would be noticed.
  MResourceLibrary* library = &handedIn.GetResources();
  handedIn.LoadConfiguration(configuration);
  EXPECT_EQ(&handedIn.GetResources(), library);
  EXPECT_TRUE(handedIn.GetStyleName().IsEmpty());
  EXPECT_EQ(Utf8(library->m_Definition.GetAttribute(Key("Resize"), Text("<none>"))), "<none>")
      << "not even the base's keys";

  // The function adds the dot itself, so extensions are passed without one.
  EXPECT_EQ(Utf8(MPathFormat<0>::AppendExtension(Text("Neon"), Text("mstyle"))), "Neon.mstyle");
  EXPECT_EQ(Utf8(MPathFormat<0>::AppendExtension(Text("Neon"), Text())), "Neon.");
}
