#include "params/MParameterText.h"

#include "io/MXmlStore.h"
#include "plugin/MPlugin.h"

namespace {
// Holds a text parameter's busy mark for one writer or reader; a reader that finds it taken
// gives up instead of waiting.
class MTextGuard {
 public:
  explicit MTextGuard(std::atomic<bool>& busy, bool wait) : m_Busy(busy) {
    bool expected = false;
    while (!m_Busy.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
      if (!wait) return;
      expected = false;
    }
    m_Held = true;
  }
  ~MTextGuard() {
    if (m_Held) m_Busy.store(false, std::memory_order_release);
  }
  bool IsHeld() const { return m_Held; }

 private:
  std::atomic<bool>& m_Busy;
  bool m_Held = false;
};

// Exactly the same characters (case and diacritics count).
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (static_cast<unsigned short>(a[i]) != static_cast<unsigned short>(b[i])) return false;
  return true;
}
}  // namespace

void MParameterText::SetT(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier,
                          const MStringT<4>& help, const MStringT<60>& defaultText, int kind,
                          const MFileFilter* filter) {
  Initialize(plugin, name, identifier, MStringT<60>(help));
  // A text is no automation value: hosts never see it.
  SetFlag(kPublic, false);
  SetFlag(kUnlisted, true);
  SetFlag(kListed, false);
  SetFlag(kDiscrete, true);
  m_Default = defaultText;
  m_Kind = kind;
  m_Filter = filter;
  MTextGuard guard(m_Busy, true);
  m_Text = defaultText;
}

void MParameterText::SetText(const MStringT<60>& text) {
  {
    MTextGuard guard(m_Busy, true);
    if (SameText(m_Text, text)) return;
    m_Text = text;
  }
  if (HasFlag(kAnyChangeNotification) && m_Plugin) m_Plugin->MarkPendingChange();
  m_OnEdited.ExecuteImmediately(SenderParams());
  m_OnProcessing.ExecuteImmediately(SenderParams());
}

MStringT<60> MParameterText::GetText() const {
  MTextGuard guard(m_Busy, true);
  return m_Text;
}

bool MParameterText::TryGetText(MStringT<60>& out) const {
  MTextGuard guard(m_Busy, false);
  if (!guard.IsHeld()) return false;
  out = m_Text;
  return true;
}

void MParameterText::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  const MStringAndHashT<24> key(GetStoreAttributeName(store, force));
  if (store.IsSaving()) {
    const MStringT<60> text = GetText();
    if (force || !SameText(text, m_Default)) store.m_Item->SetAttribute(key, MVariant(text));
    return;
  }
  SetText(store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetString() : m_Default);
}
