/*
 * Turns a resource pack and a user's configuration into the metrics, pictures, fonts and colours
 * that controls ask for while drawing. LoadConfiguration writes the user's choices into the pack's
 * definition, and Initialize reads them back, so a pack and its configuration must be in place
 * first. Within Initialize the settings come first, because the resize factor scales metrics,
 * icons, bitmaps and fonts, and the colours come last, because they depend on main colours and
 * metrics. Pictures are charged to one shared budget, and a refusal is remembered for the host.
 * The preset managers at the end store colour schemes under the same attribute names.
 */
#include "styles/MBaseStyle.h"

#include <climits>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "MStyleImages.h"
#include "graphics/MBitmap.h"
#include "gui/core/MContent.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/meters/MBarMeter.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MSelector.h"
#include "io/MFile.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringList.h"

namespace {

using Text = MStringT<60>;

// These keys are shared by the configuration, the pack's definition and the presets, so renaming
// one breaks the reading of stored data.
const MStringAndHashT<24> kResize(Text("Resize"));
const MStringAndHashT<24> kColorScheme(Text("ColorScheme"));
const MStringAndHashT<24> kSetDefaultColors(Text("SetDefaultColors"));
const MStringAndHashT<24> kStyle(Text("Style"));
const MStringAndHashT<24> kInvertColors(Text("InvertColors"));
const MStringAndHashT<24> kEnableUpperCase(Text("EnableUpperCase"));

// The digit overwrites position 9, the '0' after the nine letters: index 3 gives "MainColor3". One
// digit is all there is room for, so the index must lie in 0 to 9.
MStringAndHashT<24> MainColorKey(int index) {
  char key[] = "MainColor0";
  key[9] = static_cast<char>('0' + index);
  return MStringAndHashT<24>(Text(key));
}

// A missing attribute reads as 0, which makes an absent flag the same as one switched off.
int32_t IntOf(const MXmlItem& item, const MStringAndHashT<24>& key) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetInt32() : 0;
}

// value x factor to the nearest integer, ties to even (1.5 x 7 = 10, 1.5 x 9 = 14), held to
// the int range; a factor within 1 % of 1, or not a number, leaves the value as it is.
int ConvertStandard(int value, double factor) {
  // Written as a negated comparison so that a NaN factor, for which the comparison is false, also
  // takes this exit. A factor of 1.005 changes nothing, 1.25 goes on.
  if (!(std::fabs(factor - 1.0) >= 0.01)) return value;
  const double scaled = std::nearbyint(static_cast<double>(value) * factor);
  if (std::isnan(scaled)) return value;  // 0 x an infinite factor
  // The limits are tested before the cast because converting a double outside the int range is
  // undefined.
  if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (scaled <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(scaled);
}


}  // namespace

// Scales the channels together so that the largest, m, becomes 255 - m while their ratios, and so
// the hue, stay. (200, 100, 50) has m = 200 and turns into (55, 27, 13), with the divisions
// rounding down. Alpha is untouched.
MColor MBaseStyle::InvertBrightness(MColor colour) {
  const int m = std::max({colour.r, colour.g, colour.b});
  // Black has no ratios to keep and would divide by zero below, so it becomes white.
  if (m == 0) return MColor(255, 255, 255, colour.a);
  const auto channel = [m](int c) { return static_cast<uint8_t>(c * (255 - m) / m); };
  return MColor(channel(colour.r), channel(colour.g), channel(colour.b), colour.a);
}

// ---- Construction -------------------------------------------------------------------------------

MBaseStyle::MBaseStyle() {
  // Colour lookups made before InitializeColors has run find opaque white here, normal and
  // inverted alike.
  for (int i = 0; i < kMainColorCount; ++i) m_Colors[i] = m_InvertedColors[i] = MColor(255, 255, 255, 255);
}

// The style owns its pack, including one that came in through SetResourceLibrary. Such a library
// must therefore be allocated with new and must not be deleted by the caller.
MBaseStyle::~MBaseStyle() { delete m_ResourceLibrary; }

// ---- Packs --------------------------------------------------------------------------------------

MResourceLibrary& MBaseStyle::GetResources() {
  // Throwing here lets the callers use the reference without a null check of their own.
  if (!m_ResourceLibrary) throw MException(Text(), Text("Style resources have not been loaded."), 0);
  return *m_ResourceLibrary;
}

void MBaseStyle::Load(MStream& stream) {
  // The old pack goes before the new one is read, so a failed load leaves the style without a
  // pack, and GetResources throws until another is supplied.
  delete m_ResourceLibrary;
  m_ResourceLibrary = nullptr;
  m_LibraryHandedIn = false;
  auto* library = new MResourceLibrary;
  try {
    // The library stays in a local pointer until it has loaded completely, so the member does not
    // point at a half-read pack and the catch block can free it.
    library->Load(stream);
  } catch (...) {
    delete library;
    throw;
  }
  m_ResourceLibrary = library;
}

// Takes over the library: from here on the style deletes it when it is replaced or when the style
// goes.
void MBaseStyle::SetResourceLibrary(MResourceLibrary& library) {
  m_LibraryHandedIn = true;
  // Handing in the pack already held must stop here, or the delete below would free the very
  // library that is to be kept. The flag is set before this test, so such a call still marks the
  // pack as handed in.
  if (&library == m_ResourceLibrary) return;
  delete m_ResourceLibrary;
  m_ResourceLibrary = &library;
}

void MBaseStyle::Save(MStream& stream) { GetResources().Save(stream); }

void MBaseStyle::LoadDefaults() {
  try {
    // Get is evaluated before Load starts deleting. If Get throws, an earlier pack is therefore
    // still there and receives an empty configuration; with no pack at all, LoadConfiguration
    // throws on to the caller.
    Load(MGlobalsInstance.m_ResourceLibrary.Get(Text("mstyle")).GetStream());
  } catch (MException&) {
    MXmlItem empty;
    LoadConfiguration(empty);
  }
}

MStringT<60> MBaseStyle::GetResourcePath() {
  // An explicit path wins over the module's own folder. With neither a path nor a module the
  // result is an empty text.
  if (!m_ResourcePath.IsEmpty()) return m_ResourcePath;
  return m_Module ? MPathFormat<0>::ExtractPath(m_Module->GetModulePath()) : Text();
}

void MBaseStyle::GetResourceList(MStringList& list) {
  const Text folder = GetResourcePath();
  MFileFilter filter(Text("mstyle"));
  MFile::GetFileList(0, 1, folder, folder, 0, list, &filter);
  // Sorting happens on the file names as they were found; the loop after it then reduces them to
  // bare names without folder or extension.
  list.MergeSort([](const Text& lhs, const Text& rhs) { return Text::CompareStrings(lhs, 0, rhs, 0, INT_MAX); });
  for (int i = 0; i < list.GetCount(); ++i) list[i] = MPathFormat<0>::ExtractFileNameNoExt(list[i]);
}

// ---- Configuration ------------------------------------------------------------------------------

