// The textured style's painters: reading them from the style definition and painting
// controls with them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/core/MContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MScopedControlFlag.h"
#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"
#include "styles/MTexturedStyle.h"

namespace {

using Text = MStringT<60>;
using Key = MStringAndHashT<24>;

// The keys below are built during static initialisation of this file, so nothing here can read a
// definition from another file's static initialiser. Their spelling is what the lookups ask for,
// including the capital in "Oversampling".
const Key kMinW(Text("minw"));
const Key kMinH(Text("minh"));
const Key kHCorner(Text("hcorner"));
const Key kVCorner(Text("vcorner"));
const Key kOversampling(Text("Oversampling"));
const Key kHFill(Text("hfill"));
const Key kVFill(Text("vfill"));
const Key kFill(Text("fill"));
const Key kWidth(Text("width"));
const Key kHeight(Text("height"));
const Key kMinimalSizeByCorners(Text("minimalsizebycorners"));
const Key kCornerSize(Text("cornersize"));
const Key kLineWidth(Text("linewidth"));
const Key kOp(Text("op"));
const Key kAlpha(Text("alpha"));
const Key kColor(Text("color"));
const Key kRectangleColor(Text("rectanglecolor"));
const Key kRectangleBorderX(Text("rectangleborderx"));
const Key kRectangleBorderY(Text("rectanglebordery"));
const Key kRectangleOfsX(Text("rectangleofsx"));
const Key kRectangleOfsY(Text("rectangleofsy"));
const Key kGradient(Text("gradient"));
const Key kGradientType(Text("gradienttype"));
const Key kCornerType(Text("cornertype"));
const Key kInversion(Text("inversion"));
const Key kId(Text("id"));
const Key kBorderX(Text("borderx"));
const Key kBorderY(Text("bordery"));
const Key kContentOffsetX(Text("contentoffsetx"));
const Key kContentOffsetY(Text("contentoffsety"));
const Key kDefaultLayoutBorderX(Text("deflayoutborderx"));
const Key kDefaultLayoutBorderY(Text("deflayoutbordery"));
const Key kInvertClicked(Text("invertclicked"));

// Indexed by the state constants of ControlPainter, in the same order as kStateAlphas: Load walks
// both tables with one index and takes kNormal apart from the loop over the rest.
const char* const kStateElements[MTexturedStyle::ControlPainter::kStateCount] = {
    "normal", "focused", "hl", "focusedhl", "clicked", "clickedhl", "disabled"};
// The state alphas keep the mixed case the definitions are written in.
const char* const kStateAlphas[MTexturedStyle::ControlPainter::kStateCount] = {
    "normalalpha", "Focusedalpha", "HLalpha", "FocusedHLalpha", "Clickedalpha", "ClickedHLalpha", "Disabledalpha"};

// The colourise cache of an image keeps this many colours before each new one.
constexpr int kColorizedBitmapLimit = 32;

// The fallback stands in only for a missing attribute; one that is present counts with whatever
// number it reads as, 0 included. That is how an element can switch off an inherited value.
int32_t IntOr(const MXmlItem& item, const Key& key, int32_t fallback) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetInt32() : fallback;
}

// Any non-zero number is true, so -1 and 256 both switch a flag on.
bool FlagOr(const MXmlItem& item, const Key& key, bool fallback) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetInt32() != 0 : fallback;
}

// The attribute's text; empty when it is missing.
Text TextOf(const MXmlItem& item, const Key& key) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetString() : Text();
}

// Sums of definition values (any int32) and of rectangles, held to the range of int.
int32_t Saturate(long long value) {
  // The sum has to be formed in 64 bits by the caller. For example 2LL * 1500000000 + 1 is
  // 3000000001 and comes back as 2147483647; an int sum would have overflowed before it got here.
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Rectangles and line sizes handed to the drawer stay within a million pixels of the origin,
// so a pack's extreme measures cannot overflow the drawer's own sums.
constexpr long long kLargestExtent = 1 << 20;
// The limit is 1048576 in both directions: 3000000 becomes 1048576 and -3000000 becomes -1048576.
int32_t Extent(long long value) { return static_cast<int32_t>(std::clamp(value, -kLargestExtent, kLargestExtent)); }

// Empty text counts as missing, so an element can't reset an inherited fill by writing an empty
// attribute. The parsed mode is kept as a byte, whose bits Layout later takes apart.
uint8_t FillOr(const MXmlItem& item, const Key& key, uint8_t fallback) {
  const Text text = TextOf(item, key);
  if (text.GetLength() == 0) return fallback;
  return static_cast<uint8_t>(MKeywords::MBitmapFill::ParseString(text));
}

// A fill mode as the layout bits StretchBltWithCorners reads.
MSet<char> Layout(uint8_t fill) {
  // Each set bit becomes one member of the set: a fill of 5, binary 101, gives {0, 2}, and 0 gives
  // the empty set.
  MSet<char> layout;
  for (int bit = 0; bit < 8; ++bit)
    if ((fill >> bit) & 1) layout << bit;
  return layout;
}

// Two 8-bit opacities combined.
uint8_t Scale(int a, int b) { return static_cast<uint8_t>(((a + 1) * b) >> 8); }

// A value read through a source, held to 0..1 (NaN as 0).
double Clamp01(double value) {
  // The test is negated on purpose: NaN fails every comparison, so it lands here, while a plain
  // value < 0.0 would let it through to the frame index and the arc angles.
  if (!(value >= 0.0)) return 0.0;
  return value > 1.0 ? 1.0 : value;
}

// The second colour of a rectangle's gradient: the fill's largest channel stepped by
// gradient towards the middle of the range (down from 128 on, up below), the other
// channels in proportion; without a step transparent black.
MColor GradientColor(MColor fill, int32_t gradient) {
  // A gradient of zero or below means there is no second colour. The transparent black returned
  // here is what Paint hands over as fillColor2 in that case.
  if (gradient <= 0) return MColor(0, 0, 0, 0);
  // Example: fill (200, 100, 50) with gradient 40 has m = 200, steps down to 160 and gives (160,
  // 80, 40). Fill (60, 30, 0) has m = 60, steps up to 100 and gives (100, 50, 0).
  const int m = std::max({fill.r, fill.g, fill.b});
  // The sum is done in 64 bits because gradient comes from the definition and may be near the int
  // limit; the bounds then bring the result back to 0..255.
  const long long stepped = m >= 128 ? std::max(0LL, static_cast<long long>(m) - gradient)
                                     : std::min(255LL, static_cast<long long>(m) + gradient);
  const int target = static_cast<int>(stepped);
  // Black has no proportions to keep and would divide by zero below, so it steps to a grey:
  // gradient 40 gives (40, 40, 40).
  if (m == 0) return MColor(static_cast<uint8_t>(target), static_cast<uint8_t>(target), static_cast<uint8_t>(target), fill.a);
  // No channel exceeds m, so c * target / m stays at or below target and fits the byte.
  const auto channel = [m, target](int c) { return static_cast<uint8_t>(c * target / m); };
  return MColor(channel(fill.r), channel(fill.g), channel(fill.b), fill.a);
}

// Hands an element over to a list that holds plain pointers and owns what they point to.
template <class T>
void AppendOwned(MList<T, 0>& list, std::unique_ptr<T> element) {
  // Add comes before release, so if the list cannot grow and throws, the unique_ptr still owns the
  // element and frees it.
  list.Add(element.get());
  element.release();
}

}  // namespace

// ---- Colourisation --------------------------------------------------------------------------

