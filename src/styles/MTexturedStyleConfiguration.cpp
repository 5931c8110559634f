/*
 * Builds the dialog that edits a style while its windows show the result, and carries the choices
 * back into that style. The change handlers end in UpdateStyle, which saves the style to an XML
 * item, overwrites the attributes the dialog edits, loads the item again and refreshes the
 * windows. MBaseStyleConfiguration keeps what does not depend on the kind of style: the configured
 * style, the settings saved at opening, the presets and cancelling. PrepareModuleStyle must run
 * before the style is changed, because a style shared with other modules is first replaced by a
 * copy.
 */
#include "styles/MTexturedStyleConfiguration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/values/MSelector.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MColorEditor.h"
#include "gui/widgets/MStatic.h"
#include "kernel/MException.h"
#include "styles/MTexturedStyle.h"

namespace MTexturedStyleSizes {
// Entry i is the label of Sizes[i], and the size selector stores just the index. Both tables must
// be changed together.
const char* const Names[Count] = {"60%",  "80%",  "90%",  "100%", "120%", "140%",
                                  "160%", "180%", "200%", "250%", "300%"};
// Must stay ascending, as EntryOfResize takes the first entry that is not smaller than the factor.
const int Sizes[Count] = {60, 80, 90, 100, 120, 140, 160, 180, 200, 250, 300};

// Finds the table entry to show for a resize factor, rounding up between entries: 1.1 becomes 110
// and gives entry 4 (120%), 0.5 gives entry 0. Anything above 300% gives entry 2, the same as the
// default.
int EntryOfResize(double resize) {
  // A factor that is no number shows as the largest ones do.
  const double percent = resize * 100;
  // Written as a negation because comparisons with NaN are false, so NaN ends up here along with
  // infinity. The bound also keeps the value within the range of a 32-bit long for lround.
  if (!(std::fabs(percent) < 1e9)) return 2;
  // Rounding keeps a factor written by this dialog, such as 140 * 0.01, at its own entry when the
  // product is a tiny bit off.
  const long p = std::lround(percent);
  for (int i = 0; i < Count; ++i)
    if (p < Sizes[i] + 1) return i;
  return 2;
}
}  // namespace MTexturedStyleSizes

namespace {

using Text = MStringT<60>;
using Key = MStringAndHashT<24>;

// These attribute names are written over the ones from SaveConfiguration, so they have to match
// the names the style reads and writes.
const Key kStyleKey(Text("Style"));
const Key kResizeKey(Text("Resize"));
const Key kInvertColorsKey(Text("InvertColors"));
const Key kEnableUpperCaseKey(Text("EnableUpperCase"));
const Key kSetDefaultColorsKey(Text("SetDefaultColors"));

Key MainColorKey(int index) {
  // Room for the nine letters, up to six digits and the terminating zero; index 2 gives
  // MainColor2.
  char name[16];
  std::snprintf(name, sizeof name, "MainColor%d", index);
  return Key(Text(name));
}

// The control under which the module's windows live.
MControl& WindowRootOf(MControl& control) {
  MControl* top = &control;
  while (top->GetParent()) top = top->GetParent();
  // The topmost parent is used if it is the module's root itself or has no module to ask;
  // otherwise the module's root control is.
  if (top->HasControlFlag(MControlFlag::kModuleRoot) || !top->m_Module) return *top;
  return top->m_Module->GetRootControl();
}

constexpr MSet<char> kLabelText{3, 4};

// The caption buttons switch a char; the dialog's switches are bools of one byte.
static_assert(sizeof(bool) == sizeof(char), "a switch is shared as a byte");
// The storage writes straight into the dialog's flag without a copy. The flag must outlive the
// button, and the byte written has to be 0 or 1 to be a valid bool.
MTypeStorage<char, char> SwitchOf(bool& flag) { return MTypeStorage<char, char>(reinterpret_cast<char*>(&flag)); }

}  // namespace

// ---- The window ---------------------------------------------------------------------------------

