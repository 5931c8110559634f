// The saved state of controls and windows, its file, and the compound identifier.
#include <algorithm>
#include <cmath>
#include <climits>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MFile.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringScanner.h"

namespace {

// Writes the state of a window and its sub-controls into a tree of XML items and applies it again.
// The overloads without arguments handle the file and return true on failure; those taking an item
// do the work and descend through the sub-controls, one sub-item per identifier. A window's
// geometry is restored by LoadWindowState, after the collapsed state it depends on. GetCompoundID
// stands apart and joins the identifiers from the window down to a control.
MWindowSystem* StateWindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// These names are the keys in the stored files. Renaming one makes the values saved under the old
// name unfindable.
const MStringAndHashT<24> kCollapsed("collapsed");
const MStringAndHashT<24> kWindowPos("WindowPos");
const MStringAndHashT<24> kWindowSize("WindowSize");
const MStringAndHashT<24> kMaximized("maximized");

// Whether a sub-control takes part in the saved state.
bool SavesState(const MControl& control) {
  // The identifier names the control's sub-item, so a control without one has no place to be
  // stored.
  return control.HasControlFlag(MControlFlag::kEnableSaveState) && !control.GetID().IsEmpty();
}

// A length in pixels as standard pixels (divided by the resize factor), rounded and kept
// in the int range.
int StandardPixels(int pixels, double factor) {
  // 100 pixels at a factor of 1.5 give 67.
  const double standard = std::round(pixels * (1.0 / factor));
  // Written as a negated comparison so that a NaN, for which every comparison is false, also ends
  // here and never reaches the cast.
  if (!(standard > INT_MIN)) return INT_MIN;
  return standard < INT_MAX ? static_cast<int>(standard) : INT_MAX;
}


}  // namespace

// Slides the range into the screen and keeps its length: with a screen of 0 to 1919, 1800 to 2199
// becomes 1520 to 1919. The low edge is treated last and wins, so a range longer than the screen
// starts at screenLow and still sticks out at the high end; callers cut it themselves.
void MControl::FitAxis(int& low, int& high, int screenLow, int screenHigh) {
  if (high > screenHigh) {
    low -= high - screenHigh;
    high = screenHigh;
  }
  if (low < screenLow) {
    high += screenLow - low;
    low = screenLow;
  }
}

// Returns whether anything was stored, which lets the parent drop the sub-items of controls that
// had nothing to say.
bool MControl::SaveState(MXmlItem& item) {
  bool kept = false;
  if (m_Flags.Has(MControlFlag::kCollapsable)) {
    item.SetAttribute(kCollapsed, MVariant(static_cast<int8_t>(IsCollapsed() ? 1 : 0)));
    kept = true;
  }
  if (IsTopLevel()) {
    if (m_Flags.Has(MControlFlag::kSaveWindowPosition)) {
      item.SetAttribute(kWindowPos, MVariant(m_Position));
      kept = true;
    }
    if (m_Flags.Has(MControlFlag::kSaveWindowSize)) {
      // The size is stored divided by the resize factor and multiplied again on loading, so it
      // fits when the factor has changed meanwhile. The position is stored in plain pixels.
      const double factor = GetWindowStyle().GetResizeFactor();
      const MVector2DT<int> size = GetEffectiveSize();
      item.SetAttribute(kWindowSize,
                        MVariant(MVector2DT<int>(StandardPixels(size.x, factor), StandardPixels(size.y, factor))));
      MWindowSystem* system = StateWindowSystem();
      if (system && m_Flags.Has(MControlFlag::kSystemWindowCreated) && system->IsMaximized(*this))
        item.SetAttribute(kMaximized, MVariant(int32_t(1)));
      else
        item.DeleteAttribute(kMaximized);
      kept = true;
    }
  }
  if (m_Flags.Has(MControlFlag::kSaveSubControlState)) {
    // Caption buttons write into the window's own item, not into sub-items, and do not influence
    // the result.
    for (int i = 0; i < m_CaptionButtons.GetCount(); ++i) m_CaptionButtons[i]->SaveState(item);
    for (int i = 0; i < m_SubControls.GetCount(); ++i) {
      MControl& child = *m_SubControls[i];
      if (!SavesState(child)) continue;
      MXmlItem* sub = item.GetSubItem(child.GetID());
      if (child.SaveState(*sub)) kept = true;
      else sub->Delete();
    }
  }
  return kept;
}