void MTexturedStyle::ColorizationSettings::Load(MXmlItem& item, MTexturedStyle&, const ColorizationSettings& defaults,
                                                MStringT<60> prefix) {
  const ColorizationSettings parent = defaults;  // defaults may be this record
  // The prefix goes in front of each attribute name, so one element can hold several sets of these
  // settings. ImageLoadingDefaults::Load passes an empty prefix and reads the bare names.
  const auto key = [&prefix](const char* name) {
    Text text(prefix);
    text << name;
    return Key(text);
  };
  for (int i = 0; i < kMainColorCount; ++i) {
    // The trailing 0 is a slot for the digit. sizeof counts the closing zero byte, so sizeof - 2
    // is the last visible character: index 17 of the 19 bytes here. This works for one digit, that
    // is for up to ten main colours.
    char fill[] = "changecolortomain0";
    char outline[] = "changerectcolortomain0";
    fill[sizeof(fill) - 2] = static_cast<char>('0' + i);
    outline[sizeof(outline) - 2] = static_cast<char>('0' + i);
    // Stored as bytes: 256 is 0.
    m_ChangeColorToMain[i] = static_cast<uint8_t>(IntOr(item, key(fill), parent.m_ChangeColorToMain[i]));
    m_ChangeRectColorToMain[i] = static_cast<uint8_t>(IntOr(item, key(outline), parent.m_ChangeRectColorToMain[i]));
  }
  // A missing colourise amount follows the strongest main-colour tint (main colour 4,
  // which the style uses for inactive windows, does not count).
  const auto colorizeAmount = [&](const char* name, const uint8_t* amounts) {
    // The parent's colourise amount is not consulted. A missing or negative value is derived from
    // the amounts resolved just above, so this has to run after the loop: amounts 0, 80, 30, 0
    // give 80. A written 0 stays 0 and turns the control's colour off.
    int32_t amount = IntOr(item, key(name), -1);
    if (amount < 0) amount = *std::max_element(amounts, amounts + 4);
    return amount;
  };
  m_ChangeColorByColorize = colorizeAmount("changecolorbycolorize", m_ChangeColorToMain);
  m_ChangeRectColorByColorize = colorizeAmount("changerectcolorbycolorize", m_ChangeRectColorToMain);
  // This flag governs the tints by the style's main colours; the image flag below governs the tint
  // by a control's own colour, for rectangles as well as pictures.
  m_ColorizeWithSaturation = FlagOr(item, key("colorizewithsaturation"), parent.m_ColorizeWithSaturation);
  m_ImageColorizeWithSaturation = m_ColorizeWithSaturation;
  // The second attribute is relative: 1 flips the flag just resolved, so with saturation on for
  // the main colours it is off for the control's colour. It falls back to false rather than to the
  // parent, so each element that wants the flip has to write it.
  if (FlagOr(item, key("colorizewithsaturation2"), false)) m_ImageColorizeWithSaturation = !m_ImageColorizeWithSaturation;
  m_ColorizeWithBrightness = FlagOr(item, key("colorizewithbrightness"), parent.m_ColorizeWithBrightness);
  m_Algorithm =
      item.GetAttributeEnum<MKeywords::MColorizationBrightnessAlgorithm>(key("colorizationalgorithm"), parent.m_Algorithm);
}

// Applies the main colours one after another, each to the result of the one before, so their order
// affects the outcome.
MColor MTexturedStyle::ColorizationSettings::Colorize(MColor color, MTexturedStyle& style, char outline) const {
  const uint8_t* amounts = outline ? m_ChangeRectColorToMain : m_ChangeColorToMain;
  for (int i = 0; i < kMainColorCount; ++i) {
    if (amounts[i] == 0) continue;
    MColor target = style.m_MainColors[i];
    // The + 1 makes full opacity neutral: amount 128 with a main colour of alpha 255 gives 128 *
    // 256 >> 8 = 128. Alpha 0 gives 0 for any amount.
    target.a = static_cast<uint8_t>((amounts[i] * (target.a + 1)) >> 8);
    color.Colorize(target, m_ColorizeWithSaturation, m_ColorizeWithBrightness, m_Algorithm);
  }
  return color;
}

// Tints a colour by the control's own colour while painting. The main colours have already been
// worked in by Initialize, so the two tints stack in that order.
MColor MTexturedStyle::ColorizationSettings::ColorizeTowards(MColor color, MColor colorize, char outline) const {
  const int32_t amount = outline ? m_ChangeRectColorByColorize : m_ChangeColorByColorize;
  // A transparent control colour means that the control asks for no tint, and an amount of zero
  // means that the element doesn't take part.
  if (colorize.a == 0 || amount <= 0) return color;
  MColor target = colorize;
  // Scale(255, 128) is 256 * 128 >> 8 = 128, so an opaque control colour passes the amount on
  // unchanged. The mask holds the amount to a byte, like the main-colour amounts.
  target.a = Scale(colorize.a, amount & 255);
  color.Colorize(target, m_ImageColorizeWithSaturation, m_ColorizeWithBrightness, m_Algorithm);
  return color;
}

// ---- Loading defaults -----------------------------------------------------------------------

void MTexturedStyle::ImageLoadingDefaults::Load(MXmlItem& item, MTexturedStyle& style,
                                                const ImageLoadingDefaults& parent) {
  // ControlPainter::Load does pass the record itself, so that the values it was constructed with
  // act as the root of the inheritance.
  const ImageLoadingDefaults inherited = parent;  // parent may be this record
  // Sizes, corners and fills fall back to the level above. The oversampling factor does not: it
  // falls back to 1, so an image drawn larger has to say so on its own element.
  m_MinW = IntOr(item, kMinW, inherited.m_MinW);
  m_MinH = IntOr(item, kMinH, inherited.m_MinH);
  m_HCorner = IntOr(item, kHCorner, inherited.m_HCorner);
  m_VCorner = IntOr(item, kVCorner, inherited.m_VCorner);
  // Sizes are divided by it: a factor below 1 from a pack counts as 1.
  m_Oversampling = std::max(1, IntOr(item, kOversampling, 1));
  m_VFill = FillOr(item, kVFill, inherited.m_VFill);
  m_HFill = FillOr(item, kHFill, inherited.m_HFill);
  m_Fill = FillOr(item, kFill, inherited.m_Fill);
  m_Colorization.Load(item, style, inherited.m_Colorization, Text());
}

void MTexturedStyle::PainterLoadingDefaults::Load(MXmlItem& item, MTexturedStyle& style,
                                                  const PainterLoadingDefaults& parent) {
  // As with the image defaults, ControlPainter::Load resolves its record against itself, and each
  // state's painter then resolves against that record.
  const PainterLoadingDefaults inherited = parent;  // parent may be this record
  m_Width = IntOr(item, kWidth, inherited.m_Width);
  m_Height = IntOr(item, kHeight, inherited.m_Height);
  // Only the low byte counts here, unlike in FlagOr: 256 reads as off and 257 as on.
  if (const MAttribute* bySize = item.FindAttribute(kMinimalSizeByCorners))
    m_MinimalSizeByCorners = (bySize->m_Value.GetInt32() & 0xFF) != 0;
  else
    m_MinimalSizeByCorners = inherited.m_MinimalSizeByCorners;
  m_CornerSize = IntOr(item, kCornerSize, inherited.m_CornerSize);
  m_LineWidth = IntOr(item, kLineWidth, inherited.m_LineWidth);
  const Text op = TextOf(item, kOp);
  m_Op = op.GetLength() == 0 ? inherited.m_Op : MColorOp::ParseString(op);
  // Stored as a byte, so the number wraps: 256 becomes 0 and -1 becomes 255.
  m_Alpha = static_cast<uint8_t>(IntOr(item, kAlpha, inherited.m_Alpha));
  // An empty colour text counts as missing and inherits, as the fills do. Fully transparent
  // therefore has to be written as a colour.
  const auto colour = [&item](const Key& key, MColor fallback) {
    const Text text = TextOf(item, key);
    if (text.GetLength() == 0) return fallback;
    MColor read;
    read.ParseString(text);
    return read;
  };
  m_Color = colour(kColor, inherited.m_Color);
  m_RectangleColor = colour(kRectangleColor, inherited.m_RectangleColor);
  // Every level inverts what it resolved, so an inherited colour is inverted once per level.
  if (style.m_InvertColors) {
    // A colour written on a state is inverted once, in that state's painter. One written on the
    // enclosing element is inverted in the defaults of ControlPainter::Load and again in the state
    // that inherits it.
    m_Color = MBaseStyle::InvertBrightness(m_Color);
    m_RectangleColor = MBaseStyle::InvertBrightness(m_RectangleColor);
  }
  m_RectangleBorderX = IntOr(item, kRectangleBorderX, inherited.m_RectangleBorderX);
  m_RectangleBorderY = IntOr(item, kRectangleBorderY, inherited.m_RectangleBorderY);
  m_RectangleOfsX = IntOr(item, kRectangleOfsX, inherited.m_RectangleOfsX);
  m_RectangleOfsY = IntOr(item, kRectangleOfsY, inherited.m_RectangleOfsY);
  m_Gradient = IntOr(item, kGradient, inherited.m_Gradient);
  m_GradientType = item.GetAttributeEnum<MKeywords::MGradientType>(kGradientType, inherited.m_GradientType);
  m_CornerType = item.GetAttributeEnum<MKeywords::MCornerType>(kCornerType, inherited.m_CornerType);
  m_Inversion = item.GetAttributeEnum<MKeywords::MControlInversionAlgorithm>(kInversion, inherited.m_Inversion);
}

// ---- Images ---------------------------------------------------------------------------------

MTexturedStyle::Painter::Image::Image(const Image& other)
    : ImageLoadingDefaults(other), m_Picture(std::make_shared<MBitmap>(other.GetBitmap())) {
  // The initialiser above already gave this image a picture of its own. The tinted copies are
  // duplicated too, because each list deletes its own entries.
  for (int i = 0; i < other.m_ColorizedBitmaps.GetCount(); ++i)
    AppendOwned(m_ColorizedBitmaps, std::make_unique<ColorizedBitmap>(*other.m_ColorizedBitmaps[i]));
}

