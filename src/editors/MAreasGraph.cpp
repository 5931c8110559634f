/*
 * Stores and paints a list of named, coloured rectangles over a graph, each spanning two values
 * horizontally and a run of rows vertically. Store and Paint hold the same lock, so the list is
 * not painted while it is being loaded. Paint first settles how rows map to pixels, using the
 * extent of the checked items where inversion or maximizing needs it, and then places, fills,
 * outlines and labels each checked item.
 */
#include "editors/MAreasGraph.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "io/MXmlStore.h"
#include "params/MValueFrequency.h"

template <class V>
MAreasGraphT<V>::Item::Item() : name("Undefined") {
  for (V* end : {&minimum, &maximum}) {
    end->m_Step = 0.00075;
    end->m_MaximumStep = 0.0075;
  }
  m_Check = 1;
  m_HasCheckBox = 1;
}

template <class V>
MContent MAreasGraphT<V>::Item::GetContent(MListBox& /*listBox*/, MListItemState::Set /*state*/) {
  return MContent(name, MSet<char>{3, 4});
}

template <class V>
void MAreasGraphT<V>::Item::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  // One loop serves both directions, since the child store carries the mode of its parent.
  // EnsureRange follows each end, so a loaded value is brought into range before it is used.
  for (auto [end, key] : {std::pair<V*, const char*>{&minimum, "Min"}, {&maximum, "Max"}}) {
    MXmlStore child(store, item.GetSubItem(MStringT<60>(key)));
    end->Store(child);
    end->EnsureRange();
  }
  if (store.IsSaving()) {
    item.SetAttribute("Color", MVariant(color.GetString()));
    item.SetAttribute("Enabled", MVariant(static_cast<int32_t>(GetCheck())));
    item.SetAttribute("Row", MVariant(row));
    item.SetAttribute("Height", MVariant(height));
    item.SetAttribute("Name", MVariant(name));
    return;
  }
  color.ParseString(item.GetAttribute("Color", MStringT<60>()));
  MAttribute* enabled = item.FindAttribute("Enabled");
  // An item stored without "Enabled" counts as checked. A missing row, height or name keeps the
  // item's current value instead.
  SetCheck(enabled ? enabled->m_Value.GetInt32() : 1);
  if (MAttribute* attribute = item.FindAttribute("Row")) row = attribute->m_Value.GetInt32();
  if (MAttribute* attribute = item.FindAttribute("Height")) height = attribute->m_Value.GetInt32();
  if (MAttribute* attribute = item.FindAttribute("Name")) name = attribute->m_Value.GetString();
}

