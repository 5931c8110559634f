#pragma once
// MControl: a node of the GUI. Every window, panel, layout container and widget is a
// control. Controls form a tree: each owns its sub-controls in a fixed order (and deletes
// them with itself, first to last), knows its parent (borrowed) and its window, the
// top-level control of its branch that owns the native window and the window-wide state
// (focus, renderer, default buttons, owned windows). A module's root control
// (MWindowsModule) is never shown: a control made with it as parent becomes a window.
//
// The members below are the data model the event, painting, layout and window code read
// and write; their comments give the value after construction where it is not 0, none or
// empty. Sizes and positions are in pixels; rectangles are inclusive and relative to the
// control (the empty rectangle is 0, 0, -1, -1).
//
// Threads: [main-thread] throughout. Parameters reach controls only through their deferred
// actualise event, which the global event queue runs on the main thread. OnChange, OnClose
// and the mouse events are queued on the global event queue; OnDestroy runs at once,
// inside the destructor.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MRect.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"
#include "kernel/MVector2D.h"
#include "params/MTypeStorage.h"
#include "presets/MPresetBase.h"

class MBitmap;
class MButton;
class MCaptionButton;
class MDrawer;
class MDrawerOpenGL;
class MFont;
class MCursor;
class MLayout;
class MRenderer;
class MStyle;
class MDocumentationContext;
class MKnob;
class MValue;
class MWindowsModule;
class MXmlItem;

// How the editor a parameter creates for itself is placed in the parameter list; the
// editors add their kinds.
struct MParameterControlType {
  enum Enum : int {
    kOwnCaption = 0,    // the editor shows the name itself: no separate label
    kLabelled = 1,      // a label with the name next to the editor
    kFileSelector = 3,  // a file selector: the label above it, the selector across the list
  };
};

// The caption a style draws for a control ("captiontype").
namespace MCaptionType {
enum Enum : int32_t { None = 0, Small = 1, Normal = 2, Large = 3 };
}  // namespace MCaptionType

// The kind of control a style paints ("controltype"). The kinds up to Editor are
// containers and panels, the later ones widgets (colourised under different switches).
namespace MControlType {
enum Enum : int32_t {
  Empty = 0,
  NoBackground = 1,
  Window = 2,
  Panel = 3,
  Control = 4,
  Display = 5,
  Editor = 6,
  Static = 7,
  Button = 8,
  CaptionButton = 9,
  CheckBox = 10,
  Tracker = 11,
  VTracker = 12,
  Rotator = 13,
  Knob = 14,
  HScrollBar = 15,
  VScrollBar = 16,
  Edit = 17,
  Switcher = 18,
  Value = 19,
  Selector = 20,
  ProgressBar = 21,
  TabSet = 22,
  Menu = 23,
  MenuBar = 24,
};
constexpr int Count = 25;
// "window" for an empty or unknown keyword: a definition's misspelt type still gets a
// painted background.
constexpr int Fallback = Window;
// The keywords of "controltype", index = value.
extern const char* const Names[Count];
int ParseString(const MStringT<60>& text);
}  // namespace MControlType

// A mouse click reported by a control's mouse events.
struct MOnClickParams : MOnNotifyParams {
  MVector2DT<int> m_Position;  // in the control's coordinates
};

// A key combination a window reacts to, and the record of its event. With m_AtLeast the
// held modifiers must include the shortcut's, else equal them; m_Phase says whether it
// runs before the focused control sees the key (kPre, stage 1 of the record) or after
// nobody took it (kPost, stage 0).
//
// A handler may carry a value that the record hands it before each call (m_ValueMarker,
// m_Value). With the marker kOwnedValue the value is an MTaggedObject* the handler owns:
// the event deletes it when the handler is removed or the event is destroyed, and a
// handler that AddAvoidDuplicates does not add deletes it at once. In a record the two
// fields only borrow the handler's value.
struct MKeyboardShortcut {
  enum Phase : uint8_t { kPost = 0, kPre = 1 };
  enum : int32_t { kPlainValue = 0, kOwnedValue = 2 };
  int32_t m_KeyCode = 0;
  uint8_t m_KeyState = 0;  // modifier bits of MSystemEventParams
  bool m_AtLeast = false;
  Phase m_Phase = kPost;
  int32_t m_ValueMarker = kPlainValue;
  int64_t m_Value = 0;
  // Whether the shortcut matches a key with the held set in phase.
  bool Matches(int32_t keyCode, uint8_t held, Phase phase) const {
    if (phase != m_Phase || keyCode != m_KeyCode) return false;
    return m_AtLeast ? (held & m_KeyState) == m_KeyState : held == m_KeyState;
  }
};
// The record of one key press: the sender is the control asked, m_Data is 0, m_Shortcut
// holds the key, the held modifiers (mouse buttons cleared once queued), the stage and,
// during each call, the called handler's value.
struct MOnKeyboardShortcutParams : MOnNotifyParams {
  MKeyboardShortcut m_Shortcut;
  MVector2DT<int> m_Position;  // the pointer in window coordinates
};

// The keyboard-shortcut event queues a key only when some handler matches it, and its
// deferred run calls only the handlers that match the record, each after its value was
// copied into the record.
template <>
struct MHandlerTraits<MOnKeyboardShortcutParams, MKeyboardShortcut> {
  // Bits 0-2 of the modifiers: the mouse buttons, which never take part in a shortcut.
  static constexpr uint8_t kMouseButtons = 0x07;
  static void Normalize(MOnKeyboardShortcutParams& params) { params.m_Shortcut.m_KeyState &= ~kMouseButtons; }
  static bool Accepts(const MKeyboardShortcut& shortcut, const MOnKeyboardShortcutParams& params) {
    return shortcut.Matches(params.m_Shortcut.m_KeyCode, static_cast<uint8_t>(params.m_Shortcut.m_KeyState & ~kMouseButtons),
                            params.m_Shortcut.m_Phase);
  }
  static void Prepare(const MKeyboardShortcut& shortcut, MOnKeyboardShortcutParams& params) {
    params.m_Shortcut.m_ValueMarker = shortcut.m_ValueMarker;
    params.m_Shortcut.m_Value = shortcut.m_Value;
  }
  static void Release(MKeyboardShortcut& shortcut) {
    if (shortcut.m_ValueMarker == MKeyboardShortcut::kOwnedValue)
      delete reinterpret_cast<MTaggedObject*>(static_cast<intptr_t>(shortcut.m_Value));
    shortcut.m_ValueMarker = MKeyboardShortcut::kPlainValue;
    shortcut.m_Value = 0;
  }
};

// Why help is asked for (0: the help key or the control's "Help" menu row).
namespace MHelpReason {
enum Enum : int32_t { Key = 0 };
}  // namespace MHelpReason

class MControl : public MPresetBase {
 public:
  // The tag of the slot that holds the parameter a control edits: "PARA" read as a
  // little-endian 32-bit code.
  static constexpr int32_t kParameterTag = 'P' | ('A' << 8) | ('R' << 16) | ('A' << 24);
  // Copied into flag 83 (cancel when outside) of every new control; off by default.
  static bool CloseModalWindowsOnDeactivation;

  // ---- Construction and destruction ---------------------------------------------------
  // A parentless control with every default and the identifier "IDNotDefined"; it is its
  // own window. The GUI module makes its root control this way and then marks it.
  MControl();
  // A control below parent, appended to its sub-controls; below a module root control it
  // becomes a window of its own instead (no parent, in no list). Takes the parent's module
  // and colourisation. The control is not initialised yet.
  MControl(MControl& parent, const MStringT<60>& id);
  // As above; a null parent gives a parentless control (a window) named id.
  MControl(MControl* parent, const MStringT<60>& id);
  // Raises OnDestroy, then destroys the control with its whole branch, its layouts and
  // caption buttons; a window also its native window, and it closes the windows it owns.
  // The control leaves its parent's list. Handlers that throw MException do not stop it.
  ~MControl() override;
  // A control that looks like other but hangs nowhere: it keeps other's parent link, module,
  // style, window, flags, geometry, caption, help, plain tags and the other values, but is in
  // no list of the tree (not its parent's sub-controls, not its layout, not its owner's
  // windows). Its sub-control, default-button and owned-window lists start empty, so it
  // never deletes a control of other; pointers into other's branch (focus, hover, capture,
  // client-layout control, label, collapse group, control chain) start null. Each layout
  // becomes a plain MLayout listing the same controls with the same spacing and borders,
  // which it neither places nor lets go of; a subclass that lays the copy out gives it its
  // own controls first. Each caption button is copied (MCaptionButton's copy), owned tags
  // are left behind, the events have no handlers, and a copy of a window has no native
  // window, renderer or style set-up of its own yet. Allocation failures propagate, and
  // what was built is released.
  MControl(const MControl& other);
  MControl& operator=(const MControl&) = delete;

  // Sets the identifier to "IDNotDefined" and flags, geometry, layout values, caption and
  // control type, font, caption buttons shown, colourisation, focus and resize state to
  // their defaults; flags 94 and 95 keep their values.
  void SetupStateDefaults();

