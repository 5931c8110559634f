// The envelope graph menu: building the window, the editing switches, the point property
// handlers and the tool windows. The point operations are in
// MEnvelopeGraphMenuOperations.cpp, the CSV exchange in MEnvelopeGraphMenuCSV.cpp.
#include "editors/MEnvelopeGraphMenu.h"

#include "editors/MCurvatureIcons.h"
#include "editors/MEnvelopeExpressionEvaluator.h"
#include "editors/MEnvelopeGraphMenuResult.h"
#include "editors/MEnvelopePreset.h"
#include "editors/MSampleLevelAnalyzer.h"

#include <cstdint>

#include "editors/MGraphEditor.h"
#include "gui/core/MCaptionButton.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/lists/MMenu.h"
#include "gui/values/MSelector.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MButtonWithInfo.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MLock.h"
#include "kernel/MStringFormatter.h"
#include "presets/MPresetManager.h"

// Builds a modal menu over a caller's point list and turns its clicks into edits of the envelope.
// Clicks go through one table, m_ClickHandlers, to a handler; point handlers write every listed
// point under the envelope's write lock and announce the change after releasing it. Insert and
// Clear have no handler and travel as the modal result instead. The list in m_Points is refilled
// after global changes and tool runs, because its pointers may no longer match the envelope.
// s_Tools is shared by all menus, and each entry is tested for null before it is called.
MEnvelopeGraphMenu::Tools MEnvelopeGraphMenu::s_Tools;

// Each icon's index is its curve type. BuildPanels relies on this when it pairs the icon of a type
// with the name of the same type.
void MEnvelopeGraphMenu::DrawIcons(Icons& icons) {
  for (int type = 0; type < MEnvelopeItemType::Count; ++type) MCurvatureIcons::Draw(icons[type], type);
}

// Hands over a new window as a raw pointer; RunTool deletes whatever its creator returns once the
// modal run is over.
MControl* MEnvelopeGraphMenu::NewExpressionEvaluator(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph) {
  return new MEnvelopeExpressionEvaluator(menu, graph);
}

MControl* MEnvelopeGraphMenu::NewLevelAnalyzer(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph) {
  return new MSampleLevelAnalyzer(menu, graph);
}

namespace {
using Text = MStringT<60>;
using Item = MEnvelopeItem;

// Button and item captions: one line, vertically centred.
const MSet<char> kCaptionFlags{3, 4};
// The tag a units button carries its axis under (0 X, 1 Y), as a plain value.
constexpr int32_t kAxisTag = 0;
constexpr int32_t kPlainValue = 1;

// The name is looked up at run time, so a misspelt icon name still compiles.
MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

// Takes the first free slot, marked by a tag of -1, and stops there. If no slot is free the button
// stays untagged, GetAxisTag then returns -1 and OnUnitsOverride treats it as the Y button.
void SetAxisTag(MControl& control, int axis) {
  for (int i = 0; i < MTagSet<16>::GetSlotCount(); ++i) {
    MTagSet<16>::Slot& slot = control.m_Tags.GetSlot(i);
    if (slot.m_Tag != -1) continue;
    slot.m_Tag = kAxisTag;
    slot.m_Kind = kPlainValue;
    // The axis number itself is kept in the pointer's bits; there is no object behind it.
    // GetAxisTag casts it back through intptr_t, so Y is stored as the pointer value 1 and must
    // not be dereferenced.
    slot.m_Object = reinterpret_cast<MTaggedObject*>(static_cast<intptr_t>(axis));
    return;
  }
}
// The axis of a units button: 0 X, anything else Y; -1 when it carries none.
int GetAxisTag(const MControl& control) {
  for (int i = 0; i < MTagSet<16>::GetSlotCount(); ++i) {
    const MTagSet<16>::Slot& slot = control.m_Tags.GetSlot(i);
    if (slot.m_Tag == kAxisTag) return static_cast<int>(reinterpret_cast<intptr_t>(slot.m_Object));
  }
  return -1;
}

const char kSnapInfo[] = "In snap to grid mode most operations are moved to the nearest grid.";
const char kCsvExample[] =
    " feature lets you export the graph to a CSV file. CSV file is a simple text format, which has multiple lines "
    "with X and Y coordinates delimited by ';'. For example: <p>0.275;0.2<p>0.438;0.5<p>0.775;0.67";
}  // namespace

