// The text edit on the headless window system with a font of 7 pixels per character and
// lines of 12: display lines and scrolling, painting through a recording drawer, saved
// state, keys, characters and clicks, the blinking cursor on the manual run loop, the
// clipboard over a private in-memory pasteboard, and the context menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MClipboard.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"
#include "support/AlertRecorder.h"

namespace {

using E = MSystemEventParams;
using Lines = std::vector<std::pair<int, int>>;

// Fixed metrics let the tests write positions as plain products: column 2 starts at pixel 14, and
// a field 36 pixels wide holds five characters (35 pixels) but not six (42).
constexpr int kCharWidth = 7, kLineHeight = 12;
// These values go into m_KeyCode for key events. Characters travel separately in m_Character, so a
// Tab key and a typed '\t' take different paths through the edit.
constexpr int kHome = 1, kEnd = 4, kBackspace = 8, kTab = 9, kEnter = 13, kLeft = 28, kRight = 29, kUp = 30,
              kDown = 31;

// A private copy: the const char* form would keep pointing at the caller's buffer.
MStringT<60> Str(const std::string& text) { return Units(std::u16string(text.begin(), text.end())); }
// Attribute calls take the name together with its hash, so a plain literal has to be wrapped
// first.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The width ignores the character passed in, so a blank, a mask star and a letter all count 7
// pixels and wrapping depends on the number of characters alone.
class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return kCharWidth; }
  int GetLineHeight() const override { return kLineHeight; }
  int GetAscent() const override { return 9; }
};

// Hands out the address of its own font member for whatever font, control or state is asked for.
// The style therefore has to outlive the controls that draw with it; in the fixture it is declared
// before the window and so destroyed after it.
struct EditStyle : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  FixedFont font;
};

// Records what the edit paints: texts with their rectangles, inverted fills (the
// selection) and lines (the cursor).
class RecordingDrawer : public MDrawer {
 public:
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  MColor GetColor(MStdColor::Enum) override { return MColor(10, 20, 30, 255); }
  // Returns what was last set, so painting code that narrows the clip and then restores it gets
  // its old rectangle back. The initial 999 by 999 area is larger than the fields made here.
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  // Fills with another operation, such as a background, are dropped, so the size of m_Selections
  // is the number of inverted rectangles.
  void FillRectangle(MRectT<int> rect, MColor, MColorOp::Enum op) override {
    if (op == MColorOp::Invert) m_Selections.push_back(rect);
  }
  // The two end points are packed into one rectangle: left and top hold the start, right and
  // bottom the end. A test reads the cursor's x position from left.
  void Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams&) override {
    m_Cursors.push_back({from.x, from.y, to.x, to.y});
  }
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>& text, MSet<char>, MColor,
                          MColorOp::Enum) override {
    // Text and rectangle are pushed together, so the same index in both vectors belongs to one
    // call.
    m_Texts.push_back(Utf8(text));
    m_TextRects.push_back(rect);
  }
  FixedFont m_Font;
  MRectT<int> m_Clip{0, 0, 999, 999};
  std::vector<std::string> m_Texts;
  std::vector<MRectT<int>> m_TextRects;
  std::vector<MRectT<int>> m_Selections;
  std::vector<MRectT<int>> m_Cursors;
};

// Counts queued change (or Enter) notifications once they run.
struct Counter : MEventTarget {
  void On(MOnNotifyParams&) { ++count; }
  int count = 0;
};