int32_t MBaseStyle::ParseColorScheme(const MStringT<60>& text) {
  // Reads an optional minus and the digits after it, stopping at the first other character:
  // "12abc" gives 12, "-3" gives -3, and an empty text or one that starts with a blank gives 0.
  int i = 0;
  const bool negative = text.GetLength() > 0 && text[0] == '-';
  if (negative) ++i;
  long long value = 0;
  for (; i < text.GetLength() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding the value at INT_MAX + 1 after every digit keeps a long row of digits from
    // overflowing. The extra 1 lets "-2147483648" come out exactly, while a positive value is cut
    // to INT_MAX at the return.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<long long>(value, INT_MAX));
}

// Copies the user's choices into the pack's definition, where InitializeSettings picks them up, so
// a change made here shows after the next Initialize. The configuration passed in may itself be
// altered by the preset step.
void MBaseStyle::LoadConfiguration(MXmlItem& configuration) {
  MXmlItem& definition = GetResources().m_Definition;
  if (const MAttribute* resize = configuration.FindAttribute(kResize)) definition.SetAttribute(kResize, resize->m_Value);
  else definition.SetAttribute(kResize, MVariant("1"));
  // Kept in a member because the definition does not receive the scheme number; SaveConfiguration
  // writes it back from here.
  m_ColorScheme = ParseColorScheme(configuration.GetAttribute(kColorScheme, Text()));
  // Must run before the flags and colours are copied, since it may bring in a preset's values or
  // remove the ones present.
  PreProcessConfiguration(configuration);
  definition.SetAttribute(kInvertColors, MVariant(IntOf(configuration, kInvertColors)));
  definition.SetAttribute(kEnableUpperCase, MVariant(IntOf(configuration, kEnableUpperCase)));
  for (int i = 0; i < kMainColorCount; ++i) {
    const MStringAndHashT<24> key = MainColorKey(i);
    // A colour the configuration does not name is left as the pack defines it, unlike the two
    // flags above, which fall to 0.
    if (const MAttribute* colour = configuration.FindAttribute(key)) definition.SetAttribute(key, colour->m_Value);
  }
}

// Replaces a scheme number by that scheme's colours, directly in the caller's item. It acts when
// SetDefaultColors is non-zero and a ColorScheme attribute is present; otherwise the item stays as
// it is.
void MBaseStyle::PreProcessConfiguration(MXmlItem& configuration) {
  if (IntOf(configuration, kSetDefaultColors) == 0) return;
  if (!configuration.FindAttribute(kColorScheme)) return;
  const int32_t scheme = ParseColorScheme(configuration.GetAttribute(kColorScheme, Text()));
  try {
    // A negative scheme names none: its colours go as for a scheme the database lacks.
    if (scheme < 0) throw MException(Text(), Text("Index out of range."), 0);
    MBaseStylePresetManager schemes;
    Text style = configuration.GetAttribute(kStyle, Text());
    // A configuration that names no style takes its schemes from the "Neon" database.
    if (style.IsEmpty()) style = Text("Neon");
    schemes.SetStyleName(style);
    MXmlItem preset;
    schemes.GetItemExtracted(scheme, preset);
    configuration += preset;
  } catch (MException&) {
    // Without a usable preset the item must not carry colours of its own either. With them
    // removed, LoadConfiguration sets inversion to 0 and leaves the pack's main colours standing.
    configuration.DeleteAttribute(kInvertColors);
    for (int i = 0; i < kMainColorCount; ++i) configuration.DeleteAttribute(MainColorKey(i));
  }
}

void MBaseStyle::SaveConfiguration(MXmlItem& configuration) {
  // Called for its exception: a style without a pack stops here, before the item has been changed.
  GetResources();
  // The configured colours are written, not m_MainColors, which may already be inverted. Saving
  // those together with the InvertColors flag would invert them a second time on the next load.
  for (int i = 0; i < kMainColorCount; ++i)
    configuration.SetAttribute(MainColorKey(i), MVariant(m_ConfiguredMainColors[i].GetString()));
  configuration.SetAttribute(kInvertColors, MVariant(m_InvertColors));
  configuration.SetAttribute(kEnableUpperCase, MVariant(m_UpperCase));
  configuration.SetAttribute(kResize, MVariant(m_Resize));
  // A negative scheme is not written, so an attribute already in the item keeps its value.
  if (m_ColorScheme >= 0) configuration.SetAttribute(kColorScheme, MVariant(m_ColorScheme));
}

// Compares with the values that InitializeSettings took over, so it needs an initialised style.
// The preset step may change the item passed in, just as it does in LoadConfiguration, so that
// both judge the same colours.
bool MBaseStyle::IsSameConfiguration(MXmlItem& configuration) {
  const MAttribute* resize = configuration.FindAttribute(kResize);
  // An absent Resize counts as 1. The negated comparison makes a NaN count as different.
  if (!(std::fabs((resize ? resize->m_Value.GetDouble() : 1.0) - m_Resize) < 1e-10)) return false;
  PreProcessConfiguration(configuration);
  if ((IntOf(configuration, kInvertColors) != 0) != m_InvertColors) return false;
  if ((IntOf(configuration, kEnableUpperCase) != 0) != m_UpperCase) return false;
  for (int i = 0; i < kMainColorCount; ++i) {
    const MAttribute* text = configuration.FindAttribute(MainColorKey(i));
    // A colour left out states no wish of its own, so it does not count as a difference.
    if (!text) continue;
    MColor colour;
    colour.ParseString(text->m_Value.GetString());
    // Compared before inversion on both sides; the flag itself has been compared above.
    if (colour.GetWord() != m_ConfiguredMainColors[i].GetWord()) return false;
  }
  return true;
}

// Reads the settings that the rest of Initialize depends on, without loading pictures or fonts.
void MBaseStyle::InitializeSettings(MWindowsModule& module) {
  MStyle::Initialize(module);
  // A pack already loaded or handed in is kept; the built-in one is fetched when there is none.
  if (!m_ResourceLibrary) LoadDefaults();
  MXmlItem& definition = GetResources().m_Definition;
  m_InvertColors = IntOf(definition, kInvertColors) != 0;
  m_UpperCase = IntOf(definition, kEnableUpperCase) != 0;
  LoadMainColors(definition, m_MainColors);
  for (int i = 0; i < kMainColorCount; ++i) {
    // The copy is taken before the inversion below, because saving, comparing and presets work
    // with the colours as configured.
    m_ConfiguredMainColors[i] = m_MainColors[i];
    if (m_InvertColors) m_MainColors[i] = InvertBrightness(m_MainColors[i]);
  }
  const MAttribute* resize = definition.FindAttribute(kResize);
  // A NaN fails the range test that follows as well, and so ends up as 1.
  m_Resize = resize ? resize->m_Value.GetDouble() : 1.0;
  // A configuration file may hold anything: the sizes offered end at 300 %.
  if (!(m_Resize >= 0.1 && m_Resize <= 10.0)) m_Resize = 1.0;
  // A size of 1.5 on a screen with a DPI factor of 2 scales by 3. m_Resize stays free of the
  // screen's share, as it is the value SaveConfiguration writes.
  m_ResizeFactor = m_Resize * GetSystemDPIFactor();
}

// Without an MWindows instance there is no screen to ask, and sizes stay unscaled by DPI.
double MBaseStyle::GetSystemDPIFactor() { return MWindows::Instance ? MWindows::Instance->GetMainDPIFactor() : 1.0; }

void MBaseStyle::Initialize(MWindowsModule& module) {
  InitializeSettings(module);
  MXmlItem& definition = GetResources().m_Definition;
  // Budget and refusal flag start afresh with each initialisation, so an earlier failure does not
  // count against the pictures loaded now.
  m_PictureBudget.Start(Text(kPicturesRefused));
  m_PicturesRefused = false;

  for (int i = 0; i < kMetricCount; ++i) {
    // Names, Defaults and ConvertStandard are parallel tables with one index. A default is scaled
    // just like a value from the pack; entries of ConvertStandard other than 1 and 2 leave the
    // metric unscaled.
    const MAttribute* value = definition.FindAttribute(MStringAndHashT<24>(Text(MStyleMetrics::Names[i])));
    int metric = value ? value->m_Value.GetInt32() : MStyleMetrics::Defaults[i];
    if (MStyleMetrics::ConvertStandard[i] == 1) metric = ConvertStandardX(metric);
    else if (MStyleMetrics::ConvertStandard[i] == 2) metric = ConvertStandardY(metric);
    m_Metrics[i] = metric;
  }
  // Adds only the growth of a 2-unit gap, not the gap itself: at factor 1.5 it is 3 - 2 = 1, at
  // factor 1 it is 0.
  m_Metrics[MStyleMetrics::DefLayoutSpace] += ConvertStandardX(2) - 2;
  // Zero stands for "not set" here, so a pack cannot choose 0 as its limit.
  if (m_Metrics[MStyleMetrics::AutoColorInvertLimit] == 0) m_Metrics[MStyleMetrics::AutoColorInvertLimit] = 128;

  // At factor 1.5 the side is 19.5, rounded to 20, and the larger icon set is the source; at 1.25
  // it is 16 and the smaller set is used.
  const int iconSide = ConvertStandardY(13);
  m_IconSize = MVector2DT<int>(iconSide, iconSide);
  m_IconSource = iconSide >= 18 ? MStyleIcons26 : MStyleIcons13;
  // An empty mask is GetIcon's sign that the icon must be built, so clearing makes the icons
  // follow the new size and source.
  for (MAlphaMask& icon : m_Icons) icon.Clear();

  const bool invertBitmaps = IntOf(definition, MStringAndHashT<24>(Text("invertbitmaps"))) != 0;
  for (int i = 0; i < kBitmapCount; ++i) {
    std::string name = std::string("bitmap") + MStdBitmap::Names[i];
    // A refused or broken picture throws out of here and ends Initialize before fonts and colours
    // are set up.
    LoadStyleBitmap(m_Bitmaps[i], Text(name.data()), true);
    if (invertBitmaps) m_Bitmaps[i].Invert();
  }

  InitializeFonts(definition);
  InitializeColors(definition);
}

namespace {

// Indexed by MStdFont values, so the order must match that enumeration; InitializeFonts relies on
// it for large3 and large4.
const char* const kFontNames[MBaseStyle::kFontCount] = {"normal", "bold",   "italic", "small",
                                                        "large1", "large2", "large3", "large4"};

double DoubleOf(const MXmlItem& item, const char* name, double fallback) {
  const MAttribute* attribute = item.FindAttribute(MStringAndHashT<24>(Text(name)));
  return attribute ? attribute->m_Value.GetDouble() : fallback;
}

int32_t IntOf(const MXmlItem& item, const char* name) { return IntOf(item, MStringAndHashT<24>(Text(name))); }

// Turns a failed load into false so that the caller can go through a list of faces. Exceptions
// other than MException still pass through.
bool TryLoad(MFont& font, const Text& face, char bold, char italic, double height, double width) {
  MFontStyle style;
  style.m_Face = face;
  style.m_Bold = bold;
  style.m_Italic = italic;
  style.m_AnyStyle = 1;
  style.m_Height = height;
  style.m_Width = width;
  try {
    font.Load(style);
    return true;
  } catch (MException&) {
    return false;
  }
}

}  // namespace

// Tries sources for a font until one loads: the named faces in their order, then the pack's own
// font file, then four common family names, then the first font found on the system. A definition
// without a "fonts" element throws.
void MBaseStyle::InitializeFonts(MXmlItem& definition) {
  MXmlItem& fonts = *definition.GetExistingSubItemOrException(Text("fonts"));
  for (int f = 0; f < kFontCount; ++f) {
    MFont& font = m_Fonts[f];
    MXmlItem* element = fonts.GetExistingSubItem(Text(kFontNames[f]));
    float scale = 1.0f;
    // A pack without large4 borrows large3 at three times its size: a height of 20 becomes 60
    // before the resize factor is applied.
    if (!element && f == MStdFont::Large4) {
      element = fonts.GetExistingSubItemOrException(Text(kFontNames[MStdFont::Large3]));
      scale = 3.0f;
    } else if (!element) {
      // The element is known to be missing; the call is repeated in its throwing form to raise the
      // exception.
      element = fonts.GetExistingSubItemOrException(Text(kFontNames[f]));
    }
    // These defaults hold when no height is given, since LoadFontDimensions then leaves both
    // values alone.
    float width = 0.0f, height = 12.0f;
    LoadFontDimensions(*element, scale, width, height);

    bool loaded = false;
    MXmlItem* remembered = nullptr;
    for (MXmlItem* face = element->GetFirstSubItem(); face && !loaded; face = face->m_Next) {
      if (Text::CompareStrings(face->m_Name, 0, Text("face"), 0, INT_MAX) != 0) continue;
      const Text name = face->GetAttribute(MStringAndHashT<24>(Text("name")), Text());
      if (name.IsEmpty()) continue;
      // The first named face is remembered even if it fails to load, because the fallback families
      // take its size and its bold and italic flags.
      if (!remembered) remembered = face;
      // A face with a height of its own replaces the sizes; one without leaves them as they stand.
      LoadFontDimensions(*face, scale, width, height);
      loaded = TryLoad(font, name, static_cast<char>(IntOf(*face, "bold") != 0),
                       static_cast<char>(IntOf(*face, "italic") != 0), height, width);
    }

    if (!loaded) {
      const Text id = element->GetAttribute(MStringAndHashT<24>(Text("id")), Text());
      if (element->FindAttribute(MStringAndHashT<24>(Text("id")))) {
        try {
          // The font file takes bold and italic from the font element, not from a face.
          font.LoadFile(GetResources().Get(id).GetMemoryStream(), static_cast<char>(IntOf(*element, "bold") != 0),
                        static_cast<char>(IntOf(*element, "italic") != 0), height, width);
          loaded = true;
        } catch (MException&) {
          font.Clear();  // a file that failed leaves no half-loaded processor behind
        }
      }
    }

    if (!loaded) {
      char bold = 0, italic = 0;
      if (remembered) {
        // The loop above may have left the sizes of a later face behind, so those of the first
        // face are read again.
        LoadFontDimensions(*remembered, scale, width, height);
        bold = static_cast<char>(IntOf(*remembered, "bold") != 0);
        italic = static_cast<char>(IntOf(*remembered, "italic") != 0);
      }
      for (const char* fallback : {"Roboto", "D-Din", "Arial", "Tahoma"}) {
        loaded = TryLoad(font, Text(fallback), bold, italic, height, width);
        if (loaded) break;
      }
      if (!loaded) {
        MFont::ScanSystemFonts();
        if (MFont::SystemFonts.GetCount() == 0) throw MException(Text(), Text("No fonts are available on the system."), 0);
        font.Clear();
        // The last resort bypasses the style matching of TryLoad and builds the processor straight
        // from the first system font.
        font.m_Processor = MFontProcessor::GetFontProcessor(*MFont::SystemFonts[0], height, width);
      }
    }

    // Stored as 64 times the definition's number, so that fractions survive in an integer: 1.5
    // becomes 96.
    font.m_LetterSpacing = static_cast<int32_t>(std::lround(DoubleOf(*element, "spacebetweenchars", 0.0) * 64.0));
    font.m_BaselineShift = IntOf(*element, "verticalshift");
    font.m_LineSpacing = IntOf(*element, "verticalspace");
  }
}

// Fills a normal and an inverted version of the standard colours. Text and shape are derived from
// main colour 2, and the brightness of the normal version is then used for red, green and blue.
void MBaseStyle::InitializeColors(MXmlItem& definition) {
  int brightness = 255;
  if (m_Metrics[MStyleMetrics::NoColor2ForTextAndShapes] != 0) {
    for (int i : {MStdColor::Text, MStdColor::Shape}) {
      m_Colors[i] = MColor(255, 255, 255, 255);
      m_InvertedColors[i] = MColor(0, 0, 0, 255);
    }
  } else {
    const MColor c = m_MainColors[2];
    const int m = std::max({c.r, c.g, c.b});
    MColor contrast(255, 255, 255, c.a);
    if (m != 0) {
      // A bright colour gets black as its contrast, a dark one gets itself raised to full
      // brightness: (200, 100, 50) pairs with (0, 0, 0), while (100, 50, 0) pairs with (255, 127,
      // 0). Pure black keeps the white set above, which avoids dividing by zero.
      const int s = m >= 128 ? 0 : 255;
      contrast = MColor(static_cast<uint8_t>(c.r * s / m), static_cast<uint8_t>(c.g * s / m),
                        static_cast<uint8_t>(c.b * s / m), c.a);
    }
    // The brighter of the pair becomes the normal colour, whichever of the two the configuration
    // named.
    const MColor normal = m >= 128 ? c : contrast, inverted = m >= 128 ? contrast : c;
    for (int i : {MStdColor::Text, MStdColor::Shape}) {
      m_Colors[i] = normal;
      m_InvertedColors[i] = inverted;
    }
    brightness = std::max({normal.r, normal.g, normal.b});
  }

  MXmlItem& colors = *definition.GetSubItem(Text("colors"));
  const char* names[3] = {"red", "green", "blue"};
  // The pack supplies hue, saturation and alpha; its brightness is dropped in favour of that of
  // the text, or 128 for the inverted version. Red, green and blue must be consecutive in
  // MStdColor for the index arithmetic to hold.
  for (int i = 0; i < 3; ++i) {
    MColor parsed;
    parsed.ParseString(colors.GetAttribute(MStringAndHashT<24>(Text(names[i])), Text()));
    unsigned char hue = 0, saturation = 0, value = 0;
    parsed.GetHSV(hue, saturation, value);
    MColor& normal = m_Colors[MStdColor::Red + i];
    normal = parsed;
    normal.SetHSV(hue, saturation, static_cast<unsigned char>(brightness));
    MColor& inverted = m_InvertedColors[MStdColor::Red + i];
    inverted = MColor(0, 0, 0, normal.a);
    inverted.SetHSV(hue, saturation, 128);
  }
  // The order is fixed by GetStateAlphaFactor, which uses entry 0 when state 0 is absent and
  // entries 1 to 3 when the state of that number is present.
  const char* factors[4] = {"disabledalpha", "focusedalpha", "highlightedalpha", "clickedalpha"};
  for (int i = 0; i < 4; ++i) {
    const double factor = DoubleOf(colors, factors[i], 1.0);
    // An infinite or NaN factor becomes 1; the others are bounded, so a product of several stays
    // finite.
    m_StateAlphaFactors[i] = std::isfinite(factor) ? static_cast<float>(std::clamp(factor, 0.0, 1000.0)) : 1.0f;
  }

  MXmlItem& rendering = *definition.GetSubItem(Text("contentrendering"));
  for (int type = 0; type < kControlTypeCount; ++type) {
    MXmlItem& item = *rendering.GetSubItem(Text(MControlType::Names[type]));
    m_TextShadowAlphas[type] = static_cast<uint8_t>(IntOf(item, "textshadowalpha"));
  }
}

// Changing the budget stops the build here until the text in kPicturesRefused has been brought
// into line.
static_assert(MPictureBudget::kBytes == 256LL << 20, "the refusal names the budget");

namespace {
// Whether the resource starts with a JPEG's start-of-image marker (a stream that fails does not).
bool StartsAsJpeg(MResourceLibrary::Item& item) {
  unsigned char start[2] = {0, 0};
  try {
    if (item.GetStream().Read(start, 2) != 2) return false;
  } catch (MException&) {
    return false;
  }
  return start[0] == 0xFF && start[1] == 0xD8;
}
}  // namespace

// Loads a picture by name, first as TGA and then, if its first bytes fit, as JPEG, and charges it
// to the budget. A name the pack lacks is no error, whereas a picture that is there but cannot be
// loaded throws.
void MBaseStyle::LoadStyleBitmap(MBitmap& bitmap, const MStringT<60>& name, char scale) {
  MResourceLibrary& library = GetResources();
  if (library.Exists(name)) {
    MResourceLibrary::Item& item = library.Get(name);
    // The room left in the budget goes along to the readers, which mark it as refused when a
    // picture does not fit.
    MBitmap::ReadLimit room = m_PictureBudget.GetRoom();
    try {
      try {
        bitmap.LoadTGA(item, 1, &room);
      } catch (MException&) {
        // A TGA header refused for the room is the pack's answer: no JPEG is tried. Nor is
        // one for a resource that does not start as a JPEG does: its TGA error is the one
        // that tells what is wrong with it.
        if (room.m_Refused || !StartsAsJpeg(item)) throw;
        bitmap.LoadJPG(item.GetStream(), &room);
      }
      m_PictureBudget.Keep(MPictureBudget::BytesOf(bitmap));
    } catch (MException&) {
      // Set for a damaged picture as well as for one that is too large, so ReportRefusedPictures
      // speaks up in both cases.
      m_PicturesRefused = true;
      bitmap.Clear();
      throw;
    }
  } else {
    // One transparent pixel stands in for the missing picture, so callers of GetBitmap still get a
    // bitmap with a size.
    bitmap.Create(MVector2DT<int>(1, 1));
    bitmap.Fill(MColor(0, 0, 0, 0));
    m_PictureBudget.Keep(MPictureBudget::BytesOf(bitmap));
  }
  // Factors from 1 up to just below 1.5 leave the picture at its stored size: at 1.25 a width of
  // 40 stays 40, at 1.5 it becomes 60. The tiny margins absorb rounding in the product of size and
  // DPI factor.
  if (scale && (m_ResizeFactor < 0.9999999999 || m_ResizeFactor + 1e-10 >= 1.5))
    ResizeStyleBitmap(bitmap, MVector2DT<int>(ConvertStandardX(bitmap.GetWidth()), ConvertStandardY(bitmap.GetHeight())), 0);
  bitmap.ClearModified();
}

// Works out from the header alone what a mask would need, at one byte per pixel. A 100 x 40 mask
// claims 4000 and, scaled by 1.5, another 150 x 60 = 9000 for its copy. An unreadable header
// claims nothing.
MBaseStyle::MaskClaim MBaseStyle::ClaimOfStyleAlphaMask(MResourceLibrary::Item& item, char scale) {
  MaskClaim claim;
  try {
    const MVector2DT<int> size = MAlphaMask::ReadStoredSize(item.GetStream());
    // Widened before the multiplication, since the product of two int sizes from a file may exceed
    // the int range.
    claim.m_Coverage = static_cast<long long>(size.x) * size.y;
    if (scale && claim.m_Coverage > 0)
      claim.m_Copy = static_cast<long long>(std::max(ConvertStandardX(size.x), 0)) * std::max(ConvertStandardY(size.y), 0);
  } catch (MException&) {
    // A header the reader refuses: its load fails on it as well.
  }
  return claim;
}

// Checks whether a group of masks would fit together before one of them is decoded. Names the pack
// lacks weigh nothing.
void MBaseStyle::WeighStyleAlphaMasks(std::initializer_list<MStringT<60>> names, char scale) {
  MResourceLibrary& library = GetResources();
  long long total = 0;
  for (const MStringT<60>& name : names) {
    if (!library.Exists(name)) continue;
    const MaskClaim claim = ClaimOfStyleAlphaMask(library.Get(name), scale);
    total += claim.m_Coverage + claim.m_Copy;
  }
  try {
    m_PictureBudget.Keep(total);
  } catch (MException&) {
    m_PicturesRefused = true;
    throw;
  }
  // The sum was charged as a trial and is handed back, because LoadStyleAlphaMask charges the
  // masks itself.
  m_PictureBudget.Keep(-total);
}

// Unlike a bitmap, a mask whose data cannot be read does not throw; a refusal by the budget does.
void MBaseStyle::LoadStyleAlphaMask(MAlphaMask& mask, const MStringT<60>& name, char scale) {
  MResourceLibrary& library = GetResources();
  if (library.Exists(name)) {
    MResourceLibrary::Item& item = library.Get(name);
    // The coverage its header claims, and with scale its resampled copy, are weighed before
    // it is read: a pack that cannot keep them is refused without decoding the mask. What
    // the read then kept is counted in place of the claim.
    const MaskClaim claim = ClaimOfStyleAlphaMask(item, scale);
    const long long claimed = claim.m_Coverage;
    try {
      // The first call tests the peak, the second gives back the share of the copy. With the 4000
      // and 9000 of the example above, 13000 must fit, and 4000 stay charged while the mask is
      // read.
      m_PictureBudget.Keep(claimed + claim.m_Copy);
      m_PictureBudget.Keep(-claim.m_Copy);
    } catch (MException&) {
      m_PicturesRefused = true;
      mask.Clear();
      throw;
    }
    try {
      mask.Load(item.GetStream());
    } catch (MException&) {
    }
    // The claim must be handed back before the real size is charged below, or the mask would count
    // twice.
    m_PictureBudget.Keep(-claimed);
  } else {
    mask.Clear();
  }
  try {
    // What the reader kept is counted before the resampled copy is made.
    m_PictureBudget.Keep(MPictureBudget::BytesOf(mask));
    if (scale) {
      const MVector2DT<int> size(ConvertStandardX(mask.GetWidth()), ConvertStandardY(mask.GetHeight()));
      const long long before = MPictureBudget::BytesOf(mask);
      // Original and copy exist side by side while resampling, so the copy is charged first and
      // the original is released after ChangeSize. Going from 4000 to 9000 bytes peaks at 13000
      // and ends at 9000.
      m_PictureBudget.Keep(size.x > 0 && size.y > 0 ? static_cast<long long>(size.x) * size.y : 0);
      mask.ChangeSize(size, 0);
      m_PictureBudget.Keep(-before);
    }
  } catch (MException&) {
    m_PicturesRefused = true;
    mask.Clear();
    throw;
  }
  mask.ClearModified();
}

void MBaseStyle::ResizeStyleBitmap(MBitmap& bitmap, const MVector2DT<int>& size, int mode) {
  // Has to be measured before ChangeSize replaces the pixels, since the final correction subtracts
  // it.
  const long long before = MPictureBudget::BytesOf(bitmap);
  try {
    // Counted as 32-bit pixels, whatever the picture holds, while the original is still kept.
    m_PictureBudget.Keep(size.x > 0 && size.y > 0 ? 4LL * size.x * size.y : 0);
  } catch (MException&) {
    m_PicturesRefused = true;
    bitmap.Clear();
    throw;
  }
  bitmap.ChangeSize(size, mode);
  // Swaps the estimate for the real size and drops the original. From 40000 bytes to 150 x 150
  // pixels the estimate is 90000; if the result takes just that, the correction is -40000 and
  // 90000 remain charged.
  m_PictureBudget.Keep(MPictureBudget::BytesOf(bitmap) - 4LL * std::max(size.x, 0) * std::max(size.y, 0) - before);
}

// Shows a message for a style built on MBaseStyle whose pictures failed. Other styles and other
// failures pass without one.
void MBaseStyle::ReportRefusedPictures(MStyle& style, const MException& exception) {
  const auto* based = dynamic_cast<const MBaseStyle*>(&style);
  if (!based || !based->WerePicturesRefused()) return;
  Text message("The style could not be loaded.\n\n");
  message << exception.m_Message;
  MShowMessageBox(message);
}

// ---- Lookups ------------------------------------------------------------------------------------

int MBaseStyle::GetIconSetSize() const { return m_IconSource == MStyleIcons26 ? 26 : 13; }

// Builds an icon on its first request and keeps it. The returned pointer is not null, even for an
// unknown icon or one that fails to decode, but the mask may be empty.
MAlphaMask* MBaseStyle::GetIcon(MStdIcon::Enum icon, MControl*, MControlState::Set) {
  if (icon < 0 || icon >= kIconCount) {
    m_NoIcon.Clear();  // a caller may have drawn into it
    return &m_NoIcon;
  }
  MAlphaMask& mask = m_Icons[icon];
  // Emptiness is the sole sign of "not built", so an icon that ended up empty is tried again at
  // the next request.
  if (mask.IsEmpty()) {
    // Before Initialize has chosen a source, the smaller set is used.
    const MStyleEmbeddedImage& source = (m_IconSource ? m_IconSource : MStyleIcons13)[icon];
    try {
      MMemoryStream bytes;
      bytes.Attach(const_cast<unsigned char*>(source.m_Data), source.m_Size);
      MZLibStream stream;
      stream.Reset(&bytes, 0, 0);
      mask.Load(stream);
      mask.ClearModified();
      mask.ChangeSize(m_IconSize, 2);
    } catch (MException&) {
    }
  }
  return &mask;
}

MBitmap* MBaseStyle::GetBitmap(MStdBitmap::Enum bitmap, MControl*, MControlState::Set) {
  if (bitmap < 0 || bitmap >= kBitmapCount) return &m_NoBitmap;
  return &m_Bitmaps[bitmap];
}

// The style's own font is returned, not a copy, and its capitals flag is set anew on each call. It
// therefore holds until the same font is next asked for, and a caller must not rely on it beyond
// that.
MFont* MBaseStyle::GetFont(MStdFont::Enum font, MControl* control, MControlState::Set) {
  MFont& chosen = m_Fonts[font >= 0 && font < kFontCount ? font : MStdFont::Normal];
  // With upper case switched on, a call without a control gets capitals; a control gets them if it
  // carries the flag.
  chosen.m_AllCapitals = static_cast<char>(m_UpperCase && (!control || control->HasControlFlag(MControlFlag::kUpperCase)));
  return &chosen;
}

MCursor* MBaseStyle::GetCursor(MStdCursor::Enum cursor, MControl*, MControlState::Set) {
  if (cursor < 0 || cursor >= kCursorCount) return &MCursor::GetPlain(cursor);
  MCursor& built = m_Cursors[cursor];
  // A cursor is built once and recognised by its image. After a failed decode it has none, so the
  // next request tries again.
  if (built.m_Image) return &built;
  const MStyleEmbeddedImage& source = MStyleCursors[cursor];
  auto* image = new MBitmap;
  try {
    MMemoryStream bytes;
    bytes.Attach(const_cast<unsigned char*>(source.m_Data), source.m_Size);
    MZLibStream stream;
    stream.Reset(&bytes, 0, 0);
    image->LoadTGA(stream, 0);
  } catch (MException&) {
    delete image;
    return &built;
  }
  image->m_Density = 2;  // drawn at twice the resolution of its size in standard units
  built.SetImage(image, MVector2DT<int16_t>(source.m_HotSpotX, source.m_HotSpotY));
  built.SetTagValue(kCursorTag, cursor);
  return &built;
}

// The factors multiply: a disabled factor of 0.5 and a highlighted one of 1.5 give 0.75 together.
// State 0 works in reverse, as its absence applies the disabled factor.
float MBaseStyle::GetStateAlphaFactor(MControlState::Set state) const {
  float factor = state.Has(0) ? 1.0f : m_StateAlphaFactors[0];
  if (state.Has(1)) factor *= m_StateAlphaFactors[1];
  if (state.Has(2)) factor *= m_StateAlphaFactors[2];
  if (state.Has(3)) factor *= m_StateAlphaFactors[3];
  return factor;
}

namespace {

uint8_t ScaledAlpha(uint8_t alpha, float factor) {
  const float scaled = alpha * factor;
  // The negated test also sends NaN to 0. Above that the result is cut off and capped: 200 at
  // factor 0.5 gives 100, at 1.5 it gives 255.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// X over R with X's alpha a; R's alpha stays.
MColor Blend(MColor over, MColor under) {
  // The two ends are handled separately because the mix below divides by 256 rather than 255 and
  // loses a little: white over white at alpha 128 gives 254.
  const int a = over.a;
  if (a == 0) return under;
  if (a == 255) return MColor(over.r, over.g, over.b, under.a);
  const auto mix = [a](int r, int x) { return static_cast<uint8_t>((r * (255 - a) + x * a) >> 8); };
  return MColor(mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), under.a);
}

// The colour with hue and saturation kept and value as given.
MColor WithValue(MColor colour, int value) {
  unsigned char hue = 0, saturation = 0, old = 0;
  colour.GetHSV(hue, saturation, old);
  colour.SetHSV(hue, saturation, static_cast<unsigned char>(value));
  return colour;
}

}  // namespace

MColor MBaseStyle::GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) {
  if (color < 0 || color >= MStdColor::Count) return MColor(0, 0, 0, 255);
  // Without a control there is no state to apply, so the normal colour is returned with its alpha
  // unscaled.
  if (!control) return m_Colors[color];
  MColor result = IsInverted(*control, state) ? m_InvertedColors[color] : m_Colors[color];
  result.a = ScaledAlpha(result.a, GetStateAlphaFactor(state));
  return result;
}