// ---- Construction ----------------------------------------------------------------------------------------

MEnvelopeGraphMenu::MEnvelopeGraphMenu(MGraphEditor& editor, MEnvelopeGraph& graph, const MVector2DT<int>& position,
                                       MPointerList<MEnvelopeItem, 0>& points, char allowInsert)
    : MWindowMenu(editor, Text("EnvelopeMenu")),
      m_Editor(&editor),
      m_Envelope(&graph.GetEnvelope()),
      m_Graph(&graph),
      m_Points(&points),
      m_Position(position) {
  // The initialiser list has stored the addresses Build needs. Editor, graph and point list are
  // borrowed, so they must outlive the menu, and a refill of m_Points changes the caller's own
  // list.
  MEntryGuard("MEnvelopeGraphMenu::MEnvelopeGraphMenu", [&] { Build(allowInsert); });
}

// Deletes the preset manager whichever way Build obtained it, so a CreatePresetManager hook must
// hand over ownership of what it returns.
MEnvelopeGraphMenu::~MEnvelopeGraphMenu() {
  delete m_PresetManager;
  m_PresetManager = nullptr;
}

// Lays the groups out from top to bottom, with the number of listed points deciding what appears.
// With none, there is no Clear, Randomize or Mirror and no property panel; with two, these appear
// but Distribute does not; from three on, everything does. The choice is made once, so a later
// refill of m_Points does not change the layout.
void MEnvelopeGraphMenu::Build(char allowInsert) {
  SetHelpMessage(Text(
      "<name>Envelope graph menu</name> provides additional features which are used to edit the graph. Open the "
      "menu using right mouse button in the graph. Please note that if you select some points in the graph, or click "
      "on a point for example, the menu will be different and will cover only those features related to the "
      "selected set of points."));

  {
    if (s_Tools.CreatePresetManager) {
      m_PresetManager = s_Tools.CreatePresetManager(*m_Graph, *this);
    } else {
      // The envelope presets ("menvelope") of the graph.
      auto* presets = new MEnvelopeGraphPresetManager;
      m_PresetManager = presets;
      presets->Initialize(*m_Graph, this);
    }
    // A hook may return null; the menu then simply has no preset buttons in its caption.
    if (m_PresetManager) {
      m_PresetManager->CreateCaptionButtonRandom(*this, 1, 1);
      m_PresetManager->CreateCaptionButton(*this, 1, 0, 1, 1);
      m_PresetManager->CreateCaptionButtonsCopyPaste(*this);
      // A loaded preset can change the set of points, so it goes through OnGlobalChange, which
      // refills m_Points. That handler also writes the states of the three check boxes into the
      // envelope.
      m_PresetManager->m_OnPresetLoaded.Add(this, &MEnvelopeGraphMenu::OnGlobalChange);
    }
  }

  MPointerList<MEnvelopeItem, 0>& points = *m_Points;
  const int listed = points.GetCount();
  m_LockedCount = 0;
  for (int i = 0; i < listed; ++i)
    if (points[i]->HasAny(Item::Locked)) ++m_LockedCount;

  // This test comes first, so an envelope whose single point is listed is captioned as all points,
  // not as one point. The same holds for an empty list over an empty envelope.
  if (listed == m_Envelope->GetCount()) SetCaption(Text("Properties of all points"), MCaptionType::Normal);
  else if (listed == 1) SetCaption(Text("Point properties"), MCaptionType::Normal);
  else
    SetCaption(Text::Format(Text("Properties of {0} points")).arg(static_cast<long long>(listed)).GetString(),
               MCaptionType::Normal);
  m_ControlType = MControlType::Window;
  CreateCloseButton(MContent());

  // Group 1: drawing mode and the lock of the listed points.
  auto* group1 = new MLayoutSide(*this, MSide::Top);
  // This box and the two snap boxes start from the envelope's values because OnGlobalChange writes
  // all three back whichever one changed. A box starting from another value would alter its
  // setting when a different box is clicked.
  m_DrawingModeBox = new MCheckBoxWithInfo(
      *this, Text("DrawingMode"), Text("Drawing mode"),
      Text("Drawing mode hides smoothing and curvatures and lets you draw the shape."),
      MTypeStorage<char, char>(static_cast<char>(m_Envelope->DrawingMode)));
  group1->Add(*m_DrawingModeBox);
  m_DrawingModeBox->m_OnChange.Add(this, &MEnvelopeGraphMenu::OnGlobalChange);
  // Ticked only when every listed point is locked: with 2 of 3 locked it starts clear, and ticking
  // it then locks all 3. With no listed points, 0 equals 0 and it starts ticked.
  m_LockedBox = new MCheckBoxWithInfo(*this, Text("Locked"), Text("Locked"),
                                      Text("Locked points cannot be moved or changed."),
                                      MTypeStorage<char, char>(static_cast<char>(m_LockedCount == listed)));
  group1->Add(*m_LockedBox);
  m_LockedBox->m_OnChange.Add(this, &MEnvelopeGraphMenu::OnLockChange);

  // Group 2: snapping, each box with its units button on the right.
  auto* group2 = new MLayoutSide(*this, MSide::Top);
  // Creates a snap box with its units button nested inside and returns the box, so that the caller
  // can keep it for OnGlobalChange. A null buttonHelp leaves the button without a help message of
  // its own.
  auto snapBox = [&](const char* id, const char* title, uint8_t state, const char* help, const char* buttonId,
                     const char* icon, const char* buttonHelp, int axis) {
    auto* box = new MCheckBoxWithInfo(*this, Text(id), Text(title), Text(kSnapInfo),
                                      MTypeStorage<char, char>(static_cast<char>(state)));
    box->SetHelpMessage(Text(help));
    group2->Add(*box);
    box->m_OnChange.Add(this, &MEnvelopeGraphMenu::OnGlobalChange);
    auto* button = new MButton(*box, Text(buttonId), MContent(Icon(icon), MSet<unsigned char>()));
    if (buttonHelp) button->SetHelpMessage(Text(buttonHelp));
    // Both units buttons share OnUnitsOverride, and this tag is how it tells them apart.
    SetAxisTag(*button, axis);
    (new MLayoutSide(*box, MSide::Right))->Add(*button);
    OnClick(*button, &MEnvelopeGraphMenu::OnUnitsOverride);
    return box;
  };
  m_SnapXBox = snapBox("SnaptogridX", "Snap to grid X", m_Envelope->SnapToGridX,
                       "<name>Snap to grid X</name> activates the snap to grid feature. Alternatively you can press "
                       "<control>Alt</control> while dragging a point or selection.",
                       "SnapX", "snaphorizontal", nullptr, 0);
  m_SnapYBox = snapBox("SnaptogridY", "Snap to grid Y", m_Envelope->SnapToGridY,
                       "<name>Snap to grid Y</name> activates the snap to grid feature. Alternatively you can press "
                       "<control>Alt</control> while dragging a point or selection.",
                       "SnapY", "snapvertical",
                       "<name>Snap</name> button activates the snap to grid feature. Alternatively you can press "
                       "<control>Alt</control> while dragging a point or selection.",
                       1);

  // Group 3: insert, step sequencer, clear.
  auto* group3 = new MLayoutSide(*this, MSide::Top);
  if (allowInsert) {
    // There is no handler here: the button carries kInsertPoints as its modal value, and the work
    // is done from the menu's result after the modal run, in CarryOutResult or
    // MEnvelopeGraphMenuResult. Clear works the same way with kClearPoints.
    MButton* insert = AddButton(*group3, "Insert", "Insert points",
                                Text("<name>Insert point</name> button creates a point at mouse position."), nullptr,
                                static_cast<MModalValue::Enum>(kInsertPoints), true);
    // The limit concerns the whole envelope, not the listed points: with a maximum of 16, the
    // button is enabled at 15 points and disabled at 16.
    insert->SetEnabled(m_Envelope->GetCount() < m_Graph->m_MaximumPointCount);
  }
  AddButton(*group3, "StepSequencer", "Step sequencer",
            Text("<name>Step sequencer</name> button generates the envelope from step sequencer."),
            &MEnvelopeGraphMenu::OnStepSequencer, MModalValue::None, true);
  if (listed > 0) {
    MButton* clear = AddButton(*group3, "", "Clear points", Text("<name>Clear points</name> button deletes all points."),
                               nullptr, static_cast<MModalValue::Enum>(kClearPoints), true);
    // Also judged by the whole envelope: with a minimum of 2, clearing is offered from 3 points
    // on, however many are listed.
    clear->SetEnabled(m_Envelope->GetCount() > m_Graph->m_MinimumPointCount);
  }

  // Group 4: the whole-envelope operations.
  auto* group4 = new MLayoutSide(*this, MSide::Top);
  // Equal spacing needs at least one point between two outer ones, so three is the smallest useful
  // count.
  if (listed > 2)
    AddButton(*group4, "", "Distribute points",
              Text("<name>Distribute points</name> button makes all points equally spaced."),
              &MEnvelopeGraphMenu::OnDistribute, MModalValue::None, false);
  if (listed > 0) {
    AddButton(*group4, "", "Randomize", Text("<name>Randomize</name> button slightly modifies the Y coordinates."),
              &MEnvelopeGraphMenu::OnRandomize, MModalValue::None, false);
    AddButton(*group4, "", "Mirror X", Text("<name>Mirror X</name> button inverts the X coordinates of all points."),
              &MEnvelopeGraphMenu::OnInvertX, MModalValue::None, false);
    AddButton(*group4, "", "Mirror Y", Text("<name>Mirror Y</name> button inverts the Y coordinates of all points."),
              &MEnvelopeGraphMenu::OnInvertY, MModalValue::None, false);
  }
  Text exportHelp("<name>Export CSV</name>");
  exportHelp << kCsvExample;
  AddButton(*group4, "", "Export CSV", exportHelp, &MEnvelopeGraphMenu::OnExportCSV, MModalValue::None, false);
  Text importHelp(
      "<name>Import CSV</name> feature lets you select a CSV file and imports the graph points from it. CSV file is a "
      "simple text format, which has multiple lines with X and Y coordinates delimited by ';'. For example: "
      "<p>0.275;0.2<p>0.438;0.5<p>0.775;0.67");
  AddButton(*group4, "", "Import CSV", importHelp, &MEnvelopeGraphMenu::OnImportCSV, MModalValue::None, false);
  Text expressionHelp(
      "<name>Expression evaluator</name> lets you generate points based on a mathematic formula. The only input "
      "variable is 'x', so as an example you may write 'ln(x^3 + 1) - sin(x*x)'.<p><p>");
  // The documentation text is loaded each time the menu is built, not when the help is shown.
  expressionHelp << MGlobalsInstance.LoadDocumentation(Text("F_Expressions"));
  AddButton(*group4, "", "Expression evaluator", expressionHelp, &MEnvelopeGraphMenu::OnExpression,
            MModalValue::None, false);
  AddButton(*group4, "", "Analyse audio",
            Text("<name>Analyse audio</name> lets you analyse a portion of an audio file at specified intervals, "
                 "extract its level envelope and use those levels to construct the graph's curve."),
            &MEnvelopeGraphMenu::OnAnalyseAudio, MModalValue::None, false);

  // BuildPanels reads the first listed point, so it must not run on an empty list. The panel
  // handlers test their controls for null before reading them.
  if (listed < 1) return;
  // The icons must be drawn before BuildPanels, which passes them to the selector's items.
  if (s_Tools.DrawCurvatureIcons) s_Tools.DrawCurvatureIcons(m_CurvatureIcons);
  BuildPanels();
}

