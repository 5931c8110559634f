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
// "StyleSettings_" + the ASCII letters and digits of the style's name.
//
// Threads: [main-thread].
#include <cstdint>
#include <initializer_list>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MColor.h"
#include "graphics/MFont.h"
#include "graphics/MPictureBudget.h"
#include "gui/core/MControl.h"
#include "io/MXmlItem.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "styles/MStyle.h"

class MResourceLibrary;
struct MStyleEmbeddedImage;

class MBaseStyle : public MStyle {
 public:
  static constexpr int kMainColorCount = 5;
  static constexpr int kMetricCount = 50;
  static constexpr int kControlTypeCount = 25;
  static constexpr int kIconCount = MStdIcon::ParsedCount;
  static constexpr int kBitmapCount = MStdBitmap::Count;
  static constexpr int kFontCount = 8;
  static constexpr int kCursorCount = MStdCursor::Count;
  // The tag under which a built cursor records its standard number: "Scri" in memory order.
  static constexpr int32_t kCursorTag = 'S' | 'c' << 8 | 'r' << 16 | 'i' << 24;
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
  // Takes library (owned); the old pack is deleted. Marks the pack as handed in.
  void SetResourceLibrary(MResourceLibrary& library) override;
  // Whether the pack came through SetResourceLibrary (rather than Load).
  bool IsResourceLibraryHandedIn() const { return m_LibraryHandedIn; }
  // Deletes the owned pack (none afterwards).
  void ReleaseResources() {
    delete m_ResourceLibrary;
    m_ResourceLibrary = nullptr;
    m_LibraryHandedIn = false;
  }
  // Lets go of the pack without deleting it (a copy that borrowed its owner's).
  void ForgetResourceLibrary() {
    m_ResourceLibrary = nullptr;
    m_LibraryHandedIn = false;
  }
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

  // Builds the state the lookups answer from, out of the definition (the pack's root item;
  // the built-in pack is loaded when none is attached). Root attributes: "InvertColors",
  // "EnableUpperCase", the main colours, "Resize" (below 0.1, above 10 or not a number: 1),
  // the fifty metrics by name (MStyleMetrics: default and conversion), "invertbitmaps".
  // Elements: "fonts" (required) with "normal", "bold", "italic", "small", "large1" to
  // "large3" (required) and "large4" (else "large3" at three times its size), each with
  // "height", "width", "bold", "italic", "id" (a font file of the pack), "spacebetweenchars",
  // "verticalshift", "verticalspace" and "face" children ("name", "height", "width", "bold",
  // "italic"); "colors" ("red", "green", "blue", "disabledalpha", "focusedalpha",
  // "highlightedalpha", "clickedalpha"); "contentrendering" (per control type
  // "textshadowalpha"). Resources: "bitmap" + the standard bitmap names.
  // A font is its first face that loads, else the "id" file, else the first of "Roboto",
  // "D-Din", "Arial" and "Tahoma", else the first system font. Throws MException when a
  // required element is missing or "No fonts are available on the system.". The pack's
  // pictures are weighed against one budget (m_PictureBudget) from here on: a pack whose
  // pictures do not load or pass it fails here or in the concrete style's loading with
  // WerePicturesRefused() set; a caller then uses another style.
  void Initialize(MWindowsModule& module) override;
  // What Initialize reads before the pictures and fonts: the module, the pack, inversion,
  // upper case, the main colours and the resize factor.
  void InitializeSettings(MWindowsModule& module);
  // The pack's image name into bitmap: TGA, else, for a resource that starts as a JPEG does,
  // JPEG (whose error passes on; any other resource passes the TGA error on); a name the
  // pack lacks gives 1 x 1 transparent black. With scale, a resize factor below 1 or of 1.5
  // and more resamples it to its size in standard units. The modified mark is cleared.
  // Throws "Style resources have not been loaded." without a pack, and kPicturesRefused
  // when the picture (or its resampled copy) does not fit the budget, before it is made.
  void LoadStyleBitmap(MBitmap& bitmap, const MStringT<60>& name, char scale);
  // The pack's coverage mask name into mask ("MASK"; a damaged one stays as the failed read
  // left it, a missing one is cleared); with scale always resampled to its size in standard
  // units. The modified mark is cleared. Throws without a pack, and kPicturesRefused when
  // the mask passes the budget (it is cleared then): the coverage its header claims, and its
  // resampled copy, are weighed before it is read.
  void LoadStyleAlphaMask(MAlphaMask& mask, const MStringT<60>& name, char scale);
  // Weighs the masks of names (each with its resampled copy when scale is set) together, as
  // their headers claim, before any is read: a set of masks the budget cannot keep throws
  // kPicturesRefused (WerePicturesRefused() set) having decoded none. Counts nothing; a name
  // the pack lacks or a header the reader refuses weighs nothing.
  void WeighStyleAlphaMasks(std::initializer_list<MStringT<60>> names, char scale);
  // What a mask resource's header claims: its coverage bytes and, with scale, those of its
  // resampled copy (both 0 for a header the reader refuses).
  struct MaskClaim {
    long long m_Coverage = 0, m_Copy = 0;
  };
  MaskClaim ClaimOfStyleAlphaMask(MResourceLibrary::Item& item, char scale);
  // Resamples a picture of the pack to size (MBitmap::ChangeSize) within the budget, which
  // counts the copy before it is made and gives the original back; throws kPicturesRefused.
  void ResizeStyleBitmap(MBitmap& bitmap, const MVector2DT<int>& size, int mode);
  // Whether a picture of the pack failed to load or passed the budget since Initialize began.
  bool WerePicturesRefused() const { return m_PicturesRefused || m_PictureBudget.WasRefused(); }
  // Shows style's refusal (the exception that ended its Initialize) when its pack's pictures
  // were refused, for a caller that uses another style instead.
  static void ReportRefusedPictures(MStyle& style, const MException& exception);
  // The refusal of pictures beyond the budget.
  static constexpr const char* kPicturesRefused = "The style's pictures need more than 256 MB of memory.";