MBaseStyleConfiguration::MBaseStyleConfiguration(MControl& control, MBaseStyle& style)
    : MWindow(&WindowRootOf(control), Text("MBaseStyleConfiguration")), m_ConfiguredStyle(&style) {
  MakeWindow(&control, Text("Style configuration"), 1, MVector2DT<int>(), MVector2DT<int>(), 0);
  m_Flags.Set(MControlFlag::kAutoSaveState, true);
  m_Flags.Set(MControlFlag::kSaveWindowSize, false);
  m_Flags.Set(MControlFlag::kSaveSubControlState, false);
  SetStyle(&style);
  // Taken before the dialog changes anything; OnCancel loads it back.
  style.SaveConfiguration(m_SavedConfiguration);
  m_PresetManager.m_StyleTarget.m_PresetStyle = &style;
  m_PresetManager.m_OnPresetLoaded.Add(this, &MBaseStyleConfiguration::OnStylePresetChange);
}

MBaseStyleConfiguration::~MBaseStyleConfiguration() {
  // The presets' caption buttons tell the manager when they go: the tree goes while the
  // manager is still there.
  DestroyControls(0);
}

// Makes sure that the style about to be changed belongs to this module alone. If the module hands
// out a copy, the dialog, the preset manager and the dialog's own drawing switch over to it.
void MBaseStyleConfiguration::PrepareModuleStyle() {
  // A style shared by several modules remembers the last one that initialised it: the
  // module is the dialog's own, where its windows live.
  MWindowsModule* module = m_Module ? m_Module : m_ConfiguredStyle->m_Module;
  if (!module || !module->GetDefaultStyle()) return;
  MStyle* before = module->GetDefaultStyle();
  MStyle* after = module->PrepareChangeStyle();
  // Nothing to switch if the module kept its style, or if the dialog configures a style other than
  // the module's default.
  if (after == before || before != m_ConfiguredStyle) return;
  // The shared style stays as it is for the other modules; this dialog changes the copy.
  auto* copy = dynamic_cast<MBaseStyle*>(after);
  if (!copy) return;
  // UpdateChange takes the module from the style first, so the copy has to know the right one.
  copy->m_Module = module;
  m_ConfiguredStyle = copy;
  m_PresetManager.m_StyleTarget.m_PresetStyle = copy;
  if (m_Style == before) m_Style = copy;
}

// Initialises the changed style and has the open windows take it up, while keeping the preset
// window's size and focus. Pass prepare as 0 when PrepareModuleStyle was already called for this
// change.
void MBaseStyleConfiguration::UpdateChange(char prepare) {
  if (prepare) PrepareModuleStyle();
  // Asked once before and once after the update, as refreshing the windows can close or replace
  // the preset window. A pointer from before must not be used afterwards.
  const auto shownPresetWindow = [this]() -> MControl* {
    MControl* window = m_PresetManager.m_Window;
    if (!window || !window->IsWindowVisible() || window->m_Size.x <= 0 || window->m_Size.y <= 0) return nullptr;
    return window;
  };
  MVector2DT<int> presetWindowSize;
  const bool keepPresetWindow = shownPresetWindow() != nullptr;
  if (keepPresetWindow) presetWindowSize = shownPresetWindow()->m_Size;

  MBaseStyle& style = *m_ConfiguredStyle;
  MWindowsModule* module = style.m_Module ? style.m_Module : m_Module;
  // Thrown before the style is initialised or a window touched.
  if (!module) throw MException(Text(), Text("The style has no GUI module."), 0);
  // Comes before the windows are updated, so that they find the style's new resources.
  style.Initialize(*module);
  m_ChangeApplied = true;
  if (MWindows::Instance) MWindows::Instance->UpdateStyle(style);

  MControl* presetWindow = keepPresetWindow ? shownPresetWindow() : nullptr;
  if (presetWindow) {
    const MVector2DT<int> now = presetWindow->m_Size;
    // The window never ends smaller than it was: 500 x 400 before and 480 x 420 after the update
    // give 500 x 420.
    presetWindow->SetSize(MVector2DT<int>(std::max(now.x, presetWindowSize.x), std::max(now.y, presetWindowSize.y)));
    presetWindow->Activate();
  } else {
    Activate();
  }
}

// The arguments are styleChanged and presetLoaded. A new style brings its own colours, a changed
// setting keeps the style, and a loaded preset is already in the configured style when its handler
// runs.
void MBaseStyleConfiguration::OnStyleChange(MOnNotifyParams&) { UpdateStyle(1, 0); }
void MBaseStyleConfiguration::OnStyleSettingsChange(MOnNotifyParams&) { UpdateStyle(0, 0); }
void MBaseStyleConfiguration::OnStyleSettingsChange(MOnItemParams<MCaptionButton*>&) { UpdateStyle(0, 0); }
void MBaseStyleConfiguration::OnStylePresetChange(MOnNotifyParams&) { UpdateStyle(0, 1); }

