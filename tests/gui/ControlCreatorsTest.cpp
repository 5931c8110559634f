// What the definition loader builds for each control tag: the class, the empty or given
// identifier, the construction defaults a bare element keeps, the zoom bar's late parts,
// the list box's own rows, and where the built controls land among the layouts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editors/MEnvelopeEditor.h"
#include "editors/MOscillatorEditor.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MFileSelector.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/lists/MDirectoryTreeControl.h"
#include "gui/lists/MFileListBox.h"
#include "gui/lists/MListBoxItems.h"
#include "gui/lists/MMenuBar.h"
#include "gui/lists/MTreeControl.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MSelector.h"
#include "gui/values/MSwitcher.h"
#include "gui/values/MTracker.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MColorEditor.h"
#include "gui/widgets/MComboEdit.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/widgets/MStatic.h"
#include "gui/widgets/MStaticMultiLine.h"
#include "gui/widgets/MTabSet.h"
#include "gui/widgets/MVector2DEditor.h"
#include "gui/widgets/MZoomer.h"
#include "io/MXmlItem.h"
#include "kernel/MGlobals.h"
#include "kernel/StringTestSupport.h"

namespace {

// Appends an empty element under parent and returns it for attributes or nested elements. The
// tests never delete it themselves: it hangs under a root that is a local of the test.
MXmlItem* Element(MXmlItem& parent, const char* tag) { return new MXmlItem(MStringT<60>(tag), &parent); }

// True when the control is a T or a class derived from T, false for null. An MEditMultiLine would
// thus pass as "edit" too, which is why the defaults test also asks IsMultiLine.
template <class T>
bool Is(MControl* control) {
  return dynamic_cast<T*>(control) != nullptr;
}

// Pairs a tag with a pointer to the matching Is<T>, so that one loop can check many classes
// although a type itself cannot be stored in an array.
struct TagCase {
  const char* tag;
  bool (*is)(MControl*);
};

// Every control tag and the class it stands for.
const TagCase kTags[] = {
    {"control", &Is<MControlContainer>},
    {"panel", &Is<MPanel>},
    {"display", &Is<MDisplayContainer>},
    {"editor", &Is<MEditorContainer>},
    {"container", &Is<MContainer>},
    {"static", &Is<MStatic>},
    {"label", &Is<MLabel>},
    {"multilinestatic", &Is<MStaticMultiLine>},
    {"button", &Is<MButton>},
    {"repeaterbutton", &Is<MRepeaterButton>},
    {"checkbox", &Is<MCheckBox>},
    {"comboedit", &Is<MComboEdit>},
    {"edit", &Is<MEdit>},
    {"multilineedit", &Is<MEditMultiLine>},
    {"tabset", &Is<MTabSet>},
    {"listbox", &Is<MListBoxContent>},
    {"treecontrol", &Is<MTreeControl>},
    {"menubar", &Is<MMenuBar>},
    {"progressbar", &Is<MProgressBar>},
    {"scrollbar", &Is<MScrollBar>},
    {"tracker", &Is<MTracker>},
    {"vtracker", &Is<MVTracker>},
    {"rotator", &Is<MRotator>},
    {"knob", &Is<MKnob>},
    {"valuebutton", &Is<MValueButton>},
    {"zoomer", &Is<MZoomer>},
    {"splitter", &Is<MSplitter>},
    {"switcher", &Is<MSwitcher>},
    {"selector", &Is<MSelector>},
    {"directorytree", &Is<MDirectoryTreeControl>},
    {"coloreditor", &Is<MColorEditor>},
    {"colorselectbutton", &Is<MColorSelectButton>},
    {"filelistbox", &Is<MFileListBox>},
    {"fileselector", &Is<MFileSelector>},
    {"grapheditor", &Is<MEnvelopeEditorControlEnabled>},
    {"signalgeneratoreditor", &Is<MOscillatorEditor>},
    {"vector2deditor", &Is<MVector2DEditor>},
};

class ControlCreators : public ::testing::Test {
 protected:
  // The loader is shared by the whole process. Dropping it here makes the test start with a new
  // one, whatever ran before. The pointer must be nulled as well, or the next delete would free
  // the same object again.
  void SetUp() override {
    delete MGlobalsInstance.m_ControlLoader;
    MGlobalsInstance.m_ControlLoader = nullptr;
  }
  // Runs before the fixture's members are destroyed, so m_Window and the controls built in it
  // outlive the loader that made them.
  void TearDown() override {
    delete MGlobalsInstance.m_ControlLoader;
    MGlobalsInstance.m_ControlLoader = nullptr;
  }
  // The window's children built from root.
  void Build(MXmlItem& root) { MControlXmlLoader::Global().CreateChildren(m_Window, root, 0); }
  // The one control a bare element of tag builds.
  MControl& BuildOne(const char* tag) {
    // The loader builds the children of the element it is given, not the element itself, so the
    // tag needs a root around it. Root goes when this method returns, while the built control
    // stays in m_Window.
    MXmlItem root(MStringT<60>("root"));
    Element(root, tag);
    // The window collects controls over several calls in one test, so the count is compared with
    // its value before the build, and the new control is the last child.
    const int before = m_Window.GetChildCount();
    Build(root);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a reference.
    EXPECT_EQ(m_Window.GetChildCount(), before + 1) << tag;
    return *m_Window.GetChild(m_Window.GetChildCount() - 1);
  }
  MControl m_Window;
};

TEST_F(ControlCreators, TheVocabularyHoldsEveryLayoutControlAndValueTag) {
  MControlXmlLoader& loader = MControlXmlLoader::Global();
  // kTags holds 37 of these 47 names; the remaining ten include layout elements such as
  // "vertical". A new tag in the loader means changing this number, and a new control tag also
  // needs a row in kTags.
  EXPECT_EQ(loader.GetElementCount(), 47);
  EXPECT_EQ(loader.GetValueCount(), 30);
  for (const TagCase& c : kTags) EXPECT_NE(loader.GetCreator(MXmlItem(MStringT<60>(c.tag))), nullptr) << c.tag;
}

// Each tag builds its class with an empty identifier directly under a control and inside a
// layout element (where it joins the layout), and takes the name an "id" gives.
TEST_F(ControlCreators, EachTagBuildsItsClassUnderAControlAndInsideALayout) {
  for (const TagCase& c : kTags) {
    // A window of its own for each tag, so that the child and layout counts below start at zero.
    MControl window;
    MXmlItem root(MStringT<60>("root"));
    Element(root, c.tag);
    // The element turns into a layout of the window, not into a control. Controls written inside
    // it still become children of the window.
    MXmlItem* column = Element(root, "vertical");
    Element(*column, c.tag);
    Element(*column, c.tag)->SetAttribute(MStringT<60>("id"), MVariant(MStringT<60>("Named")));
    MControlXmlLoader::Global().CreateChildren(window, root, 0);
    // One control directly under the root and two inside the layout element. "vertical" adds no
    // child, so the count is 3 and not 4.
    ASSERT_EQ(window.GetChildCount(), 3) << c.tag;
    // Children follow the order of the definition: 0 is the direct one, 1 the one without a name
    // in the layout, 2 the one with an "id".
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.is(window.GetChild(i))) << c.tag << " " << i;
    EXPECT_EQ(Utf8(window.GetChild(0)->GetName()), "") << c.tag;
    EXPECT_EQ(Utf8(window.GetChild(1)->GetName()), "") << c.tag;
    EXPECT_EQ(Utf8(window.GetChild(2)->GetName()), "Named") << c.tag;
    ASSERT_EQ(window.GetLayouts().GetCount(), 1) << c.tag;
    const MLayout& layout = *window.GetLayouts()[0];
    ASSERT_EQ(layout.GetControlCount(), 2) << c.tag;
    EXPECT_EQ(layout.GetControl(0), window.GetChild(1)) << c.tag;
    EXPECT_EQ(layout.GetControl(1), window.GetChild(2)) << c.tag;
    // The control outside the layout element is placed by no layout, although its window has one.
    EXPECT_EQ(window.GetChild(0)->m_PlacingLayout, nullptr) << c.tag;
  }
}

