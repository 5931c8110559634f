#pragma once
// MParameterText: a parameter whose value is a text (a formula, a file or folder path). It
// is stored under its identifier as a text attribute and is not offered to hosts for
// automation.
//
// Threads: SetText runs on the main thread (editors, state loads); any thread may read the
// text through TryGetText, which never waits: while a writer holds the text it answers
// false, and the caller tries again later.
#include <atomic>

#include "params/MParameter.h"

class MFileFilter;

class MParameterText : public MParameterWithGUI {
 public:
  enum Kind : int { kPlainText = 0, kFile = 1, kFolder = 2 };

  MParameterText() = default;

  // [main-thread] Registration: name, identifier (the name when empty) and help as for every
  // parameter; the default text becomes the text. kind says what the text names; the filter
  // (borrowed, may be null) is for the file and folder kinds.
  void SetT(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help,
            const MStringT<60>& defaultText, int kind, const MFileFilter* filter);

  // [main-thread] A new text; a change asks the owner for a change notification (when the
  // notify flag is set) and fires the edited and processing events.
  void SetText(const MStringT<60>& text);
  // [main-thread] The text.
  MStringT<60> GetText() const;
  // [any-thread, lock-free] Copies the text into out unless a writer holds it (false then).
  bool TryGetText(MStringT<60>& out) const;

  int GetParameterType() override { return 9; }
  MStringT<60> GetParameterValueText() override { return GetText(); }
  double GetParameterDefaultValue() override { return 0; }
  void Store(MXmlStore& store, char force) override;

  const MStringT<60>& GetDefaultText() const { return m_Default; }
  int GetKind() const { return m_Kind; }
  const MFileFilter* GetFileFilter() const { return m_Filter; }

 private:
  MStringT<60> m_Text;
  MStringT<60> m_Default;
  int m_Kind = kPlainText;
  const MFileFilter* m_Filter = nullptr;
  mutable std::atomic<bool> m_Busy{false};
};
