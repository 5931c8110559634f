// MControl::LoadDefinition: the attributes common to every control's definition element.
#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/loader/MControlXmlLoader.h"
#include "io/MXmlItem.h"
#include "kernel/MGlobals.h"
#include "kernel/MKeywordTables.h"

namespace {

// The attribute's value when item has it (kept in the item's one-entry cache), else null.
MVariant* Find(MXmlItem& item, const char* name) { return item.HasAttribute(MStringAndHashT<24>{MStringT<60>(name)}) ? &item.GetAttribute() : nullptr; }

// Only the lowest bit counts, so 1 and 3 turn the flag on while 0 and 2 turn it off. A missing
// attribute leaves the flag as it was.
void ReadFlag(MXmlItem& item, const char* name, MControlFlags& flags, int flag) {
  if (MVariant* value = Find(item, name)) flags.Set(flag, (value->GetInt8() & 1) != 0);
}

// The field is written only when the attribute exists, so whatever the constructor put there
// survives as the default.
void ReadInt32(MXmlItem& item, const char* name, int32_t& field) {
  if (MVariant* value = Find(item, name)) field = value->GetInt32();
}

}  // namespace

// Runs on a control that is already constructed, so an absent attribute mostly means keeping the
// state it was built with. Find hands out a pointer into the item's one-entry cache, so each value
// has to be consumed before the next lookup.
void MControl::LoadDefinition(MXmlItem& item) {
  m_ID = item.GetAttribute(MStringAndHashT<24>{MStringT<60>("id")}, m_ID);
  // The setter receives the whole 8-bit value, not just the lowest bit that ReadFlag would take.
  if (MVariant* value = Find(item, "visible")) SetVisible(static_cast<char>(value->GetInt8()));
  if (MVariant* value = Find(item, "controltype"))
    m_ControlType = static_cast<MControlType::Enum>(MControlType::ParseString(value->GetString()));
  if (MVariant* value = Find(item, "enabled")) SetEnabled(static_cast<char>(value->GetInt8()));
  ReadFlag(item, "tabstop", m_Flags, MControlFlag::kTabStop);
  if (MVariant* value = Find(item, "font"))
    SetFont(static_cast<MStdFont::Enum>(MKeywords::MStdFont::ParseString(value->GetString())));
  if (MVariant* value = Find(item, "colorize")) m_Colorize.ParseString(value->GetString());
  // Each axis is independent: a definition with only posx keeps the present y.
  ReadInt32(item, "posx", m_Position.x);
  ReadInt32(item, "posy", m_Position.y);
  ReadInt32(item, "sizex", m_Size.x);
  ReadInt32(item, "sizey", m_Size.y);
  ReadInt32(item, "minclientsizex", m_MinimalClientSize.x);
  ReadInt32(item, "minclientsizey", m_MinimalClientSize.y);
  // One attribute drives both axes, so width and height detection are switched together here.
  if (MVariant* value = Find(item, "autodetectminimalsize")) {
    const bool on = (value->GetInt8() & 1) != 0;
    m_Flags.Set(MControlFlag::kDetectMinimalWidth, on);
    m_Flags.Set(MControlFlag::kDetectMinimalHeight, on);
  }
  ReadFlag(item, "overlaycontrol", m_Flags, MControlFlag::kOverlayControl);
  ReadFlag(item, "plastic", m_Flags, MControlFlag::kPlastic);
  ReadFlag(item, "plasticadaptsize", m_Flags, MControlFlag::kPlasticAdaptsSize);
  ReadFlag(item, "collapsable", m_Flags, MControlFlag::kCollapsable);
  if (MVariant* value = Find(item, "collapsed")) SetCollapsed(MTypeStorage<char, char>(static_cast<char>(value->GetInt8())));
  ReadInt32(item, "layoutratiox", m_LayoutRatio.x);
  ReadInt32(item, "layoutratioy", m_LayoutRatio.y);
  ReadInt32(item, "layoutborderx", m_LayoutBorder.x);
  ReadInt32(item, "layoutbordery", m_LayoutBorder.y);
  // Starting from 0 makes a missing attribute leave the parent's client-layout control alone. Any
  // nonzero number counts, even 2, which ReadFlag would read as off.
  int32_t clientLayout = 0;
  ReadInt32(item, "clientlayout", clientLayout);
  // Must happen before the creator calls PlaceInLastLayout, which compares the control with the
  // parent's client-layout control and then adds it to no layout. A control without a parent
  // ignores the attribute.
  if (clientLayout != 0 && m_Parent) m_Parent->SetClientLayout(this);
  if (MVariant* value = Find(item, "layoutplacement"))
    m_LayoutPlacement = static_cast<MAlignment::Set>(MAlignment::ParseString(value->GetString()));
  ReadFlag(item, "layoutsaveratiox", m_Flags, MControlFlag::kLayoutKeepsRatioX);
  ReadFlag(item, "layoutsaveratioy", m_Flags, MControlFlag::kLayoutKeepsRatioY);
  if (MVariant* value = Find(item, "caption")) SetCaption(value->GetString(), MCaptionType::Normal);
  if (MVariant* value = Find(item, "captiontype"))
    SetCaptionType(static_cast<MCaptionType::Enum>(MKeywords::MCaptionType::ParseString(value->GetString())));
  // Starts at 1, so a definition that doesn't mention showhelp still sets m_ShowHelp.
  int32_t showHelp = 1;
  ReadInt32(item, "showhelp", showHelp);
  if (showHelp != 0) m_ShowHelp = true;
  if (MVariant* value = Find(item, "help")) SetHelpMessage(value->GetString());
  ReadFlag(item, "useparenthelp", m_Flags, MControlFlag::kUseParentHelp);
  ReadFlag(item, "closeonescape", m_Flags, MControlFlag::kCloseOnEscape);
  ReadFlag(item, "movetoscreencenter", m_Flags, MControlFlag::kMoveToScreenCenter);
  ReadFlag(item, "autosavestate", m_Flags, MControlFlag::kAutoSaveState);
  ReadFlag(item, "savewindowpos", m_Flags, MControlFlag::kSaveWindowPosition);
  ReadFlag(item, "savewindowsize", m_Flags, MControlFlag::kSaveWindowSize);
  ReadFlag(item, "enablesavestate", m_Flags, MControlFlag::kEnableSaveState);
  ReadFlag(item, "savesubcontrolstate", m_Flags, MControlFlag::kSaveSubControlState);

  // Comes last, so children are built under a parent whose own attributes are already read. The 0
  // keeps them out of this control's last layout; child elements with no registered creator are
  // skipped.
  MControlXmlLoader::Global().CreateChildren(*this, item, 0);
}
