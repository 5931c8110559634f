/*
 * Builds a button keyboard whose panels depend on a filter's character mask, and turns key clicks
 * into events for a target edit. The constructor creates the layouts first, then fills them with
 * panels, rows and keys, and each key gets its code and its click handler as it is made. On a
 * click, OnPressCharacter or OnPressKey reads the code back from the clicked button and calls the
 * target's Event directly. Character keys send one event whose letter case depends on the text
 * before the cursor; special keys send a press and a release.
 */
#include "gui/widgets/MOnScreenKeyboard.h"

#include "gui/core/MKeyCodes.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MSpacer.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MEdit.h"
#include "kernel/MEvent.h"

namespace {

using E = MSystemEventParams;
using namespace MKeyCodes;

// The character classes of MCharFilter::GetCharacterMask the panels stand for, and the mask
// of a keyboard without a filter.
constexpr unsigned char kLetters = 1, kDigits = 2, kLetterLike = 8, kNoFilterMask = 0x17;
// The mouse-button bits of MSystemEventParams::m_KeyState.
constexpr uint8_t kMouseButtons = 0x07;
// Key captions: one line, centred vertically.
const MSet<char> kKeyCaption{3, 4};
// Without the letters the number panel alone would be too narrow to hit (standard units).
constexpr int kNumbersAloneWidth = 150;
// The gap between two panels (standard units).
constexpr int kPanelGap = 8;

// The code a key keeps in its tag slot; owned by the slot.
struct KeyCode : MTaggedObject {
  // The type doubles as a check: GetKeyCode casts the tag to KeyCode, so a tag of another type
  // does not pass for a key.
  explicit KeyCode(int code) : m_Code(code) {}
  int m_Code;
};

void SetKeyCode(MControl& key, int code) { key.m_Tags.Set(MKeyboardControl::kKeyTag, new KeyCode(code), true); }

// The Enter symbol, 8-bit coverage: a hook down the right side and an arrow head pointing
// left at the bottom.
void DrawEnterIcon(MAlphaMask& mask) {
  // The tip is at (2, 6). The head adds (3, 5), (3, 7), (4, 4) and (4, 8), so row 8 is the last
  // one used and a height of 9 is the least that fits.
  constexpr int kWidth = 13, kHeight = 9;
  mask.Create({kWidth, kHeight});
  for (int y = 0; y <= 6; ++y) mask.At(kWidth - 2, y) = 255;
  for (int x = 2; x < kWidth - 1; ++x) mask.At(x, 6) = 255;
  for (int d = 1; d <= 2; ++d) mask.At(2 + d, 6 - d) = 255, mask.At(2 + d, 6 + d) = 255;
}

// The Backspace symbol: an arrow pointing left.
void DrawBackspaceIcon(MAlphaMask& mask) {
  // The shaft is row 3 and the head spreads to (3, 0) and (3, 6), which fills the height of 7
  // exactly.
  constexpr int kWidth = 12, kHeight = 7;
  mask.Create({kWidth, kHeight});
  for (int x = 0; x < kWidth; ++x) mask.At(x, 3) = 255;
  for (int d = 1; d <= 3; ++d) mask.At(d, 3 - d) = 255, mask.At(d, 3 + d) = 255;
}

// The keyboard and its containers never take the focus: it stays in the field the keys
// type into, and Tab goes on to the controls after the keyboard.
void KeepFocusAway(MControl& control) { control.SetControlFlag(MControlFlag::kTabStop, false); }

// A panel of keys: a container stretching by ratioX whose rows stack vertically.
MContainer& AddPanel(MKeyboardControl& keyboard, MLayout& keys, const char* name, int ratioX) {
  auto* panel = new MContainer(keyboard, MStringT<60>(name));
  KeepFocusAway(*panel);
  panel->m_LayoutRatio.x = ratioX;
  // This is the layout LastLayout(panel) returns later, so rows and special keys added to the
  // panel stack in it. Another layout created on the panel afterwards would take its place.
  new MLayoutVertical(*panel);
  keys.Add(*panel);
  return *panel;
}

void AddGap(MKeyboardControl& keyboard, MLayout& keys) {
  auto* spacer = new MSpacer(keyboard, MStringT<60>());
  spacer->m_MinimalClientSize = MVector2DT<int>(kPanelGap, kPanelGap);
  // With a zero ratio the gap keeps its minimal size while the panels share the spare room.
  spacer->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  keys.Add(*spacer);
}

// The control must already have a layout, because an empty list would be indexed with -1.
MLayout& LastLayout(MControl& control) {
  const MList<MLayout>& layouts = control.GetLayouts();
  return *layouts[layouts.GetCount() - 1];
}

// OnPressCharacter's test for being inside a sentence. Just the ASCII ranges count, so an accented
// letter gives false and is passed over like a space.
bool IsAsciiLetterOrDigit(MChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Tests a child before searching below it, so a match higher up in a branch wins. A button without
// a key code reads as -1, so code should not be negative.
MButton* FindKeyIn(const MControl& control, int code) {
  for (int i = 0; i < control.GetChildCount(); ++i) {
    MControl* child = control.GetChild(i);
    auto* button = dynamic_cast<MButton*>(child);
    if (button && MKeyboardControl::GetKeyCode(*button) == code) return button;
    if (MButton* found = FindKeyIn(*child, code)) return found;
  }
  return nullptr;
}

}  // namespace

MKeyboardControl::MKeyboardControl(MControl& parent, const MStringT<60>& name, const MCharFilter::Interface* filter,
                                   char multiLine)
    : MControl(parent, name) {
  m_ControlType = MControlType::Empty;
  KeepFocusAway(*this);
  MLayout* keys = nullptr;
  if (!multiLine) {
    // The layouts claim room in the order they are created: the field at the top, the buttons at
    // the bottom, and the keys take what remains.
    m_EditLayout = new MLayoutTop(*this);
    m_ButtonLayout = new MLayoutBottom(*this);
    keys = new MLayoutHorizontal(*this);
  } else {
    m_ButtonLayout = new MLayoutBottom(*this);
    keys = new MLayoutBottom(*this);
    // Last, so that the field takes the room above the keys.
    m_EditLayout = new MLayoutHorizontal(*this);
  }
  // The icons are drawn before the special keys are built, since the contents of those keys are
  // made from them.
  DrawEnterIcon(m_EnterIcon);
  DrawBackspaceIcon(m_BackspaceIcon);
  m_AutoCapitals = true;

  // The mask alone decides the panels. The value 0x17 contains 1 and 2, so a keyboard without a
  // filter gets letters and digits; a mask of 2 gives digits alone, and a mask of 0 leaves just
  // the special keys.
  const unsigned char mask = filter ? filter->GetCharacterMask() : kNoFilterMask;
  const bool letters = (mask & (kLetters | kLetterLike)) != 0;
  if (letters) {
    MContainer& panel = AddPanel(*this, *keys, "Letters", 10);
    // The keys are created with capitals; OnPressCharacter lowers them when needed. The growing
    // indents shift each row against the one above, as on a typewriter.
    CreateButtonLine(panel, MStringT<60>("QWERTYUIOP"), filter, 0, 0);
    CreateButtonLine(panel, MStringT<60>("ASDFGHJKL"), filter, 10, 10);
    CreateButtonLine(panel, MStringT<60>("ZXCVBNM"), filter, 20, 30);
    auto* bar = new MContainer(panel, MStringT<60>("SpacebarContainer"));
    KeepFocusAway(*bar);
    new MLayoutOccupyBorder(*bar, 30, 0, 40, 0);
    auto* space = new MButton(*bar, MStringT<60>("Spacebar"), MContent());
    KeepFocusAway(*space);
    SetKeyCode(*space, kKeySpace);
    // The space bar types a character, so it uses the character handler, with kKeySpace serving as
    // the character itself.
    space->m_OnClick.Add(this, &MKeyboardControl::OnPressCharacter);
    if (filter && !filter->IsGoodCharacter(MChar(kKeySpace))) space->SetEnabled(0);
    bar->SetClientLayout(space);
    LastLayout(panel).Add(*bar);
    // This gap belongs to the letters, so a keyboard without them does not start with an empty
    // strip before the numbers.
    AddGap(*this, *keys);
  }
  if (mask & kDigits) {
    MContainer& panel = AddPanel(*this, *keys, "Numbers", 3);
    for (const char* row : {"789", "456", "123", ".0-"}) CreateButtonLine(panel, MStringT<60>(row), filter, 0, 0);
    if (!letters) panel.m_MinimalClientSize.x = kNumbersAloneWidth;
  }
  AddGap(*this, *keys);

  // A ratio of 0 keeps this panel out of the sharing of spare width, which letters and numbers
  // divide 10 to 3.
  MContainer& special = AddPanel(*this, *keys, "SpecKeys2", 0);
  AddSpecialKey(special, "BackSpace", MContent(m_BackspaceIcon, MStdColor::Shape), kKeyBackspace);
  AddSpecialKey(special, "Delete", MContent(MStringT<60>("Del"), kKeyCaption), kKeyDelete);
  if (multiLine) {
    AddSpecialKey(special, "Tab", MContent(MStringT<60>("Tab"), kKeyCaption), kKeyTab);
    AddSpecialKey(special, "Enter", MContent(MStringT<60>("Enter"), m_EnterIcon, MStdColor::Shape, MSide::Left),
                  kKeyEnter);
  }
}

// Unlike the character keys, these keys go to OnPressKey and are added straight to the panel's
// vertical layout, so they stand one below the other in the order of the calls.
MButton& MKeyboardControl::AddSpecialKey(MControl& panel, const char* name, const MContent& content, int keyCode) {
  auto* key = new MButton(panel, MStringT<60>(name), content);
  KeepFocusAway(*key);
  SetKeyCode(*key, keyCode);
  key->m_OnClick.Add(this, &MKeyboardControl::OnPressKey);
  LastLayout(panel).Add(*key);
  return *key;
}

void MKeyboardControl::CreateButtonLine(MControl& panel, const MStringT<60>& keys, const MCharFilter::Interface* filter,
                                        int leftIndent, int rightIndent) {
  auto* line = new MContainer(panel, MStringT<60>("ButtonLine"));
  line->m_ControlType = MControlType::Empty;
  KeepFocusAway(*line);
  // The line joins the panel's layout before it gets layouts of its own: the border layout makes
  // the indents, and the horizontal one places the keys.
  LastLayout(panel).Add(*line);
  new MLayoutOccupyBorder(*line, leftIndent, 0, rightIndent, 0);
  auto* row = new MLayoutHorizontal(*line);
  for (int i = 0; i < keys.GetLength(); ++i) {
    const MChar c = keys[i];
    MStringT<60> caption;
    caption.AppendCharacters(c, 1);
    auto* key = new MButton(*line, MStringT<60>(), MContent(caption, kKeyCaption));
    key->SetFont(MStdFont::Large2);
    KeepFocusAway(*key);
    SetKeyCode(*key, c);
    key->m_OnClick.Add(this, &MKeyboardControl::OnPressCharacter);
    // The filter is asked about the character on the key, a capital for letters, not about the
    // lower-case form a click may send.
    if (filter && !filter->IsGoodCharacter(c)) key->SetEnabled(0);
    row->Add(*key);
  }
}

int MKeyboardControl::GetKeyCode(const MControl& key) {
  // An empty slot and a tag of another type both end as null here and give -1, which the click
  // handlers treat as no key.
  const auto* code = dynamic_cast<const KeyCode*>(key.m_Tags.Get(kKeyTag));
  return code ? code->m_Code : -1;
}

// Letter keys carry capitals, so search for 'Q' rather than 'q', whatever case a click would send.
MButton* MKeyboardControl::FindKey(MChar c) const { return FindKeyIn(*this, c); }

void MKeyboardControl::OnPressCharacter(MOnClickParams& params) {
  MControl* key = params.GetControl();
  if (!key || !m_TargetEdit) return;
  const int code = GetKeyCode(*key);
  if (code < 0) return;
  MChar c = MChar(static_cast<unsigned short>(code));
  if (m_AutoCapitals) {
    MEdit& edit = *m_TargetEdit;
    // The index of the character left of the cursor. It is -1 at the start of the text, so the
    // loop below does not run and the capital stays.
    int from = edit.GetTextCursorPos() - 1;
    if (edit.HasSelection()) {
      int first = 0, last = 0;
      edit.GetSelection(first, last);
      // With a selection the search begins before its first character, so the selected text has no
      // influence on the case.
      from = first - 1;
    }
    const MStringT<60>& text = edit.GetText();
    // Walks left until a character decides. After "Hi. " the space is skipped and '.' keeps the
    // capital; after "Hi " the 'i' makes it lower case. A start beyond the text is pulled back to
    // its last character.
    for (int i = from < text.GetLength() ? from : text.GetLength() - 1; i >= 0; --i) {
      const MChar before = text[i];
      if (IsAsciiLetterOrDigit(before)) {
        c = c.GetLowerCase();
        break;
      }
      if (before == '.' || before == '!' || before == '?') break;
    }
  }
  MSystemEventParams event;
  event.m_Control = m_TargetEdit;
  event.m_Kind = E::kCharacter;
  event.m_Character = c.m_Code;
  if (MControl* window = m_TargetEdit->GetWindow()) {
    const MVector2DT<int> at = window->GetLocalCursorPos();
    event.m_X = at.x;
    event.m_Y = at.y;
  }
  // Masking keeps the mouse-button bits and drops all others, so 0x09 becomes 0x01 and a modifier
  // held on a real keyboard does not reach the edit through this state.
  event.m_KeyState = static_cast<uint8_t>(m_TargetEdit->GetButtons() & kMouseButtons);
  m_TargetEdit->Event(event);
}

void MKeyboardControl::OnPressKey(MOnClickParams& params) {
  MControl* key = params.GetControl();
  if (!key || !m_TargetEdit) return;
  const int code = GetKeyCode(*key);
  if (code < 0) return;
  MSystemEventParams event;
  event.m_Control = m_TargetEdit;
  event.m_KeyCode = static_cast<decltype(event.m_KeyCode)>(code);
  event.m_KeyState = static_cast<uint8_t>(m_TargetEdit->GetButtons() & kMouseButtons);
  // Must follow the assignment above, which would otherwise overwrite the added bit.
  if (code == kKeyTab) event.m_KeyState |= E::kCommandKey;
  event.m_Kind = E::kKeyDown;
  m_TargetEdit->Event(event);
  // The release reuses the event of the press, so both carry the same code and state.
  event.m_Kind = E::kKeyUp;
  m_TargetEdit->Event(event);
}
