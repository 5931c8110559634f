/*
 * Reads the font settings of a skin element, prepares value texts for display, loads the font at
 * the current scale and links controls that repaint together. LoadFontDefinition fills the block
 * through FontAttributes, which falls back from the element to its template. UpdateFont later
 * turns those skin lengths into pixels, so it has to run after the definition is read and before
 * m_Font is used for drawing. SetFollower keeps the links in matching pairs and free of rings,
 * which Invalidate and the destructor rely on.
 */
#include "editor/MCustomControlWithFollow.h"

#include <cmath>
#include <cstdint>

#include "editor/MCustomElementReading.h"
#include "gui/core/MContent.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MStringScanner.h"

namespace {

using MCustomElementReading::Key;

using Text = MStringT<60>;

// An attribute name given as a C string.

// One attribute looked up in the element first and then in its font template. Texts from
// the element come through its variant (numbers converted by the variant); texts from the
// template are converted here.
class FontAttributes {
 public:
  FontAttributes(MXmlItem& element, MXmlItem* fontTemplate) : m_Element(element), m_Template(fontTemplate) {}

  // Presence decides, not content: an empty attribute in the element still hides the template's.
  // HasAttribute selects the attribute that GetAttribute() then reads, so the two calls must stay
  // together. When neither item has the attribute, value is left as it was and the result is
  // false.
  bool ReadText(const char* name, Text& value) {
    if (m_Element.HasAttribute(Key(name))) {
      value = m_Element.GetAttribute().GetString();
      return true;
    }
    if (m_Template && m_Template->HasAttribute(Key(name))) {
      value = m_Template->GetAttribute().GetString();
      return true;
    }
    return false;
  }
  // Leaves value untouched when the attribute is absent, so the caller stores the default
  // beforehand.
  void ReadDouble(const char* name, double& value) {
    if (m_Element.HasAttribute(Key(name))) value = m_Element.GetAttribute().GetDouble();
    else if (m_Template && m_Template->HasAttribute(Key(name))) value = m_Template->GetAttribute().GetString().GetDouble();
  }
  template <class T>
  void ReadInt(const char* name, T& value) {
    if (m_Element.HasAttribute(Key(name))) value = static_cast<T>(m_Element.GetAttribute().GetInt32());
    else if (m_Template && m_Template->HasAttribute(Key(name)))
      value = static_cast<T>(m_Template->GetAttribute().GetString().GetInt32(10, nullptr));
  }

 private:
  MXmlItem& m_Element;
  MXmlItem* m_Template;
};

// Each bit that is set becomes a member of the set: 9 is binary 1001 and gives {0, 3}.
MSet<char> AlignmentBits(int bits) {
  MSet<char> set;
  for (int bit = 0; bit < 8; ++bit)
    if (bits & (1 << bit)) set << bit;
  return set;
}

// The line break that "^" and the space characters become.
constexpr MChar kLineBreak = '\n';

}  // namespace

int MSkinRound(double value) {
  // The comparison is negated so that NaN, which fails every ordering test, lands here instead of
  // reaching the cast. Casting NaN or an out-of-range double to int is undefined.
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;  // NaN: 0
  if (!(value < 2147483647.0)) return INT32_MAX;
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(value));
}

// ---- Text post-processing -----------------------------------------------------------------------

MStringT<60> MAsciiUpperCase(MStringT<60> text) {
  const int length = text.GetLength();
  text.PrepareToModifyAndResize(length);
  MChar* units = text.GetWritableUnits();
  for (int i = 0; i < length; ++i)
    if (units[i] >= 'a' && units[i] <= 'z') units[i] = static_cast<MChar>(units[i] - ('a' - 'A'));
  units[length] = 0;
  text.SetLength(length);
  return text;
}