void MBaseStyleConfiguration::OnCancel(MOnClickParams&) {
  PrepareModuleStyle();
  // Changes were applied as they were made, so cancelling has to load the old settings and refresh
  // the windows again.
  m_ConfiguredStyle->LoadConfiguration(m_SavedConfiguration);
  UpdateChange(1);
  EndModal(MModalValue::Cancel);
}

// ---- The textured style's controls -------------------------------------------------------------

namespace {
// The two handlers of a settings change: a control's change notification and a caption
// button's click.
constexpr void (MBaseStyleConfiguration::*kSettingsChange)(MOnNotifyParams&) =
    &MBaseStyleConfiguration::OnStyleSettingsChange;
// The pointer's type selects the overload, since OnStyleSettingsChange exists for two kinds of
// parameters.
constexpr void (MBaseStyleConfiguration::*kSwitchClick)(MOnItemParams<MCaptionButton*>&) =
    &MBaseStyleConfiguration::OnStyleSettingsChange;
}  // namespace

MTexturedStyleConfiguration::MTexturedStyleConfiguration(MControl& control, MTexturedStyle& style)
    : MBaseStyleConfiguration(control, style) {
  m_SizeValue.SetTable(MTexturedStyleSizes::Names, MTexturedStyleSizes::Count);
  // Entry 2 is 90%, the one EntryOfResize also falls back to.
  m_SizeValue.m_Default = 2;
  m_SizeValue.SetDefault();

  auto* buttons = new MLayoutBottom(*this);
  auto* column = new MLayoutVertical(*this);

  style.GetResourceList(m_StyleNames);
  m_StyleSelector = new MSelector(*this, Text("Styles"), nullptr, 0, 0);
  m_StyleSelector->SetSelectorFlag(MSelector::kVertical, true);
  // About as many columns as rows, between 1 and 4: 10 styles give 3 columns, 30 give 4, and an
  // empty list still gives 1.
  m_StyleSelector->m_Columns =
      std::max(1, std::min(static_cast<int>(std::sqrt(static_cast<double>(m_StyleNames.GetCount()))), 4));
  m_StyleSelector->m_MinimalClientSize = MVector2DT<int>(300, 200);
  m_StyleSelector->SetFont(MStdFont::Large2);
  const Text& current = style.GetStyleName();
  int selected = 0;
  bool found = false;
  for (int i = 0; i < m_StyleNames.GetCount(); ++i) {
    const Text& name = m_StyleNames[i];
    m_StyleSelector->AddItem(MContent(name, kLabelText));
    // The comparison covers just the given number of characters, so the lengths are compared
    // first; otherwise a name that merely starts with the current one would match. The first match
    // wins, and without one entry 0 is selected.
    if (!found && name.GetLength() == current.GetLength() &&
        Text::CompareStrings(name, 0, current, 0, name.GetLength()) == 0) {
      selected = i;
      found = true;
    }
  }
  m_StyleSelector->SetSelected(selected);
  // Attached after SetSelected, so that setting up the dialog does not count as a change of style.
  m_StyleSelector->m_OnChange.Add(static_cast<MBaseStyleConfiguration*>(this), &MBaseStyleConfiguration::OnStyleChange);
  column->Add(*m_StyleSelector);

  auto* sizePanel = new MPanel(*this, Text("size"), 1);
  sizePanel->SetCaption(Text("Size"), MCaptionType::Normal);
  sizePanel->m_LayoutRatio.y = 0;
  auto* sizeGrid = new MLayoutGrid(*sizePanel, 2, 0);
  // The selector works on m_SizeValue, so the style's factor is put there before the selector is
  // built and its handler attached.
  m_SizeValue.m_Storage.Set(MTexturedStyleSizes::EntryOfResize(style.m_Resize));
  auto* sizeSelector = new MSelector(*sizePanel, Text("Resize"), &m_SizeValue, 0, 1);
  sizeGrid->Add(*new MLabel(*sizePanel, Text(), MContent(Text("Resize"), kLabelText), 0));
  sizeGrid->Add(*sizeSelector);
  sizeSelector->m_OnChange.Add(this, &MTexturedStyleConfiguration::OnStyleResizeChange);
  column->Add(*sizePanel);

  auto* colorPanel = new MPanel(*this, Text("colors"), 1);
  colorPanel->SetCaption(Text("Color settings"), MCaptionType::Normal);
  colorPanel->m_LayoutRatio.y = 0;
  colorPanel->SetHelpMessage(Text(
      "<name>Color settings panel</name> contains additional visual settings for the selected style, mainly colors. "
      "This way you can alter the appearance of the selected style. The presets available here are the color schemes "
      "(palettes) available for the style. You can organise them into folders, manage them, export and import them. "
      "<p>When you first look at the schemes for a particular style you will see 8 color schemes contained in the Root "
      "folder. There may be more or there may be some in sub-folders. These first 8 (remember that they run across, "
      "then down) have a special use. When the default style is selected for a plugin then the color scheme to be "
      "used is chosen from these 8 presets, depending on the category into which the software falls (with one or two "
      "exceptions).The recommended conventions for the color schemes are:<p>Blue - dynamics<p>Green - equalization, "
      "filtering<p>Brown - reverb, delay<p>Grey/blue - modulation<p>Red - limiting, saturation, distortion<p>"
      "Cyan/yellow - stereo<p>Purple/pink - time, pitch, unison...<p>Grey - utilities, tools<p>in that order. For "
      "some styles (e.g. Quillmere) the distinguishing color is the Background color (the first of the 4 or 5); for "
      "others (e.g. Tessaloam) it is the Highlights color (the fourth of the 4 or 5) and for others (e.g. Vandrift) "
      "both are used."));
  m_PresetManager.CreateCaptionButton(*colorPanel, 1, 0, 1, 1);
  m_PresetManager.m_OnPresetLoaded.AddAvoidDuplicates(static_cast<MControl*>(this), &MControl::OnChangeForward);
  column->Add(*colorPanel);

  // Fills the colours and switches from the style before the controls below are built on top of
  // these members.
  TakeStyleSettings();
  auto* colorGrid = new MLayoutGrid(*colorPanel, 4, 0);
  // In the order of m_MainColors. There are five labels, so kMainColorCount must not grow beyond 5
  // without adding one.
  const char* labels[] = {"Background", "Title & border", "Text & shapes", "Highlights", "Inactive window overlay"};
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "maincoloreditor%d", i);
    colorGrid->Add(*new MLabel(*colorPanel, Text(), MContent(Text(labels[i]), kLabelText), 0));
    // Edits m_MainColors[i] in place; the handler then has UpdateStyle write the colours to the
    // style.
    auto* button = new MColorSelectButton(*colorPanel, Text(id), MColorStorage(&m_MainColors[i]));
    button->m_MinimalClientSize.y = 32;
    button->SetHelpMessage(Text("<name>Color</name> button shows a color editor to configure particular color."));
    button->m_OnChange.Add(static_cast<MBaseStyleConfiguration*>(this), kSettingsChange);
    colorGrid->Add(*button);
  }

  // The button switches m_InvertColors itself through the shared byte, so its click handler just
  // has to apply the settings.
  auto* invert = new MCaptionButton(Text("InvertColors"), MContent(Text("Invert"), kLabelText), 1,
                                    SwitchOf(m_InvertColors));
  invert->m_HelpText = Text(
      "<name>Invert</name> button toggles between the normal and inverted state, where bright colors become dark and "
      "vice versa.");
  invert->m_OnClick.Add(static_cast<MBaseStyleConfiguration*>(this), kSwitchClick);
  colorPanel->AddUserCaptionButton(invert);
  auto* upperCase = new MCaptionButton(Text("EnableUpperCase"), MContent(Text("Upper-case"), kLabelText), 1,
                                       SwitchOf(m_EnableUpperCase));
  upperCase->m_HelpText = Text(
      "<name>Upper-case</name> button enables the upper-case transformation, which makes most labels displayed in "
      "upper-case.");
  upperCase->m_OnClick.Add(static_cast<MBaseStyleConfiguration*>(this), kSwitchClick);
  colorPanel->AddUserCaptionButton(upperCase);

  auto* ok = new MButton(*this, Text("ok"), MContent(Text("Ok"), kLabelText));
  // Just closes the dialog with this value, as the changes are already in the style.
  ok->m_ModalValue = MModalValue::Ok;
  ok->m_MinimalClientSize.y = 24;
  ok->SetHelpMessage(Text("<name><img icon=ok> Ok</name> button accepts the settings and closes the window."));
  buttons->Add(*ok);
  // Goes through OnCancel, which first puts the saved settings back.
  auto* cancel = new MButton(*this, Text("cancel"), MContent(Text("Cancel"), kLabelText),
                             MButton::MakeClickHandler(static_cast<MBaseStyleConfiguration*>(this),
                                                       &MBaseStyleConfiguration::OnCancel));
  cancel->m_MinimalClientSize.y = 24;
  cancel->SetHelpMessage(Text("<name><img icon=cancel> Cancel</name> button cancels any changes."));
  buttons->Add(*cancel);

  UpdateSelectedStyle();
}