void MControl::LoadState(MXmlItem& item) {
  if (m_Flags.Has(MControlFlag::kCollapsable)) {
    // A missing attribute counts as not collapsed.
    const MAttribute* attribute = item.FindAttribute(kCollapsed);
    const bool before = IsCollapsed();
    // Through the storage, so that a collapsed state held elsewhere follows.
    m_Collapsed.Set(static_cast<char>(attribute && attribute->m_Value.GetInt32() != 0));
    if (before != IsCollapsed()) {
      OnCollapsedChanged();
      ReInitialize();
    }
  }
  if (m_Flags.Has(MControlFlag::kSaveSubControlState))
    for (int i = 0; i < m_CaptionButtons.GetCount(); ++i) m_CaptionButtons[i]->LoadState(item);
  // Comes after the collapsed state, because LoadWindowState asks IsCollapsed both for maximizing
  // and for the collapsed size.
  if (IsTopLevel() &&
      (m_Flags.Has(MControlFlag::kSaveWindowPosition) || m_Flags.Has(MControlFlag::kSaveWindowSize)))
    LoadWindowState(item);
  if (m_Flags.Has(MControlFlag::kSaveSubControlState)) {
    for (int i = 0; i < m_SubControls.GetCount(); ++i) {
      MControl& child = *m_SubControls[i];
      if (!SavesState(child)) continue;
      // A control the file does not mention goes back to its default instead of keeping what it
      // has now.
      if (MXmlItem* sub = item.GetExistingSubItem(child.GetID())) child.LoadState(*sub);
      else child.SetDefaultState();
    }
  }
}

void MControl::LoadWindowState(MXmlItem& item) {
  MWindowSystem* system = StateWindowSystem();
  // Maximizing applies only to an expanded window that is resizable on both axes and has bit 0x02
  // set in m_CaptionButtonsShown. Otherwise a stored mark is ignored and the stored rectangle is
  // used.
  if ((m_CaptionButtonsShown & 0x02) && !IsCollapsed() && m_Flags.Has(MControlFlag::kResizableX) &&
      m_Flags.Has(MControlFlag::kResizableY)) {
    const MAttribute* attribute = item.FindAttribute(kMaximized);
    if (attribute && attribute->m_Value.GetInt32() != 0) {
      if (system && m_Flags.Has(MControlFlag::kSystemWindowCreated)) {
        ReleaseCaptureOfTopAncestor();
        system->Maximize(*this);
      }
      m_ResizeMode = MSet<char>();
      m_Flags.Set(MControlFlag::kResizeInProgress, false);
      m_Flags.Set(MControlFlag::kStateLoaded, true);
      // A maximized window takes neither the stored position nor the stored size.
      return;
    }
  }
  const MAttribute* position = item.FindAttribute(kWindowPos);
  if (!position) return;
  // Stored texts come from outside and may hold any number: keep the rectangle in range.
  const auto clamp = [](long long v, long long low) { return static_cast<int>(std::clamp<long long>(v, low, 1 << 24)); };
  MVector2DT<int> at = MParseIntPair(position->m_Value.GetString());
  // Positions may be negative, as on a screen left of the main one; sizes below are held at 0 or
  // more.
  at = {clamp(at.x, -(1 << 24)), clamp(at.y, -(1 << 24))};
  if (!m_Flags.Has(MControlFlag::kMinimalSizeValid)) DetectMinimalSize();

  MRectT<int> wanted;
  if (const MAttribute* size = item.FindAttribute(kWindowSize)) {
    const MVector2DT<int> stored = MParseIntPair(size->m_Value.GetString());
    const double factor = GetWindowStyle().GetResizeFactor();
    // Rounded to long long first, so that a large product is clamped before it is narrowed to int.
    const long long width = std::llround(stored.x * factor), height = std::llround(stored.y * factor);
    wanted = MRectT<int>::FromPositionAndSize(at, {clamp(width, 0), clamp(height, 0)});
  } else {
    wanted = MRectT<int>::FromPositionAndSize(at, m_Size);
  }
  MVector2DT<int> size = wanted.GetSize();
  if (system) {
    // The screen is chosen by the stored position, not by where the window is now.
    const MRectT<int> screen = system->GetScreenRect(&at);
    if (screen.GetWidth() > 0 && screen.GetHeight() > 0) {
      FitAxis(wanted.left, wanted.right, screen.left, screen.right);
      FitAxis(wanted.top, wanted.bottom, screen.top, screen.bottom);
      // FitAxis keeps the length, so a window larger than the screen is cut here.
      size = {std::min(wanted.GetWidth(), screen.GetWidth()), std::min(wanted.GetHeight(), screen.GetHeight())};
    }
  }
  m_Position = wanted.GetTopLeft();
  m_Size = size;
  if (IsCollapsed()) m_CollapsedSize = GetWindowStyle().GetCollapsedControlSize(*this);
  AcceptResize(GetEffectiveSize());
  UpdateSystemWindowPositionAndSize();
  m_Flags.Set(MControlFlag::kStateLoaded, true);
}

