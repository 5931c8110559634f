// The custom editor: the skin's GUI variant, background and editor keys, the controls of
// its elements with their errors and sort order, the first size from the skin or the
// stored size, the scale the editor's size gives its controls, the fixed size of a
// non-resizable editor, and the background painting.
#include <string>
#include <vector>

#include "EditorKit.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"

namespace {
using namespace editor_test;

// The strings are pasted in as XML text, and the fixed multi="4" provides the macro controls that
// numeric targets such as "1" bind to.
std::string Definition(const std::string& attributes, const std::string& children = "") {
  return "<plugin multi=\"4\" " + attributes + ">" + children + "</plugin>";
}

// Lists the direct children in tree order, so comparing the result checks the sorting as well as
// the presence of the controls.
std::vector<std::string> ChildNames(const MControl& control) {
  std::vector<std::string> names;
  for (int i = 0; i < control.GetChildCount(); ++i) names.push_back(Text(control.GetChild(i)->GetID()));
  return names;
}

// ---- Skin and GUI variants ---------------------------------------------------------------

TEST_F(EditorKit, TheConfiguredVariantSuppliesTheSkinWhileTheBorderComesFromTheRoot) {
  // The root, GUI0 and GUI1 have different backgrounds and different BottomStretch values, so each
  // result shows where it was read. ResizingBorderSize is the exception to the variant's
  // precedence: GUI1 says 99, yet the root's 10 is used.
  const std::string variants =
      "<GUI0 Background=\"bg0\" BottomStretch=\"7\"><control type=\"test\" target=\"1\"/></GUI0>"
      "<GUI1 Background=\"bg1\" BottomStretch=\"30\" ResizingBorderSize=\"99\" BottomColor=\"11223344\""
      " AllowEnlarging=\"0\" Height=\"77\" AllowCentering=\"1\">"
      "<control type=\"test\" target=\"2\"/><control type=\"test\" target=\"3\"/></GUI1>";
  // The last argument is the configured GUI number, here 1, which selects GUI1.
  Make(Definition("GUICount=\"2\" ResizingBorderSize=\"10\" Background=\"bgroot\" BottomStretch=\"5\"", variants), 1);
  AddPicture("bg0", 400, 300);
  AddPicture("bg1", 800, 500);
  AddPicture("bgroot", 200, 100);
  Editor& editor = Load();
  EXPECT_EQ(m_Product->m_CustomData->m_GUIIndex, 1);
  EXPECT_EQ(editor.GetBaseSize(), Size(800, 500));
  EXPECT_EQ(editor.m_BottomStretch, 30);
  EXPECT_EQ(editor.m_ResizingBorderSize, 10);
  EXPECT_EQ(Text(editor.m_BottomColor.GetString()), "11223344");
  EXPECT_EQ(editor.m_AllowEnlarging, 0);
  EXPECT_EQ(editor.m_AllowCentering, 1);
  EXPECT_EQ(editor.m_Height, 77);
  EXPECT_EQ(ChildNames(editor), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(editor.m_ControlType, MControlType::NoBackground);
  EXPECT_FALSE(editor.HasControlFlag(MControlFlag::kAutoSaveState));
}

TEST_F(EditorKit, TheGUIIndexIsTakenModuloTheVariantCount) {
  // With two variants, number 3 gives 3 modulo 2, so index 1. With a count of 3, number 2 stays 2
  // although there is no GUI2 child: the root supplies the skin and the index is kept. Number -1
  // ends at 0, where a plain C++ remainder by 2 would give -1.
  struct Case {
    const char* count;  // "" for none
    int gui;
    const char* background;  // of the skin loaded
    int index;               // the GUI index afterwards
  };
  // A count below 1 counts as 1 (it would divide by zero); without a GUI<n> child the
  // root is the skin.
  const Case cases[] = {{"2", 3, "bg1", 1},  {"2", 0, "bg0", 0},  {"", 1, "bg0", 0}, {"0", 1, "bg0", 0},
                        {"-3", 5, "bg0", 0}, {"3", 2, "bgroot", 2}, {"2", -1, "bg0", 0}};
  for (const Case& c : cases) {
    const std::string count = *c.count ? std::string("GUICount=\"") + c.count + "\"" : "";
    Make(Definition(count + " Background=\"bgroot\"", "<GUI0 Background=\"bg0\"/><GUI1 Background=\"bg1\"/>"),
         c.gui);
    AddPicture("bg0", 100, 50);
    AddPicture("bg1", 200, 50);
    AddPicture("bgroot", 300, 50);
    const Size expected = std::string(c.background) == "bg0" ? Size(100, 50)
                          : std::string(c.background) == "bg1" ? Size(200, 50)
                                                                  : Size(300, 50);
    EXPECT_EQ(Load().GetBaseSize(), expected) << c.count << " " << c.gui;
    EXPECT_EQ(m_Product->m_CustomData->m_GUIIndex, c.index) << c.count << " " << c.gui;
    m_Editor.reset();
  }
}

TEST_F(EditorKit, TheBackgroundTakesItsNumberedVariantsAndTheLargestIsTheBase) {
  Make(Definition("Background=\"face\""));
  // The pictures are added from largest to smallest, but the list ends up in ascending order:
  // member 0 is the 400 wide "face3", while the base size is that of the 1600 wide one.
  AddPicture("face", 1600, 1200);
  AddPicture("face2", 800, 600);
  AddPicture("face3", 400, 300);
  Editor& editor = Load();
  ASSERT_EQ(editor.m_Background.GetCount(), 3);
  EXPECT_EQ(editor.GetBaseSize(), Size(1600, 1200));
  EXPECT_EQ(editor.m_Background.GetMember(0)->m_Bitmap.m_Width, 400);
}

// ---- Failures ----------------------------------------------------------------------------

TEST_F(EditorKit, AMissingBackgroundFailsTheLoadAndNoWindowOpens) {
  Make(Definition("resizable=\"1\" Background=\"missing\"", "<control type=\"test\" target=\"1\"/>"));
  EXPECT_EQ(LoadError(), "Main image is not available.");
  // Records any dialog, so the last expectation shows that the product reports the failure through
  // its false result and the null window pointer, without asking the user anything.
  ScriptedUser user;
  EXPECT_FALSE(m_Product->CreatePluginWindow());
  EXPECT_EQ(m_Product->m_PluginWindow, nullptr);
  EXPECT_TRUE(user.Dialogs().empty());
}

TEST_F(EditorKit, AFailingElementEndsTheLoadNamingItsTargetAndType) {
  Make(Definition("Background=\"bg\"",
                  "<control type=\"test\" target=\"1\"/><control type=\"Broken\" target=\"7\"/>"
                  "<control type=\"test\" target=\"2\"/>"));
  AddPicture("bg", 200, 100);
  // The outer line repeats the target and type as the skin spells them, and the inner one gives
  // the element's own reason, here the size that element 7 lacks.
  EXPECT_EQ(LoadError(),
            "Error loading control 7 of type Broken.\n\nError: Could not find required attribute (size).");
  // What was made before the element stays in the tree; nothing after it is made.
  EXPECT_EQ(ChildNames(*m_Editor), (std::vector<std::string>{"1"}));
  EXPECT_FALSE(m_Product->CreatePluginWindow());
  EXPECT_EQ(m_Product->m_PluginWindow, nullptr);
  // The loading guard is released by the failure: the next load runs.
  m_Editor.reset();
  Make(Definition("Background=\"bg\"", "<control type=\"test\" target=\"3\"/>"));
  AddPicture("bg", 200, 100);
  EXPECT_EQ(LoadError(), "");
  EXPECT_EQ(ChildNames(*m_Editor), (std::vector<std::string>{"3"}));
}

// ---- Elements ----------------------------------------------------------------------------

TEST_F(EditorKit, ElementsArePlacedAtTheirPositionWithTheirOwnOrNaturalSize) {
  Make(Definition("Background=\"bg\"",
                  "<control type=\"test\" target=\"1\" pos=\"1510,233\" size=\"314,56\"/>"
                  "<control type=\"TEST\" target=\"2\" pos=\"10;20\"/>"
                  "<control type=\"unknown\" target=\"3\" pos=\"5,5\"/>"
                  "<control type=\"test\" target=\"name\" size=\"7;8\"/>"));
  AddPicture("bg", 2000, 1000);
  Editor& editor = Load();
  const auto& placements = editor.GetPlacements();
  // Four elements give three placements, since the unknown type is passed over without an error;
  // the last placement therefore belongs to the fourth element. Edges are inclusive: 1510 + 314 -
  // 1 is 1823. The second element has no size and takes the natural 40 by 20, ending at 49 and 39.
  // The fourth has no position and starts at 0, 0.
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].m_Rect, Rect(1510, 233, 1823, 288));
  EXPECT_EQ(placements[1].m_Rect, Rect(10, 20, 49, 39));
  EXPECT_EQ(placements[2].m_Rect, Rect(0, 0, 6, 7));
  EXPECT_EQ(placements[0].m_Scale, static_cast<TestControl*>(placements[0].m_Control)->m_Scale);
  // Bound controls join their macro control's GUI list; the named one is bound to none.
  auto& macros = m_Product->m_MultiParameters;
  ASSERT_EQ(macros[0]->m_ActiveControls.m_Controls.GetCount(), 1);
  EXPECT_EQ(macros[0]->m_ActiveControls.m_Controls[0], placements[0].m_Control);
  EXPECT_EQ(macros[1]->m_ActiveControls.m_Controls.GetCount(), 1);
  EXPECT_EQ(macros[2]->m_ActiveControls.m_Controls.GetCount(), 0);
  // The editor's destruction makes them forget the controls.
  m_Editor.reset();
  // The macro controls belong to the product and outlive the editor, so an entry left in this list
  // would point to a destroyed control.
  EXPECT_EQ(macros[0]->m_ActiveControls.m_Controls.GetCount(), 0);
}