// Moves a foreign colour towards the brightness at which the shape colour is shown, so that it
// stands out on the same background, after scaling its alpha for the state.
MColor MBaseStyle::AdjustColor(MColor color, MControl* control, MControlState::Set state) {
  color.a = ScaledAlpha(color.a, GetStateAlphaFactor(state));
  const MColor shape = m_Colors[MStdColor::Shape];
  const bool light = std::max({shape.r, shape.g, shape.b}) >= 129;
  const bool inverted = control && IsInverted(*control, state);
  // A light shape that is not inverted, or a dark one that is, aims at 255; the other two cases
  // aim at 0.
  const int target = inverted != light ? 255 : 0;
  // Colours near enough to the target stay. Aiming at 255, a brightest channel of 100 is 155 away
  // and is raised to 255, while one of 120 is 135 away and is kept. Aiming at 0, a channel of 200
  // is brought down to 96. Saturation is limited to 128 in both.
  if (std::abs(std::max({color.r, color.g, color.b}) - target) >= 140) {
    unsigned char hue = 0, saturation = 0, value = 0;
    color.GetHSV(hue, saturation, value);
    color.SetHSV(hue, std::min<unsigned char>(saturation, 128), static_cast<unsigned char>(target == 255 ? 255 : 96));
  }
  return color;
}

