#pragma once
// The lenient, line-oriented markup reader under the XML text loader and the styled-text
// markup: MWordParser hands out words, special characters and runs of text from decoded
// lines; MMLParser runs the markup loop (declarations, comments, CDATA, opening, closing
// and self-closing tags, text) and reports tags and text through two virtual operations.
//
// Outside text: every malformed input ends in MException (the format errors with code 256
// and the prefix "Invalid file contents. "); nothing is read outside the current line and
// every step consumes input, so no input makes the loop spin.
#include "io/MXmlItem.h"
#include "kernel/MChainList.h"
#include "kernel/MString.h"

class MStreamReader;
namespace MEncoding {
class Codec;
}

// The attributes collected for one tag; owns them until a tag handler takes them.
class MAttributeList {
 public:
  MAttributeList() = default;
  ~MAttributeList() { Clear(); }
  MAttributeList(const MAttributeList&) = delete;
  MAttributeList& operator=(const MAttributeList&) = delete;
  void Append(MAttribute* attribute) { m_Chain.Append(attribute); }
  // Deletes what is left.
  void Clear();
  // Moves every attribute, in order, to the end of the item's attributes.
  void MoveTo(MXmlItem& item);
  MAttribute* GetHead() const { return m_Chain.GetHead(); }
  int GetCount() const { return m_Chain.GetCount(); }

 private:
  MChainListT<MAttribute, 0> m_Chain;
};

class MWordParser {
 public:
  // Character classes of the codes below 256; codes from 256 up are word characters.
  enum : unsigned char { kWord = 0, kSeparator = 1, kSpecial = 2 };

  // Over a reader (borrowed) decoding with codec, or, with a null reader, over the one
  // line given.
  MWordParser(MStreamReader* reader, MEncoding::Codec* codec, const MStringT<60>& line = MStringT<60>());

  // The next word, a one-character string holding a special character (not consumed), or
  // the empty string at the end of the input.
  MStringT<60> Read();
  // The next special character, consumed, or 0 (nothing consumed).
  MChar ReadSpecChar();
  // The text up to c (c consumed), every run of characters below 33 (line ends included)
  // folded to one space; at the end of the input the text so far.
  MStringT<60> ReadToCharacterNoException(MChar c);
  // The text up to c (c consumed) as written; a line fetched on the way contributes a line
  // feed. At the end of the input the text so far.
  MStringT<60> ReadVerbatimToCharacter(MChar c);
  // The same, or verbatim with lines joined by nothing when fold is false. The end of
  // the input before c throws "No ending delimiter found." unless nothing was left at all.
  MStringT<60> ReadToCharacter(MChar c, char fold);
  // The words before the sequence, joined by single spaces; the sequence is consumed.
  // Throws "No ending delimiter found." at the end of the input (unless nothing was left).
  MStringT<60> ReadToSequence(const MStringT<60>& sequence);

  // Skips separators (fetching lines); false at the end of the input.
  bool SkipSeparators();
  // Makes a character available, fetching lines; false (end flag set) at the end.
  bool EnsureCharacter();
  MChar Peek() const { return m_View[m_Position]; }
  unsigned char ClassOf(MChar c) const { return c < 256 ? m_Class[c] : static_cast<unsigned char>(kWord); }

  MStreamReader* m_Reader;     // borrowed; null: the line is the whole input
  MEncoding::Codec* m_Codec;   // borrowed; codecs live as long as the program
  unsigned char m_Class[256];
  MStringT<60> m_Line;
  MTextView m_View;
  int m_Position = 0;
  char m_End = 0;
  // A line was fetched during the current operation (a line end is a separator).
  char m_LineBreak = 0;
  char m_FetchedAny = 0;
  // The markup loop hands text between tags over as written instead of folding its white
  // space (the styled-text mark-up, where blanks and line feeds are the layout's business).
  char m_KeepWhiteSpace = 0;
};

// The markup loop. Derived classes build what the tags and texts mean.
template <class Attribute, class AttributeList>
class MMLParser {
 public:
  virtual ~MMLParser() = default;
  // An element opens (closing false) or closes (closing true). Returns true to stop.
  virtual bool ProcessTag(MStringT<60> name, AttributeList& attributes, char closing) = 0;
  // Text between tags, its references decoded. Returns true to stop.
  virtual bool ProcessText(MStringT<60> text) = 0;
  // Runs the loop to the end of the input or a stop; false when the input ended before
  // any "<" was handled.
  bool Process(MWordParser& parser);
};

// The format errors: "Invalid file contents. " and the detail, code 256.
[[noreturn]] void MThrowInvalidFileContents(const MStringT<60>& detail);
