#pragma once
// MEdit: a single-line text field; MEditMultiLine: the same field over several lines. The
// field edits one text with a text cursor (an index before which typing inserts, 0 to the
// text's length), a selection (an anchor and a moving end; the end is -1 while nothing is
// selected and the anchor then follows the cursor), scrolling, a character filter, a
// maximum length and an optional show-character.
//
// The text is the control's model: SetText shows a text without announcing anything; what
// the user does to the text (typing, deleting, pasting, the context menu) queues the change
// event on the global event queue. EnterText stands for a finished entry made elsewhere
// (an on-screen keyboard, a script): the text, then the change at once.
//
// A multi-line field keeps its text as display lines: with wrapping, lines break after the
// last blank that fits into the field's width (at least one character per line, however
// narrow the field); without, only at line feeds, and a horizontal scroll bar follows the
// widest line. A vertical scroll bar pages through the lines. A single-line field scrolls
// by characters while it paints, so that the cursor stays in view.
//
// Keys: arrows, Home, End, Page Up and Page Down move the cursor (with Shift they extend
// the selection, with Ctrl Left and Right go by words); Backspace and Delete remove;
// Ctrl+A selects all, Ctrl+C copies, Ctrl+V pastes, Ctrl+Tab types a tab. Enter starts a
// new line in a multi-line field; a single-line field queues m_OnEnter and consumes the key
// only when that has handlers, so a dialog's default button answers it otherwise. Tab alone
// and Escape are left to the window. A read-only field moves, selects and copies but
// changes nothing. The right button opens a context menu with Copy, Paste, Cut, Clear and
// Select all. Clipboard failures are shown with MShowError.
//
// A show-character, when set, is what a single-line field displays for every character of
// its text (password fields); the text itself is kept as typed. Multi-line fields never
// mask.
//
// The key button opens an on-screen keyboard (MKeyboardControl) as a pop-up window over
// the field, with a copy of the field to type into and a "Close" button. Closing it, by
// "Close" or by a click outside, copies the copy's text, cursor and selection back, queues
// the change event and, when it has handlers, m_OnEnter. Opening it again replaces the
// previous keyboard window.
//
// MEditPassword masks its text with '#' and offers a switch "Show" that reveals it.
//
// Threads: [main-thread] throughout.
#include "graphics/MAlphaMask.h"
#include "gui/core/MControl.h"
#include "gui/core/MTimer.h"
#include "kernel/MChar.h"
#include "kernel/MList.h"

class MButton;
class MFont;
class MKeyboardControl;
class MMenu;
class MScrollBar;

class MEdit : public MControl, public MTimer {
 public:
  // One display line: its first character and its number of characters, a line feed that
  // ends it not counted.
  struct MEditLine {
    int32_t start = 0;
    int32_t length = 0;
  };
  // The period of the blinking cursor, in milliseconds.
  static constexpr int kBlinkPeriod = 200;
  // A pasted text is cut to this many characters before anything else is done with it.
  static constexpr int kMaxPasteLength = 65536;
  // The selection end that the menu's "Select all" sets: past any text.
  static constexpr int kWholeText = 2147483647;
  // The identifiers of the context menu's rows.
  enum MenuId : int64_t { kMenuCopy = 0, kMenuPaste = 1, kMenuCut = 2, kMenuClear = 3, kMenuSelectAll = 4 };