// Gives this image pixels of its own even where the source shares a style picture, so a later edit
// of one can't show in the other.
MTexturedStyle::Painter::Image& MTexturedStyle::Painter::Image::operator=(const Image& other) {
  if (this == &other) return *this;
  ImageLoadingDefaults::operator=(other);
  m_Picture = std::make_shared<MBitmap>(other.GetBitmap());
  // The copy is not counted in a budget. With a null budget GetOwnBitmap and GetColorizedBitmap
  // skip their bookkeeping.
  m_Budget = nullptr;
  m_ColorizedBitmaps.Clear();
  for (int i = 0; i < other.m_ColorizedBitmaps.GetCount(); ++i)
    AppendOwned(m_ColorizedBitmaps, std::make_unique<ColorizedBitmap>(*other.m_ColorizedBitmaps[i]));
  return *this;
}

// Copy on write: call this before changing pixels or flags, and GetBitmap for reading. The first
// call on a shared picture replaces it by a private copy; later ones return that copy while it
// stays unshared.
MBitmap& MTexturedStyle::Painter::Image::GetOwnBitmap() {
  if (!SharesBitmap()) return *m_Picture;
  const MBitmap& shared = *m_Picture;
  // The budget is asked before the copy is made. It can refuse by throwing, and the image then
  // still holds the shared picture unchanged.
  if (m_Budget) m_Budget->Keep(MPictureBudget::BytesOf(shared));
  auto own = std::make_shared<MBitmap>(shared);
  // As if decoded for this image alone: a copy would start modified, in standard units.
  own->m_Flags = shared.m_Flags;
  own->m_Density = shared.m_Density;
  // The shared picture may lose its last holder here, so its flags and density have to be read
  // before this line.
  m_Picture = std::move(own);
  return *m_Picture;
}

// Fetches the picture by its id and applies inversion and tints to it. The parent is the painter
// that holds the image, already resolved, so an attribute missing on the image falls back to the
// painter's value.
void MTexturedStyle::Painter::Image::Load(MXmlItem& item, MTexturedStyle& style, const LoadingDefaults& parent) {
  ImageLoadingDefaults::Load(item, style, parent);
  // The image serves no target smaller than its two corners.
  if (m_MinW <= 2LL * m_HCorner) m_MinW = Saturate(2LL * m_HCorner + 1);
  // Example: a vertical corner of 10 needs 21 rows, two corners and one row between them, so a
  // written minh of 15 becomes 21 while 30 stays.
  if (m_MinH <= 2LL * m_VCorner) m_MinH = Saturate(2LL * m_VCorner + 1);
  const Text id = item.GetExistingAttribute(kId).GetString();
  // Set before the pixel work below, so that a private copy made by GetOwnBitmap is counted.
  m_Budget = &style.m_PictureBudget;
  // The style hands out a picture that other images may hold as well. Everything below that
  // changes pixels therefore goes through GetOwnBitmap, and an image without changes keeps
  // sharing.
  m_Picture = style.GetStylePicture(id);
  DecompressKnobStrip(item, style, id);
  // Inversion comes before the tints, so the main colours themselves are not inverted. The
  // painter's flat colours follow the same order: inverted while loading, tinted in Initialize.
  if (style.m_InvertColors) GetOwnBitmap().InvertBrightness();
  bool tinted = AdjustPixels(item);
  for (int i = 0; i < kMainColorCount; ++i) {
    const uint8_t amount = m_Colorization.m_ChangeColorToMain[i];
    if (amount == 0) continue;
    const MColor main = style.m_MainColors[i];
    MColorizationSettings settings;
    settings.m_Enabled = true;
    // The strength is worked out as in ColorizationSettings::Colorize, so a picture and a
    // rectangle with the same settings are tinted equally strongly.
    settings.m_Color = MColor(main.r, main.g, main.b, static_cast<uint8_t>((amount * (main.a + 1)) >> 8));
    settings.m_ColorizeSaturation = m_Colorization.m_ColorizeWithSaturation;
    settings.m_ColorizeBrightness = m_Colorization.m_ColorizeWithBrightness;
    settings.m_Algorithm = m_Colorization.m_Algorithm;
    GetOwnBitmap().Colorize(settings);
    tinted = true;
  }
  // Guarded because GetOwnBitmap would otherwise make a private copy of a picture that was not
  // tinted at all.
  if (tinted) GetOwnBitmap().SetModified();
}

// Returns the picture tinted by a control's colour, from a list kept with the most recently used
// first. The key is the colour alone, so calls for one image have to pass the same settings; Paint
// hands over those of the painter that owns the image.
MBitmap& MTexturedStyle::Painter::Image::GetColorizedBitmap(MColor colorize, const ColorizationSettings& settings) {
  const uint32_t key = colorize.GetWord();
  ColorizedBitmap** entries = m_ColorizedBitmaps.GetData();
  for (int i = 0; i < m_ColorizedBitmaps.GetCount(); ++i) {
    if (entries[i]->m_Key != key) continue;
    // Example: with entries A B C D and a hit on C, the range A B C is rotated to C A B and D
    // stays last.
    std::rotate(entries, entries + i, entries + i + 1);  // the hit to the front, the rest one back
    return entries[0]->m_Bitmap;
  }
  const long long bytes = MPictureBudget::BytesOf(GetBitmap());
  if (m_Budget) {
    // The bytes are reserved before the copy is made. When the budget refuses, the control is
    // painted with the untinted picture; nothing is cached, so the next paint asks again.
    try {
      m_Budget->Keep(bytes);
    } catch (MException&) {
      return GetBitmap();
    }
  }
  auto entry = std::make_unique<ColorizedBitmap>();
  entry->m_Key = key;
  // The entry is a snapshot of the picture as it is now. A later change of the picture does not
  // reach it, so resizing and rotating belong before the first tinted paint.
  entry->m_Bitmap = GetBitmap();
  MColorizationSettings recolour;
  recolour.m_Enabled = true;
  recolour.m_Color = MColor(colorize.r, colorize.g, colorize.b, Scale(colorize.a, settings.m_ChangeColorByColorize & 255));
  recolour.m_ColorizeSaturation = settings.m_ImageColorizeWithSaturation;
  recolour.m_ColorizeBrightness = settings.m_ColorizeWithBrightness;
  recolour.m_Algorithm = settings.m_Algorithm;
  entry->m_Bitmap.Colorize(recolour);
  // Trimming comes before the insert, so the list peaks at 33. With 32 entries nothing lies at
  // index 32 and the new one makes 33; the next new colour first drops the oldest, at index 32,
  // and makes 33 again.
  if (m_ColorizedBitmaps.GetCount() >= kColorizedBitmapLimit) {
    // The bytes are given back before the deletion, because their sizes are read from the entries
    // about to go.
    if (m_Budget)
      for (int i = kColorizedBitmapLimit; i < m_ColorizedBitmaps.GetCount(); ++i)
        m_Budget->Keep(-MPictureBudget::BytesOf(m_ColorizedBitmaps[i]->m_Bitmap));
    m_ColorizedBitmaps.DeleteAllFrom(kColorizedBitmapLimit);
  }
  // Inserted before it is released, so a throwing insert leaves the entry with its unique_ptr.
  m_ColorizedBitmaps.Insert(0, entry.get());
  // The list holds pointers, so the returned bitmap does not move when entries are reordered. It
  // lives until its entry is trimmed or the list is cleared.
  return entry.release()->m_Bitmap;
}

// ---- Painter --------------------------------------------------------------------------------

MTexturedStyle::Painter::Painter(const Painter& other)
    : LoadingDefaults(other),
      m_Loaded(other.m_Loaded),
      m_ImageSize(other.m_ImageSize),
      m_ValueSource(other.m_ValueSource),
      m_ArcStartSource(other.m_ArcStartSource),
      m_IsArc(other.m_IsArc),
      m_Rotate(other.m_Rotate),
      m_BaseAngle(other.m_BaseAngle) {
  // The images are copied one by one, each with its own pixels; copying only the pointers would
  // make two lists delete the same images.
  for (int i = 0; i < other.m_Images.GetCount(); ++i) AppendOwned(m_Images, std::make_unique<Image>(*other.m_Images[i]));
}

MTexturedStyle::Painter& MTexturedStyle::Painter::operator=(const Painter& other) {
  // Without this test, assigning a painter to itself would clear the very images it is about to
  // copy.
  if (this == &other) return *this;
  LoadingDefaults::operator=(other);
  m_Loaded = other.m_Loaded;
  m_Images.Clear();
  for (int i = 0; i < other.m_Images.GetCount(); ++i) AppendOwned(m_Images, std::make_unique<Image>(*other.m_Images[i]));
  m_ImageSize = other.m_ImageSize;
  m_ValueSource = other.m_ValueSource;
  m_ArcStartSource = other.m_ArcStartSource;
  m_IsArc = other.m_IsArc;
  m_Rotate = other.m_Rotate;
  m_BaseAngle = other.m_BaseAngle;
  return *this;
}

