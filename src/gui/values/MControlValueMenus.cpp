// The parts of MControlValue that open something: the value menu in its three forms, the
// default-value menu, text entry, the tempo tap and value cycling.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/core/MWaitCursor.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowControlAsWindow.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MSpacer.h"
#include "gui/lists/MMenu.h"
#include "gui/values/MControlValue.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"
#include "params/MValue.h"
#include "platform/corefoundation/AbsoluteTime.h"

std::atomic<int64_t> MControlValue::TempoTapLast{0};

namespace {

using Text = MStringT<60>;

// Menu results from this number on name an available value (result - kFirstValueResult).
constexpr int kFirstValueResult = 100;
// The pop-up list asks for one more column per this many entries.
constexpr int kEntriesPerColumn = 32;
// Lists of at least this many entries take the sectioned form when ...
constexpr int kSectionedMinimum = 20;
// ... this many consecutive entries share their key.
constexpr int kSectionedRun = 5;
// The default-value menu's rows.
constexpr int64_t kMenuDefault = 1;
constexpr int64_t kMenuHelp = 2;

bool Same(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStringsCS(a, 0, b, 0, a.GetLength()) == 0;
}

// Where " # " begins in text; -1 when it does not occur.
int FindGroupSeparator(const Text& text) {
  for (int i = 0; i + 2 < text.GetLength(); ++i)
    if (text[i] == MChar(' ') && text[i + 1] == MChar('#') && text[i + 2] == MChar(' ')) return i;
  return -1;
}

Text Trimmed(Text text) {
  Text::CutOffClassificators::Whitespace whitespace;
  text.CutOffFromBeginningT(whitespace);
  text.CutOffFromEndT(whitespace);
  return text;
}

// The key of an entry outside grouped mode: its text up to the first space, unless the
// text begins with it; the whole text without a space.
Text FirstWord(const Text& text) {
  for (int i = 1; i < text.GetLength(); ++i)
    if (text[i] == MChar(' ')) return text.GetSubString(0, i);
  return text;
}

Text Decimal(long long number) { return Text::Format("{0}").arg(number); }

// Whether content shows something: an image, styled text, or a text that is not empty.
bool ShowsSomething(const MContent& content) { return MColorBox::HasSomethingToShow(content); }

// A content of a text alone (no image, no styled text).
bool IsPlainText(const MContent& content) {
  const MContentData* data = content.GetData();
  return data && !data->m_STML && (data->m_ContentFlags & MContentData::kHasImage) == 0 &&
         (data->m_ContentFlags & MContentData::kHasText) != 0;
}

bool IsCapitalOrDigit(MChar c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One entry of the value menu: what it shows, its key and its available-value index.
struct Entry {
  MContent content;
  Text key;
  int index;
};

// A button of a value menu window: shows content, ends the window with index's result.
MButton* NewEntryButton(MControl& window, const Text& name, const MContent& content, int index) {
  auto* button = new MButton(window, name, content);
  button->SetShowBackground(0);
  button->m_ModalValue = static_cast<MModalValue::Enum>(index + kFirstValueResult);
  return button;
}

// A separator or section gap: 8 by 8 standard pixels.
MSpacer* NewGap(MControl& window) { return new MSpacer(window, Text(), MVector2DT<int>(8, 8)); }

// Lays the sectioned form out in window and runs it; the modal result.
int RunSectionedMenu(MWindowMenu& window, std::vector<Entry>& entries, bool grouped) {
  const int count = static_cast<int>(entries.size());
  MLayoutLeft* row = nullptr;
  Text previousKey;
  int run = 0;
  for (int j = 0; j < count; ++j) {
    Entry& entry = entries[j];
    const bool last = j == count - 1;
    const bool opensNoGroup = last || entry.key.IsEmpty() || !Same(entry.key, entries[j + 1].key);
    if (row && !entry.key.IsEmpty() && Same(entry.key, previousKey)) {
      ++run;
    } else if (row && !grouped && run == 0 && opensNoGroup) {
      // A single entry after a single entry: the same row, without a title.
      entry.key = Text();
    } else {
      if (row) (new MLayoutLeft(window))->Add(*NewGap(window));
      row = new MLayoutLeft(window);
      if (!grouped && !last && !Same(entry.key, entries[j + 1].key)) entry.key = Text();
      auto* header = new MStatic(window, Text(), MContent(entry.key, MContent::kValueOptions), 0);
      header->m_ControlType = MControlType::Static;
      header->SetFont(MStdFont::Large2);
      header->m_ContentAlpha = 180;
      header->SetControlFlag(MControlFlag::kTabStop, false);
      header->SetControlFlag(MControlFlag::kUpperCase, false);
      header->m_LayoutBorder.x = 10;
      header->m_LayoutRatio = MVector2DT<int32_t>(0, 0);
      row->Add(*header);
      row->Add(*NewGap(window));
      run = 0;
    }
    previousKey = entry.key;

    // "Key Name" inside the section of Key shows "Name". A text that ends with the key and
    // its space has no character to look at and stays whole.
    if (!grouped && !entry.key.IsEmpty() && IsPlainText(entry.content)) {
      const Text& text = entry.content.GetText();
      const int start = entry.key.GetLength() + 1;
      if (start < text.GetLength() && IsCapitalOrDigit(text[start]))
        entry.content.SetTextValue(text.GetSubString(start, text.GetLength() - start));
    }
    MButton* button = NewEntryButton(window, Decimal(j), entry.content, entry.index);
    button->m_MinimalClientSize.y = 20;
    row->Add(*button);
  }
  return window.ExecuteModal();
}

}  // namespace

// ---- Value menu ---------------------------------------------------------------------------------

bool MControlValue::HasListableValue() const { return m_Value && m_Value->m_AvailableValues; }

int MControlValue::GetCurrentIndex() const {
  const int count = m_Value ? m_Value->GetAvailableValueCount() : 0;
  if (count < 2) return 0;
  const long index = std::lround((count - 1) * m_Value->GetRatio());
  return static_cast<int>(std::clamp<long>(index, 0, count - 1));
}

void MControlValue::Reinitialize() {
  MControl* window = GetWindow();
  if (!window || !window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (window == this) {
    FirstInitialize();
  } else if (IsVisible()) {
    Invalidate();
    InitializeAllControls();
  }
}

void MControlValue::ShowValueSetMenu() {
  if (!m_Value || !HasValueFlag(kValueMenu)) return;
  const int count = m_Value->GetAvailableValueCount();
  const int current = GetCurrentIndex();
  const Text windowName = [this] {
    Text name = GetName();
    name << "Menu";
    return name;
  }();

  // The grid: rows of the value's column count.
  if (const int columns = m_Value->GetOptimalColumnCount()) {
    int result = 0;
    {
      MWindowMenu window(*this, windowName);
      MLayoutTop* row = nullptr;
      int kept = 0;
      for (int i = 0; i < count; ++i) {
        const MContent content = m_Value->GetAvailableValueContent(i);
        if (!ShowsSomething(content)) continue;
        if (kept++ % columns == 0) row = new MLayoutTop(window);
        MButton* button = NewEntryButton(window, Decimal(i), content, i);
        row->Add(*button);
        button->DetectMinimalSize();
      }
      result = window.ExecuteModal();
    }
    if (result >= kFirstValueResult && m_Value) {
      if (m_Value->SetAvailableValue(result - kFirstValueResult)) Actualise();
      ExecuteOnChangeImmediately();
      Reinitialize();
    }
    return;
  }

  // The entries that show something, the current one in bold red; a text of the form
  // "group # item" turns the menu into sections by group over every value.
  std::vector<Entry> entries;
  bool grouped = false;
  for (int i = 0; i < count; ++i) {
    MContent content = m_Value->GetAvailableValueContent(i);
    if (!ShowsSomething(content)) continue;
    if (i == current) {
      MContentData& data = content.GetWritable();
      data.m_Font = MStdFont::Bold;
      data.m_TextColor = MStdColor::Red;
    }
    const Text text = content.GetText();
    if (FindGroupSeparator(text) >= 0) {
      grouped = true;
      break;
    }
    entries.push_back(Entry{content, FirstWord(text), i});
  }
  if (grouped) {
    entries.clear();
    for (int i = 0; i < count; ++i) {
      MContent content = m_Value->GetAvailableValueContent(i);
      const Text text = content.GetText();
      if (text.IsEmpty()) continue;
      Text key;
      const int separator = FindGroupSeparator(text);
      if (separator >= 0) {
        key = Trimmed(text.GetSubString(0, separator));
        content.SetTextValue(Trimmed(text.GetSubString(separator + 3, text.GetLength() - separator - 3)));
      }
      entries.push_back(Entry{content, key, i});
    }
  }

  bool sectioned = false;
  if (HasValueFlag(kSectionedMenu)) {
    if (grouped) {
      sectioned = true;
    } else if (static_cast<int>(entries.size()) >= kSectionedMinimum) {
      int run = 1;
      for (size_t j = 1; j < entries.size() && !sectioned; ++j) {
        run = !entries[j].key.IsEmpty() && Same(entries[j].key, entries[j - 1].key) ? run + 1 : 1;
        sectioned = run >= kSectionedRun;
      }
    }
  }

  if (sectioned) {
    int result = 0;
    {
      MWindowMenu window(*this, windowName);
      result = RunSectionedMenu(window, entries, grouped);
    }
    if (result >= kFirstValueResult && m_Value) {
      m_Value->SetAvailableValue(result - kFirstValueResult);
      ExecuteOnChangeImmediately();
      Initialize();
    }
    return;
  }

  // The pop-up list, kept until the next one. Grouped entries without the sectioned form
  // are listed with their item names.
  delete m_ValueMenu;
  m_ValueMenu = nullptr;
  auto* menu = new MMenu(*this, Text());
  m_ValueMenu = menu;
  for (const Entry& entry : entries) {
    auto* item = new MMenuItem(Text(), static_cast<MStdIcon::Enum>(-1), entry.index, false);
    item->m_Content = entry.content;
    menu->AddItem(item);
  }
  if (entries.size() > static_cast<size_t>(kEntriesPerColumn))
    menu->m_ColumnCount = static_cast<int32_t>(entries.size() / kEntriesPerColumn);
  menu->m_OnClose.Add(this, &MControlValue::ShowValueSetMenuHandler);
  menu->ShowModal();
}

void MControlValue::ShowValueSetMenuHandler(MOnNotifyParams& params) {
  (void)params;
  if (!m_Value || !m_ValueMenu || m_ValueMenu->m_ResultId < 0) return;
  if (m_Value->SetAvailableValue(static_cast<int>(m_ValueMenu->m_ResultId))) Actualise();
  ExecuteOnChangeImmediately();
  Reinitialize();
}

// ---- Default-value menu -------------------------------------------------------------------------

bool MControlValue::DefaultMenu() {
  MMenu menu(*this, Text());
  menu.AddItem(new MMenuItem(Text("Default value"), Text("Resets the parameter to its default value."),
                             static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text("reset"))), kMenuDefault));
  if (!GetHelpMessage().IsEmpty())
    menu.AddItem(new MMenuItem(Text("Help"), Text("Displays information about the parameter."),
                               static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text("help"))), kMenuHelp));
  if (menu.DoModal() != MModalValue::Ok) return false;
  if (menu.m_ResultId == kMenuDefault) {
    Default(nullptr);
    return true;
  }
  if (menu.m_ResultId == kMenuHelp) {
    DoHelp(MHelpReason::Key, this);
    return true;
  }
  return false;
}

