#pragma once
// MAudioPlugin::MCustomEditor: the plug-in window of a product whose editor is a skin: a
// background picture and one control for every "control" element of the product
// definition, placed in the pixels of the largest background picture (the base image) and
// scaled with the editor.
//
// Load reads the skin: the GUI variant the global configuration names, the background
// picture and its size variants, the editor keys, one control per element (through the
// element types registered with RegisterElementType), their sort order and the editor's
// first size. InitializeControl turns the editor's size into one scale for every control;
// Paint draws the background, stretching the picture's bottom rows (or a colour) into an
// editor taller than the picture.
//
// Threads: [main-thread], like every control. Load stores nothing the audio thread reads
// outside the custom data's lock.
#include <vector>

#include "graphics/MBitmapRepository.h"
#include "graphics/MColor.h"
#include "kernel/MEvent.h"
#include "plugin/MPluginWindow.h"

class MCustomControlWithFollow;
class MCustomSwitch;
class MMenu;
class MXmlItem;

class MAudioPlugin::MCustomEditor : public MAudioPlugin::MPluginWindow {
 public:
  // An integer kept in a control's tag set (a trigger switch's macro control index).
  struct MTaggedInteger : MTaggedObject {
    explicit MTaggedInteger(int32_t value) : m_Value(value) {}
    int32_t m_Value;
  };

  // Where a placed control goes, in base-image pixels (right and bottom inclusive).
  struct MPlacement {
    MControl* m_Control = nullptr;  // borrowed: a control of the editor's tree
    double* m_Scale = nullptr;      // borrowed: the control's own x and y scale; null: none
    MRectT<int> m_Rect;
  };

  // One "control" element on its way to a control. The loader fills the first three; the
  // element type's factory makes the control (a child of the editor, whose tree owns it)
  // and fills the rest.
  struct MElement {
    MStringT<60> m_Type;
    MStringT<60> m_Target;
    MVector2DT<int> m_Position;
    MControl* m_Control = nullptr;
    double* m_Scale = nullptr;  // borrowed: the control's two scale doubles; null: none
    // The size taken when the element has no "size".
    MVector2DT<int> m_NaturalSize;
    // Borrowed: the macro control the control shows; null when none.
    MMultiParameter* m_MultiParameter = nullptr;
  };
  // Makes the control of one element below editor; false when the element makes none (it
  // is then skipped). The element's errors are thrown as MException.
  using ElementFactory = bool (*)(MCustomEditor& editor, MXmlItem& item, MElement& element);
  // [main-thread] Registers the factory of an element type (names compare ignoring case
  // and diacritics), replacing one of the same name; a null factory removes the type. A
  // registered type takes its elements whole: the factory makes and binds the control,
  // whatever the target, and the editor adds only "static" and "sortindex".
  //
  // Every other element follows the editor's own rules (Load): a numeric target (1-based,
  // digits and "-") binds a macro control and the type chooses the control: none for a
  // knob, "switch", "slider", "xypad" (its "target2" the vertical macro control; the two
  // become each other's XY partner, a link that every element bound to a macro control
  // first clears), "menu" (the macro control's step list), "units", "order" (its items and
  // "enableparams" from the macro controls), "image", "needle", "set", "meter" (a bar
  // meter over the macro control's up range, or its down range in the meter-down editor
  // modes, coloured by "color1" and "color2"; "size" required) or "text"; a "text"
  // without target is a label bound to nothing; any other target names a command and makes a
  // switch without value (skipped by an embedded editor). Types the editor does not know
  // are skipped. The switch of a macro control in mode Trigger is no editor of it: tag 0 holds the macro control's index
  // (an MTaggedInteger) and switching it on runs the macro control's switch handling.
  // "hideonbypass" makes the bound macro control hide its controls while bypassed. A "lock"
  // is a two-state switch over the lock flag of the first macro control of its target
  // list ("3,4,5"), which every listed macro control obeys.
  static void RegisterElementType(const MStringT<60>& type, ElementFactory factory);
  // Whether target names a macro control: only the characters 0 to 9 and "-" (an empty
  // target too).
  static bool IsMacroControlTarget(const MStringT<60>& target);
  // A skin number: an optional leading "-" and decimal digits, read up to the first other
  // character and kept within int; 0 without digits.
  static int ReadTargetNumber(const MStringT<60>& text);

