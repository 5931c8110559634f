// Outside bytes as a window's state file: loaded in any form the state reader takes and
// applied to a small window (a collapsable group, a panel, switchable caption buttons, a
// multi-selection list box with check boxes over rows that name themselves).
// Every failure must be an MException; applying a loaded tree never throws anything else,
// and the window's state then saves again.
#include <cstddef>
#include <cstdint>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/lists/MListBox.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {

// A row that keeps its check and selection and is named "a", "b", ...
struct NamedRow : MListBoxItem {
  explicit NamedRow(char name) : m_Name(name) {}
  MListItemState::Set GetState() override {
    return MListItemState::FromBits(m_Check | 0x24 | (m_Selected ? 0x08 : 0));
  }
  void SetCheck(int value) override { m_Check = value & MListItemState::kCheckMask; }
  void SetSelected(bool value) override { m_Selected = value; }
  MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(); }
  bool CanGenerateID() override { return true; }
  MStringT<60> GetItemID() override {
    const char text[2] = {m_Name, 0};
    MStringT<60> id;
    id.SetText8(text, 1);
    return id;
  }
  char m_Name;
  int m_Check = 0;
  bool m_Selected = false;
};
using NamedRows = MList<NamedRow, 0>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.Load(input);
  } catch (MException&) {
    return 0;
  }
  MControl window(nullptr, MStringT<60>("Main"));
  window.SetControlFlag(MControlFlag::kCollapsable, true);
  window.SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, false);
  window.m_Size = {400, 300};
  window.AddUserCaptionButton(new MCaptionButton(MStringT<60>("Pin"), MContent(), 1, MTypeStorage<char, char>()));
  auto* group = new MControl(window, MStringT<60>("Group"));
  group->SetControlFlag(MControlFlag::kCollapsable, true);
  auto* panel = new MControl(*group, MStringT<60>("Panel"));
  panel->AddUserCaptionButton(new MCaptionButton(MStringT<60>("Lock"), MContent(), 1, MTypeStorage<char, char>()));
  auto* list = new MListBoxWithListT<MListBoxItemProvider_FromList<NamedRows>>(&window, MStringT<60>("List"));
  for (char name : {'a', 'b', 'c'}) list->GetListProvider().m_List->Add(new NamedRow(name));
  list->m_Options |= MListBox::kMultiSelect;
  list->m_Switches |= MListBoxBase::kItemChecks;
  list->SetControlFlag(MControlFlag::kEnableSaveState, true);
  try {
    window.LoadState(item);
  } catch (MException&) {
    return 0;
  }
  MXmlItem saved(MStringT<60>("ControlState"));
  window.SaveState(saved);
  MMemoryStream output;
  saved.SaveMBX(output, 1);
  return 0;
}