// The two flags cancel each other: a control is inverted when exactly one is set. The state plays
// no part here.
bool MBaseStyle::IsInverted(MControl& control, MControlState::Set) {
  return control.HasControlFlag(MControlFlag::kColorInversion) != control.HasControlFlag(MControlFlag::kColorInversionSpare);
}

namespace {

// The shape colour tinted as a value control's bar: by main colour 3 (amount) and the
// control's colourise colour, then the alpha override (negative: the metric; 0 with
// keepAtZero leaves the alpha).
MColor TintedShape(MBaseStyle& style, MControl& control, int amount, int alpha, bool keepAtZero) {
  // A negative amount means that the control leaves the choice to the style's metric; 0 skips the
  // main-colour tint.
  if (amount < 0) amount = style.GetMetrics(MStyleMetrics::ValueButtonColorize);
  MColor r = control.GetColor(MStdColor::Shape);
  if (amount > 0) {
    unsigned char hue = 0, saturation = 0, value = 0;
    r.GetHSV(hue, saturation, value);
    // Saturation and value are lifted to at least 64, because a grey or nearly black shape would
    // hardly show a tint.
    r.SetHSV(hue, saturation < 65 ? 64 : saturation, value < 65 ? 64 : value);
    MColor x = style.m_MainColors[3];
    // Adding 1 before the shift keeps full strength exact: alpha 255 with amount 255 stays 255,
    // and with amount 128 it gives 128.
    x.a = static_cast<uint8_t>(((x.a + 1) * static_cast<uint8_t>(amount)) >> 8);
    // The tint first takes on the shape's brightness, so the blend shifts the hue without making
    // the bar notably lighter or darker.
    r = Blend(WithValue(x, std::max({r.r, r.g, r.b})), r);
  }
  const MColor c = control.GetColorizeValue();
  if (c.a != 0) {
    unsigned char hue = 0, saturation = 0, value = 0, rHue = 0, rSaturation = 0, rValue = 0;
    c.GetHSV(hue, saturation, value);
    r.GetHSV(rHue, rSaturation, rValue);
    MColor x = c;
    // The colourise colour's saturation is scaled by that of the shape: 127 on a shape of 200
    // gives (128 x 200) >> 8 = 100, and 255 gives the shape's own 200.
    x.SetHSV(hue, static_cast<unsigned char>(((saturation + 1) * rSaturation) >> 8),
             static_cast<unsigned char>(std::max({r.r, r.g, r.b})));
    r = Blend(x, r);
  }
  // Here the two kinds of control part: a value button with alpha 0 keeps the colour's own alpha,
  // whereas a selector with 0 goes on and becomes fully transparent.
  if (alpha == 0 && keepAtZero) return r;
  if (alpha < 0) alpha = style.GetMetrics(MStyleMetrics::ValueButtonAlpha);
  r.a = static_cast<uint8_t>(((r.a + 1) * static_cast<uint8_t>(alpha)) >> 8);
  return r;
}

}  // namespace