// The order of the steps matters. Space characters become line breaks before the cuts, so a blank
// that was turned into a break no longer marks where the units or the decimals end.
MStringT<60> MUnitTextPostProcessing::ProcessText(MStringT<60> text) const {
  MContent::ProcessText(text);
  text.ReplaceAllT(MChar('^'), Text("\n"));
  if (m_UpperCase) text = MAsciiUpperCase(text);
  if (m_SpaceIsNewLine)
    for (int i = 0; i < m_SpaceChars.GetLength(); ++i) text.ReplaceAll(m_SpaceChars[i], kLineBreak);
  const Text blank(" ");
  if (m_RemoveUnits) {
    // "12.50 dB" has its first blank at 5 and is cut to "12.50".
    const int space = text.SearchCST(blank, 0);
    if (space >= 0) text.Delete(space, text.GetLength() - space);
  }
  if (m_RemoveDecimals) {
    const int point = text.SearchCST(Text("."), 0);
    if (point >= 0) {
      // If the units were kept, "12.50 dB" loses the three characters from 2 up to the blank at 5
      // and becomes "12 dB". Without a blank after the point, the cut runs to the end, so "12.50"
      // becomes "12".
      const int space = text.SearchCST(blank, point);
      text.Delete(point, (space >= 0 ? space : text.GetLength()) - point);
    }
  }
  return text;
}

// ---- Font block ---------------------------------------------------------------------------------

const char* const MCustomTextLayout::Names[3] = {"Left", "Center", "Right"};

int MLoadDisabledAlpha(MXmlItem& element) {
  int alpha = 30;
  if (element.m_Parent && element.m_Parent->HasAttribute("disabledalpha"))
    alpha = element.m_Parent->GetAttribute().GetInt32();
  if (element.HasAttribute("disabledalpha")) alpha = element.GetAttribute().GetInt32();
  return alpha;
}

void MCustomControlWithFont::LoadFontDefinition(MXmlItem& element) {
  MXmlItem* fontTemplate = nullptr;
  // The template is a sibling, so an element without a parent has none. A "fonttemplate" of "Big"
  // looks for the sub item "fontBig".
  if (element.HasAttribute("fonttemplate") && element.m_Parent) {
    Text name("font");
    name << element.GetAttribute().GetString();
    fontTemplate = element.m_Parent->GetExistingSubItem(name);
  }
  FontAttributes attributes(element, fontTemplate);
  Text text;
  m_FontName = attributes.ReadText("font", text) ? text : Text("Roboto");
  // Each default is stored before its read because the readers change nothing for an absent
  // attribute. It also keeps a second load from inheriting values of the first.
  m_FontHeight = 20.0;
  attributes.ReadDouble("fontheight", m_FontHeight);
  m_FontWidth = 0.0;
  attributes.ReadDouble("fontwidth", m_FontWidth);
  m_Bold = m_Italic = 0;
  attributes.ReadInt("fontbold", m_Bold);
  attributes.ReadInt("fontitalic", m_Italic);
  m_SpaceBetweenChars = 0.0;
  attributes.ReadDouble("fontspacebetweenchars", m_SpaceBetweenChars);
  m_VerticalShift = m_VerticalSpace = 0;
  attributes.ReadInt("fontverticalshift", m_VerticalShift);
  attributes.ReadInt("fontverticalspace", m_VerticalSpace);
  m_TextShift = attributes.ReadText("fontshift", text) ? MParseIntPair(text) : MVector2DT<int>(0, 0);
  m_UpperCase = m_RemoveUnits = m_RemoveDecimals = m_SpaceIsNewLine = 0;
  attributes.ReadInt("uppercase", m_UpperCase);
  attributes.ReadInt("removeunits", m_RemoveUnits);
  attributes.ReadInt("removedecimals", m_RemoveDecimals);
  attributes.ReadInt("spaceisnewline", m_SpaceIsNewLine);
  m_SpaceChars = attributes.ReadText("spacechars", text) ? text : Text(" ");
  static MKeywordResolver<3, 2, int> layouts(MCustomTextLayout::Names);
  const int layout = attributes.ReadText("fontlayout", text) ? layouts.Get(text) : -1;
  // Whatever is neither Left nor Right is centred, including the -1 of an absent attribute.
  m_Alignment = AlignmentBits(layout == MCustomTextLayout::Left ? 8 : layout == MCustomTextLayout::Right ? 10 : 9);
  m_Color = MColor(0, 0, 0, 255);
  if (attributes.ReadText("color", text)) m_Color.ParseString(text);
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(fontTemplate ? *fontTemplate : element));
}