  // A field below parent (null: a window of its own) showing text. withKeyButton non-zero
  // gives the field a button "Key" at its right edge with a keyboard symbol that opens the
  // on-screen keyboard window (OnShowKeyboard).
  MEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& text = MStringT<60>(),
        char withKeyButton = 0);
  // Stops the blink timer, then deletes the keyboard window and the last context menu.
  ~MEdit() override;

  // ---- Text ---------------------------------------------------------------------------
  const MStringT<60>& GetText() const { return m_Text; }
  // [main-thread] Shows the text: nothing happens for the text shown already (compared
  // with letter case), so cursor and selection stay. Another text replaces it, marks the
  // field as changed, keeps the cursor where it was (moved back to the end of a shorter
  // text), clears the selection, rebuilds the lines and repaints. No change is announced.
  void SetText(const MStringT<60>& text);
  // Whether SetText or the user replaced the text since the field was made or last cleared.
  bool IsChanged() const { return m_Changed; }
  void ClearChanged() { m_Changed = false; }
  // [main-thread] A finished entry: SetText, then the change at once.
  void EnterText(const MStringT<60>& text) {
    SetText(text);
    ExecuteOnChangeImmediately();
  }
  // What the field displays: the text, or in a single-line field with a show-character one
  // show-character per character.
  MStringT<60> GetDisplayedText() const;

  // ---- Cursor and selection -------------------------------------------------------------
  int GetTextCursorPos() const { return m_CursorPos; }
  // [main-thread] Moves the cursor to pos clamped to 0 .. length; repaints when it moved.
  void SetTextCursorPos(int pos);
  // [main-thread] Stores the selection's anchor and moving end (-1: nothing selected);
  // repaints when either changed. Values beyond the text are allowed: 0 .. kWholeText
  // selects everything.
  void SetSelection(int anchor, int end);
  int GetSelectionAnchor() const { return m_SelAnchor; }
  int GetSelectionEnd() const { return m_SelEnd; }
  bool HasSelection() const { return m_SelEnd != -1; }
  // The selected characters as an inclusive range: first = min(min(anchor, end),
  // length - 1), last = min(max(anchor, end) - 1, length - 1). An empty selection gives
  // last = first - 1.
  void GetSelection(int& first, int& last) const;

  // ---- Settings -----------------------------------------------------------------------
  // [main-thread] Sets the read-only flag; the key button shows only while the field is
  // writable.
  void SetReadOnly(char readOnly);
  bool IsReadOnly() const { return m_ReadOnly; }
  // [main-thread] The greatest length typing and pasting may reach; a negative n counts as
  // 0. A text longer than n is cut to its first n characters (through SetText).
  void SetMaxLength(int n);
  int GetMaxLength() const { return m_MaxLength; }
  // [main-thread] The filter typed and pasted characters must pass (borrowed, it must
  // outlive the field; MCharFilter::All at first). A new filter initialises the field again
  // once its window has been initialised.
  void SetCharFilter(const MCharFilter::Interface& filter);
  const MCharFilter::Interface& GetCharFilter() const { return *m_Filter; }
  // The character shown for every character of the text; 0: the text itself.
  void SetShowChar(MChar c) {
    m_ShowChar = c;
    Invalidate();
  }
  MChar GetShowChar() const { return m_ShowChar; }
  bool IsMultiLine() const { return m_MultiLine; }
  // [main-thread] Multi-line mode; the lines are rebuilt.
  void SetMultiLine(char multiLine);
  bool GetWrapLines() const { return m_WrapLines; }
  // [main-thread] Wrapping of a multi-line field; the lines are rebuilt when it changed.
  void SetWrapLines(char wrap);
  bool IsCenterText() const { return m_CenterText; }
  void SetCenterText(char center) { m_CenterText = center != 0; }
  // The minimal height of the field in lines (at least 1).
  void SetRows(int rows) { m_Rows = rows < 1 ? 1 : rows; }
  int GetRows() const { return m_Rows; }
  // [main-thread] Copies text, font, cursor, selection, maximum length, filter,
  // show-character, rows, multi-line, wrapping, centring and minimal client size into
  // target.
  void CloneEditState(MEdit& target);

  // ---- Lines and scrolling ---------------------------------------------------------------
  // [main-thread] Rebuilds the display lines of a multi-line field from the text and the
  // field's width and updates the page size and the scroll bars; a single-line field only
  // updates its (hidden) scroll bars. A field of negative width keeps no lines.
  void ActualiseLineList();
  // [main-thread] Sets range, page and position of both scroll bars from the lines.
  void ActualiseScrollBars();
  // [main-thread] Scrolls a multi-line field so that the cursor's line (and, without
  // wrapping, its column) is in view.
  void EnsureTextCursorVisible();
  // The index of the line holding the cursor (the last line when none does), -1 with no
  // lines.
  int GetTextCursorLine() const;
  // The character index under (x, y), control coordinates; callers clamp it.
  int GetXYIndex(int x, int y);
  int GetLineCount() const { return m_Lines.GetCount(); }
  // Index 0 .. GetLineCount() - 1.
  MEditLine GetLine(int index) const { return m_Lines[index]; }
  int GetScrollX() const { return m_ScrollX; }
  int GetFirstVisibleLine() const { return m_FirstVisibleLine; }
  int GetVisibleLines() const { return m_VisibleLines; }
  int GetMaxLineWidth() const { return m_MaxLineWidth; }
  // Borrowed child bars "VScrollBar" and "HScrollBar".
  MScrollBar* GetVScrollBar() const { return m_VScrollBar; }
  MScrollBar* GetHScrollBar() const { return m_HScrollBar; }
  // Borrowed; null without the key button.
  MButton* GetKeyButton() const { return m_KeyButton; }
  // The text field inside a client rectangle; the whole rectangle here.
  virtual MRectT<int> GetFieldRect(MRectT<int> client) { return client; }
  // The cursor's blink phase: non-zero while the cursor is drawn.
  bool IsCaretVisible() const { return m_CaretVisible != 0; }

  // ---- Editing --------------------------------------------------------------------------
  // [main-thread] Removes the selected characters and puts the cursor where they began;
  // nothing without a selection. Neither repaints otherwise nor announces a change.
  void DeleteSelection();
  // [main-thread] Replaces the selection by c at the cursor and announces the change. No
  // test of read-only, length or filter: callers make them.
  void InsertCharacter(MChar c);
  // [main-thread] Puts the selected characters on the clipboard; nothing without a
  // selection. Clipboard errors are shown with MShowError.
  void CopySelection();
  // [main-thread] Replaces the selection by the clipboard's text, filtered, cut to the
  // maximum length (line breaks and tabs become spaces in a single-line field), and
  // announces the change. A field already full after removing the selection takes nothing
  // and announces nothing. Clipboard errors are shown with MShowError, the text keeps what
  // it reached.
  void PasteSelection();
  // [main-thread] Types one character as the keyboard would; false when it was refused
  // (read-only, a control character, the field full, or the filter).
  bool TypeCharacter(MChar c);
  // [main-thread] Backspace: removes the selection or the character before the cursor,
  // and announces the change in either case; false when nothing was removed.
  bool DeleteBackwards();

  // ---- Context menu ---------------------------------------------------------------------
  // [main-thread] Builds and shows the context menu without blocking (the previous one is
  // deleted); rows a read-only field cannot use are left out.
  void ShowContextMenu();
  // The menu shown last (owned by the field), or null.
  MMenu* GetContextMenu() const { return m_ContextMenu; }
  // The context menu closed: acts on its chosen row.
  void OnEditMenu(MOnNotifyParams& params);
  // A scroll bar moved: the first line and the horizontal scroll follow it.
  void OnScrollBarMove(MOnNotifyParams& params);

  // ---- On-screen keyboard ---------------------------------------------------------------
  // [main-thread] An on-screen keyboard "Keyboard" below parent with this field's filter
  // and lines, typing into this field; the caller places it (parent's tree owns it).
  MKeyboardControl* CreateVirtualKeyboard(MControl& parent);
  // [main-thread] The key button's click: a keyboard window over the field, shown modally
  // without a loop of its own and closed by "Close" or a click outside it (see the header
  // comment). It replaces (deletes) the previous one; what was typed on that one and not
  // yet taken back (its close still queued, or the window still open) is taken back first,
  // since deleting the keyboard drops its queued close. Nothing for a field outside a GUI
  // module.
  void OnShowKeyboard(MOnClickParams& params);
  // [main-thread] The keyboard window closed: its field's state comes back into this one,
  // the change event is queued and m_OnEnter too when it has handlers. Nothing when the
  // state was taken back already.
  void OnShowKeyboardClose(MOnNotifyParams& params);
  // The keyboard window opened last (owned by the field), null before the first, and the
  // field inside it (owned by the keyboard) until its state came back into this field.
  MKeyboardControl* GetKeyboard() const { return m_Keyboard; }
  MEdit* GetKeyboardEdit() const { return m_KeyboardEdit; }

  // ---- Control operations ---------------------------------------------------------------
  // Reads "wraplines", "readonly", "multiline", "centertext", "maxlength", "text",
  // "cursorpos", "showchar", "selectionstart", "selectionend" and "filter" ("int",
  // "float", anything else all characters).
  void LoadDefinition(MXmlItem& item) override;
  // The height of rows lines; the width stays.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Horizontally always, vertically when multi-line.
  int DetectResizability() override;
  // The base, then the lines.
  void InitializeControl() override;
  void Paint(MDrawer& drawer) override;
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // Mouse, keys, characters and focus as described above; the rest goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // The text cursor ("ibeam").
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // "text" after the base's state.
  bool SaveState(MXmlItem& item) override;
  // The stored "text" (kept when absent); cursor and selection are clamped to it and the
  // lines rebuilt.
  void LoadState(MXmlItem& item) override;
  // One blink: toggles the cursor and repaints.
  void OnTimer() override;

  // Queued when Enter is pressed in a single-line field.
  MEvent<MOnNotifyParams> m_OnEnter;

 protected:
  // The field's font (the window's style, else the module's default style); may be null.
  MFont* GetMeasureFont();
  // The field rectangle of the client rectangle.
  MRectT<int> GetField() { return GetFieldRect(m_ClientRect); }

 private:
  // The selected characters as [begin, begin + count) inside the text.
  void GetSelectedRange(int& begin, int& count) const;
  // Clears the selection; repaints when there was one.
  void ClearSelection();
  // Moves the cursor for a navigation key; with extend the selection follows.
  void MoveTo(int pos, bool extend);
  // Left and Right: with a selection and no Shift the cursor goes to its near (far) end.
  void MoveHorizontally(int target, bool extend, bool toEnd);
  // Up, Down, Page Up, Page Down: to the line lines away in the same pixel column.
  void MoveLines(int lines, bool extend);
  // After the user changed the text: selection cleared, lines rebuilt, cursor in view,
  // repaint, change queued.
  void AfterChange();
  // The text replaced by the user (marks the field changed).
  void StoreUserText(const MStringT<60>& text);
  void StartBlinking();
  int KeyDown(const MSystemEventParams& params);
  int KeyUp(const MSystemEventParams& params);
  int LineHeight();
  // Runs a clipboard operation; its MException is shown with MShowError.
  template <class F>
  void WithClipboard(F operation);

  MStaticList<MEditLine> m_Lines;
  // The field's width and height (right - left, bottom - top) the lines were made for.
  MVector2DT<int> m_LinesFieldSize{-1, -1};
  int32_t m_CursorPos = 0;
  int32_t m_ScrollX = 0;
  int32_t m_FirstVisibleLine = 0;
  int32_t m_VisibleLines = 1;
  int32_t m_MaxLineWidth = 0;
  int32_t m_CaretVisible = 0;
  MStringT<60> m_Text;
  int32_t m_SelAnchor = 0;
  int32_t m_SelEnd = -1;
  MScrollBar* m_VScrollBar = nullptr;  // child control, owned by the tree
  MScrollBar* m_HScrollBar = nullptr;  // child control, owned by the tree
  int32_t m_MaxLength = kWholeText;
  const MCharFilter::Interface* m_Filter = &MCharFilter::All;  // borrowed
  MChar m_ShowChar = 0;
  int32_t m_Rows = 1;
  MAlphaMask m_KeyboardIcon;
  MButton* m_KeyButton = nullptr;  // child control, owned by the tree
  bool m_WrapLines = true;
  bool m_ReadOnly = false;
  bool m_MultiLine = false;
  bool m_CenterText = false;
  bool m_Changed = false;
  MMenu* m_ContextMenu = nullptr;  // owned
  MKeyboardControl* m_Keyboard = nullptr;  // owned: the keyboard window opened last
  MEdit* m_KeyboardEdit = nullptr;         // borrowed: the field inside m_Keyboard
};

// The multi-line field: multi-line, stretching vertically, five rows high at least.
class MEditMultiLine : public MEdit {
 public:
  MEditMultiLine(MControl* parent, const MStringT<60>& name, const MStringT<60>& text = MStringT<60>(),
                 char withKeyButton = 0);
};

// The password field: the text shows as one '#' per character until the switch "Show"
// (at the right edge) is on. A multi-line password field shows its text as it is.
class MEditPassword : public MEdit {
 public:
  MEditPassword(MControl& parent, const MStringT<60>& name, const MStringT<60>& text = MStringT<60>(),
                char withKeyButton = 0);

  // [main-thread] The switch's click: no show-character while "Show" is on, '#' while it is
  // off. The field shows the change at its next repaint.
  void OnChangeShowPassword(MOnClickParams& params);
  // Borrowed: the switch "Show" (owned by the field's tree).
  MButton* GetShowButton() const { return m_ShowButton; }

  // The state of "Show"; the switch is bound to it.
  char m_ShowPassword = 0;

 private:
  MButton* m_ShowButton = nullptr;  // child control, owned by the tree
};
