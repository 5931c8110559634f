#pragma once
// MBaseStyle: what every real style shares: the style pack (a resource library whose
// definition item is the style definition) and the user's configuration, the main colours,
// the standard colours and the metrics the style paints and measures with.
//
// Configuration keys (the style settings), as LoadConfiguration carries them into the
// definition for the next Initialize, SaveConfiguration writes them back and
// IsSameConfiguration compares them:
//   "Resize"            copied; absent: the text "1". Saved as the resize field (double).
//   "ColorScheme"       decimal text (a leading "-" allowed; digits beyond int saturate);
//                       kept as the colour-scheme field, saved only when 0 or more.
//   "SetDefaultColors"  non-zero: the colour scheme's preset is merged into the
//                       configuration first (PreProcessConfiguration).
//   "InvertColors", "EnableUpperCase"  int; saved as booleans.
//   "MainColor0".."MainColor4"  copied when present; saved as the configured colours' text.
//
// MBaseStylePresetManager: the colour schemes of one style, the presets of the database
// "StyleSettings_" + the style's name (letters only).
//
// Threads: [main-thread].
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/MControl.h"
#include "io/MXmlItem.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "styles/MStyle.h"

class MResourceLibrary;

class MBaseStyle : public MStyle {
 public:
  static constexpr int kMainColorCount = 5;
  static constexpr int kMetricCount = 50;
  static constexpr int kControlTypeCount = 25;
  using MainColors = MColor[kMainColorCount];

  MBaseStyle();
  // Deletes the owned resource library.
  ~MBaseStyle() override;

  // ---- Packs ------------------------------------------------------------------------------
  // The owned style pack; throws MException "Style resources have not been loaded." when
  // there is none.
  MResourceLibrary& GetResources();
  bool HasResources() const { return m_ResourceLibrary != nullptr; }
  // Replaces the pack by one loaded from stream; a pack that fails to load leaves none and
  // its MException passes on.
  void Load(MStream& stream) override;
  // Takes library (owned); the old pack is deleted.
  void SetResourceLibrary(MResourceLibrary& library) override;
  // Writes the whole pack; throws without one.
  void Save(MStream& stream) override;
  // Loads the product's built-in pack (the resource "mstyle"); when that fails, the
  // configuration of an empty item lets the concrete style choose a pack of its own.
  void LoadDefaults();
  // The resource path when set, else the folder of the module's file.
  MStringT<60> GetResourcePath() override;
  // Appends the names (no folder, no extension) of the "mstyle" files in the resource
  // path, sorted.
  void GetResourceList(MStringList& list) override;

  // ---- Configuration ----------------------------------------------------------------------
  // Writes configuration's keys into the definition (throws without a pack); the colour
  // scheme's preset may be merged into configuration first.
  void LoadConfiguration(MXmlItem& configuration) override;
  // Sets the keys on configuration from the state in force; throws without a pack.
  void SaveConfiguration(MXmlItem& configuration) override;
  // True when configuration would change nothing ("Resize", inversion, upper case and the
  // main colours present). Merges the colour scheme's preset into configuration.
  bool IsSameConfiguration(MXmlItem& configuration) override;
  // With a non-zero "SetDefaultColors" and a "ColorScheme", merges that colour scheme of the
  // style named by "Style" ("Neon" when empty) into configuration. A scheme the database
  // lacks, or a negative one, drops "InvertColors" and the main colours from it instead, so
  // that the definition's own colours apply.
  void PreProcessConfiguration(MXmlItem& configuration);

  // Stores the module; loads the built-in pack when none is attached; takes inversion,
  // upper case, the main colours and the resize factor from the definition.
  void Initialize(MWindowsModule& module) override;
  bool ShowConfiguration(MControl&) override { return false; }

  // ---- Answers from the state -------------------------------------------------------------
  // Main colour 4 with half its alpha.
  MColor GetInactiveColor(MControl* window) override;
  int GetMetrics(MStyleMetrics::Enum metric) override;
  uint8_t GetTextShadowAlpha(MControl& control) override;
  MControl* GetCaptionButtonControl(MControl&, MCaptionButton&) override { return nullptr; }
  // value × the resize factor, rounded, unless the factor is within 0.01 of 1.
  int ConvertStandardX(int value) override;
  int ConvertStandardY(int value) override;
  double GetResizeFactor() override { return m_ResizeFactor; }
  void InitControl(MControl&) override {}
  int Event(MControl&, const MSystemEventParams&) override { return 0; }
  void DestroyControl(MControl&) override {}

  // Whether control is painted inverted in state.
  virtual bool IsInverted(MControl& control, MControlState::Set state) = 0;
  virtual int GetCaptionHeight(MControlType::Enum type, MCaptionType::Enum caption, char vertical) = 0;
  virtual int GetBorderSize(MControlType::Enum type, char vertical) = 0;

  // ---- Helpers ----------------------------------------------------------------------------
  // Reads "MainColor0".."MainColor4" of item into colours; a missing 0 to 3 becomes opaque
  // grey (127, 127, 127), a missing 4 colour 3 with alpha 0.
  static void LoadMainColors(MXmlItem& item, MainColors& colours);
  // Without "height" in item nothing changes. Else height = "height" × scale, width =
  // "width" × scale (when present, else 0; below 1 it becomes the height), both truncated
  // and converted from standard units.
  void LoadFontDimensions(MXmlItem& item, float scale, float& width, float& height);
  // The "ColorScheme" text as a number: an optional "-", then digits up to the first other
  // character; beyond the range of int it saturates. Empty or no digits: 0.
  static int32_t ParseColorScheme(const MStringT<60>& text);

  // The state in force.
  MColor m_Colors[kMainColorCount];
  MColor m_InvertedColors[kMainColorCount];
  int32_t m_Metrics[kMetricCount] = {};
  float m_StateAlphaFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool m_InvertColors = false;
  bool m_UpperCase = false;
  MColor m_MainColors[kMainColorCount];            // as painted (inverted with the inversion)
  MColor m_ConfiguredMainColors[kMainColorCount];  // as the definition gives them
  double m_Resize = 1.0;
  double m_ResizeFactor = 1.0;  // resize × the window system's DPI factor
  int32_t m_ColorScheme = -1;   // the colour scheme last configured; -1: none
  MVector2DT<int32_t> m_DefaultLayoutBorders[kControlTypeCount];
  uint8_t m_TextShadowAlphas[kControlTypeCount] = {};

 private:
  MResourceLibrary* m_ResourceLibrary = nullptr;  // owned
};

class MBaseStylePresetManager : public MPresetManager {
 public:
  // Fills presets with the presets of database, one child item each, in order; a database
  // that does not exist leaves it empty. May throw MException.
  using DatabaseReader = void (*)(const MStringT<60>& database, MXmlItem& presets);

  // The manager of the database "StyleSettings" until a style name is set.
  MBaseStylePresetManager();
  ~MBaseStylePresetManager() override;

  // Binds the manager to the database "StyleSettings_" + the letters of name.
  void SetStyleName(MStringT<60> name);
  // Reads the database's presets anew.
  void LoadXML();
  // A copy of preset index into item; throws MException "Index out of range." for an
  // index outside the database.
  void GetItemExtracted(int index, MXmlItem& item) const;

  // Where the colour-scheme databases are read from (null: nowhere, so every database is
  // empty). Process-wide; set before styles are configured.
  static void SetDatabaseReader(DatabaseReader reader);

 private:
  MPresetBase m_OwnTarget;
  MXmlItem m_Presets;
};