TEST_F(EditorKit, SortIndexOrdersTheControlsAndEqualIndexesKeepTheSkinOrder) {
  // Elements without a sortindex count as 0. That puts d with -2 first, then a and c in skin
  // order, then the two with index 4. The static mark on e is independent of the sorting.
  Make(Definition("Background=\"bg\"",
                  "<control type=\"test\" target=\"a\"/><control type=\"test\" target=\"b\" sortindex=\"4\"/>"
                  "<control type=\"test\" target=\"c\"/><control type=\"test\" target=\"d\" sortindex=\"-2\"/>"
                  "<control type=\"test\" target=\"e\" sortindex=\"260\" static=\"1\"/>"));
  AddPicture("bg", 200, 100);
  Editor& editor = Load();
  // 260 keeps its low 8 bits: 4, after b.
  EXPECT_EQ(ChildNames(editor), (std::vector<std::string>{"d", "a", "c", "b", "e"}));
  EXPECT_TRUE(editor.GetChild(4)->HasControlFlag(MControlFlag::kStatic));
  EXPECT_FALSE(editor.GetChild(1)->HasControlFlag(MControlFlag::kStatic));
}

// An element type whose factory starts another load of the same editor.
int g_Nested = 0;
// Calls Load while the outer load is still making this element. Without the loading guard, the
// inner load would reach the same element again and recurse without end. The real work then goes
// to MakeTestControl, so the element still becomes a control.
bool MakeNestingControl(Editor& editor, MXmlItem& item, Editor::MElement& element) {
  ++g_Nested;
  editor.Load(nullptr);
  return MakeTestControl(editor, item, element);
}