// Changes nothing in this control itself, but passes the request on to the sub-controls that take
// part in the saved state.
void MControl::SetDefaultState() {
  for (int i = 0; i < m_SubControls.GetCount(); ++i)
    if (SavesState(*m_SubControls[i])) m_SubControls[i]->SetDefaultState();
}

MStringT<60> MControl::GetStateFileName() const {
  MStringT<60> id(m_ID);
  // A slash would be read as a folder in the path: the identifier "a/b" gives Window_a_b.winstate.
  id.ReplaceAll(MChar('/'), MChar('_'));
  id.ReplaceAll(MChar(0), MChar('_'));
  const MStringT<60> file = MStringT<60>::Format("Window_{0}.winstate").arg(id);
  if (m_Module) return m_Module->GetDataPath_File_User(file, 0);
  return MModule::GetDataPath_File_User_RootLevel(file, 0);
}

// Returns true when saving failed, false when the file was written.
bool MControl::SaveState() {
  try {
    MXmlItem item(MStringT<60>("ControlState"));
    SaveState(item);
    item.SaveMBX(GetStateFileName(), 1);
    return false;
  } catch (const MException&) {
    return true;
  }
}

bool MControl::LoadState() {
  try {
    const MStringT<60> path = GetStateFileName();
    // A missing file is reported like a failed load, and the controls stay as they are.
    if (!MFile::Exists(path)) return true;
    MXmlItem item;
    item.Load(path);
    // A file in none of the readable forms loads nothing: damaged, so nothing applies.
    if (item.m_Name.IsEmpty() && item.GetAttributeCount() == 0 && item.GetSubItemCount() == 0) return true;
    LoadState(item);
    return false;
  } catch (const MException&) {
    return true;
  }
}

// Climbs to the outermost control and puts each identifier in front: "ok" in an unnamed panel of
// "Main" gives "Main_ok". The length cuts each part, not the whole; a negative one cuts nothing.
MStringT<60> MControl::GetCompoundID(int length) const {
  MStringT<60> result;
  for (const MControl* c = this; c; c = c->m_Parent) {
    MStringT<60> id = c->m_ID;
    if (id.IsEmpty()) continue;
    if (length >= 0 && length < id.GetLength()) id = id.GetSubString(0, length);
    if (!result.IsEmpty()) id << MStringT<60>("_") << result;
    result = id;
  }
  return result;
}
