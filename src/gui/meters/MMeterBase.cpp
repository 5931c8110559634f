/*
 * Holds what meters and time graphs share: reading text, menu entry, stored option and reset. Most
 * of it is forwarded to the borrowed m_Source, which may be null. AddMenuItems offers the maximum
 * option under kMaximumValueId, ProcessMenu flips m_DisplayMaximum when that id comes back, and
 * Store writes or reads the same flag.
 */
#include "gui/meters/MMeterBase.h"

#include "gui/core/MControl.h"
#include "gui/lists/MMenu.h"
#include "io/MVariant.h"
#include "io/MXmlStore.h"

void MMeters::MMeterBase::Initialize(int channels, double) { m_Channels = channels; }

void MMeters::MMeterBase::Reset() {
  if (m_Source) m_Source->Reset();
}

MStringT<60> MMeters::MMeterBase::GetString(double value, char withUnit) {
  return m_Source ? m_Source->GetString(value, withUnit) : MStringT<60>();
}

void MMeters::MMeterBase::Store(MXmlStore& store) {
  if (m_Source && m_Source->NeedsStore()) {
    MXmlStore sub(store, store.m_Item->GetSubItem(MStringT<60>("Source")));
    m_Source->Store(sub);
  }
  const MStringAndHashT<24> key{MStringT<60>("DisplayMaximum")};
  if (store.IsSaving()) {
    // A value equal to the default leaves no attribute, so changing m_DefaultDisplayMaximum also
    // changes what such settings load as.
    if (m_DisplayMaximum != m_DefaultDisplayMaximum)
      store.m_Item->SetAttribute(key, MVariant(static_cast<int8_t>(m_DisplayMaximum ? 1 : 0)));
    return;
  }
  const MAttribute* attribute = store.m_Item->FindAttribute(key);
  // The flag is assigned in both cases, so a value from before the load does not survive a missing
  // attribute.
  m_DisplayMaximum = attribute ? attribute->m_Value.GetInt32() != 0 : m_DefaultDisplayMaximum;
}

void MMeters::MMeterBase::AddMenuItems(MMenu& menu) {
  if (!m_Source || !m_Source->IsMaxValueAvailable()) return;
  const char* icon = m_DisplayMaximum ? "checkboxon" : "checkboxoff";
  menu.AddItem(new MMenuItem(MStringT<60>("Maximum value"),
                             MStringT<60>("Displays maximum value instead of current temporary maximum"),
                             static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>(icon))), kMaximumValueId));
}

bool MMeters::MMeterBase::ProcessMenu(MMenu&, int id, MControl&) {
  if (id != kMaximumValueId) return false;
  m_DisplayMaximum = !m_DisplayMaximum;
  return true;
}

void MMeters::MMeterBase::OnResetMeters(MOnNotifyParams& params) {
  MControl* control = params.GetControl();
  const bool command = control && (control->GetButtons() & 0x10) != 0;
  if (command || !m_Owner) Reset();
  else m_Owner->Reset();
}