// Scaling 1 converts every image and measure to the style's pixels; 0 does so only where images
// are drawn larger than they are used. The result is the factor of the last image converted, or 1,
// and ControlPainter::Load uses it for the control's borders.
int MTexturedStyle::Painter::Load(MXmlItem& item, MTexturedStyle& style, const LoadingDefaults& defaults, int scaling) {
  // Both sets of defaults have to be complete before the images are read, because each image
  // inherits from this painter.
  PainterLoadingDefaults::Load(item, style, defaults);
  ImageLoadingDefaults::Load(item, style, defaults);
  m_Images.Clear();
  MXmlItem::IteratorName child(item, Text("image"));
  while (child++) {
    auto image = std::make_unique<Image>();
    // The reference stays good after the pointer has moved into the list, which stores the pointer
    // and not the image itself.
    Image& loaded = *image;
    AppendOwned(m_Images, std::move(image));
    loaded.Load(*child.m_Current, style, *this);
  }

  // Images drawn larger than they are used come down to this style's pixels.
  int oversampling = 1;
  for (int i = 0; i < m_Images.GetCount(); ++i) {
    Image& image = *m_Images[i];
    const int k = image.m_Oversampling;
    if (!(scaling == 1 || (scaling == 0 && k >= 2))) continue;
    // Example: a picture 200 wide with factor 2 stands for 100 standard pixels; in a style that
    // grows these by half it is resized to 150.
    const MVector2DT<int> size(style.ConvertStandardX(image.GetBitmap().GetWidth() / k),
                               style.ConvertStandardY(image.GetBitmap().GetHeight() / k));
    // The same size changes nothing, and a shared picture stays shared.
    if (size != image.GetBitmap().GetSize()) style.ResizeStyleBitmap(image.GetOwnBitmap(), size, 2);
    // The corners are given in the picture's own pixels, so they go through the same division and
    // conversion as the picture.
    image.m_HCorner = style.ConvertStandardX(image.m_HCorner / k);
    image.m_VCorner = style.ConvertStandardY(image.m_VCorner / k);
    oversampling = k;
  }
  // One image with a factor of 2 or more is enough to convert the measures. They are converted but
  // not divided by the factor, as the corners are.
  if (scaling != 0 || oversampling >= 2) {
    m_Width = style.ConvertStandardX(m_Width);
    m_RectangleBorderX = style.ConvertStandardX(m_RectangleBorderX);
    m_RectangleOfsX = style.ConvertStandardX(m_RectangleOfsX);
    m_LineWidth = style.ConvertStandardX(m_LineWidth);
    m_CornerSize = style.ConvertStandardX(m_CornerSize);
    m_Height = style.ConvertStandardY(m_Height);
    m_RectangleBorderY = style.ConvertStandardY(m_RectangleBorderY);
    m_RectangleOfsY = style.ConvertStandardY(m_RectangleOfsY);
  }
  // Comes last, because it takes sizes from the pictures and needs them as resized.
  Initialize(style);
  return oversampling;
}

// Completes a freshly loaded painter. It tints the colours in place, so a second call without
// loading again would tint them twice.
void MTexturedStyle::Painter::Initialize(MTexturedStyle& style) {
  const int count = m_Images.GetCount();
  if (count > 0) {
    // The recorded size is that of the first image, while the painter's own size is widened to
    // hold the last one. Without images neither is touched.
    m_ImageSize = m_Images[0]->GetBitmap().GetSize();
    const MBitmap& last = m_Images[count - 1]->GetBitmap();
    m_Width = std::max(m_Width, last.GetWidth());
    m_Height = std::max(m_Height, last.GetHeight());
  }
  // From here on ChoosePainter counts this state as defined, even if it has neither images nor a
  // visible colour.
  m_Loaded = 1;
  m_Color = m_Colorization.Colorize(m_Color, style, 0);
  m_RectangleColor = m_Colorization.Colorize(m_RectangleColor, style, 1);
  // Sizing by corners replaces the written size and the picture's size instead of widening them:
  // images with minimal widths 21 and 9 give a width of 21.
  if (count > 0 && m_MinimalSizeByCorners) {
    m_Width = m_Images[0]->m_MinW;
    m_Height = m_Images[0]->m_MinH;
    for (int i = 1; i < count; ++i) {
      m_Width = std::max(m_Width, m_Images[i]->m_MinW);
      m_Height = std::max(m_Height, m_Images[i]->m_MinH);
    }
  }
  // One picture stretched whole over a much larger or smaller area.
  const double resize = style.GetResizeFactor();
  if (count == 1 && (resize >= 1.2 || resize <= 0.8)) {
    Image& image = *m_Images[0];
    // With corners or another fill only parts of the picture are stretched, so those are left
    // alone. The test of the flag also spares a shared picture a needless private copy.
    if (image.m_Fill == MBitmapFill::Stretch && image.m_HCorner == 0 && image.m_VCorner == 0 &&
        !image.GetBitmap().IsSmoothScaling())
      image.GetOwnBitmap().SetSmoothScaling();
  }
}

// Works on copies and leaves the painter's colours as they are, because one painter serves
// controls with different colours.
void MTexturedStyle::Painter::GetColors(MControl& control, MColor& color, MColor& rectangleColor) const {
  const MColor colorize = control.GetColorizeValue();
  color = m_Colorization.ColorizeTowards(m_Color, colorize, 0);
  rectangleColor = m_Colorization.ColorizeTowards(m_RectangleColor, colorize, 1);
}

// Paints at most one image and then, if it has a visible colour, the rectangle over it. The alpha
// is that of the control's state, and a zero stretch places the picture without scaling.
void MTexturedStyle::Painter::Paint(MControl& control, MDrawer& drawer, MRectT<int> rect, unsigned char alpha,
                                    char stretch) {
  const MColor colorize = control.GetColorizeValue();

  Image* image = nullptr;
  // A single image is used whatever the size of the target; its minimal size is tested only when
  // there is a choice.
  if (m_Images.GetCount() == 1) {
    image = m_Images[0];
  } else {
    // Both edges belong to the rectangle, hence the + 1: from 0 to 29 is 30 wide. The sum is in 64
    // bits since the edges may lie far apart.
    const long long width = static_cast<long long>(rect.right) - rect.left + 1;
    const long long height = static_cast<long long>(rect.bottom) - rect.top + 1;
    // The first image that fits wins, so larger minimal sizes have to be listed first. For a
    // target 30 wide, minimal widths 41 and 11 choose the second. If none fits, only the rectangle
    // is painted.
    for (int i = 0; i < m_Images.GetCount() && !image; ++i)
      if (m_Images[i]->m_MinW <= width && m_Images[i]->m_MinH <= height) image = m_Images[i];
  }

  if (image) {
    MBitmap* bitmap = &image->GetBitmap();
    // The painter's amount: an image element never inherits a colourise amount (a missing
    // one is derived from its main-colour amounts), so the painter's is the one written.
    if (colorize.a != 0 && m_Colorization.m_ChangeColorByColorize > 0)
      bitmap = &image->GetColorizedBitmap(colorize, m_Colorization);
    // The painter's own alpha counts for the image only; the rectangle below takes the state's
    // alpha alone.
    const unsigned char effective = Scale(m_Alpha, alpha);
    const MRectT<int> whole(0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1);
    // A negative corner is no corner: the drawer's band sums take corners as sizes.
    const MVector2DT<int> corners(std::max(0, image->m_HCorner), std::max(0, image->m_VCorner));
    const auto withCorners = [&](const MRectT<int>& source) {
      drawer.StretchBltWithCorners(rect, *bitmap, source, corners, Layout(image->m_Fill), Layout(image->m_HFill),
                                   Layout(image->m_VFill), effective, m_Op, 1.0);
    };
    constexpr double kPi = std::numbers::pi;
    if (!stretch) {
      drawer.AlignedBlt(rect, *bitmap, whole, MSet<unsigned char>(), effective, m_Op, MVector2DT<int>(-1, -1));
    } else if (m_Rotate) {
      // The full travel is 2 * pi less the base angle on both sides, as for the arc below, with a
      // negative sign. A base of pi/4 gives -3pi/2 at value 1 and no turn at 0. Without a source
      // no image is painted.
      if (m_ValueSource)
        drawer.RotatedBlt(rect, *bitmap, whole, static_cast<float>((2 * m_BaseAngle - 2 * kPi) * *m_ValueSource),
                          effective, m_Op);
    } else if (!m_ValueSource) {
      // Without a value source the whole picture is one frame.
      withCorners(whole);
    } else if (bitmap->GetWidth() > 0) {
      // A vertical strip of square frames; a strip shorter than its width is one frame,
      // cut to the strip.
      const int side = bitmap->GetWidth();
      // Example: a strip 64 wide and 640 high has 10 frames. One only 40 high divides to 0 frames,
      // is raised to 1, and its frame ends at row 39.
      const int frames = std::max(1, bitmap->GetHeight() / side);
      const double value = Clamp01(*m_ValueSource);
      // Scaling by frames - 1 puts value 1 on the last frame instead of one past it. With 10
      // frames, value 0.7 gives 6.3 and so frame 6, rows 384 to 447 of a strip 64 wide.
      const int index = static_cast<int>(std::nearbyint((frames - 1) * value));
      const MRectT<int> frame(0, index * side, side - 1, std::min(bitmap->GetHeight() - 1, index * side + side - 1));
      if (!m_IsArc) {
        withCorners(frame);
      } else if (m_ArcStartSource) {
        const double start = Clamp01(*m_ArcStartSource);
        // A full arc paints the whole frame, so the parts of the picture that lie in the gap of
        // the base angle show too.
        if (start < 0.0001 && value > 0.9999) {
          drawer.StretchBlt(rect, *bitmap, frame, effective, m_Op);
        } else {
          const double sweep = 2 * kPi - 2 * m_BaseAngle;
          // Example with base pi/4: the sweep is 3pi/2, so start 0.25 and value 0.75 give an arc
          // from 0.625pi to 1.375pi. Both are positions on the sweep; the value is not a length
          // added to the start.
          drawer.StretchBltArc(rect, *bitmap, frame, start * sweep + m_BaseAngle, value * sweep + m_BaseAngle,
                               effective, m_Op);
        }
      }
    }
  }

  // Tests the painter's own colours before any tint. With both fully transparent there is no
  // rectangle, and the work on its colours is spared.
  if (m_Color.a == 0 && m_RectangleColor.a == 0) return;
  MColor fill, outline;
  GetColors(control, fill, outline);
  fill.a = Scale(fill.a, alpha);
  outline.a = Scale(outline.a, alpha);
  MRectangleDrawParams params;
  // The border pulls opposite edges together and the offset shifts both: 0 to 99 with border 5 and
  // offset 2 becomes 7 to 96. A negative border makes the rectangle larger than the control.
  params.rect = MRectT<int>(Extent(static_cast<long long>(rect.left) + m_RectangleBorderX + m_RectangleOfsX),
                            Extent(static_cast<long long>(rect.top) + m_RectangleBorderY + m_RectangleOfsY),
                            Extent(static_cast<long long>(rect.right) - m_RectangleBorderX + m_RectangleOfsX),
                            Extent(static_cast<long long>(rect.bottom) - m_RectangleBorderY + m_RectangleOfsY));
  // Over images a "Copy" of a translucent colour would punch a hole into them.
  const bool overImages = m_Images.GetCount() > 0;
  // Decided apart for outline and fill, and after the state's alpha has been worked in: an opaque
  // fill in a state of alpha 128 is translucent by now and is blended.
  const auto operation = [&](MColor colour) {
    return m_Op == MColorOp::Copy && overImages && colour.a < 255 ? MColorOp::AlphaBlend : m_Op;
  };
  params.borderOp = operation(outline);
  params.fillOp = operation(fill);
  params.borderWidth = Extent(m_LineWidth);
  params.cornerSize = Extent(m_CornerSize);
  params.borderColor = outline;
  params.fillColor = fill;
  // Taken from the tinted and faded fill, so an actual gradient's second colour has the same tint
  // and opacity as the first.
  params.fillColor2 = GradientColor(fill, m_Gradient);
  params.gradientType = m_GradientType;
  params.cornerType = m_CornerType;
  drawer.PaintRectangle(params);
}