// Shows the properties of the first listed point only; the others may differ. Nothing is written
// while building, but the first change of a control gives its value to every listed point. The
// list must not be empty.
void MEnvelopeGraphMenu::BuildPanels() {
  const Item& first = *(*m_Points)[0];

  // Group 5: the curve type and integral curvature.
  auto* curvature = new MPanel(*this, Text("Curvature"), 1);
  curvature->SetCaption(Text("Curvature"), MCaptionType::Normal);
  (new MLayoutSide(*this, MSide::Top))->Add(*curvature);
  m_CurvatureSelector = new MSelector(*curvature, Text("Value"), nullptr, 0, 0);
  for (int type = 0; type < MEnvelopeItemType::Count; ++type)
    m_CurvatureSelector->AddItem(MContent(Text(MEnvelopeItemType::Names[type]), m_CurvatureIcons[type],
                                          MStdColor::Shape, MSide::Left));
  // Limits only what is displayed: a Type of -1 selects the first entry and a Type equal to Count
  // selects the last. The point keeps its own value until the user picks a type.
  const int type = first.Type < 0 ? 0 : (first.Type > MEnvelopeItemType::Count - 1 ? MEnvelopeItemType::Count - 1
                                                                                     : first.Type);
  // The selection is set before the change handler is attached. In the reverse order, a
  // notification from this call would write the first point's type to all listed points.
  m_CurvatureSelector->SetSelected(type);
  (new MLayoutSide(*curvature, MSide::Top))->Add(*m_CurvatureSelector);
  m_CurvatureSelector->m_OnChange.Add(this, &MEnvelopeGraphMenu::OnCurvatureChange);
  auto* clearCurvature = new MButtonWithInfo(*curvature, Text("Clear"), Text("Clear curvature"),
                                             Text("Sets the curvature to the default value, a straight line."));
  (new MLayoutSide(*curvature, MSide::Top))->Add(*clearCurvature);
  OnClick(*clearCurvature, &MEnvelopeGraphMenu::OnClearCurvature);

  // Makes an on/off button in a panel's caption with its initial state. The returned pointer is
  // kept in a member because the click handler later reads the new state from it with IsSwitched.
  auto toggle = [](MControl& panel, const char* id, const char* text, bool on, const char* help) {
    auto* button = new MCaptionButton(Text(id), MContent(Text(text), kCaptionFlags), 1,
                                      MTypeStorage<char, char>(static_cast<char>(on)));
    button->m_HelpText = Text(help);
    panel.AddUserCaptionButton(button);
    return button;
  };
  m_IntegralCurvatureButton =
      toggle(*curvature, "IntegralCurvature", "Integral curvature", first.HasAny(Item::IntegralCurvature),
             "<name>Integral curvature</name> makes the multi-curvature modes such as rectangles always have an "
             "integral number of items, e.g. 1, 2, 3, ... rectangles. If you disable this, it will be also possible "
             "to have for example 2.3 rectangles, which will however cause a discontinuity.");
  OnClick(*m_IntegralCurvatureButton, &MEnvelopeGraphMenu::OnIntegralCurvature);

  // Group 6: smoothing.
  auto* smoothing = new MPanel(*this, Text("Smoothing"), 1);
  smoothing->SetCaption(Text("Smoothing"), MCaptionType::Normal);
  (new MLayoutSide(*this, MSide::Top))->Add(*smoothing);
  m_LockSidesButton = toggle(*smoothing, "LockSides", "Lock sides", first.HasAny(Item::LockSides),
                             "<name>Lock sides</name> makes the smoothing factor equal on both sides.");
  OnClick(*m_LockSidesButton, &MEnvelopeGraphMenu::OnLockSidesChange);
  m_ProportionalButton = toggle(*smoothing, "Proportional", "Proportional", first.HasAny(Item::Proportional),
                                "<name>Proportional</name> makes the smoothing area size defined by the smaller side.");
  OnClick(*m_ProportionalButton, &MEnvelopeGraphMenu::OnProportionalChange);
  // SmoothingType is a number, not a flag bit: any non-zero value is shown as on, while
  // OnSmoothnessCheckChange writes back only 0 or 1.
  m_FasterSmoothingButton =
      toggle(*smoothing, "FasterSmoothness", "Faster smoothing", first.SmoothingType != 0,
             "<name>Faster smoothing</name> enables slightly faster algorithm, which can however often cause "
             "unnecessary curving.");
  OnClick(*m_FasterSmoothingButton, &MEnvelopeGraphMenu::OnSmoothnessCheckChange);
  auto* clearSmoothing = new MButtonWithInfo(*smoothing, Text("Clear"), Text("Clear smoothing"),
                                             Text("Sets the smoothing length to zero, thus smoothing is disabled."));
  (new MLayoutSide(*smoothing, MSide::Top))->Add(*clearSmoothing);
  OnClick(*clearSmoothing, &MEnvelopeGraphMenu::OnClearSmoothing);
}

