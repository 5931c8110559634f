#pragma once
// MDrawerOpenGL: the drawer that paints a window through OpenGL, straight into the frame
// buffer of the context that the window system made current for the frame. It owns no
// context: the window system's layer makes its context current, calls StartPainting, lets
// the control tree paint, and calls FinishPainting.
//
// Drawing coordinates are logical (the window's size as the GUI knows it); the pixel size
// is the logical size times the frame's scale, and the projection maps one onto the other.
// The process-wide OpenGL state (the shared context and the textures waiting for release)
// is released through the statics.
//
// Threads: [main-thread], like the window that owns it; only inside the layer's draw
// callback with the context current.
#include <cstdint>

#include <cmath>

#include "dsp/kernels/MArrayKernels.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "kernel/MArray.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "platform/accelerate/vDSP.h"

class MControl;
class MOpenGLTexture;

// Sets the OpenGL blend function for a colour operation: Copy, Modulate, Invert, Add and
// Subtract have factors of their own; every other operation blends by the drawn alpha.
void MSetGLOp(MColorOp::Enum op);

// A scratch array of the drawer's shape operations: its entries, its capacity and how many
// the current operation uses. It grows to the smallest power of two not below what is
// needed (or a given minimum), never shrinks, and keeps nothing across growth.
template <class T>
struct MGLScratchArray {
  MGLScratchArray() = default;
  MGLScratchArray(const MGLScratchArray&) = delete;
  MGLScratchArray& operator=(const MGLScratchArray&) = delete;
  ~MGLScratchArray() { delete[] m_Data; }

  // Room for n entries (at least minimum allocated); the count becomes n (0 for n below 1).
  // Throws MException "Out of memory." above 2^30 entries.
  T* Need(int32_t n, int32_t minimum = 1);

  T* m_Data = nullptr;  // owned
  int32_t m_Capacity = 0;
  int32_t m_Count = 0;
};

// One vertex of the shape operations' vertex buffers.
struct MGLVertex {
  float x, y;
};

class MDrawerOpenGL : public MDrawer {
 public:
  MDrawerOpenGL() = default;
  ~MDrawerOpenGL() override { Clear(); }

  // The pixel size of the frame (not the logical size); 0 until the first frame and after
  // Clear.
  int GetWidth() override { return m_PixelWidth; }
  int GetHeight() override { return m_PixelHeight; }
  // Drops the per-window state: pixel size and open line strip (what a window that loses
  // its surface must forget); the next StartPainting sets the sizes again.
  void Clear() {
    m_PixelWidth = m_PixelHeight = 0;
    m_LineStripCount = 0;
  }

  // Begins a frame of the logical size at scale: deletes the textures waiting for release,
  // sets the viewport and scissor to the pixel size (size x scale, rounded to even), the
  // clip to the whole logical area, clears to opaque black, maps the logical area with y
  // downwards (integer coordinates address pixel centres) and sets the fixed state.
  void StartPainting(MVector2DT<int> size, MVector2DT<double> scale);
  // Ends the frame: over a window that is inactive, or has a modal child open, draws the
  // style's inactive colour across the whole pixel area (not when its alpha is 0).
  void FinishPainting();
  // The clip rectangle in drawing coordinates; setting a different one makes the next
  // drawing call move the scissor box (no intersection with the old clip).
  MRectT<int> GetClipRect() const override { return m_ClipRect; }
  void SetClipRect(const MRectT<int>& rect) override;
  // Applies a pending clip to the scissor box; every drawing operation calls it first.
  void UpdateBeforeDrawing();
  // The scissor box (x, y, width, height, rows from the bottom) for a clip at this frame's
  // pixel height and scale.
  MRectT<int> ScissorBox(const MRectT<int>& clip) const;

  // One point of the colour, alpha blended whatever the last operation was.
  void SetPixel(const MVector2DT<int>& point, MColor colour) override;

  // Draws the src part of a texture onto dst (a null texture draws nothing). The caller sets
  // the colour first: the texture environment multiplies every texel by it. The quad runs
  // from dst.left - 0.5 to dst.right + 0.5 so that it covers exactly the pixels of dst.
  void PaintGLTexture(const MRectT<int>& dst, const MRectT<int>& src, MOpenGLTexture* texture, MColorOp::Enum op);
  void PaintGLTexture(const MRectT<double>& dst, const MRectT<int>& src, MOpenGLTexture* texture,
                      MColorOp::Enum op);

