// Documentation runs over windows (the window register, preparation, pictures, nesting,
// errors) and the control-structure dump started from a window's caption bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WindowPaintingFixture.h"
#include "graphics/MBitmap.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/layout/MLayout.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindowsModule.h"
#include "io/MFile.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/StringTestSupport.h"
#include "styles/MTexturedStyle.h"
#include "support/AlertRecorder.h"
#include "ModalDriver.h"
#include "gui/widgets/MStatic.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using painting::Painted;
using painting::Window;
using Point = MVector2DT<int>;

// The explicit length keeps zero bytes inside the text, which the test of file names needs. A byte
// above 127 is taken as one Latin-1 character: e9 comes back from Utf8 as the two bytes c3 a9.
MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

// A memory stream that keeps each WriteText as one piece.
struct PieceStream : MMemoryStream {
  // Keeping the pieces apart lets a test look for a whole piece and ask which one came last, such
  // as the closing tag of a sub-window.
  void WriteText(const MStringT<60>& text) override {
    pieces.push_back(Utf8(text));
    MMemoryStream::WriteText(text);
  }
  std::vector<std::string> pieces;
};

// What a control saw when the manual asked for its help.
struct Seen {
  std::string id;
  int depth;
  // Copied at the moment the help is read. The flag and the depth are reset by the end of the run,
  // so afterwards the context would no longer show them.
  bool subWindow;
  int pictureWidth;  // -1: no picture held
  // Compared as an address and not followed, so it does no harm if the control is gone later.
  MControl* relevant;
};

// Notes the context's state each time the manual reads the control's help; a control that
// the test puts into a window as a probe.
struct Watch {
  // Has to be set before a watched control is documented, as it is used unchecked. The fixture's
  // SetUp does this.
  MDocumentationContext* context = nullptr;
  std::vector<Seen> seen;
};

// Works for any control class: the watch comes first and the remaining arguments go on to the base
// constructor. The watch is held by reference, so several controls can share one record and the
// order of their help reads is kept.
template <class Base>
struct Watched : Base {
  template <class... Args>
  explicit Watched(Watch& watch, Args&&... args) : Base(std::forward<Args>(args)...), m_Watch(watch) {}
  void GetHelpInfo(MXmlItem& item) override {
    Base::GetHelpInfo(item);
    MDocumentationContext& c = *m_Watch.context;
    // The explicit this is needed because GetID comes from a base that depends on the template
    // parameter. A width of -1 stands for a context without a window picture, which no real width
    // can be mistaken for.
    m_Watch.seen.push_back({Utf8(this->GetID()), c.m_Depth, c.m_SubWindow,
                            c.m_WindowImage ? c.m_WindowImage->GetWidth() : -1, MWindows::TheOnlyRelevantControl});
  }
  Watch& m_Watch;
};

// The headless window system with the buttons and modifiers held given by the test.
struct HeldSystem : MWindowSystemHeadless {
  // Lets a test hold keys without real input: whoever asks the window system gets this byte until
  // the test changes it.
  uint8_t GetButtons() override { return held; }
  uint8_t held = 0;
};

class DocumentationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reference comes first because Instance is used two lines further down. The manual loop
    // is made the main loop before the GUI root is initialized with the headless system.
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Watch.context = &m_Context;
    m_Context.m_Output = &m_Output;
    // The pictures of the manual go into the sandbox.
    const fs::path images = fs::path(glarvex_test::SandboxFolder()) / "manual" / "images";
    // Pictures left by an earlier run are removed, and the folder is created again because storing
    // a picture does not create it.
    fs::remove_all(images);
    fs::create_directories(images);
    m_Context.m_ImagesFolder = Str(images.string());
  }
  // Undoes SetUp in reverse. The windows are local to the tests and already gone, while loop and
  // window system are members and still exist when the GUI root finishes. The documentation switch
  // is static and must not reach the next test.
  void TearDown() override {
    MWindows::EnableDocumentation = 0;
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // The module is set before the window opens, and initialization follows the opening. Opening
  // also changes the control type to a window, so tests that need another type set it after this
  // call.
  void Open(Window& window) {
    window.m_Module = &m_Module;
    window.Open();
    window.Initialize();
  }
  std::vector<std::string> SeenIDs() const {
    std::vector<std::string> ids;
    for (const Seen& s : m_Watch.seen) ids.push_back(s.id);
    return ids;
  }
  // Compares whole pieces, not parts of them: a closing tag counts only if it was written by
  // itself.
  bool Has(const std::string& piece) const {
    for (const std::string& p : m_Output.pieces)
      if (p == piece) return true;
    return false;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  HeldSystem m_System;
  MWindowsModule m_Module;
  MDocumentationContext m_Context;
  PieceStream m_Output;
  Watch m_Watch;
};

TEST_F(DocumentationRun, TheWindowRegisterIgnoresLetterCaseAndDiacritics) {
  // The result says whether the name was known already, so false means that it has just been
  // registered.
  EXPECT_FALSE(m_Context.AddWindowID(Str("Main")));
  EXPECT_TRUE(m_Context.AddWindowID(Str("MAIN")));
  EXPECT_FALSE(m_Context.AddWindowID(Str("Editor")));
  EXPECT_FALSE(m_Context.AddWindowID(Str("Caf\xe9")));  // Latin-1 text
  EXPECT_TRUE(m_Context.AddWindowID(Str("CAFE")));
  // Names are compared in full, so "Mains" is new although it begins with a registered name.
  EXPECT_FALSE(m_Context.AddWindowID(Str("Mains")));
  EXPECT_TRUE(m_Context.AddWindowID(Str("editor")));
  // Seven calls, three of them repeats, leave four names. They are kept sorted and not in the
  // order of the calls: the first one added was "Main", but index 0 holds the name with C. The
  // stored text is the first spelling, accent included.
  ASSERT_EQ(m_Context.m_WindowIDs.size(), 4u);
  EXPECT_EQ(Utf8(m_Context.m_WindowIDs[0]), "Caf\xc3\xa9");
  EXPECT_EQ(Utf8(m_Context.m_WindowIDs[3]), "Mains");
}

TEST_F(DocumentationRun, PreparationExpandsAndEnablesTheBranchAndClearsAutoSaveAndCloseOnDeactivation) {
  MControl root(nullptr, Str("Root"));
  MControl panel(&root, Str("Panel"));
  MControl leaf(&panel, Str("Leaf"));
  // Every property starts at the opposite of what preparation should leave, so a control that is
  // passed over is noticed.
  for (MControl* c : {&root, &panel, &leaf}) {
    c->SetCollapsed(MTypeStorage<char, char>(char(1)));
    c->SetEnabled(0);
    c->SetControlFlag(MControlFlag::kSubControlsEnabled, false);
    c->SetControlFlag(MControlFlag::kCancelWhenOutside, true);
    c->SetControlFlag(MControlFlag::kAutoSaveState, true);
  }
  // Starting in the middle shows the direction: the root above keeps its collapsed state and its
  // flag. The second call then covers the whole branch, including two controls that are already
  // prepared.
  panel.PrepareGenerateDoc();
  EXPECT_TRUE(root.IsCollapsed());
  EXPECT_TRUE(root.HasControlFlag(MControlFlag::kAutoSaveState));
  root.PrepareGenerateDoc();
  for (MControl* c : {&root, &panel, &leaf}) {
    EXPECT_FALSE(c->IsCollapsed()) << Utf8(c->GetID());
    EXPECT_TRUE(c->IsEnabled()) << Utf8(c->GetID());
    EXPECT_TRUE(c->HasControlFlag(MControlFlag::kSubControlsEnabled));
    EXPECT_FALSE(c->HasControlFlag(MControlFlag::kCancelWhenOutside));
    EXPECT_FALSE(c->HasControlFlag(MControlFlag::kAutoSaveState));
  }
}

TEST_F(DocumentationRun, AWindowIsWrittenOnceUnderItsIDAndTheHashIsAlwaysWritten) {
  Watched<Window> window(m_Watch, Point{40, 30});
  window.SetName(Str("Main"));
  window.SetHelpMessage(Str("The main window."));
  Open(window);

  // The empty name stands for the window's ID, so this call registers "Main". The next two differ
  // only in letter case and are turned away, even with mode 1.
  window.GenerateDoc(m_Context, Str(""), 0, 0);  // the control's own ID
  window.GenerateDoc(m_Context, Str("MAIN"), 0, 0);
  window.GenerateDoc(m_Context, Str("main"), 1, 0);
  EXPECT_EQ(SeenIDs(), std::vector<std::string>{"Main"});
  // The count grows with windows that are written, not with calls.
  EXPECT_EQ(m_Context.m_DocumentedCount, 1);
  // This name bypasses the register: both calls write, making three help reads in all, and the
  // list of names still holds just "Main".
  window.GenerateDoc(m_Context, Str("#"), 0, 0);
  window.GenerateDoc(m_Context, Str("#"), 0, 0);
  EXPECT_EQ(SeenIDs().size(), 3u);
  ASSERT_EQ(m_Context.m_WindowIDs.size(), 1u);
  EXPECT_EQ(Utf8(m_Context.m_WindowIDs[0]), "Main");
  // Each time the window's picture was held, and the window was the only relevant one.
  for (const Seen& s : m_Watch.seen) {
    EXPECT_EQ(s.pictureWidth, 40);
    // Being the only relevant control is a state of the run itself. It is set while the help is
    // read and put back later.
    EXPECT_EQ(s.relevant, &window);
  }
}

TEST_F(DocumentationRun, NestingFollowsTheModeAndTheTypeOfTheWindowRoot) {
  struct Case {
    int mode;
    bool documentedBefore;
    MControlType::Enum type;
    bool child;  // a sub-control of the window rather than its root
    int depth;   // while its help is read (the manual's own level is one deeper)
    bool subWindow;
  };
  // Mode 0 does not nest and mode 1 does. Mode -1 decides by what came before: with nothing
  // documented yet it acts like 0, otherwise like 1. A nested root of type Window stays at depth 1
  // and any other root goes to 2. A sub-control gets the extra depth with mode 1, but no
  // sub-window.
  const Case cases[] = {
      {0, false, MControlType::Control, false, 1, false},
      {0, true, MControlType::Control, false, 1, false},
      {-1, false, MControlType::Window, false, 1, false},
      {-1, true, MControlType::Window, false, 1, true},
      {1, false, MControlType::Window, false, 1, true},
      {1, false, MControlType::Control, false, 2, true},
      {-1, true, MControlType::Control, false, 2, true},
      {1, false, MControlType::Control, true, 2, false},
      {0, false, MControlType::Control, true, 1, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    m_Watch.seen.clear();
    m_Output.pieces.clear();
    // Any number above zero would do for a run that has already documented windows.
    m_Context.m_DocumentedCount = c.documentedBefore ? 5 : 0;
    // A recognisable value, so that the check at the end can tell restoring from resetting to
    // zero.
    m_Context.m_WindowStart = 3;
    Watched<Window> window(m_Watch, Point{40, 30});
    window.SetHelpMessage(Str("A window."));
    Watched<Painted> part(m_Watch, &window, Point{4, 4}, Point{10, 10});
    part.SetName(Str("Part"));
    part.SetHelpMessage(Str("A part."));
    Open(window);
    window.m_ControlType = c.type;  // opening makes it a window
    MControl& documented = c.child ? static_cast<MControl&>(part) : window;
    // The windows of all rounds share one ID, so an ordinary name would be refused from the second
    // round on. The hash avoids the register.
    documented.GenerateDoc(m_Context, Str("#"), c.mode, 0);
    ASSERT_FALSE(m_Watch.seen.empty());
    // The first record belongs to the control the run started at. When that is the window, the
    // part is read after it.
    EXPECT_EQ(m_Watch.seen[0].id, c.child ? "Part" : "Painted");
    EXPECT_EQ(m_Watch.seen[0].depth, c.depth);
    EXPECT_EQ(m_Watch.seen[0].subWindow, c.subWindow);
    const bool division = c.subWindow;
    EXPECT_EQ(Has("<div class=\"subwindow\">"), division);
    // Checked in one direction only: a sub-window must have a closing tag, but without one the tag
    // may still occur, because sections write the same piece.
    EXPECT_EQ(Has("</div>") || !division, true);
    if (division) {
      EXPECT_EQ(m_Output.pieces.back(), "</div>");
    }
    // Depth, flag and window start must be back in each round, whichever way the nesting went.
    EXPECT_EQ(m_Context.m_Depth, 0);
    EXPECT_FALSE(m_Context.m_SubWindow);
    EXPECT_EQ(m_Context.m_WindowStart, 3);
  }
}

TEST_F(DocumentationRun, AWindowThatCannotBeSeenThrowsAndThePictureAndTheRelevantWindowAreRestored) {
  MControl other(nullptr, Str("Other"));
  // An empty bitmap is enough, as only its address matters: the run must put exactly this pointer
  // back after the exception.
  MBitmap before;
  m_Context.m_WindowImage = &before;
  MWindows::TheOnlyRelevantControl = &other;
  Window window(Point{40, 30});
  Open(window);
  // Hidden after opening, so the window is open but no picture can be taken of it.
  window.SetVisible(0);
  // Written out by hand instead of an expectation macro, because the message is checked as well as
  // the type.
  try {
    window.GenerateDoc(m_Context, Str("Hidden"), 0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Window has been unexpectedly closed.");
  }
  EXPECT_EQ(m_Context.m_WindowImage, &before);
  EXPECT_EQ(MWindows::TheOnlyRelevantControl, &other);
  // The pointer is static and would otherwise still name the local control after the test.
  MWindows::TheOnlyRelevantControl = nullptr;
}

TEST_F(DocumentationRun, WithDocumentationEnabledTheWindowIsPreparedAndTheRootIsNotifiedFirst) {
  MWindows::EnableDocumentation = 1;
  Watched<Window> window(m_Watch, Point{40, 30});
  window.SetHelpMessage(Str("A window."));
  Painted part(&window, Point{4, 4}, Point{10, 10});
  Open(window);
  // Changed after opening, so that only the preparation can turn the part on again and clear the
  // window's flag.
  part.SetEnabled(0);
  window.SetControlFlag(MControlFlag::kAutoSaveState, true);
  // Records the sender and whether the part was enabled at that moment. A true value means the
  // preparation was finished before the GUI root announced the documentation.
  struct Listener : MEventTarget {
    void OnDocumentation(MOnNotifyParams& params) {
      senders.push_back(params.m_Sender);
      enabledThen = part->IsEnabled();
    }
    std::vector<void*> senders;
    MControl* part = nullptr;
    bool enabledThen = false;
  } listener;
  listener.part = &part;
  MWindows::Instance->m_OnDocumentation.Add(&listener, &Listener::OnDocumentation);
  window.GenerateDoc(m_Context, Str("Main"), 0, 0);
  // The listener is local while the GUI root is finished only in TearDown, so it has to be taken
  // off the event here.
  MWindows::Instance->m_OnDocumentation.Delete(&listener);
  EXPECT_EQ(listener.senders, std::vector<void*>{&window});
  EXPECT_TRUE(listener.enabledThen);
  EXPECT_TRUE(part.IsEnabled());
  EXPECT_FALSE(window.HasControlFlag(MControlFlag::kAutoSaveState));
  EXPECT_EQ(m_Watch.seen.size(), 1u);
}

TEST_F(DocumentationRun, AWindowOpenedForTheManualIsShownDocumentedNestedAndClosed) {
  // Documented first so that the count is no longer zero. Mode -1 then treats the next window as
  // nested.
  Watched<Window> opener(m_Watch, Point{40, 30});
  opener.SetHelpMessage(Str("Opener."));
  Open(opener);
  Watched<Window> window(m_Watch, Point{30, 20});
  window.m_ControlType = MControlType::Window;
  window.SetName(Str("Sub"));
  window.SetHelpMessage(Str("Sub window."));
  window.m_Module = &m_Module;
  window.SetControlFlag(MControlFlag::kCancelWhenOutside, true);
  window.Open();
  window.Initialize();
  // The window has been opened and set up but is closed again, so GenerateDocWindow has to show it
  // before it can take the picture.
  window.Close();
  opener.GenerateDoc(m_Context, Str(""), -1, 0);
  window.GenerateDocWindow(m_Context, Str(""), -1);
  ASSERT_EQ(m_Watch.seen.size(), 2u);
  // The picture is 30 wide, which is the new window's own width. With 40 the opener's picture
  // would still have been in the context.
  EXPECT_EQ(m_Watch.seen[1].pictureWidth, 30);
  EXPECT_TRUE(m_Watch.seen[1].subWindow);
  // This flag would let the window close when it loses activation in the middle of the run. It is
  // cleared here although the documentation switch is off.
  EXPECT_FALSE(window.HasControlFlag(MControlFlag::kCancelWhenOutside));
  EXPECT_FALSE(window.HasControlFlag(MControlFlag::kWindowShown));
  // A second time the register keeps it out.
  window.GenerateDocWindow(m_Context, Str(""), -1);
  EXPECT_EQ(m_Watch.seen.size(), 2u);
}

// ---- Control-structure dump -------------------------------------------------------------------

// A control that notes the GUI root's cursor while the dump asks its resizability.
struct CursorProbe : MControl {
  CursorProbe(MControl* parent, const char* id) : MControl(parent, Str(id)) {}
  // The dump asks each control for its resizability, which makes this a way to look at global
  // state in the middle of the dump. The answer is the base's, so the written attributes are not
  // affected.
  int DetectResizability() override {
    cursors.push_back(MWindows::Instance->GetCursor());
    return MControl::DetectResizability();
  }
  std::vector<int> cursors;
};

// Keeps the order of the list, so comparing the result also checks the order in which attributes
// were written and that there are no others.
std::vector<std::string> AttributeNames(const MXmlItem& item) {
  std::vector<std::string> names;
  for (const MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next) names.push_back(Utf8(a->m_Name.GetString()));
  return names;
}

// The pointers stay valid only as long as the item and its children do. Layout items are included
// and not just controls.
std::vector<const MXmlItem*> Children(const MXmlItem& item) {
  std::vector<const MXmlItem*> children;
  for (const MXmlItem* c = item.m_Children.GetHead(); c; c = c->m_Next) children.push_back(c);
  return children;
}

// The default text separates an attribute that was not written from one written with an empty
// value.
std::string Attribute(const MXmlItem& item, const char* name) {
  return Utf8(item.GetAttribute(Str(name), Str("<none>")));
}

class ControlStructure : public DocumentationRun {
 protected:
  void SetUp() override {
    DocumentationRun::SetUp();
    // Done after the base has set up the GUI. A dump left by an earlier test would otherwise
    // satisfy the checks for an existing file.
    fs::remove_all(LogFolder());
  }
  // The path is asked for with a dummy file name and the name is cut off again, so the folder
  // follows whatever GetLogPath decides.
  static fs::path LogFolder() { return fs::path(Utf8(MFile::GetLogPath(Str("x")))).parent_path(); }
  // A right click released on the window's caption bar (the panel the style made for it)
  // with the keys held.
  void RightClickCaption(Window& window, uint8_t held) {
    // Gives access to the caption panel that belongs to the window. The handler runs inside
    // ExecuteImmediately, so the keys must be held before that call and can be released right
    // after it.
    MTexturedStyle::ControlCaptionInstance caption(window);
    m_System.held = held;
    MOnClickParams params;
    params.m_Sender = caption.GetPanel();
    caption.GetPanel()->m_OnRightUp.ExecuteImmediately(params);
    m_System.held = 0;
  }
  static constexpr uint8_t kCtrlShift = MSystemEventParams::kCommandKey | MSystemEventParams::kShiftKey;
  static constexpr uint8_t kCtrlShiftAlt = kCtrlShift | MSystemEventParams::kOptionKey;
};

TEST_F(ControlStructure, CtrlShiftAltOnTheCaptionWritesTheTreeAsPlainXmlUnderTheWaitCursor) {
  Window window(Point{60, 40});
  window.SetName(Str("Main"));
  // The window gets six sub-controls in all: the panel with one leaf, the box with two, and one
  // that is switched off. Each parent is declared before its children, so the children are
  // destroyed first.
  CursorProbe panel(&window, "Panel");
  panel.m_Position = {2, 3};
  panel.m_Size = {20, 10};
  MControl leaf(&panel, Str("Leaf"));
  MControl box(&window, Str("Box"));
  box.m_Position = {25, 3};
  box.m_Size = {30, 30};
  MControl a(&box, Str("a"));
  MControl b(&box, Str("b"));
  auto* layout = new MLayout(box);
  layout->Add(a);
  layout->Add(b);
  // Names one of the box's own children, whose ID should then appear as an attribute.
  box.SetClientLayout(&b);
  box.m_HelpRoot = true;
  box.SetControlFlag(MControlFlag::kPlastic, true);
  MControl off(&window, Str("Off"));
  // Each setting differs from the default, because the dump leaves out flags that have their usual
  // value.
  off.SetVisible(0);
  off.SetEnabled(0);
  off.SetControlFlag(MControlFlag::kShowSubControlHelp, false);
  off.SetControlFlag(MControlFlag::kSubControlsEnabled, false);
  off.SetControlFlag(MControlFlag::kUseParentHelp, true);
  Open(window);

  const fs::path file = LogFolder() / "ControlStructure_Main.xml";
  // Without Shift this click must not start a dump. The proof is at the end: the probe was asked
  // once, so only the second click read the tree.
  RightClickCaption(window, MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey);
  RightClickCaption(window, kCtrlShiftAlt);
  ASSERT_TRUE(fs::exists(file));
  std::ifstream stream(file, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_EQ(xml.substr(0, 1), "<");  // XML text, not compressed
  // The value keeps the blank after the last ID (reading XML back trims it).
  EXPECT_NE(xml.find("\ta, b, \n"), std::string::npos) << xml;

  MXmlItem root;
  root.Load(Str(file.string()));
  EXPECT_EQ(Utf8(root.m_Name), "ControlStructure");
  EXPECT_EQ(Attribute(root, "ID"), "Main");
  const auto controls = Children(root);
  // The caption bar's panel, with its buttons, is a sub-control of the window while it is shown.
  ASSERT_EQ(controls.size(), 4u);
  // The six controls above, one for the caption's panel and whatever that panel contains. Its own
  // count is taken from the file, so the test does not depend on the buttons of the style.
  EXPECT_EQ(Attribute(root, "SUBCONTROLS"), std::to_string(6 + 1 + std::stoi(Attribute(*controls[3], "SUBCONTROLS"))));

  const MXmlItem& p = *controls[0];
  EXPECT_EQ(Utf8(p.m_Name), "control");
  // The complete list for a control with default settings. Visibility, enabling and the other
  // flags are absent, which is why they appear only for the third control.
  EXPECT_EQ(AttributeNames(p), (std::vector<std::string>{"ID", "SUBCONTROLS", "ResizableX", "ResizableY", "Pos",
                                                         "MinSize", "Size", "TotalPos", "LayoutRatio"}));
  EXPECT_EQ(Attribute(p, "ID"), "Panel");
  EXPECT_EQ(Attribute(p, "SUBCONTROLS"), "1");
  EXPECT_EQ(Attribute(p, "ResizableX"), "0");
  EXPECT_EQ(Attribute(p, "ResizableY"), "0");
  EXPECT_EQ(Attribute(p, "Pos"), "2,3");
  EXPECT_EQ(Attribute(p, "Size"), "20,10");
  // Total position and minimal size are settled by opening and layout, so the expected text is
  // built from the live control instead of fixed numbers.
  EXPECT_EQ(Attribute(p, "TotalPos"), std::to_string(panel.m_TotalPosition.x) + "," +
                                          std::to_string(panel.m_TotalPosition.y));
  EXPECT_EQ(Attribute(p, "MinSize"), std::to_string(panel.m_MinimalSize.x) + "," +
                                         std::to_string(panel.m_MinimalSize.y));
  EXPECT_EQ(Attribute(p, "LayoutRatio"), "100,100");
  ASSERT_EQ(Children(p).size(), 1u);
  EXPECT_EQ(Attribute(*Children(p)[0], "ID"), "Leaf");

  const MXmlItem& x = *controls[1];
  EXPECT_EQ(Attribute(x, "HelpRoot"), "1");
  EXPECT_EQ(Attribute(x, "Plastic"), "1");
  EXPECT_EQ(Attribute(x, "ClientLayout"), "b");
  const auto boxItems = Children(x);
  // The layout comes first and counts as a child item, followed by the two controls.
  ASSERT_EQ(boxItems.size(), 3u);
  EXPECT_EQ(Utf8(boxItems[0]->m_Name), "layout");
  EXPECT_EQ(Utf8(boxItems[0]->m_Value.GetString()).substr(0, 5), "a, b,");
  EXPECT_EQ(Attribute(*boxItems[1], "ID"), "a");
  EXPECT_EQ(Attribute(*boxItems[2], "ID"), "b");

  const MXmlItem& o = *controls[2];
  // These five are written as "0" because the control departs from the default; the parent-help
  // flag departs the other way and is "1". Collapsed was not changed, so it is left out.
  for (const char* name : {"Visible", "VisibleControl", "Enabled", "ShowSubControlHelp", "EnabledSubControls"})
    EXPECT_EQ(Attribute(o, name), "0") << name;
  EXPECT_EQ(Attribute(o, "UseParentHelp"), "1");
  EXPECT_EQ(Attribute(o, "Collapsed"), "<none>");

  // The tree was read under the wait cursor, which is normal again.
  EXPECT_EQ(panel.cursors, std::vector<int>{MStdCursor::Wait});
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
}

TEST_F(ControlStructure, CtrlShiftTakesAScreenshotInstead) {
  // Only the second word of the module's name appears in the folder and the file name expected
  // below.
  m_Module.SetModuleName(Str("Tarnwickstudios Glarvex"));
  const fs::path screenshots = fs::path(Utf8(MModule::GetDataPath_User(MStringT<60>(), 0))) / "SCREENSHOTS";
  // The file number should start at 00, so pictures of an earlier run have to go first.
  fs::remove_all(screenshots);
  Window window(Point{40, 30});
  window.SetName(Str("Main"));
  Open(window);
  RightClickCaption(window, kCtrlShift);
  EXPECT_TRUE(fs::exists(screenshots / "Glarvex" / "Glarvex00.png"));
  // The dump needs Alt as well. Without it the screenshot takes its place and no XML is written.
  EXPECT_FALSE(fs::exists(LogFolder() / "ControlStructure_Main.xml"));
  fs::remove_all(screenshots);
}

TEST_F(ControlStructure, SlashAndNulOfTheIDBecomeUnderscoresInTheFileNameOnly) {
  Window window(Point{40, 30});
  std::string id = "Edit/Main";
  // Added as a single character, because a string literal with a zero byte would be cut there when
  // converted.
  id.push_back('\0');
  id += "x";
  window.SetName(Str(id));
  Open(window);
  // Called directly, since the file name is the subject here and not the click.
  window.GenerateControlStructure();
  // Slash and zero byte each become one underscore, so "Edit/Main", zero, "x" gives "Edit_Main_x".
  const fs::path file = LogFolder() / "ControlStructure_Edit_Main_x.xml";
  ASSERT_TRUE(fs::exists(file));
  MXmlItem root;
  root.Load(Str(file.string()));
  // Compares the nine characters before the zero byte. They still contain the slash, so only the
  // file name was changed and not the ID in the tree.
  EXPECT_EQ(Utf8(root.GetAttribute(Str("ID"), Str(""))).substr(0, 9), "Edit/Main");
}

TEST_F(ControlStructure, AnUnwritableLogFolderIsShownInAnErrorBoxAndTheCursorIsNormalAgain) {
  // A directory of that name makes storing the file fail on every platform without touching access
  // rights.
  fs::create_directories(LogFolder() / "ControlStructure_Main.xml");  // a folder where the file goes
  Window window(Point{40, 30});
  window.SetName(Str("Main"));
  CursorProbe probe(&window, "Probe");
  Open(window);
  // The error box is answered like a user would; what it showed is kept.
  std::vector<std::string> shown;
  // The answers are queued before the dump starts, because the call below does not return until
  // its box is closed. The first step reads the box while it is open and the click then closes it.
  ModalDriver driver(m_System);
  driver.Then([&shown](MControl& box) {
    // Caption and message are joined with a bar, so one string shows both that it is an error box
    // and what it says.
    shown.push_back(Utf8(box.GetCaption()) + "|" + Utf8(ModalDriver::Find<MStatic>(box, "Info")->m_Content.GetText()));
  }).Click("Button0");
  window.GenerateControlStructure();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Error|", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("ControlStructure_Main.xml"), std::string::npos) << shown[0];
  // The probe was asked, so the tree had been read before storing failed. The cursor must go back
  // to normal on this path too.
  EXPECT_EQ(probe.cursors, std::vector<int>{MStdCursor::Wait});
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
  // Removes the directory that took the file's place, so it does not remain in the log folder
  // after the test.
  fs::remove_all(LogFolder());
}

}  // namespace
