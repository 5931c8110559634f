#pragma once
// MVector2DEditor: edits a two-dimensional direction, a unit vector of two doubles, drawn as
// a circle with a line from its centre towards the direction. Dragging with the left
// button points the vector at the mouse.
//
// Every vector written through the editor (definition, state, mouse) has length 1, except
// the zero vector, which stays (0, 0): a press exactly at the centre gives no direction.
// The vector lives in a storage: the editor's own copy, or the owner's vector (borrowed),
// which the editor then edits in place.
//
// Screen y grows downwards; with the y-up flag positive y points up (the mouse offset is
// measured upwards and the line drawn with -y).
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/core/MControl.h"
#include "kernel/MVector2D.h"
#include "params/MTypeStorage.h"

class MVector2DEditor : public MControl {
 public:
  using Storage = MTypeStorage<MVector2DT<double>, const MVector2DT<double>&>;
  // The bits of m_VectorFlags.
  enum VectorFlags : uint8_t { kYUp = 1 };

  // An editor below parent over storage: the owner's vector when storage refers to one,
  // else the editor's own copy (its value taken over when storage was set). Tab stop on,
  // type "display", both layout ratios 0, y down.
  MVector2DEditor(MControl& parent, const MStringT<60>& id, const Storage& storage);

  // The control's attributes, then "value" when present: two numbers "x,y" or else "x;y"
  // (numbers not found count 0), set as SetVector does.
  void LoadDefinition(MXmlItem& item) override;
  // 64 by 64 standard units of the window's style.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The faint centre dot and circle in "shape", the line towards the vector in full "shape".
  void Paint(MDrawer& drawer) override;
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // Left press and pointer move repaint; while the left button pressed on the editor is
  // held they point the vector at the mouse and queue the change notification. Both are
  // handled; the rest goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // The control's state, then "x" and "y".
  bool SaveState(MXmlItem& item) override;
  // The control's state, then "x" and "y" (a missing one keeps its component), set as
  // SetVector does.
  void LoadState(MXmlItem& item) override;

  // [main-thread] Marks the storage set; a vector that differs from the current one by
  // 1e-10 or more in a component is stored normalised and repainted. No notification.
  void SetVector(MVector2DT<double> vector);
  MVector2DT<double> GetVector() const { return *m_Storage.GetPointer(); }

  // The centre of the client area and the circle's radius, in control pixels.
  MVector2DT<int> GetCentre() const;
  int GetRadius() const;

  Storage m_Storage;
  uint8_t m_VectorFlags = 0;

 private:
  // Writes vector (already normalised) into the storage and marks it set.
  void Store(MVector2DT<double> vector);
};