TEST_F(EditorKit, ALoadStartedInsideALoadDoesNothing) {
  Editor::RegisterElementType(MStringT<60>("nesting"), &MakeNestingControl);
  g_Nested = 0;
  Make(Definition("Background=\"bg\"", "<control type=\"nesting\" target=\"1\"/><control type=\"nesting\" target=\"2\"/>"));
  AddPicture("bg", 200, 100);
  Editor& editor = Load();
  // Registration is static and not tied to one editor, so the type is taken out again before the
  // checks, and a failure there cannot leave it behind for other tests.
  Editor::RegisterElementType(MStringT<60>("nesting"), nullptr);
  // One factory call for each of the two elements; a nested load that did any work would raise the
  // count or add placements.
  EXPECT_EQ(g_Nested, 2);
  EXPECT_EQ(editor.GetPlacements().size(), 2u);
  EXPECT_EQ(ChildNames(editor), (std::vector<std::string>{"1", "2"}));
}

// ---- First size ----------------------------------------------------------------------------

TEST_F(EditorKit, TheFirstLoadTakesHalfTheBasePictureInPointsAndAllowsHalfOfThat) {
  // The editor scale is half the DPI factor, and the first size is the base picture at that scale.
  // For factor 1, 1200 by 800 at 0.5 is 600 by 400, with half of that as the minimum; for factor 2
  // the scale is 1.0 and both sizes double.
  struct Case {
    double dpi;
    Size size, minimal;
  };
  for (const Case& c : {Case{1.0, {600, 400}, {300, 200}}, Case{2.0, {1200, 800}, {600, 400}}}) {
    // The screen comes before the load, because the load takes the DPI factor into the first size.
    StartScreen(c.dpi);
    Make(Definition("resizable=\"1\" Background=\"bg\""));
    AddPicture("bg", 1200, 800);
    Editor& editor = Load();
    EXPECT_EQ(editor.m_EditorScale[0], 0.5 * c.dpi);
    EXPECT_EQ(editor.m_Size, c.size) << c.dpi;
    EXPECT_EQ(editor.m_MinimalSize, c.minimal) << c.dpi;
    EXPECT_TRUE(editor.IsResizable(1)) << c.dpi;
    m_Editor.reset();
  }
}