MColor MBaseStyle::GetValueButtonColor(MControlValue& control) {
  return TintedShape(*this, control, control.m_ColorizeAmount, control.m_FillAlpha, true);
}

MColor MBaseStyle::GetSelectorColor(MSelector& selector) {
  return TintedShape(*this, selector, selector.m_ColorizeAmount, selector.m_Alpha, false);
}

// Works like the bar tint of the value controls, but with main colour 0 and a minimum brightness
// taken from a metric. A colourise metric of 0 returns the shape colour unchanged.
MColor MBaseStyle::GetBarMeterColor(MBarMeter& meter) {
  MColor r = meter.GetColor(MStdColor::Shape);
  const int amount = GetMetrics(MStyleMetrics::BarMeterColorize);
  if (amount == 0) return r;
  unsigned char hue = 0, saturation = 0, value = 0;
  r.GetHSV(hue, saturation, value);
  // Bounded to a byte before the cast below, since a pack may give the metric a value outside 0 to
  // 255.
  const int least = std::clamp(GetMetrics(MStyleMetrics::BarMeterMinLightness), 0, 255);
  r.SetHSV(hue, saturation < 65 ? 64 : saturation, static_cast<unsigned char>(std::max<int>(value, least)));
  MColor x = m_MainColors[0];
  x.a = static_cast<uint8_t>(((x.a + 1) * static_cast<uint8_t>(amount)) >> 8);
  return Blend(WithValue(x, std::max({r.r, r.g, r.b})), r);
}