// Callers pass either a handler with MModalValue::None, for work done while the menu is open, or a
// null handler with a result code, for work done from the menu's result.
MButton* MEnvelopeGraphMenu::AddButton(MLayout& group, const char* id, const char* text, const MStringT<60>& help,
                                       void (MEnvelopeGraphMenu::*handler)(MOnNotifyParams&),
                                       MModalValue::Enum modalValue, bool large) {
  auto* button = new MButton(*this, Text(id), MContent(Text(text), kCaptionFlags));
  if (large) button->SetFont(MStdFont::Large1);
  button->SetHelpMessage(help);
  if (handler) OnClick(*button, handler);
  button->m_ModalValue = modalValue;
  group.Add(*button);
  return button;
}

// Pairs the button's address with its handler and subscribes the one shared OnButtonClick. Route
// compares bare addresses, and a base class part can lie at a different address than the whole
// button, so the pointer is converted to MControl before it is stored.
void MEnvelopeGraphMenu::OnClick(MButton& button, Handler handler) {
  m_ClickHandlers.emplace_back(static_cast<const MControl*>(&button), handler);
  button.m_OnClick.AddAvoidDuplicates(this, &MEnvelopeGraphMenu::OnButtonClick);
}

// Caption buttons report themselves in m_Item as MCaptionButton pointers, so the address is stored
// here without conversion and matches in Route as it is.
void MEnvelopeGraphMenu::OnClick(MCaptionButton& button, Handler handler) {
  m_ClickHandlers.emplace_back(&button, handler);
  button.m_OnClick.AddAvoidDuplicates(this, &MEnvelopeGraphMenu::OnCaptionButtonToggle);
}