// Sets the control's inversion flag by the painter's rule. It returns true only when the flag was
// copied from the parent, so it is as current as the parent's flag was at the time of the call.
bool MTexturedStyle::Painter::SetupInversion(MControl& control) {
  switch (m_Inversion) {
    case MControlInversionAlgorithm::NotInverted: control.SetControlFlag(MControlFlag::kColorInversion, false); return false;
    case MControlInversionAlgorithm::Inverted: control.SetControlFlag(MControlFlag::kColorInversion, true); return false;
    case MControlInversionAlgorithm::ByTheParent: {
      const MControl* parent = control.GetParent();
      // A control without a parent counts as not inverted.
      control.SetControlFlag(MControlFlag::kColorInversion,
                             parent && parent->HasControlFlag(MControlFlag::kColorInversion));
      return true;
    }
    default: break;
  }
  MColor fill, outline;
  // The automatic case judges the fill as the control shows it, its own colour included. The
  // fill's alpha plays no part.
  GetColors(control, fill, outline);
  MStyle* style = control.GetStyleForWindow();
  // Without a style there is no limit to compare with, so the flag keeps its earlier value.
  if (!style) return false;
  const int limit = style->GetMetrics(MStyleMetrics::AutoColorInvertLimit);
  // The weights add up to 65535, so the shift by 16 brings the sum back to a byte: white gives
  // 254, not 255. The choice matters for strong colours: pure green gives 149 by weights and 255
  // by its largest channel.
  const int brightness = style->GetMetrics(MStyleMetrics::AutoColorInvertPhysical) != 0
                             ? (fill.r * 19595 + fill.g * 38469 + fill.b * 7471) >> 16
                             : std::max({fill.r, fill.g, fill.b});
  control.SetControlFlag(MControlFlag::kColorInversion, brightness >= limit);
  return false;
}

// Brings oversampled pictures down to the size they are used at, together with their corners and
// minimal sizes.
void MTexturedStyle::Painter::Downsample() {
  for (int i = 0; i < m_Images.GetCount(); ++i) {
    Image& image = *m_Images[i];
    const int k = image.m_Oversampling;
    if (k < 2) continue;
    MBitmap& bitmap = image.GetOwnBitmap();
    bitmap.ChangeSize(MVector2DT<int>(bitmap.GetWidth() / k, bitmap.GetHeight() / k), 1);
    // Integer division drops the remainder: a corner of 5 with factor 2 becomes 2.
    image.m_HCorner /= k;
    image.m_VCorner /= k;
    image.m_MinW /= k;
    image.m_MinH /= k;
    // The factor is used up, so a second call passes this image over.
    image.m_Oversampling = 1;
    // Keeps the recorded size in step with the first image, which it stands for.
    if (i == 0) m_ImageSize = MVector2DT<int>(m_ImageSize.x / k, m_ImageSize.y / k);
  }
}

// ---- Control painter ------------------------------------------------------------------------

void MTexturedStyle::ControlPainter::Load(MXmlItem& item, MTexturedStyle& style, int scaling) {
  // What the element writes applies to all seven states.
  LoadingDefaults defaults;
  // Passing the record as its own parent makes its initial values the fallback for what the
  // element leaves out.
  defaults.ImageLoadingDefaults::Load(item, style, defaults);
  defaults.PainterLoadingDefaults::Load(item, style, defaults);

  // Loaded even when the element is missing, as an empty one, so the normal painter is defined
  // after loading; ChoosePainter relies on it as its last resort. Its factor also decides how the
  // borders below are read.
  const int oversampling = m_Painters[kNormal].Load(*item.GetSubItem(Text(kStateElements[kNormal])), style, defaults, scaling);
  m_Alphas[kNormal] = static_cast<uint8_t>(IntOr(item, Key(Text(kStateAlphas[kNormal])), 255));
  for (int state = kFocused; state < kStateCount; ++state) {
    // A state the definition leaves out is emptied and marked as undefined, so loading again keeps
    // nothing of an earlier definition.
    Painter& painter = m_Painters[state];
    if (MXmlItem* child = item.GetExistingSubItem(Text(kStateElements[state]))) {
      painter.Load(*child, style, defaults, scaling);
    } else {
      painter.m_Images.Clear();
      painter.m_Loaded = 0;
    }
    // Read for undefined states too: ChoosePainter applies a state's alpha even when another
    // state's painter stands in for it.
    m_Alphas[state] = static_cast<uint8_t>(IntOr(item, Key(Text(kStateAlphas[state])), 255));
  }

  m_BorderX = IntOr(item, kBorderX, 2);
  m_BorderY = IntOr(item, kBorderY, 2);
  m_ContentOffsetX = IntOr(item, kContentOffsetX, 0);
  m_ContentOffsetY = IntOr(item, kContentOffsetY, 0);
  // Frames of images drawn larger are measured in the images' pixels.
  if (oversampling >= 2) {
    // Example: a border of 8 with factor 2, in a style that grows lengths by half, becomes 12 and
    // then 6. Without oversampled images the borders stay as written.
    m_BorderX = style.ConvertStandardX(m_BorderX) / oversampling;
    m_BorderY = style.ConvertStandardY(m_BorderY) / oversampling;
    m_ContentOffsetX = style.ConvertStandardX(m_ContentOffsetX) / oversampling;
    m_ContentOffsetY = style.ConvertStandardY(m_ContentOffsetY) / oversampling;
  }
  // The layout borders are converted in either case and not divided by the factor.
  m_DefaultLayoutBorderX = style.ConvertStandardX(IntOr(item, kDefaultLayoutBorderX, 0));
  m_DefaultLayoutBorderY = style.ConvertStandardY(IntOr(item, kDefaultLayoutBorderY, 0));
  m_InvertClicked = FlagOr(item, kInvertClicked, false);
}