TEST_F(ControlCreators, BareElementsKeepTheirConstructionDefaults) {
  struct Ratio {
    const char* tag;
    int x, y;
  };
  // The three text tags have three different pairs, so a creator registered under the wrong tag
  // would show here.
  for (const Ratio& r : {Ratio{"static", 0, 100}, Ratio{"multilinestatic", 100, 100}, Ratio{"label", 0, 0}}) {
    MControl& control = BuildOne(r.tag);
    EXPECT_EQ(control.m_LayoutRatio.x, r.x) << r.tag;
    EXPECT_EQ(control.m_LayoutRatio.y, r.y) << r.tag;
  }

  // A cast to a reference throws std::bad_cast when the class is wrong, which fails the test; no
  // null check is needed in the lines that follow.
  auto& progress = dynamic_cast<MProgressBar&>(BuildOne("progressbar"));
  EXPECT_EQ(progress.m_Minimum, 0.0);
  EXPECT_EQ(progress.m_Maximum, 100.0);
  EXPECT_EQ(progress.m_Value, 0.0);
  // A bar keeps its height, is passed over by Tab and stays passive.
  EXPECT_EQ(progress.m_LayoutRatio.y, 0);
  EXPECT_FALSE(progress.IsFocusable());
  EXPECT_TRUE(progress.HasControlFlag(MControlFlag::kPassive));

  auto& bar = dynamic_cast<MScrollBar&>(BuildOne("scrollbar"));
  EXPECT_EQ(bar.GetOrientation(), MOrientation::Vertical);
  EXPECT_EQ(bar.GetMinimum(), 0);
  EXPECT_EQ(bar.GetMaximum(), 100);
  EXPECT_EQ(bar.GetPage(), 10);
  EXPECT_EQ(bar.GetPosition(), 0);

  auto& text = dynamic_cast<MEdit&>(BuildOne("multilineedit"));
  EXPECT_TRUE(text.IsMultiLine());
  EXPECT_EQ(text.GetRows(), 5);
  EXPECT_EQ(text.m_LayoutRatio.y, 100);
  // An "edit" must not come out as the multi-line class, which the class check by cast alone would
  // accept.
  EXPECT_FALSE(dynamic_cast<MEdit&>(BuildOne("edit")).IsMultiLine());

  // Without a definition of a value these controls have none, so GetValue gives null, and code
  // that uses a control built from a bare element has to expect that. The cast also shows that the
  // six classes share the base MControlValue.
  for (const char* tag : {"knob", "tracker", "valuebutton", "rotator", "vtracker", "switcher"})
    EXPECT_EQ(dynamic_cast<MControlValue&>(BuildOne(tag)).GetValue(), nullptr) << tag;

  EXPECT_EQ(BuildOne("control").m_ControlType, MControlType::Control);
  EXPECT_EQ(BuildOne("display").m_ControlType, MControlType::Display);
  EXPECT_EQ(BuildOne("editor").m_ControlType, MControlType::Editor);
  EXPECT_EQ(BuildOne("panel").m_ControlType, MControlType::Panel);
  // A container has the type Empty, leaves help to its parent and is no stop for Tab.
  MControl& container = BuildOne("container");
  EXPECT_EQ(container.m_ControlType, MControlType::Empty);
  EXPECT_TRUE(container.HasControlFlag(MControlFlag::kUseParentHelp));
  EXPECT_FALSE(container.HasControlFlag(MControlFlag::kTabStop));

  auto& check = dynamic_cast<MCheckBox&>(BuildOne("checkbox"));
  EXPECT_EQ(check.GetState(), 0);
  auto& repeater = dynamic_cast<MRepeaterButton&>(BuildOne("repeaterbutton"));
  EXPECT_EQ(repeater.m_InitialDelay, 500);
  EXPECT_EQ(repeater.m_MinimalDelay, 40);
  auto& files = dynamic_cast<MFileSelector&>(BuildOne("fileselector"));
  EXPECT_EQ(Utf8(files.GetRootPath()), "/");
  EXPECT_EQ(files.GetOptions(), 0x3E);
}

