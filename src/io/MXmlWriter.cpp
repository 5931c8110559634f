// The XML text writer: indented and minimalistic forms, plain or zlib-compressed.
#include "io/MEscapeConvertor.h"
#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"

namespace {
constexpr int kMaxIndent = 32;
constexpr int kWrapAt = 60;

// Returns the tail of one shared string, so nothing is allocated. The count has to be from 0 to
// kMaxIndent: Tabs(2) points at offset 30, leaving two tabs before the terminator.
const char* Tabs(int count) {
  static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  static_assert(sizeof(tabs) == kMaxIndent + 1);
  return tabs + (kMaxIndent - count);
}

bool HasContent(const MXmlItem& item) { return item.GetSubItemCount() > 0 || !item.m_Value.IsEmpty(); }

// Leaves the tag open: the caller adds ">" or "/>" depending on HasContent. Attribute values are
// escaped, names are written as they are.
void WriteStartTag(const MXmlItem& item, MStreamTextWriter& writer, MEscapeConvertor& convertor) {
  writer.WriteText("<");
  writer.WriteText(item.m_Name);
  for (MAttribute* a = item.GetFirstAttribute(); a; a = a->m_Next) {
    writer.WriteText(" ");
    writer.WriteText(a->m_Name.GetString());
    writer.WriteText("=\"");
    writer.WriteText(convertor.ConvertSpecialChars(a->m_Value.GetString()));
    writer.WriteText("\"");
  }
}

void WriteEndTag(const MXmlItem& item, MStreamTextWriter& writer) {
  writer.WriteText("</");
  writer.WriteText(item.m_Name);
  writer.WriteText(">");
}
}  // namespace

void MXmlItem::SaveXML(MStream& stream, char compressed, char minimalistic) const {
  // The compressed form is always minimalistic, whatever the caller asked for. The inner call has
  // to return before Finalize, because its writer hands over the last buffered text on leaving;
  // Close would throw if Finalize had not run.
  if (compressed) {
    MZLibStream zlib;
    zlib.Reset(&stream, 1, 100);
    SaveXML(zlib, 0, 1);
    zlib.Finalize();
    zlib.Close();
    return;
  }
  // The writer's buffer reaches the stream when it goes out of scope, also on failure.
  MStreamTextWriter writer(&stream, "utf-8");
  writer.WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  MEscapeConvertor convertor;
  convertor.InitializeEncoder();
  if (minimalistic) SaveXMLMinimalistic_(writer, convertor, 0);
  else SaveXML_(writer, convertor, 0);
}

void MXmlItem::SaveXML(const MStringT<60>& path, char compressed) const {
  // The old file goes only once the new one is complete on the disk.
  MFileReplacement file(path);
  SaveXML(file, compressed, 0);
  file.Commit();
}

void MXmlItem::SaveXML_(MStreamTextWriter& writer, MEscapeConvertor& convertor, int depth) const {
  int indent = depth < kMaxIndent ? depth : kMaxIndent;
  int inner = depth + 1 < kMaxIndent ? depth + 1 : kMaxIndent;
  writer.WriteText(Tabs(indent));
  WriteStartTag(*this, writer, convertor);
  if (!HasContent(*this)) {
    writer.WriteLine("/>");
    return;
  }
  writer.WriteLine(">");
  MStringT<60> text = m_Value.GetString();
  if (!text.IsEmpty()) {
    // Escaping comes before wrapping, so the lengths below are those of the escaped text.
    text = convertor.ConvertSpecialChars(text);
    int length = text.GetLength();
    // Pieces of at least 60 characters, broken at the first space from there on, so words
    // are never split; the space at a break is dropped.
    for (int u = 0; u < length;) {
      int end = length;
      if (length - u > kWrapAt) {
        // With 130 characters and spaces at 58 and 64, the scan starts at 60 and stops at 64, so
        // the first piece has 64 characters. The next starts at 65 and, with no space from 125 on,
        // takes the rest. A folding read turns each break and its tabs back into one space.
        int space = u + kWrapAt;
        while (space < length && text[space] != ' ') ++space;
        end = space;
      }
      writer.WriteText(Tabs(inner));
      writer.WriteLine(u == 0 && end == length ? text : text.GetSubString(u, end - u));
      u = end + 1;
    }
  }
  for (MXmlItem* child = m_Children.GetHead(); child; child = child->m_Next) child->SaveXML_(writer, convertor, inner);
  writer.WriteText(Tabs(indent));
  WriteEndTag(*this, writer);
  writer.WriteLine("");
}

void MXmlItem::SaveXMLMinimalistic_(MStreamTextWriter& writer, MEscapeConvertor& convertor, int depth) const {
  if (m_Name.IsEmpty()) throw MException("", "XML entity cannot have empty name.", 0);
  WriteStartTag(*this, writer, convertor);
  if (HasContent(*this)) {
    writer.WriteText(">");
    MStringT<60> text = m_Value.GetString();
    if (!text.IsEmpty()) writer.WriteText(convertor.ConvertSpecialChars(text));
    for (MXmlItem* child = m_Children.GetHead(); child; child = child->m_Next)
      child->SaveXMLMinimalistic_(writer, convertor, depth + 1);
    WriteEndTag(*this, writer);
  } else {
    writer.WriteText("/>");
  }
  // The depth serves only this test: a line ends after the root and after each of its direct
  // children, while deeper items run on without breaks.
  if (depth <= 1) writer.WriteLine("");
}
