/*
 * Measures and paints a piece of content: text, an image, the two next to or above each other, or
 * styled text that replaces both. MContent is a reference-counted handle that forwards to
 * MContentData and passes itself along, because the data finds its image through the handle and
 * the current drawer. Sizes are not cached; Measure works out borders, gap and image size again on
 * each call. Painting measures first to place the block, then draws inside its borders. Later
 * changes through the handle go by way of GetWritable, which separates shared data before it is
 * written.
 */
#include "gui/core/MContent.h"

#include <cstring>
#include <utility>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"
#include "gui/core/MSTML.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MStringFormatter.h"

// The index is the alignment value that Paint tests bit by bit: 1 left, 2 right, 4 top, 8 bottom,
// and neither bit of a pair for centred. "right,bottom" is therefore 2 + 8 = 10. Entries 3 and 7
// fill the places where left and right would both be set; removing them would shift the names
// after them.
const char* const MAlignment::Names[Count] = {"center,center", "left,center", "right,center", "yyy",
                                              "center,top",    "left,top",    "right,top",    "xxx",
                                              "center,bottom", "left,bottom", "right,bottom"};

int MAlignment::ParseString(const MStringT<60>& text) {
  static MKeywordResolver<Count, 2, int> resolver(Names);
  const int value = resolver.Get(text);
  // An unknown name falls back to 0, centred both ways.
  return value < 0 ? 0 : value;
}

namespace {
constexpr MSet<char> kDefaultTextFlags{3};  // centred vertically
constexpr int kSingleLineMember = 4;

template <class T>
T Larger(T a, T b) {
  return a > b ? a : b;
}

// What every measuring and painting step works out afresh from the data and the drawer.
struct Quantities {
  // Borders, image size and gap as used for layout. The image size stays 0 when the content has an
  // image flag but the lookup finds no bitmap, so hasImage may be true while image is null.
  int bx = 0, by = 0;
  int iw = 0, ih = 0;
  int g = 0;
  bool hasImage = false;
  bool horizontal = true;
  MBaseBitmap* image = nullptr;
  MStringT<60> text;  // displayed
  MFont* font = nullptr;
};

MVector2DT<int> ImageSize(MDrawer& drawer, const MBaseBitmap& image) {
  if (!image.HasStandardUnits()) return image.GetSize();
  // A density of zero or less counts as 1, which keeps the division valid. A width that converts
  // to 64 at density 2 is laid out as 32.
  const int density = image.m_Density > 0 ? image.m_Density : 1;
  return {drawer.ConvertStandardX(image.m_Width) / density, drawer.ConvertStandardY(image.m_Height) / density};
}

Quantities Measure(const MContentData& data, const MContent& content, MDrawer& drawer) {
  Quantities q;
  q.bx = data.GetBorderSizeX(drawer);
  q.by = data.GetBorderSizeY(drawer);
  if (data.m_ContentFlags & MContentData::kHasImage) {
    q.hasImage = true;
    q.image = content.GetBitmap(drawer);
    if (q.image) {
      const MVector2DT<int> size = ImageSize(drawer, *q.image);
      q.iw = size.x;
      q.ih = size.y;
    }
  }
  // With the text to the left or right, image and text share the width; otherwise they are stacked
  // and share the height.
  q.horizontal = data.m_TextSide == MSide::Left || data.m_TextSide == MSide::Right;
  // The content's own spacing can widen the style's gap but not narrow it: a metric of 4 with a
  // spacing of 0 gives 4, with 10 gives 10. The gap is filled in even without an image, so the
  // code that uses it must add it only when both parts exist.
  q.g = Larger(drawer.GetMetrics(q.horizontal ? MStyleMetrics::XSpaceInMContent : MStyleMetrics::YSpaceInMContent),
               static_cast<int>(data.m_Spacing));
  if (data.m_ContentFlags & MContentData::kHasText) {
    q.text = data.m_Text;
    // Measures the text as Paint will show it, not as it is stored.
    MContent::ProcessText(q.text);
  }
  q.font = drawer.GetFont(data.m_Font);
  return q;
}

// Fixes the width and asks for the height, while TextWidthWithin does the reverse. Both expect the
// space left for the text alone, with borders, image and gap already taken off.
int TextHeightAt(const Quantities& q, int width, int* usedWidth, MSet<char> flags) {
  MRenderingStringSource source(q.text, q.font);
  return MRenderingDrawer::ComputeMinimalHeight(source, width, usedWidth, flags);
}

int TextWidthWithin(const Quantities& q, int height, MSet<char> flags) {
  MRenderingStringSource source(q.text, q.font);
  return MRenderingDrawer::ComputeMinimalWidth(source, height, flags);
}

// Measuring needs a data object: an empty handle measures a default one, never changed.
MContentData& EmptyData() {
  // One object serves all empty handles. It is non-const only because the measuring methods are,
  // so a write to it would show up in each of them.
  static MContentData empty;
  return empty;
}
}  // namespace

