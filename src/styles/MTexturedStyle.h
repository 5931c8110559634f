#pragma once
// MTexturedStyle: the skinned style. What exists of it so far is its configuration and the
// caption instance.
//
// The configuration is an XML item of attributes ("Style", "Resize", "SetDefaultColors",
// the colours) and child items, as the style settings file holds it. Two configurations
// are the same when they have the same attributes with the same texts (in any order) and
// the same children, in order, recursively; names of the items themselves do not count.
// A style given a style pack (SetResourceLibrary) takes the pack definition's attributes
// and children (the index "resources" apart) over its configuration when initialised.
//
// The caption instance: the button controls a style builds in a control's caption for the
// control's user caption buttons and the standard buttons.
//
// ControlCaptionInstance builds, in a caption panel below the control, one button control per
// MCaptionButton of the control, sorted by their order (equal orders keep the order they
// were added in). Each control shows the description's contents, shares its switch states,
// takes its sizes, layout ratio, colour and flags, carries the description in its tag set
// (MCaptionButton::kControlTag), reports each click (its change notification) to the
// owner's OnCaptionButtonClickHandler and passes its system events on to the description's
// OnSystemEvent. The standard buttons follow (AddStandardButtons); a right click on the
// panel goes to the control's OnControlCaptionRHandler.
//
// Threads: [main-thread].
#include "gui/MControl.h"
#include "gui/MStyle.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"

class MButton;
class MCaptionButton;
class MResourceLibrary;

class MTexturedStyle : public MStyle {
 public:
  MTexturedStyle() = default;
  // A new textured style with a copy of the configuration.
  MStyle* Duplicate() override;
  // Replaces the configuration by a copy of configuration's attributes and children.
  void LoadConfiguration(MXmlItem& configuration) override;
  // Sets the configuration's attributes on configuration and appends copies of its children.
  void SaveConfiguration(MXmlItem& configuration) override;
  bool IsSameConfiguration(MXmlItem& configuration) override;
  // Takes the style pack's definition over the configuration, once per pack (later calls
  // keep what the configuration became).
  void Initialize(MWindowsModule& module) override;
  const MXmlItem& GetConfiguration() const { return m_Configuration; }

  class ControlCaptionInstance : public MEventTarget {
   public:
    // The panel a style makes for a control's caption: a caption part (flag 38) that is not
    // documented as a section of its own.
    class MCaptionPanel : public MControl {
     public:
      MCaptionPanel(MControl& parent, const MStringT<60>& id);
    };

    // Builds the caption panel below control and the button controls in it, then Update.
    explicit ControlCaptionInstance(MControl& control);
    // Deletes the panel with the button controls (unless the control took them with it); the
    // descriptions forget their controls.
    ~ControlCaptionInstance() override;

    // Brings the button controls up to their descriptions: visible and enabled (a button
    // enabled with its owner only while the owner's sub-controls are), documented by the
    // parent as the documented bit says.
    void Update();
    // Borrowed; null once the control destroyed it.
    MCaptionPanel* GetPanel() const { return m_Panel; }

   private:
    void OnPanelDestroyed(MOnNotifyParams& params);
    // The standard buttons after the user's, as the control's caption-button bits show
    // them: "Collapse" for a collapsable control; "Minimize", "Maximize" and "Close" for a
    // window with a native window of its own, reporting to the window root.
    void AddStandardButtons();
    // A right click on the panel goes to the control's caption handler.
    void OnPanelRightUp(MOnClickParams& params);

    MControl& m_Control;
    MCaptionPanel* m_Panel = nullptr;
  };

  // The control that shows button in control's caption; null when there is none.
  static MControl* GetCaptionButtonControl(MControl& control, MCaptionButton& button);

 private:
  MXmlItem m_Configuration;
  const MResourceLibrary* m_PackTaken = nullptr;  // the pack whose definition was taken
};