  // [main-thread] The editor on parent named name for plugin (borrowed; it outlives the editor). An
  // embedded editor has no context menu and no GUI switching; the product passes 0.
  MCustomEditor(MControl& parent, const MStringT<60>& name, MAudioPlugin& plugin, char embedded);
  // The macro controls forget the controls this editor made for them.
  ~MCustomEditor() override;

  // [main-thread] Reads the skin of item, or of the plug-in's definition when item is null
  // (see the file comment). Throws MException "Main image is not available." when the
  // background picture is missing, and "Error loading control {target} of type {type}.
  // \n\nError: {message}" for the first element whose control fails; the controls made
  // before it stay. A Load started while one runs (for the same plug-in) does nothing.
  void Load(MXmlItem* item);

  // Resizable both ways, whatever the controls say.
  int DetectResizability() override { return 3; }
  // [main-thread] Records the editor's size as the plug-in's stored editor size, fixes the
  // size of a non-resizable editor at the editor scale, then places every control at the
  // scale editor width / base width.
  void InitializeControl() override;
  // Keeps the base image's aspect ratio: the height follows the width (the width follows
  // the height for a base image taller than wide).
  MVector2DT<int> ModifyResize(MVector2DT<int> size) override;
  // The resizing border in editor pixels: the skin's length as a signed 8-bit value at the
  // control scale; a negative length gives none.
  int GetCurrentResizingBorderSize() const override;
  // [main-thread] The background: opaque black without a picture; otherwise the picture
  // across the editor's width, the space below it the stretched bottom rows or the bottom
  // colour.
  void Paint(MDrawer& drawer) override;
  void DeInitializeStyle() override { MControl::DeInitializeStyle(); }

  // The base image's size; (0, 0) without a picture.
  MVector2DT<int> GetBaseSize() const;
  const std::vector<MPlacement>& GetPlacements() const { return m_Placements; }
  // Forgets every placement (the controls stay in the tree).
  void ClearPlacements() { m_Placements.clear(); }

  MAudioPlugin& m_Plugin;  // borrowed
  // The background picture's size variants, smallest first; the last is the base image.
  MBitmapSet m_Background;
  // Base-image rows at the picture's bottom stretched into a taller editor (0: none).
  int32_t m_BottomStretch = 0;
  // Kept for an embedded editor, which this product never makes.
  int32_t m_Height = 0;
  // Below the picture when nothing is stretched; alpha 0: nothing.
  MColor m_BottomColor;
  char m_Embedded = 0;
  char m_AllowEnlarging = 1;
  char m_AllowCentering = 1;
  // Fired by the skin's GUI switch.
  MEvent<MOnNotifyParams> m_OnSwitchGUI;
  // The deferred change of a title enable button's macro control: every macro control
  // refreshes its controls, then the plug-in initialises its editor.
  void OnUpdateGUIAllMultiParameters(MOnNotifyParams& params);