// Bits of the state as read here: 0 is enabled, 1 focused, 2 highlighted and 3 clicked. The
// painter falls back from clicked to focused to highlighted to normal, trying the highlighted form
// first at each of the first two steps.
MTexturedStyle::Painter& MTexturedStyle::ControlPainter::ChoosePainter(MControlState::Set state, uint8_t& alpha) {
  const bool highlighted = state.Has(2);
  const auto defined = [this](int index) { return m_Painters[index].m_Loaded != 0; };
  if (!state.Has(0)) {
    // The disabled alpha counts even where the normal painter stands in, so a definition can fade
    // disabled controls by writing the alpha alone.
    alpha = m_Alphas[kDisabled];
    return m_Painters[defined(kDisabled) ? kDisabled : kNormal];
  }
  const bool focused = state.Has(1), clicked = state.Has(3);
  int chosen = -1;
  if (clicked) {
    if (highlighted && defined(kClickedHighlighted)) chosen = kClickedHighlighted;
    else if (defined(kClicked)) chosen = kClicked;
  }
  if (chosen < 0 && focused) {
    if (highlighted && defined(kFocusedHighlighted)) chosen = kFocusedHighlighted;
    else if (defined(kFocused)) chosen = kFocused;
  }
  // Example: a control clicked, focused and highlighted, in a definition with only "normal" and
  // "hl", is painted by "hl" with the alpha of "clickedhl".
  if (chosen < 0) chosen = highlighted && defined(kHighlighted) ? kHighlighted : kNormal;
  // The alpha follows the state bits, not the painter that stood in.
  if (clicked) alpha = m_Alphas[highlighted ? kClickedHighlighted : kClicked];
  else if (focused) alpha = m_Alphas[highlighted ? kFocusedHighlighted : kFocused];
  else alpha = m_Alphas[highlighted ? kHighlighted : kNormal];
  return m_Painters[chosen];
}

void MTexturedStyle::ControlPainter::Paint(MControl& control, MDrawer& drawer, MRectT<int> rect,
                                           MControlState::Set state, char stretch) {
  uint8_t alpha = 255;
  Painter& painter = ChoosePainter(state, alpha);
  painter.Paint(control, drawer, rect, alpha, stretch);
}

// Turns the painters by a quarter, so that measures kept for one axis trade places with those of
// the other.
void MTexturedStyle::ControlPainter::Rotate() {
  for (Painter& painter : m_Painters) {
    for (int i = 0; i < painter.m_Images.GetCount(); ++i) {
      Painter::Image& image = *painter.m_Images[i];
      // Needs a private copy first: other images that share the picture have to keep it upright.
      image.GetOwnBitmap().RotateRight();
      std::swap(image.m_MinW, image.m_MinH);
      std::swap(image.m_HCorner, image.m_VCorner);
    }
    std::swap(painter.m_MinW, painter.m_MinH);
    std::swap(painter.m_HFill, painter.m_VFill);
    std::swap(painter.m_Width, painter.m_Height);
    std::swap(painter.m_RectangleBorderX, painter.m_RectangleBorderY);
    std::swap(painter.m_RectangleOfsX, painter.m_RectangleOfsY);
  }
  std::swap(m_BorderX, m_BorderY);
  std::swap(m_ContentOffsetX, m_ContentOffsetY);
  std::swap(m_DefaultLayoutBorderX, m_DefaultLayoutBorderY);
}

// Leaves the state alphas alone; Load writes all of them again.
void MTexturedStyle::ControlPainter::Clear() {
  for (Painter& painter : m_Painters) {
    painter.m_Images.Clear();
    painter.m_Loaded = 0;
  }
  m_BorderX = m_BorderY = 0;
  m_ContentOffsetX = m_ContentOffsetY = 0;
  m_DefaultLayoutBorderX = m_DefaultLayoutBorderY = 0;
  m_InvertClicked = false;
}

// ---- Captions -------------------------------------------------------------------------------

void MTexturedStyle::CaptionDescriptor::Load(MXmlItem& item, MTexturedStyle& style, int oversampling) {
  // A body drawn larger makes the strip count as drawn larger too: with scaling 1 its images and
  // measures are converted even if they carry no factor of their own.
  ControlPainter::Load(item, style, oversampling >= 2 ? 1 : 0);
  m_CaptionTextColorBW = FlagOr(item, Key(Text("captiontextcolorbw")), true);
  const Text font = TextOf(item, Key(Text("captionfont")));
  // The parsed number is stored unchecked; PaintCaptionTitle holds it to 0..7 before using it.
  m_CaptionFont = static_cast<MStdFont::Enum>(MStdFont::ParseString(font));
  m_CaptionHeight = IntOr(item, Key(Text("captionheight")), 0);
  m_TopBorder = IntOr(item, Key(Text("topborder")), 0);
  // Falls back to the caption height, which therefore has to be read first.
  m_CaptionImageHeight = IntOr(item, Key(Text("captionimageheight")), m_CaptionHeight);
  m_ContentTopBorder = IntOr(item, Key(Text("contenttopborder")), 0);
  m_ContentBottomBorder = IntOr(item, Key(Text("contentbottomborder")), 0);
  m_ContentLeftBorder = IntOr(item, Key(Text("contentleftborder")), 0);
  m_ContentRightBorder = IntOr(item, Key(Text("contentrightborder")), 0);

  if (oversampling >= 2) {
    // Example: a height of 60 with factor 2, in a style that grows lengths by half, becomes 90 and
    // then 45.
    m_CaptionHeight = style.ConvertStandardY(m_CaptionHeight) / oversampling;
    m_TopBorder = style.ConvertStandardY(m_TopBorder) / oversampling;
    m_CaptionImageHeight = style.ConvertStandardY(m_CaptionImageHeight) / oversampling;
    m_ContentTopBorder = style.ConvertStandardY(m_ContentTopBorder) / oversampling;
    m_ContentBottomBorder = style.ConvertStandardY(m_ContentBottomBorder) / oversampling;
    m_ContentLeftBorder = style.ConvertStandardX(m_ContentLeftBorder) / oversampling;
    m_ContentRightBorder = style.ConvertStandardX(m_ContentRightBorder) / oversampling;
  } else {
    // What lies inside the strip's rectangle stays as drawn; the rest grows with the style.
    const Painter& normal = m_Painters[kNormal];
    const long long insideX = static_cast<long long>(normal.m_RectangleBorderX);
    // These are the distances from the control's edges to the strip's rectangle, as Paint places
    // it: an offset to the right widens the gap on the left and narrows the one on the right.
    const long long left = insideX + normal.m_RectangleOfsX, right = insideX - normal.m_RectangleOfsX;
    const long long top = static_cast<long long>(normal.m_RectangleBorderY) + normal.m_RectangleOfsY;
    // Example: with 4 pixels kept and a value of 10, a style that doubles lengths gives 4 + 12 =
    // 16.
    const auto grownX = [&style](long long kept, int32_t value) {
      return Saturate(kept + style.ConvertStandardX(Saturate(value - kept)));
    };
    const auto grownY = [&style](long long kept, int32_t value) {
      return Saturate(kept + style.ConvertStandardY(Saturate(value - kept)));
    };
    // A border that ends outside the strip's rectangle has no part to grow and stays as written.
    // The sides grow unless the definition says no; top and bottom, further down, only when it
    // says yes.
    if (IntOr(item, Key(Text("resizeleftborder")), 1) != 0 && m_ContentLeftBorder >= left)
      m_ContentLeftBorder = grownX(left, m_ContentLeftBorder);
    if (IntOr(item, Key(Text("resizerightborder")), 1) != 0 && m_ContentRightBorder >= right)
      m_ContentRightBorder = grownX(right, m_ContentRightBorder);
    // Saved because the image height is about to grow, while the caption's surplus over it has to
    // be measured with both as written.
    const int32_t writtenImageHeight = m_CaptionImageHeight;
    const long long contentHeight = static_cast<long long>(m_ContentTopBorder) + m_ContentBottomBorder;
    // The content's top and bottom borders keep their height and only the part between them grows:
    // 30 with borders 4 and 6 in a doubling style becomes 10 + 40 = 50. The borders themselves may
    // grow only after this.
    if (m_CaptionImageHeight >= contentHeight) m_CaptionImageHeight = grownY(contentHeight, m_CaptionImageHeight);
    // The surplus grows by itself and is put on top: a caption of 36 over an image of 30 in a
    // doubling style adds 12 to the 50 from above, giving 62. A caption lower than its image ends
    // up as high as the image.
    m_CaptionHeight = Saturate(static_cast<long long>(m_CaptionImageHeight) +
                               style.ConvertStandardY(Saturate(std::max(0LL, static_cast<long long>(m_CaptionHeight) -
                                                                                 writtenImageHeight))));
    if (IntOr(item, Key(Text("resizetopborder")), 0) != 0 && m_ContentTopBorder >= top)
      m_ContentTopBorder = grownY(top, m_ContentTopBorder);
    if (IntOr(item, Key(Text("resizebottomborder")), 0) != 0)
      m_ContentBottomBorder = style.ConvertStandardY(m_ContentBottomBorder);
    m_TopBorder = style.ConvertStandardY(m_TopBorder);
  }

  // Not converted, so the title moves by the pixels written here in a style of any size.
  m_CaptionTextOffset = IntOr(item, Key(Text("captiontextoffset")), 0);
  m_BackgroundUnderCaption = FlagOr(item, Key(Text("backgroundundercaption")), false);
  m_PaintHighCaption = FlagOr(item, Key(Text("painthighcaption")), true);
  m_CenterText = FlagOr(item, Key(Text("centertext")), true);
}