// ---- Text entry ---------------------------------------------------------------------------------

MStringT<60> MControlValue::GetValueName(char second) {
  (void)second;
  if (auto* label = dynamic_cast<MControlContent*>(m_LabelControl)) {
    Text text;
    {
      MLockerT<1> locker(label->GetContentLock());
      text = label->m_Content.GetText();
    }
    if (!text.IsEmpty()) return text;
  }
  return GetLabelContent().GetText();
}

void MControlValue::ShowEditText(char max) {
  MValue* value = max ? m_MaxValue : m_Value;
  if (!value || !MDialogsCanShow(*this)) return;
  MNormalCursor normal(*this);
  Text suffix;
  const Text name = GetValueName(max);
  if (!name.IsEmpty()) suffix << " : " << name;
  const MCharFilter::Interface* filter = value->GetCharFilter();
  if (!filter) filter = &MCharFilter::All;

  if (!max) {
    Text caption("Enter new value");
    caption << suffix;
    auto* dialog = new MEditTextDialog(*this, Text("ValueByText"), caption, value->GetText(), 1, *filter, 0,
                                       MEditTextDialog::kSingleLine, 0);
    delete m_TextEntryDialog;
    m_TextEntryDialog = dialog;
    value->CustomizeTextEditor(*dialog);
    dialog->PlaceWindowOverControl(*this, 1);
    dialog->m_OnString.Add(this, &MControlValue::OnEditText);
    dialog->ShowModal();
    return;
  }
  Text caption("Enter new maximum value");
  caption << suffix;
  const MStringHandler handler = MStringHandler::Make(this, &MControlValue::OnEditTextMax);
  MEditTextDialog* dialog = MShowEditText(*this, caption, value->GetText(), handler, 1, *filter);
  if (!dialog) return;
  delete m_TextEntryDialog;
  m_TextEntryDialog = dialog;
}

