#include "styles/MBaseStyle.h"

#include <climits>
#include <algorithm>
#include <cmath>
#include <string>

#include "gui/MWindows.h"
#include "gui/MWindowsModule.h"
#include "io/MFile.h"
#include "io/MResourceLibrary.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringList.h"

namespace {

using Text = MStringT<60>;

const MStringAndHashT<24> kResize(Text("Resize"));
const MStringAndHashT<24> kColorScheme(Text("ColorScheme"));
const MStringAndHashT<24> kSetDefaultColors(Text("SetDefaultColors"));
const MStringAndHashT<24> kStyle(Text("Style"));
const MStringAndHashT<24> kInvertColors(Text("InvertColors"));
const MStringAndHashT<24> kEnableUpperCase(Text("EnableUpperCase"));

MStringAndHashT<24> MainColorKey(int index) {
  char key[] = "MainColor0";
  key[9] = static_cast<char>('0' + index);
  return MStringAndHashT<24>(Text(key));
}

int32_t IntOf(const MXmlItem& item, const MStringAndHashT<24>& key) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetInt32() : 0;
}

// Brightness inverted with hue and alpha kept: the largest channel M becomes 255 - M.
MColor InvertBrightness(MColor colour) {
  const int m = std::max({colour.r, colour.g, colour.b});
  if (m == 0) return MColor(255, 255, 255, colour.a);
  const auto channel = [m](int c) { return static_cast<uint8_t>(c * (255 - m) / m); };
  return MColor(channel(colour.r), channel(colour.g), channel(colour.b), colour.a);
}

int ConvertStandard(int value, double factor) {
  if (std::fabs(factor - 1.0) < 0.01) return value;
  return static_cast<int>(std::lround(value * factor));
}

MBaseStylePresetManager::DatabaseReader g_DatabaseReader = nullptr;

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

MBaseStyle::MBaseStyle() {
  for (int i = 0; i < kMainColorCount; ++i) m_Colors[i] = m_InvertedColors[i] = MColor(255, 255, 255, 255);
}

MBaseStyle::~MBaseStyle() { delete m_ResourceLibrary; }

// ---- Packs --------------------------------------------------------------------------------------

MResourceLibrary& MBaseStyle::GetResources() {
  if (!m_ResourceLibrary) throw MException(Text(), Text("Style resources have not been loaded."), 0);
  return *m_ResourceLibrary;
}

void MBaseStyle::Load(MStream& stream) {
  delete m_ResourceLibrary;
  m_ResourceLibrary = nullptr;
  auto* library = new MResourceLibrary;
  try {
    library->Load(stream);
  } catch (...) {
    delete library;
    throw;
  }
  m_ResourceLibrary = library;
}

void MBaseStyle::SetResourceLibrary(MResourceLibrary& library) {
  if (&library == m_ResourceLibrary) return;
  delete m_ResourceLibrary;
  m_ResourceLibrary = &library;
}

void MBaseStyle::Save(MStream& stream) { GetResources().Save(stream); }

void MBaseStyle::LoadDefaults() {
  try {
    Load(MGlobalsInstance.m_ResourceLibrary.Get(Text("mstyle")).GetStream());
  } catch (MException&) {
    MXmlItem empty;
    LoadConfiguration(empty);
  }
}

MStringT<60> MBaseStyle::GetResourcePath() {
  if (!m_ResourcePath.IsEmpty()) return m_ResourcePath;
  return m_Module ? MPathFormat<0>::ExtractPath(m_Module->GetModulePath()) : Text();
}

void MBaseStyle::GetResourceList(MStringList& list) {
  const Text folder = GetResourcePath();
  MFileFilter filter(Text("mstyle"));
  MFile::GetFileList(0, 1, folder, folder, 0, list, &filter);
  list.MergeSort([](const Text& lhs, const Text& rhs) { return Text::CompareStrings(lhs, 0, rhs, 0, INT_MAX); });
  for (int i = 0; i < list.GetCount(); ++i) list[i] = MPathFormat<0>::ExtractFileNameNoExt(list[i]);
}

// ---- Configuration ------------------------------------------------------------------------------

int32_t MBaseStyle::ParseColorScheme(const MStringT<60>& text) {
  int i = 0;
  const bool negative = text.GetLength() > 0 && text[0] == '-';
  if (negative) ++i;
  long long value = 0;
  for (; i < text.GetLength() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<long long>(value, INT_MAX));
}

void MBaseStyle::LoadConfiguration(MXmlItem& configuration) {
  MXmlItem& definition = GetResources().m_Definition;
  if (const MAttribute* resize = configuration.FindAttribute(kResize)) definition.SetAttribute(kResize, resize->m_Value);
  else definition.SetAttribute(kResize, MVariant("1"));
  m_ColorScheme = ParseColorScheme(configuration.GetAttribute(kColorScheme, Text()));
  PreProcessConfiguration(configuration);
  definition.SetAttribute(kInvertColors, MVariant(IntOf(configuration, kInvertColors)));
  definition.SetAttribute(kEnableUpperCase, MVariant(IntOf(configuration, kEnableUpperCase)));
  for (int i = 0; i < kMainColorCount; ++i) {
    const MStringAndHashT<24> key = MainColorKey(i);
    if (const MAttribute* colour = configuration.FindAttribute(key)) definition.SetAttribute(key, colour->m_Value);
  }
}

