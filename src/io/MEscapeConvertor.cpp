/*
 * Escaping and unescaping share one static table of entities, so the two directions cannot drift
 * apart. Encoding takes one of two routes: a lookup table filled by InitializeEncoder, which
 * handles the text in a single pass, or one replace-all per entity when that call was not made.
 * Decoding needs no setup and scans the table at each ampersand. InitializeEncoder changes the
 * object, so it must finish before other threads convert through it.
 */
#include "io/MEscapeConvertor.h"

#include <cstring>

#include "kernel/MStringFormatter.h"

const MEscapeConvertor::Entity* MEscapeConvertor::GetEntities() {
  static const Entity entities[6] = {{MChar('&'), "amp", "&amp;"},   {MChar('<'), "lt", "&lt;"},
                                     {MChar('>'), "gt", "&gt;"},     {MChar('\''), "apos", "&apos;"},
                                     {MChar('"'), "quot", "&quot;"}, {MChar('\n'), "#10", "&#10;"}};
  return entities;
}

MEscapeConvertor::MEscapeConvertor() : m_Count(6), m_Entities(GetEntities()), m_Replacer(nullptr) {}

MEscapeConvertor::~MEscapeConvertor() { delete m_Replacer; }

void MEscapeConvertor::InitializeEncoder() {
  delete m_Replacer;
  // Cleared before the allocation so that, if new throws, the destructor does not delete the old
  // replacer a second time.
  m_Replacer = nullptr;
  m_Replacer = new MCharReplacer();
  for (int i = 0; i < m_Count; ++i) {
    // The character is the array index, so every entity in the table must stay below 256.
    m_Replacer->m_Flags[m_Entities[i].m_Character] = 1;
    m_Replacer->m_Replacements[m_Entities[i].m_Character] = m_Entities[i].m_Reference;
  }
}

MStringT<60> MCharReplacer::Replace(const MStringT<60>& text) const {
  MTextView view = text.GetView();
  int first = 0;
  while (first < view.m_Length && (view[first] >= 256 || !m_Flags[view[first]])) ++first;
  if (first == view.m_Length) return text;
  MStringT<60> result;
  {
    MStringBuilder builder(&result);
    for (int i = 0; i < view.m_Length; ++i) {
      MChar c = view[i];
      // The range test must come first, since it keeps larger characters from indexing past the
      // 256 flags.
      if (c < 256 && m_Flags[c]) {
        const MStringT<60>& replacement = m_Replacements[c];
        for (int k = 0; k < replacement.GetLength(); ++k) builder.Append(replacement[k]);
      } else {
        builder.Append(c);
      }
    }
  }
  return result;
}

MStringT<60> MEscapeConvertor::ConvertSpecialChars(MStringT<60> text) const {
  if (m_Replacer) return m_Replacer->Replace(text);
  // References inserted by later passes contain an ampersand, whose pass is already over, and no
  // character that a still later pass seeks.
  for (int i = 0; i < m_Count; ++i) text.ReplaceAllT(m_Entities[i].m_Character, MStringT<60>(m_Entities[i].m_Reference));
  return text;
}

MStringT<60> MEscapeConvertor::ConvertEscapeSequencies(MStringT<60> text) const {
  MTextView view = text.GetView();
  int length = view.m_Length;
  int first = 0;
  while (first < length && view[first] != '&') ++first;
  if (first == length) return text;
  MStringT<60> result;
  {
    MStringBuilder builder(&result);
    for (int i = 0; i < length;) {
      MChar c = view[i];
      if (c != '&') {
        builder.Append(c);
        ++i;
        continue;
      }
      const Entity* found = nullptr;
      int nameLength = 0;
      for (int e = 0; e < m_Count && !found; ++e) {
        const char* name = m_Entities[e].m_Name;
        int n = static_cast<int>(std::strlen(name));
        // Keeps the comparison inside the text: "&am" has length 3, but "amp" at i = 0 needs 4, so
        // it is skipped.
        if (i + 1 + n > length) continue;
        int k = 0;
        while (k < n && MStringFoldCode(MStringCompareCode(view[i + 1 + k])) ==
                            MStringFoldCode(MStringCompareCode(name[k])))
          ++k;
        if (k == n) {
          found = &m_Entities[e];
          nameLength = n;
        }
      }
      if (!found) {
        builder.Append(c);
        ++i;
        continue;
      }
      builder.Append(found->m_Character);
      // For "&lt;x" at i = 0 this gives 1 + 2 + 1 = 4, the index of "x".
      i += 1 + nameLength + 1;  // the character after the name goes too (";")
      // A text ending in "&lt" has no character after the name, so the step would land one past
      // the end.
      if (i > length) i = length;
    }
  }
  return result;
}

MStringT<60> MEscapeConvertor::ConvertToXML(MStringT<60> text) {
  // InitializeEncoder is not called on this convertor, so it takes the replace-all route and stays
  // unchanged while threads share it.
  static const MEscapeConvertor convertor;
  return convertor.ConvertSpecialChars(text);
}