// ---- Frame geometry -----------------------------------------------------------------------------

MVector2DT<int> MBaseStyle::GetFrameBorder(MControl& control) {
  if (control.IsTopLevel())
    return MVector2DT<int>(m_Metrics[MStyleMetrics::WindowBorderSizeX], m_Metrics[MStyleMetrics::WindowBorderSizeY]);
  return GetBorderSize(control.m_ControlType, false);
}

int MBaseStyle::GetControlCaptionHeight(MControl& control) {
  return GetCaptionHeight(control.m_ControlType, control.m_CaptionType, static_cast<char>(control.IsTopLevel()));
}

void MBaseStyle::FinishClientRectangle(MControl& control, MRectT<int>& rect) {
  // The caption height replaces the top border rather than adding to it; ClientAreaSizeToSize
  // counts the same way.
  if (control.m_CaptionType != MCaptionType::None) rect.top = GetControlCaptionHeight(control);
}

// Counts the border on both sides and leaves the caption out: a client size of 100 with a border
// of 4 gives 108. GetClientSizeFromSize is the exact inverse.
int MBaseStyle::GetSizeFromClientSize(MControl& control, char vertical, int clientSize) {
  const MVector2DT<int> border = GetFrameBorder(control);
  return clientSize + 2 * (vertical ? border.y : border.x);
}

