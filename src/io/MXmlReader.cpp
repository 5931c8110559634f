// The XML text reader: the word parser, the markup loop and the tree builder.
#include <cstring>

#include "io/MEncoding.h"
#include "io/MEscapeConvertor.h"
#include "io/MMLParser.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"

// This must throw on every path: ThrowNoEndingDelimiter is declared [[noreturn]] on the strength
// of it, and the parsing code after each call takes the tested condition as met.
void MThrowInvalidFileContents(const MStringT<60>& detail) {
  MStringT<60> message("Invalid file contents. ");
  message << detail;
  throw MException("", message, kMExceptionStreamFailure);
}

namespace {
[[noreturn]] void ThrowNoEndingDelimiter() { MThrowInvalidFileContents("No ending delimiter found."); }

MStringT<60> OneCharacter(MChar c) {
  MStringT<60> text;
  text.SetUnits(&c, 1);
  return text;
}

// The text without the characters below code 33 at both ends.
MStringT<60> TrimControls(const MStringT<60>& text) {
  int begin = 0, end = text.GetLength();
  while (begin < end && text[begin] < 33) ++begin;
  while (end > begin && text[end - 1] < 33) --end;
  if (begin == 0 && end == text.GetLength()) return text;
  return text.GetSubString(begin, end - begin);
}

bool NamesEqual(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}

const MEscapeConvertor& Convertor() {
  static const MEscapeConvertor convertor;
  return convertor;
}
}  // namespace

// ---- MAttributeList ---------------------------------------------------------------------------

void MAttributeList::Clear() {
  while (MAttribute* attribute = m_Chain.GetHead()) {
    m_Chain.Unlink(attribute);
    delete attribute;
  }
}

// Hands over the attribute objects themselves, in order and without copying. The list ends up
// empty, so the Clear that follows in Process can't delete what the item now owns.
void MAttributeList::MoveTo(MXmlItem& item) {
  while (MAttribute* attribute = m_Chain.GetHead()) {
    m_Chain.Unlink(attribute);
    item.AppendAttribute(attribute);
  }
}

// ---- MWordParser ------------------------------------------------------------------------------

MWordParser::MWordParser(MStreamReader* reader, MEncoding::Codec* codec, const MStringT<60>& line)
    : m_Reader(reader), m_Codec(codec), m_Line(line) {
  m_View = m_Line.GetView();
  for (int c = 0; c < 256; ++c) m_Class[c] = c <= 32 ? kSeparator : kWord;
  // These six override the defaults set above. Other codes above 32 are word characters, including
  // '?' and '-', so Process reads "?xml" as one name.
  for (char c : {'!', '"', '/', '<', '=', '>'}) m_Class[static_cast<unsigned char>(c)] = kSpecial;
}

// Puts m_Position on a character, fetching lines until one isn't empty. Line ends don't appear as
// characters: a fetched line sets m_LineBreak, which callers that need it clear beforehand. The
// first line fetched sets no break. Once the input has ended, m_End stays set and later calls
// return false.
bool MWordParser::EnsureCharacter() {
  while (m_Position >= m_View.m_Length) {
    if (m_End || !m_Reader) {
      m_End = 1;
      return false;
    }
    bool got = m_Codec->ReadLine(*m_Reader, m_Line);
    m_View = m_Line.GetView();
    if (!got) {
      m_Position = m_View.m_Length;
      m_End = 1;
      return false;
    }
    m_Position = 0;
    if (m_FetchedAny) m_LineBreak = 1;
    m_FetchedAny = 1;
  }
  return true;
}

bool MWordParser::SkipSeparators() {
  for (;;) {
    if (!EnsureCharacter()) return false;
    MChar c = Peek();
    if (ClassOf(c) != kSeparator) return true;
    ++m_Position;
  }
}

// Returns the next word, or a special character as a one-character string that stays unread, so
// ReadSpecChar can still take it. Empty means the end of the input. A word doesn't continue on the
// next line. From a="1" it returns "a" and stops at '='.
MStringT<60> MWordParser::Read() {
  if (!SkipSeparators()) return MStringT<60>();
  MChar c = Peek();
  if (ClassOf(c) == kSpecial) return OneCharacter(c);
  int start = m_Position;
  while (m_Position < m_View.m_Length && ClassOf(m_View[m_Position]) == kWord) ++m_Position;
  MStringT<60> word = m_Line.GetSubString(start, m_Position - start);
  if (m_Position < m_View.m_Length && ClassOf(m_View[m_Position]) == kSeparator) ++m_Position;
  return word;
}