  // ---- Tree ---------------------------------------------------------------------------
  // Borrowed; null for a window.
  MControl* GetParent() const { return m_Parent; }
  // The control's window (borrowed; itself for a window).
  MControl* GetWindow() const { return m_Window; }
  MControl* GetTopLevel() const { return m_Window; }
  // True for a window (its window is itself).
  bool IsTopLevel() const { return m_Window == this; }
  int GetChildCount() const { return m_SubControls.GetCount(); }
  // Borrowed; index 0 .. GetChildCount() - 1.
  MControl* GetChild(int index) const { return m_SubControls[index]; }
  // The number of all descendants, the control itself not counted.
  int GetSubControlTotalCount() const;
  // The first descendant (depth first, this control excluded) with the identifier
  // (case-sensitive); null when none.
  MControl* FindChild(const MStringT<60>& id) const;
  // Moves a sub-control before all its siblings; nothing for a control that is not one.
  void MoveChildToFront(MControl* child);
  // Sorts the sub-controls by m_SortIndex, ascending; equal keys keep their order.
  void SortBySortIndex();

  // Moves the control below parent (appended to its sub-controls), or makes it a window
  // when parent is null. Nothing happens for the current parent. The control leaves its
  // layout, loses its style's initialisation, and the (new) window forgets focus, hover
  // and capture, passes itself to the whole branch and looks again for drop targets.
  void SetParent(MControl* parent);
  // Destroys the sub-controls from index first on; with first above 0 the ones with
  // flag 20 stay. Also drops the layouts and the client-layout control, and with first 0
  // the style's initialisation of the control itself. True when the focused control was
  // among the destroyed ones or inside them.
  bool DestroyControls(int first);
  // Gives every descendant this control's window.
  void PropagateWindowToSubControls();
  // Rebuilds the control chain (Tab order) of the branch: a ring through the control and
  // every descendant, visible or not, in pre-order.
  void ActualiseControlChain();
  // Links the branch behind previous in pre-order; returns the last control linked.
  MControl* ActualiseControlChain(MControl* previous);
  MControl* GetChainNext() const { return m_ChainNext; }
  MControl* GetChainPrevious() const { return m_ChainPrevious; }

  // ---- Presentation -------------------------------------------------------------------
  const MStringT<60>& GetID() const { return m_ID; }
  const MStringT<60>& GetName() const { return m_ID; }
  void SetName(const MStringT<60>& id) { m_ID = id; }
  // [main-thread] The text a control shows as its own label (check boxes, buttons, edits
  // with a caption, window titles), with the caption type kept.
  void SetCaption(const MStringT<60>& caption) { SetCaption(caption, m_CaptionType); }
  const MStringT<60>& GetCaption() const { return m_Caption; }
  // [main-thread] The help text shown while the pointer rests on the control and in its
  // help window. A text that is not empty makes the control offer help of its own: the
  // show-help mark is set and help is no longer looked for on the parent (flag 52).
  void SetHelpMessage(const MStringT<60>& help) {
    m_HelpText = help;
    if (help.IsEmpty()) return;
    m_ShowHelp = true;
    m_Flags.Set(MControlFlag::kUseParentHelp, false);
  }
  const MStringT<60>& GetHelpMessage() const { return m_HelpText; }
  // Width in pixels; 0 lets the layout decide.
  void SetWidth(int32_t width) { m_Size.x = width; }
  int32_t GetWidth() const { return m_Size.x; }
  // [main-thread] The standard font the control draws its texts in; nothing is laid out
  // again.
  void SetFont(MStdFont::Enum font) { m_ControlFont = font; }
  // [main-thread] The sub-control that fills the room the layouts leave (borrowed; null:
  // none). It carries flag 17 while it is the one. Neither the minimal size nor the layout
  // is computed again.
  void SetClientLayout(MControl* client);
  MControl* GetClientLayout() const { return m_ClientLayoutControl; }
  // The layouts of the control, run in order (owned by the control).
  const MList<MLayout>& GetLayouts() const { return m_Layouts; }
  void SetControlFlag(int flag, bool on) { m_Flags.Set(flag, on); }
  // The per-control layout spacing: the 32 bits of the grid's spans read as one number.
  int32_t GetLayoutSpacing() const {
    static_assert(sizeof(m_LayoutSpan) == sizeof(int32_t));
    int32_t spacing;
    std::memcpy(&spacing, static_cast<const void*>(&m_LayoutSpan), sizeof spacing);
    return spacing;
  }
  void SetLayoutSpacing(int32_t spacing) { std::memcpy(static_cast<void*>(&m_LayoutSpan), &spacing, sizeof spacing); }
  bool HasControlFlag(int flag) const { return m_Flags.Has(flag); }

  // ---- Styles -------------------------------------------------------------------------
  // The window's own style, else the module's default style; null when neither is set.
  MStyle* GetMainStyle() const;
  // The style object serving the control's window; null without a main style.
  MStyle* GetStyleForWindow() const;
  // Undoes the style's initialisation of the branch: for each control that has it
  // (flag 21) the renderer and the style forget the control.
  virtual void DeInitializeStyle();
  // [main-thread] Gives the control style (its own slot, which counts once the control is a
  // window) and re-initialises it. Nothing happens when the style serving the window already
  // is style.
  void SetStyle(MStyle* style);
  // [main-thread] Gives the control the style slot of other's window; nothing when other is
  // null or both windows have the same slot (both empty included).
  void SetStyle(MControl* other);
  // [main-thread] Prepares a window for a new style: the pointer leaves, the window system
  // and the style let go of the branch, client-layout controls that follow their minimal
  // size forget their size, and the minimal size is due again.
  void PrepareChangeStyle();

  // ---- Sizes --------------------------------------------------------------------------
  // Collapsed state (own or referenced value).
  bool IsCollapsed() const { return m_Collapsed.Get() != 0; }
  // The size the GUI uses: the size, or while collapsed the wider of size and collapsed
  // size with the collapsed height.
  MVector2DT<int> GetEffectiveSize() const;
  // [main-thread] Computes the minimal sizes of the branch bottom-up (sub-controls, layouts,
  // client-layout control, placed sub-controls, the style's metrics and the own hints),
  // stores the control's minimal size and, with flag 30, grows the control to it (a window
  // that may not grow in a direction takes exactly its minimal extent there). Throws the
  // MException of GetPlasticClientSize for a plastic control that cannot compute it.
  void DetectMinimalSize();
  // The effective layout border: per axis the larger of the own border and the style's.
  virtual void InitializeState();
  // Adjusts the detected minimal size before the bounds apply; no change by default.
  virtual void PostProcessMinimalSize(MVector2DT<int>& size) { (void)size; }
  // The least client area the control needs by itself; (0, 0) by default.
  virtual void GetMinimalClientAreaSize(int& width, int& height) { width = height = 0; }
  // Whether the control may grow: bit value 1 horizontally, 2 vertically. The base asks its
  // visible client-layout control (3 from it is the answer) and adds its layouts' answers.
  virtual int DetectResizability();
  // A plastic control's client width for a client height (vertical set) or its client
  // height for a client width. The base throws MException "Service "compute plastic
  // control size" is not implemented.".
  virtual int GetPlasticClientSize(char vertical, int size);
  // Raises (width, height) to a client size the plastic control can take, starting from
  // the given width.
  void PlasticAdaptSize(int& width, int& height);
  // [main-thread] Stores a new size; the same size changes nothing, not even a repaint.
  // Once the window is initialised another control repaints (with flag 35 its parent lays
  // itself out anew); a window lays itself out anew, and one with a native window is kept
  // within its screen (unless MWindows::AllowWindowsBiggerThanScreen) and pushed to it.
  void SetSize(MVector2DT<int> size);
  // [main-thread] Fixes the control at size: no minimal-size detection, no resizing; size
  // becomes the minimal size.
  void SetConstantSize(MVector2DT<int> size);
  // [main-thread] Detects the minimal size anew (from size 0 when flag 30 is set) without
  // laying the window out meanwhile; with apply the control takes the larger of its former
  // and its new size per axis, so it never shrinks.
  void RedetectMinimalSizeAndSetSizeToMinimum(char apply);
  // The usable rectangle of the screen that shows the control's window (the main screen's
  // without one; empty without a window system).
  MRectT<int> GetControlScreenRect() const;
  // Moves [low, high] into [screenLow, screenHigh] along one axis: first left of the far
  // edge, then right of the near edge (a span longer than the screen keeps its length).
  static void FitAxis(int& low, int& high, int screenLow, int screenHigh);
  // The size of that screen in points (pixels divided by the window's DPI factor, halves
  // to even).
  MVector2DT<int> GetScreenSizeDPI() const;
  // [main-thread] Takes a size reported by the platform: a size with an extent of 0 or less
  // gives the minimal size, another is raised to the minimal size (a collapsed control keeps
  // its size); then the re-initialisation of Initialize applies.
  void AcceptResize(MVector2DT<int> size);
  // [main-thread] Client-layout controls of the branch whose size follows their minimal size
  // (flags 17 and 30) forget their size.
  void SetupDefaultSize();
  // Told after a change of scale with the effective size before and after; empty by default.
  virtual void AfterChangeSize(MVector2DT<int> oldSize, MVector2DT<int> newSize) { (void)oldSize, (void)newSize; }
  // [main-thread] Re-derives the control after a change of style, scale, caption or
  // collapse: a size that follows the minimal size is dropped; an initialised window is laid
  // out anew, otherwise the minimal size is detected at once.
  void ReInitialize();
  // [main-thread] The screen scale of the control changed: the branch lets the pointer go
  // and leaves its style, the effective size is scaled by newScale / oldScale (truncated),
  // a window with a native window takes its native position, and the control is
  // re-initialised before AfterChangeSize hears of it.
  void DPIChanged(double oldScale, double newScale);
  // [main-thread] Only with a native window (flag 7): takes its position and, with
  // takeSize, its size (at least the minimal size; a collapsed control its collapsed size).
  void UpdateWindowPositionAndSize(char takeSize);
  // [main-thread] The first initialisation of a window (also run again to lay it out
  // anew); a call while one runs returns at once. In order: the window is marked not
  // initialised (flag 5); the window system prepares a native window; the control type
  // becomes "window" (unless "nobackground", "window" or "menu"); with "autosavestate" the
  // state file is read once (flag 92); a collapsed window takes the style's collapsed size;
  // the control chain is built; the minimal sizes are detected while not valid (and, with
  // flag 77, the resizable flags taken from DetectResizability); flag 5 is set; a maximised
  // resizable window is un-maximised unless it shows a maximize button and is resizable
  // both ways and not collapsed; with "movetoscreencenter" (cleared here) a window whose
  // state gave no position is centred on its owner's screen or the main screen. When the
  // window's style changed meanwhile the steps start again, at most kMaxFirstInitializeRuns
  // times in all; the last run goes on with the style it has. Then every visible control is
  // initialised, the window repaints and takes its native position and size and cursor.
  void FirstInitialize();
  static constexpr int kMaxFirstInitializeRuns = 9;
  // [main-thread] Only while the window is initialised: initialises the control and then
  // its visible sub-controls, parents first, so that a child reads its parent's final
  // rectangles; then marks the control initialised (flag 6). Hidden sub-controls are left
  // for when they are shown.
  void InitializeAllControls();