void MEnvelopeGraphMenu::OnButtonClick(MOnClickParams& params) { Route(params.m_Sender, params); }

void MEnvelopeGraphMenu::OnCaptionButtonToggle(MOnItemParams<MCaptionButton*>& params) { Route(params.m_Item, params); }

// Searches in order of registration and runs the first match only, so a second handler registered
// for the same button would never run. A sender that was not registered is ignored.
void MEnvelopeGraphMenu::Route(const void* sender, MOnNotifyParams& params) {
  for (const auto& [control, handler] : m_ClickHandlers)
    if (control == sender) {
      (this->*handler)(params);
      // Leaving at once also means the loop does not step on after the handler has run, so a
      // handler that registers further buttons cannot upset the iteration.
      return;
    }
}

// ---- Running ---------------------------------------------------------------------------------------------

int MEnvelopeGraphMenu::ExecuteMenu() {
  // With a hook, the menu runs here and the hook receives the result code. Otherwise
  // MEnvelopeGraphMenuResult::Execute is given the modal run as a callable, together with
  // everything needed to carry out its result.
  if (s_Tools.CarryOutResult) {
    const int result = ExecuteModal();
    s_Tools.CarryOutResult(*this, result);
    return result;
  }
  return MEnvelopeGraphMenuResult::Execute([this] { return ExecuteModal(); }, *m_Editor, *m_Graph, m_Position,
                                           *m_Points);
}