namespace {

// A cleared flag is not written, and loading takes a missing attribute as 0, so both states
// survive a round trip.
void StoreFlag(MXmlStore& store, const MStringAndHashT<24>& key, char& flag) {
  if (store.IsSaving()) {
    if (flag) store.m_Item->SetAttribute(key, MVariant(static_cast<int8_t>(1)));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(key);
  flag = attribute && attribute->m_Value.GetInt8() != 0 ? 1 : 0;
}

void StoreAlpha(MXmlStore& store, const MStringAndHashT<24>& key, double& alpha, double storeDefault) {
  if (store.IsSaving()) {
    // The default is left out of the store and restored on loading. The negated comparison is also
    // true for NaN, so NaN is written and not mistaken for the default.
    if (!(std::fabs(alpha - storeDefault) < 1e-10)) store.m_Item->SetAttribute(key, MVariant(alpha));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(key);
  alpha = attribute ? attribute->m_Value.GetDouble() : storeDefault;
}

}  // namespace

template <class V>
void MAreasGraphT<V>::Store(MXmlStore& store) {
  MLockerT<1> locker(m_Lock, true, 1);
  store.StoreList(m_Areas, "Item", 1);
  if (store.IsSaving()) {
    // The 20 here must match the fallback used on loading; otherwise an omitted height would come
    // back changed.
    if (m_RowHeight != 20) store.m_Item->SetAttribute("RowHeight", MVariant(m_RowHeight));
  } else {
    MAttribute* attribute = store.m_Item->FindAttribute("RowHeight");
    m_RowHeight = attribute ? attribute->m_Value.GetInt32() : 20;
  }
  StoreFlag(store, "FromTop", m_FromTop);
  StoreFlag(store, "InvertRows", m_InvertRows);
  StoreFlag(store, "MaximizeRows", m_MaximizeRows);
  StoreAlpha(store, "Alpha", m_Alpha, 0.5);
  StoreAlpha(store, "BorderAlpha", m_BorderAlpha, 1.0);
}

namespace {
// The weights add up to 65535, so white gives 254 and black 0, on either side of the 128 that
// Paint compares with.
int LumaOf(MColor c) { return (c.r * 19595 + c.g * 38469 + c.b * 7471) >> 16; }

// A rounded pixel from a finite double; false for anything else.
bool Rounded(double value, int& pixel) {
  // Checked before lround, whose result is unspecified for values it cannot represent.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0) return false;
  pixel = static_cast<int>(std::lround(value));
  return true;
}
}  // namespace

template <class V>
void MAreasGraphT<V>::Paint(MGraphEditor& editor, MDrawer& drawer) {
  MLockerT<1> locker(m_Lock);
  const int count = m_Areas.GetCount();
  if (count == 0) return;
  MClipRect clip(drawer, MRectT<int>(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom),
                 true);
  if (clip.IsEmpty()) return;
  MFont* font = drawer.GetFont(MStdFont::Small);
  const MColor shape = drawer.GetColor(MStdColor::Shape);
  // Turns an opacity into 0 to 255: 0.5 gives 127, anything above 1 gives 255, and negative values
  // and NaN give 0.
  auto factor = [](double alpha) {
    const double scaled = alpha * 255;
    return scaled > 0 ? (scaled < 255 ? static_cast<int>(scaled) : 255) : 0;
  };
  const int f = factor(m_Alpha), o = factor(m_BorderAlpha);
  double h = drawer.ConvertStandardY(m_RowHeight);

  int top = 0, end = 0;
  if (m_InvertRows || m_MaximizeRows) {
    bool any = false;
    for (int i = 0; i < count; ++i) {
      Item& item = *m_Areas[i];
      if (!item.GetCheck()) continue;
      // The first checked item seeds both bounds, since starting from 0 would be wrong when all
      // rows lie above or below it.
      top = any ? std::min(top, item.row) : item.row;
      end = any ? std::max(end, item.row + item.height) : item.row + item.height;
      any = true;
    }
    if (!any) return;
  }
  if (m_MaximizeRows) {
    // Checked rows of no height in all would stretch one row to infinity.
    if (end == top) return;
    // Pixels per row so that the checked rows fill the field: 300 pixels over rows 2 to 8 give 50.
    // This replaces the stored row height.
    h = static_cast<double>(editor.m_FieldBottom - editor.m_FieldTop) / (end - top);
  }
  int base = editor.m_FieldBottom;
  // Rows normally grow upwards from the bottom edge; a negative height makes them grow down from
  // the top. Row 1 with height 2 at 20 pixels gives -60 and -20, so the box runs from 20 to 60
  // below the top edge.
  if (m_FromTop) base = editor.m_FieldTop, h = -h;

  const double minX = editor.GetZoomMinX(), maxX = editor.GetZoomMaxX();
  // Written as a negation so that NaN bounds are rejected along with an empty or reversed zoom
  // range, before the division by the range.
  if (!(maxX - minX > 0)) return;
  const double pixels = static_cast<double>(editor.m_FieldRight) - editor.m_FieldLeft;
  for (int i = 0; i < count; ++i) {
    Item& item = *m_Areas[i];
    if (!item.GetCheck()) continue;
    int row = item.row;
    // Mirrors the item within the checked rows. With rows 2 to 8, an item at row 2 of height 1
    // moves to 8 + 2 - 1 - 2 = 7, the topmost row.
    if (m_InvertRows) row = end + top - item.height - item.row;
    // Moves the lowest checked row to the base edge; without it, rows starting at 2 would leave a
    // gap there and run out at the other end.
    if (m_MaximizeRows) row -= top;
    const double x1 = editor.m_FieldLeft + (item.minimum.ValueToRatio(item.minimum.GetValue()) - minX) * pixels / (maxX - minX);
    const double x2 = editor.m_FieldLeft + (item.maximum.ValueToRatio(item.maximum.GetValue()) - minX) * pixels / (maxX - minX);
    if (!std::isfinite(x1) || !std::isfinite(x2) || std::fabs(x1) >= 2147483647.0 || std::fabs(x2) >= 2147483647.0) continue;
    // The two ends may be stored in either order, so the box is sorted here.
    const int left = static_cast<int>(std::min(x1, x2)), right = static_cast<int>(std::max(x1, x2));
    int a, b;
    if (!Rounded((row + item.height) * h, a) || !Rounded(row * h, b)) continue;
    const MRectT<int> box(left, base - std::max(a, b), right, base - std::min(a, b));

    // The product reaches at most 255 * 256 = 65280, so 32768 marks about half opacity. An alpha
    // of 0.5 with an opaque colour gives 127 * 256 = 32512, just below it, and so keeps the
    // standard shape colour.
    const int fill = f * (item.color.a + 1);
    MColor colour = item.color;
    colour.a = static_cast<uint8_t>(fill / 256);
    drawer.FillRectangle(box, colour, MColorOp::AlphaBlend);
    MColor outline;
    uint8_t textAlpha;
    if (fill >= 32768) {
      // On a strong fill the outline and text need contrast with the area's own colour: white on
      // dark areas, black on light ones.
      const uint8_t level = LumaOf(item.color) < 128 ? 255 : 0;
      outline = MColor(level, level, level, static_cast<uint8_t>((f + 1) * o / 256));
      textAlpha = static_cast<uint8_t>(f);
    } else {
      outline = shape;
      outline.a = static_cast<uint8_t>((shape.a + 1) * o / 256);
      textAlpha = shape.a;
    }
    drawer.Rectangle(box, outline, MColorOp::AlphaBlend);
    if (!font) continue;
    MColor text = outline;
    text.a = textAlpha;
    int space = -1;
    for (int k = 0; k < item.name.GetLength() && space < 0; ++k)
      if (item.name[k] == MChar(' ')) space = k;
    // The name is kept whole only if it has a space and its first word fits in the box. A
    // single-word name leaves space at -1 and takes the other branch.
    if (space >= 0 && font->GetTextWidth(item.name.GetSubString(0, space)) <= box.right - box.left - 1) {
      drawer.AlignedTextOut(*font, MRectT<int>(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1), item.name,
                            MSet<char>{0, 3}, text, MColorOp::AlphaBlend);
    } else {
      MStringT<60> lines = item.name;
      lines.ReplaceAll(MChar(' '), MChar('\n'));
      // The rectangle is widened equally on both sides, so its centre stays on the box while long
      // words may run past it; the clip still ends them at the field.
      drawer.AlignedTextOut(*font, MRectT<int>(box.left - 999, box.top + 1, box.right + 999, box.bottom - 1), lines,
                            MSet<char>{0, 3}, text, MColorOp::AlphaBlend);
    }
  }
}

// The member templates are defined in this source file, so each value type in use needs such a
// line here, or linking fails.
template class MAreasGraphT<MValueFrequencyLog>;
