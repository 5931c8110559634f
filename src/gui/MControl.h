#pragma once
// MControl: a node of the GUI control tree. A control has a parent (borrowed) and owns its
// children, which it deletes with itself; a child deleted on its own leaves its parent's
// list. What is here so far is what parameters and their editors meet of a control: name,
// caption, help message and width; enabled, visible and check states; the events through
// which it reports changes and touches; the initialisation that fills it from its model;
// the refresh it runs when its value changed elsewhere; the mark that it takes dropped
// files; the tag set in which other code attaches objects to it (the parameter it edits,
// under "PARA"); and the request to repaint it. Painting and input come with the window
// system, which extends this class.
//
// Threads: [main-thread] throughout; parameters reach controls only through their deferred
// actualise event, which the global event queue runs on the main thread.
#include <cstdint>
#include <vector>

#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"

// How the editor a parameter creates for itself is placed in the parameter list; the
// editors add their kinds.
struct MParameterControlType {
  enum Enum : int {
    kOwnCaption = 0,  // the editor shows the name itself: no separate label
    kLabelled = 1,    // a label with the name next to the editor
    kFileSelector = 3,  // a file selector: the label above it, the selector across the list
  };
};

class MControl : public MEventTarget {
 public:
  // The tag of the slot that holds the parameter a control edits: "PARA" read as a
  // little-endian 32-bit code.
  static constexpr int32_t kParameterTag = 'P' | ('A' << 8) | ('R' << 16) | ('A' << 24);

  // Control flags, from the lowest bit.
  enum ControlFlag : uint32_t {
    // The control or one of its descendants takes files dropped on it (AcceptFiles); the
    // window system only offers drops to windows whose top-level control carries it.
    DetectAcceptFiles = 0x1,
  };

  // A control outside any tree (a top-level control, or one a test builds alone).
  MControl() = default;
  // A child of parent (may be null), which then owns it; appended after its siblings.
  MControl(MControl* parent, const MStringT<60>& name);
  // Deletes the children, then leaves the parent's list.
  ~MControl() override;
  MControl(const MControl&) = delete;
  MControl& operator=(const MControl&) = delete;

  // ---- Tree ----------------------------------------------------------------------------------
  // Borrowed; null for a top-level control.
  MControl* GetParent() const { return m_Parent; }
  // The root of the tree this control is in (itself when it has no parent).
  MControl* GetTopLevel();
  int GetChildCount() const { return static_cast<int>(m_Children.size()); }
  // Borrowed; index 0 .. GetChildCount() - 1.
  MControl* GetChild(int index) const { return m_Children[static_cast<size_t>(index)]; }
  // The first descendant (depth first, this control excluded) with the name; null when none.
  MControl* FindChild(const MStringT<60>& name) const;
  // Moves a child before all its siblings; nothing happens for a control that is not a child.
  void MoveChildToFront(MControl* child);

  // ---- Presentation ------------------------------------------------------------------------
  const MStringT<60>& GetName() const { return m_Name; }
  void SetName(const MStringT<60>& name) { m_Name = name; }
  // [main-thread] The text a control shows as its own label (check boxes, buttons, edits
  // with a caption).
  void SetCaption(const MStringT<60>& caption) {
    m_Caption = caption;
    Invalidate();
  }
  const MStringT<60>& GetCaption() const { return m_Caption; }
  // [main-thread] The help text shown while the mouse rests on the control.
  void SetHelpMessage(const MStringT<60>& help) { m_HelpMessage = help; }
  const MStringT<60>& GetHelpMessage() const { return m_HelpMessage; }
  // Width in points; 0 lets the layout decide.
  void SetWidth(int32_t width) { m_Width = width; }
  int32_t GetWidth() const { return m_Width; }
  // [main-thread] The child that fills the room the layouts leave (borrowed; null: none).
  void SetClientLayout(MControl* client) { m_ClientLayout = client; }
  MControl* GetClientLayout() const { return m_ClientLayout; }
  void SetControlFlag(uint32_t flag, bool on) { m_ControlFlags = on ? (m_ControlFlags | flag) : (m_ControlFlags & ~flag); }
  bool HasControlFlag(uint32_t flag) const { return (m_ControlFlags & flag) != 0; }
  // [main-thread] Marks this control and every ancestor up to the top level as taking
  // dropped files.
  void MarkAcceptFiles();

  // ---- State -------------------------------------------------------------------------------

  // [main-thread] Changes the enabled state.
  void SetEnabled(char enabled) { m_Enabled = enabled != 0; }
  bool IsEnabled() const { return m_Enabled; }
  // [main-thread] Changes the visibility; true when it changed.
  bool SetVisible(char visible) {
    const bool changed = m_Visible != (visible != 0);
    m_Visible = visible != 0;
    return changed;
  }
  bool IsVisible() const { return m_Visible; }
  // [main-thread] The check mark of controls that show one (check boxes, groups with a
  // switch); others keep it without showing it.
  virtual void SetCheck(char checked) {
    if (m_Checked != (checked != 0)) Invalidate();
    m_Checked = checked != 0;
  }
  virtual bool GetCheck() const { return m_Checked; }

  // [main-thread] Fills the control from its model: the children first, then the control
  // itself (InitializeControl); it then draws anew.
  void Initialize();
  // What a control reads from its model; the base initialises nothing of its own.
  virtual void InitializeControl() {}
  // How often the control was initialised (what tests and the window system read).
  int GetInitializeCount() const { return m_InitializeCount; }

  // [main-thread] Announces a change of the user: the change event runs later, from the
  // global event queue; a control's changes pending there run once.
  void ExecuteOnChange();
  // [main-thread] Announces a change of the user at once.
  void ExecuteOnChangeImmediately();
  // [main-thread] Files dropped on the control (paths, UTF-8 already decoded); the window
  // system offers them only to controls marked DetectAcceptFiles. The base takes none.
  // Returns 0 (the drop is finished, whatever was taken).
  virtual int AcceptFiles(MStringList& files) {
    (void)files;
    return 0;
  }

  // [main-thread] The refresh after the value shown changed elsewhere: the control draws
  // anew on the next paint.
  void OnPerformActualise(MOnNotifyParams&) { ++m_ActualiseCount; }
  int GetActualiseCount() const { return m_ActualiseCount; }

  // [main-thread] Marks the whole control for repainting; the window system repaints marked
  // controls on its next paint and overrides this to post the request to the system window.
  virtual void Invalidate() { ++m_InvalidateCount; }
  // The number of Invalidate calls so far (what tests and the headless back end read).
  int GetInvalidateCount() const { return m_InvalidateCount; }

  // Raised on every change the user makes.
  MEvent<MOnNotifyParams> m_OnChange;
  // Raised when the user starts and ends touching the control (gestures).
  MEvent<MOnSystemEventParams> m_OnTouch;
  // Sixteen slots of objects other code attaches to the control.
  MTagSet<16> m_Tags;

 private:
  MControl* m_Parent = nullptr;
  std::vector<MControl*> m_Children;
  MStringT<60> m_Name;
  MStringT<60> m_Caption;
  MStringT<60> m_HelpMessage;
  int32_t m_Width = 0;
  MControl* m_ClientLayout = nullptr;
  uint32_t m_ControlFlags = 0;
  int m_InitializeCount = 0;
  bool m_Checked = false;
  bool m_Enabled = true;
  bool m_Visible = true;
  int m_ActualiseCount = 0;
  int m_InvalidateCount = 0;
};
