#pragma once
// Fonts: the font rendering library's lifetime, the cache of font processors that MGlobals
// holds, and the metrics through which the text layout measures characters. What is here
// so far: the counted start and end of FreeType and the metric interface; a font without
// a processor measures every character as taking no room. Fonts with processors override
// the metrics.
//
// Threads: Init and Close run where modules are made and released (under the registry
// lock); the processor cache is guarded by the font cache lock of MGlobals. A font object
// is measured on the GUI thread.
#include "kernel/MChar.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

// A rasteriser of one font at one size, cached by MGlobals.
class MFontProcessor {
 public:
  // Virtual: the cache deletes processors through this class.
  virtual ~MFontProcessor() = default;
};

class MFont {
 public:
  MFont() = default;
  MFont(const MFont&) = delete;
  MFont& operator=(const MFont&) = delete;
  // Virtual: styles own their fonts through this class.
  virtual ~MFont() = default;

  // Whether characters of this font take room and are drawn.
  virtual bool HasProcessor() const { return false; }
  // The advance of one character in whole pixels (letter spacing included).
  virtual int GetCharacterWidth(MChar) const { return 0; }
  // The height of one line, the extra space between lines and the baseline's distance from
  // the line's top, in pixels.
  virtual int GetLineHeight() const { return 0; }
  virtual int GetLineSpacing() const { return 0; }
  virtual int GetAscent() const { return 0; }
  // The size of the text laid out without wrapping (lines break only at line feeds): the
  // widest line by the sum of the line pitches. (0, 0) for an empty text.
  MVector2DT<int> GetTextSize(const MStringT<60>& text);

  // Counts its calls; the first starts FreeType. Throws MException "Could not initialize
  // the font library." when FreeType cannot start (the count stays unchanged).
  static void Init();
  // Counts down; the call that balances the first Init deletes every cached font
  // processor of MGlobals (under its font cache lock) and shuts FreeType down. An
  // unbalanced Close does nothing.
  static void Close();
  // The number of Init calls not yet balanced.
  static int GetInitCount();
};