// Returns 0 at the end of the input and also when the next character isn't special, which then
// stays unread. Process relies on this to tell an element name from '/' or '!'.
MChar MWordParser::ReadSpecChar() {
  if (!SkipSeparators()) return MChar(0);
  MChar c = Peek();
  if (ClassOf(c) != kSpecial) return MChar(0);
  ++m_Position;
  return c;
}

namespace {
// The folding read shared by ReadToCharacterNoException and ReadToCharacter.
MStringT<60> ReadFolded(MWordParser& parser, MChar c, bool& found) {
  MStringT<60> result;
  found = false;
  MStringBuilder builder(&result);
  // Remembers a run of line breaks and characters below code 33, written as one space once
  // something follows, even the delimiter. With '<' as the delimiter, "  a   b <" gives " a b ".
  // At the end of the input a pending space is dropped.
  bool pending = false;
  for (;;) {
    // Cleared on each round because EnsureCharacter only sets it; otherwise one line break would
    // put a space before every later character.
    parser.m_LineBreak = 0;
    if (!parser.EnsureCharacter()) break;
    if (parser.m_LineBreak) pending = true;
    MChar ch = parser.Peek();
    ++parser.m_Position;
    if (ch == c) {
      if (pending) builder.Append(MChar(' '));
      found = true;
      break;
    }
    if (ch < 33) {
      pending = true;
    } else {
      if (pending) builder.Append(MChar(' '));
      pending = false;
      builder.Append(ch);
    }
  }
  builder.Flush();
  return result;
}
}  // namespace

MStringT<60> MWordParser::ReadToCharacterNoException(MChar c) {
  bool found;
  return ReadFolded(*this, c, found);
}

MStringT<60> MWordParser::ReadVerbatimToCharacter(MChar c) {
  MStringT<60> result;
  MStringBuilder builder(&result);
  for (;;) {
    m_LineBreak = 0;
    if (!EnsureCharacter()) break;
    if (m_LineBreak) builder.Append(MChar('\n'));
    MChar ch = Peek();
    ++m_Position;
    if (ch == c) break;
    builder.Append(ch);
  }
  builder.Flush();
  return result;
}

// With the input already at its end the result is empty, but once there is a character, running
// out before c throws. Without fold, characters are copied unchanged and a line break adds
// nothing.
MStringT<60> MWordParser::ReadToCharacter(MChar c, char fold) {
  if (!EnsureCharacter()) return MStringT<60>();
  bool found = false;
  MStringT<60> result;
  if (fold) {
    result = ReadFolded(*this, c, found);
  } else {
    MStringBuilder builder(&result);
    while (EnsureCharacter()) {
      MChar ch = Peek();
      ++m_Position;
      if (ch == c) {
        found = true;
        break;
      }
      builder.Append(ch);
    }
    builder.Flush();
  }
  if (!found) ThrowNoEndingDelimiter();
  return result;
}

// Works word by word and joins words with single spaces, so the sequence has to lie within one
// word and can't contain a space. Reading "a  b]]>c" for "]]>" first adds "a", then finds the
// sequence at 1 in "b]]>c", returns "a b" and leaves the position on 'c'.
MStringT<60> MWordParser::ReadToSequence(const MStringT<60>& sequence) {
  if (!EnsureCharacter()) return MStringT<60>();
  MStringT<60> result;
  for (;;) {
    for (;;) {
      if (!EnsureCharacter()) ThrowNoEndingDelimiter();
      if (Peek() >= 33) break;
      ++m_Position;
    }
    int start = m_Position;
    while (m_Position < m_View.m_Length && m_View[m_Position] >= 33) ++m_Position;
    MStringT<60> word = m_Line.GetSubString(start, m_Position - start);
    int at = sequence.IsEmpty() ? -1 : word.SearchCST(sequence, 0);
    if (at < 0) {
      if (!result.IsEmpty()) result << " ";
      result << word;
      continue;
    }
    if (at > 0) {
      if (!result.IsEmpty()) result << " ";
      result << word.GetSubString(0, at);
    }
    m_Position = start + at + sequence.GetLength();
    return result;
  }
}

// ---- The markup loop --------------------------------------------------------------------------