namespace {

// Faces the skin names by what its artwork was drawn with, and the family under which the
// platform's packages install the same face: tried when the skin's own name is not found.
struct FaceAlias {
  const char* m_Skin;
  const char* m_Installed;
};
constexpr FaceAlias kFaceAliases[] = {
    // The 14-segment display face of the preset name, the units and the menus.
    {"Segment14mod", "DSEG14 Modern"},
};

const char* InstalledFaceOf(const Text& skinFace) {
  for (const FaceAlias& alias : kFaceAliases) {
    const Text name(alias.m_Skin);
    // The comparison covers only the alias name's length, so the length test keeps a longer face
    // that merely begins with that name from matching.
    if (name.GetLength() == skinFace.GetLength() &&
        Text::CompareStrings(name, 0, skinFace, 0, name.GetLength()) == 0)
      return alias.m_Installed;
  }
  return nullptr;
}

}  // namespace

void MCustomControlWithFont::UpdateFont(MVector2DT<double> scale) {
  const bool rescaled =
      std::fabs(scale.x - m_LastScale.x) >= 1e-10 || std::fabs(scale.y - m_LastScale.y) >= 1e-10;
  if (!m_Font.m_Processor || rescaled) {
    m_LastScale = scale;
    MFontStyle style;
    style.m_Face = m_FontName;
    style.m_Bold = m_Bold;
    style.m_Italic = m_Italic;
    style.m_AnyStyle = 1;
    // Height follows the vertical scale and width the horizontal one; a width of 0 stays 0 at any
    // scale.
    style.m_Height = m_FontHeight * scale.y;
    style.m_Width = m_FontWidth * scale.x;
    try {
      m_Font.Load(style);
    } catch (const MException&) {
      bool loaded = false;
      if (const char* installed = InstalledFaceOf(m_FontName)) {
        style.m_Face = Text(installed);
        try {
          m_Font.Load(style);
          loaded = true;
        } catch (const MException&) {
          // Not installed either: the default face below.
        }
      }
      if (!loaded) {
        style.m_Face = Text("Roboto");
        m_Font.Load(style);
      }
    }
  }
  // The letter spacing is in 1/64 pixel, as the glyph advances are.
  m_Font.m_LetterSpacing = MSkinRound(static_cast<float>(scale.x * m_SpaceBetweenChars) * 64.0);
  m_Font.m_BaselineShift = MSkinRound(m_VerticalShift * scale.y);
  m_Font.m_LineSpacing = MSkinRound(m_VerticalSpace * scale.y);
}

// ---- Follow links -------------------------------------------------------------------------------

MCustomControlWithFollow::MCustomControlWithFollow(MControl& parent, const MStringT<60>& name, MValue* value,
                                                   char ownsValue)
    : MControlValueVerticalDragging(parent, name, value, ownsValue) {}

MCustomControlWithFollow::~MCustomControlWithFollow() {
  // Each neighbour's link is cleared only if it still points here. The two neighbours are not
  // joined to each other, so the chain splits at this control.
  if (m_Follower && m_Follower->m_Followed == this) m_Follower->m_Followed = nullptr;
  if (m_Followed && m_Followed->m_Follower == this) m_Followed->m_Follower = nullptr;
}

void MCustomControlWithFollow::Invalidate() {
  MControl::Invalidate();
  // The recursion ends at the last follower, which needs a chain without rings.
  if (m_Follower) m_Follower->Invalidate();
}

void MCustomControlWithFollow::SetFollower(MCustomControlWithFollow* follower) {
  // The walk starts at this control, so following itself is refused too. A null follower matches
  // nothing on the way and goes on to the unlinking below.
  for (MCustomControlWithFollow* ahead = this; ahead; ahead = ahead->m_Followed)
    if (ahead == follower) return;
  // The old follower is released before the new link is stored. Passing the current follower again
  // therefore clears its link here and restores it at the end.
  if (m_Follower && m_Follower->m_Followed == this) m_Follower->m_Followed = nullptr;
  m_Follower = follower;
  if (!follower) return;
  if (follower->m_Followed && follower->m_Followed != this) follower->m_Followed->m_Follower = nullptr;
  follower->m_Followed = this;
}