  // ---- Layout -------------------------------------------------------------------------
  // Only for a visible control: the window's style sets the active and client rectangles;
  // the layout area becomes the client rectangle; the position in the window follows the
  // parent's; collapsed sub-controls take the style's collapsed size; the layouts run in
  // order, each on what the previous left, and the client rectangle becomes what the last
  // left; the active rectangle is cut to it; the client-layout control is placed in it.
  void ExecuteLayout();
  // Places the control inside r (coordinates of r), keeping its effective layout border B
  // on every side: with both save-ratio flags (18, 19) and a positive minimal size, as large
  // as fits with the minimal size's proportions, centred (never left of or above r's
  // border); with one of them, or placement 16, filling r; otherwise per direction filling r
  // when the layout ratio is not 0 or the control is plastic, else keeping its extent placed
  // by the placement bits (1 left, 2 right, 4 top, 8 bottom, none of a pair: centred). The
  // height is kept while the control is collapsed.
  void LayoutItself(const MRectT<int>& r);
  // Deletes every layout of the control.
  void ClearLayouts();
  // Where the control's top-left lies in its parent: the position for an "overlaycontrol"
  // and a border-placed, offset-free control; plus the scroll offset for a border-placed
  // one and for one a layout places or that is the client-layout control (LayoutItself
  // wrote its position in the parent's coordinates); plus also the top-left of the
  // parent's client rectangle for any other.
  MVector2DT<int> GetPlacementOrigin() const;
  // The control's rectangle in its parent's coordinates (placement origin, effective size).
  MRectT<int> GetRect() const;
  // Announces a change of the collapsed state; nothing by default.
  virtual void OnCollapsedChanged() {}

  // ---- Saved state --------------------------------------------------------------------
  // A window keeps where it was, its size and whether it was maximised, and its controls
  // whether they were collapsed and how their caption-button switches stood, in the file
  // "Window_<id>.winstate" of the module's per-user folder: a tree of items that mirrors the
  // control tree (the window's item "ControlState", one sub-item per saving sub-control,
  // named by its identifier).

  // [main-thread] Changes the collapsed state: a storage of an outside byte shares that
  // byte; an own value with its changed mark assigns the value to the byte in use (both
  // set m_CollapsedChanged); an own value without the mark returns to the own byte. When the
  // byte or its value changed, OnCollapsedChanged runs, the controls of the collapse ring
  // take the same change, and an initialised window is laid out anew: a control with flag
  // 14 lets the style recompute the window's minimal size, and a control whose expansion
  // made its window wider or taller (flags 15, 16) gives that space back when it collapses.
  void SetCollapsed(MTypeStorage<char, char> collapsed);
  // [main-thread] Writes the control's state into item: "collapsed" (collapsable controls),
  // on a window "WindowPos" (flag 88) and "WindowSize" divided by the style's resize factor
  // with "maximized" (flag 89), and with flag 91 the switchable caption buttons and a
  // sub-item per sub-control with flag 90 and an identifier (dropped again when that
  // sub-control kept nothing). True when anything was kept.
  virtual bool SaveState(MXmlItem& item);
  // [main-thread] Applies item as SaveState wrote it; every attribute is optional. A window
  // is maximised or placed, fitted to the screen that holds its stored position (flag 93
  // then set); a sub-control without a sub-item gets SetDefaultState.
  virtual void LoadState(MXmlItem& item);
  // [main-thread] Resets the sub-controls with flag 90 and an identifier, in order;
  // subclasses also reset their own values.
  virtual void SetDefaultState();
  // [main-thread] A preset of the control: the base's record (false when the user cancels),
  // then the state of the control and all its sub-controls (flag 91 on meanwhile) in the
  // sub-item "state".
  bool SavePreset(MXmlItem& item, int flags, MControl& owner, char quiet, const MStringT<60>& name) override;
  // [main-thread] Applies the sub-item "state" of a preset without moving, resizing,
  // collapsing or expanding the control (its window laid out only afterwards); true.
  bool LoadPreset(MXmlItem& item, MControl* control) override;
  // [main-thread] Reads the attributes every control's definition element may carry, each
  // only when present, in a fixed order (a "caption" sets the caption type "normal" before
  // "captiontype" is read; a "help" text clears use-parent-help before "useparenthelp" is
  // read), then builds the element's child elements through the definition loader; child
  // elements no creator knows are passed over with their subtree. Numbers read as their
  // leading digits (0 for none), a flag keeps the lowest bit, an unknown keyword gives the
  // enumeration's fallback. Subclasses that read attributes of their own call this first.
  // Throws what a child's creation throws, with what was read and built so far kept.
  virtual void LoadDefinition(MXmlItem& item);
  // [main-thread] Writes the window's state file (compressed binary XML); true when writing
  // failed (nothing is thrown).
  bool SaveState();
  // [main-thread] Reads and applies the window's state file (any form MXmlItem::Load takes);
  // true when there was no file or reading failed (a file in none of the readable forms
  // counts as damaged), and the window is then left as it was.
  bool LoadState();
  // The path of the window's state file. "/" and NUL in the identifier become "_" in the
  // file name, so that the file stays in its folder.
  MStringT<60> GetStateFileName() const;
  // The identifiers of the control and its ancestors, outermost first, each cut to its
  // first length characters (a negative length keeps them whole), joined by "_"; empty
  // identifiers are left out.
  MStringT<60> GetCompoundID(int length) const;
  // [main-thread] Pushes the position and effective size to the native window; nothing
  // without one or while a push is under way. A window larger than its screen is moved onto
  // it (right and bottom edges first, then left and top) and cut at its right and bottom
  // edges (unless MWindows::AllowWindowsBiggerThanScreen); each extent is rounded up to the
  // GUI root's size step. A window whose size changed so is laid out anew.
  void UpdateSystemWindowPositionAndSize();

  // ---- Caption bar ----------------------------------------------------------------------
  // The caption's data are the control's; the style builds the caption bar from them, with
  // the standard buttons "Collapse", "Minimize", "Maximize" and "Close" calling the handlers
  // below (the last three on the window root) and a control for each user caption button.

