#pragma once
// MClipboard: the framework's access to the system clipboard: raw bytes under a type
// identifier, plain text, and whole XML items (how presets and plug-in settings are copied
// and pasted). It always works on the general clipboard and on its first item; writing
// replaces the clipboard's contents by one item.
//
// Text travels as "public.utf16-plain-text": the text's UTF-16 units in machine order and
// one NUL unit. An XML item travels as text: its XML text, or its "$"-prefixed Base64 line
// of compressed binary XML.
//
// Every operation throws MException with one of the texts below when the clipboard cannot
// be reached or holds nothing that fits:
//   "Error accessing system clipboard.", "Error opening system clipboard.",
//   "Error copying data to system clipboard.", "System clipboard is empty.",
//   "Error getting data from system clipboard.", "Clipboard is empty."
// Errors of reading an item (text that is no XML item) reach the caller unchanged.
//
// Threads: [main-thread]; no lock of its own.
#include "io/MBuffer.h"
#include "kernel/MString.h"

class MXmlItem;

class MClipboard {
 public:
  // The type identifier of clipboard text.
  static constexpr const char* kTextType = "public.utf16-plain-text";

  // Replaces the clipboard's contents by one item holding data under type.
  static void Set(const MStringT<60>& type, const MBuffer& data);
  // Fills data with the first flavor of the first item whose type conforms to type.
  static void Get(const MStringT<60>& type, MBuffer& data);
  // Puts text as clipboard text.
  static void Set(const MStringT<60>& text);
  // The clipboard text: carriage returns read as line feeds, control characters other than
  // tab and line feed removed.
  static MStringT<60> Get();
  // Puts item as text: its Base64 line when base64 is set, else its XML text.
  static void Set(MXmlItem& item, char base64);
  // Loads item from the clipboard text (any form MXmlItem::Load reads); an empty text
  // clears the item.
  static void Get(MXmlItem& item);
};