// Applies a result without running the menu, for a caller that already has the code from
// ExecuteModal. The guard carries ExecuteMenu's name.
void MEnvelopeGraphMenu::CarryOutResult(int result) {
  MEntryGuard("MEnvelopeGraphMenu::ExecuteMenu",
              [&] { MEnvelopeGraphMenuResult::Apply(result, *m_Editor, *m_Graph, m_Position, *m_Points); });
}

// ---- Editing switches ------------------------------------------------------------------------------------

void MEnvelopeGraphMenu::OnGlobalChange(MOnNotifyParams&) {
  MEntryGuard("MEnvelopeGraphMenu::OnGlobalChange", [&] {
    // Every box is written whichever one fired, and a box that does not exist is skipped.
    if (m_DrawingModeBox) m_Envelope->DrawingMode = static_cast<uint8_t>(m_DrawingModeBox->GetCheck());
    if (m_SnapXBox) m_Envelope->SnapToGridX = static_cast<uint8_t>(m_SnapXBox->GetCheck());
    if (m_SnapYBox) m_Envelope->SnapToGridY = static_cast<uint8_t>(m_SnapYBox->GetCheck());
    m_Editor->Invalidate();
    // Replaces the list with the selected points, or with all points when none is selected. From
    // here on the handlers act on that set, even if the menu was opened on a single unselected
    // point.
    m_Graph->GetSelectedItems(*m_Points);
  });
}