  // What the caption shows: the caption content when one is set, else the caption text laid
  // out on one line.
  MContent GetCaptionContent() const;
  // [main-thread] Sets caption text and type. A caption content set before is deleted even
  // when nothing else changes; a change goes to the native window's title (a window root)
  // and, once the window is initialised, lays the window out again (a window root) or
  // repaints and re-initialises the visible control.
  void SetCaption(const MStringT<60>& caption, MCaptionType::Enum type);
  // [main-thread] Sets the caption type; then as SetCaption once the window is initialised.
  void SetCaptionType(MCaptionType::Enum type);
  // Whether the control's window is maximised; false without a native window.
  char IsMaximized();
  // [main-thread] Maximise or restore the control's window: nothing without a native window
  // or for a window resizable in neither direction; the pointer capture is released and a
  // resize or move in progress ends.
  void Maximize();
  void UnMaximize();
  // [main-thread] The standard caption buttons. Collapse flips the collapsed state.
  // Minimize minimises the window (nothing without a native window or when it, or the
  // owner a modal window of it leads to, is embedded in a host's view) and, while the
  // windows are modal, each owner up the chain. Maximize toggles between maximised and
  // restored (nothing for a window that cannot be resized). Close closes the window when
  // CanClose allows it.
  void OnCollapseHandler(MOnNotifyParams& params);
  void OnMinimizeHandler(MOnNotifyParams& params);
  void OnMaximizeHandler(MOnNotifyParams& params);
  void OnCloseHandler(MOnNotifyParams& params);
  // [main-thread] A right click on the caption bar of a window with a native window: with
  // Ctrl and Shift held a screenshot of the window is saved, with Alt as well the
  // control-structure dump of the window is written.
  void OnControlCaptionRHandler(MOnNotifyParams& params);

  // ---- Modal buttons ----------------------------------------------------------------------
  // [main-thread] A button in this control showing content whose click ends the modal
  // window with modalValue (MModalValue::Enum); a default button (isDefault) is pressed by
  // Return. Its minimal client height is 24; it joins the control's last layout (a grid of
  // two columns when there is none).
  MButton* CreateModalButton(const MContent& content, int modalValue, char isDefault);
  // [main-thread] "Ok" (modal value ok) and "Cancel" (cancel) at the bottom of the control,
  // in a bottom layout that takes its strip before every other layout. defaultButton 0
  // makes Ok the default button, 1 Cancel, any other value neither. A content that is not
  // empty (an image or a text) replaces a button's text. The Ok button goes to *ok when ok
  // is given; returns the Cancel button.
  MButton* CreateOkCancelButtons(int defaultButton, MButton** ok, const MContent& okContent,
                                 const MContent& cancelContent);
  // [main-thread] "Close" the same way: the default button, ending the window with ok.
  MButton* CreateCloseButton(const MContent& content);

  // ---- Caption buttons ----------------------------------------------------------------
  // [main-thread] Appends button to the caption buttons (the control owns it from now on) and
  // becomes its owner; a button whose colour has alpha 0 takes the control's colorize.
  void AddUserCaptionButton(MCaptionButton* button);
  // [main-thread] A caption-button control the style made for one of this control's caption
  // buttons was clicked (the notification names it): its switch state goes into the caption
  // button, whose OnClick then runs at once. Nothing for a control that stands for no
  // caption button.
  void OnCaptionButtonClickHandler(MOnNotifyParams& params);

  // ---- Documentation ------------------------------------------------------------------
  // Whether the control has help of its own to show; none by default.
  virtual bool HasHelpInfo() const { return false; }
  // [main-thread] Brings the branch into the shape it is documented in: the control is
  // expanded and enabled, its sub-controls enabled (flag 65), its close-on-deactivation
  // (flag 83) and auto-save (flag 86) flags cleared, then every sub-control is prepared.
  // Subclasses add their own preparation and call the base.
  virtual void PrepareGenerateDoc();
  // Lets the control document the windows it opens; true when it did. Nothing by default.
  virtual bool ForwardGenerateDoc(MDocumentationContext& context) {
    (void)context;
    return false;
  }

  // ---- Help information and the HTML manual (MControlDocumentation.cpp) -----------------
  // The keys of the help information GetHelpInfo fills: the control's help text in help
  // mark-up ("info"), the name of its kind ("controlname"), the description of that kind
  // ("control") and one usage hint per child element ("controlitem").
  static const MStringT<60> HelpInfoInstanceAttribute;
  static const MStringT<60> HelpInfoControlName;
  static const MStringT<60> HelpInfoControlAttribute;
  static const MStringT<60> HelpInfoControlItemElement;
  // The prologue of every help text: the tag sets naming the styles of the help mark-up
  // ("name", "shortcut", "shortcutnop", "control", "value", "reference", "symbol",
  // "example", "range", "module").
  static const char* const HelpInfoTemplate;
  // Fills item with the control's help information: by default "info" with the help text
  // when there is one. Widgets add the description of their kind.
  virtual void GetHelpInfo(MXmlItem& item);
  // True when a sub-control or any control below one has a help text (visible or not).
  bool IsSubControlHelpMessage() const;
  // A copy of the caption.
  MStringT<60> GetCaptionText() const { return m_Caption; }
  // [main-thread] Writes the HTML of the control, its caption buttons and its visible
  // sub-controls to the context's output: a section (a container with a numbered heading
  // and a large picture) for panels and windows of at least 8 pixels, an entry (a small
  // heading with a picture and the help paragraph) for others; a control without help of
  // its own or below it writes nothing, or with forceSection the bare section. name is a
  // title candidate, taken when it begins with a capital letter. Kinds of controls are
  // described once each in the context's glossary. The context's depth and heading level
  // are back to their entry values afterwards; an MException of a picture passes out,
  // what was written stays written.
  void GenerateDoc_(MDocumentationContext& context, MStringT<60> name, char forceSection);
  // [main-thread] Documents the control's window once per run under windowID (the
  // control's ID when empty; "#" is never registered and always documented). With
  // MWindows::EnableDocumentation the branch is prepared and the window laid out and
  // painted anew first. The window is pictured into a bitmap of its own, which the
  // context holds meanwhile. mode 0 documents plainly, 1 nested (a window root inside a
  // "subwindow" division, one level deeper unless its type is window), -1 plainly at the
  // start of a run and nested afterwards. Throws MException "Window has been unexpectedly
  // closed." when the control cannot be seen; the context's picture and
  // MWindows::TheOnlyRelevantControl are back to their entry values on every exit.
  void GenerateDoc(MDocumentationContext& context, MStringT<60> windowID, int mode, char forceSection);
  // [main-thread] A window opened for the manual: its close-on-deactivation and auto-save
  // flags are cleared, it is shown, documented (GenerateDoc) and closed again.
  void GenerateDocWindow(MDocumentationContext& context, MStringT<60> windowID, int mode);
  // [main-thread] Writes the tree of the control with its geometry, flags and layouts as
  // plain XML "ControlStructure_<ID>.xml" (a "/" or NUL of the ID becomes "_") in the log
  // folder, under the wait cursor. An MException is shown in an error box.
  void GenerateControlStructure();
  // Fills item with the control's attributes (flags at their usual value left out), one
  // "layout" item per layout (the IDs of its controls, each followed by ", ") and one
  // "control" item per sub-control, filled the same way.
  void GenerateControlStructure_(MXmlItem& item);

  // ---- Screenshots and documentation pictures (MControlScreenshots.cpp) -----------------
  // Pictures address the window image in window coordinates: the control's rectangle is its
  // place in its window with its effective size (inclusive corners; empty when a side is
  // not positive).
  //
  // [main-thread] Fills bitmap with the picture of the control's window, taken by the
  // window system under the wait cursor. When the window system takes no picture the bitmap
  // stays as it was; its exceptions pass on, the cursor back to normal.
  void GenerateScreenshot(MBitmap& bitmap);
  // [main-thread] Saves the picture of the control's window as the first free file of
  // "SCREENSHOTS/<N>/<N>00.png" .. "<N>99.png" in the user's company data folder (all taken:
  // "99" is overwritten), N the module's name without "Tarnwickstudios " (any letter case).
  // An MException (the folder cannot be made, an empty picture) is shown in an error box
  // over the control; the cursor is back to normal in every case.
  void GenerateScreenshot();
  // [main-thread] Cuts the control's picture out of the context's window image (with its
  // label, or trimmed to its sub-controls for a control of type empty), saves it as a new
  // PNG file in the context's images folder, named name + the compound identifier (parts
  // of 56 characters, no "/"), and returns ` src="images/<file>" width="<w>" `, w being the
  // display width (pixels x 0.75, halves to even, at most 800). Empty text when the
  // context holds no window image. Errors of the PNG writer pass on.
  MStringT<60> GenerateDocScreenshot(MDocumentationContext& context, MStringT<60> name);
  // [main-thread] The picture of one of the control's caption buttons: the picture of the
  // control a textured style made for it (GenerateDocScreenshot with the empty name), or
  // else the button's content painted alone at its natural size with the window's style,
  // saved as name + compound identifier + "_" + the button's identifier and returned as
  // ` src="images/<file>" `. Empty text when the context holds no window image.
  MStringT<60> GenerateDocScreenshot(MCaptionButton& button, MDocumentationContext& context, MStringT<60> name);

