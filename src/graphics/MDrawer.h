#pragma once
// MDrawer: the one drawing interface of the GUI. Controls, graphs and text routines paint
// through an MDrawer&, never knowing whether the pixels land in a bitmap or on an OpenGL
// surface. The plain drawer forwards every operation to its parent drawer, moved by its
// offset; the back ends (software bitmap, OpenGL) own a surface, keep these fields zero and
// override the operations. Drawers that paint for a control answer the style lookups
// (standard icons, bitmaps, fonts, colours, metrics) for it.
//
// The virtual operations keep one order in every drawer (back ends and the style drawer
// of graphics/MDrawerUsingStyle.h). Without a parent the plain drawer paints nothing and
// answers null, 0 or an empty rectangle; it never reaches through the missing parent.
//
// Threads: a drawer belongs to the thread that paints (the main thread).
#include <cstdint>

#include "graphics/MColor.h"
#include "graphics/MPolygon.h"
#include "graphics/MStyleIndices.h"
#include "kernel/MRect.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MAlphaMask;
class MBaseBitmap;
class MBitmap;
class MFont;
class MGraphColors;

// A line's colour, width in pixels and colour operation.
struct MLineParams {
  MColor m_Color;
  int32_t m_Width = 1;
  MColorOp::Enum m_Op = MColorOp::AlphaBlend;
};

// What PaintRectangle paints: a fill (plain, or a gradient when the two fill colours differ)
// and a border whose corners take one of the shapes named in MKeywords::MCornerType
// (0 "Normal" to 10 "Triangle exterior"). A colour of alpha 0 leaves its part unpainted.
struct MRectangleDrawParams {
  MRectT<int> rect;  // border included
  MColorOp::Enum borderOp = MColorOp::AlphaBlend;
  MColorOp::Enum fillOp = MColorOp::AlphaBlend;
  int32_t borderWidth = 0;
  int32_t cornerSize = 0;  // radius of "Round", cut of "Triangle"
  MColor borderColor;
  MColor fillColor;
  MColor fillColor2;     // equal to fillColor in all four bytes: a plain fill
  int gradientType = 0;  // MKeywords::MGradientType
  int cornerType = 0;    // MKeywords::MCornerType; other values paint as "Normal"
};

class MDrawer {
 public:
  using IntPolygon = MPolygonT<MVector2DT<int>>;
  using FloatPolygon = MPolygonT<MVector2DT<double>>;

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
  // The style's adjustment of a colour for the control and its state; unchanged without
  // a parent.
  virtual MColor AdjustColor(MColor color);
  virtual int GetMetrics(MStyleMetrics::Enum metric);
  // A size in standard units in this drawer's pixels.
  virtual int ConvertStandardX(int value);
  virtual int ConvertStandardY(int value);
  // The state of the control being painted; empty without a parent.
  virtual MControlState::Set GetControlState() const;
  virtual void SetControlState(MControlState::Set state);

  // The clip rectangle in this drawer's coordinates: the parent's less the offset. Setting
  // it replaces the parent's (moved by the offset) without narrowing it: narrowing is the
  // caller's business (MClipRect).
  virtual MRectT<int> GetClipRect() const;
  virtual void SetClipRect(const MRectT<int>& rect);