  // ---- Lookups ----------------------------------------------------------------------------
  // The standard icon, decoded from the embedded set on first use at the icon size (a
  // stream that fails stays empty and is tried again); an index outside the icons gives an
  // empty mask.
  MAlphaMask* GetIcon(MStdIcon::Enum icon, MControl* control, MControlState::Set state) override;
  // The standard bitmap; an index outside them gives an empty bitmap.
  MBitmap* GetBitmap(MStdBitmap::Enum bitmap, MControl* control, MControlState::Set state) override;
  // The standard font ("normal" for an index outside them) with its capitals switch set for
  // this request: the style's upper case and, with a control, the control's mark.
  MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) override;
  // The standard cursor, its image decoded on first use; it records its number under
  // kCursorTag. A cursor outside the sixteen is the plain one.
  MCursor* GetCursor(MStdCursor::Enum cursor, MControl* control, MControlState::Set state) override;
  // The standard colour; with a control its inverted twin when the control is inverted,
  // its alpha scaled by the state's factors. An index outside them is opaque black.
  MColor GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) override;
  // The colour with the state's alpha, lightened or darkened (hue kept) when its brightness
  // lies too close to the control's background. Without a control: not inverted.
  MColor AdjustColor(MColor color, MControl* control, MControlState::Set state) override;
  // The value bar of a value control, the band of a selector: the shape colour tinted by
  // main colour 3 and the control's colourise colour, with the alpha override.
  MColor GetValueButtonColor(MControlValue& control) override;
  MColor GetSelectorColor(MSelector& selector) override;
  MColor GetBarMeterColor(MBarMeter& meter) override;
  // The alpha factor of a state: "disabledalpha" unless enabled, times the focused,
  // highlighted and clicked factors the state has.
  float GetStateAlphaFactor(MControlState::Set state) const;
  // The side of the icons and the embedded set (13 or 26 pixels) they are decoded from.
  MVector2DT<int> GetIconSize() const { return m_IconSize; }
  int GetIconSetSize() const;

  // ---- Frame geometry ---------------------------------------------------------------------
  // The border is (metric "WindowBorderSizeX", "WindowBorderSizeY") for a window, else
  // GetBorderSize(type, false); the caption height GetCaptionHeight(type, caption, window).
  MVector2DT<int> GetFrameBorder(MControl& control);
  int GetControlCaptionHeight(MControl& control);
  // With a caption the rectangle's top becomes the caption height.
  void FinishClientRectangle(MControl& control, MRectT<int>& rect) override;
  int GetSizeFromClientSize(MControl& control, char vertical, int clientSize) override;
  int GetClientSizeFromSize(MControl& control, char vertical, int size) override;
  // Client: inside the border (and caption); inner: inside GetBorderSize(type, true) for a
  // control, the border for a window. A collapsed control is its collapsed height.
  void SetupControlClientArea(MControl& control, MRectT<int>& client, MRectT<int>& inner) override;
  bool IsInsideControlCaption(MControl& control, const MVector2DT<int>& point) override;
  // Only a negative border asks for room: (max(0, -2 border.x), max(0, -2 border.y)).
  MVector2DT<int> GetMinimalClientSize(MControl& control) override;
  MVector2DT<int32_t> GetDefaultLayoutBorder(MControl& control) override;
  // (0, caption height) with a caption, else (0, twice the inner border's height).
  MVector2DT<int> GetCollapsedControlSize(MControl& control) override;
  // The control's height and its constant height become 0.
  void SetMinimalSizeAfterCollapse(MControl& control) override;
  // The outer size of a client size; for a control the border is GetBorderSize(type, flags).
  MVector2DT<int> ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int flags) override;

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

  // Whether control is painted inverted in state: exactly one of its two inversion marks is
  // set.
  virtual bool IsInverted(MControl& control, MControlState::Set state);
  // The height of a caption of a control type (of a window root when windowRoot is set).
  virtual int GetCaptionHeight(MControlType::Enum type, MCaptionType::Enum caption, char windowRoot) = 0;
  // The frame of a control type per side, outer or (inner set) the inner one.
  virtual MVector2DT<int> GetBorderSize(MControlType::Enum type, char inner) = 0;

  // ---- Helpers ----------------------------------------------------------------------------
  // Reads "MainColor0".."MainColor4" of item into colours; a missing 0 to 3 becomes opaque
  // grey (127, 127, 127), a missing 4 colour 3 with alpha 0.
  static void LoadMainColors(MXmlItem& item, MainColors& colours);
  // Without "height" in item nothing changes. Else height = "height" × scale, width =
  // "width" × scale (when present, else 0; below 1 it becomes the height), both truncated
  // and converted from standard units. Sizes beyond 1000 are held at 1000, and one that is
  // not a number counts as 0.
  void LoadFontDimensions(MXmlItem& item, float scale, float& width, float& height);
  // The "ColorScheme" text as a number: an optional "-", then digits up to the first other
  // character; beyond the range of int it saturates. Empty or no digits: 0.
  static int32_t ParseColorScheme(const MStringT<60>& text);
  // The colour with its brightness inverted, hue and alpha kept: each of red, green and
  // blue becomes c (255 - m) / m for the largest of them m; black becomes white.
  static MColor InvertBrightness(MColor colour);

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
  MAlphaMask m_Icons[kIconCount];
  MVector2DT<int> m_IconSize{13, 13};
  const MStyleEmbeddedImage* m_IconSource = nullptr;  // one of the embedded sets
  MBitmap m_Bitmaps[kBitmapCount];
  MFont m_Fonts[kFontCount];
  MCursor m_Cursors[kCursorCount];
  // What the pack's pictures keep, counted from each Initialize on: the standard bitmaps,
  // the concrete style's images, their resized and recoloured copies.
  MPictureBudget m_PictureBudget;

 protected:
  // The window system's DPI factor the resize factor is multiplied by.
  virtual double GetSystemDPIFactor();

 private:
  void InitializeFonts(MXmlItem& definition);
  void InitializeColors(MXmlItem& definition);

  MResourceLibrary* m_ResourceLibrary = nullptr;  // owned
  bool m_LibraryHandedIn = false;
  bool m_PicturesRefused = false;
  MAlphaMask m_NoIcon;
  MBitmap m_NoBitmap;
};

