#pragma once
// MTexturedStyle: the skinned style. What exists of it so far is its configuration, the
// copies it makes for screens of other DPI factors and the caption instance; until its
// painters exist it paints and measures as the plain style.
//
// The configuration is an XML item of attributes ("Style", "Resize", "SetDefaultColors",
// the colours) and child items, as the style settings file holds it; the style keeps a copy
// of the last one it was given. The key "Style" names the style pack; the other keys are
// the base style's, carried key by key into the pack's definition (MBaseStyle). Two
// configurations are the same when their "Style" names match (case ignored) and, for a
// style with a pack, the base style finds its keys the same; a style without a pack yet
// compares the kept copy whole: the same attributes with the same texts (in any order) and
// the same children, in order, recursively (names of the items themselves do not count).
// A style given a style pack (SetResourceLibrary) takes the pack definition's attributes
// and children (the index "resources" apart) over its kept configuration when initialised.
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
#include <vector>

#include "gui/MControl.h"
#include "styles/MBaseStyle.h"
#include "styles/MPlainStyle.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"

class MButton;
class MCaptionButton;
class MResourceLibrary;

class MTexturedStyle : public MPlainStyleOperations<MBaseStyle> {
 public:
  MTexturedStyle() = default;
  // Deletes the copies made for other DPI factors (which only borrowed a handed-in pack).
  ~MTexturedStyle() override;
  MTexturedStyle(const MTexturedStyle&) = delete;
  MTexturedStyle& operator=(const MTexturedStyle&) = delete;

  MStyleInfo GetInfo() override;
  // A new textured style in its constructor state (owned by the caller): nothing of this
  // one is copied; whoever duplicates carries the configuration over (SaveConfiguration,
  // LoadConfiguration, Initialize).
  MStyle* Duplicate() override;
  // The style that paints window at the DPI factor of its screen: this one for its own
  // factor, else the copy made for that factor, built on first demand. A copy is this
  // style's pack (borrowed when it was handed in, else read anew from the configuration)
  // initialised with "Resize" scaled by the target factor over the system's; the setting is
  // always put back. When a copy cannot be built, this style serves the window.
  MStyle* GetStyleForWindow(MControl& window) override;
  // The DPI factor this object was built for: the system's at Initialize, the target's for
  // a copy.
  double GetDPIFactor() const { return m_DPIFactor; }
  int GetDPICopyCount() const { return static_cast<int>(m_DPICopies.size()); }
  // A new pack makes the copies of the old one go first.
  void Load(MStream& stream) override;
  void SetResourceLibrary(MResourceLibrary& library) override;
  // Keeps a copy of configuration and its "Style"; with a pack, the base style's keys go
  // into the pack's definition.
  void LoadConfiguration(MXmlItem& configuration) override;
  // With a pack: the base style's keys and "Style". Without: the kept configuration's
  // attributes and copies of its children.
  void SaveConfiguration(MXmlItem& configuration) override;
  bool IsSameConfiguration(MXmlItem& configuration) override;
  // With a pack: the base style's settings (MBaseStyle::InitializeSettings: the style still
  // paints and measures plainly, so it loads no fonts or pictures), then the pack's
  // definition taken over the kept configuration, once per pack (later calls keep what the configuration
  // became). Without one the style only remembers the module.
  void Initialize(MWindowsModule& module) override;
  const MXmlItem& GetConfiguration() const { return m_Configuration; }
  const MStringT<60>& GetStyleName() const { return m_StyleName; }

  bool IsInverted(MControl&, MControlState::Set) override { return false; }
  int GetCaptionHeight(MControlType::Enum, MCaptionType::Enum, char) override { return 0; }
  MVector2DT<int> GetBorderSize(MControlType::Enum, char) override { return {}; }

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
  MControl* GetCaptionButtonControl(MControl& control, MCaptionButton& button) override;

 private:
  MXmlItem m_Configuration;
  MStringT<60> m_StyleName;  // the configuration's "Style"
  double m_DPIFactor = 1.0;
  std::vector<MTexturedStyle*> m_DPICopies;  // owned
  void DeleteDPICopies();
  const MResourceLibrary* m_PackTaken = nullptr;  // the pack whose definition was taken
};