int MBaseStyle::GetClientSizeFromSize(MControl& control, char vertical, int size) {
  const MVector2DT<int> border = GetFrameBorder(control);
  return size - 2 * (vertical ? border.y : border.x);
}

void MBaseStyle::SetupControlClientArea(MControl& control, MRectT<int>& client, MRectT<int>& inner) {
  int w = control.m_Size.x, h = control.m_Size.y;
  // A collapsed control is laid out with its collapsed height, but its width does not shrink below
  // the width it has.
  if (control.IsCollapsed()) {
    w = std::max(control.m_Size.x, control.m_CollapsedSize.x);
    h = control.m_CollapsedSize.y;
  }
  const MVector2DT<int> border = GetFrameBorder(control);
  // Right and bottom are inclusive: width 100 with border 3 gives 3 to 96, which is 94 pixels.
  client = MRectT<int>(border.x, border.y, w - 1 - border.x, h - 1 - border.y);
  FinishClientRectangle(control, client);
  const MVector2DT<int> b = control.IsTopLevel() ? border : GetBorderSize(control.m_ControlType, true);
  inner = MRectT<int>(b.x, b.y, w - 1 - b.x, h - 1 - b.y);
  FinishClientRectangle(control, inner);
}

bool MBaseStyle::IsInsideControlCaption(MControl& control, const MVector2DT<int>& point) {
  if (control.m_CaptionType != MCaptionType::None)
    return point.y < GetCaptionHeight(control.m_ControlType, control.m_CaptionType, 0);
  // Without a caption, the strip of the top border takes its place.
  return point.y < GetBorderSize(control.m_ControlType, true).y;
}

MVector2DT<int> MBaseStyle::GetMinimalClientSize(MControl& control) {
  if (control.m_ControlType < 0 || control.m_ControlType >= kControlTypeCount) return {};
  const MVector2DT<int> border = GetFrameBorder(control);
  // Non-zero only for negative borders: with -2 the client needs at least 4, so that adding both
  // borders does not give a size below 0.
  return MVector2DT<int>(std::max(0, -2 * border.x), std::max(0, -2 * border.y));
}

MVector2DT<int32_t> MBaseStyle::GetDefaultLayoutBorder(MControl& control) {
  if (control.m_ControlType < 0 || control.m_ControlType >= kControlTypeCount) return {};
  return m_DefaultLayoutBorders[control.m_ControlType];
}

MVector2DT<int> MBaseStyle::GetCollapsedControlSize(MControl& control) {
  if (control.m_CaptionType != MCaptionType::None) return MVector2DT<int>(0, GetControlCaptionHeight(control));
  // Without a caption the top and bottom borders remain. The width of 0 sets no demand, since
  // SetupControlClientArea takes the larger of the two widths.
  return MVector2DT<int>(0, 2 * GetBorderSize(control.m_ControlType, true).y);
}

void MBaseStyle::SetMinimalSizeAfterCollapse(MControl& control) {
  control.m_Size.y = 0;
  control.m_MinimalSize.y = 0;
}