// ---- MContentData ------------------------------------------------------------------------

MContentData::MContentData() : m_Color(255, 255, 255, 255) { SetDefaults(); }

MContentData::MContentData(const MContentData& other)
    : m_ContentFlags(other.m_ContentFlags),
      m_Text(other.m_Text),
      m_TextFlags(other.m_TextFlags),
      m_TextAlpha(other.m_TextAlpha),
      m_TextColor(other.m_TextColor),
      m_Color(other.m_Color),
      m_Font(other.m_Font),
      m_ImageFlags(other.m_ImageFlags),
      m_ImageAlpha(other.m_ImageAlpha),
      m_ImageColor(other.m_ImageColor),
      m_ImageKind(other.m_ImageKind),
      m_Image(other.m_Image),
      m_TextSide(other.m_TextSide),
      m_Spacing(other.m_Spacing),
      m_BorderSize{other.m_BorderSize[0], other.m_BorderSize[1]},
      m_Alignment(other.m_Alignment),
      m_State(other.m_State) {
  // Each data object deletes its own styled text, so the copy needs a duplicate.
  if (other.m_STML) m_STML = new MSTML(*other.m_STML);
  if (other.m_OwnedImage) {
    // An owned bitmap is shared, not duplicated. The image pointer copied above refers to it, and
    // the extra holder keeps it alive for as long as either copy needs it. Relaxed order is enough
    // because the source already holds it during the copy.
    other.m_OwnedImage->m_Holders.fetch_add(1, std::memory_order_relaxed);
    m_OwnedImage = other.m_OwnedImage;
  }
}

MContentData::~MContentData() {
  delete m_STML;
  ReleaseOwnedImage();
}

