#pragma once
// MContent: what a control, a list row, a menu item, a tab or a button shows: a plain text,
// an image (bitmap, alpha mask, standard icon or standard bitmap), a text beside an image,
// or a styled text. MContent is a copy-on-write handle that controls and lists store and
// pass by value; MContentData holds the description and does all measuring and painting
// through a drawer, asking it for the style's colours, fonts, icons and metrics by
// standard index so the same content looks right in every style and control state.
//
// Sizes are in the drawer's pixels, borders included; rectangles are inclusive.
//
// Threads: handles may be copied and dropped on any thread (the block's count and the
// owned image's holder count are atomic). A content is changed only through a handle
// that holds the only reference; measuring and painting run on the GUI thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "kernel/MArray.h"
#include "kernel/MRect.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MAlphaMask;
class MBaseBitmap;
class MBitmap;
class MContent;
class MDrawer;
class MSTML;
class MStringFormatter;
class MVariant;
class MXmlItem;

namespace MAlignment {
// Bits 0x01 left, 0x02 right, 0x04 top, 0x08 bottom; no bit of a pair: centred.
typedef uint8_t Set;
constexpr int Count = 11;
// Index = value; "yyy" and "xxx" hold the places of the impossible left-and-right pairs.
extern const char* const Names[Count];
// 0 ("center,center") for an empty or unknown name.
int ParseString(const MStringT<60>& text);
}  // namespace MAlignment

namespace MSide {
// Side of the text relative to the image.
enum Enum : int32_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };
}  // namespace MSide

class MContentData {
 public:
  enum ContentFlags : uint16_t { kHasText = 0x01, kHasImage = 0x02, kStyled = 0x08, kBorderX = 0x20, kBorderY = 0x40 };
  enum ImageKind : int32_t { kBitmap = 0, kAlphaMask = 1, kStdIcon = 2, kStdBitmap = 3 };

  // Opaque white colour, alignment "left,top", then the defaults.
  MContentData();
  // Copies every field; the styled text is duplicated, the owned image shared.
  MContentData(const MContentData& other);
  MContentData& operator=(const MContentData&) = delete;
  // Destroys the styled text and, as its last holder, the owned image.
  virtual ~MContentData();

  // Resets to the defaults: no text, no image, no styled text (destroyed), owned image
  // released; color, borderSize and alignment keep their values.
  void SetDefaults();
  void Set(const MStringT<60>& text);
  // The bitmap stays owned by the caller and must outlive the content.
  void Set(MBitmap& bitmap);
  void Set(MStdIcon::Enum icon);
  void Set(MStdBitmap::Enum bitmap);
  // An alpha mask (caller-owned), painted in the standard colour.
  void Set(MAlphaMask& mask, MStdColor::Enum color);
  // SetDefaults, then takes ownership of the styled text.
  void SetSTML(MSTML* stml);
  // Takes ownership of bitmap and shows it (kind bitmap); copies of the data share it.
  void SetOwnedBitmap(MBitmap* bitmap);
  // Both borders explicitly, each cut to 16 bits.
  void SetBorderSize(const MVector2DT<int>& size);
  int GetBorderSizeX(MDrawer& drawer) const;
  int GetBorderSizeY(MDrawer& drawer) const;

  // Paints into rect; alignment, when not null, replaces the stored one; alpha (255
  // opaque) scales every opacity. Paints nothing outside the drawer's clip and restores
  // the clip afterwards, also when painting throws.
  void Paint(MContent& content, MDrawer& drawer, const MRectT<int>& rect, MAlignment::Set* alignment,
             unsigned char alpha);
  void PaintImage(MDrawer& drawer, const MRectT<int>& area, MBaseBitmap& image, MSet<unsigned char> flags,
                  unsigned char alpha, MColorOp::Enum op);
  // Height needed at width; the width actually used to usedWidth when not null.
  int GetHeight(MContent& content, MDrawer& drawer, int width, int* usedWidth);
  // Narrowest width at which the content fits height.
  int GetWidth(MContent& content, MDrawer& drawer, int height);
  // Natural size, text on one line.
  void GetSize(MContent& content, MDrawer& drawer, int& width, int& height);
  int GetMinimalWidth(MContent& content, MDrawer& drawer);
  int GetMinimalHeight(MContent& content, MDrawer& drawer);
  // Reads the content attributes of a GUI definition element ("stml", "text", "icon",
  // "bitmap", "font", "alignment", "borderx", "bordery", "spacebetweentextandbitmap").
  // Unknown names give value 0; malformed styled text throws the mark-up's MException.
  void LoadDefinition(MXmlItem& item);