TEST_F(ControlCreators, AZoomerGetsItsPartsFromItsDefinitionOnly) {
  // Built in code and not from a definition, so its parts stay null. It is also a child of
  // m_Window, which BuildOne allows for by counting from the number of children it finds.
  MZoomer coded(m_Window, MStringT<60>("Coded"));
  EXPECT_EQ(coded.m_ScrollBar, nullptr);
  EXPECT_EQ(coded.m_ZoomInButton, nullptr);

  auto& zoomer = dynamic_cast<MZoomer&>(BuildOne("zoomer"));
  // ASSERT, because the next line reads through the pointer.
  ASSERT_NE(zoomer.m_ScrollBar, nullptr);
  EXPECT_EQ(Utf8(zoomer.m_ScrollBar->GetName()), "ScrollBar");
  for (MButton* button :
       {zoomer.m_ZoomDefaultButton, zoomer.m_ZoomOutButton, zoomer.m_ZoomInButton, zoomer.m_ZoomLockButton})
    EXPECT_NE(button, nullptr);
}

// The list box owns a provider over a list of its own; its rows come from the "item"
// elements, and deleting the box frees each of them once (the sanitizer builds see a leak
// or a second free).
TEST_F(ControlCreators, AListBoxOwnsItsProviderAndRows) {
  MXmlItem root(MStringT<60>("root"));
  MXmlItem* list = Element(root, "listbox");
  for (const char* text : {"one", "two", "three"})
    Element(*list, "item")->SetAttribute(MStringT<60>("text"), MVariant(MStringT<60>(text)));
  Build(root);
  ASSERT_EQ(m_Window.GetChildCount(), 1);
  auto* box = dynamic_cast<MListBoxContent*>(m_Window.GetChild(0));
  ASSERT_NE(box, nullptr);
  // This option bit makes the box responsible for deleting its provider.
  EXPECT_TRUE(box->m_Options & MListBox::kOwnsProvider);
  ASSERT_NE(box->m_Provider, nullptr);
  EXPECT_EQ(box->GetCount(), 3);
  // Deleted by hand and not by the window. The box has to leave the window's list, as the count of
  // 0 shows, or the window would delete it a second time at the end of the test.
  delete box;
  EXPECT_EQ(m_Window.GetChildCount(), 0);
}