void MTexturedStyle::ControlWithCaptionPainter::Clear() {
  m_Body.Clear();
  for (CaptionDescriptor& caption : m_Captions) caption.Clear();
}

void MTexturedStyle::ControlWithCaptionPainter::Load(MXmlItem& item, MTexturedStyle& style) {
  // The body goes first because the factor of its first normal image tells the three captions how
  // their measures were written. Loading resizes the pictures but leaves that factor in the image.
  m_Body.Load(*item.GetSubItem(Text("image")), style, 0);
  const MList<Painter::Image, 0>& images = m_Body.m_Painters[ControlPainter::kNormal].m_Images;
  const int oversampling = images.GetCount() > 0 ? images[0]->m_Oversampling : 1;
  static const char* const kCaptions[3] = {"smallcaption", "normalcaption", "largecaption"};
  // The order small, normal, large is relied on wherever a caption is picked by its type less
  // MCaptionType::Small.
  for (int i = 0; i < 3; ++i) m_Captions[i].Load(*item.GetSubItem(Text(kCaptions[i])), style, oversampling);
}

void MTexturedStyle::ControlWithCaptionPainter::Paint(MControl& control, MDrawer& drawer, MTexturedStyle& style,
                                                      MRectT<int> rect, MControlState::Set state) {
  const int type = control.m_CaptionType;
  // Without a caption the body fills the whole control and no title is painted.
  if (type < MCaptionType::Small || type > MCaptionType::Large) {
    m_Body.Paint(control, drawer, rect, state, 1);
    return;
  }
  CaptionDescriptor& caption = m_Captions[type - MCaptionType::Small];
  // The bottom row is counted from 0 and not from rect.top, which fits a rectangle that begins at
  // row 0.
  const MRectT<int> strip(rect.left, rect.top, rect.right, Saturate(caption.m_CaptionImageHeight - 1LL));
  if (caption.m_BackgroundUnderCaption) {
    caption.Paint(control, drawer, strip, state, 1);
    // The body starts on the row just below the strip; a collapsed control shows the strip alone.
    if (!control.IsCollapsed())
      m_Body.Paint(control, drawer, MRectT<int>(rect.left, caption.m_CaptionImageHeight, rect.right, rect.bottom), state, 1);
  } else {
    // Here the body lies under the strip as well, so it has to be painted first and shows through
    // where the strip is translucent.
    m_Body.Paint(control, drawer, rect, state, 1);
    MClipRect clip(drawer, strip, true);
    if (!clip.IsEmpty()) {
      // A high strip keeps the look of its top rows however low the caption is.
      const MRectT<int> painted =
          caption.m_PaintHighCaption ? MRectT<int>(rect.left, rect.top, rect.right, Saturate(rect.top + 256LL)) : strip;
      caption.Paint(control, drawer, painted, state, 1);
    }
  }
  // The title comes last, since the strip would otherwise cover it.
  style.PaintCaptionContent(control, drawer);
}


// ---- Descriptors ----------------------------------------------------------------------------

void MTexturedStyle::ButtonDescriptor::Clear() { m_Painter.Clear(); }

void MTexturedStyle::ButtonDescriptor::Load(MXmlItem& item, MTexturedStyle& style) {
  m_Painter.Load(*item.GetSubItem(Text("image")), style, 0);
  // The content's move is kept in the pixels written, without conversion to the style's size.
  m_ContentMoveX = IntOr(item, Key(Text("contentmovex")), 0);
  m_ContentMoveY = IntOr(item, Key(Text("contentmovey")), 0);
}

void MTexturedStyle::CheckBoxDescriptor::Clear() {
  for (ControlPainter* painter : {&m_Box, &m_Checked, &m_Unchecked, &m_ThirdState}) painter->Clear();
}

void MTexturedStyle::CheckBoxDescriptor::Load(MXmlItem& item, MTexturedStyle& style, MControlType::Enum) {
  // The box is converted only if its images are drawn larger, while the three marks below are
  // converted in any case.
  m_Box.Load(*item.GetSubItem(Text("image")), style, 0);
  m_Checked.Load(*item.GetSubItem(Text("on")), style, 1);
  m_Unchecked.Load(*item.GetSubItem(Text("off")), style, 1);
  m_ThirdState.Load(*item.GetSubItem(Text("grayed")), style, 1);
  m_ContentSpace = IntOr(item, Key(Text("contentspace")), 2);
}

void MTexturedStyle::ScrollBarDescriptor::Clear() {
  for (ControlPainter* painter : {&m_Bar, &m_Locator, &m_DarkBar, &m_DarkLocator}) painter->Clear();
}

void MTexturedStyle::ScrollBarDescriptor::Load(MXmlItem& item, MTexturedStyle& style) {
  // The light forms have to be loaded first, because the dark ones may be copied from them.
  m_Bar.Load(*item.GetSubItem(Text("image")), style, 1);
  m_Locator.Load(*item.GetSubItem(Text("locator")), style, 1);
  // Without dark forms the bar looks the same on dark backgrounds.
  if (MXmlItem* dark = item.GetExistingSubItem(Text("imagedark"))) m_DarkBar.Load(*dark, style, 1);
  else m_DarkBar = m_Bar;
  if (MXmlItem* dark = item.GetExistingSubItem(Text("locatordark"))) m_DarkLocator.Load(*dark, style, 1);
  else m_DarkLocator = m_Locator;

  const int32_t arrow = IntOr(item, Key(Text("arrowsize")), 16);
  m_ArrowSize = MVector2DT<int>(style.ConvertStandardX(arrow), style.ConvertStandardY(arrow));
  // The locator never gets smaller than its image, nor than 16 standard pixels.
  const Painter& locator = m_Locator.m_Painters[ControlPainter::kNormal];
  // The recorded size is set only when there are images, so without one it says nothing about this
  // definition and 0 is taken, which the minimum of 16 then replaces.
  const bool hasImage = locator.m_Images.GetCount() > 0;
  const int width = hasImage ? locator.m_ImageSize.x : 0, height = hasImage ? locator.m_ImageSize.y : 0;
  m_MinimalLocatorSize =
      MVector2DT<int>(style.ConvertStandardX(std::max(width, 16)), style.ConvertStandardY(std::max(height, 16)));
  m_Thickness = style.ConvertStandardX(IntOr(item, Key(Text("scrollbarsize")), 12));
}

void MTexturedStyle::TabSetDescriptor::Clear() {
  for (ControlPainter* painter : {&m_Strip, &m_Item, &m_SelectedItem}) painter->Clear();
}

void MTexturedStyle::TabSetDescriptor::Load(MXmlItem& item, MTexturedStyle& style) {
  m_Strip.Load(*item.GetSubItem(Text("image")), style, 0);
  m_Item.Load(*item.GetSubItem(Text("item")), style, 0);
  m_SelectedItem.Load(*item.GetSubItem(Text("selecteditem")), style, 0);
}

namespace {

// The control types that carry a caption, in the order of the style's captioned painters.
constexpr MControlType::Enum kCaptionedTypes[7] = {MControlType::Window,  MControlType::Panel,
                                                   MControlType::Control, MControlType::Display,
                                                   MControlType::Editor,  MControlType::Edit,
                                                   MControlType::Menu};
// Has to keep the order of kCaptionedTypes: both tables share the index into m_Captioned, one for
// loading and the other for finding a painter by control type.
const char* const kCaptionedElements[7] = {"window", "panel", "control", "display", "editor", "edit", "menu"};

}  // namespace

void MTexturedStyle::LoadDescriptors(MXmlItem& definition) {
  // Elements are read in place (a missing one is made empty), so the definition may grow
  // by empty children but never changes what it says.
  const auto element = [&definition](const char* name) -> MXmlItem& { return *definition.GetSubItem(Text(name)); };
  static const char* const kButtons[2] = {"button", "captionbutton"};
  static const char* const kCheckBoxes[2] = {"checkbox", "radiobutton"};
  static const MControlType::Enum kCheckBoxTypes[2] = {MControlType::CheckBox, MControlType::CheckBox};
  static const char* const kScrollBars[2] = {"hscrollbar", "vscrollbar"};
  static const char* const kTabSets[2] = {"tabset", "menubar"};
  for (int i = 0; i < 2; ++i) {
    // Clearing drops the pictures of an earlier definition before new ones are fetched. The
    // descriptors are replaced one by one, so if a load throws, the later ones still hold the
    // earlier definition.
    m_Buttons[i].Clear();
    m_Buttons[i].Load(element(kButtons[i]), *this);
    m_CheckBoxes[i].Clear();
    m_CheckBoxes[i].Load(element(kCheckBoxes[i]), *this, kCheckBoxTypes[i]);
    m_ScrollBars[i].Clear();
    m_ScrollBars[i].Load(element(kScrollBars[i]), *this);
    m_TabSets[i].Clear();
    m_TabSets[i].Load(element(kTabSets[i]), *this);
  }
  for (int i = 0; i < 7; ++i) {
    m_Captioned[i].Clear();
    m_Captioned[i].Load(element(kCaptionedElements[i]), *this);
  }
}