  // ---- Blits: the destination moves by the offset; sources, alpha and op pass unchanged.
  // Fills dst with the src part of the bitmap repeated as a pattern.
  virtual void PatBltFromRect(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                              MColorOp::Enum op);
  // Copies the bitmap from src at 1:1 into dst, the source's alpha scaled by alpha.
  virtual void BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op);
  // Paints colour through the mask's coverage from src into dst.
  virtual void AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op);
  // Scales the src part of the bitmap onto dst.
  virtual void StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op);
  // Scales onto a destination that may lie between pixels.
  virtual void StretchBltF(MRectT<double> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                           MColorOp::Enum op);
  // This drawer's own BitBlt and AlphaMask with the same arguments; no drawer overrides them.
  virtual void BitBltImage(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha,
                           MColorOp::Enum op);
  virtual void BitBltImage(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op);
  // Stretches src across dst and repeats it down (H), or repeats it across and stretches it
  // down (V).
  virtual void StretchBltH(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op);
  virtual void StretchBltV(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op);
  // src turned by angle (radians) about the centre of dst.
  virtual void RotatedBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, float angle, unsigned char alpha,
                          MColorOp::Enum op);
  // The part of src-on-dst inside the sector between the two angles.
  virtual void StretchBltArc(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, double angle1, double angle2,
                             unsigned char alpha, MColorOp::Enum op);
  // Lays the text out in rect with the layout flags and paints its glyphs. The rectangle is
  // already in the back end's coordinates (AlignedTextOut moved it) and passes unchanged.
  virtual void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags,
                                  MColor colour, MColorOp::Enum op);

  // ---- Lines and shapes: points and rectangles move by the offset.
  // Continues the current polyline to a point; LineFinish ends it.
  virtual void LineTo(const MVector2DT<int>& point, const MLineParams& params);
  virtual void Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params);
  virtual void LineToF(const MVector2DT<double>& point, const MLineParams& params);
  virtual void LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params);
  virtual void LineFinish();
  // A one-pixel outline.
  virtual void Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op);
  virtual void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op);
  virtual void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                                     MColorOp::Enum op);
  virtual void RoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op);
  virtual void FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op);
  virtual void Circle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op);
  virtual void FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op);
  virtual void FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour, MColorOp::Enum op);

  // ---- Polygons and graphs: the polygon passes untouched; the offset argument grows by
  // this drawer's offset.
  virtual void PolyLine(IntPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset);
  virtual void PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset);
  virtual void FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset);
  virtual void FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset);
  // A graph curve whose x grows along the list.
  virtual void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                                       const MVector2DT<int>& offset);
  // The area between the curve and the base line y (in the polygon's coordinates).
  virtual void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum op,
                                    const MVector2DT<int>& offset);
  // The band between two curves.
  virtual void PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour,
                                            MColorOp::Enum op, const MVector2DT<int>& offset);
  // One pixel, alpha-blended.
  virtual void SetPixel(const MVector2DT<int>& point, MColor colour);

  // Paints the text laid out in rect with the layout flags (graphics/MRenderingDrawer.h):
  // nothing when the colour's alpha is 0 or the font has no processor. The rectangle moves
  // by the offsets down to the back end; with a text shadow (the shadow alpha, a font
  // taller than 10 pixels and a strong enough colour) the text is first painted one pixel
  // right and down in the inverted colour.
  void AlignedTextOut(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                      MColorOp::Enum op);

  // ---- Gradients (graphics/raster/MDrawerGradients.cpp), painted through the virtual
  // operations, so every drawer sees them as its own calls.
  // One-pixel bands from first to second: columns for orientation 1 (Horizontal), rows for
  // any other; only the bands inside GetClipRect, each one FillRectangle call with the
  // band's colour. Band i of n + 1 (n = the side less 1, at least 1) has t = 255 i / n and
  // each byte (second t + first (255 - t)) >> 8; the first band is exactly first, the last
  // exactly second. An inverted rectangle paints nothing.
  void FillRectangleGradientDefault(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                                    MColorOp::Enum op);
  // The layout named by type (an index into MKeywords::MGradientType::Names: 0 "Vertical" to
  // 7 "Horizontal double inverted") through FillRectangleGradient; other types paint
  // nothing.
  void FillRectangleGradientFull(MRectT<int> rect, MColor first, MColor second, int type, MColorOp::Enum op);
  // Two gradients mirrored about the middle: first to second in the top (Vertical) or left
  // half, second to first in the other; the first half takes the middle row or column.
  void FillRectangleGradientDouble(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                                   MColorOp::Enum op);

  // Places an image of size (negative x: the source rectangle's size) in area by flags
  // (members 0 left, 1 right, 2 full width, none centred; 3 top, 4 bottom, 5 full height);
  // an image larger than the area is first scaled down keeping its aspect ratio. Blits
  // unscaled when the final size is the source's, else stretches. Returns the rectangle
  // painted; (0, 0, -1, -1) when the area or the image is narrower or lower than 2 pixels.
  MRectT<int> AlignedBlt(const MRectT<int>& area, MBitmap& bitmap, const MRectT<int>& source,
                         MSet<unsigned char> flags, unsigned char alpha, MColorOp::Enum op, MVector2DT<int> size);
  MRectT<int> AlignedBlt(const MRectT<int>& area, MAlphaMask& mask, const MRectT<int>& source,
                         MSet<unsigned char> flags, MColor colour, MColorOp::Enum op, MVector2DT<int> size);
  // ---- Composite blits and decorated rectangles (graphics/raster/MDrawerComposite.cpp),
  // painted through the virtual operations, one call per piece, so a derived drawer sees
  // each piece as its own call. alpha and op pass unchanged to every blit.
  // The whole bitmap stretched to size, centred on center (halves truncated toward zero).
  void StretchBltCenter(MVector2DT<int> center, MBitmap& bitmap, MVector2DT<int> size, unsigned char alpha,
                        MColorOp::Enum op);
  // The bitmap scaled to rect's width from its top; below it, the last bottomRows rows
  // stretched over the rest of rect, or with bottomRows 0 a fill in color (its alpha scaled
  // by alpha; nothing for a colour of alpha 0). An empty bitmap paints nothing.
  void StretchBltBottomStretch(MRectT<int> rect, MBitmap& bitmap, int bottomRows, MColor color, unsigned char alpha,
                               MColorOp::Enum op);
  // source onto dest by layout: 0 StretchBlt, 1 StretchBltV (repeated across), 2 StretchBltH
  // (repeated down), 3 PatBltFromRect; a layout with the bit of value 4 paints nothing; any
  // other value throws MException "Invalid bitmap layout flags specified for processing."
  // (code 0). An empty bitmap paints nothing.
  void FillBlt(const MRectT<int>& dest, MBitmap& bitmap, const MRectT<int>& source, MSet<char> layout,
               unsigned char alpha, MColorOp::Enum op);
  // Nine-slice: the corners (corners.x wide, corners.y high in the source, at most half the
  // bitmap less one; a negative one counts as 0) at their size times scale, shrunk to fit dest, and the edges and the
  // centre through FillBlt with their layouts. Returns the corner scale used; 1 when the
  // call ends with one BitBlt (same size) or one FillBlt (no corners) or paints nothing
  // (empty bitmap). A non-finite scale counts as 1.
  double StretchBltWithCorners(const MRectT<int>& dest, MBitmap& bitmap, const MRectT<int>& source,
                               MVector2DT<int> corners, MSet<char> centerLayout, MSet<char> topBottomLayout,
                               MSet<char> leftRightLayout, unsigned char alpha, MColorOp::Enum op, double scale);
  // The fill and the border of params, without allocating (triangle outlines stay in the
  // polygon's inline room). "Round exterior" narrows the clip to each corner square in turn
  // and gives the clip back before the strips.
  void PaintRectangle(const MRectangleDrawParams& params);
  // Border strips borderWidth wide in the border colour: left and right from top + inset to
  // bottom - inset, top and bottom from left + inset to right - inset.
  void PaintRectangleBordersLR(const MRectangleDrawParams& params, int inset, char left, char right);
  void PaintRectangleBordersUD(const MRectangleDrawParams& params, int inset, char top, char bottom);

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
  // Narrows (intersecting with the clip saved at construction) or replaces the clip again;
  // the empty flag tells whether anything remains.
  void Set(const MRectT<int>& rect, bool intersect);
  bool IsEmpty() const { return m_Empty; }
  // Gives the drawer its saved clip back now, when the clip was changed.
  void Restore();

 private:
  MDrawer& m_Drawer;
  MRectT<int> m_Saved;
  bool m_Empty = true;
  bool m_Changed = false;
};