TEST_F(EditorKit, AStoredSizeIsClampedToTheScreenThenFittedToTheSkin) {
  Make(Definition("resizable=\"1\" Background=\"bg\""));
  AddPicture("bg", 1600, 1200);
  // The stored width is cut to 1920 and the height then follows from the 1600 by 1200 picture:
  // 1920 * 1200 / 1600 is 1440, more than the stored 1200. The style's factor of 0.5 applies after
  // that and gives 960 by 720. It does not touch the minimum, which is half of the natural 800 by
  // 600.
  m_Product->m_EditorWidth = 2400;
  m_Product->m_EditorHeight = 1200;
  m_Style.m_Factor = 0.5;
  Editor& editor = Load();
  EXPECT_EQ(m_Product->m_EditorWidth, 1920);
  EXPECT_EQ(m_Product->m_EditorHeight, 1440);
  // The size is the stored one at the style's resize factor; the minimum half the natural.
  EXPECT_EQ(editor.m_Size, Size(960, 720));
  EXPECT_EQ(editor.m_MinimalSize, Size(400, 300));
}

TEST_F(EditorKit, ReloadingAfterAGUISwitchKeepsSizeAndEditorScale) {
  Make(Definition("resizable=\"1\" GUICount=\"2\"",
                  "<GUI0 Background=\"bg0\"><control type=\"test\" target=\"1\"/></GUI0>"
                  "<GUI1 Background=\"bg1\"><control type=\"test\" target=\"2\"/></GUI1>"),
       0);
  AddPicture("bg0", 1200, 800);
  AddPicture("bg1", 2000, 1000);
  Editor& editor = Load();
  ASSERT_EQ(editor.m_Size, Size(600, 400));
  // What the GUI switch does: the next variant stored, the controls gone, the skin again.
  StartScreen(2.0);
  // Load reads the GUI number from the global configuration, so the new one has to be saved before
  // the reload. The DPI factor has just been changed to 2, which would give a first load a scale
  // of 1.0; the unchanged 0.5 below shows that a reload keeps the old one.
  MXmlItem configuration;
  configuration.m_Name = MStringT<60>("Configuration");
  configuration.SetAttribute("GUI", MVariant(1));
  m_Product->SaveGlobalConfiguration(configuration);
  // The macro controls drop their lists of bound controls before the controls are destroyed, and
  // the placements, which also hold pointers to them, are cleared before the reload. A placement
  // left over would make the final count 2.
  for (int i = 0; i < m_Product->m_MultiParameters.GetCount(); ++i)
    m_Product->m_MultiParameters[i]->DestroyActiveControlsCustom();
  editor.DestroyControls(0);
  editor.ClearPlacements();
  editor.Load(nullptr);
  EXPECT_EQ(editor.GetBaseSize(), Size(2000, 1000));
  EXPECT_EQ(editor.m_Size, Size(600, 400));
  EXPECT_EQ(editor.m_EditorScale[0], 0.5);
  EXPECT_EQ(ChildNames(editor), (std::vector<std::string>{"2"}));
  EXPECT_EQ(editor.GetPlacements().size(), 1u);
}