MVector2DT<int> MBaseStyle::ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int flags) {
  const MVector2DT<int> b =
      control.IsTopLevel() ? GetFrameBorder(control) : GetBorderSize(control.m_ControlType, static_cast<char>(flags));
  const int width = clientSize.x + 2 * b.x;
  // With a caption, its height stands in for the top border. A client of 100 x 50 with border 2
  // and caption 20 needs 104 x 72; without the caption it would be 104 x 54.
  const int height = control.m_CaptionType != MCaptionType::None ? clientSize.y + b.y + GetControlCaptionHeight(control)
                                                                  : clientSize.y + 2 * b.y;
  return MVector2DT<int>(width, height);
}

// ---- Answers ------------------------------------------------------------------------------------

MColor MBaseStyle::GetInactiveColor(MControl*) {
  MColor colour = m_MainColors[4];
  // Halves the alpha with rounding: 255 becomes 128, and 0 stays 0.
  colour.a = static_cast<uint8_t>((colour.a * 128 + 128) >> 8);
  return colour;
}

int MBaseStyle::GetMetrics(MStyleMetrics::Enum metric) {
  // An unknown metric answers 0 instead of reading outside the array.
  return metric >= 0 && metric < kMetricCount ? m_Metrics[metric] : 0;
}

uint8_t MBaseStyle::GetTextShadowAlpha(MControl& control) {
  const int type = control.m_ControlType;
  return type >= 0 && type < kControlTypeCount ? m_TextShadowAlphas[type] : 0;
}

int MBaseStyle::ConvertStandardX(int value) { return ConvertStandard(value, m_ResizeFactor); }
int MBaseStyle::ConvertStandardY(int value) { return ConvertStandard(value, m_ResizeFactor); }

// ---- Helpers ------------------------------------------------------------------------------------

void MBaseStyle::LoadMainColors(MXmlItem& item, MainColors& colours) {
  for (int i = 0; i < kMainColorCount; ++i) {
    if (const MAttribute* text = item.FindAttribute(MainColorKey(i))) {
      colours[i].ParseString(text->m_Value.GetString());
    } else if (i < 4) {
      colours[i] = MColor(127, 127, 127, 255);
    } else {
      // Colours from index 4 on fall back to colour 3 made transparent. This relies on the
      // ascending loop, which has settled colour 3 by then.
      colours[i] = colours[3];
      colours[i].a = 0;
    }
  }
}

// Reads height and width, applies the caller's scale and then the resize factor. Without a height
// the item says nothing about size, a width alone is ignored, and both outputs keep what the
// caller put in.
void MBaseStyle::LoadFontDimensions(MXmlItem& item, float scale, float& width, float& height) {
  const MAttribute* heightText = item.FindAttribute(MStringAndHashT<24>(Text("height")));
  if (!heightText) return;
  // A definition may hold anything: sizes stay within what a font can be set to.
  const auto bounded = [](float side) { return std::isfinite(side) ? std::clamp(side, -1000.0f, 1000.0f) : 0.0f; };
  height = bounded(heightText->m_Value.GetFloat() * scale);
  const MAttribute* widthText = item.FindAttribute(MStringAndHashT<24>(Text("width")));
  width = widthText ? bounded(widthText->m_Value.GetFloat() * scale) : 0.0f;
  // A missing or tiny width follows the height. The casts below drop fractions before scaling, so
  // a height of 12.7 without a width gives 18 x 18 at factor 1.5.
  if (width < 1.0f) width = height;
  width = static_cast<float>(ConvertStandardX(static_cast<int>(width)));
  height = static_cast<float>(ConvertStandardY(static_cast<int>(height)));
}

// ---- Colour-scheme presets ----------------------------------------------------------------------

// ---- Colour schemes -----------------------------------------------------------------------------

bool MBaseStylePresetManagerBase::GetPresetContent(MXmlItem& item, MContent& content, MControl&) {
  MBaseStyle::MainColors colours;
  MBaseStyle::LoadMainColors(item, colours);
  // Negative swatch sizes are treated as 0, as they would otherwise give the bitmap a negative
  // size.
  const int w = std::max(m_SwatchWidth, 0), h = std::max(m_SwatchHeight, 0);
  auto bitmap = std::make_unique<MBitmap>();
  bitmap->Create(MVector2DT<int>(MBaseStyle::kMainColorCount * w, h));
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i)
    bitmap->FillRectangleFast(MRectT<int>(i * w, 0, (i + 1) * w - 1, h - 1), colours[i]);
  // Until this point the unique_ptr frees the bitmap if creating or filling it throws; here the
  // content takes it over.
  content.GetWritable().SetOwnedBitmap(bitmap.release());
  return true;
}

bool MBaseStylePresetManagerBase::SavePreset(MXmlItem& item, int, MControl&, char, const MStringT<60>&) {
  // With no style attached there is nothing to store, and the call still reports success.
  if (!m_PresetStyle) return true;
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i)
    item.SetAttribute(MainColorKey(i), MVariant(m_PresetStyle->m_ConfiguredMainColors[i].GetString()));
  item.SetAttribute(kInvertColors, MVariant(m_PresetStyle->m_InvertColors));
  item.SetAttribute(kEnableUpperCase, MVariant(m_PresetStyle->m_UpperCase));
  return true;
}

bool MBaseStylePresetManagerBase::LoadPreset(MXmlItem& item, MControl*) {
  if (!m_PresetStyle) return true;
  MBaseStyle::MainColors colours;
  MBaseStyle::LoadMainColors(item, colours);
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i)
    m_PresetStyle->m_ConfiguredMainColors[i] = m_PresetStyle->m_MainColors[i] = colours[i];
  m_PresetStyle->m_InvertColors = IntOf(item, kInvertColors) != 0;
  // A preset without the upper-case attribute switches capitals on, whereas a missing inversion
  // flag means off.
  m_PresetStyle->m_UpperCase = item.FindAttribute(kEnableUpperCase) ? IntOf(item, kEnableUpperCase) != 0 : true;
  return true;
}

MBaseStylePresetManager::MBaseStylePresetManager() { Initialize(m_StyleTarget, Text("StyleSettings"), nullptr, Text()); }

MBaseStylePresetManager::~MBaseStylePresetManager() { m_StyleTarget.Clear(); }

// Keeps ASCII letters and digits only, so "Neon 2" becomes "StyleSettings_Neon2". Names that
// differ just in other characters share one database.
MStringT<60> MBaseStylePresetManager::DatabaseName(const MStringT<60>& styleName) {
  std::string database = "StyleSettings_";
  for (int i = 0; i < styleName.GetLength(); ++i) {
    const MChar c = styleName[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) database += static_cast<char>(c);
  }
  return Text(database.data());  // a char* text is copied
}

// Switches the manager to another style's database; it has to come before GetItemExtracted, which
// reads from the database chosen last.
void MBaseStylePresetManager::SetStyleName(MStringT<60> name) {
  Initialize(m_StyleTarget, DatabaseName(name), nullptr, Text());
}

void MBaseStylePresetManager::GetItemExtracted(int index, MXmlItem& item) {
  // The database is read in first, so that the lister below has its entries to count.
  LoadXML();
  // A configuration's scheme number counts the schemes at the top of the database only: a
  // scheme saved into a folder must not take the number of one that is missing.
  Lister(*this).GetItemExtracted(index, item);
}