void MControlValue::ApplyEnteredText(MValue* value, const MStringT<60>& text) {
  if (value) {
    // Text the value cannot read leaves it as it was; the owners hear of the entry anyway.
    value->SetText_(text);
    value->EnsureRange();
  }
  ExecuteOnChangeImmediately();
  Actualise();
}

void MControlValue::OnEditText(MOnStringParams& params) { ApplyEnteredText(m_Value, params.m_String); }

void MControlValue::OnEditTextMax(MOnStringParams& params) { ApplyEnteredText(m_MaxValue, params.m_String); }

// ---- Tempo tap and cycling ----------------------------------------------------------------------

void MControlValue::ProcessTempoTap(char start, char max) {
  MValue* target = max ? m_MaxValue : m_Value;
  if (!target) return;
  const auto now = static_cast<int64_t>(CFAbsoluteTimeGetCurrent() * 1000.0);
  if (start) {
    TempoTapLast.store(now);
    return;
  }
  // Taking the stamp and clearing it is one step: a tap ends once, whichever editor ends it.
  const int64_t began = TempoTapLast.exchange(0);
  if (began <= 0) return;
  AfterEdit(target->SetTime(static_cast<double>(now - began) * 0.001));
}

void MControlValue::CycleValue(int direction) {
  if (!m_Value || m_MaxValue || !m_Value->m_AvailableValues) return;
  const int count = m_Value->GetAvailableValueCount();
  if (count < 1) return;
  const long long next = (100LL * count + direction + GetCurrentIndex()) % count;
  if (m_Value->SetAvailableValue(static_cast<int>((next + count) % count))) Actualise();
  ExecuteOnChangeImmediately();
  Reinitialize();
}