TEST_F(EditorKit, TheProductOpensItsEditorOnTheModulesRootControl) {
  Make(Definition("resizable=\"1\" Background=\"bg\"", "<control type=\"test\" target=\"1\" pos=\"100,40\"/>"));
  AddPicture("bg", 1200, 800);
  // Goes through the product's own way of opening, not the kit's Load, so it also covers the
  // initialisation that a window brings.
  ASSERT_TRUE(m_Product->CreatePluginWindow());
  auto* editor = dynamic_cast<Editor*>(m_Product->m_PluginWindow);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Text(editor->GetID()), "Glarvex");
  // The initialisation recorded the size and placed the control at half scale.
  EXPECT_EQ(m_Product->m_EditorWidth, 600);
  EXPECT_EQ(m_Product->m_EditorHeight, 400);
  // The picture is 1200 wide and the editor 600, so position 100, 40 becomes 50, 20, and the
  // natural size of 40 by 20 becomes 20 by 10.
  EXPECT_EQ(editor->GetChild(0)->m_Position, Size(50, 20));
  EXPECT_EQ(editor->GetChild(0)->m_Size, Size(20, 10));
  m_Product->DestroyPluginWindow();
  EXPECT_EQ(m_Product->m_PluginWindow, nullptr);
}

// ---- Scaling -------------------------------------------------------------------------------

TEST_F(EditorKit, AResizableEditorScalesItsControlsByItsWidth) {
  Make(Definition("resizable=\"1\" Background=\"bg\" ResizingBorderSize=\"10\"",
                  "<control type=\"test\" target=\"1\" pos=\"100,40\" size=\"100,40\"/>"
                  "<control type=\"test\" target=\"2\" pos=\"3,3\" size=\"3,3\"/>"));
  AddPicture("bg", 1600, 1200);
  m_Style.m_Factor = 2.0;
  Editor& editor = Load();
  // The scale comes from the width alone: 800 / 1600 is 0.5, while 700 / 1200 would be about 0.58.
  // Both axes of the controls use it, and the extra height goes to the area below the picture. The
  // stored size is the editor's size divided by the style's factor of 2, so 400 by 350.
  editor.m_Size = Size(800, 700);
  editor.InitializeControl();
  EXPECT_EQ(m_Product->m_EditorWidth, 400);
  EXPECT_EQ(m_Product->m_EditorHeight, 350);
  EXPECT_EQ(editor.m_ControlScale[0], 0.5);
  EXPECT_EQ(editor.m_ImageBottomRight, Size(799, 699));
  MControl& first = *editor.GetChild(0);
  EXPECT_EQ(first.m_Position, Size(50, 20));
  EXPECT_EQ(first.m_Size, Size(50, 20));
  EXPECT_EQ(static_cast<TestControl&>(first).m_Scale[0], 0.5);
  EXPECT_EQ(static_cast<TestControl&>(first).m_Scale[1], 0.5);
  // 1.5 rounds to even: 2.
  EXPECT_EQ(editor.GetChild(1)->m_Position, Size(2, 2));
  EXPECT_EQ(editor.GetCurrentResizingBorderSize(), 5);
}