  // ---- Factories for controls built in code ---------------------------------------------
  // Each places what it makes in the control's last layout; a control without a layout gets
  // a grid of two columns first.
  //
  // A label (identifier: control's followed by "Label") in front of control: the label
  // keeps its size, control (layout ratio x 100) takes the spare width and the label as its
  // label control. In a two-column grid the two make one row. L is MLabel or a kin with its
  // constructor; include its header.
  template <class L>
  L* CreateLabelForControl(const MContent& content, MControl& control) {
    MLayout& layout = GetLastLayoutOrGrid();
    L* label = new L(*this, MakeLabelID(control), content, 0);
    PlaceLabelAndControl(layout, *label, control);
    return label;
  }
  // A knob with labelContent as its caption, spanning two grid columns.
  MKnob* CreateLabelKnob(MContent labelContent, const MStringT<60>& id, MValue* value, char ownsValue);
  // A knob captioned with label (centred, one line); placed nowhere.
  MKnob* CreateKnob(const MStringT<60>& label, const MStringT<60>& id, MValue* value, char ownsValue);
  // As CreateKnob, then appended to the last layout.
  MKnob* CreateKnobAdd(const MStringT<60>& label, const MStringT<60>& id, MValue* value, char ownsValue);
  // The last layout; a new grid of two columns when the control has none.
  MLayout& GetLastLayoutOrGrid();

  // ---- Dropped files ------------------------------------------------------------------
  // [main-thread] Marks this control and every ancestor as taking dropped files (flag 85);
  // a control that accepts files calls it when it is made.
  void MarkAcceptFiles();
  // True when some descendant takes dropped files; then flag 85 goes on the window too.
  // The control itself is not tested.
  bool DetectAcceptFiles();
  // [main-thread] Files dropped on this window root: refused (false) while a modal window is
  // open over the window's owner chain; otherwise they go to the deepest enabled control
  // under the pointer, or its nearest ancestor, that takes dropped files (flag 85). True
  // when its AcceptFiles took them, false when no control takes files.
  bool PerformAcceptFiles(MStringList& files);
  // [main-thread] Files dropped on the control (paths, UTF-8 already decoded); the window
  // offers them only to controls with flag 85. Non-zero when they were taken. The base
  // gives its parent's answer, 0 without a parent.
  virtual int AcceptFiles(MStringList& files);

  // ---- State --------------------------------------------------------------------------
  // [main-thread] Changes the own enabled state (flag 1); a change repaints the control and
  // goes on to its label. A control that is disabled while the focus lies in its branch
  // gives it to the next focusable control of the chain.
  void SetEnabled(char enabled);
  // The own enabled flag, and on every step up to the window an enabled parent whose
  // sub-controls are enabled (flag 65), unless the child is part of a caption (flag 38) or
  // stays enabled by itself (flag 66).
  bool IsEnabled() const;
  // [main-thread] Changes the own visibility (flag 3; the label's flag follows). Returns
  // false when nothing was done: the flag had the value already, or the control may not be
  // shown (flag 2 clear). A control that stops being visible and its visible branch hear
  // of it (NotifyHide); in an initialised window a hidden control gives the focus it holds
  // (or holds inside) to the next focusable control of the chain, and the visible parent
  // lays itself out anew (a parentless control repaints).
  bool SetVisible(char visible);
  // Whether the control can be seen: an effective size with both extents positive, and
  // the visible flag on the control and every ancestor.
  bool IsVisible() const;
  // The visible flag on the control and every ancestor, whatever its size.
  bool IsVisibleButMayBeEmpty() const;
  // [main-thread] Tells the branch that it became hidden: the window's renderer, then a
  // hide event (kind 19) to the control, then each sub-control whose flag is on.
  void NotifyHide();
  // A collapsable control whose caption shows the collapse button.
  bool IsShowCollapseButton() const {
    return m_Flags.Has(MControlFlag::kCollapsable) && (m_CaptionButtonsShown & 0x10) != 0;
  }
  // The type of the nearest ancestor that is a container (window, panel, control, display,
  // edit or menu); "window" when none is.
  MControlType::Enum GetContainerType() const;
  // The colorize value, its strength (alpha) 0 while colourising is off for the control's
  // kind (MWindows::EnableColorize for widgets, EnableColorizePanels for containers).
  MColor GetColorizeValue() const;
  // The style's font and standard colour for the control in its current state.
  MFont* GetFontObject();
  MColor GetColor(MStdColor::Enum color);
  // [main-thread] The check mark of controls that show one (check boxes, groups with a
  // switch); others keep it without showing it.
  virtual void SetCheck(char checked) {
    if (m_Checked != (checked != 0)) Invalidate();
    m_Checked = checked != 0;
  }
  virtual bool GetCheck() const { return m_Checked; }

  // [main-thread] Re-initialises the control in its window. In an initialised window the
  // window lays itself out anew, another visible control draws anew and initialises its
  // visible branch, a hidden one does nothing. Before the window is initialised the control
  // fills itself from its model: the sub-controls first, then the control itself
  // (InitializeControl), which then counts as initialised for the style (flag 21), and it
  // draws anew.
  void Initialize();
  // Initialises the control itself (controls that extend it call the base first): its
  // layout border (InitializeState), its caption buttons, the style's and the renderer's
  // set-up (the control then counts as initialised for the style, flag 21), its layout
  // (ExecuteLayout) and its hit and visible rectangles: for a window its whole effective
  // size, otherwise GetRect cut to the parent's client area (its layout area for a
  // border-placed control; not at all for an "overlaycontrol") and to the parent's hit
  // rectangle, relative to the control.
  virtual void InitializeControl();
  // How often the control was initialised (what tests and the window system read).
  int GetInitializeCount() const { return m_InitializeCount; }
  // Called on each sub-control, in order, when its parent starts its destruction, before
  // any of them is deleted. Empty by default.
  virtual void BeforeDestruction() {}

  // [main-thread] Announces a change of the user: the change event runs later, from the
  // global event queue, once for each call (nothing is queued without handlers).
  void ExecuteOnChange();
  // [main-thread] Announces a change of the user at once: each handler in the order of
  // registration; a handler's MException is dropped, any other exception is reported as
  // "SYSTEM EXCEPTION! ExecuteOnChange" and the next handler runs.
  void ExecuteOnChangeImmediately();

  // [main-thread] Handlers through which other objects' notifications reach the control:
  // OnPerformInvalidate repaints it (Invalidate); OnPerformActualise, the refresh after the
  // value shown changed elsewhere, counts and calls Actualise; OnChangeForward queues the
  // control's own change notification (ExecuteOnChange).
  void OnPerformInvalidate(MOnNotifyParams&) { Invalidate(); }
  void OnPerformActualise(MOnNotifyParams&) {
    ++m_ActualiseCount;
    Actualise();
  }
  void OnChangeForward(MOnNotifyParams&) { ExecuteOnChange(); }
  int GetActualiseCount() const { return m_ActualiseCount; }
  // Brings what the control shows up to its model; the base repaints it.
  virtual void Actualise() { Invalidate(); }
  // The state the style paints the control in: bit 0 enabled, 1 focused, 2 pointer over a
  // reacting control (flags 67 and 44), 3 pressed while it shows it.
  virtual MControlState::Set GetControlState();

  // ---- Painting ------------------------------------------------------------------------
  // Every repaint covers a whole window: invalidating marks the window, the window hands
  // the mark to the window system, which later calls PerformPaintDispatch on the window
  // with its drawer ready, and every visible control paints itself, parents first.

  // [any-thread] Marks the whole control for repainting (Invalidate of its whole area).
  virtual void Invalidate();
  // The number of Invalidate calls so far (what tests and the headless back end read).
  int GetInvalidateCount() const { return m_InvalidateCount.load(std::memory_order_relaxed); }
  // [any-thread] Asks for a repaint of rect (control coordinates; it does not narrow the
  // repaint): only records, under the painting lock, that the window must be repainted, and
  // only when the window has its native window and is initialised, the control has an area
  // and it and every ancestor are visible. From another thread than the GUI thread both
  // only queue the control: the next heartbeat makes the request on the GUI thread.
  void Invalidate(MRectT<int> rect);
  // [any-thread] On a thread other than the GUI thread, queues the control for the next
  // heartbeat and answers true; false on the GUI thread.
  bool QueueInvalidateFromOtherThread();
  // What the window system calls when a window's drawing surface had to be made anew: the
  // next paint covers the whole window anyway, so both record nothing and answer false.
  bool InvalidateControl() { return false; }
  bool InvalidateControl(const MRectT<int>& rect) {
    (void)rect;
    return false;
  }
  // [main-thread] On a window: passes a pending repaint to the window system (its
  // Invalidate with the whole window) and clears it; true when one was pending. The GUI
  // root's heartbeat calls it for every window.
  virtual bool PerformInvalidate();
  // [main-thread] Repaints the control's window now when it has its native window and is
  // initialised: PerformInvalidate, then the window system's Update.
  void Update();
  // [main-thread] Paints the control and then its sub-controls in order, each visible one
  // with an area: the style prepares it, and the window's renderer paints it (its visible
  // rectangle, when not empty) with its colour-inversion flag restored afterwards.
  void PaintDispatch();
  // [main-thread] The window system's entry on a window with its drawer ready: PaintDispatch;
  // an MException ends the paint quietly, anything else is reported.
  void PerformPaintDispatch();
  // [main-thread] Before a window's first OpenGL paint, with its context current: a new
  // renderer, the drawer's window, the waiting textures released and the context's limits
  // read.
  void InitializeOpenGL(MDrawerOpenGL& drawer);
  // Paints what lies behind the control into drawer (control coordinates, clipped to the
  // control); false when Paint must not follow. By default the window's style paints it,
  // and Paint follows.
  virtual bool PaintBackground(MDrawer& drawer);
  // Paints the control itself (not while collapsed); nothing by default.
  virtual void Paint(MDrawer& drawer) { (void)drawer; }
  // The lock of the windows' repaint marks.
  struct MPaintingInfo {
    static MLock Lock;
  };