void MEnvelopeGraphMenu::OnUnitsOverride(MOnNotifyParams& params) {
  MControl* sender = params.GetControl();
  // A missing sender or an untagged button selects Y, since only a stored 0 counts as X.
  const bool xAxis = sender && GetAxisTag(*sender) == 0;
  // A reference to the envelope's own field, so the assignment further down changes the envelope
  // directly.
  int32_t& units = xAxis ? m_Envelope->OverrideUnitsX : m_Envelope->OverrideUnitsY;
  const MStdIcon::Enum on = Icon("checkboxon"), off = Icon("checkboxoff");
  MMenu menu(*this, Text());
  // Each entry's value is the unit count it stands for, with 0 for no override, so the chosen
  // value can be stored without a lookup table. A count outside 3 to 16, such as 24, leaves every
  // entry unticked.
  menu.AddItem(new MMenuItem(Text("Disable"), units == 0 ? on : off, 0, false));
  for (int n = 3; n <= 16; ++n)
    menu.AddItem(new MMenuItem(Text::Format(Text("{0}")).arg(static_cast<long long>(n)).GetString(),
                               units == n ? on : off, n, false));
  const int64_t chosen = menu.Run();
  // A negative result means that no entry was chosen, so the current override stays.
  if (chosen < 0) return;
  // Choosing 8 stores 8, while Disable returns 0 and stores 0.
  units = chosen < 3 ? 0 : static_cast<int32_t>(chosen);
  // Must follow the assignment, because UpdateUnits reads the override from the envelope to
  // install or remove the axis renderer.
  m_Graph->UpdateUnits(*m_Editor);
  m_Editor->Invalidate();
}

// ---- Point properties ------------------------------------------------------------------------------------

void MEnvelopeGraphMenu::Announce() {
  // Must be called without the envelope's lock: ExecuteOnChangeEvents takes the write lock itself
  // to step the change counter, and listeners must not run while it is held.
  m_Graph->ExecuteOnChangeEvents();
  m_Editor->Invalidate();
}

// Shared path of the point property handlers, in two guarded steps. The lock lives inside the
// first lambda and is therefore released before Announce runs in the second. If the write step
// fails, nothing is announced, though points written before the failure keep their new value.
template <class Write>
void MEnvelopeGraphMenu::WriteListedPoints(const char* name, Write&& write) {
  if (!MEntryGuard(name, [&] {
        // Held over the whole loop, so the processing side cannot compile the envelope with only
        // some of the listed points changed.
        MLockerT<1> lock(m_Envelope->Lock, true, 1);
        MPointerList<MEnvelopeItem, 0>& points = *m_Points;
        for (int i = 0; i < points.GetCount(); ++i) write(*points[i]);
      }))
    return;
  MEntryGuard(name, [&] { Announce(); });
}

namespace {
// Changes one bit and keeps the rest: Flags 0x05 with bit 0x04 switched off gives 0x01, and
// switched on stays 0x05. The operators work in int, hence the cast back to uint8_t.
void SetFlag(Item& point, uint8_t bit, bool on) {
  point.Flags = static_cast<uint8_t>(on ? (point.Flags | bit) : (point.Flags & ~bit));
}
}  // namespace

// Gives every listed point the box's state, so a mixed set of locked and unlocked points becomes
// uniform.
void MEnvelopeGraphMenu::OnLockChange(MOnNotifyParams&) {
  const bool on = m_LockedBox && m_LockedBox->GetCheck();
  WriteListedPoints("MEnvelopeGraphMenu::OnLockChange", [&](Item& point) { SetFlag(point, Item::Locked, on); });
}

void MEnvelopeGraphMenu::OnCurvatureChange(MOnNotifyParams&) {
  if (!m_CurvatureSelector) return;
  // The selected index is used directly as the curve type. This holds because BuildPanels adds the
  // items in type order from 0; sorting or leaving out entries there would need a mapping here.
  const int type = m_CurvatureSelector->GetSelected();
  WriteListedPoints("MEnvelopeGraphMenu::OnCurvatureChange", [&](Item& point) { point.Type = type; });
}