// Inside a layout element: the client-layout control joins no layout, its sibling does; a
// control nested in a control element joins none; a nested layout element takes the later
// siblings of the enclosing one.
TEST_F(ControlCreators, BuiltControlsLandInTheLayoutsTheDefinitionImplies) {
  // The tree is vertical{static, panel{button}, horizontal{knob}, label}. It gives four children
  // of the window, one grandchild and two layouts.
  MXmlItem root(MStringT<60>("root"));
  MXmlItem* outer = Element(root, "vertical");
  Element(*outer, "static")->SetAttribute(MStringT<60>("clientlayout"), MVariant(MStringT<60>("1")));
  MXmlItem* panel = Element(*outer, "panel");
  Element(*panel, "button");  // directly inside a control element
  Element(*Element(*outer, "horizontal"), "knob");
  Element(*outer, "label");  // after the nested layout element
  Build(root);

  // Static, panel, knob and label are children of the window, whichever layout element they stand
  // in. The button belongs to the panel and is not counted.
  ASSERT_EQ(m_Window.GetChildCount(), 4);
  MControl* client = m_Window.GetChild(0);
  MControl* built = m_Window.GetChild(1);
  MControl* knob = m_Window.GetChild(2);
  MControl* label = m_Window.GetChild(3);
  EXPECT_EQ(m_Window.GetClientLayout(), client);
  EXPECT_EQ(client->m_PlacingLayout, nullptr);
  ASSERT_EQ(m_Window.GetLayouts().GetCount(), 2);
  // Layouts are listed in the order their elements are met, so the outer one comes first.
  const MLayout& vertical = *m_Window.GetLayouts()[0];
  const MLayout& horizontal = *m_Window.GetLayouts()[1];
  // Just the panel: the static became the client-layout control, and the label came after the
  // nested layout element had taken over.
  ASSERT_EQ(vertical.GetControlCount(), 1);
  EXPECT_EQ(vertical.GetControl(0), built);
  ASSERT_EQ(horizontal.GetControlCount(), 2);
  EXPECT_EQ(horizontal.GetControl(0), knob);
  // The label stands in "vertical" in the definition, yet it joins "horizontal", because the
  // nested element remains the current layout once it is closed. Moving a control across a nested
  // layout element therefore changes the layout it joins.
  EXPECT_EQ(horizontal.GetControl(1), label);
  ASSERT_EQ(built->GetChildCount(), 1);
  EXPECT_TRUE(Is<MButton>(built->GetChild(0)));
  EXPECT_EQ(built->GetChild(0)->m_PlacingLayout, nullptr);
  // A control element opens no layout for its children, so the button is placed by none.
  EXPECT_EQ(built->GetLayouts().GetCount(), 0);
}

}  // namespace