// Drops this object's hold but does not touch m_Image, which may still point at the bitmap. A
// caller that goes on using the data must therefore reset or replace the image itself.
void MContentData::ReleaseOwnedImage() {
  OwnedImage* owned = m_OwnedImage;
  m_OwnedImage = nullptr;
  // fetch_sub returns the count before the subtraction: of two holders the first sees 2 and leaves
  // the image, the second sees 1 and deletes it. The acquire-release order makes the other
  // holders' use of the image finish before the deletion.
  if (owned && owned->m_Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete owned;
}

// Clearing the flags also hands both borders back to the style metrics. The alignment, m_Color,
// m_State and the stored border numbers are left as they are.
void MContentData::SetDefaults() {
  m_ContentFlags = 0;
  m_Text = MStringT<60>();
  m_TextFlags = kDefaultTextFlags;
  m_TextAlpha = 255;
  m_TextColor = MStdColor::Text;
  m_Font = MStdFont::Default;
  m_ImageFlags = MSet<unsigned char>();
  m_ImageAlpha = 255;
  m_ImageColor = MStdColor::Shape;
  m_ImageKind = kBitmap;
  m_Image.m_Object = nullptr;
  m_TextSide = MSide::Right;
  m_Spacing = 0;
  delete m_STML;
  m_STML = nullptr;
  ReleaseOwnedImage();
}

// Flags are added, not replaced, so setting a text and then an image gives content with both.
void MContentData::Set(const MStringT<60>& text) {
  m_Text = text;
  m_ContentFlags |= kHasText;
}

// The bitmap is borrowed: only its address is kept, so it must outlive this data and its copies.
// SetOwnedBitmap is the way to hand a bitmap over.
void MContentData::Set(MBitmap& bitmap) {
  m_Image.m_Object = &bitmap;
  m_ImageKind = kBitmap;
  m_ContentFlags |= kHasImage;
}

void MContentData::Set(MStdIcon::Enum icon) {
  m_Image.m_Object = nullptr;
  // Only the index is stored; the drawer in use supplies the image at measuring and painting time.
  m_Image.m_Index = icon;
  m_ImageKind = kStdIcon;
  m_ContentFlags |= kHasImage;
}

void MContentData::Set(MStdBitmap::Enum bitmap) {
  m_Image.m_Object = nullptr;
  m_Image.m_Index = bitmap;
  m_ImageKind = kStdBitmap;
  m_ContentFlags |= kHasImage;
}

void MContentData::Set(MAlphaMask& mask, MStdColor::Enum color) {
  m_Image.m_Object = &mask;
  m_ImageKind = kAlphaMask;
  m_ImageColor = color;
  m_ContentFlags |= kHasImage;
}

// Takes ownership of stml. The reset deletes the styled text held so far, so the argument must be
// a different object. Text and image settings go back to their defaults as well.
void MContentData::SetSTML(MSTML* stml) {
  SetDefaults();
  m_STML = stml;
  m_ContentFlags |= kStyled;
}

void MContentData::SetOwnedBitmap(MBitmap* bitmap) {
  // The holder is allocated before anything changes, so if that fails the old image stays in place
  // and the bitmap still belongs to the caller. The bitmap must not be null, since it is
  // dereferenced below.
  auto owned = std::make_unique<OwnedImage>();
  owned->m_Image.reset(bitmap);
  ReleaseOwnedImage();
  m_OwnedImage = owned.release();
  Set(*bitmap);
}

void MContentData::SetBorderSize(const MVector2DT<int>& size) {
  // Sizes are stored in 16 bits, so they must lie between -32768 and 32767.
  m_BorderSize[0] = static_cast<int16_t>(size.x);
  m_BorderSize[1] = static_cast<int16_t>(size.y);
  m_ContentFlags |= kBorderX | kBorderY;
}

int MContentData::GetBorderSizeX(MDrawer& drawer) const {
  // The flag decides, not the value, so an explicit border of 0 is respected instead of being
  // replaced by the style's.
  return (m_ContentFlags & kBorderX) ? m_BorderSize[0] : drawer.GetMetrics(MStyleMetrics::XBorderInMContent);
}

int MContentData::GetBorderSizeY(MDrawer& drawer) const {
  return (m_ContentFlags & kBorderY) ? m_BorderSize[1] : drawer.GetMetrics(MStyleMetrics::YBorderInMContent);
}

void MContentData::Paint(MContent& content, MDrawer& drawer, const MRectT<int>& rect, MAlignment::Set* alignment,
                         unsigned char alpha) {
  const int bx = GetBorderSizeX(drawer), by = GetBorderSizeY(drawer);
  MColor textColour = m_TextColor == MStdColor::None ? m_Color : drawer.GetColor(m_TextColor);
  // Scales by (a + 1) * b >> 8, so full opacity changes nothing: 255 with 255 gives 256 * 255 >> 8
  // = 255. A colour alpha of 255 with a text alpha of 128 gives 128, and a further alpha of 255
  // leaves it at 128.
  textColour.a = static_cast<uint8_t>((((((textColour.a + 1) * m_TextAlpha) >> 8) + 1) * alpha) >> 8);
  const unsigned char imageAlpha = static_cast<unsigned char>(((alpha + 1) * m_ImageAlpha) >> 8);

  MRectT<int> block = rect;
  const MAlignment::Set align = alignment ? *alignment : m_Alignment;
  // 5 is left plus top. The block already starts at that corner, so no measuring is needed and it
  // keeps the whole rectangle.
  if (align != 5) {
    // Height comes first, for the full width; the width is then the one needed at that height.
    // Both include the borders, which are taken off again after placing.
    int h = GetHeight(content, drawer, rect.GetWidth(), nullptr);
    int w = GetWidth(content, drawer, h);
    // Content that measures as nothing keeps the whole rectangle as its block.
    if (h >= 1 && w >= 1) {
      if (w > rect.GetWidth()) w = rect.GetWidth();
      if (h > rect.GetHeight()) h = rect.GetHeight();
      if (!(align & 0x01)) {
        if (align & 0x02) {
          // Edges are inclusive, hence the + 1. In 0 to 99 with w = 40, right alignment starts at
          // 99 + 1 - 40 = 60, while centring gives 0 + 60 / 2 = 30 and a right edge of 69.
          block.left = block.right + 1 - w;
        } else {
          block.left = block.left + (block.right + 1 - w - block.left) / 2;
          block.right = block.left + w - 1;
        }
      }
      if (!(align & 0x04)) {
        if (align & 0x08) {
          block.top = block.bottom + 1 - h;
        } else {
          block.top = block.top + (block.bottom + 1 - h - block.top) / 2;
          block.bottom = block.top + h - 1;
        }
      }
    }
  }
  // Runs for each alignment, so left and top content is inset by its borders as well.
  block = MRectT<int>(block.left + bx, block.top + by, block.right - bx, block.bottom - by);

  // Clips to the full rectangle, not to the block, so drawing that overflows the block can still
  // show inside the control.
  MClipRect clip(drawer, rect, true);
  if (clip.IsEmpty()) return;

  if (m_ContentFlags & kStyled) {
    // The content's own colour is passed only when no standard text colour is chosen; otherwise
    // the styled text gets a default MColor.
    if (m_STML) m_STML->Paint(drawer, block, 0, m_Font, m_TextColor == MStdColor::None ? textColour : MColor());
    return;
  }
  const bool hasText = m_ContentFlags & kHasText, hasImage = m_ContentFlags & kHasImage;
  MStringT<60> text;
  if (hasText) {
    text = m_Text;
    MContent::ProcessText(text);
  }
  MFont* font = hasText ? drawer.GetFont(m_Font) : nullptr;
  if (hasText && !hasImage) {
    if (font) drawer.AlignedTextOut(*font, block, text, m_TextFlags, textColour, MColorOp::AlphaBlend);
  } else if (hasImage && !hasText) {
    if (MBaseBitmap* image = content.GetBitmap(drawer))
      PaintImage(drawer, block, *image, m_ImageFlags, imageAlpha, MColorOp::AlphaBlend);
  } else if (hasImage && hasText) {
    const Quantities q = Measure(*this, content, drawer);
    MRectT<int> textArea = block, imageArea = block;
    // The side names where the text goes, and the image takes the opposite edge. For Right, with a
    // block from 0 to 99, an image 20 wide and a gap of 4, the image ends at 19 and the text
    // starts at 24. For Left the text ends at 75 and the image starts at 80.
    switch (m_TextSide) {
      case MSide::Left:
        textArea.right = block.right - q.iw - q.g;
        imageArea.left = block.right - q.iw + 1;
        break;
      case MSide::Right:
        textArea.left = block.left + q.iw + q.g;
        imageArea.right = block.left + q.iw - 1;
        break;
      case MSide::Top:
        textArea.bottom = block.bottom - q.ih - q.g;
        imageArea.top = block.bottom - q.ih + 1;
        break;
      case MSide::Bottom:
        textArea.top = block.top + q.ih + q.g;
        imageArea.bottom = block.top + q.ih - 1;
        break;
    }
    if (font) drawer.AlignedTextOut(*font, textArea, text, m_TextFlags, textColour, MColorOp::AlphaBlend);
    if (q.image) PaintImage(drawer, imageArea, *q.image, m_ImageFlags, imageAlpha, MColorOp::AlphaBlend);
  }
}

void MContentData::PaintImage(MDrawer& drawer, const MRectT<int>& area, MBaseBitmap& image,
                              MSet<unsigned char> flags, unsigned char alpha, MColorOp::Enum op) {
  const MVector2DT<int> size = ImageSize(drawer, image);
  // The source rectangle is in the image's own pixels with inclusive edges, while size is the
  // converted size to draw at.
  const MRectT<int> source(0, 0, image.m_Width - 1, image.m_Height - 1);
  // The kind is what makes the casts below valid: masks and standard icons are drawn as alpha
  // masks in a colour, other kinds as bitmaps.
  if (m_ImageKind == kAlphaMask || m_ImageKind == kStdIcon) {
    MColor colour = m_ImageColor == MStdColor::None ? m_Color : drawer.GetColor(m_ImageColor);
    colour.a = static_cast<uint8_t>(((colour.a + 1) * alpha) >> 8);
    drawer.AlignedBlt(area, static_cast<MAlphaMask&>(image), source, flags, colour, op, size);
  } else {
    // Bitmaps fade exactly as much as shapes do in the control's state, and are never tinted.
    const int shape = drawer.GetColor(MStdColor::Shape).a;
    const unsigned char faded = static_cast<unsigned char>(((shape + 1) * alpha) >> 8);
    drawer.AlignedBlt(area, static_cast<MBitmap&>(image), source, flags, faded, op, size);
  }
}

int MContentData::GetHeight(MContent& content, MDrawer& drawer, int width, int* usedWidth) {
  const Quantities q = Measure(*this, content, drawer);
  // Width arrives with the borders included and the result includes them too. For a width of 100,
  // borders of 5, an image of 20 and a gap of 4, text beside the image gets 100 - 10 - 24 = 66.
  const int available = width - 2 * q.bx;
  int height = 0, used = 0;
  if (m_ContentFlags & kStyled) {
    if (m_STML) {
      MSTMLState state = m_STML->MakeState(drawer, m_Font);
      height = m_STML->ComputeMinimalHeight(state, available, used);
    }
  } else if (q.hasImage && q.text.IsEmpty()) {
    // An empty text takes no room and no gap here, even when its flag is set.
    height = q.ih;
    used = q.iw;
  } else if (!q.text.IsEmpty()) {
    int tw = 0;
    if (!q.hasImage) {
      height = TextHeightAt(q, available, &tw, m_TextFlags);
      used = tw;
    } else if (q.horizontal) {
      // Side by side, the taller part decides the height; stacked, the heights and the gap add up
      // and the wider part decides the used width.
      height = Larger(q.ih, TextHeightAt(q, available - q.iw - q.g, &tw, m_TextFlags));
      used = q.iw + q.g + tw;
    } else {
      height = TextHeightAt(q, available, &tw, m_TextFlags) + q.ih + q.g;
      used = Larger(q.iw, tw);
    }
  }
  if (usedWidth) *usedWidth = used + 2 * q.bx;
  return height + 2 * q.by;
}

// Mirrors GetHeight: the height includes the borders, so a result of GetHeight can be passed in
// directly, as Paint does. For stacked content the image and gap come off the height before the
// text is measured.
int MContentData::GetWidth(MContent& content, MDrawer& drawer, int height) {
  const Quantities q = Measure(*this, content, drawer);
  const int available = height - 2 * q.by;
  int width = 0;
  if (m_ContentFlags & kStyled) {
    if (m_STML) width = m_STML->GetWidth(drawer, available, m_Font);
  } else if (q.hasImage && q.text.IsEmpty()) {
    width = q.iw;
  } else if (!q.text.IsEmpty()) {
    if (!q.hasImage) width = TextWidthWithin(q, available, m_TextFlags);
    else if (q.horizontal) width = q.iw + q.g + TextWidthWithin(q, available, m_TextFlags);
    else width = Larger(q.iw, TextWidthWithin(q, available - q.ih - q.g, m_TextFlags));
  }
  return width + 2 * q.bx;
}

// Gives the natural size, with no width or height to fit into.
void MContentData::GetSize(MContent& content, MDrawer& drawer, int& width, int& height) {
  const Quantities q = Measure(*this, content, drawer);
  width = height = 0;
  if (m_ContentFlags & kStyled) {
    if (m_STML) {
      MSTMLState state = m_STML->MakeState(drawer, m_Font);
      height = m_STML->ComputeTotallyMinimalHeight(state);
      width = m_STML->GetWidth(drawer, height, m_Font);
    }
  } else if (m_ContentFlags & kHasText) {
    MVector2DT<int> textSize;
    if (q.font) {
      // A text that is set but empty still counts as one line high, unlike in GetHeight, so a
      // label does not collapse when its text is cleared.
      if (q.text.IsEmpty()) textSize = MVector2DT<int>(0, q.font->GetLineHeight());
      else textSize = q.font->GetTextSize(q.text);
    }
    if (!q.hasImage) {
      width = textSize.x;
      height = textSize.y;
    } else if (q.horizontal) {
      width = q.iw + textSize.x + q.g;
      height = Larger(q.ih, textSize.y);
    } else {
      width = Larger(q.iw, textSize.x);
      height = textSize.y + q.ih + q.g;
    }
  } else if (q.hasImage) {
    width = q.iw;
    height = q.ih;
  }
  // Zero width stays zero, without borders, while the height gets its borders in either case. An
  // empty text thus reports width 0 and one line plus 2 * by.
  if (width > 0) width += 2 * q.bx;
  height += 2 * q.by;
}

int MContentData::GetMinimalWidth(MContent& content, MDrawer& drawer) {
  const Quantities q = Measure(*this, content, drawer);
  int width = 0;
  if (m_ContentFlags & kStyled) {
    if (m_STML) {
      MSTMLState state = m_STML->MakeState(drawer, m_Font);
      width = m_STML->ComputeTotallyMinimalWidth(state);
    }
  } else {
    width = q.iw;
    if (!q.text.IsEmpty()) {
      MRenderingStringSource source(q.text, q.font);
      const int t = MRenderingDrawer::ComputeTotallyMinimalWidth(source, m_TextFlags);
      // Beside an image the widths and the gap add up; stacked, the wider part decides. Without an
      // image, iw is 0 and no gap is added, so the text's own least width remains.
      if (q.horizontal)
        width = q.iw + t +
                (q.hasImage ? Larger(drawer.GetMetrics(MStyleMetrics::XSpaceInMContent), static_cast<int>(m_Spacing)) : 0);
      else
        width = Larger(q.iw, t);
    }
  }
  return width + 2 * q.bx;
}

int MContentData::GetMinimalHeight(MContent& content, MDrawer& drawer) {
  const Quantities q = Measure(*this, content, drawer);
  int height = 0;
  if (m_ContentFlags & kStyled) {
    if (m_STML) {
      MSTMLState state = m_STML->MakeState(drawer, m_Font);
      height = m_STML->ComputeTotallyMinimalHeight(state);
    }
  } else {
    height = q.ih;
    if (!q.text.IsEmpty()) {
      MRenderingStringSource source(q.text, q.font);
      // Unbounded width keeps lines from wrapping, which gives the least height the text can have.
      const int t = MRenderingDrawer(MRenderingDrawer::kUnbounded, source, MSet<char>()).m_TotalHeight;
      if (!q.horizontal)
        height = q.ih + t +
                 (q.hasImage ? Larger(drawer.GetMetrics(MStyleMetrics::YSpaceInMContent), static_cast<int>(m_Spacing)) : 0);
      else
        height = Larger(q.ih, t);
    }
  }
  return height + 2 * q.by;
}

void MContentData::LoadDefinition(MXmlItem& item) {
  if (MAttribute* stml = item.FindAttribute("stml")) {
    // Read before SetDefaults, which resets the text flags this depends on.
    const char singleLine = m_TextFlags.Has(kSingleLineMember) ? 1 : 0;
    auto styled = std::make_unique<MSTML>(singleLine);
    // Loads into a separate object first, so if loading throws, the present content is unchanged
    // and the new object is freed.
    styled->Load(stml->m_Value.GetString());
    SetDefaults();
    m_STML = styled.release();
    m_ContentFlags |= kStyled;
  } else {
    if (MAttribute* text = item.FindAttribute("text")) Set(text->m_Value.GetString());
    // An icon attribute wins over a bitmap attribute; a styled definition uses neither, nor the
    // plain text.
    if (MAttribute* icon = item.FindAttribute("icon"))
      Set(static_cast<MStdIcon::Enum>(MStdIcon::ParseString(icon->m_Value.GetString())));
    else if (MAttribute* bitmap = item.FindAttribute("bitmap"))
      Set(static_cast<MStdBitmap::Enum>(MStdBitmap::ParseString(bitmap->m_Value.GetString())));
  }
  // From here on the attributes apply to plain and styled content alike. They come after the reset
  // above, which would otherwise undo the font, spacing and border flags. Missing attributes leave
  // the current values alone.
  if (MAttribute* font = item.FindAttribute("font"))
    m_Font = static_cast<MStdFont::Enum>(MStdFont::ParseString(font->m_Value.GetString()));
  if (MAttribute* alignment = item.FindAttribute("alignment"))
    m_Alignment = static_cast<MAlignment::Set>(MAlignment::ParseString(alignment->m_Value.GetString()));
  if (MAttribute* borderX = item.FindAttribute("borderx")) {
    m_BorderSize[0] = borderX->m_Value.GetInt16();
    // Each axis has its own flag, so giving only one border leaves the other to the style.
    m_ContentFlags |= kBorderX;
  }
  if (MAttribute* borderY = item.FindAttribute("bordery")) {
    m_BorderSize[1] = borderY->m_Value.GetInt16();
    m_ContentFlags |= kBorderY;
  }
  if (MAttribute* spacing = item.FindAttribute("spacebetweentextandbitmap")) m_Spacing = spacing->m_Value.GetInt32();
}

// ---- MContent ------------------------------------------------------------------------------

MContent::MContent(const char* text, MSet<char> textFlags) : MContent(MStringT<60>(text), textFlags) {}

MContent::MContent(const MStringT<60>& text, MSet<char> textFlags) : MRefCountedObject(std::in_place) {
  // The data has just been created for this handle alone, so constructors write to it directly
  // without GetWritable.
  Get()->Set(text);
  Get()->m_TextFlags = textFlags;
}

MContent::MContent(const MStringFormatter& formatter, MSet<char> textFlags)
    : MContent(formatter.GetString(), textFlags) {}

MContent::MContent(const MStringT<60>& text, MSet<char> textFlags, int icon) : MContent(text, textFlags) {
  Get()->Set(static_cast<MStdIcon::Enum>(icon));
}

MContent::MContent(MStdIcon::Enum icon, MSet<unsigned char> imageFlags) : MRefCountedObject(std::in_place) {
  Get()->Set(icon);
  Get()->m_ImageFlags = imageFlags;
}

MContent::MContent(MBitmap& bitmap, MSet<unsigned char> imageFlags) : MRefCountedObject(std::in_place) {
  Get()->Set(bitmap);
  Get()->m_ImageFlags = imageFlags;
}

MContent::MContent(MAlphaMask& mask, MStdColor::Enum color, MSet<unsigned char> imageFlags)
    : MRefCountedObject(std::in_place) {
  Get()->Set(mask, color);
  Get()->m_ImageFlags = imageFlags;
}

MContent::MContent(MStdBitmap::Enum bitmap) : MRefCountedObject(std::in_place) { Get()->Set(bitmap); }

MContent::MContent(const char* text, MStdIcon::Enum icon, MSide::Enum side) : MRefCountedObject(std::in_place) {
  Get()->Set(MStringT<60>(text));
  Get()->Set(icon);
  Get()->m_TextSide = side;
}

MContent::MContent(const MStringT<60>& text, MBitmap& bitmap, MSide::Enum side) : MRefCountedObject(std::in_place) {
  Get()->Set(text);
  Get()->Set(bitmap);
  Get()->m_TextSide = side;
}

MContent::MContent(const char* text, MBitmap& bitmap, MSide::Enum side) : MRefCountedObject(std::in_place) {
  MStringT<60> copy;
  // A null pointer gives an empty text, which still sets the text flag.
  if (text) copy.SetText8(text, static_cast<int>(std::strlen(text)));
  Get()->Set(copy);
  Get()->Set(bitmap);
  Get()->m_TextSide = side;
}

MContent::MContent(const MStringT<60>& text, MAlphaMask& mask, MStdColor::Enum color, MSide::Enum side)
    : MRefCountedObject(std::in_place) {
  Get()->Set(text);
  Get()->Set(mask, color);
  Get()->m_TextSide = side;
}

// The content takes ownership of stml.
MContent::MContent(MSTML* stml) : MRefCountedObject(std::in_place) { Get()->SetSTML(stml); }

MContent::MContent(const MVariant& value, MSet<char> textFlags) : MContent(value.GetString(), textFlags) {}

// The reference points into the data, so it must not be kept once the data is changed or released.
const MStringT<60>& MContent::GetText() const { return (Get() ? *Get() : EmptyData()).m_Text; }

MSet<char> MContent::GetOptions() const { return (Get() ? *Get() : EmptyData()).m_TextFlags; }

int MContent::GetIcon() const {
  const MContentData* data = Get();
  // The index is meaningful as an icon only for this image kind, so no data, no image or another
  // kind gives -1.
  if (!data || !(data->m_ContentFlags & MContentData::kHasImage) || data->m_ImageKind != MContentData::kStdIcon)
    return -1;
  return data->m_Image.m_Index;
}

// Must be called before a change, so that other handles sharing the data do not see it. An empty
// handle gets new default data, a sole holder keeps its own, and a shared one moves to a copy. The
// temporary handle gives up its hold on leaving the block, which leaves this one as the only
// holder.
MContentData& MContent::GetWritable() {
  if (!m_Block) {
    MRefCountedObject fresh(std::in_place);
    MRefCountedObject::operator=(fresh);
  } else if (GetReferenceCount() > 1) {
    // Copy first, then let go: the shared data stays alive while it is copied.
    MRefCountedObject copy(std::in_place, *Get());
    MRefCountedObject::operator=(copy);
  }
  return *Get();
}

void MContent::ProcessText(MStringT<60>& text) {
  // "Gain # dB" is shown as "Gain dB". Measuring and painting apply this to their own copy, so
  // GetText still returns the marker.
  text.ReplaceAllT(MStringT<60>(" # "), MStringT<60>(" "), 1);
}

void MContent::SetTextValue(const MStringT<60>& text) { GetWritable().Set(text); }

// Does not test the image flag; that is up to the caller. The result is borrowed and may be null.
MBaseBitmap* MContent::GetBitmap(MDrawer& drawer) const {
  const MContentData* data = Get();
  if (!data) return nullptr;
  switch (data->m_ImageKind) {
    case MContentData::kBitmap:
    case MContentData::kAlphaMask:
      return data->m_Image.m_Object;
    case MContentData::kStdIcon:
      return drawer.GetIcon(static_cast<MStdIcon::Enum>(data->m_Image.m_Index));
    case MContentData::kStdBitmap:
      return drawer.GetBitmap(static_cast<MStdBitmap::Enum>(data->m_Image.m_Index));
    default:
      return nullptr;
  }
}

void MContent::LoadDefinition(MXmlItem& item) { GetWritable().LoadDefinition(item); }

namespace {
// Lets an empty handle be measured as default content: its height comes out as the two style
// borders, 2 * by.
MContentData& DataOf(MContent& content) { return content.Get() ? *content.Get() : EmptyData(); }
}  // namespace

void MContent::Paint(MDrawer& drawer, const MRectT<int>& rect, MAlignment::Set* alignment, unsigned char alpha) {
  // Unlike measuring, painting an empty handle does nothing at all.
  if (Get()) Get()->Paint(*this, drawer, rect, alignment, alpha);
}
int MContent::GetHeight(MDrawer& drawer, int width, int* usedWidth) {
  return DataOf(*this).GetHeight(*this, drawer, width, usedWidth);
}
int MContent::GetWidth(MDrawer& drawer, int height) { return DataOf(*this).GetWidth(*this, drawer, height); }
void MContent::GetSize(MDrawer& drawer, int& width, int& height) { DataOf(*this).GetSize(*this, drawer, width, height); }
int MContent::GetMinimalWidth(MDrawer& drawer) { return DataOf(*this).GetMinimalWidth(*this, drawer); }
int MContent::GetMinimalHeight(MDrawer& drawer) { return DataOf(*this).GetMinimalHeight(*this, drawer); }
