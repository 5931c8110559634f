#pragma once
// MDrawer: the one drawing interface of the GUI. Controls, graphs and text routines paint
// through an MDrawer&, never knowing whether the pixels land in a bitmap or on an OpenGL
// surface. The plain drawer forwards every operation to its parent drawer, moved by its
// offset; the back ends (software bitmap, OpenGL) own a surface and keep these fields zero.
//
// What is here so far: the face that paint functions receive and the forwarding fields. The
// drawing operations come with the back ends, as virtual functions of this class.
//
// Threads: a drawer belongs to the thread that paints (the main thread).
#include <cstdint>

#include "kernel/MVector2D.h"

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

  MDrawer* m_Parent = nullptr;  // borrowed; null for a back end
  MVector2DT<int> m_Offset;     // added to every coordinate passed to the parent
  MVector2DT<int> m_Size;       // width and height; 0 for the parent's
  uint8_t m_TextShadowAlpha = 0;  // 0: texts without shadow
};
