#pragma once
// MEnvelopeGraphMenu: the modal window that opens on a right click in an envelope graph.
// It acts on a list of the envelope's points that the graph hands it (the selection, all
// points, or what lies under the pointer) and shows the envelope's editing switches, the
// lock of the listed points, the whole-envelope operations (insert, step sequencer, clear,
// distribute, randomize, mirror, CSV export and import, expression, audio analysis) and,
// when it lists at least one point, the curve and smoothing properties of those points.
//
// Every change is written into the envelope at once; there is no Ok or Cancel. Point data
// change only under the envelope's lock taken for writing (the lock the processing side
// compiles under), then the graph's change announcement runs after the lock and the
// editor repaints. The editing switches (drawing mode, snapping, grid units) are editing
// state and are written without the lock and without an announcement.
//
// Two results are carried out by the caller after the window closed: 10 ("Insert points")
// and 12 ("Clear points"); 1 means the step sequencer rebuilt the envelope.
//
// The windows the menu opens that live elsewhere (the step sequencer, the expression
// evaluator, the level analyser), the envelope preset manager and the curve type icons are
// reached through MEnvelopeGraphMenu::s_Tools, which their code fills; an empty slot leaves
// that feature out (its button does nothing, no preset buttons, empty icons).
//
// Threads: [main-thread] throughout.
#include <cstdint>
#include <vector>

#include "editors/MEnvelopeGraph.h"
#include "graphics/MAlphaMask.h"
#include "gui/dialogs/MShowControlAsWindow.h"
#include "kernel/MArray.h"
#include "kernel/MList.h"
#include "kernel/MVector2D.h"

class MButton;
class MCaptionButton;
class MCheckBoxWithInfo;
class MGraphEditor;
class MPresetManager;
class MStream;
class MSelector;

class MEnvelopeGraphMenu : public MWindowMenu {
 public:
  enum Result : int { kNothing = 0, kStepSequencer = 1, kInsertPoints = 10, kClearPoints = 12 };
  using Icons = MArray<MAlphaMask, MEnvelopeItemType::Count>;
  using StepValues = MArray<double, 32, 0>;

  // What the menu takes from code built elsewhere. Windows returned are run with DoModal
  // and then deleted by the menu. The icons, the expression evaluator and the level
  // analyser are the editors' own (MCurvatureIcons, MEnvelopeExpressionEvaluator,
  // MSampleLevelAnalyzer) unless replaced.
  struct Tools {
    // Draws the 13 curve type icons into the empty masks.
    void (*DrawCurvatureIcons)(Icons& icons) = &MEnvelopeGraphMenu::DrawIcons;
    // The envelope preset manager ("menvelope") over graph, owned by owner (the menu),
    // which deletes it first of all its parts.
    MPresetManager* (*CreatePresetManager)(MEnvelopeGraph& graph, MControl& owner) = nullptr;
    // The modal step-sequencer window over owner, editing count (kept within 2 to 32) and
    // values in place, its step graph spanning minimum to maximum with defaultValue; the
    // window ends with 1 when confirmed.
    MControl* (*CreateStepSequencerEditor)(MControl& owner, int& count, StepValues& values, double minimum,
                                           double maximum, double defaultValue) = nullptr;
    // The expression evaluator and the level analyser over the menu and graph; each may
    // replace the envelope's points.
    MControl* (*CreateExpressionEvaluator)(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph) =
        &MEnvelopeGraphMenu::NewExpressionEvaluator;
    MControl* (*CreateLevelAnalyzer)(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph) =
        &MEnvelopeGraphMenu::NewLevelAnalyzer;
    // Carries out the result the window ended with (10 and 12 matter); empty: the menu's
    // own CarryOutResult.
    void (*CarryOutResult)(MEnvelopeGraphMenu& menu, int result) = nullptr;
  };
  static Tools s_Tools;
  // The tools' defaults.
  static void DrawIcons(Icons& icons);
  static MControl* NewExpressionEvaluator(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph);
  static MControl* NewLevelAnalyzer(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph);

  // Builds the whole window over editor for graph's envelope. points (the caller's, which
  // must outlive the menu) are the points acted on, in envelope order; position is the
  // clicked position in editor pixels; a non-zero allowInsert offers "Insert points". An
  // MException while building ends the building: what was built stays and the window
  // still runs.
  MEnvelopeGraphMenu(MGraphEditor& editor, MEnvelopeGraph& graph, const MVector2DT<int>& position,
                     MPointerList<MEnvelopeItem, 0>& points, char allowInsert);
  // The preset manager, then the icons (last first), then the window.
  ~MEnvelopeGraphMenu() override;

  // Runs the window (MWindowMenu::ExecuteModal) and carries out its result (s_Tools, else
  // MEnvelopeGraphMenuResult::Execute). Returns the result (0 when the run or the action
  // failed).
  int ExecuteMenu();
  // The result carried out as MEnvelopeGraphMenuResult::Apply does (10: a point at the
  // clicked position; 12: the listed points fixed neither in x nor in y deleted). An
  // MException ends it quietly.
  void CarryOutResult(int result);

