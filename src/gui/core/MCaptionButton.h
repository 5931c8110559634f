#pragma once
// MCaptionButton: the description of a button a control asks its style to show in its
// caption (AddUserCaptionButton). It is not a control: the style builds a button control
// from it whenever it lays the caption out, copies the contents, switch state, sizes and
// colour into it, marks the control with the description (tag kControlTag) and reports its
// clicks to the owner's OnCaptionButtonClickHandler, which raises the description's OnClick.
// The control owns its caption buttons and deletes them with itself.
//
// The button control shares the description's switch state, so the state survives every
// rebuild of the caption; a state that refers to an outside char switches that char.
//
// MCaptionButtonEnable: the ready-made switch "Enable" that enables or disables a target
// control, or only the target's sub-controls (contentsOnly).
//
// Threads: [main-thread].
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/core/MContent.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "params/MTypeStorage.h"

class MControl;
class MDocumentationContext;
class MXmlItem;

class MCaptionButton : public MEventTarget {
 public:
  // The tag under which a caption-button control carries its description ("CCBI").
  static constexpr int32_t kControlTag = 0x49424343;

  // The bits of m_Flags.
  enum Flags : uint16_t {
    kVisible = 0x0001,
    kEnabled = 0x0002,
    kStateToControl = 0x0004,      // passed on to the button control's state
    kNoBackground = 0x0008,
    kEnabledWithOwner = 0x0010,    // enabled only while the owner's sub-controls are (flag 65)
    kSwitchable = 0x0020,
    kStyleUse = 0x0040,
    kDocumented = 0x0080,
    kKeepsSizing = 0x0100,         // the button control keeps its own sizing flags
    kControlFlag40 = 0x0200,       // passed on to the button control's flag 40
    kShowSwitchedContent = 0x1000, // m_SwitchedContent while switched on
    kUseAdaptiveContent = 0x2000,
    kFullOpacity = 0x4000,
    kDefaults = 0x01D3,
  };

  // switchable sets kSwitchable; state is copied by the rules of MTypeStorage (an outside
  // char stays shared).
  MCaptionButton(const MStringT<60>& id, const MContent& content, char switchable, MTypeStorage<char, char> state);
  ~MCaptionButton() override = default;
  // Shares the four contents, copies both states by the rules of MTypeStorage (an own
  // value becomes the copy's own, an outside char stays shared), the texts, the plain tags
  // (an owned tag object stays with other), sizes, flags, order and colour. The copy has
  // no owner and no button control yet, and its events have no handlers. The copy of a
  // subclass is a plain MCaptionButton.
  MCaptionButton(const MCaptionButton& other);
  MCaptionButton& operator=(const MCaptionButton&) = delete;

  // Called when the state is to take effect on what the button controls; nothing here.
  virtual void InitializeControl() {}

  bool IsSwitched() const { return m_SwitchState.Get() != 0; }

  // A switchable button writes its switch state (1 or 0) into item under its identifier
  // and returns true; others write nothing and return false.
  bool SaveState(MXmlItem& item) const;
  // A switchable button takes its switch state from item (as a 32-bit integer); without
  // the attribute it keeps its state.
  void LoadState(MXmlItem& item);

  MContent m_Content;
  MContent m_SwitchedContent;
  MContent m_SecondaryContent;
  MContent m_AdaptiveContent;
  MTypeStorage<char, char> m_SwitchState;
  MTypeStorage<char, char> m_SecondState{char(0)};
  // Names the button's attribute in the saved window state and its documentation entry.
  MStringT<60> m_ID;
  MStringT<60> m_HelpText;
  MTagSet<8> m_Tags;
  MControl* m_Owner = nullptr;          // borrowed: set by AddUserCaptionButton
  MControl* m_ButtonControl = nullptr;  // borrowed: the control the style made for the button
  MEvent<MOnItemParams<MCaptionButton*>> m_OnClick;
  MEvent<MOnSystemEventParams> m_OnSystemEvent;
  MEvent<MOnItemParams<MDocumentationContext*>> m_OnDocumentation;
  int32_t m_MinimalClientWidth = 0;             // style units
  int32_t m_MaximalClientWidth = 2147483647;    // style units; the maximum: no bound
  uint16_t m_Flags = kDefaults;
  uint8_t m_Order = 0;                          // sort key among the owner's caption buttons
  MColor m_Colorize{128, 128, 128, 0};          // alpha 0: the owner's colorize is taken
  int32_t m_LayoutRatio = 0;
};

class MCaptionButtonEnable : public MCaptionButton {
 public:
  // A switch named "Enable" (order 10, full opacity, enabled whatever the owner's
  // sub-controls) that applies state to target at once and after each click.
  MCaptionButtonEnable(MTypeStorage<char, char> state, MControl* target, char contentsOnly, const MContent& content);

  // Applies the switch state: with contentsOnly to the target's flag 65 (its sub-controls),
  // else through the target's SetEnabled. Nothing without a target.
  void InitializeControl() override;
  // A click: the state applies, then the target initialises itself again.
  void OnClickHandler(MOnItemParams<MCaptionButton*>& params);

  MControl* m_Target = nullptr;  // borrowed
  char m_ContentsOnly = 0;
};
