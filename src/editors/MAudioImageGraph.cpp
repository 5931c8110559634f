#include "editors/MAudioImageGraph.h"

#include <cmath>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"

void MAudioImageGraph::Paint(MGraphEditor& editor, MDrawer& drawer) {
  MAudioBuffer* buffer = m_Buffer;
  if (!buffer || buffer->GetChannelCount() < 1 || buffer->GetLength() < 1 || !(buffer->m_SampleRate >= 1)) return;
  const MVector2DT<int> size(editor.m_FieldRight - editor.m_FieldLeft + 1, editor.m_FieldBottom - editor.m_FieldTop + 1);
  if (size.x < 1 || size.y < 1) return;
  if (m_Redraw || m_Image.GetSize() != size) {
    m_Image.Create(size);
    m_Image.Fill(MColor(0, 0, 0, 0));
    // The samples that the visible seconds cover, held to the buffer's extent.
    const double rate = buffer->m_SampleRate, last = buffer->GetLength() - 1;
    const double from = std::fmin(std::fmax(editor.GetVisibleMinX() * rate, 0.0), last);
    const double to = std::fmin(std::fmax(editor.GetVisibleMaxX() * rate, 0.0), last);
    const MColor colour = GetColorValue(editor, drawer);
    buffer->CreateBitmap(m_Image, 0, static_cast<int>(from), static_cast<int>(to), -1, 1, colour, colour,
                         MAudioBuffer::BitmapTransformation::None);
    m_Redraw = false;
  }
  drawer.BitBlt(MRectT<int>(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom), m_Image,
                MVector2DT<int>(0, 0), 255, MColorOp::AlphaBlend);
}