  // ---- Events -------------------------------------------------------------------------
  // [main-thread] The single entry of every system event into the control's branch. Mouse
  // events (kinds 0 to 12) travel by position (or down the capture path), keys (13 to 15)
  // down the focus path, every other kind is performed by this control. The style and the
  // system-event handlers (m_OnSystemEvent; a handler that sets its copy's kind to
  // kConsumed takes a mouse event) hear it first. Non-zero when it was handled; a right or
  // middle press, and a left press in a window moved by its caption, count as handled
  // unless they reached a caption part.
  int EventDispatcher(const MSystemEventParams& params);
  int SendEvent(const MSystemEventParams& params) { return EventDispatcher(params); }
  // Hands a copy of the event to target; a mouse position relative to this control becomes
  // target's window position.
  int ResendEvent(MControl& target, MSystemEventParams params);
  // The default work before Event, Event itself and the work after it; with toWindow an
  // event Event declined goes to the window's EventDispatcher.
  int PerformEvent(const MSystemEventParams& params, char toWindow);
  // Before Event: focus, press event, capture and press memories, repaints, activation.
  void BasicEventProcessing(const MSystemEventParams& params);
  // After Event: releases end the capture and queue the click events; the result passes
  // through unchanged.
  int BasicEventPostProcessing(const MSystemEventParams& params, int result);
  // A control's chance at an event before it is routed to target (the sub-control it would
  // go to, may be null): presses cancel a drag, keys run the pre-phase keyboard shortcuts.
  virtual int PreEvent(MControl* target, const MSystemEventParams& params);
  // The window's last chance at an event nobody took: on a window root a left press on a
  // resize point starts a resize, and elsewhere one on a movable window (not embedded; in
  // its caption with flag 78) starts a move. 0 for everything else.
  virtual int PostEvent(const MSystemEventParams& params);
  // The control's own handling of a system event; non-zero when handled. By default: the
  // right-click help menu, Tab and the cursor keys move the focus, Escape cancels a drag or
  // closes a "closeonescape" window, activation reaches the sub-controls.
  virtual int Event(const MSystemEventParams& params);
  // The first visible, not static sub-control whose hit rectangle holds position (window
  // coordinates); with enabledOnly it must also be enabled and take mouse input (flag 40).
  // Null when none.
  MControl* ControlAtPos(const MVector2DT<int>& position, char enabledOnly);
  // The deepest control hit at position, this control when no sub-control is.
  MControl* ControlDirectlyAtPos(const MVector2DT<int>& position, char enabledOnly);
  // The first later sibling hit at position; null without a parent.
  MControl* NextControlAtPos(const MVector2DT<int>& position, char enabledOnly);
  // Gives the control the pointer capture: every ancestor's captured and hovered child
  // lead to it, and the window system captures the pointer for the top window.
  void SetCapture();
  // Every ancestor forgets its captured child and the top window's capture is released.
  void ReleaseCapture();
  // The buttons and modifiers held now (0 without a native window).
  uint8_t GetButtons();
  // Asks the module of the top window for help on control.
  void DoHelp(MHelpReason::Enum reason, MControl* control);
  // Whether the control takes dropped text from source at position (relative to it); by
  // default the parent's answer, false without one.
  virtual char CanDrop(MControl& source, const MStringT<60>& text, MVector2DT<int> position);
  // Takes the drop; by default the parent's answer, false without one.
  virtual char ProcessDrop(MControl& source, const MStringT<60>& text, MVector2DT<int> position);
  // Told on the drag's source when its drag ended on target; nothing by default.
  virtual void AfterDragDrop(MControl& target, const MStringT<60>& text, MVector2DT<int> position, char accepted) {
    (void)target, (void)text, (void)position, (void)accepted;
  }
  // [main-thread] Starts dragging text from this control: the GUI root holds the text and
  // the control as the drag's source (one drag in the process), and the pointer capture is
  // released, so that mouse events reach the control under the pointer in any window.
  void StartDragDrop(const MStringT<60>& text);
  // [main-thread] The left release of a drag on this control: the drag ends (once), the
  // control's ProcessDrop answers whether it took the text, the source hears of it
  // (AfterDragDrop), forgets its left press and capture and repaints; then this control
  // forgets its left press and capture. Without a drag only the last step runs.
  void FinishDragDrop(const MSystemEventParams& params);
  // Whether the window may close now: true, unless the window has flag 82 and the user
  // answers "No" to "Are you sure you want to close the application?" (MShowYesNo).
  virtual char CanClose();
  // [main-thread] Before the tree changes shape: the pointer leaves the control and its
  // hovered branch, and the control forgets its focus path.
  void PrepareStructuralChange();
  // [main-thread] The pointer leaves the control: first the hovered branch below it, then
  // the control loses flag 67, its capture path and its parent's hover, and receives a
  // pointer-left event (type 12) for its window with the pointer position and buttons of
  // the window system (zero without a native window).
  void LetMouseLeave();
  // [main-thread] The pointer enters the control: flag 67, the parent's hovered child and a
  // pointer-entered event (type 11).
  void LetMouseEnter();
  // Keeps the hovered path in step with the pointer at position (window coordinates); hit
  // is the sub-control there when the caller knows it.
  void ActualiseCapture(const MVector2DT<int>& position, MControl* hit);

  // ---- Focus ----------------------------------------------------------------------------
  // Whether the control may take the keyboard focus now: a tab stop, enabled, taking mouse
  // input, and visible (a hidden one only while its window is not shown).
  char IsFocusable() const;
  // Gives the control the window's focus: focus-lost to the old control (after the window
  // names the new one), focus-gained to this one. Nothing when it may not take it.
  void SetFocus();
  // Focus to the next (last: previous) focusable control of the window's chain.
  void FocusNextControl();
  void FocusLastControl();
  MControl* GetFocusedControl() const { return m_Window->m_FocusedControl; }

  // ---- The pointer's cursor and position ----------------------------------------------
  // [main-thread] Shows the cursor for the pointer's position: the deepest control under
  // it decides; outside the window the resize shapes while resizing, else the default.
  void UpdateCursor();
  // Shows the cursor for position (relative to the control): during a drag the drop
  // cursors, then the GUI root's override, then (in an active window) the control's cursor
  // or that of the next sibling below the pointer when it answers -1; the arrow otherwise.
  void UpdateCursor(const MVector2DT<int>& position);
  // The cursor the control wants at position (relative to it): a standard cursor
  // (MStdCursor::Enum), or -1 to leave the choice to others; it may store a cursor object
  // (borrowed) in *cursor instead. A window: the resize shapes on its border; a control
  // with a press event: link; a passive control: its parent's; otherwise the arrow.
  virtual int GetCursor(MVector2DT<int> position, MCursor** cursor);
  // The pointer on the screen, and relative to the control; (0, 0) without a native window.
  MVector2DT<int> GetGlobalCursorPos() const;
  MVector2DT<int> GetLocalCursorPos() const;
  // [main-thread] During a drag: asks the window system to hold the pointer at position
  // (relative to the control) and returns position when it did; returns fallback when keep
  // is set, in tablet mode (either switch), without a native window or when the window
  // system did not move the pointer.
  MVector2DT<int> SetCursorPos(MVector2DT<int> position, const MVector2DT<int>& fallback, char keep);
  // The edges (1 left, 2 right, 4 top, 8 bottom) whose resize border holds position
  // (window coordinates); 0 when none, while collapsed, maximised or not resizable, and
  // where an enabled sub-control lies.
  char IsResizePoint(const MVector2DT<int>& position);
  // The resize border's width in style units.
  virtual int GetCurrentResizingBorderSize() const { return m_ResizingBorderSize; }
  // Lets a window adjust a size proposed while it is resized; unchanged by default.
  virtual MVector2DT<int> ModifyResize(MVector2DT<int> size) { return size; }
  // Not while collapsed; with both resizable horizontally and vertically (flags 75, 76),
  // without in at least one direction.
  bool IsResizable(char both) const;
  // [main-thread] Begins resizing the window from edges (1 left, 2 right, 4 top, 8 bottom)
  // for a press at position (window coordinates): the capture moves to the window, which
  // follows the pointer until the release. Nothing more on a maximised window.
  virtual void StartResize(MVector2DT<int> position, MSet<char> edges);
  // [main-thread] Begins moving the window for a press at position: the platform moves it
  // when it can (StartWindowMoving), else the window follows the pointer until the release
  // (flag 81). Nothing on a maximised window.
  void StartMove(MVector2DT<int> position);
  // [main-thread] A pointer move at position (window coordinates) while moving or
  // resizing: the window follows; false when neither is in progress.
  char ProcessMouseMoveForResizeMove(MVector2DT<int> position);
  // [main-thread] The release at position ends a move or resize (a resize takes its last
  // size); false when neither was in progress.
  char FinishResizeMove(MVector2DT<int> position);
  // The position and size a resize gives for the pointer at position: the dragged edges
  // follow it within the minimal (and maximal) size; a left or top edge dragged past the
  // minimum leaves the opposite edge where it was. A direction that is not resizable keeps
  // the minimal extent.
  void ActualiseResizingPos(MVector2DT<int> position);
  // While moving: the pointer's offset in the window at the press. While resizing: the
  // position the resize gives. Then the size it gives.
  MVector2DT<int> GetResizeStartPosition() const { return {m_ResizeTracking[0], m_ResizeTracking[1]}; }
  MVector2DT<int> GetResizeSize() const { return {m_ResizeTracking[2], m_ResizeTracking[3]}; }