// Null means that the type has no caption, and callers have to test for it. Otherwise the result
// points into the style itself and must not be freed.
MTexturedStyle::ControlWithCaptionPainter* MTexturedStyle::GetCaptionedPainter(MControlType::Enum type) {
  for (int i = 0; i < 7; ++i)
    if (kCaptionedTypes[i] == type) return &m_Captioned[i];
  return nullptr;
}

MTexturedStyle::CaptionDescriptor* MTexturedStyle::GetCaptionDescriptor(MControlType::Enum type,
                                                                        MCaptionType::Enum caption) {
  // Checked before the subtraction below, which would otherwise index outside the three captions.
  if (caption < MCaptionType::Small || caption > MCaptionType::Large) return nullptr;
  ControlWithCaptionPainter* painter = GetCaptionedPainter(type);
  return painter ? &painter->m_Captions[caption - MCaptionType::Small] : nullptr;
}

// Gives 0 for a type or caption without a descriptor, so a layout can subtract the height without
// asking first.
int MTexturedStyle::GetCaptionHeight(MControlType::Enum type, MCaptionType::Enum caption, char withoutTopBorder) {
  const CaptionDescriptor* descriptor = GetCaptionDescriptor(type, caption);
  if (!descriptor) return 0;
  return withoutTopBorder ? descriptor->m_CaptionHeight
                          : Saturate(static_cast<long long>(descriptor->m_CaptionHeight) + descriptor->m_TopBorder);
}

// ---- Caption title ---------------------------------------------------------------------------

void MTexturedStyle::PaintCaptionContent(MControl& control, MDrawer& drawer) {
  CaptionDescriptor* descriptor =
      GetCaptionDescriptor(control.m_ControlType, static_cast<MCaptionType::Enum>(control.m_CaptionType));
  if (!descriptor) return;
  // The title has the room of the strip's placeholder; a caption panel without one (made
  // by hand) lends its room up to its first shown button.
  if (ControlCaptionInstance* instance = ControlCaptionInstance::Get(control)) {
    ControlCaptionInstance::MCaptionPanel* panel = instance->GetPanel();
    // A hidden caption panel means no title at all, not a title in the whole strip.
    if (!panel || !panel->IsVisibleButMayBeEmpty()) return;
    if (panel->m_Dummy) {
      // The placeholder's rectangle is relative to the panel, so the panel's position is added to
      // get the control's coordinates: 4 to 103 in a panel at 20 becomes 24 to 123.
      const MRectT<int> room = panel->m_Dummy->GetRect();
      const MVector2DT<int> at = panel->m_Position;
      PaintCaptionTitle(control, drawer, *descriptor, *panel,
                        MRectT<int>(Saturate(static_cast<long long>(room.left) + at.x),
                                    Saturate(static_cast<long long>(room.top) + at.y),
                                    Saturate(static_cast<long long>(room.right) + at.x),
                                    Saturate(static_cast<long long>(room.bottom) + at.y)));
      return;
    }
  }
  MControl* panel = nullptr;
  // The first child marked as a caption panel is taken, and the loop ends there.
  for (int i = 0; i < control.GetChildCount() && !panel; ++i)
    if (control.GetChild(i)->HasControlFlag(MControlFlag::kCaptionPanel)) panel = control.GetChild(i);
  if (!panel || !panel->IsVisibleButMayBeEmpty()) return;
  MRectT<int> title = panel->GetRect();
  for (int i = 0; i < panel->GetChildCount(); ++i) {
    const MControl& button = *panel->GetChild(i);
    // Button positions are relative to the panel: with the panel at 20 and a button at 80 the
    // title ends at 99, one pixel before the button. Taking the minimum finds the leftmost shown
    // button whatever the order of the children.
    if (button.IsVisibleButMayBeEmpty()) title.right = std::min(title.right, Saturate(title.left + button.GetRect().left - 1LL));
  }
  PaintCaptionTitle(control, drawer, *descriptor, *panel, title);
}

void MTexturedStyle::PaintCaptionTitle(MControl& control, MDrawer& drawer, CaptionDescriptor& descriptor,
                                       MControl& panel, MRectT<int> title) {
  // The offset moves the room as a whole, and the clip below is set on the moved room.
  title.top = Saturate(static_cast<long long>(title.top) + descriptor.m_CaptionTextOffset);
  title.bottom = Saturate(static_cast<long long>(title.bottom) + descriptor.m_CaptionTextOffset);
  // Buttons that take up the whole panel leave a room of negative width, and then there is nothing
  // to paint.
  if (title.right < title.left || title.bottom < title.top) return;
  MClipRect clip(drawer, title, true);
  if (clip.IsEmpty()) return;

  // The control's font is the caption's while the title is painted, whatever happens.
  struct FontScope {
    MControl& control;
    MStdFont::Enum saved;
    ~FontScope() { control.SetFont(saved); }
  } scope{control, control.m_ControlFont};
  // ... and its capitals are the caption's.
  MScopedControlFlag capitals(control, MControlFlag::kUpperCase, control.HasControlFlag(MControlFlag::kCaptionUpperCase));
  // Holds the number parsed from the definition to the eight fonts from 0 to 7.
  const MStdFont::Enum font = static_cast<MStdFont::Enum>(std::clamp<int>(descriptor.m_CaptionFont, 0, 7));
  // Comes after the scope above has saved the control's font. Both scopes lie outside the try
  // block, so font and capitals come back after a failed paint too.
  control.SetFont(font);

  try {
    const MControlState::Set state = control.GetControlState();
    uint8_t alpha = 255;
    // Sets the inversion flag on the panel, which the choice of colour just below reads. The alpha
    // is needed only for the call; the fading of the title comes from GetStateAlphaFactor.
    descriptor.ChoosePainter(state, alpha).SetupInversion(panel);
    MColor colour = descriptor.m_CaptionTextColorBW
                        ? (panel.HasControlFlag(MControlFlag::kColorInversion) ? MColor(0, 0, 0, 255)
                                                                               : MColor(255, 255, 255, 255))
                        : panel.GetColor(MStdColor::Text);
    const double scaled = colour.a * static_cast<double>(GetStateAlphaFactor(state));
    // Clamped before the cast, because converting a double outside the byte's range is undefined.
    colour.a = static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));

    if (control.m_CaptionContent) {
      // Font and colours are set on a local copy, so they hold for this paint only.
      MContent content = *control.m_CaptionContent;
      MContentData& data = content.GetWritable();
      data.m_Font = font;
      data.m_TextColor = MStdColor::None;
      data.m_ImageColor = MStdColor::None;
      data.m_Color = colour;
      int width = 0, height = 0;
      content.GetSize(drawer, width, height);
      const long long room = static_cast<long long>(title.bottom) - title.top + 1;
      // Content taller than the room grows it evenly up and down.
      if (height > room) {
        // Example: rows 10 to 29 are a room of 20; content 26 high moves them to 7 to 32. The clip
        // was set on the original room, so this keeps the content centred without widening what
        // may be painted.
        title.top = Saturate(title.top - (height - room) / 2);
        title.bottom = Saturate(static_cast<long long>(title.top) + height - 1);
      }
      // This is one less than the pixels left over, and the + 1 below makes up for it: 0 to 99
      // with width 40 gives 59, then 30 on each side, leaving 30 to 69, exactly 40 wide. Content
      // that is too wide keeps the whole room.
      const long long free = static_cast<long long>(title.right) - title.left - width;
      if (descriptor.m_CenterText && free >= 0) {
        title.left = Saturate(title.left + (free + 1) / 2);
        title.right = Saturate(title.right - (free + 1) / 2);
      }
      content.Paint(drawer, title, nullptr, 255);
    } else {
      MFont& captionFont = *MBaseStyle::GetFont(font, &control, MControlState::Set{});
      const MStringT<60> text = control.GetCaptionText();
      // Counted in full pixels here: 0 to 99 with text 40 wide leaves 60, again 30 on each side.
      // Text wider than the room is not centred, so it gets the room's full width.
      const long long free = static_cast<long long>(title.right) - title.left + 1 - captionFont.GetTextWidth(text);
      if (descriptor.m_CenterText && free > 0) {
        title.left = Saturate(title.left + free / 2);
        title.right = Saturate(title.right - free / 2);
      }
      drawer.AlignedTextOut(captionFont, title, text, MSet<char>{3, 4}, colour, MColorOp::AlphaBlend);
    }
  } catch (MException&) {
    // A title that cannot be painted is left out; the rest of the window still paints.
  }
}