void MEnvelopeGraphMenu::OnClearCurvature(MOnNotifyParams&) {
  // Only cx and c are reset; the curve type and the flags of the points stay as they are.
  WriteListedPoints("MEnvelopeGraphMenu::OnClearCurvature", [](Item& point) { point.cx = 0, point.c = 0; });
}

void MEnvelopeGraphMenu::OnIntegralCurvature(MOnNotifyParams&) {
  const bool on = m_IntegralCurvatureButton && m_IntegralCurvatureButton->IsSwitched();
  WriteListedPoints("MEnvelopeGraphMenu::OnIntegralCurvature",
                    [&](Item& point) { SetFlag(point, Item::IntegralCurvature, on); });
}

void MEnvelopeGraphMenu::OnLockSidesChange(MOnNotifyParams&) {
  const bool on = m_LockSidesButton && m_LockSidesButton->IsSwitched();
  WriteListedPoints("MEnvelopeGraphMenu::OnLockSidesChange", [&](Item& point) { SetFlag(point, Item::LockSides, on); });
}

void MEnvelopeGraphMenu::OnProportionalChange(MOnNotifyParams&) {
  const bool on = m_ProportionalButton && m_ProportionalButton->IsSwitched();
  WriteListedPoints("MEnvelopeGraphMenu::OnProportionalChange",
                    [&](Item& point) { SetFlag(point, Item::Proportional, on); });
}

void MEnvelopeGraphMenu::OnSmoothnessCheckChange(MOnNotifyParams&) {
  const int type = m_FasterSmoothingButton && m_FasterSmoothingButton->IsSwitched() ? 1 : 0;
  WriteListedPoints("MEnvelopeGraphMenu::OnSmoothnessCheckChange", [&](Item& point) { point.SmoothingType = type; });
}

void MEnvelopeGraphMenu::OnClearSmoothing(MOnNotifyParams&) {
  // Both sides are cleared together, so points with LockSides, whose sides are to be equal, stay
  // consistent.
  WriteListedPoints("MEnvelopeGraphMenu::OnClearSmoothing", [](Item& point) { point.SmoothX1 = 0, point.SmoothX2 = 0; });
}

// ---- Tool windows ----------------------------------------------------------------------------------------

void MEnvelopeGraphMenu::RunTool(const char* name, MControl* (*create)(MEnvelopeGraphMenu&, MEnvelopeGraph&),
                                 bool forwardChanges) {
  // A null creator makes the click do nothing; not even the point list is refilled.
  if (!create) return;
  MEntryGuard(
      name,
      [&] {
        MControl* window = create(*this, *m_Graph);
        if (!window) return;
        // Deletes the window on every way out of the lambda, including an exception thrown by
        // DoModal.
        struct Owned {
          MControl* window;
          ~Owned() { delete window; }
        } owned{window};
        // Passes the tool's change notifications on as the menu's own while the tool is still
        // open. The target is given as MControl because OnChangeForward is a member of that class.
        if (forwardChanges) window->m_OnChange.Add(static_cast<MControl*>(this), &MControl::OnChangeForward);
        window->DoModal();
      },
      [&](MException& exception) { MShowError(*this, MContent(exception.m_Message, kCaptionFlags), Text()); });
  // Runs after success, after a reported error and when the creator returned null, since that
  // return leaves only the lambda. The tool may have replaced points, and the old pointers must
  // not reach the next handler.
  m_Graph->GetSelectedItems(*m_Points);
}

void MEnvelopeGraphMenu::OnExpression(MOnNotifyParams&) {
  RunTool("MEnvelopeGraphMenu::OnExpression", s_Tools.CreateExpressionEvaluator, true);
}

void MEnvelopeGraphMenu::OnAnalyseAudio(MOnNotifyParams&) {
  // Changes in this window are not forwarded to the menu, unlike those of the expression
  // evaluator. The points it leaves behind are still picked up by the refill at the end of
  // RunTool.
  RunTool("MEnvelopeGraphMenu::OnAnalyseAudio", s_Tools.CreateLevelAnalyzer, false);
}
