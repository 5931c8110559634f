/*
 * Reads the skin's description of an order control and paints its items. Loading first decides
 * between two modes: when "image" yields a picture, each item shows a band of it, otherwise items
 * are texts on coloured backgrounds and the font block comes into use. Unless items already exist,
 * either mode fills m_Items, sizes the order to it and then reads the order from the value.
 * PaintBackground brings the font to the current scale, and PaintItem relies on that when it
 * writes an item's text.
 */
#include "editor/MCustomOrderEditor.h"

#include <algorithm>

#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringList.h"
#include "kernel/MStringScanner.h"

namespace {

using MCustomElementReading::Key;
using MCustomElementReading::ReadInt;

using Text = MStringT<60>;
using Rect = MRectT<int>;

// The pieces of text between ";"; an empty text gives none.
void SplitAtSemicolons(const Text& text, MStringList& parts) {
  if (text.IsEmpty()) return;
  for (int start = 0;;) {
    const int semicolon = text.SearchCST(Text(";"), start);
    // Neighbouring semicolons and one at the end give empty pieces, which count as items: "a;b;"
    // yields "a", "b" and "".
    parts.Add(text.GetSubString(start, (semicolon < 0 ? text.GetLength() : semicolon) - start));
    if (semicolon < 0) return;
    start = semicolon + 1;
  }
}

[[noreturn]] void Fail(const char* message) { throw MException(Text(), Text(message), 0); }

// A switched-off item keeps this share (of 256, plus a little) of its alphas.
int Faded(int alpha) { return (alpha * 80 + 80) >> 8; }

}  // namespace

MCustomOrderEditor::MCustomOrderEditor(MControl& parent, const MStringT<60>& name, MValue* value)
    : MSequoll12Editor(parent, name, value) {
  m_ControlType = MControlType::NoBackground;
}

MCustomOrderEditor::~MCustomOrderEditor() {
  m_ImageDisabled.Clear();
  m_Image.Clear();
}

void MCustomOrderEditor::LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository) {
  const Text vertical = item.GetAttribute(Key("vertical"), Text());
  // Only the first character counts: "0" and "01" switch the flag off, "1" and "yes" switch it on.
  // The other bits of m_OrderFlags are left as they were.
  const bool isVertical = !vertical.IsEmpty() && vertical[0] != '0';
  m_OrderFlags = static_cast<uint8_t>(isVertical ? m_OrderFlags | kVertical : m_OrderFlags & ~kVertical);
  m_Size = MParseIntPair(item.GetExistingAttribute(Key("size")).GetString());
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(item));
  m_BackgroundAlpha = static_cast<uint8_t>(ReadInt(item, "bgalpha", 160));
  m_SelectedBackgroundAlpha = static_cast<uint8_t>(ReadInt(item, "bgalphaselected", 160));
  const MColorizationSettings neutral;
  const Text none;
  m_Image.Clear();
  m_Image.LoadGlobal(item.GetAttribute(Key("image"), none), repository, neutral, none);
  m_ImageDisabled.Clear();
  m_ImageDisabled.LoadGlobal(item.GetAttribute(Key("imagedisabled"), none), repository, neutral, none);
  // The loaded set decides the mode, not the attribute, so an "image" that loads nothing falls
  // back to text items.
  const bool picture = m_Image.GetCount() > 0;
  if (!picture) {
    m_FontBlock.LoadFontDefinition(item);
    m_Round = ReadInt(item, "round", 0);
  } else {
    m_Gap = 0;
  }
  if (m_Items.GetCount() > 0) return;

  if (picture) {
    const int count = item.GetExistingAttribute(Key("count")).GetInt32();
    // The order has twelve places.
    if (count > MSequoll12::kMaxCount) Fail("Unusable number of items for order control.");
    for (int i = 0; i < count; ++i) {
      Text number;
      number.InitializeInt(i, 10, 0, MChar(' '));
      AddItem(MContent(number, MSet<char>{3, 4}), MColor(0, 0, 0, 0));
    }
  } else {
    Text text = item.GetAttribute(Key("items"), Text());
    if (ReadInt(item, "spaceisnewline", 0) != 0) text.ReplaceAll(MChar(' '), MChar('\n'));
    text.ReplaceAll(MChar('^'), MChar('\n'));
    MStringList texts;
    SplitAtSemicolons(text, texts);
    if (texts.GetCount() < 2 || texts.GetCount() > MSequoll12::kMaxCount)
      Fail("Unusable number of items for order control.");
    MStringList colours;
    SplitAtSemicolons(item.GetAttribute(Key("itemcolors"), Text()), colours);
    // One colour per text is needed because colours[i] is read for every item below; none at all
    // selects the generated hues.
    if (colours.GetCount() != 0 && colours.GetCount() != texts.GetCount())
      Fail("Incorrect number of item colors for order control.");
    for (int i = 0; i < texts.GetCount(); ++i) {
      MColor colour;
      if (colours.GetCount() == 0) {
        // Hues step back by 47 and wrap within a byte: items 0, 1 and 5 get 255, 208 and 20, and
        // item 6 gets 229.
        colour.SetHSV(static_cast<unsigned char>((255 - 47 * i) & 255), 128, 128);
        colour.a = 255;
      } else {
        colour.ParseString(colours[i]);
      }
      AddItem(MContent(texts[i], MSet<char>{3, 4}), colour);
    }
  }
  GetOrder().SetCount(m_Items.GetCount());
  GetDataFromValue();
}