// Fixture that gives each test a window on the headless system, with the run loop and the
// pasteboard replaced by its own members. Tests place fields with Make, feed them events with
// Send, Press, Type or RightClick, and read the notification count through Changes, which runs the
// queue first.
class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reference comes first because MWindows::Instance is used further down. The loop and the
    // pasteboard are swapped in before Initialize, and the former ones are kept so that TearDown
    // can put them back.
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    m_PreviousServer = pasteboard::SetServer(&m_Pasteboard);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("EditTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Window = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Owner"));
    // Cleared before MakeWindow, so the window is already without automatic state saving when it
    // is made.
    m_Window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Window->MakeWindow(nullptr, MStringT<60>("Owner"), 0, {100, 100}, {600, 300}, 0);
    m_Window->Show();
  }
  void TearDown() override {
    // Drains the window system's events until the call reports that nothing is left. This happens
    // while the window still exists, since an event may concern it or one of its fields.
    while (m_System.GetServer().HandleNextEvent()) {
    }
    // The queue is global and outlives the fixture. A notification left in it could later call
    // m_Changes, which is destroyed with this test.
    MEventProcessor::Global.ExecuteEvents();
    m_Window.reset();
    MWindows::Instance->Finish();
    // The globals still point at members of this fixture, so the former server and loop have to be
    // back before those members are destroyed. The order is the reverse of SetUp.
    pasteboard::SetServer(m_PreviousServer);
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // A field of width x height pixels at the window's origin; the change counter listens.
  template <class T = MEdit>
  T& Make(const std::string& text, int width = 200, int height = kLineHeight) {
    // The field is created with the window as its parent and handed out by reference. Tests that
    // go through several cases delete it themselves at the end of a case.
    auto* edit = new T(m_Window.get(), Str("Edit"), Str(text));
    Place(*edit, width, height);
    // The counter is attached after the initial text and the first line layout, so it counts what
    // happens to the field from here on.
    edit->m_OnChange.Add(&m_Changes, &Counter::On);
    return *edit;
  }
  static void Place(MEdit& edit, int width, int height) {
    edit.m_TotalPosition = {0, 0};
    edit.m_Size = {width, height};
    // Right and bottom are inclusive: a width of 200 gives 0 to 199. The rectangle has to be set
    // before the lines are rebuilt, because wrapping depends on its width.
    edit.m_ClientRect = MRectT<int>(0, 0, width - 1, height - 1);
    edit.ActualiseLineList();
  }
  static Lines LinesOf(const MEdit& edit) {
    Lines lines;
    // A line is recorded as its start index and length. The line feed belongs to neither
    // neighbour: "abc\n" gives {0, 3} and {4, 0}, with index 3 skipped.
    for (int i = 0; i < edit.GetLineCount(); ++i) lines.push_back({edit.GetLine(i).start, edit.GetLine(i).length});
    return lines;
  }
  // Builds one event and passes it straight to the field's dispatcher, so focus and window routing
  // play no part. The result is the dispatcher's own: 1 where a test expects the key to be
  // handled, 0 where it is left to others.
  static int Send(MEdit& edit, int kind, int keyCode = 0, uint8_t keys = 0, int x = 0, int y = 0) {
    E params;
    params.m_Control = &edit;
    params.m_Kind = kind;
    params.m_KeyCode = keyCode;
    params.m_KeyState = keys;
    params.m_X = x;
    params.m_Y = y;
    return edit.EventDispatcher(params);
  }
  static int Press(MEdit& edit, int keyCode, uint8_t keys = 0) { return Send(edit, E::kKeyDown, keyCode, keys); }
  // Sends the character without a key code, the counterpart of Press, which sends a key code
  // without a character.
  static int Type(MEdit& edit, char16_t c) {
    E params;
    params.m_Control = &edit;
    params.m_Kind = E::kCharacter;
    params.m_Character = c;
    return edit.EventDispatcher(params);
  }
  // The right button pressed and released on the field: its own handling, whatever the
  // window's pointer routing makes of fields that overlap.
  static int RightClick(MEdit& edit) {
    E params;
    params.m_Control = &edit;
    params.m_Kind = E::kRightButtonDown;
    const int down = edit.Event(params);
    params.m_Kind = E::kRightButtonUp;
    // The release is sent only if the press was handled, and the && turns the result into 0 or 1,
    // which is what the callers compare with.
    return down && edit.Event(params);
  }
  static void Paint(MEdit& edit, RecordingDrawer& drawer) { edit.Paint(drawer); }
  // Runs the queued notifications; how many changes ran so far.
  int Changes() {
    // Change notifications are queued, so the count is out of date until the queue has run. The
    // count is a running total; a test interested in one step takes the difference of two calls.
    MEventProcessor::Global.ExecuteEvents();
    return m_Changes.count;
  }
  static void PutOnClipboard(const std::string& text) { MClipboard::Set(Str(text)); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  pasteboard::Server m_Pasteboard;
  pasteboard::Server* m_PreviousServer = nullptr;
  MWindowSystemHeadless m_System;
  EditStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Window;
  Counter m_Changes;
};

// ---- Lines ----------------------------------------------------------------------------------

TEST_F(Edit, MultiLineTextsBreakIntoDisplayLines) {
  // Expected lines are {start, length} pairs. In 50 pixels seven characters fit (49), so "abcdef
  // ghij" breaks after the blank at index 6, which stays on the first line: {0, 7} and {7, 4}. In
  // 3 pixels not even one character fits, yet each line still takes one, otherwise the breaking
  // would make no progress.
  struct Case {
    const char* what;
    std::string text;
    bool wrap;
    int width;
    Lines lines;
  } cases[] = {
      {"empty", "", true, 200, {{0, 0}}},
      {"line feed at the end", "abc\n", false, 200, {{0, 3}, {4, 0}}},
      {"line feed at the end, wrapping", "abc\n", true, 200, {{0, 3}, {4, 0}}},
      {"a wrapped line leaves its line feed out", "ab cd\nef", true, 36, {{0, 5}, {6, 2}}},
      {"wrapping after the last blank that fits", "abcdef ghij", true, 50, {{0, 7}, {7, 4}}},
      {"narrower than one character: one per line", "abc", true, 3, {{0, 1}, {1, 1}, {2, 1}}},
      {"without wrapping only line feeds break", "abcdef ghij\nx", false, 30, {{0, 11}, {12, 1}}},
  };
  for (const Case& c : cases) {
    auto& edit = Make<MEditMultiLine>(c.text, c.width, 5 * kLineHeight);
    edit.SetWrapLines(c.wrap);
    // Make has already laid the text out with the default wrapping, so the lines are rebuilt after
    // the mode is set.
    edit.ActualiseLineList();
    EXPECT_EQ(LinesOf(edit), c.lines) << c.what;
    delete &edit;
  }
}

TEST_F(Edit, AFieldLowerThanALineStillShowsOneAndScrollsOnlyToTheLastLine) {
  auto& edit = Make<MEditMultiLine>("a\nb\nc", 100, 5);
  EXPECT_EQ(edit.GetVisibleLines(), 1);
  edit.SetTextCursorPos(5);
  edit.EnsureTextCursorVisible();
  EXPECT_EQ(edit.GetFirstVisibleLine(), 2);
  EXPECT_EQ(edit.GetVScrollBar()->GetPosition(), 2);
  Press(edit, kUp);
  EXPECT_EQ(edit.GetFirstVisibleLine(), 1);
}

TEST_F(Edit, PaintingAFieldTheLayoutResizedRebuildsItsLines) {
  auto& edit = Make<MEditMultiLine>("abcdef", 100, 3 * kLineHeight);
  EXPECT_EQ(LinesOf(edit), (Lines{{0, 6}}));
  // The right edge at 21 leaves room for three characters. The line list is deliberately not
  // rebuilt here, so the painted "abc" and "def" prove that Paint notices the new width itself.
  edit.m_ClientRect.right = 3 * kCharWidth;  // what a layout pass does to the field
  RecordingDrawer drawer;
  Paint(edit, drawer);
  EXPECT_EQ(drawer.m_Texts, (std::vector<std::string>{"abc", "def"}));
}

TEST_F(Edit, SetTextSelectionAndMaximumLength) {
  auto& edit = Make("hello world");
  edit.SetTextCursorPos(8);
  edit.SetSelection(2, 8);
  edit.SetText(Str("hello world"));
  EXPECT_EQ(edit.GetTextCursorPos(), 8) << "the same text keeps cursor and selection";
  EXPECT_EQ(edit.GetSelectionAnchor(), 2);
  EXPECT_EQ(edit.GetSelectionEnd(), 8);

  // The end reported by GetSelection is the last selected character, not the position behind it:
  // 11 characters give 0 and 10. GetSelectionEnd, by contrast, is exclusive. The starting values
  // of -5 would show an output that was not written.
  edit.SetSelection(0, MEdit::kWholeText);
  int first = -5, last = -5;
  edit.GetSelection(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 10);

  edit.SetText(Str("hey"));
  EXPECT_EQ(edit.GetTextCursorPos(), 3) << "a shorter text pulls the cursor back";
  EXPECT_FALSE(edit.HasSelection());

  // Setting the maximum cuts the text already in the field, "hey" to "he", and does so without a
  // change notification.
  edit.SetMaxLength(2);
  EXPECT_EQ(Utf8(edit.GetText()), "he");
  EXPECT_EQ(Changes(), 0) << "cutting is no user change";

  MXmlItem definition(Str("edit"));
  // The definition's value takes the place of the 2 set above. Since it is clamped to 0, the text
  // is cut to nothing as well.
  definition.SetAttribute(Key("maxlength"), MVariant(int32_t(-4)));
  edit.LoadDefinition(definition);
  EXPECT_EQ(edit.GetMaxLength(), 0) << "a negative maximum counts as 0";
  EXPECT_EQ(Utf8(edit.GetText()), "");
}

TEST_F(Edit, LoadedStateShorterThanTheTextClampsCursorAndRebuildsTheLines) {
  auto& edit = Make<MEditMultiLine>("first line\nsecond line", 200, 3 * kLineHeight);
  // The old text has 22 characters, so cursor 20 and selection 15 to 20 all lie beyond the two
  // characters loaded below. The state carries only a text, so nothing in it replaces those
  // positions; the edit has to clamp them itself.
  edit.SetTextCursorPos(20);
  edit.SetSelection(15, 20);
  Counter restored;
  edit.m_OnNotify.Add(&restored, &Counter::On);
  MXmlItem state(Str("state"));
  state.SetAttribute(Key("text"), MVariant(Str("ab")));
  edit.LoadState(state);
  // Checked without running the event queue, which is what proves that the notification does not
  // wait there.
  EXPECT_EQ(restored.count, 1) << "the state-restored notification runs at once";
  EXPECT_EQ(Utf8(edit.GetText()), "ab");
  EXPECT_EQ(edit.GetTextCursorPos(), 2);
  EXPECT_LE(edit.GetSelectionAnchor(), 2);
  EXPECT_LE(edit.GetSelectionEnd(), 2);
  EXPECT_EQ(LinesOf(edit), (Lines{{0, 2}}));
  RecordingDrawer drawer;
  // Painting goes through the line list and the positions, so stale entries from the longer text
  // would show up here.
  Paint(edit, drawer);
  EXPECT_EQ(drawer.m_Texts, std::vector<std::string>{"ab"});

  MXmlItem saved(Str("state"));
  edit.SaveState(saved);
  EXPECT_EQ(Utf8(saved.GetAttribute(Key("text"), MStringT<60>())), "ab");
}

// ---- Painting -------------------------------------------------------------------------------

TEST_F(Edit, ASingleLineTextThatFitsShowsFromItsFirstCharacter) {
  auto& edit = Make("abcdefghij", 40);  // 70 pixels of text in 40
  edit.SetTextCursorPos(10);
  RecordingDrawer scrolled;
  Paint(edit, scrolled);
  ASSERT_EQ(scrolled.m_Texts.size(), 1u);
  EXPECT_GT(edit.GetScrollX(), 0);
  // The scroll offset counts characters, not pixels: it serves directly as the start of the
  // visible substring.
  EXPECT_EQ(scrolled.m_Texts[0], Utf8(edit.GetText().GetSubString(edit.GetScrollX(), 10)));

  // The shorter text needs 21 of the 40 pixels. If the old offset were kept, its first characters
  // would stay hidden although there is room for them.
  edit.SetText(Str("abc"));
  edit.SetTextCursorPos(3);
  RecordingDrawer fitting;
  Paint(edit, fitting);
  EXPECT_EQ(edit.GetScrollX(), 0);
  EXPECT_EQ(fitting.m_Texts, std::vector<std::string>{"abc"});
}

TEST_F(Edit, TheShowCharacterMasksOnlyASingleLineField) {
  // Masking happens in painting alone: six characters are drawn as six stars while GetText still
  // returns the real text. The multi-line field below ignores the mask character.
  auto& single = Make("secret");
  single.SetShowChar('*');
  RecordingDrawer one;
  Paint(single, one);
  EXPECT_EQ(one.m_Texts, std::vector<std::string>{"******"});
  EXPECT_EQ(Utf8(single.GetText()), "secret");

  auto& multi = Make<MEditMultiLine>("a\nb", 100, 3 * kLineHeight);
  multi.SetShowChar('*');
  RecordingDrawer lines;
  Paint(multi, lines);
  EXPECT_EQ(lines.m_Texts, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Edit, TheCursorShowsOnlyInAFocusedWritableFieldAndTheSelectionIsInverted) {
  for (bool readOnly : {false, true}) {
    auto& edit = Make("abcdef");
    edit.SetReadOnly(readOnly);
    edit.SetFocus();
    // The blink phase is on in both rounds. The missing cursor line in the read-only round
    // therefore comes from the read-only state and not from an unlucky moment of blinking.
    ASSERT_TRUE(edit.IsCaretVisible());
    edit.SetTextCursorPos(2);
    edit.SetSelection(2, 4);
    RecordingDrawer drawer;
    Paint(edit, drawer);
    EXPECT_EQ(drawer.m_Cursors.size(), readOnly ? 0u : 1u) << readOnly;
    // In the read-only round the vector is empty, so its first element must not be touched.
    if (!readOnly) {
      EXPECT_EQ(drawer.m_Cursors[0].left, 2 * kCharWidth);
    }
    ASSERT_EQ(drawer.m_Selections.size(), 1u) << readOnly;
    // Selection 2 to 4 covers characters 2 and 3, pixels 14 to 27. The right edge is inclusive,
    // hence 4 * 7 - 1.
    EXPECT_EQ(drawer.m_Selections[0].left, 2 * kCharWidth);
    EXPECT_EQ(drawer.m_Selections[0].right, 4 * kCharWidth - 1);
    delete &edit;
  }
}

TEST_F(Edit, TheDefinitionFilterNamesIgnoreCase) {
  // The filters are compared by address, so the edit has to refer to the shared filter objects and
  // not to copies. A name that is not known, like "letters", ends at the filter that admits
  // everything.
  const std::pair<const char*, const MCharFilter::Interface*> cases[] = {
      {"INT", &MCharFilter::Integer}, {"Float", &MCharFilter::Float}, {"letters", &MCharFilter::All}};
  for (const auto& [name, filter] : cases) {
    auto& edit = Make("");
    MXmlItem definition(Str("edit"));
    definition.SetAttribute(Key("filter"), MVariant(Str(name)));
    edit.LoadDefinition(definition);
    EXPECT_EQ(&edit.GetCharFilter(), filter) << name;
    delete &edit;
  }
}

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(Edit, NavigationKeysMoveTheCursorAndTheSelection) {
  // In "ab cd ef" the words start at 0, 3 and 6 and the length is 8. The anchor may lie behind the
  // end, as in the case 7 to 3: Right still goes to the larger position, 7. After a move without
  // Shift the anchor equals the cursor and the end is -1.
  struct Case {
    const char* what;
    int cursor, anchor, end;  // before (end -1: no selection)
    int key;
    uint8_t keys;
    int wantCursor, wantAnchor, wantEnd;
  } cases[] = {
      {"Shift+Right selects", 2, 2, -1, kRight, E::kShiftKey, 3, 2, 3},
      {"Left with a selection goes to its start", 5, 3, 7, kLeft, 0, 3, 3, -1},
      {"Right with a selection goes to its end", 5, 7, 3, kRight, 0, 7, 7, -1},
      {"Ctrl+Left to the previous word", 6, 6, -1, kLeft, E::kCommandKey, 3, 3, -1},
      {"Ctrl+Right to the word's end", 0, 0, -1, kRight, E::kCommandKey, 2, 2, -1},
      {"Shift+Home selects back to 0", 4, 4, -1, kHome, E::kShiftKey, 0, 4, 0},
      {"End", 1, 1, -1, kEnd, 0, 8, 8, -1},
  };
  for (const Case& c : cases) {
    auto& edit = Make("ab cd ef");
    edit.SetTextCursorPos(c.cursor);
    edit.SetSelection(c.anchor, c.end);
    EXPECT_EQ(Press(edit, c.key, c.keys), 1) << c.what;
    EXPECT_EQ(edit.GetTextCursorPos(), c.wantCursor) << c.what;
    EXPECT_EQ(edit.GetSelectionAnchor(), c.wantAnchor) << c.what;
    EXPECT_EQ(edit.GetSelectionEnd(), c.wantEnd) << c.what;
    delete &edit;
  }
}

TEST_F(Edit, UpAndDownKeepThePixelColumnAsFarAsTheLineAllows) {
  // The lines start at 0, 7 and 10. From column 4 the cursor goes to the end of the two-character
  // line, 7 + 2 = 9. The next step starts from that column 2, not from the 4 it had before, so it
  // reaches 2, and going down twice ends at 10 + 2 = 12.
  auto& edit = Make<MEditMultiLine>("abcdef\nab\nabcdef", 200, 5 * kLineHeight);
  edit.SetTextCursorPos(14);  // line 2, column 4
  Press(edit, kUp);
  EXPECT_EQ(edit.GetTextCursorPos(), 9) << "the short line's end";
  Press(edit, kUp);
  EXPECT_EQ(edit.GetTextCursorPos(), 2) << "column 2 of the first line";
  Press(edit, kUp);
  EXPECT_EQ(edit.GetTextCursorPos(), 2) << "nothing above the first line";
  Press(edit, kDown);
  Press(edit, kDown);
  EXPECT_EQ(edit.GetTextCursorPos(), 12);
}

// ---- Editing --------------------------------------------------------------------------------

TEST_F(Edit, EditingKeysAndCharacters) {
  auto& edit = Make("abc");
  Press(edit, kBackspace);
  EXPECT_EQ(Utf8(edit.GetText()), "abc");
  EXPECT_EQ(Changes(), 1) << "Backspace at 0 changes nothing but is announced";

  // With room for one more character, 'd' fits and 'e' is dropped. The total rises from 1 to 2, so
  // a dropped character is not announced.
  edit.SetMaxLength(4);
  edit.SetTextCursorPos(3);
  Type(edit, 'd');
  Type(edit, 'e');
  EXPECT_EQ(Utf8(edit.GetText()), "abcd") << "a character beyond the maximum is dropped";
  EXPECT_EQ(Changes(), 2);

  edit.SetMaxLength(100);
  EXPECT_EQ(Type(edit, '\t'), 0) << "control characters are left to their keys";
  // Ctrl+Tab inserts a tab, since plain Tab is used for moving the focus.
  EXPECT_EQ(Press(edit, kTab, E::kCommandKey), 1);
  EXPECT_EQ(Utf8(edit.GetText()), "abcd\t");
  // The filter applies to new input; the letters already in the field stay.
  edit.SetCharFilter(MCharFilter::Integer);
  Type(edit, 'x');
  Type(edit, '7');
  EXPECT_EQ(Utf8(edit.GetText()), "abcd\t7");

  // Two steps left from position 6 select the tab and the 7, which key code 127 then removes.
  Press(edit, kLeft, E::kShiftKey);
  Press(edit, kLeft, E::kShiftKey);
  Press(edit, 127);
  EXPECT_EQ(Utf8(edit.GetText()), "abcd") << "Delete removes the selection";

  edit.SetSelection(4, 4);
  Type(edit, '5');
  EXPECT_EQ(Utf8(edit.GetText()), "abcd5") << "an empty selection at the end removes nothing";

  edit.SetReadOnly(1);
  Type(edit, '1');
  Press(edit, kBackspace);
  EXPECT_EQ(Utf8(edit.GetText()), "abcd5") << "read-only";
}

TEST_F(Edit, TabMovesTheFocusAndEnterReachesTheDefaultButtonUnlessTheFieldHasHandlers) {
  auto& edit = Make("name");
  auto& other = Make("other");
  struct Clicks : MEventTarget {
    void OnClick(MOnClickParams&) { ++count; }
    int count = 0;
  } clicks;
  auto* ok = new MButton(*m_Window, Str("Ok"), MContent("Ok", MSet<char>()),
                         MButton::MakeClickHandler(&clicks, &Clicks::OnClick));
  ok->SetDefault();
  edit.SetFocus();
  ASSERT_EQ(m_Window->GetFocusedControl(), &edit);
  // The fields and the button were just created, so the chain is brought up to date before Tab has
  // to find the next control.
  m_Window->ActualiseControlChain();
  // The key enters through the window system and not through Press, because changing the focus and
  // reaching the default button are decided outside the field.
  m_System.InjectAppKitKey(*m_Window, u"\t", 48, 0);
  EXPECT_EQ(m_Window->GetFocusedControl(), &other);
  EXPECT_EQ(Utf8(edit.GetText()), "name");

  edit.SetFocus();
  m_System.InjectAppKitKey(*m_Window, u"\r", 36, 0);
  m_System.InjectAppKitKey(*m_Window, u"\r", 36, 0, false);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(clicks.count, 1) << "no handlers: the default button answers";

  Counter entered;
  // With a handler attached, Enter belongs to the field. The button's count stays at 1, and no
  // line break or other character gets into the text.
  edit.m_OnEnter.Add(&entered, &Counter::On);
  m_System.InjectAppKitKey(*m_Window, u"\r", 36, 0);
  m_System.InjectAppKitKey(*m_Window, u"\r", 36, 0, false);
  EXPECT_EQ(entered.count, 0) << "queued";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(entered.count, 1);
  EXPECT_EQ(clicks.count, 1) << "consumed by the field";
  EXPECT_EQ(Utf8(edit.GetText()), "name");
}

// ---- Focus, blinking and the mouse ----------------------------------------------------------

TEST_F(Edit, TheCursorBlinksOnlyWhileTheFieldHasTheFocus) {
  auto& edit = Make("abc");
  auto& other = Make("x");
  edit.SetFocus();
  EXPECT_TRUE(edit.IsRunning());
  EXPECT_EQ(edit.GetPeriod(), MEdit::kBlinkPeriod);
  EXPECT_TRUE(edit.IsCaretVisible());
  // Time passes only when the manual loop is told to run, so the phase after one period is exact
  // and the test does not wait in real time.
  m_Loop.RunFor(MEdit::kBlinkPeriod);
  EXPECT_FALSE(edit.IsCaretVisible());
  m_Loop.RunFor(MEdit::kBlinkPeriod);
  EXPECT_TRUE(edit.IsCaretVisible());
  other.SetFocus();
  EXPECT_FALSE(edit.IsRunning());
  EXPECT_FALSE(edit.IsCaretVisible());
  // An odd number of periods is used on purpose: a blink that kept running would toggle three
  // times and end visible.
  m_Loop.RunFor(3 * MEdit::kBlinkPeriod);
  EXPECT_FALSE(edit.IsCaretVisible());
}

TEST_F(Edit, DraggingSelectsOnlyWithTheLeftButtonHeld) {
  auto& edit = Make("abcdefgh");
  const int y = kLineHeight / 2;
  Send(edit, E::kPointerMove, 0, 0, 5 * kCharWidth, y);
  EXPECT_FALSE(edit.HasSelection()) << "a move without the button";
  // Pixel 14 falls on column 2, which becomes both the cursor and the anchor of the drag. The
  // press also gives the field the focus. Moving to pixel 42 with the button held extends the
  // selection to 6.
  Send(edit, E::kButtonPress, 0, E::kLeftButton, 2 * kCharWidth, y);
  EXPECT_EQ(edit.GetTextCursorPos(), 2);
  EXPECT_EQ(m_Window->GetFocusedControl(), &edit);
  Send(edit, E::kPointerMove, 0, E::kLeftButton, 6 * kCharWidth, y);
  EXPECT_EQ(edit.GetSelectionAnchor(), 2);
  EXPECT_EQ(edit.GetSelectionEnd(), 6);
  Send(edit, E::kButtonRelease, 0, 0, 6 * kCharWidth, y);
  Send(edit, E::kPointerMove, 0, 0, 1 * kCharWidth, y);
  EXPECT_EQ(edit.GetSelectionEnd(), 6) << "released: moves leave the selection";

  auto& words = Make("one two");
  // Column 5 lies inside "two", which covers characters 4 to 6, so the whole word is selected with
  // the exclusive end 7.
  Send(words, E::kLeftDoubleClick, 0, E::kLeftButton, 5 * kCharWidth, y);
  EXPECT_EQ(words.GetSelectionAnchor(), 4);
  EXPECT_EQ(words.GetSelectionEnd(), 7);
}

// ---- Clipboard ------------------------------------------------------------------------------

TEST_F(Edit, CopyPutsTheSelectionWithATerminatingUnit) {
  auto& edit = Make("abc");
  edit.SetSelection(0, 2);
  Press(edit, 'C', E::kCommandKey);
  MBuffer bytes;
  MClipboard::Get(Str(MClipboard::kTextType), bytes);
  // Two characters and the terminating zero are three 16-bit units, 6 bytes. The text form of Get
  // returns "ab" without the terminator.
  ASSERT_EQ(bytes.m_Size, 6);
  EXPECT_EQ(Utf8(MClipboard::Get()), "ab");
  EXPECT_EQ(Utf8(edit.GetText()), "abc");
}

TEST_F(Edit, PastingFiltersCutsAndReplacesTheSelection) {
  // The room is the maximum less what remains after the selection is removed: 8 - 5 = 3 characters
  // in the cut case. In the full field, "123456" loses "23" and the remaining four still exceed
  // the maximum of 3, so nothing is inserted and no change is announced. The integer filter judges
  // single characters, which is why the minus survives between digits.
  struct Case {
    const char* what;
    bool multiLine;
    const MCharFilter::Interface* filter;
    std::string text, pasted;
    int maxLength, anchor, end;
    std::string want;
    int changes;
  } cases[] = {
      {"single-line: blanks for tab and line feed", false, &MCharFilter::All, "", "a\tb\nc", 100, 0, -1, "a b c", 1},
      {"multi-line keeps them", true, &MCharFilter::All, "", "a\tb\nc", 100, 0, -1, "a\tb\nc", 1},
      {"only the digits, in order", false, &MCharFilter::Integer, "", "1a2b-3", 100, 0, -1, "12-3", 1},
      {"cut to the room left", false, &MCharFilter::All, "12345", "abcdefghij", 8, 5, -1, "12345abc", 1},
      {"a full field loses its selection only", false, &MCharFilter::All, "123456", "xy", 3, 1, 3, "1456", 0},
      {"the selection replaced", false, &MCharFilter::All, "1234", "xy", 100, 1, 3, "1xy4", 1},
  };
  for (const Case& c : cases) {
    // The cast gives both branches of the conditional the type MEdit&, without which the reference
    // could not bind to either kind of field.
    auto& edit = c.multiLine ? static_cast<MEdit&>(Make<MEditMultiLine>(c.text, 200, 60)) : Make(c.text);
    edit.SetCharFilter(*c.filter);
    edit.SetMaxLength(c.maxLength);
    // SetMaxLength has just cut the text, "123456" to "123" in the full-field case, so the
    // complete text is put back.
    edit.SetText(Str(c.text));  // SetText does not cut to the maximum
    edit.SetTextCursorPos(c.anchor);
    edit.SetSelection(c.anchor, c.end);
    PutOnClipboard(c.pasted);
    // Runs whatever the preparation queued and takes the total so far, as the counter carries on
    // from case to case.
    const int before = Changes();
    Press(edit, 'V', E::kCommandKey);
    EXPECT_EQ(Utf8(edit.GetText()), c.want) << c.what;
    EXPECT_FALSE(edit.HasSelection()) << c.what;
    EXPECT_EQ(Changes() - before, c.changes) << c.what;
    delete &edit;
  }
}

TEST(EditClipboard, AClipboardErrorIsShownAndTheTextKeepsItsState) {
  pasteboard::Server empty;
  pasteboard::Server* previous = pasteboard::SetServer(&empty);
  AlertRecorder alerts;
  MEdit edit(nullptr, Str("Edit"), Str("keep"));
  // A paste that removed the selection before reading the clipboard would leave "k" here, so the
  // unchanged text shows that the failure came first.
  edit.SetSelection(1, 3);
  edit.PasteSelection();
  EXPECT_EQ(Utf8(edit.GetText()), "keep");
  ASSERT_EQ(AlertRecorder::Alerts().size(), 1u);
  EXPECT_NE(AlertRecorder::Alerts()[0].find("empty"), std::string::npos) << AlertRecorder::Alerts()[0];
  pasteboard::SetServer(previous);
}

// ---- Context menu ---------------------------------------------------------------------------

TEST_F(Edit, TheContextMenuOffersWhatTheFieldAllows) {
  // A missing menu yields an empty list, so the comparison fails with a readable message instead
  // of following a null pointer.
  auto rows = [](MEdit& edit) {
    std::vector<std::pair<int64_t, bool>> result;
    MMenu* menu = edit.GetContextMenu();
    for (int i = 0; menu && i < menu->GetItemCount(); ++i)
      result.push_back({menu->GetMenuItem(i).m_ID, menu->GetMenuItem(i).IsEnabled()});
    return result;
  };
  using Rows = std::vector<std::pair<int64_t, bool>>;
  auto& empty = Make("");
  EXPECT_EQ(RightClick(empty), 1);
  ASSERT_NE(empty.GetContextMenu(), nullptr);
  EXPECT_TRUE(empty.GetContextMenu()->IsWindowVisible());
  EXPECT_EQ(rows(empty), (Rows{{0, false}, {1, true}, {2, false}, {3, false}, {4, true}}));
  empty.GetContextMenu()->EndModal(MModalValue::Cancel);

  auto& readOnly = Make("text");
  readOnly.SetReadOnly(1);
  readOnly.SetSelection(0, 2);
  EXPECT_EQ(RightClick(readOnly), 1);
  // Rows that would change the text are absent in a read-only field, whereas the empty field above
  // still lists its unusable rows as disabled.
  EXPECT_EQ(rows(readOnly), (Rows{{0, true}, {4, true}}));
  readOnly.GetContextMenu()->EndModal(MModalValue::Cancel);
}

TEST_F(Edit, MenuCommandsAndTheirShortcuts) {
  auto& edit = Make("hello");
  edit.SetTextCursorPos(2);
  // Chooses the row with id from a freshly opened menu, as the user's click would.
  auto choose = [&](int64_t id) {
    RightClick(edit);
    MMenu& menu = *edit.GetContextMenu();
    for (int i = 0; i < menu.GetItemCount(); ++i)
      if (menu.GetMenuItem(i).m_ID == id) menu.SetSelected(MTypeStorage<int, int>(i), false);
    menu.ExecuteSelected();
    MEventProcessor::Global.ExecuteEvents();
  };
  choose(MEdit::kMenuSelectAll);
  int first = 0, last = 0;
  edit.GetSelection(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(edit.GetTextCursorPos(), 2) << "the menu leaves the cursor";

  // Clears the selection left by the menu command, so what follows is the work of the shortcut
  // alone.
  edit.SetSelection(-1, -1);
  Press(edit, 'A', E::kCommandKey);
  EXPECT_EQ(edit.GetTextCursorPos(), 5) << "Ctrl+A moves it to the end";
  EXPECT_EQ(edit.GetSelectionAnchor(), 0);
  EXPECT_EQ(edit.GetSelectionEnd(), 5);

  edit.SetSelection(1, 3);
  const int before = Changes();
  // The cut leaves the cursor at 1, where the selection began; only there does pasting "el" into
  // "hlo" give "hello" again. Clear then empties the field without a selection. Each of the three
  // commands announces one change.
  choose(MEdit::kMenuCut);
  EXPECT_EQ(Utf8(edit.GetText()), "hlo");
  EXPECT_EQ(Utf8(MClipboard::Get()), "el");
  choose(MEdit::kMenuPaste);
  EXPECT_EQ(Utf8(edit.GetText()), "hello");
  choose(MEdit::kMenuClear);
  EXPECT_EQ(Utf8(edit.GetText()), "");
  EXPECT_EQ(Changes() - before, 3);
}

}  // namespace