TEST_F(EditorKit, ANonResizableEditorTakesTheBaseAtTheEditorScale) {
  Make(Definition("resizable=\"0\" Background=\"bg\" ResizingBorderSize=\"10\""));
  AddPicture("bg", 1600, 1200);
  Editor& editor = Load();
  ASSERT_EQ(editor.m_EditorScale[0], 0.5);
  // Sizes smaller than, larger than and equal to the fixed one all end at 1600 by 1200 times 0.5.
  // The minimum becomes the same size, which leaves the user nothing to resize.
  for (Size before : {Size(1234, 567), Size(10, 10), Size(800, 600)}) {
    editor.m_Size = before;
    editor.InitializeControl();
    EXPECT_EQ(editor.m_Size, Size(800, 600));
    EXPECT_EQ(editor.m_MinimalSize, Size(800, 600));
    EXPECT_TRUE(editor.HasControlFlag(MControlFlag::kConstantSize));
  }
  EXPECT_EQ(editor.GetCurrentResizingBorderSize(), 5);
}

TEST_F(EditorKit, TheResizingBorderIsASigned8BitSkinLengthAtTheControlScale) {
  struct Case {
    const char* value;  // "" for none
    int pixels;
  };
  // Without the key the control's own border stays (24, at scale 0.5 12); a negative
  // length (200 is -56 in 8 bits) gives no border.
  for (const Case& c : {Case{"10", 5}, Case{"", 12}, Case{"-4", 0}, Case{"200", 0}, Case{"127", 64}}) {
    const std::string key = *c.value ? std::string("ResizingBorderSize=\"") + c.value + "\"" : "";
    Make(Definition("resizable=\"1\" Background=\"bg\" " + key));
    AddPicture("bg", 1600, 1200);
    Editor& editor = Load();
    // Half the width of the base picture gives a control scale of 0.5. The skin length of 10
    // becomes 5 pixels, and 127, the largest signed 8-bit value, becomes 63.5 and rounds to 64.
    editor.m_Size = Size(800, 600);
    editor.InitializeControl();
    EXPECT_EQ(editor.GetCurrentResizingBorderSize(), c.pixels) << c.value;
    m_Editor.reset();
  }
}

TEST_F(EditorKit, DraggingTheBorderKeepsTheSkinsAspect) {
  struct Case {
    Size base, asked, result;
  };
  // The longer side of the skin decides, and a square one goes by its width. For 1600 by 1200 the
  // asked width of 1000 is kept and the height becomes 750; for 600 by 1200 the asked height of
  // 300 is kept and the width becomes 150. In the last case the product of width and base height
  // is beyond 32 bits, so the calculation needs a wider type.
  const Case cases[] = {{{1600, 1200}, {1000, 300}, {1000, 750}},
                        {{600, 1200}, {1000, 300}, {150, 300}},
                        {{1000, 1000}, {333, 10}, {333, 333}},
                        {{1600, 1200}, {2000000000, 5}, {2000000000, 1500000000}}};
  for (const Case& c : cases) {
    Make(Definition("Background=\"bg\""));
    AddPicture("bg", c.base.x, c.base.y);
    EXPECT_EQ(Load().ModifyResize(c.asked), c.result) << c.base.x << "x" << c.base.y;
    m_Editor.reset();
  }
}

// ---- Painting ------------------------------------------------------------------------------

struct Blit {
  // Both rectangles include their right and bottom edges. The defaulted comparison lets whole
  // lists of blits be compared in one expectation.
  Rect destination, source;
  int op;
  bool operator==(const Blit&) const = default;
};
struct Fill {
  Rect rect;
  std::string colour;
  bool operator==(const Fill&) const = default;
};
// Draws nothing and keeps the geometry of each call. Bitmap and opacity are not recorded, and
// blits and fills go into separate lists, so the tests do not see the order between the two kinds.
struct RecordingDrawer : MDrawer {
  void StretchBlt(MRectT<int> dst, MBitmap&, MRectT<int> src, unsigned char, MColorOp::Enum op) override {
    blits.push_back({dst, src, op});
  }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override {
    fills.push_back({rect, Text(colour.GetString())});
  }
  std::vector<Blit> blits;
  std::vector<Fill> fills;
};