  // Bitmaps, masks and text as textured primitives (graphics/opengl/MDrawerOpenGLBlits.cpp):
  // white with the call's alpha for bitmaps, the call's colour for masks; the scissor box
  // clips.
  void PatBltFromRect(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                      MColorOp::Enum op) override;
  void BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  void AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op) override;
  void StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  void StretchBltF(MRectT<double> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                   MColorOp::Enum op) override;
  void StretchBltH(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  void StretchBltV(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) override;
  // src scaled onto dst and turned by angle (radians, counter-clockwise on screen) about
  // dst's centre.
  void RotatedBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, float angle, unsigned char alpha,
                  MColorOp::Enum op) override;
  // src on dst inside the sector between the angles (radians from straight down, growing
  // clockwise on screen), as one triangle fan from dst's centre to its border.
  void StretchBltArc(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, double angle1, double angle2,
                     unsigned char alpha, MColorOp::Enum op) override;
  // Each glyph mask of the laid-out text through AlphaMask (one texture per glyph).
  void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum op) override;

  // ---- Lines (graphics/opengl/MDrawerOpenGLLines.cpp). Integer coordinates are pixel
  // centres; the line width goes to GL as it is. Fewer than 3 points draw no polyline.
  // Begins a GL line strip (colour, operation and width of this call) unless one is open,
  // then adds the point in this call's colour. The caller draws nothing else until
  // LineFinish.
  void LineTo(const MVector2DT<int>& point, const MLineParams& params) override;
  void LineToF(const MVector2DT<double>& point, const MLineParams& params) override;
  // Ends the open line strip; without one it does nothing.
  void LineFinish() override;
  void Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) override;
  void LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params) override;
  // One GL line strip through the points plus offset, whatever the width.
  void PolyLine(IntPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) override;
  // Width 1 or less: one GL line strip. Wider: a solid band width - 1 pixels across whose
  // edges fade to transparent over one more pixel each side (three triangle strips).
  void PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) override;
  // A graph curve (x growing along the list) whose thickness is measured vertically; with
  // points one pixel apart every column also spans its neighbours, so steep stretches keep
  // their thickness. Width 1 or less: PolyLineF.
  void PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                               const MVector2DT<int>& offset) override;

  // ---- Rectangles and round shapes (graphics/opengl/MDrawerOpenGLShapes.cpp). Filled
  // areas cover exactly the pixels of their inclusive rectangle.
  // A one-pixel GL line loop through the corners (ordered).
  void Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override;
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override;
  // first at the left (Horizontal) or at the top (anything else), smoothly shaded to
  // second; an inverted rectangle draws nothing.
  void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                             MColorOp::Enum op) override;
  // Corners as passed, radius not limited; a radius of 0 or less: Rectangle.
  void RoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) override;
  // Radius limited to (the shorter side - 1) / 2: below 1 FillRectangle, up to 64 cached
  // corner masks around three rectangles, above that a triangle strip.
  void FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) override;
  // A GL line loop with one vertex per pixel of radius on each quarter; radius 0 or less:
  // SetPixel.
  void Circle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) override;
  // Radius up to 64: a cached circle mask; above: a disc of radius - 0.5 with a rim that
  // fades out to radius + 0.5; 0 or less: SetPixel.
  void FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) override;
  // Fills m_TempFirst and m_TempSecond with count quarter-circle offsets at the angles
  // (i + 1) pi / 2 / (count + 1): radius sin and radius cos, or with inset radius - radius
  // cos and radius - radius sin (distances from the bounding square's corner).
  void ComputeTempSinCos(double radius, int count, char inset);

  // ---- Triangles, polygons and graphs (graphics/opengl/MDrawerOpenGLGraphs.cpp).
  // Each corner moved half a pixel outwards along its two edges.
  void FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour,
                    MColorOp::Enum op) override;
  // One GL polygon (right only for convex ones) through 4 points or more.
  void FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) override;
  void FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) override;
  // One triangle strip from the curve down to the base line, coloured by position i / n.
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum op,
                            const MVector2DT<int>& offset) override;
  // One triangle strip pairing the curves' points; a shorter lower curve limits the band.
  void PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour, MColorOp::Enum op,
                                    const MVector2DT<int>& offset) override;

  // Deletes the textures waiting for release in the current context; returns how many.
  static int ReleaseTextures();
  // Forgets the names waiting for release without deleting them: their objects went with a
  // context group that is gone (a lost display), and another group may use the same names.
  static void ForgetReleasedTextures();
  // Drops every OpenGL texture of the process: each live texture's source forgets it (a
  // sub-rectangle texture goes with its parent), then ReleaseCocoaGlobals deletes the names.
  static void ReleaseGlobals();
  // The first half of ReleaseGlobals: every live texture is deleted through its source
  // (its name waits for release); for a window system whose shared objects go with it.
  static void DropLiveTextures();
  // With the shared context current, deletes the waiting textures, then releases the shared
  // context (the next layer makes a new one); the same for the global context of the X
  // windows. Nothing happens without a shared context.
  static void ReleaseCocoaGlobals();
  // Reads the limits of the current context (MaxTextureSize) and allows textures whose
  // sides are not powers of two.
  static void ReadContextLimits();

  // Textures whose sides are not powers of two may be made (true at load).
  static bool NPOTTexturesSupported;
  // The largest texture side of the context (2147483647 until a context was read).
  static int32_t MaxTextureSize;

  int32_t m_PixelWidth = 0, m_PixelHeight = 0;
  int32_t m_LogicalWidth = 0, m_LogicalHeight = 0;
  double m_ScaleX = 1.0, m_ScaleY = 1.0;
  bool m_Scaled = false;
  MControl* m_Window = nullptr;  // borrowed: the window root being painted
  MRectT<int> m_ClipRect;        // (0, 0, -1, -1) until the first frame
  bool m_ClipPending = false;
  int32_t m_LineStripCount = 0;  // points of the open line strip
  // Scratch arrays of the shape operations, kept for the drawer's life: two tables of
  // doubles (quarter-circle tables), one shift per polyline point, two vertex buffers and
  // one colour per vertex (bytes R, G, B, A).
  MGLScratchArray<double> m_TempFirst, m_TempSecond;
  MStaticList<MVector2DT<double>, 0> m_Shifts;
  MGLScratchArray<MGLVertex> m_Vertices, m_SecondVertices;
  MGLScratchArray<uint32_t> m_Colors;
  // Mask i serves rounded corners (circles) of radius i + 1, 1 to 64; each is made by its
  // first user and kept.
  MPrivate::MArrayBase<MAlphaMask, 64> m_CornerMasks;
  MPrivate::MArrayBase<MAlphaMask, 64> m_CircleMasks;
};