bool MCustomOrderEditor::PaintBackground(MDrawer& drawer) {
  (void)drawer;
  if (m_Image.GetCount() == 0) m_FontBlock.UpdateFont(MVector2DT<double>(m_Scale[0], m_Scale[1]));
  return true;
}

void MCustomOrderEditor::PaintItem(MDrawer& drawer, int position, int item, MRectT<int> rect, char selected) {
  if (item < 0 || item >= m_Items.GetCount()) return;
  const Item& shown = *m_Items[item];
  // Enabling belongs to the position in the order, while text, colour and band belong to the item.
  const bool on = IsItemEnabled(position);

  if (m_Image.GetCount() > 0) {
    MBitmapSet* set = &m_Image;
    int alpha = 255;
    if (!IsEnabled() || !on) {
      if (m_ImageDisabled.GetCount() > 0) set = &m_ImageDisabled;
      else alpha = m_DisabledAlpha;
    }
    // The normal set's last picture is the reference for the width, for the disabled set too: 200
    // wide at scale 0.5 asks for a variant of 100.
    const int widest = m_Image.GetMember(m_Image.GetCount() - 1)->m_Bitmap.m_Width;
    MBitmap* bitmap = set->GetBitmap(MSkinRound(widest * m_Scale[0]), 1);
    if (!bitmap || bitmap->m_Width < 1) return;
    const int bands = std::max(1, m_Items.GetCount());
    // Whole pixels only: a picture 130 high with 4 items gives bands of 32, item 2 taking rows 64
    // to 95, and the last two rows are not shown.
    const int band = bitmap->m_Height / bands;
    if (band < 1) return;
    drawer.StretchBlt(rect, *bitmap, Rect(0, item * band, bitmap->m_Width - 1, (item + 1) * band - 1),
                      static_cast<unsigned char>(alpha), MColorOp::AlphaBlend);
    return;
  }

  const int a = on ? shown.m_Color.a : Faded(shown.m_Color.a);
  const int background = selected ? m_SelectedBackgroundAlpha : m_BackgroundAlpha;
  MColor fill = shown.m_Color;
  // Adding 1 lets a full alpha pass the background alpha unchanged: 255 with 160 gives 160, and a
  // switched-off item, faded to 80, gives 50.
  fill.a = static_cast<uint8_t>(((a + 1) * background) >> 8);
  drawer.FillRoundRectangle(rect, m_Round, fill, MColorOp::AlphaBlend);

  MColor colour = m_FontBlock.m_Color;
  if (!on) colour.a = static_cast<uint8_t>(Faded(colour.a));
  const int dx = MSkinRound(m_FontBlock.m_TextShift.x * m_Scale[0]);
  const int dy = MSkinRound(m_FontBlock.m_TextShift.y * m_Scale[1]);
  drawer.AlignedTextOut(m_FontBlock.m_Font, rect + MVector2DT<int>(dx, dy),
                        m_FontBlock.ProcessText(shown.m_Content.GetText()), m_FontBlock.m_Alignment, colour,
                        MColorOp::AlphaBlend);
}
