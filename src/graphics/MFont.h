#pragma once
// Fonts: the font rendering library's lifetime and the cache of font processors that
// MGlobals holds. What is here so far: the counted start and end of FreeType.
//
// Threads: Init and Close run where modules are made and released (under the registry
// lock); the processor cache is guarded by the font cache lock of MGlobals.

// A rasteriser of one font at one size, cached by MGlobals.
class MFontProcessor {
 public:
  // Virtual: the cache deletes processors through this class.
  virtual ~MFontProcessor() = default;
};

class MFont {
 public:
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