template <class T>
T* MGLScratchArray<T>::Need(int32_t n, int32_t minimum) {
  if (n > (1 << 30) || minimum > (1 << 30)) throw MException("", "Out of memory.", 0);
  if (n < 1) n = 0;
  const int32_t wanted = n > minimum ? n : minimum;
  if (m_Capacity < wanted) {
    int32_t capacity = 1;
    while (capacity < wanted) capacity *= 2;
    T* data = new T[static_cast<size_t>(capacity)];
    delete[] m_Data;
    m_Data = data;
    m_Capacity = capacity;
  }
  m_Count = n;
  return m_Data;
}

// One offset per point of a polyline, perpendicular to the path and of length scale: the
// first point takes its segment's normal ((-y, x) of the direction), each interior point the
// unit bisector of its two segments' normals (the incoming normal where the path turns
// back), the last point its segment's normal. A zero-length segment has a zero normal. No
// mitre lengthening: corners narrow the band.
template <class Polygon>
void MDrawerOpenGLGenerateLineShift(MStaticList<MVector2DT<double>, 0>& shifts, Polygon& polygon, double scale) {
  const int n = polygon.GetCount();
  shifts.Clear(0, 0);
  shifts.AddMultiple(n, MVector2DT<double>(0, 0));
  if (n < 1) return;
  MVector2DT<double>* s = shifts.GetData();
  static_assert(sizeof(MVector2DT<double>) == 2 * sizeof(double), "shifts are read as pairs of doubles");
  double* values = reinterpret_cast<double*>(s);
  for (int i = 1; i < n; ++i) s[i] = MVector2DT<double>(polygon[i].x - polygon[i - 1].x, polygon[i].y - polygon[i - 1].y);
  if (n >= 2) {
    MArray_Normalize_DoublePtr(values + 2, values + 2, n - 1);
    s[0] = s[1];
  }
  MArray_Perpendicular_DoublePtr(values, values, n);
  for (int i = 1; i + 1 < n; ++i) {
    const MVector2DT<double> a = s[i], b = s[i + 1];
    const double x = a.x + b.x, y = a.y + b.y;
    if (std::fabs(x) + std::fabs(y) > 0.5) s[i] = MVector2DT<double>(x, y);
  }
  if (n >= 3) MArray_Normalize_DoublePtr(values + 2, values + 2, n - 2);
  if (std::fabs(scale - 1) >= 1e-10) vDSP_vsmulD(values, 1, &scale, values, 1, static_cast<vDSP_Length>(2 * n));
}
