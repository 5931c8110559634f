#include "gui/MEdit.h"

#include <algorithm>

namespace {
constexpr int32_t kBackspaceKey = 8;
constexpr int32_t kEnterKey = 13;
constexpr MChar kNewLine = 10;
}  // namespace

MEdit::MEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& text, char onScreenKeyboard)
    : MControl(parent, name), m_Text(text) {
  (void)onScreenKeyboard;
}

void MEdit::GetSelection(int& start, int& end) const {
  const int length = m_Text.GetLength();
  start = std::clamp(std::min(m_SelectionStart, m_SelectionEnd), 0, length);
  end = std::clamp(std::max(m_SelectionStart, m_SelectionEnd), 0, length);
}

MStringT<60> MEdit::GetDisplayText() const {
  if (m_ShowChar == 0) return m_Text;
  MStringT<60> shown;
  shown.AppendCharacters(m_ShowChar, m_Text.GetLength());
  return shown;
}

bool MEdit::TypeCharacter(MChar c) {
  if (m_ReadOnly || !m_Filter->IsGoodCharacter(c)) return false;
  int start = 0, end = 0;
  GetSelection(start, end);
  MStringT<60> text = m_Text;
  MStringT<60> typed;
  typed.AppendCharacters(c, 1);
  text.Replace(start, end - start, typed);
  m_SelectionStart = m_SelectionEnd = start + 1;
  EnterText(text);
  return true;
}

bool MEdit::DeleteBackwards() {
  if (m_ReadOnly) return false;
  int start = 0, end = 0;
  GetSelection(start, end);
  if (start == end) {
    if (start == 0) return false;
    --start;
  }
  MStringT<60> text = m_Text;
  text.Delete(start, end - start);
  m_SelectionStart = m_SelectionEnd = start;
  EnterText(text);
  return true;
}

MVirtualKeyboard* MEdit::CreateVirtualKeyboard(MControl& parent) { return new MVirtualKeyboard(parent, *this); }

int MEdit::Event(const MSystemEventParams& params) {
  if (!m_ReadOnly) {
    if (params.m_Kind == MSystemEventParams::kCharacter && params.m_Character >= 32) {
      TypeCharacter(MChar(params.m_Character));
      return 1;  // a refused character is swallowed, not handed on
    }
    if (params.m_Kind == MSystemEventParams::kKeyDown && params.m_KeyCode == kBackspaceKey) {
      DeleteBackwards();
      return 1;
    }
    if (params.m_Kind == MSystemEventParams::kKeyDown && params.m_KeyCode == kEnterKey && !IsMultiLine())
      m_OnEnter.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0});
  }
  return MControl::Event(params);
}

int MEditMultiLine::Event(const MSystemEventParams& params) {
  if (!IsReadOnly() && params.m_Kind == MSystemEventParams::kCharacter && params.m_Character == kEnterKey) {
    // A new line is typed whatever the filter says of control characters.
    int start = 0, end = 0;
    GetSelection(start, end);
    MStringT<60> text = GetText();
    MStringT<60> line;
    line.AppendCharacters(kNewLine, 1);
    text.Replace(start, end - start, line);
    SetSelection(start + 1, start + 1);
    EnterText(text);
    return 1;
  }
  return MEdit::Event(params);
}

MVirtualKeyboard::MVirtualKeyboard(MControl& parent, MEdit& field)
    : MControl(parent, MStringT<60>("Keyboard")), m_Field(field) {
  m_ControlType = MControlType::Empty;
  m_Flags.Set(MControlFlag::kTabStop, false);
}

bool MVirtualKeyboard::Press(MChar c) { return HasKey(c) && m_Field.TypeCharacter(c); }