void MBaseStyle::PreProcessConfiguration(MXmlItem& configuration) {
  if (IntOf(configuration, kSetDefaultColors) == 0) return;
  if (!configuration.FindAttribute(kColorScheme)) return;
  const int32_t scheme = ParseColorScheme(configuration.GetAttribute(kColorScheme, Text()));
  try {
    // A negative scheme names none: its colours go as for a scheme the database lacks.
    if (scheme < 0) throw MException(Text(), Text("Index out of range."), 0);
    MBaseStylePresetManager schemes;
    Text style = configuration.GetAttribute(kStyle, Text());
    if (style.IsEmpty()) style = Text("Neon");
    schemes.SetStyleName(style);
    schemes.LoadXML();
    MXmlItem preset;
    schemes.GetItemExtracted(scheme, preset);
    configuration += preset;
  } catch (MException&) {
    configuration.DeleteAttribute(kInvertColors);
    for (int i = 0; i < kMainColorCount; ++i) configuration.DeleteAttribute(MainColorKey(i));
  }
}

void MBaseStyle::SaveConfiguration(MXmlItem& configuration) {
  GetResources();
  for (int i = 0; i < kMainColorCount; ++i)
    configuration.SetAttribute(MainColorKey(i), MVariant(m_ConfiguredMainColors[i].GetString()));
  configuration.SetAttribute(kInvertColors, MVariant(m_InvertColors));
  configuration.SetAttribute(kEnableUpperCase, MVariant(m_UpperCase));
  configuration.SetAttribute(kResize, MVariant(m_Resize));
  if (m_ColorScheme >= 0) configuration.SetAttribute(kColorScheme, MVariant(m_ColorScheme));
}

bool MBaseStyle::IsSameConfiguration(MXmlItem& configuration) {
  const MAttribute* resize = configuration.FindAttribute(kResize);
  if (!(std::fabs((resize ? resize->m_Value.GetDouble() : 1.0) - m_Resize) < 1e-10)) return false;
  PreProcessConfiguration(configuration);
  if ((IntOf(configuration, kInvertColors) != 0) != m_InvertColors) return false;
  if ((IntOf(configuration, kEnableUpperCase) != 0) != m_UpperCase) return false;
  for (int i = 0; i < kMainColorCount; ++i) {
    const MAttribute* text = configuration.FindAttribute(MainColorKey(i));
    if (!text) continue;
    MColor colour;
    colour.ParseString(text->m_Value.GetString());
    if (colour.GetWord() != m_ConfiguredMainColors[i].GetWord()) return false;
  }
  return true;
}

void MBaseStyle::Initialize(MWindowsModule& module) {
  MStyle::Initialize(module);
  if (!m_ResourceLibrary) LoadDefaults();
  MXmlItem& definition = GetResources().m_Definition;
  m_InvertColors = IntOf(definition, kInvertColors) != 0;
  m_UpperCase = IntOf(definition, kEnableUpperCase) != 0;
  LoadMainColors(definition, m_MainColors);
  for (int i = 0; i < kMainColorCount; ++i) {
    m_ConfiguredMainColors[i] = m_MainColors[i];
    if (m_InvertColors) m_MainColors[i] = InvertBrightness(m_MainColors[i]);
  }
  const MAttribute* resize = definition.FindAttribute(kResize);
  m_Resize = resize ? resize->m_Value.GetDouble() : 1.0;
  if (!(m_Resize >= 0.1)) m_Resize = 1.0;
  m_ResizeFactor = m_Resize * (MWindows::Instance ? MWindows::Instance->GetMainDPIFactor() : 1.0);
}

// ---- Answers ------------------------------------------------------------------------------------

MColor MBaseStyle::GetInactiveColor(MControl*) {
  MColor colour = m_MainColors[4];
  colour.a = static_cast<uint8_t>((colour.a * 128 + 128) >> 8);
  return colour;
}

int MBaseStyle::GetMetrics(MStyleMetrics::Enum metric) {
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
      colours[i] = colours[3];
      colours[i].a = 0;
    }
  }
}

void MBaseStyle::LoadFontDimensions(MXmlItem& item, float scale, float& width, float& height) {
  const MAttribute* heightText = item.FindAttribute(MStringAndHashT<24>(Text("height")));
  if (!heightText) return;
  height = heightText->m_Value.GetFloat() * scale;
  const MAttribute* widthText = item.FindAttribute(MStringAndHashT<24>(Text("width")));
  width = widthText ? widthText->m_Value.GetFloat() * scale : 0.0f;
  if (width < 1.0f) width = height;
  width = static_cast<float>(ConvertStandardX(static_cast<int>(width)));
  height = static_cast<float>(ConvertStandardY(static_cast<int>(height)));
}

// ---- Colour-scheme presets ----------------------------------------------------------------------

MBaseStylePresetManager::MBaseStylePresetManager() {
  Initialize(m_OwnTarget, Text("StyleSettings"), nullptr, Text());
}

MBaseStylePresetManager::~MBaseStylePresetManager() { m_OwnTarget.Clear(); }

void MBaseStylePresetManager::SetStyleName(MStringT<60> name) {
  std::string database = "StyleSettings_";
  for (int i = 0; i < name.GetLength(); ++i) {
    const MChar c = name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) database += static_cast<char>(c);
  }
  Initialize(m_OwnTarget, Text(database.data()), nullptr, Text());  // copied from a char*
}

void MBaseStylePresetManager::LoadXML() {
  m_Presets.Clear();
  if (g_DatabaseReader) g_DatabaseReader(m_Name, m_Presets);
}

void MBaseStylePresetManager::GetItemExtracted(int index, MXmlItem& item) const {
  const MXmlItem* preset = m_Presets.GetFirstSubItem();
  for (int i = 0; preset && i < index; ++i) preset = preset->m_Next;
  if (index < 0 || !preset) throw MException(Text(), Text("Index out of range."), 0);
  item = *preset;
}

void MBaseStylePresetManager::SetDatabaseReader(DatabaseReader reader) { g_DatabaseReader = reader; }