  // ---- Handlers (registered by the constructor) ---------------------------------------
  void OnGlobalChange(MOnNotifyParams& params);
  void OnLockChange(MOnNotifyParams& params);
  void OnUnitsOverride(MOnNotifyParams& params);
  void OnCurvatureChange(MOnNotifyParams& params);
  void OnClearCurvature(MOnNotifyParams& params);
  void OnIntegralCurvature(MOnNotifyParams& params);
  void OnLockSidesChange(MOnNotifyParams& params);
  void OnProportionalChange(MOnNotifyParams& params);
  void OnSmoothnessCheckChange(MOnNotifyParams& params);
  void OnClearSmoothing(MOnNotifyParams& params);
  void OnExpression(MOnNotifyParams& params);
  void OnAnalyseAudio(MOnNotifyParams& params);
  // Point operations (MEnvelopeGraphMenuOperations.cpp).
  void OnDistribute(MOnNotifyParams& params);
  void OnRandomize(MOnNotifyParams& params);
  void OnInvertX(MOnNotifyParams& params);
  void OnInvertY(MOnNotifyParams& params);
  void OnStepSequencer(MOnNotifyParams& params);
  // CSV exchange (MEnvelopeGraphMenuCSV.cpp). Problems are shown in an error box. The
  // import's file dialog carries the check box "Replace existing points" (id "Replace",
  // on at first, kept with the dialog's state): unticked, the points read join the old ones.
  void OnExportCSV(MOnNotifyParams& params);
  void OnImportCSV(MOnNotifyParams& params);

  // ---- The envelope text format ---------------------------------------------------------
  // Writes one line "x;y" per point (six decimals, CR LF) under the envelope's read lock.
  static void ExportCSV(MEnvelope& envelope, MStream& stream);
  // Reads the lines, then under the envelope's write lock deletes the old points (with
  // replace) and adds the points read; returns the number of points added. The result
  // (points, mirror and change counter) is that of ImportCSVLineByLine, reached with one
  // sort where that gives the same points. A read error (MException) is passed on after the
  // points read before it were added.
  static int ImportCSV(MEnvelope& envelope, MStream& stream, bool replace);
  // The same, sorting, repairing and advancing the counter twice after every line read (a
  // line without a point too): the form the fast one must match.
  static int ImportCSVLineByLine(MEnvelope& envelope, MStream& stream, bool replace);

  MGraphEditor* m_Editor;             // borrowed
  MEnvelope* m_Envelope;              // borrowed: the graph's
  MEnvelopeGraph* m_Graph;            // borrowed
  MPointerList<MEnvelopeItem, 0>* m_Points;  // borrowed: the caller's list
  MVector2DT<int> m_Position;
  int m_LockedCount = 0;
  // Controls of the window's tree (which deletes them); null when not built.
  MCheckBoxWithInfo* m_DrawingModeBox = nullptr;
  MCheckBoxWithInfo* m_SnapXBox = nullptr;
  MCheckBoxWithInfo* m_SnapYBox = nullptr;
  MCheckBoxWithInfo* m_LockedBox = nullptr;
  MSelector* m_CurvatureSelector = nullptr;
  MCaptionButton* m_IntegralCurvatureButton = nullptr;  // owned by the "Curvature" panel
  MCaptionButton* m_ProportionalButton = nullptr;       // owned by the "Smoothing" panel
  MCaptionButton* m_LockSidesButton = nullptr;
  MCaptionButton* m_FasterSmoothingButton = nullptr;
  Icons m_CurvatureIcons;
  MPresetManager* m_PresetManager = nullptr;  // owned

 private:
  using Handler = void (MEnvelopeGraphMenu::*)(MOnNotifyParams&);
  // The click events of buttons and caption buttons carry records of their own: one
  // receiver each passes the click on to the handler registered for the sender.
  void OnButtonClick(MOnClickParams& params);
  void OnCaptionButtonToggle(MOnItemParams<MCaptionButton*>& params);
  void Route(const void* sender, MOnNotifyParams& params);
  void OnClick(MButton& button, Handler handler);
  void OnClick(MCaptionButton& button, Handler handler);

  void Build(char allowInsert);
  void BuildPanels();
  // A push button of the given group layout with a help text and a click handler (or a
  // modal value when handler is null).
  MButton* AddButton(MLayout& group, const char* id, const char* text, const MStringT<60>& help,
                     void (MEnvelopeGraphMenu::*handler)(MOnNotifyParams&), MModalValue::Enum modalValue,
                     bool large);
  // The point property frame: write under the lock into every listed point, then announce
  // and repaint. name is the handler's for the catch-all.
  template <class Write>
  void WriteListedPoints(const char* name, Write&& write);
  // Announces a point change and repaints the editor.
  void Announce();
  // Runs a window from s_Tools modally, deletes it and refills the listed points; an
  // MException is shown in an error box.
  void RunTool(const char* name, MControl* (*create)(MEnvelopeGraphMenu&, MEnvelopeGraph&), bool forwardChanges);

  std::vector<std::pair<const void*, Handler>> m_ClickHandlers;  // sender (borrowed), handler
};