MTexturedStyleConfiguration::~MTexturedStyleConfiguration() {
  // The size selector and the colour buttons borrow this object's value and colours.
  DestroyControls(0);
}

MTexturedStyle& MTexturedStyleConfiguration::GetStyle() const {
  // A private copy of a textured style is a textured style (MTexturedStyle::Duplicate).
  return static_cast<MTexturedStyle&>(GetConfiguredStyle());
}

// Returns an empty name if there are no styles. The index is clamped, so a selector without a
// selection gives the first style.
MStringT<60> MTexturedStyleConfiguration::GetSelectedStyleName() const {
  if (m_StyleNames.GetCount() == 0) return Text();
  const int index = std::clamp(m_StyleSelector->GetSelected(), 0, m_StyleNames.GetCount() - 1);
  return m_StyleNames[index];
}

// Copies the style's colours and switches into the members the controls edit, the opposite
// direction to UpdateStyle.
void MTexturedStyleConfiguration::TakeStyleSettings() {
  MBaseStyle& style = GetConfiguredStyle();
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i) m_MainColors[i] = style.m_ConfiguredMainColors[i];
  m_InvertColors = style.m_InvertColors;
  m_EnableUpperCase = style.m_UpperCase;
}

// Carries the dialog's state into the style by way of an XML item, so settings the dialog does not
// show keep their values. With a loaded preset the style already holds the new settings and is
// saved and loaded unchanged; otherwise the dialog's values are written over the saved ones.
void MTexturedStyleConfiguration::UpdateStyle(char styleChanged, char presetLoaded) {
  MXmlItem configuration(Text("Style"));
  GetConfiguredStyle().SaveConfiguration(configuration);
  if (!presetLoaded) {
    configuration.SetAttribute(kStyleKey, MVariant(GetSelectedStyleName()));
    // The dialog's colours belong to the old style, so they are written only while the style stays
    // the same.
    if (!styleChanged)
      for (int i = 0; i < MBaseStyle::kMainColorCount; ++i)
        configuration.SetAttribute(MainColorKey(i), MVariant(m_MainColors[i].GetString()));
    const int entry = std::clamp(static_cast<int>(m_SizeValue.GetIndex()), 0, MTexturedStyleSizes::Count - 1);
    // Turns the percentage into a factor: entry 4 is 120 and gives 1.2.
    configuration.SetAttribute(kResizeKey, MVariant(MTexturedStyleSizes::Sizes[entry] * 0.01));
    configuration.SetAttribute(kInvertColorsKey, MVariant(m_InvertColors));
    configuration.SetAttribute(kEnableUpperCaseKey, MVariant(m_EnableUpperCase));
    // The colours saved above stay in the item: the base style replaces them with the new
    // style's colour scheme.
    if (styleChanged) configuration.SetAttribute(kSetDefaultColorsKey, MVariant(true));
  }
  // Must come before GetStyle below, as it can replace the configured style with a copy. Loading
  // earlier would change the style of other modules too.
  PrepareModuleStyle();
  GetStyle().LoadConfiguration(configuration);
  // Called with 0, as the style was prepared two steps above.
  UpdateChange(0);
  if (styleChanged || presetLoaded) {
    // A new style or preset changed the colours and switches behind the dialog's back. They are
    // read again, and the controls showing them are repainted.
    TakeStyleSettings();
    Invalidate();
  }
  // Keeps the preset manager on the presets of the style now selected.
  UpdateSelectedStyle();
}

void MTexturedStyleConfiguration::UpdateSelectedStyle() { m_PresetManager.SetStyleName(GetSelectedStyleName()); }

// The selector has stored the new index in m_SizeValue by now. Resizing counts as a settings
// change, so the colours are kept.
void MTexturedStyleConfiguration::OnStyleResizeChange(MOnNotifyParams&) { UpdateStyle(0, 0); }