template <class Attribute, class AttributeList>
bool MMLParser<Attribute, AttributeList>::Process(MWordParser& parser) {
  const MEscapeConvertor& convertor = Convertor();
  // Counts finished rounds, so input without any markup makes Process return false, while input
  // that ends after some markup returns true. A true from ProcessTag stops the loop at once and
  // counts as success.
  long long iterations = 0;
  AttributeList attributes;
  for (;;) {
    // Escapes are converted only after the search for '<', so an escaped "&lt;" in the text can't
    // start a tag.
    MStringT<60> text = convertor.ConvertEscapeSequencies(parser.m_KeepWhiteSpace ? parser.ReadVerbatimToCharacter('<')
                                                                                  : parser.ReadToCharacterNoException('<'));
    if (!text.IsEmpty() && ProcessText(text)) return iterations != 0;
    if (parser.m_End) return iterations != 0;

    MChar special = parser.ReadSpecChar();
    if (special == '/') {
      MStringT<60> name = parser.Read();
      if (parser.ReadSpecChar() != '>')
        MThrowInvalidFileContents(MStringT<60>::Format("Invalid closing element syntax. '{0}'").arg(name));
      if (ProcessTag(name, attributes, 1)) return true;
    } else if (special == '!') {
      MChar next = 0;
      while (parser.EnsureCharacter()) {
        MChar c = parser.Peek();
        ++parser.m_Position;
        if (c >= 33) {
          next = c;
          break;
        }
      }
      if (next == '-') {
        parser.ReadToSequence("-->");
      } else if (next == '[') {
        MStringT<60> kind = parser.ReadToCharacterNoException('[');
        // CDATA text bypasses the escape convertor, though ReadToSequence still folds its white
        // space. Sections of another kind are read and dropped.
        MStringT<60> content = parser.ReadToSequence("]]>");
        if (NamesEqual(kind, "CDATA")) {
          content = TrimControls(content);
          if (!content.IsEmpty()) ProcessText(content);
        }
      } else {
        parser.ReadToCharacter('>', 1);
      }
    } else if (special == 0) {
      MStringT<60> name = parser.Read();
      if (name.IsEmpty()) MThrowInvalidFileContents(MStringT<60>::Format("No element name found. '{0}'").arg(" "));
      char closing = 0;
      MChar end = 0;
      // Reads one attribute per round and stops at a special character or at "?>". At the end of
      // the input neither a name nor '=' can be read, so the test of equals throws and the loop
      // can't run forever.
      for (;;) {
        parser.SkipSeparators();
        if (!parser.m_End && parser.ClassOf(parser.Peek()) == MWordParser::kSpecial) {
          end = parser.Peek();
          ++parser.m_Position;
          break;
        }
        MStringT<60> attributeName = parser.Read();
        if (attributeName.GetLength() == 1 && attributeName[0] == '?') {
          MChar c = parser.ReadSpecChar();
          if (c != '>')
            MThrowInvalidFileContents(
                MStringT<60>::Format("Invalid special element sequence. '{0}'").arg(OneCharacter(c ? c : MChar(' '))));
          closing = 1;
          break;
        }
        parser.SkipSeparators();
        MChar equals = 0;
        if (!parser.m_End && parser.ClassOf(parser.Peek()) == MWordParser::kSpecial) {
          equals = parser.Peek();
          ++parser.m_Position;
        }
        if (equals != '=')
          MThrowInvalidFileContents(MStringT<60>::Format("Invalid character found where attribute was expected. '{0}'")
                                        .arg(OneCharacter(equals ? equals : MChar(' '))));
        MStringT<60> value;
        parser.SkipSeparators();
        if (!parser.m_End && parser.Peek() == '"') {
          ++parser.m_Position;
          value = parser.ReadToCharacter('"', 0);
        } else if (!parser.m_End && parser.ClassOf(parser.Peek()) == MWordParser::kSpecial) {
          ++parser.m_Position;
          value = parser.Read();
        } else {
          value = parser.Read();
        }
        Attribute* attribute = new Attribute();
        attribute->m_Name.SetString(attributeName);
        attribute->m_Value = MVariant(convertor.ConvertEscapeSequencies(value));
        attributes.Append(attribute);
      }
      if (!closing) {
        if (end == '/') {
          MChar c = parser.ReadSpecChar();
          if (c != '>')
            MThrowInvalidFileContents(
                MStringT<60>::Format("Invalid element finishing sequence. '{0}'").arg(OneCharacter(c ? c : MChar(' '))));
          // A self-closing element is reported twice, opening here and closing below, so
          // ProcessTag sees the same pair of calls as for a separate end tag.
          if (ProcessTag(name, attributes, 0)) return true;
          closing = 1;
        } else if (end != '>') {
          MThrowInvalidFileContents(
              MStringT<60>::Format("Special character found where attribute was expected. '{0}'").arg(OneCharacter(end)));
        }
      }
      // A declaration isn't reported to ProcessTag. The codec it names applies from the next line
      // fetched, since the current line is already decoded.
      if (name[0] == '?') {
        for (Attribute* a = attributes.GetHead(); a; a = a->m_Next) {
          if (NamesEqual(MStringT<60>(a->m_Name.GetString()), "encoding")) {
            parser.m_Codec = MEncoding::GetCodec(a->m_Value.GetString());
            break;
          }
        }
      } else if (ProcessTag(name, attributes, closing)) {
        return true;
      }
      attributes.Clear();
    }
    // Any other special character right after "<" is dropped; what follows is text.
    ++iterations;
  }
}