// The preset target of a style's colour schemes: a scheme is the style's five configured
// main colours ("MainColor0" .. "MainColor4", RRGGBBAA) with "InvertColors" and
// "EnableUpperCase"; the preset list shows it as a strip of its five colours.
class MBaseStylePresetManagerBase : public MPresetBase {
 public:
  MBaseStylePresetManagerBase() = default;
  ~MBaseStylePresetManagerBase() override = default;

  // The list needs each preset's item for its picture.
  bool IsPresetContentNeedData() override { return true; }
  // content becomes a (5 x swatch width) x swatch height picture (owned by the content) of
  // the item's five colours side by side, the pixels set, not blended; missing colours as
  // MBaseStyle::LoadMainColors gives them. True.
  bool GetPresetContent(MXmlItem& item, MContent& content, MControl& control) override;
  // Writes the style's scheme into item. True.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override;
  // The item's colours into the style's configured and working main colours, "InvertColors"
  // (missing: off) and "EnableUpperCase" (missing: on). True; the style is not initialised
  // again here (the preset-loaded event's handlers do that).
  bool LoadPreset(MXmlItem& item, MControl* control) override;

  MBaseStyle* m_PresetStyle = nullptr;  // borrowed; set by the owner before any save or load
  int32_t m_SwatchWidth = 24;
  int32_t m_SwatchHeight = 24;
};

// The colour schemes of one style: the preset database "StyleSettings" until a style name
// is set, then "StyleSettings_" + the ASCII letters and digits of the name.
class MBaseStylePresetManager : public MPresetManager {
 public:
  MBaseStylePresetManager();
  ~MBaseStylePresetManager() override;

  // Binds the manager to the database of the style name (dropping a loaded other one).
  void SetStyleName(MStringT<60> name);
  // A copy of the top-level scheme number index of the database (LoadXML first; schemes in
  // folders are not counted) into item; throws MException "Preset hasn't been found." for an
  // index outside them.
  void GetItemExtracted(int index, MXmlItem& item);
  // The database name for a style name.
  static MStringT<60> DatabaseName(const MStringT<60>& styleName);

  MBaseStylePresetManagerBase m_StyleTarget;
};