  uint16_t m_ContentFlags = 0;
  MStringT<60> m_Text;
  MSet<char> m_TextFlags;
  uint8_t m_TextAlpha = 255;
  MStdColor::Enum m_TextColor = MStdColor::Text;
  MColor m_Color;
  MStdFont::Enum m_Font = MStdFont::Default;
  MSet<unsigned char> m_ImageFlags;
  uint8_t m_ImageAlpha = 255;
  MStdColor::Enum m_ImageColor = MStdColor::Shape;
  int32_t m_ImageKind = kBitmap;
  // Borrowed object (kinds bitmap and alpha mask) or standard index (the other kinds).
  union {
    MBaseBitmap* m_Object;
    int32_t m_Index;
  } m_Image{nullptr};
  MSide::Enum m_TextSide = MSide::Right;
  int32_t m_Spacing = 0;
  MSTML* m_STML = nullptr;  // owned
  int16_t m_BorderSize[2] = {0, 0};
  MAlignment::Set m_Alignment = 5;
  // The display state a list box gives the item: 0 normal, kStateSwitchedOff for an item
  // whose object is switched off (a bypassed plug-in).
  enum : int32_t { kStateNormal = 0, kStateSwitchedOff = 2 };
  int32_t m_State = kStateNormal;

  // An image made for this content, shared by the copies of the data: the last holder
  // deletes it.
  struct OwnedImage {
    std::atomic<int32_t> m_Holders{1};
    std::unique_ptr<MBaseBitmap> m_Image;
  };
  OwnedImage* m_OwnedImage = nullptr;

 private:
  void ReleaseOwnedImage();
};

class MContent : public MRefCountedObject<MContentData> {
 public:
  // The text flags values pass for their texts: centred vertically, one line.
  static constexpr MSet<char> kValueOptions{3, 4};

  // A handle without data: measures and paints as an empty content.
  MContent() = default;
  MContent(const char* text, MSet<char> textFlags);
  MContent(const MStringT<60>& text, MSet<char> textFlags);
  MContent(const MStringFormatter& formatter, MSet<char> textFlags);
  // The text with a standard icon (by number) in front of it.
  MContent(const MStringT<60>& text, MSet<char> textFlags, int icon);
  MContent(MStdIcon::Enum icon, MSet<unsigned char> imageFlags);
  // The bitmap stays owned by the caller.
  MContent(MBitmap& bitmap, MSet<unsigned char> imageFlags);
  // The mask stays owned by the caller; imageFlags are the image flags it is painted with.
  MContent(MAlphaMask& mask, MStdColor::Enum color, MSet<unsigned char> imageFlags = MSet<unsigned char>());
  MContent(MStdBitmap::Enum bitmap);
  MContent(const char* text, MStdIcon::Enum icon, MSide::Enum side);
  MContent(const MStringT<60>& text, MBitmap& bitmap, MSide::Enum side);
  // The text is copied (it need not outlive the content); the bitmap stays owned by the
  // caller. A null text is an empty one.
  MContent(const char* text, MBitmap& bitmap, MSide::Enum side);
  MContent(const MStringT<60>& text, MAlphaMask& mask, MStdColor::Enum color, MSide::Enum side);
  // Takes ownership of the styled text, which goes with the last handle of its data.
  explicit MContent(MSTML* stml);
  // The variant's text form (MVariant::GetString) with textFlags.
  MContent(const MVariant& value, MSet<char> textFlags);

  // The stored text, without the display processing.
  const MStringT<60>& GetText() const;
  // The text layout flags.
  MSet<char> GetOptions() const;
  // The standard icon's number; -1: none.
  int GetIcon() const;
  // The data, null for an empty handle (borrowed; read only).
  const MContentData* GetData() const { return Get(); }
  // The data made unique: this handle alone refers to it (copy-on-write).
  MContentData& GetWritable();

  // Display processing: every " # " becomes " ".
  static void ProcessText(MStringT<60>& text);
  // Replaces the text (and sets the text flag) in this handle's own data only.
  void SetTextValue(const MStringT<60>& text);
  // The image to paint: the stored bitmap or mask, or the drawer's standard icon or
  // bitmap; null without one (borrowed).
  MBaseBitmap* GetBitmap(MDrawer& drawer) const;
  // Makes the data unique and reads the definition attributes into it.
  void LoadDefinition(MXmlItem& item);

  // The data's measuring and painting; an empty handle measures 0 (borders included) and
  // paints nothing.
  void Paint(MDrawer& drawer, const MRectT<int>& rect, MAlignment::Set* alignment = nullptr, unsigned char alpha = 255);
  int GetHeight(MDrawer& drawer, int width, int* usedWidth = nullptr);
  int GetWidth(MDrawer& drawer, int height);
  void GetSize(MDrawer& drawer, int& width, int& height);
  int GetMinimalWidth(MDrawer& drawer);
  int GetMinimalHeight(MDrawer& drawer);
};