  // ---- Commands (MCustomEditorCommands.cpp) -----------------------------------------------
  // [main-thread] The handlers the skin's named targets bind to (see the loader), and the
  // editor's own right-click. OnRightClick builds the context menu: the "menu" children's
  // entries (oversampling choices, macro-control switches) and a separator, zoom, settings
  // to and from the clipboard, screenshot, web links, version, GPU acceleration, the sleep
  // entries when the plug-in can sleep, tablet mode; it shows it and carries out the choice.
  // An MException on the way is shown over the editor (empty caption).
  void OnRightClick(MOnClickParams& params);
  void OnAB(MOnClickParams& params);
  void OnCopyAB(MOnClickParams& params);
  void OnUndo(MOnClickParams& params);
  void OnRedo(MOnClickParams& params);
  void OnWWW(MOnClickParams& params);
  void OnWWWHelp(MOnClickParams& params);
  void OnEmail(MOnClickParams& params);
  // Random values for the main preset's macro controls; small steps with Command held.
  void OnRandom(MOnClickParams& params);
  // The previous or next preset of the identifier whose index tag 0 of the sender holds.
  void OnPresetPrev(MOnClickParams& params);
  void OnPresetNext(MOnClickParams& params);
  void OnPanic(MOnClickParams& params);
  // The oversampling value changed: the factor 2^index, then latency and set-up.
  void OnOversamplingChange(MOnNotifyParams& params);
  // Queues the switch to the next GUI variant; it runs when the GUI timer drains the global
  // queue, never inside the click. Nothing when the switch event has no handler.
  void OnSwitchGUIHandler(MOnClickParams& params);
  // The next GUI variant: index + 1 stored as the global configuration's "GUI", every
  // control and analyser slot emptied, the skin loaded again and the editor initialised.
  void OnSwitchGUIPerform(MOnNotifyParams& params);

  // Opens the definition's "www" (nothing when it is empty).
  void WWW();
  // Opens "wwwhelp", or "www" without one.
  void WWWHelp();
  // A new mail to "email", or the support address without one; the plug-in's identity as
  // the subject.
  void Email();
  // Command held: CopySettings; Option held: PasteSettings; else the A/B copy. An
  // MException of any is shown over the editor.
  void CopyAB();
  // [main-thread] The main preset to a ".settings" file the user names: one line, "$" and
  // the Base64 of the compressed binary tree of a "settings" item. A cancelled dialog does
  // nothing. Errors are thrown.
  void CopySettings();
  // [main-thread] A settings file in any form the tree reader takes, applied as the main
  // preset. Errors are thrown.
  void PasteSettings();
  // [main-thread] Fills menu with the context menu's entries (see OnRightClick); throws
  // "Could not find required attribute (target)." for a "menu" child without target.
  void FillContextMenu(MMenu& menu);
  // [main-thread] Carries out the context menu entry id (negative or unknown: nothing).
  void ExecuteContextMenuEntry(int64_t id);
  // Base-image pixels to editor pixels of a non-resizable editor: half the DPI factor,
  // set by the first load (0 until then) and kept by later ones.
  double m_EditorScale[2] = {0, 0};
  // Base-image pixels to editor pixels for the controls, both equal; set at each
  // initialisation from the editor's width.
  double m_ControlScale[2] = {1, 1};
  // Where the background is drawn, bottom-right inclusive.
  MVector2DT<int> m_ImageTopLeft;
  MVector2DT<int> m_ImageBottomRight{-1, -1};

 private:
  // The element's control for item, then the attributes every control takes ("static",
  // "sortindex"); false when the element makes none.
  bool CreateElement(MXmlItem& item, MElement& element);
  // The control of an element with a numeric target (or a "text" without one); false for
  // a type the editor does not know.
  bool CreateMacroControlElement(MXmlItem& item, MElement& element);
  void CreateLockElement(MXmlItem& item, MElement& element);
  // An "analyzer" (its plain view) or a "tuner" into the custom data's slot of its "source"
  // (1 to 16), replacing what the slot held.
  void CreateAnalyzerElement(MXmlItem& item, MElement& element);
  // The switch of a named target: its value ("a", "b", "oversampling", "bypass") and the
  // command its click runs.
  MCustomSwitch* CreateCommandSwitch(MXmlItem& item, const MStringT<60>& target);
  // The XY pad of an element whose target is the horizontal macro control: "target2"
  // names the vertical one, and the two become each other's XY partner.
  void CreateXYPadElement(MXmlItem& item, MElement& element, MMultiParameter& horizontal);

  // The knob or slider made for the element before, which a knob with "followprevctrl" follows;
  // cleared by every other element that makes a control. Valid during Load only.
  MCustomControlWithFollow* m_PreviousValueControl = nullptr;

  std::vector<MPlacement> m_Placements;
};
