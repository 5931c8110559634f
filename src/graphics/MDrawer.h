#pragma once
// MDrawer: the one drawing interface of the GUI. Controls, graphs and text routines paint
// through an MDrawer&, never knowing whether the pixels land in a bitmap or on an OpenGL
// surface. The plain drawer forwards every operation to its parent drawer, moved by its
// offset; the back ends (software bitmap, OpenGL) own a surface, keep these fields zero and
// override the operations. Drawers that paint for a control answer the style lookups
// (standard icons, bitmaps, fonts, colours, metrics) for it.
//
// What is here so far: the forwarding fields, the style lookups, the clip rectangle, the
// blits and the text entry; the shapes and lines join as further virtual operations.
// Without a parent the plain drawer paints nothing and answers empty lookups.
//
// Threads: a drawer belongs to the thread that paints (the main thread).
#include <cstdint>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "kernel/MRect.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MAlphaMask;
class MBaseBitmap;
class MBitmap;
class MFont;

class MDrawer {
 public:
  MDrawer() = default;
  // A forwarding drawer over parent (borrowed), moved by offset; a size of 0 means the
  // parent's size less the offset.
  MDrawer(MDrawer* parent, MVector2DT<int> offset, MVector2DT<int> size) : m_Parent(parent), m_Offset(offset), m_Size(size) {}
  MDrawer(const MDrawer&) = delete;
  MDrawer& operator=(const MDrawer&) = delete;
  // Virtual: back ends are destroyed through this class.
  virtual ~MDrawer() = default;

  // The drawing area's size: the stored size when not 0, else the parent's less the offset.
  virtual int GetWidth();
  virtual int GetHeight();

  // Style lookups, passed to the parent unchanged. Borrowed results, owned by the style;
  // null when the style lacks them.
  virtual MAlphaMask* GetIcon(MStdIcon::Enum icon);
  virtual MBitmap* GetBitmap(MStdBitmap::Enum bitmap);
  // -1 asks for the default font (for a control: its own font).
  virtual MFont* GetFont(MStdFont::Enum font);
  // The colour of the index in the current control state (its alpha carries the state's
  // fading).
  virtual MColor GetColor(MStdColor::Enum color);
  virtual int GetMetrics(MStyleMetrics::Enum metric);
  // A size in standard units in this drawer's pixels.
  virtual int ConvertStandardX(int value);
  virtual int ConvertStandardY(int value);

  // The clip rectangle in this drawer's coordinates: the parent's less the offset. Setting
  // it replaces the parent's (moved by the offset) without narrowing it: narrowing is the
  // caller's business (MClipRect).
  virtual MRectT<int> GetClipRect() const;
  virtual void SetClipRect(const MRectT<int>& rect);

  // Copies the bitmap from src at 1:1 into dst, the source's alpha scaled by alpha.
  virtual void BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op);
  // Paints colour through the mask's coverage from src into dst.
  virtual void AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op);
  // Scales the src part of the bitmap onto dst.
  virtual void StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op);
  // Lays the text out in rect with the layout flags and paints its glyphs; rect is in this
  // drawer's coordinates.
  virtual void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags,
                                  MColor colour, MColorOp::Enum op);

  // Paints the text laid out in rect with the layout flags (MRenderingDrawer); nothing when
  // the colour's alpha is 0.
  void AlignedTextOut(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                      MColorOp::Enum op);

  // Places an image of size (negative x: the source rectangle's size) in area by flags
  // (members 0 left, 1 right, 2 full width, none centred with the odd pixel after; 3 top,
  // 4 bottom, 5 full height); an image larger than the area is first scaled down keeping
  // its aspect ratio. Blits unscaled when the final size is the source's, else stretches.
  // Returns the rectangle painted; empty when the area or the size is empty.
  MRectT<int> AlignedBlt(const MRectT<int>& area, MBitmap& bitmap, const MRectT<int>& source,
                         MSet<unsigned char> flags, unsigned char alpha, MColorOp::Enum op, MVector2DT<int> size);
  MRectT<int> AlignedBlt(const MRectT<int>& area, MAlphaMask& mask, const MRectT<int>& source,
                         MSet<unsigned char> flags, MColor colour, MColorOp::Enum op, MVector2DT<int> size);
  // Where AlignedBlt puts an image of size in area.
  static MRectT<int> PlaceImage(const MRectT<int>& area, MVector2DT<int> size, MSet<unsigned char> flags);

  MDrawer* m_Parent = nullptr;  // borrowed; null for a back end
  MVector2DT<int> m_Offset;     // added to every coordinate passed to the parent
  MVector2DT<int> m_Size;       // width and height; 0 for the parent's
  uint8_t m_TextShadowAlpha = 0;  // 0: texts without shadow
};

// A scoped clip: narrows (intersect) or replaces the drawer's clip rectangle and gives the
// saved one back when destroyed, also when painting throws. Callers skip painting while
// IsEmpty() is true; the drawer's clip is then left as it was.
class MClipRect {
 public:
  MClipRect(MDrawer& drawer, const MRectT<int>& rect, bool intersect);
  ~MClipRect();
  MClipRect(const MClipRect&) = delete;
  MClipRect& operator=(const MClipRect&) = delete;
  bool IsEmpty() const { return m_Empty; }

 private:
  MDrawer& m_Drawer;
  MRectT<int> m_Saved;
  bool m_Empty = true;
  bool m_Changed = false;
};
