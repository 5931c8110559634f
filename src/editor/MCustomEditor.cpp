/*
 * Builds a plugin editor from a skin definition, lays its controls out at the current scale and
 * paints the background picture. Load chooses the skin variant, loads the picture and sends each
 * "control" element through CreateElement, which picks a factory or one of the built-in creators.
 * The results go into m_Placements in picture pixels, and InitializeControl converts these to
 * screen pixels whenever the editor's size is set up, so the picture must be loaded first.
 * Analyser and tuner views are owned by slots in the plugin's custom data and guarded by its lock,
 * and the destructor empties these slots before the controls go.
 */
#include "editor/MCustomEditor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "editor/MCustomImage.h"
#include "editor/MCustomKnob.h"
#include "editor/MCustomMenu.h"
#include "editor/MCustomOrderEditor.h"
#include "editor/MCustomPresetName.h"
#include "editor/MCustomSet.h"
#include "editor/MCustomSlider.h"
#include "editor/MCustomSwitch.h"
#include "editor/MCustomText.h"
#include "editor/MCustomUnits.h"
#include "editor/MCustomXYPad.h"
#include "editor/MNeedle.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/meters/MBarMeter.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "kernel/MStringScanner.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MCustomPluginData.h"
#include "styles/MStyle.h"

namespace {

using Editor = MAudioPlugin::MCustomEditor;

// One registered type name and the factory that CreateElement tries before its built-in types.
struct ElementType {
  MStringT<60> m_Name;
  Editor::ElementFactory m_Factory;
};

// The list is a function-local static, so it is constructed at its first use. A registration made
// during static initialisation therefore finds it ready, whatever the order of the source files.
std::vector<ElementType>& ElementTypes() {
  static std::vector<ElementType> types;
  return types;
}

bool SameName(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

// Null means that nothing is registered under the name, and CreateElement goes on to the built-in
// types.
Editor::ElementFactory FindElementType(const MStringT<60>& name) {
  for (const ElementType& type : ElementTypes())
    if (SameName(type.m_Name, name)) return type.m_Factory;
  return nullptr;
}

// Rounded to the nearest integer (ties to even) and kept within int: sizes from a stored
// state or a skin may be of any magnitude.
int RoundToInt(double value) {
  // NaN would fail both range tests below and reach the cast, where its conversion to int is
  // undefined.
  if (std::isnan(value)) return 0;
  value = std::nearbyint(value);
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// HasAttribute selects the attribute that GetAttribute() without arguments returns, so no other
// lookup on the item may come between them.
int IntAttribute(MXmlItem& item, const MStringAndHashT<24>& key, int fallback) {
  return item.HasAttribute(key) ? item.GetAttribute().GetInt32() : fallback;
}

// Two integers separated by a comma, or else a semicolon; (0, 0) when absent, values not
// read stay 0.
MVector2DT<int> PairAttribute(MXmlItem& item, const MStringAndHashT<24>& key) {
  if (!item.HasAttribute(key)) return {};
  return MParseIntPair(item.GetAttribute().GetString());
}

bool IsType(const MStringT<60>& type, const char* name) { return SameName(type, MStringT<60>(name)); }

double ResizeFactor(const MControl& control) {
  // A missing style and a factor of 0 or below both give 1.0, because InitializeControl divides by
  // the result.
  MStyle* style = control.GetStyleForWindow();
  const double factor = style ? style->GetResizeFactor() : 1.0;
  return factor > 0 ? factor : 1.0;
}

// The skin's order editor on the macro control's value, its items from the macro control,
// the items' enabling macro controls from "enableparams" ("1;2;3", or with commas; one
// 1-based number per item).
void MakeOrderEditor(Editor& editor, MXmlItem& item, Editor::MElement& element, MAudioPlugin::MMultiParameter& macro) {
  auto* order = new MCustomOrderEditor(editor, element.m_Target, macro.m_Parameter.GetValue());
  element.m_Control = order;
  order->m_Plugin = &editor.m_Plugin;
  // Forwards the order change to the handlers of the control's general change event.
  order->m_OnOrderChanged.Add(&order->m_OnChange, &MEvent<MOnNotifyParams>::OnEvent);
  // The items have to exist before "enableparams" is read below, since its number of entries is
  // checked against GetItemCount.
  macro.InitializeOrder(*order);
  order->LoadCustomDefinition(item, &editor.m_Plugin.GetBitmapRepository());
  element.m_NaturalSize = order->m_Size;
  element.m_Scale = order->m_Scale;
  macro.m_Parameter.RegisterEditor(*order);

  MStringT<60> text = item.GetAttribute("enableparams", "");
  if (text.IsEmpty()) return;
  text.ReplaceAll(MChar(','), MChar(';'));
  std::vector<int> numbers;
  // The condition includes the text's length, so a trailing separator yields one more, empty
  // entry: "1;2;" reads as 1, 2 and 0. "1;2;3" starts entries at 0, 2 and 4 and stops when start
  // reaches 6.
  for (int start = 0; start <= text.GetLength();) {
    int end = start;
    while (end < text.GetLength() && text[end] != ';') ++end;
    numbers.push_back(Editor::ReadTargetNumber(text.GetSubString(start, end - start)));
    start = end + 1;
  }
  if (static_cast<int>(numbers.size()) != order->GetItemCount())
    throw MException(MStringT<60>(), MStringT<60>("Order has incorrect number of enableparams."), 0);
  auto& macros = editor.m_Plugin.m_MultiParameters;
  const int count = macros.GetCount();
  while (order->m_EnableParameters.GetCount() < order->GetItemCount()) order->m_EnableParameters.Add(nullptr);
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int m = numbers[k];
    // An entry of 0 or below names no macro control either: reading it would index before
    // the list.
    if (m < 1 || m > count)
      throw MException(MStringT<60>(), MStringT<60>::Format("Control attached to multiparameter {0} (mp count is {1}).")
                                           .arg(static_cast<long long>(m) - 1)
                                           .arg(static_cast<long long>(count)),
                       0);
    // Skin numbers count from 1 and the list from 0, so number 1 is macros[0].
    MParameter& parameter = macros[m - 1]->m_Parameter;
    order->m_EnableParameters[static_cast<int>(k)] = &parameter;
    // Two items may name the same macro control; the order editor is still added to its event
    // once.
    parameter.m_OnActualise.AddAvoidDuplicates(static_cast<MControl*>(order), &MControl::OnPerformInvalidate);
  }
}

}  // namespace

void MAudioPlugin::MCustomEditor::RegisterElementType(const MStringT<60>& type, ElementFactory factory) {
  std::vector<ElementType>& types = ElementTypes();
  // Any earlier entry of the name goes first, so registering a type again replaces its factory,
  // and a null factory just removes the type.
  types.erase(std::remove_if(types.begin(), types.end(), [&](const ElementType& t) { return SameName(t.m_Name, type); }),
              types.end());
  if (factory) types.push_back({type, factory});
}

// An empty target passes as well. CreateElement relies on this for a "text" element without a
// target: it goes to CreateMacroControlElement, where the number 0 stands for no macro control.
bool MAudioPlugin::MCustomEditor::IsMacroControlTarget(const MStringT<60>& target) {
  for (int i = 0; i < target.GetLength(); ++i) {
    const auto c = target[i];
    if (!(c == '-' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A skin may write any number of digits.
int MAudioPlugin::MCustomEditor::ReadTargetNumber(const MStringT<60>& text) {
  // Reads an optional minus and then digits up to the first other character: "12a" gives 12, "-3"
  // gives -3, and a text without leading digits gives 0, which the callers refuse as a macro
  // control number.
  int i = 0;
  const bool negative = text.GetLength() > 0 && text[0] == '-';
  if (negative) i = 1;
  long long value = 0;
  // The cap applies after each digit, so the next multiplication by ten stays far inside 64 bits.
  // It lies one above INT_MAX so that a negated value can still reach INT_MIN; a positive one is
  // brought back to INT_MAX by the clamp below.
  for (; i < text.GetLength() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

MAudioPlugin::MCustomEditor::MCustomEditor(MControl& parent, const MStringT<60>& name, MAudioPlugin& plugin,
                                           char embedded)
    : MPluginWindow(parent, name, plugin), m_Plugin(plugin), m_Embedded(embedded) {
  SetCaptionType(MCaptionType::None);
  // An embedded editor gets neither the right-click handler nor the one for switching the GUI.
  if (!m_Embedded) {
    m_OnRightUp.Add(this, &MCustomEditor::OnRightClick);
    m_OnSwitchGUI.Add(this, &MCustomEditor::OnSwitchGUIPerform);
  }
}

MAudioPlugin::MCustomEditor::~MCustomEditor() {
  // The analysers' views and the tuner views are controls of this editor: the slots let go
  // of them before the controls go (under the lock the audio thread feeds them under).
  if (MCustomPluginData* data = m_Plugin.m_CustomData.get()) {
    MLockerT<1> lock(&data->m_Lock, true, 1);
    // The request is withdrawn under the same lock as the slots are emptied, so whoever takes the
    // lock sees both changes together. The lock is released before the macro controls are visited.
    data->m_AnalyzersRequested = false;
    for (int i = 0; i < MCustomPluginData::kSlots; ++i) {
      data->m_Analyzers[i].reset();
      data->m_Tuners[i].reset();
    }
  }
  // Load added this editor's controls to the macro controls' m_ActiveControls, so the macro
  // controls are told to drop them as the editor goes.
  for (int i = 0; i < m_Plugin.m_MultiParameters.GetCount(); ++i)
    m_Plugin.m_MultiParameters[i]->DestroyActiveControlsCustom();
}

// The last member serves as the picture whose pixels all skin positions and sizes are measured in.
// Without a picture the result is (0, 0), so code that divides by it has to test for that first.
MVector2DT<int> MAudioPlugin::MCustomEditor::GetBaseSize() const {
  const int count = m_Background.GetCount();
  if (count == 0) return {0, 0};
  const MBitmap& base = m_Background.GetMember(count - 1)->m_Bitmap;
  return {base.m_Width, base.m_Height};
}

// Registered factories come first and can therefore replace a built-in type of the same name.
// False means that the element is skipped without an error, while an invalid element throws. Apart
// from the factories, the creators fill in element.m_Control and, where they have them, the
// natural size and the scale.
bool MAudioPlugin::MCustomEditor::CreateElement(MXmlItem& item, MElement& element) {
  bool made = false;
  if (const ElementFactory factory = FindElementType(element.m_Type)) {
    // A factory that reports success but leaves m_Control null counts as having made nothing,
    // because the lines after the branches dereference it.
    made = factory(*this, item, element) && element.m_Control;
    if (made) m_PreviousValueControl = nullptr;
  } else if (IsType(element.m_Type, "analyzer") || IsType(element.m_Type, "tuner")) {
    // No target, and none of the attributes every other control takes.
    CreateAnalyzerElement(item, element);
    m_PreviousValueControl = nullptr;
    return true;
  } else {
    const bool text = IsType(element.m_Type, "text");
    if (element.m_Target.IsEmpty() && !text)
      throw MException(MStringT<60>(), MStringT<60>::Format("Control at position {0} has no target.")
                                           .arg(MStringT<60>::Format("{0.6},{1.6}")
                                                    .arg(static_cast<long long>(element.m_Position.x))
                                                    .arg(static_cast<long long>(element.m_Position.y))),
                       0);
    // This test has to precede the one for a numeric target: a lock on a single macro control has
    // a target such as "3", which would otherwise become an ordinary control.
    if (IsType(element.m_Type, "lock")) {
      CreateLockElement(item, element);
      made = true;
    } else if (IsMacroControlTarget(element.m_Target)) {
      made = CreateMacroControlElement(item, element);
    } else if (!m_Embedded && IsType(element.m_Target, "presets")) {
      // The preset name display handles its own clicks.
      auto* control = new MCustomPresetName(*this, element.m_Target, m_Plugin);
      element.m_Control = control;
      control->LoadCustomDefinition(item, &m_Plugin.GetBitmapRepository());
      element.m_NaturalSize = control->m_Size;
      element.m_Scale = control->m_Scale;
      m_PreviousValueControl = nullptr;
      made = true;
    } else if (!m_Embedded) {
      // Every remaining target becomes a switch, even a word without a command, which then gets no
      // handler. An embedded editor does not come here and skips such elements.
      element.m_Control = CreateCommandSwitch(item, element.m_Target);
      element.m_NaturalSize = element.m_Control->m_Size;
      element.m_Scale = static_cast<MCustomSwitch*>(element.m_Control)->m_Scale;
      m_PreviousValueControl = nullptr;
      made = true;
    }
  }
  if (!made) return false;
  // This and the sort index apply to whatever a factory or creator made, except analysers and
  // tuners, which returned earlier. A "static" of 0 leaves the flag as the creator set it.
  if (IntAttribute(item, "static", 0) != 0) element.m_Control->SetControlFlag(MControlFlag::kStatic, true);
  // The index takes effect when Load calls SortBySortIndex after the last element.
  if (item.HasAttribute("sortindex")) element.m_Control->m_SortIndex = static_cast<int8_t>(item.GetAttribute().GetInt32());
  // A title enable button enables or disables the macro controls of its group: every change
  // of its value refreshes them all.
  if (MMultiParameter* macro = element.m_MultiParameter;
      macro && macro->m_GUIEditorMode2 == MMultiParameter::MMultiParameterEditorMode::TitleEnableButton)
    macro->m_Parameter.m_OnActualise.Add(this, &MCustomEditor::OnUpdateGUIAllMultiParameters);
  return true;
}

void MAudioPlugin::MCustomEditor::OnUpdateGUIAllMultiParameters(MOnNotifyParams&) {
  for (int i = 0; i < m_Plugin.m_MultiParameters.GetCount(); ++i) m_Plugin.m_MultiParameters[i]->UpdateGUI(false);
  m_Plugin.InitializeEditor();
}

void MAudioPlugin::MCustomEditor::CreateAnalyzerElement(MXmlItem& item, MElement& element) {
  const bool analyzer = IsType(element.m_Type, "analyzer");
  const int source = item.GetExistingAttribute("source").GetInt32();
  // Sources count from 1, and source n uses slot n - 1.
  if (source < 1 || source > MCustomPluginData::kSlots)
    throw MException(MStringT<60>(), MStringT<60>(analyzer ? "Analyzer has invalid source." : "Tuner has invalid source."), 0);
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  if (analyzer) {
    // The view stays in a local owner while it is configured. If reading its settings throws, it
    // is destroyed here and the slot is left as it was.
    auto made = std::make_unique<MSpectralAnalyzerAdvanced>();
    MSpectralAnalyzerAdvanced& view = *made;
    view.m_Source = 2;
    view.m_Alpha = 0.75f;
    using A = MSpectralAnalyzerAdvanced;
    view.m_Capabilities = static_cast<uint8_t>((view.m_Capabilities & ~(A::CapabilityGainAxis | A::CapabilitySideChain)) |
                                               A::CapabilityGainAxis2 | A::CapabilityInput);
    const MStringT<60> stored = item.m_Value.GetString();
    if (!stored.IsEmpty()) {
      // The element's text is a stored settings tree in Base64.
      MMemoryStream bytes;
      bytes.WriteBinarizedBASE64String(stored, 0);
      // Writing left the position at the end of the stream, and loading has to start at the
      // beginning.
      bytes.Seek(0, MStream::kSeekFromBeginning);
      MXmlItem settings;
      settings.Load(bytes);
      MXmlStore store(0, &settings);
      view.Store(store);
    }
    MGraphEditor* graph = view.CreatePlainEditor(*this);
    graph->SetControlFlag(MControlFlag::kStatic, true);
    element.m_Control = graph;
    // Only the handover to the slot happens under the lock; the slower construction and loading
    // are finished by then, so the audio thread is not kept waiting for them.
    MLockerT<1> lock(&data.m_Lock, true, 1);
    data.m_Analyzers[source - 1] = std::move(made);
  } else {
    auto made = std::make_unique<MPolyTunerViewWithProcessors>(*this, MStringT<60>());
    MPolyTunerViewWithProcessors& view = *made;
    if (item.HasAttribute("notes")) {
      const MStringT<60> notes = item.GetAttribute().GetString();
      int string = 0;
      for (int start = 0; start <= notes.GetLength() && string < 6;) {
        int end = start;
        while (end < notes.GetLength() && notes[end] != ',') ++end;
        // Up to six notes go into entries 1 to 6, and entry 0 is left alone: "40,45" sets Notes[1]
        // to 40 and Notes[2] to 45. An empty entry reads as 0, and entries beyond the list keep
        // their values.
        view.m_PolyTuner.Settings().Notes[1 + string++] = ReadTargetNumber(notes.GetSubString(start, end - start));
        start = end + 1;
      }
      // The tuner's frequencies depend on the notes, so they are updated after the whole list has
      // been stored.
      view.m_PolyTuner.UpdateFrequencies();
    }
    // Only an attribute that is present and 0 switches it off; without the attribute it stays on.
    const bool polyOff = item.HasAttribute("polytuner") && item.GetAttribute().GetInt32() == 0;
    view.m_ViewFlags = static_cast<uint8_t>((polyOff ? MPolyTunerViewWithProcessors::kPolyTunerOff : 0) | 2);
    view.m_ControlType = MControlType::NoBackground;
    element.m_Control = made.get();
    MLockerT<1> lock(&data.m_Lock, true, 1);
    data.m_Tuners[source - 1] = std::move(made);
  }
}

// Makes the switch for a named command. The target decides twice: first which value the switch
// shows, if any, and then, once the skin is loaded, which handlers it gets.
MCustomSwitch* MAudioPlugin::MCustomEditor::CreateCommandSwitch(MXmlItem& item, const MStringT<60>& target) {
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  MValue* value = nullptr;
  char owned = 0;
  if (IsType(target, "a") || IsType(target, "b")) {
    // These values belong to the plugin's custom data, so owned stays 0 and the switch borrows
    // them.
    value = &data.m_SelectedValues[IsType(target, "b") ? 1 : 0];
  } else if (IsType(target, "oversampling")) {
    value = &data.m_Oversampling;
  } else if (IsType(target, "bypass")) {
    // With a bypass parameter the new value works directly on the parameter's storage; without one
    // it holds a state of its own that starts at 0. Either way the switch owns the value object.
    MTypeStorage<char, char> state =
        m_Plugin.m_Bypass ? MTypeStorage<char, char>(m_Plugin.m_Bypass->m_Storage.GetPointer()) : MTypeStorage<char, char>(char(0));
    value = new MValueNumber<char, char, 1, 0>(state, char(0), char(1));
    owned = 1;
  }
  auto* control = new MCustomSwitch(*this, target, value, owned);
  control->LoadCustomDefinition(item, &m_Plugin.GetBitmapRepository());
  using Click = void (MCustomEditor::*)(MOnClickParams&);
  struct Binding {
    const char* m_Target;
    Click m_Handler;
  };
  static const Binding kClicks[] = {
      {"a", &MCustomEditor::OnAB},           {"b", &MCustomEditor::OnAB},
      {"copyab", &MCustomEditor::OnCopyAB},  {"undo", &MCustomEditor::OnUndo},
      {"redo", &MCustomEditor::OnRedo},      {"www", &MCustomEditor::OnWWW},
      {"help", &MCustomEditor::OnWWWHelp},   {"email", &MCustomEditor::OnEmail},
      {"random", &MCustomEditor::OnRandom},  {"presetprev", &MCustomEditor::OnPresetPrev},
      {"presetnext", &MCustomEditor::OnPresetNext}, {"panic", &MCustomEditor::OnPanic},
      {"menu", &MCustomEditor::OnRightClick}, {"gui", &MCustomEditor::OnSwitchGUIHandler},
  };
  // "oversampling" and "bypass" are not in the table, because they react to a change of value
  // below and not to the release of the button.
  for (const Binding& binding : kClicks)
    if (IsType(target, binding.m_Target)) control->m_OnLeftUp.Add(this, binding.m_Handler);
  // Both preset buttons carry the index of their "presetid" as a tag, so that one handler can
  // serve several buttons with different ids. An absent id is looked up as an empty text.
  if (IsType(target, "presetprev") || IsType(target, "presetnext"))
    control->m_Tags.Set(0, new MTaggedInteger(data.GetPresetIDIndex(item.GetAttribute("presetid", ""))), true);
  if (IsType(target, "oversampling")) control->m_OnChange.Add(this, &MCustomEditor::OnOversamplingChange);
  if (IsType(target, "bypass")) {
    control->m_OnChange.Add(&m_Plugin, &MAudioPlugin::OnBypassChange);
    if (m_Plugin.m_Bypass) {
      // Registration comes before the state update, so that the new switch is among the editors
      // being updated and starts with the current bypass state.
      m_Plugin.m_Bypass->RegisterEditor(*control);
      m_Plugin.m_Bypass->UpdateEditorState();
    }
  }
  return control;
}

void MAudioPlugin::MCustomEditor::CreateLockElement(MXmlItem& item, MElement& element) {
  // Two states, whatever the skin wrote.
  item.SetAttribute("count", MVariant(MStringT<60>("2")));
  std::vector<int> numbers;
  const MStringT<60>& target = element.m_Target;
  // Splits the target at commas; "4,7,9" gives 4, 7 and 9. An empty part reads as 0 and is refused
  // by check.
  for (int start = 0; start <= target.GetLength();) {
    int end = start;
    while (end < target.GetLength() && target[end] != ',') ++end;
    numbers.push_back(ReadTargetNumber(target.GetSubString(start, end - start)));
    start = end + 1;
  }
  if (numbers.empty()) throw MException(MStringT<60>(), MStringT<60>("Lock doesn't have any targets."), 0);
  const int count = m_Plugin.m_MultiParameters.GetCount();
  auto check = [&](int number) {
    if (number < 1 || number > count)
      throw MException(MStringT<60>(),
                       MStringT<60>::Format("Invalid lock multiparameter number {0}.").arg(static_cast<long long>(number)),
                       0);
    return m_Plugin.m_MultiParameters[number - 1];
  };
  MMultiParameter* owner = check(numbers[0]);
  // All listed macro controls share the lock of the first one. For "4,7,9" the links of 4, 7 and 9
  // all point to the m_Lock of 4, so one switch locks the three together.
  for (int number : numbers) check(number)->m_LockLink = &owner->m_Lock;
  // The switch owns this value object, but the state it works on stays in the first macro control,
  // which therefore has to outlive the switch.
  auto* value = new MValueNumber<char, char, 1, 0>(MTypeStorage<char, char>(&owner->m_Lock), 0, 1);
  auto* control = new MCustomSwitch(*this, element.m_Target, value, 1);
  element.m_Control = control;
  control->LoadCustomDefinition(item, &m_Plugin.GetBitmapRepository());
  element.m_NaturalSize = control->m_Size;
  element.m_Scale = control->m_Scale;
  m_PreviousValueControl = nullptr;
}

// Makes a control bound to the macro control that the target numbers. Each branch creates the
// control, loads its skin attributes and, in most cases, registers it with the parameter; the
// common tail then sets up the follow chain, help and hiding. False is returned for an unknown
// type.
bool MAudioPlugin::MCustomEditor::CreateMacroControlElement(MXmlItem& item, MElement& element) {
  bool showHelp = IntAttribute(item, "ShowHelp", 1) != 0;
  const bool text = IsType(element.m_Type, "text");
  const int index = ReadTargetNumber(element.m_Target);
  const int count = m_Plugin.m_MultiParameters.GetCount();
  const bool inRange = index >= 1 && index <= count;
  // Past this check macro is null only for a "text" element, which is why the other branches use
  // it without a test.
  if (!text && !inRange)
    throw MException(MStringT<60>(),
                     MStringT<60>::Format("Control attached to multiparameter {0} by specifying '{2}' (mp count is {1}).")
                         .arg(static_cast<long long>(index) - 1)
                         .arg(static_cast<long long>(count))
                         .arg(element.m_Target),
                     0);
  MMultiParameter* macro = inRange ? m_Plugin.m_MultiParameters[index - 1] : nullptr;
  // An XY pad below names the partner again.
  if (macro) macro->m_XYPartner = nullptr;
  MBitmapRepository* repository = &m_Plugin.GetBitmapRepository();
  // The knob or slider made here, which a following knob may follow.
  MCustomControlWithFollow* valueControlMade = nullptr;

  if (element.m_Type.IsEmpty()) {
    auto* knob = new MCustomKnob(*this, element.m_Target, macro->m_Parameter.GetValue(), 0);
    element.m_Control = knob;
    knob->m_Parameter = &macro->m_Parameter;
    knob->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = knob->m_Size;
    element.m_Scale = knob->m_Scale;
    macro->m_Parameter.RegisterEditor(*knob);
    // Both downward meter modes invert the filler, so the knob's picture fills from the opposite
    // side.
    const int mode = macro->m_GUIEditorMode2;
    if (mode == MMultiParameter::MMultiParameterEditorMode::MeterDownHorizontal ||
        mode == MMultiParameter::MMultiParameterEditorMode::MeterDown)
      knob->m_FillerInverted = 1;
    if (!macro->IsAllowTextEdit()) knob->SetValueFlag(MControlValue::kTextEntry, false);
    // This call sets or clears the flag, so a meter is static even when the skin says "static" 0,
    // and any other knob follows the attribute.
    knob->SetControlFlag(MControlFlag::kStatic,
                         macro->m_Mode == MMultiParameterMode::Meter || IntAttribute(item, "static", 0) != 0);
    // Needs a knob or slider as the element made just before; otherwise the attribute has no
    // effect. The follower also gives up its help text, leaving that to the control it follows.
    if (IntAttribute(item, "followprevctrl", 0) != 0 && m_PreviousValueControl) {
      m_PreviousValueControl->SetFollower(knob);
      showHelp = false;
    }
    valueControlMade = knob;
  } else if (IsType(element.m_Type, "slider")) {
    auto* slider = new MCustomSlider(*this, element.m_Target, macro->m_Parameter.GetValue(), 0);
    element.m_Control = slider;
    slider->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = slider->m_Size;
    element.m_Scale = slider->m_Scale;
    macro->m_Parameter.RegisterEditor(*slider);
    if (!macro->IsAllowTextEdit()) slider->SetValueFlag(MControlValue::kTextEntry, false);
    if (macro->m_Mode == MMultiParameterMode::Meter) slider->SetControlFlag(MControlFlag::kStatic, true);
    valueControlMade = slider;
  } else if (IsType(element.m_Type, "xypad")) {
    CreateXYPadElement(item, element, *macro);
  } else if (IsType(element.m_Type, "switch")) {
    auto* control = new MCustomSwitch(*this, element.m_Target, macro->m_Parameter.GetValue(), 0);
    element.m_Control = control;
    control->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = control->m_Size;
    element.m_Scale = control->m_Scale;
    // A trigger switch is not registered as an editor of the parameter. Instead it carries the
    // macro control's index as a tag and calls the macro control when it is switched on.
    if (macro->m_Mode == MMultiParameterMode::Trigger) {
      control->m_Tags.Set(0, new MTaggedInteger(macro->m_Index), true);
      control->m_OnSwitchedOn.Add(macro, &MMultiParameter::OnMultiParameterSwitch);
      control->m_StateMode = 1;
    } else {
      macro->m_Parameter.RegisterEditor(*control);
    }
  } else if (IsType(element.m_Type, "image")) {
    auto* control = new MCustomImage(*this, element.m_Target);
    element.m_Control = control;
    control->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = control->m_Size;
    macro->m_Parameter.RegisterEditor(*control);
    showHelp = false;
  } else if (IsType(element.m_Type, "needle")) {
    auto* needle = new MNeedle(*this, element.m_Target, *macro->m_Parameter.GetValue());
    element.m_Control = needle;
    // The needle's points are in the editor's coordinates: its position comes first.
    needle->m_Position = element.m_Position;
    needle->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = needle->m_Size;
    element.m_Scale = needle->m_Scale;
    macro->m_Parameter.RegisterEditor(*needle);
    // The needle listens to the parameter's event in addition to being its registered editor, so
    // that it is refreshed on every announcement of that event.
    macro->m_Parameter.m_OnActualise.AddAvoidDuplicates(static_cast<MControl*>(needle), &MControl::OnPerformActualise);
  } else if (IsType(element.m_Type, "set")) {
    auto* control = new MCustomSet(*this, element.m_Target, macro->m_Parameter);
    element.m_Control = control;
    control->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = control->m_Size;
    macro->m_Parameter.RegisterEditor(*control);
    showHelp = false;
  } else if (IsType(element.m_Type, "menu")) {
    MMultiParameter::MActiveControls& active = macro->m_ActiveControls;
    // The step list stays the macro control's: its switcher handler reads the entry chosen.
    auto* menu = new MCustomMenu(*this, element.m_Target,
                                 macro->InitializeSwitcherList(active.m_SwitcherContents, active.m_SwitcherValue), 0);
    // The macro control keeps a pointer to the menu so that its switcher handler can find the
    // control; the menu itself is a child of this editor.
    active.m_Switcher = menu;
    element.m_Control = menu;
    menu->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = menu->m_Size;
    element.m_Scale = menu->m_Scale;
    // The macro control takes the chosen entry before its parameter, as the menu's editor,
    // announces the change (which brings the step list back to the macro control's value).
    menu->m_OnChange.Add(macro, &MMultiParameter::OnMultiParameterBankSwitcherChanged);
    macro->m_Parameter.RegisterEditor(*menu);
  } else if (IsType(element.m_Type, "meter")) {
    // A bar meter has no picture to take its size from.
    item.GetExistingAttribute("size");
    auto* meter = new MBarMeter(*this, element.m_Target, 0, 0, MStdFont::Small, 40, 16);
    element.m_Control = meter;
    macro->m_Parameter.m_OnActualise.AddAvoidDuplicates(static_cast<MControl*>(meter), &MControl::OnPerformActualise);
    meter->m_LineSize = IntAttribute(item, "linesize", 0);
    const int mode = macro->m_GUIEditorMode2;
    const bool down = mode == MMultiParameter::MMultiParameterEditorMode::MeterDownHorizontal ||
                      mode == MMultiParameter::MMultiParameterEditorMode::MeterDown;
    MBarMeter::Range2Colors& range = macro->GetBarRange(down ? 1 : 0);
    // The skin's colours replace the bands' own (a colour with alpha 0 keeps the style's).
    range.m_Modifier1.ParseString(item.GetAttribute("color1", "000000FF"));
    range.m_Modifier2.ParseString(item.GetAttribute("color2", "000000FF"));
    // The meter refers to a range that lives in the macro control, so the colours parsed above
    // change that shared range and not a copy.
    meter->m_Ranges.Add(&range);
    element.m_NaturalSize = PairAttribute(item, "size");
  } else if (IsType(element.m_Type, "units")) {
    auto* display = new MCustomUnitDisplay(*this, element.m_Target, macro->m_Parameter);
    element.m_Control = display;
    display->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = display->m_Size;
    element.m_Scale = display->m_Scale;
    macro->m_Parameter.RegisterEditor(*display);
  } else if (IsType(element.m_Type, "order")) {
    MakeOrderEditor(*this, item, element, *macro);
  } else if (text) {
    auto* control = new MCustomText(*this, element.m_Target);
    element.m_Control = control;
    control->LoadCustomDefinition(item, repository);
    element.m_NaturalSize = control->m_Size;
    element.m_Scale = control->m_Scale;
    // A text without a valid macro control number shows what the skin gives it and is bound to
    // nothing.
    if (macro) macro->m_Parameter.RegisterEditor(*control);
    showHelp = false;
  } else {
    return false;  // a type this editor does not know: skipped, the follow chain kept
  }
  // A knob or slider becomes the one the next knob may follow, and any other known type ends the
  // chain. With knobs A, B and C in a row, where B and C ask to follow, B follows A and C follows
  // B.
  m_PreviousValueControl = valueControlMade;
  element.m_MultiParameter = macro;
  if (macro && showHelp) {
    element.m_Control->SetHelpMessage(macro->GetHelpMessage());
    element.m_Control->SetControlFlag(MControlFlag::kDocumentedByParent, macro->m_GenerateDoc);
  }
  if (macro && IntAttribute(item, "hideonbypass", 0) != 0) {
    macro->m_HideOnBypass = true;
    if (m_Plugin.m_Bypass) m_Plugin.m_Bypass->m_OnEdited.Add(macro, &MMultiParameter::OnBypassChange);
  }
  return true;
}

void MAudioPlugin::MCustomEditor::CreateXYPadElement(MXmlItem& item, MElement& element, MMultiParameter& horizontal) {
  const MStringT<60> second = item.GetAttribute("target2", "");
  // A missing "target2" reads as 0 and is refused below, so a pad cannot be made with one axis.
  const int number = ReadTargetNumber(second);
  const int count = m_Plugin.m_MultiParameters.GetCount();
  if (number < 1 || number > count)
    throw MException(MStringT<60>(),
                     MStringT<60>::Format("XY pad attached to multiparameter {0} by specifying '{2}' (mp count is {1}).")
                         .arg(static_cast<long long>(number) - 1)
                         .arg(static_cast<long long>(count))
                         .arg(second),
                     0);
  MMultiParameter& vertical = *m_Plugin.m_MultiParameters[number - 1];
  auto* pad = new MCustomXYPad(*this, element.m_Target, horizontal.m_Parameter.GetValue(), vertical.m_Parameter.GetValue());
  element.m_Control = pad;
  // A blend over the banks: one corner per bank on a circle, weighted with the macro
  // control's own power. The last macro control has no successor to blend with.
  const bool last = &horizontal == m_Plugin.m_MultiParameters[count - 1];
  // All four conditions have to hold for the circular layout; otherwise the pad stays a plain one
  // over the two values.
  if (horizontal.m_Mode == MMultiParameterMode::Banks && horizontal.m_BankCount > 2 && horizontal.m_XYPad4Banks && !last) {
    pad->ConfigureCircularPad(horizontal.m_BankCount);
    // The pad gets the address of the macro control's own power, not a copy, so both work on the
    // same number.
    pad->SetCircleRatioPower(MTypeStorage<double, double>(&horizontal.m_XYRatioPower));
    for (int k = 0; k < pad->GetCornerCount(); ++k) {
      MStringT<60> name;
      if (k < horizontal.m_BankName.GetCount()) name = horizontal.m_BankName[k];
      // A bank without a name is labelled by its place: k = 0 gives A and k = 2 gives C.
      if (name.IsEmpty()) name.AppendCharacters(MChar(static_cast<unsigned short>('A' + k)), 1);
      pad->GetCornerLabel(k) = MContent(name, MSet<char>());
    }
  }
  // The skin is read after the corners have been set up, so loading already finds the pad in its
  // final form.
  pad->LoadCustomDefinition(item, &m_Plugin.GetBitmapRepository());
  element.m_NaturalSize = pad->m_Size;
  element.m_Scale = pad->m_Scale;
  horizontal.m_Parameter.RegisterEditor(*pad);
  vertical.m_Parameter.RegisterEditor(*pad);
  // The link is stored on both sides, so either macro control can find the other.
  horizontal.m_XYPartner = &vertical;
  vertical.m_XYPartner = &horizontal;
}

void MAudioPlugin::MCustomEditor::Load(MXmlItem* item) {
  int idle = 0;
  // The flag changes from 0 to 1 in one atomic step. A call that arrives while another load for
  // the same plugin is running returns without touching anything.
  if (!m_Plugin.m_EditorLoading.compare_exchange_strong(idle, 1)) return;
  // The destructor lowers the flag on every way out, including the exceptions thrown below;
  // otherwise one broken skin would block all later loads.
  struct Release {
    std::atomic<int>& flag;
    ~Release() { flag.store(0); }
  } release{m_Plugin.m_EditorLoading};

  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  {
    MXmlItem configuration;
    m_Plugin.LoadGlobalConfiguration(configuration, 0);
    data.m_GUIIndex = IntAttribute(configuration, "GUI", 0);
  }
  // The plugin's custom data is itself an XML item and serves as the definition when the caller
  // passes none.
  MXmlItem& definition = item ? *item : static_cast<MXmlItem&>(data);
  // A count below 1 would divide by zero (or choose nothing): one variant.
  const int variants = std::max(1, IntAttribute(definition, "GUICount", 1));
  // Brings a stored index into the range of this definition: index 5 with 3 variants becomes 2.
  data.m_GUIIndex %= variants;
  MXmlItem* variant =
      definition.GetExistingSubItem(MStringT<60>::Format("GUI{0}").arg(static_cast<long long>(data.m_GUIIndex)));
  // Without a sub item for the chosen index the definition itself is the skin, which also covers
  // definitions that have no variants at all.
  MXmlItem& skin = variant ? *variant : definition;

  m_Background.Clear();
  m_Background.LoadGlobal(skin.GetAttribute("Background", "plugin"), &m_Plugin.GetBitmapRepository(),
                          MColorizationSettings(), MStringT<60>());
  // Every position and size is measured against the picture, so loading stops here without one.
  if (m_Background.GetCount() == 0) throw MException(MStringT<60>(), MStringT<60>("Main image is not available."), 0);

  m_BottomStretch = IntAttribute(skin, "BottomStretch", 0);
  m_Height = IntAttribute(skin, "Height", 0);
  m_BottomColor = MColor();
  if (skin.HasAttribute("BottomColor")) m_BottomColor.ParseString(skin.GetAttribute().GetString());
  m_AllowEnlarging = static_cast<char>(IntAttribute(skin, "AllowEnlarging", 1));
  m_AllowCentering = static_cast<char>(IntAttribute(skin, "AllowCentering", 0));
  // Read from the definition and not from the variant, so all variants share one border size.
  if (definition.HasAttribute("ResizingBorderSize"))
    m_ResizingBorderSize = static_cast<int8_t>(definition.GetAttribute().GetInt32());

  m_ControlType = MControlType::NoBackground;
  SetControlFlag(MControlFlag::kAutoSaveState, false);

  // Scales of zero mark an editor that has not been loaded yet. A later load keeps the scale and
  // does not set the window size again.
  const bool firstLoad = m_EditorScale[0] == 0 && m_EditorScale[1] == 0;
  if (firstLoad) {
    MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
    const double dpi = system ? system->GetDPIFactor(*this) : 1.0;
    // At a DPI factor of 1 the picture is shown at half its pixel size: 1600 pixels become 800. At
    // a factor of 2 it is shown pixel for pixel.
    m_EditorScale[0] = m_EditorScale[1] = 0.5 * dpi;
  }
  if (!m_Embedded) m_Plugin.UpdateTitleEnableButtonAssociations(m_Plugin.m_MultiParameters);
  // The controls show the state as it stands and run no macro control: a run drives its
  // targets, so what plays would then depend on whether an editor ever opened.
  m_PreviousValueControl = nullptr;
  // The elements are taken in the order of the skin, on which "followprevctrl" depends.
  MXmlItem::IteratorName controls(skin, MStringT<60>("control"));
  while (++controls) {
    MXmlItem& element = *controls.m_Current;
    MElement made;
    made.m_Type = element.GetAttribute("type", "");
    made.m_Target = element.GetAttribute("target", "");
    made.m_Position = PairAttribute(element, "pos");
    try {
      if (!CreateElement(element, made)) continue;
      // A "size" in the skin takes precedence over the size the control found from its picture.
      const MVector2DT<int> size = element.HasAttribute("size") ? PairAttribute(element, "size") : made.m_NaturalSize;
      if (MMultiParameter* macro = made.m_MultiParameter) {
        // UpdateGUI comes after the control has joined the list, so that the new control is
        // included in the update.
        macro->m_ActiveControls.m_Controls.Add(made.m_Control);
        macro->UpdateGUI(0);
      }
      const MVector2DT<int>& p = made.m_Position;
      // The rectangle is in picture pixels and includes its last row and column: position (10, 20)
      // with size (100, 50) gives 10, 20, 109, 69. The scale is a pointer to the control's own
      // scale, through which InitializeControl writes later.
      m_Placements.push_back({made.m_Control, made.m_Scale, MRectT<int>(p.x, p.y, p.x + size.x - 1, p.y + size.y - 1)});
    } catch (MException& e) {
      // Adds the element's target and type to the message and passes it on, so the first failing
      // element ends the load.
      throw MException(MStringT<60>(), MStringT<60>::Format("Error loading control {0} of type {1}.\n\nError: {2}")
                                           .arg(made.m_Target)
                                           .arg(made.m_Type)
                                           .arg(e.m_Message),
                       0);
    }
  }
  m_PreviousValueControl = nullptr;
  // Sorting waits until every control has been made and has its index.
  SortBySortIndex();

  if (!m_Embedded && firstLoad && m_Plugin.m_EditorResizable) {
    const MVector2DT<int> base = GetBaseSize();
    const MVector2DT<int> natural(RoundToInt(base.x * m_EditorScale[0]), RoundToInt(base.y * m_EditorScale[1]));
    MVector2DT<int> size = natural;
    // A width above 0 means that a size has been stored. It is kept without the style's resize
    // factor, so it is limited to the screen and fitted to the picture's proportions first and
    // multiplied by the factor last. With a factor of 2, a stored width of 500 opens at 1000, and
    // InitializeControl turns this back into 500.
    if (m_Plugin.m_EditorWidth > 0) {
      MVector2DT<int> stored(m_Plugin.m_EditorWidth, m_Plugin.m_EditorHeight);
      const MVector2DT<int> screen = GetScreenSizeDPI();
      // Without a screen there is nothing to clamp to.
      if (screen.x > 0 && screen.y > 0) stored = MVector2DT<int>(std::min(stored.x, screen.x), std::min(stored.y, screen.y));
      stored = ModifyResize(stored);
      m_Plugin.m_EditorWidth = stored.x;
      m_Plugin.m_EditorHeight = stored.y;
      const double factor = ResizeFactor(*this);
      size = MVector2DT<int>(RoundToInt(stored.x * factor), RoundToInt(stored.y * factor));
    }
    SetConstantSize(size);
    SetControlFlag(MControlFlag::kResizableX, true);
    SetControlFlag(MControlFlag::kResizableY, true);
    // The window can shrink to half its natural size.
    m_MinimalSize = MVector2DT<int>(natural.x / 2, natural.y / 2);
  }

  bool views = false;
  for (int i = 0; i < MCustomPluginData::kSlots; ++i) views |= data.m_Analyzers[i] || data.m_Tuners[i];
  if (views) {
    // The request flag is raised last and under the lock, after the slots are filled and the
    // analysers initialised. The destructor works in the opposite order and lowers it first.
    m_Plugin.InitializeCustomAnalyzers(1);
    MLockerT<1> lock(&data.m_Lock, true, 1);
    data.m_AnalyzersRequested = true;
  }
}

void MAudioPlugin::MCustomEditor::InitializeControl() {
  const MVector2DT<int> current = GetEffectiveSize();
  const double factor = ResizeFactor(*this);
  // The size is divided by the style's factor before it is stored, so the same stored size fits
  // when the factor differs at the next opening.
  m_Plugin.m_EditorWidth = RoundToInt(current.x / factor);
  m_Plugin.m_EditorHeight = RoundToInt(current.y / factor);
  const MVector2DT<int> base = GetBaseSize();
  MVector2DT<int> size = current;
  // A fixed editor ignores the size it was given and returns to the picture's size times the
  // editor scale.
  if (!m_Plugin.m_EditorResizable) {
    size = MVector2DT<int>(RoundToInt(base.x * m_EditorScale[0]), RoundToInt(base.y * m_EditorScale[1]));
    SetConstantSize(size);
  }
  MControl::InitializeControl();
  m_ImageTopLeft = MVector2DT<int>(0, 0);
  // Both corners lie inside the picture, hence the minus one; Paint adds it again to get the width
  // and height.
  m_ImageBottomRight = MVector2DT<int>(size.x - 1, size.y - 1);
  // The width alone sets the scale for both axes, so controls keep their proportions: a picture
  // 1000 wide shown at 750 gives 0.75.
  const double scale = base.x > 0 ? static_cast<double>(size.x) / base.x : 1.0;
  m_ControlScale[0] = m_ControlScale[1] = scale;
  for (const MPlacement& placement : m_Placements) {
    const MRectT<int>& r = placement.m_Rect;
    placement.m_Control->m_Position = MVector2DT<int>(RoundToInt(r.left * scale), RoundToInt(r.top * scale));
    // Position and size are computed from the unscaled rectangle each time, so rounding errors do
    // not add up over repeated resizing. At 0.75 a rectangle from 10 to 109 starts at 8 (7.5
    // rounded to even) and is 75 wide. The subtraction is done in double because skin values may
    // be too far apart for int.
    placement.m_Control->SetConstantSize(
        MVector2DT<int>(RoundToInt((static_cast<double>(r.right) - r.left + 1) * scale),
                        RoundToInt((static_cast<double>(r.bottom) - r.top + 1) * scale)));
    // Null for types that report no scale, such as images, sets and bar meters.
    if (placement.m_Scale) placement.m_Scale[0] = placement.m_Scale[1] = scale;
  }
}

// Fits a requested size to the picture's proportions by keeping its leading side. For a picture
// 1000 by 500, a request of 800 by 700 becomes 800 by 400.
MVector2DT<int> MAudioPlugin::MCustomEditor::ModifyResize(MVector2DT<int> size) {
  const MVector2DT<int> base = GetBaseSize();
  if (base.x < 1 || base.y < 1) return size;
  // In 64 bits: a size asked for far beyond the screen does not wrap.
  auto clamp = [](long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); };
  // A picture taller than wide is led by its height: 400 by 800 with a requested height of 600
  // gives a width of 300.
  if (base.x < base.y) return {clamp(static_cast<long long>(base.x) * size.y / base.y), size.y};
  return {size.x, clamp(static_cast<long long>(base.y) * size.x / base.x)};
}

int MAudioPlugin::MCustomEditor::GetCurrentResizingBorderSize() const {
  const int border = m_ResizingBorderSize;
  // The border is given in skin pixels and grows with the controls; 0 or a negative value means
  // none.
  return border > 0 ? RoundToInt(border * m_ControlScale[0]) : 0;
}

void MAudioPlugin::MCustomEditor::Paint(MDrawer& drawer) {
  const MVector2DT<int> size = GetEffectiveSize();
  // Without a picture the whole area is painted black, so the window still has defined content.
  if (m_Background.GetCount() == 0) {
    drawer.FillRectangle(MRectT<int>(0, 0, size.x - 1, size.y - 1), MColor(0, 0, 0, 255), MColorOp::AlphaBlend);
    return;
  }
  const MRectT<int> area(m_ImageTopLeft.x, m_ImageTopLeft.y, m_ImageBottomRight.x, m_ImageBottomRight.y);
  const int areaWidth = area.right - area.left + 1, areaHeight = area.bottom - area.top + 1;
  // The bottom colour fills the control only when it is visible, no rows are to be stretched and
  // the picture leaves part of the control uncovered.
  const bool filled =
      m_BottomColor.a != 0 && m_BottomStretch == 0 && (areaWidth < size.x || areaHeight < size.y);
  if (filled) drawer.FillRectangle(MRectT<int>(0, 0, size.x - 1, size.y - 1), m_BottomColor, MColorOp::AlphaBlend);
  // The picture is chosen by the width to be covered, so its height may differ from that of the
  // base picture.
  MBitmap* bitmap = m_Background.GetBitmap(areaWidth, 1);
  if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) return;
  int rows = 0;
  if (m_BottomStretch != 0) {
    const int baseHeight = GetBaseSize().y;
    // "BottomStretch" counts rows of the base picture and is converted to the picture in use: 40
    // rows at a base height of 800 become 20 in a picture 400 high. The product is formed in 64
    // bits so that a large skin value does not overflow.
    rows = baseHeight > 0 ? static_cast<int>(static_cast<long long>(m_BottomStretch) * bitmap->GetHeight() / baseHeight) : 0;
    // At least one row; at most the rows above the first, so the stretched rows stay
    // inside the picture whatever the skin asks for.
    rows = std::clamp(rows, 1, std::max(1, bitmap->GetHeight() - 1));
  }
  if (filled)
    drawer.StretchBlt(area, *bitmap, MRectT<int>(0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1), 255,
                      MColorOp::Copy);
  else
    drawer.StretchBltBottomStretch(area, *bitmap, rows, m_BottomColor, 255, MColorOp::Copy);
}
