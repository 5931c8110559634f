#pragma once
// MContent: what a control shows for one value or one menu entry: a text and a set of
// presentation options. Values hand one out for their current value, for a ratio and for
// each available value; menus and value controls draw it.
#include "kernel/MSet.h"
#include "kernel/MString.h"

class MContent {
 public:
  // The options values pass for their texts.
  static constexpr MSet<char> kValueOptions{3, 4};

  MContent() = default;
  MContent(const MStringT<60>& text, MSet<char> options) : m_Text(text), m_Options(options) {}
  // With one of the standard icons (by number) in front of the text.
  MContent(const MStringT<60>& text, MSet<char> options, int icon) : m_Text(text), m_Options(options), m_Icon(icon) {}

  const MStringT<60>& GetText() const { return m_Text; }
  MSet<char> GetOptions() const { return m_Options; }
  // The standard icon's number; -1: none.
  int GetIcon() const { return m_Icon; }

 private:
  MStringT<60> m_Text;
  MSet<char> m_Options;
  int m_Icon = -1;
};