  // ---- Windows ------------------------------------------------------------------------
  // [main-thread] Makes the control a window of owner's window (none when owner is null or
  // the module's root control), taking that window's own style: a movable top-level
  // control of type "window" (unless "empty", "nobackground" or "menu") with a large caption
  // when it had none, no tab stop, not modal, resizable both ways while it detects its
  // resizability (flag 77). Only a position right or below (0, 0) is taken, and with it a
  // size of at least 2 in standard units, converted by the style. Then the native window is
  // made (CreateSystemWindow); viewOnly makes only a view for a host.
  void MakeWindow(MControl* owner, const MStringT<60>& caption, char option, const MVector2DT<int>& position,
                  const MVector2DT<int>& size, char viewOnly);
  // [main-thread] Makes the native window of a control that lost it anew (the plug-in
  // editor's), with its stored caption, position and size (at least 16 x 16, rounded up to
  // the GUI root's size step), as MakeWindow sets the flags; the window starts hidden. False
  // (nothing done) when it has a native window.
  char RestoreSystemWindow(char option, char viewOnly);
  // [main-thread] The window of any control of owner's window becomes the window that opened
  // this one (null: none); it lists this window among its owned windows only when the GUI
  // root knows it as a window. The window takes its owner's style and the window system
  // hears of the new parent.
  void SetParentWindow(MControl* owner);
  // [main-thread] Puts a window's view into a host's view (null: takes it out): parentView is
  // what the host gave (an X window id on Linux), handed to the window system as the parent;
  // the second handle goes along unread. The window is embedded (flag 70) exactly while
  // parentView is not null. Nothing for other controls.
  void SetSystemParent(void* parentView, void* second);
  // Whether the window may be minimised: not when it hangs in a host's view, nor when it is
  // modal over an owner that may not.
  char IsMinimizable() const;
  // Makes the native window of this window (size at least 16 by 16, each side rounded up
  // to a multiple of the GUI root's integer DPI factor above 1) through the window system
  // and lists the window with the GUI root; sets flag 7, and flag 70 when embedded.
  void CreateSystemWindow(const MStringT<60>& caption, char, const MVector2DT<int>& position,
                          const MVector2DT<int>& size, MControl* parentWindow, char embedded);
  // Only with a native window (flag 7): clears flag 7, leaves the GUI root's list and the
  // owner's owned windows, and has the window system destroy the native window. Calling it
  // again does nothing.
  void DestroySystemWindow();
  // Makes owner (a window, or null) the window that opened this one; the owner closes
  // this window when it closes and sets it free when it is destroyed.
  void SetOwnerWindow(MControl* owner);
  MControl* GetOwnerWindow() const { return m_OwnerWindow; }
  // Whether the window's native window exists and the window system shows it.
  bool IsWindowVisible() const;
  // [main-thread] Shows a window (a top-level control gets its native window first when it
  // has none; nothing for other controls): sets flags 3 and 74, takes the native position,
  // initialises the window, gives the focus to the first focusable control when none has
  // it, shows the native window and the owned windows that were shown (flag 74) and
  // activates the window.
  void Show();
  // Brings the window to the front: the owner is told it lost the activation, the pointer
  // leaves both; while a modal window of the owner chain is open that one comes to the
  // front instead. Nothing without a native window.
  void Activate();
  // [main-thread] Hides a window (nothing for other controls): ends its modal state, saves
  // its state file (a window root with "autosavestate", unless it saves only when accepted
  // and was not), hides the owned windows (their flag 74 stays, so they return with this
  // one), releases the pointer capture, hides the native window and clears flag 3 with
  // NotifyHide.
  virtual void Hide();
  // Queues OnClose on the global event queue.
  virtual void ExecuteOnClose();
  // [main-thread] Shows the window modally without a loop of its own: it runs modally
  // (flags 10 and 71) with the modal result "none"; EndModal and Close close it.
  virtual void ShowModal();
  // [main-thread] Shows the window and runs the window system's modal loop until EndModal;
  // then the window hides (flags 10 and 74 cleared) and its owner, with the modal result
  // "none", is activated. Returns the modal result; "cancel" at once for a control without
  // a native window. The module's current modal window is none during the loop.
  virtual MModalValue::Enum DoModal();
  // [main-thread] Ends the window's modal loop through the window system (the first value
  // of a loop stays the result); a window without a loop (ShowModal) takes value as its
  // modal result and closes (CloseWindow). Nothing without a native window.
  void EndModal(MModalValue::Enum value);
  // The first visible modal window among the windows opened over this one, searched depth
  // first through windows that are not modal themselves; null when none runs.
  MControl* GetModalChild() const;
  // The topmost modal window over this one's chain: the module's current modal window when
  // it has one; else from the first modal window up the owner chain (or the last owner),
  // down its modal children as far as they go; null when that window has no modal child.
  MControl* GetTopLevelModalChild() const;
  // Closes the owned windows, then this one: a modal window ends with cancel (2), a
  // window shown by ShowModal hides, any other window runs CloseWindow. A modal control
  // without a native window does nothing.
  void Close();
  // Closes the owned windows (deepest first), then, when visible: hides the window,
  // clears flag 74, activates the owner, ends the application's loop when the GUI root
  // asks for it and no window is visible any more, and queues OnClose. Closing does not
  // delete: the owner of a window deletes it.
  void CloseWindow();
  // Moves the window's native window so that its top-left corner is at position (screen
  // pixels) and stores the position; without a native window it only stores it.
  void SetWindowPosition(const MVector2DT<int>& position);
  // [main-thread] The window takes rect's top-left as its position and its size through
  // AcceptResize, then pushes both to the native window.
  void SetWindowPositionAndSize(const MRectT<int>& rect);
  // [main-thread] Moves the native window of this window to point (screen pixels), moved
  // left and up as far as needed to end at the right and bottom edges of the screen that
  // holds point, and then right and down to start inside it. The stored position stays.
  void SetMenuPosition(const MVector2DT<int>& point);
  // [main-thread] Places this window over target: horizontally centred on it, its top at the
  // target's top, or with below at the target's bottom (its collapsed height while
  // collapsed), moved fully onto the screen of the target's window. The minimal size is
  // detected first; the window keeps at least its minimal size.
  void PlaceWindowOverControl(MControl& target, char below);

