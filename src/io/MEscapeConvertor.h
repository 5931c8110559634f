#pragma once
// MEscapeConvertor: converts between plain text and text with the six entity references
// of XML: & amp, < lt, > gt, ' apos, " quot, line feed #10. The table is built once and
// shared; its order matters (decoding takes the first name that matches, encoding replaces
// "&" first so the ampersands of inserted references are not escaped again).
#include "kernel/MString.h"

// A table of 256 flags and replacement texts: the characters below 256 that are replaced
// and their replacements. Characters from 256 up are never replaced.
class MCharReplacer {
 public:
  unsigned char m_Flags[256] = {};
  MStringT<60> m_Replacements[256];

  // [any-thread] The text with every flagged character replaced, in one pass; the text
  // itself (shared) when nothing is flagged in it.
  MStringT<60> Replace(const MStringT<60>& text) const;
};

class MEscapeConvertor {
 public:
  struct Entity {
    MChar m_Character;
    const char* m_Name;       // "amp" ...
    const char* m_Reference;  // "&amp;" ...
  };

  // Over the shared table, without a replacer.
  MEscapeConvertor();
  // Frees the replacer.
  ~MEscapeConvertor();
  MEscapeConvertor(const MEscapeConvertor&) = delete;
  MEscapeConvertor& operator=(const MEscapeConvertor&) = delete;

  // Builds the replacer for bulk encoding.
  void InitializeEncoder();
  // [any-thread] The text with every special character replaced by its reference; through
  // the replacer when there is one, else by six replace-all passes. Both give the same text.
  MStringT<60> ConvertSpecialChars(MStringT<60> text) const;
  // [any-thread] The text with the references of the table replaced by their characters.
  // Names compare ignoring case; the character after a name is removed whatever it is (";"
  // in well-formed text); an "&" that starts no name stays. Decoded text is not scanned
  // again, so "&amp;lt;" gives "&lt;". Other numeric references stay as they are.
  MStringT<60> ConvertEscapeSequencies(MStringT<60> text) const;
  // [any-thread] ConvertSpecialChars through one convertor shared by every caller.
  static MStringT<60> ConvertToXML(MStringT<60> text);

  // The shared table of six entities, in table order.
  static const Entity* GetEntities();

  int m_Count;
  const Entity* m_Entities;   // borrowed: the shared table
  MCharReplacer* m_Replacer;  // owned; null until InitializeEncoder
};