TEST_F(EditorKit, TheBackgroundStretchesItsBottomRowsOrItsColourBelowThePicture) {
  struct Case {
    const char* keys;
    std::vector<Blit> blits;
    std::vector<Fill> fills;
    // Equal to the size at initialisation unless a case gives another, so the editor usually
    // paints at exactly its image area.
    Size grown{800, 700};
  };
  // In these cases the half-size picture is 800 by 600 in an area 700 high, which leaves 100 rows
  // to fill. For BottomStretch 30 the split is at 600 - 15 = 585: rows 0 to 584 are copied as they
  // are, and rows 585 to 599 are stretched down to 699. The last two digits of a colour are its
  // alpha, so FF000000 is invisible and causes no fill.
  const int copy = MColorOp::Copy;
  const Case cases[] = {
      // Nothing below the picture.
      {"BottomStretch=\"0\" BottomColor=\"FF000000\"", {{{0, 0, 799, 599}, {0, 0, 799, 599}, copy}}, {}},
      // 30 base rows are 15 of the half-size picture.
      {"BottomStretch=\"30\"",
       {{{0, 0, 799, 584}, {0, 0, 799, 584}, copy}, {{0, 585, 799, 699}, {0, 585, 799, 599}, copy}},
       {}},
      // Fewer than one row still stretches one.
      {"BottomStretch=\"1\"",
       {{{0, 0, 799, 598}, {0, 0, 799, 598}, copy}, {{0, 599, 799, 699}, {0, 599, 799, 599}, copy}},
       {}},
      // More rows than the picture has: all but the first.
      {"BottomStretch=\"5000\"",
       {{{0, 0, 799, 0}, {0, 0, 799, 0}, copy}, {{0, 1, 799, 699}, {0, 1, 799, 599}, copy}},
       {}},
      // A visible colour below the picture.
      {"BottomColor=\"10203080\"", {{{0, 0, 799, 599}, {0, 0, 799, 599}, copy}}, {{{0, 600, 799, 699}, "10203080"}}},
      // An editor grown past its image area since its initialisation: the colour under
      // all of it, the picture stretched over the whole area.
      {"BottomColor=\"10203080\"",
       {{{0, 0, 799, 699}, {0, 0, 799, 599}, copy}},
       {{{0, 0, 899, 749}, "10203080"}},
       Size(900, 750)},
  };
  for (const Case& c : cases) {
    Make(Definition(std::string("resizable=\"1\" Background=\"bg\" ") + c.keys));
    AddPicture("bg", 1600, 1200, true);
    Editor& editor = Load();
    editor.m_Size = Size(800, 700);
    // Initialising fixes the image area at 800 by 700. The size assigned next does not change it,
    // which is how the last case gets an editor larger than its image area.
    editor.InitializeControl();
    editor.m_Size = c.grown;
    RecordingDrawer drawer;
    editor.Paint(drawer);
    EXPECT_EQ(drawer.blits, c.blits) << c.keys;
    EXPECT_EQ(drawer.fills, c.fills) << c.keys;
    // The half-size picture was made once and is chosen again.
    EXPECT_EQ(editor.m_Background.GetCount(), 2) << c.keys;
    m_Editor.reset();
  }
}

TEST_F(EditorKit, AnEditorWithoutPicturePaintsOpaqueBlack) {
  Make(Definition(""));
  // Built directly, without a load, so there is no background picture to choose.
  Editor editor(m_Module.GetRootControl(), MStringT<60>("Glarvex"), *m_Product, 0);
  editor.m_Size = Size(30, 20);
  RecordingDrawer drawer;
  editor.Paint(drawer);
  EXPECT_TRUE(drawer.blits.empty());
  // The fill covers the whole 30 by 20 area, with inclusive edges at 29 and 19, and the FF at the
  // end makes the black opaque.
  EXPECT_EQ(drawer.fills, (std::vector<Fill>{{{0, 0, 29, 19}, "000000FF"}}));
}

}  // namespace