  // ---- Data model (declaration order is the model's) ----------------------------------
  MControlFlags m_Flags;  // MControlFlags::Defaults
  int32_t m_SortIndex = 0;
  // Sixteen slots of objects other code attaches to the control (kind 2 slots are owned).
  MTagSet<16> m_Tags;
  MStringT<60> m_ID;
  MWindowsModule* m_Module = nullptr;  // borrowed: the parent's
  MStyle* m_Style = nullptr;           // borrowed; only a window's slot is consulted
  MRenderer* m_Renderer = nullptr;     // owned: a window's renderer
  MPointerList<MControl> m_SubControls;  // owned by the tree: the destructor deletes them
  MControl* m_Window = nullptr;
  MPointerList<MControl> m_DefaultButtons;
  MControl* m_Parent = nullptr;
  MControl* m_ChainNext = nullptr;
  MControl* m_ChainPrevious = nullptr;
  MVector2DT<int> m_Position;
  MVector2DT<int> m_Size;
  MVector2DT<int> m_MinimalSize;
  MVector2DT<int> m_MaximalClientSize{2147483647, 2147483647};  // style units; max: no bound
  MVector2DT<int> m_MinimalClientSize;                          // style units; 0: none
  MVector2DT<int> m_CollapsedSize;
  MVector2DT<int> m_ScrollOffset;
  MVector2DT<int> m_WindowPosition;
  MRectT<int> m_BorderRect;
  MRectT<int> m_ClientRect;        // the area left for sub-controls after frame, caption and layouts
  MRectT<int> m_ClientLayoutRect;  // the layout area: the client rectangle before the layouts
  MRectT<int> m_VisibleRect;       // the part the ancestors leave visible (control coordinates)
  float m_PlasticRatio = 1.0f;
  MTypeStorage<char, char> m_Collapsed{char(0)};
  std::atomic<int32_t> m_PositionUpdateGuard{0};
  MControl* m_CollapseGroupNext = nullptr;  // the ring of controls that collapse together
  uint8_t m_CollapsedChanged = 0;            // set by SetCollapsed when it shares or assigns
  char m_OwnCollapsed = 0;                   // the own collapsed byte while another is shared
  // The grid's spans (columns, rows); the other layouts read the same 32 bits as one
  // spacing (GetLayoutSpacing).
  MVector2DT<int16_t> m_LayoutSpan;
  MVector2DT<int32_t> m_LayoutRatio{100, 100};
  MVector2DT<int32_t> m_LayoutBorder;
  MVector2DT<int32_t> m_EffectiveLayoutBorder;
  MControl* m_ClientLayoutControl = nullptr;
  MList<MLayout> m_Layouts;  // owned, run in order
  MLayout* m_PlacingLayout = nullptr;  // borrowed: the parent's layout that places the control
  MAlignment::Set m_LayoutPlacement = 1;
  // A side-by-side layout lets the first control of its list take everything from its
  // near edge to where the controls after it ended (the caption panels' text).
  bool m_FillTheRest = false;
  MRectT<int> m_RepaintRect;
  MRectT<int> m_PaintingRect;
  uint8_t m_RepaintState[2] = {0, 0};
  MRectT<int> m_InvalidRect;
  uint8_t m_InvalidationState = 0;  // on a window: non-zero while a repaint is pending
  MStringT<60> m_Caption;
  MContent* m_CaptionContent = nullptr;  // owned
  MCaptionType::Enum m_CaptionType = MCaptionType::None;
  MControlType::Enum m_ControlType = MControlType::Control;
  MStdFont::Enum m_ControlFont = MStdFont::Normal;
  uint8_t m_CaptionButtonsShown = 0x1F;  // 1 close, 2 maximize, 4 minimize, 8 help, 0x10 collapse
  MColor m_Colorize = MColor::FromWord(0x808080);
  MList<MCaptionButton> m_CaptionButtons;  // owned
  MStringT<60> m_HelpText;
  // Mouse events: left, right and middle button released; left button pressed; left,
  // right and middle double click.
  MEvent<MOnClickParams> m_OnLeftUp;
  MEvent<MOnClickParams> m_OnRightUp;
  MEvent<MOnClickParams> m_OnMiddleUp;
  MEvent<MOnClickParams> m_OnLeftDown;
  MEvent<MOnClickParams> m_OnLeftDoubleClick;
  MEvent<MOnClickParams> m_OnRightDoubleClick;
  MEvent<MOnClickParams> m_OnMiddleDoubleClick;
  // Raised on every change the user makes.
  MEvent<MOnNotifyParams> m_OnChange;
  // The state-restored notification: value-holding controls raise it at once after their
  // LoadState and SetDefaultState put their value back.
  MEvent<MOnNotifyParams> m_OnNotify;
  MEvent<MOnNotifyParams> m_OnClose;
  MEvent<MOnNotifyParams> m_OnDestroy;
  // Every system event the control receives; parameters listen here for the touches that
  // start and end automation gestures.
  MEvent<MOnSystemEventParams> m_OnSystemEvent;
  MEvent<MOnKeyboardShortcutParams, MKeyboardShortcut> m_OnKeyboardShortcut;
  MControl* m_FocusedControl = nullptr;  // in a window: the control with the keyboard focus
  MControl* m_FocusPathChild = nullptr;  // the sub-control on the path to the focused control
  MControl* m_LabelControl = nullptr;    // the label made for this control
  MControl* m_HoverChild = nullptr;      // the sub-control under the pointer
  MControl* m_CaptureChild = nullptr;    // the sub-control on the path to the capturing one
  MModalValue::Enum m_ModalResult = MModalValue::None;
  MControl* m_OwnerWindow = nullptr;     // borrowed: the window that opened this one
  MPointerList<MControl> m_OwnedWindows;  // borrowed: windows opened over this one
  int8_t m_ResizingBorderSize = 24;  // pixels
  MSet<char> m_ResizeMode;
  int32_t m_ResizeTracking[4] = {0, 0, 0, 0};

 private:
  // Shows the window running modally with the modal result "none", with or without a loop
  // of its own (flag 71); a window that cancels when clicked outside (flag 6) is shown
  // without that flag and gets it back once shown.
  void ShowRunningModally(bool withoutLoop);
  // The identifier of the label made for control.
  static MStringT<60> MakeLabelID(const MControl& control);
  // Puts label (layout ratio 0, 0) and then control into layout and links them.
  static void PlaceLabelAndControl(MLayout& layout, MControl& label, MControl& control);
  // The label of the control is being destroyed: the control forgets it.
  void OnLabelDestroyed(MOnNotifyParams& params);
  // The window forgets its focus; this control its scroll offset, chain links, focus,
  // hover and capture, and its default buttons.
  void ResetInteractionState();
  // Leaves the placing layout and stops being the parent's client-layout control.
  void LeaveLayout();
  // Releases the pointer capture of the top ancestor's native window.
  void ReleaseCaptureOfTopAncestor();
  // The window part of LoadState: maximised, or placed and fitted to its screen.
  void LoadWindowState(MXmlItem& item);
  // The index of child in the sub-controls, -1 when absent.
  int IndexOfSubControl(const MControl* child) const;
  // The style object serving the window, or the plain style when there is none.
  MStyle& GetWindowStyle() const;
  // The re-initialisation in an initialised window (see Initialize); nothing before.
  void ApplyReInitializationRule();
  // Runs InitializeControl and marks the control initialised for the style.
  void InitializeSelf();
  // One pass of FirstInitialize up to the style test; true when the window's style changed
  // during it.
  bool RunFirstInitializeSteps();
  // Whether a keyboard shortcut of the phase matches the key event; with queue the
  // shortcut event is queued for it (mouse buttons of the held set ignored).
  int MatchKeyboardShortcut(const MSystemEventParams& params, MKeyboardShortcut::Phase phase, bool queue);
  // The style's chance at the event before the tree.
  int StyleEvent(const MSystemEventParams& params);
  // Runs the system-event handlers on a copy of the event; true when one consumed it.
  bool SystemEventConsumed(const MSystemEventParams& params);
  // Whether position (window coordinates) lies in the control's hit rectangle.
  bool HitContains(const MVector2DT<int>& position) const;
  // Shows a standard cursor through the window style for this control.
  void ShowCursor(int cursor);
  // Focus to the first focusable control along the chain (forwards or back), else this.
  void FocusAlongChain(bool forwards);

  bool m_Checked = false;
  bool m_FirstInitializeRunning = false;
  int m_InitializeCount = 0;
  int m_ActualiseCount = 0;
  std::atomic<int> m_InvalidateCount{0};
  // An Invalidate of another thread waits in the root's queue (one entry however many ask).
  std::atomic<bool> m_InvalidateQueued{false};

 public:
  // ---- Layout results (set by InitializeControl and ExecuteLayout) ---------------------
  // Where press and click events count (relative to the control; within the client area).
  MRectT<int> m_ActiveRect;
  // The part of the control that can be seen through its parents (relative to the control);
  // every hit test uses it.
  MRectT<int> m_HitRect;
  // The control's top-left in its window's coordinates; (0, 0) for a window.
  MVector2DT<int> m_TotalPosition;
  // A help root: the window's help lists the control's sub-controls in its place.
  bool m_HelpRoot = false;
  // The control offers help (set by default; a help text sets it again).
  bool m_ShowHelp = true;
  // The control's help is listed in its parent's help window.
  bool m_ListInParentHelp = false;
};

// Controls with nothing of their own, named for their role: a window, a container, a
// container that only displays, a container the style paints as an editor, and a
// container of controls. They build and destroy as MControl; the display and editor
// containers differ only in their control type ("display", "editor").
class MWindow : public MControl {
 public:
  using MControl::MControl;
};
class MContainer : public MControl {
 public:
  using MControl::MControl;
};
class MDisplayContainer : public MControl {
 public:
  MDisplayContainer(MControl& parent, const MStringT<60>& id) : MControl(parent, id) {
    m_ControlType = MControlType::Display;
  }
};
class MEditorContainer : public MControl {
 public:
  MEditorContainer(MControl& parent, const MStringT<60>& id) : MControl(parent, id) {
    m_ControlType = MControlType::Editor;
  }
};
class MControlContainer : public MControl {
 public:
  using MControl::MControl;
};

// A list of borrowed controls.
class MControlList : public MPointerList<MControl> {
 public:
  // SetEnabled on every control of the list, in order.
  void SetEnabled(char enabled) {
    for (int i = 0; i < GetCount(); ++i) (*this)[i]->SetEnabled(enabled);
  }
};
