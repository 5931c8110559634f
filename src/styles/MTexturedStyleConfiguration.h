#pragma once
// The style configuration dialog: the window in which the user chooses the style that
// paints the framework's windows, its size, its five main colours, colour inversion and
// upper-case labels, and keeps colour schemes as presets.
//
// Every change applies at once: the dialog writes a configuration item, hands it to the
// style's LoadConfiguration, initialises the style again and has every window brought up
// to date, so the dialog (painted by the same style) changes with it. "Ok" ends the modal
// run with ok (1) and keeps what was applied; "Cancel" puts back the configuration the
// style had when the dialog opened and ends with cancel (2). The dialog writes no file.
//
// MBaseStyleConfiguration: the window, the colour-scheme presets and the Cancel logic, for
// any MBaseStyle. MTexturedStyleConfiguration: the controls for the textured style.
//
// The dialog catches nothing: an MException of the style's SaveConfiguration,
// LoadConfiguration or Initialize leaves the handler and goes to whoever fired the event.
//
// Threads: [main-thread] only; no lock of its own.
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/core/MControl.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"
#include "kernel/MStringList.h"
#include "params/MValueList.h"
#include "styles/MBaseStyle.h"

class MCaptionButton;
class MSelector;
class MTexturedStyle;

// The size choices of the dialog: their texts and their sizes in percent.
namespace MTexturedStyleSizes {
constexpr int Count = 11;
extern const char* const Names[Count];
extern const int Sizes[Count];
// The entry that shows the size factor resize: the first whose size is at least resize x
// 100 rounded (60% for anything up to 60%); a factor beyond 300% shows "90%".
int EntryOfResize(double resize);
}  // namespace MTexturedStyleSizes

class MBaseStyleConfiguration : public MWindow {
 public:
  // A top-level window "Style configuration" owned by the window of control, painted by
  // style, its state saved (but not its size or its sub-controls'); it keeps style's
  // configuration as it is now for Cancel. Throws the MException of SaveConfiguration.
  MBaseStyleConfiguration(MControl& control, MBaseStyle& style);
  ~MBaseStyleConfiguration() override;

  // Applies the dialog's state to the style (styleChanged: another style was chosen;
  // presetLoaded: a colour scheme was loaded into the style).
  virtual void UpdateStyle(char styleChanged, char presetLoaded) = 0;
  // Initialises the style again and brings every window up to date (prepare: the module's
  // style is made ready for the change first). An open colour-scheme window keeps at least
  // the size it had; then it, or else the dialog, is activated.
  void UpdateChange(char prepare);

  void OnStyleChange(MOnNotifyParams& params);
  void OnStyleSettingsChange(MOnNotifyParams& params);
  void OnStyleSettingsChange(MOnItemParams<MCaptionButton*>& params);
  void OnStylePresetChange(MOnNotifyParams& params);
  // Puts back the configuration from before the dialog and ends it with cancel.
  void OnCancel(MOnClickParams& params);

  // The style the dialog configures (borrowed): the one it was made for, or the module's
  // private copy once a change made the shared style private.
  MBaseStyle& GetConfiguredStyle() const { return *m_ConfiguredStyle; }

  // Set once a change has been applied to the style.
  bool m_ChangeApplied = false;
  // The colour schemes of the selected style; its target edits the configured style.
  MBaseStylePresetManager m_PresetManager;
  // The style's configuration when the dialog opened.
  MXmlItem m_SavedConfiguration;

 protected:
  // When the style's module holds a style, it becomes what the window system makes of it
  // for a change (a private copy when it is shared); the dialog follows it.
  void PrepareModuleStyle();

  MBaseStyle* m_ConfiguredStyle;  // borrowed
};

class MTexturedStyleConfiguration : public MBaseStyleConfiguration {
 public:
  // The dialog's controls over style, the style list showing the current style selected
  // (found ignoring case; nothing is announced), the size and the colours style has now.
  MTexturedStyleConfiguration(MControl& control, MTexturedStyle& style);
  ~MTexturedStyleConfiguration() override;

  // A change of size, colour or switch writes every current value with the selected style;
  // a change of style keeps size and switches and asks for the new style's colour scheme
  // ("SetDefaultColors"); a loaded scheme re-applies the style's own configuration. After a
  // change of style or a loaded scheme the colour buttons and switches show the style's.
  void UpdateStyle(char styleChanged, char presetLoaded) override;
  // Points the colour schemes at the database of the selected style.
  void UpdateSelectedStyle();
  void OnStyleResizeChange(MOnNotifyParams& params);

  MTexturedStyle& GetStyle() const;
  // The name at the style list's selection; empty for an empty list.
  MStringT<60> GetSelectedStyleName() const;

  MSelector* m_StyleSelector = nullptr;  // owned by the control tree
  MStringList m_StyleNames;
  MValueStaticStringList m_SizeValue;
  bool m_InvertColors = false;
  bool m_EnableUpperCase = false;
  MColor m_MainColors[MBaseStyle::kMainColorCount];

 private:
  // The style's configured colours and switches into the dialog's copies; the controls
  // showing them are repainted.
  void TakeStyleSettings();
};