template class MMLParser<MAttribute, MAttributeList>;

// ---- The tree builder -------------------------------------------------------------------------

namespace MLibraryInternals {
// Builds the tree under m_Root from the calls Process makes. m_Current is the innermost open
// element, null before the root opens and after it closes; m_Depth counts the open elements below
// the root. Each new item is attached to its parent at once, so the parser itself owns none.
class MXMLParser : public MMLParser<MAttribute, MAttributeList> {
 public:
  explicit MXMLParser(MXmlItem* root) : m_Root(root) {}

  bool ProcessTag(MStringT<60> name, MAttributeList& attributes, char closing) override {
    if (!closing) {
      if (!m_Current) {
        m_Root->m_Name = name;
        m_Current = m_Root;
      } else {
        if (++m_Depth > MXmlItem::kMaxDepth) MThrowInvalidFileContents("Elements are nested too deeply.");
        MXmlItem* item = new MXmlItem();
        item->m_Name = name;
        m_Current->AppendSubItem(item);
        m_Current = item;
      }
      attributes.MoveTo(*m_Current);
      return false;
    }
    if (!m_Current) MThrowInvalidFileContents("Closing element found outside of any element.");
    if (!NamesEqual(m_Current->m_Name, name)) MThrowInvalidFileContents("Invalid closing element name.");
    // The loaded item may sit inside a bigger tree: its own closing tag ends the load.
    if (m_Current == m_Root) {
      m_Current = nullptr;
      return true;
    }
    m_Current = m_Current->m_Parent;
    --m_Depth;
    return false;
  }

  bool ProcessText(MStringT<60> text) override {
    text = TrimControls(text);
    // White space between tags ends here, so it is accepted outside the root as well; other text
    // there throws.
    if (text.IsEmpty()) return false;
    if (!m_Current)
      throw MException("", MStringT<60>::Format("Text outside of any element. '{0}'").arg(text.GetSubString(0, 32)), 0);
    // Text interrupted by sub-items is collected in one value: "<a>x<b/>y</a>" gives a the value
    // "x y".
    if (!m_Current->m_Value.IsEmpty()) m_Current->m_Value.AppendString(" ");
    m_Current->m_Value.AppendString(text);
    return false;
  }

  MXmlItem* m_Root;
  MXmlItem* m_Current = nullptr;
  int m_Depth = 0;
};
}  // namespace MLibraryInternals

void MXmlItem::LoadXML(MStream& stream) {
  Clear();
  MStreamReader reader(&stream, 1024);
  MEncoding::Codec* codec = MEncoding::GetCodec("utf-8");
  codec->ReadHeader(stream);
  MLibraryInternals::MXMLParser parser(this);
  MWordParser words(&reader, codec);
  if (!parser.Process(words)) throw MException("", "Error parsing a XML file.", 0);
  if (m_Name.IsEmpty()) throw MException("", "The XML does not contain any elements.", 0);
}

void MXmlItem::LoadXMLCompressed(MStream& stream) {
  long long start = 0;
  try {
    start = stream.GetPosition();
  } catch (MException&) {
  }
  // Tries zlib first and falls back to plain text on an MException. LoadXML clears the item again,
  // so nothing of the first attempt remains. If both fail, the caller gets the error of the plain
  // attempt.
  try {
    MZLibStream zlib;
    zlib.Reset(&stream, 0, 100);
    LoadXML(zlib);
    zlib.Close();
  } catch (MException&) {
    stream.Seek(start, MStream::kSeekFromBeginning);
    LoadXML(stream);
  }
}
