#include "styles/MTexturedStyle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/MButton.h"
#include "gui/MCaptionButton.h"
#include "gui/MControlFlags.h"
#include "gui/MScrollBar.h"
#include "gui/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MResourceLibrary.h"
#include "kernel/MException.h"

MTexturedStyle::ControlCaptionInstance::MCaptionPanel::MCaptionPanel(MControl& parent, const MStringT<60>& id)
    : MControl(parent, id) {
  m_Flags.Set(MControlFlag::kCaptionPanel, true);
  m_Flags.Set(MControlFlag::kSection, false);
}

MTexturedStyle::ControlCaptionInstance::ControlCaptionInstance(MControl& control) : m_Control(control) {
  m_Panel = new MCaptionPanel(control, MStringT<60>("CaptionPanel"));
  m_Panel->SetControlFlag(MControlFlag::kKeptOnPartialDestruction, true);
  m_Panel->m_OnDestroy.Add(this, &ControlCaptionInstance::OnPanelDestroyed);

  std::vector<MCaptionButton*> buttons;
  for (int i = 0; i < control.m_CaptionButtons.GetCount(); ++i) buttons.push_back(control.m_CaptionButtons[i]);
  // The order is a signed byte (156 stands for -100 and comes first).
  std::stable_sort(buttons.begin(), buttons.end(), [](const MCaptionButton* lhs, const MCaptionButton* rhs) {
    return static_cast<int8_t>(lhs->m_Order) < static_cast<int8_t>(rhs->m_Order);
  });
  for (MCaptionButton* button : buttons) {
    auto* shown = new MButton(*m_Panel, button->m_ID, button->m_Content);
    if (button->m_Flags & MCaptionButton::kShowSwitchedContent) shown->SetSwitchedContent(button->m_SwitchedContent);
    shown->SetSecondaryContent(button->m_SecondaryContent);
    shown->SetAdaptiveContent(button->m_AdaptiveContent);
    shown->m_AdaptiveContentEnabled = (button->m_Flags & MCaptionButton::kUseAdaptiveContent) != 0;
    shown->SetSwitchState(MTypeStorage<char, char>(button->m_SwitchState.GetPointer()));
    shown->SetSecondaryState(MTypeStorage<char, char>(button->m_SecondState.GetPointer()));
    shown->m_Switchable = (button->m_Flags & MCaptionButton::kSwitchable) != 0;
    shown->m_MinimalClientSize.x = button->m_MinimalClientWidth;
    shown->m_MaximalClientSize.x = button->m_MaximalClientWidth;
    shown->m_LayoutRatio.x = button->m_LayoutRatio;
    shown->m_Colorize = button->m_Colorize;
    shown->m_ControlType = (button->m_Flags & MCaptionButton::kNoBackground) ? MControlType::NoBackground
                                                                              : MControlType::CaptionButton;
    shown->SetHelpMessage(button->m_HelpText);
    // Dimmed unless the button asks for its full strength.
    shown->m_ContentAlpha = (button->m_Flags & MCaptionButton::kFullOpacity) ? 255 : 180;
    shown->m_Tags.Set(MCaptionButton::kControlTag, button, false);
    // The user data of the button (tag 0) goes with its control, borrowed.
    if (MTaggedObject* data = button->m_Tags.Get(0)) shown->m_Tags.Set(0, data, false);
    shown->m_OnChange.Add(&control, &MControl::OnCaptionButtonClickHandler);
    shown->m_OnSystemEvent.Add(&button->m_OnSystemEvent, &MEvent<MOnSystemEventParams>::OnEvent);
    button->m_ButtonControl = shown;
  }
  AddStandardButtons();
  m_Panel->m_OnRightUp.Add(this, &ControlCaptionInstance::OnPanelRightUp);
  Update();
}

void MTexturedStyle::ControlCaptionInstance::AddStandardButtons() {
  struct Standard {
    const char* m_ID;
    uint8_t m_Bit;  // of the control's caption-button bits
    bool m_OfWindow;
    void (MControl::*m_Handler)(MOnNotifyParams&);
  };
  static const Standard kStandard[] = {
      {"Collapse", 0x10, false, &MControl::OnCollapseHandler},
      {"Minimize", 0x04, true, &MControl::OnMinimizeHandler},
      {"Maximize", 0x02, true, &MControl::OnMaximizeHandler},
      {"Close", 0x01, true, &MControl::OnCloseHandler},
  };
  MControl& root = *m_Control.GetWindow();
  const bool window = m_Control.IsTopLevel() && m_Control.HasControlFlag(MControlFlag::kSystemWindowCreated) &&
                      !m_Control.HasControlFlag(MControlFlag::kEmbedded);
  const bool collapsable = m_Control.HasControlFlag(MControlFlag::kCollapsable);
  for (const Standard& standard : kStandard) {
    if (!(m_Control.m_CaptionButtonsShown & standard.m_Bit)) continue;
    if (standard.m_OfWindow ? !window : !collapsable) continue;
    auto* shown = new MButton(*m_Panel, MStringT<60>(standard.m_ID), MContent(standard.m_ID, MSet<char>{3, 4}));
    shown->m_ControlType = MControlType::NoBackground;
    MControl& target = standard.m_OfWindow ? root : m_Control;
    shown->m_OnChange.Add(&target, standard.m_Handler);
    if (standard.m_Bit == 0x02) {
      // The maximise button shows switched while its window is maximised (Update).
      shown->m_Switchable = true;
      m_Maximize = shown;
    }
  }
}

void MTexturedStyle::ControlCaptionInstance::OnPanelRightUp(MOnClickParams& params) {
  m_Control.OnControlCaptionRHandler(params);
}

MTexturedStyle::ControlCaptionInstance::~ControlCaptionInstance() {
  for (int i = 0; i < m_Control.m_CaptionButtons.GetCount(); ++i) m_Control.m_CaptionButtons[i]->m_ButtonControl = nullptr;
  delete m_Panel;
}

void MTexturedStyle::ControlCaptionInstance::OnPanelDestroyed(MOnNotifyParams&) {
  m_Panel = nullptr;
  m_Maximize = nullptr;
}

void MTexturedStyle::ControlCaptionInstance::Update() {
  if (!m_Panel) return;
  for (int i = 0; i < m_Control.m_CaptionButtons.GetCount(); ++i) {
    MCaptionButton& button = *m_Control.m_CaptionButtons[i];
    MControl* shown = button.m_ButtonControl;
    if (!shown) continue;
    const bool ownerAllows = !(button.m_Flags & MCaptionButton::kEnabledWithOwner) ||
                             m_Control.HasControlFlag(MControlFlag::kSubControlsEnabled);
    shown->SetVisible((button.m_Flags & MCaptionButton::kVisible) ? 1 : 0);
    shown->SetEnabled(((button.m_Flags & MCaptionButton::kEnabled) && ownerAllows) ? 1 : 0);
    shown->SetControlFlag(MControlFlag::kDocumentedByParent, (button.m_Flags & MCaptionButton::kDocumented) != 0);
  }
  if (m_Maximize) m_Maximize->SetSwitched(m_Control.GetWindow()->IsMaximized());
}

void MTexturedStyle::OnCaptionClick(MOnClickParams& params) {
  auto* panel = static_cast<MControl*>(params.m_Sender);
  MControl* control = panel ? panel->GetParent() : nullptr;
  if (!control) return;
  // Collapsing wins over whatever else the control could do.
  if (control->HasControlFlag(MControlFlag::kCollapsable)) {
    control->SetCollapsed(MTypeStorage<char, char>(control->IsCollapsed() ? 0 : 1));
    return;
  }
  if (!control->IsTopLevel()) return;
  const bool maximisable = (control->m_CaptionButtonsShown & 0x02) != 0 && control->IsResizable(true);
  const bool commandHeld = (control->GetButtons() & 0x10) != 0;
  if (maximisable && !commandHeld) {
    if (control->IsMaximized()) control->UnMaximize();
    else control->Maximize();
    return;
  }
  if (control->IsMaximized()) control->UnMaximize();
  control->RedetectMinimalSizeAndSetSizeToMinimum(false);
  control->Initialize();
}

int MTexturedStyle::ProcessScrollBarMouseEvent(MScrollBar& bar, const MSystemEventParams& params) {
  return bar.DefaultProcessScrollBarMouseEvent(ScrollBarArrowSize(bar), params);
}

int MTexturedStyle::GetScrollBarCursor(MScrollBar& bar, const MVector2DT<int>& position, MCursor** cursor) {
  return bar.DefaultGetScrollBarCursor(ScrollBarArrowSize(bar), position, cursor);
}

int MTexturedStyle::ScrollBarArrowSize(MScrollBar& bar) const {
  return bar.m_ControlType == MControlType::HScrollBar ? m_ScrollBars[0].m_ArrowSize.x : m_ScrollBars[1].m_ArrowSize.y;
}

MControl* MTexturedStyle::GetCaptionButtonControl(MControl& control, MCaptionButton& button) {
  return button.m_Owner == &control ? button.m_ButtonControl : nullptr;
}

// ---- Configuration ------------------------------------------------------------------------------

namespace {

bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStringsCS(a, 0, b, 0, a.GetLength()) == 0;
}

// Same attributes (any order) and the same children in order, recursively.
bool SameItems(const MXmlItem& a, const MXmlItem& b) {
  if (a.GetAttributeCount() != b.GetAttributeCount() || a.GetSubItemCount() != b.GetSubItemCount()) return false;
  for (const MAttribute* attribute = a.GetFirstAttribute(); attribute; attribute = attribute->m_Next) {
    const MAttribute* other = b.FindAttribute(attribute->m_Name);
    if (!other || !SameText(attribute->m_Value.GetString(), other->m_Value.GetString())) return false;
  }
  const MXmlItem* other = b.GetFirstSubItem();
  for (const MXmlItem* child = a.GetFirstSubItem(); child; child = child->m_Next, other = other->m_Next)
    if (!SameText(child->m_Name, other->m_Name) || !SameItems(*child, *other)) return false;
  return true;
}

}  // namespace

MStyle* MTexturedStyle::Duplicate() { return new MTexturedStyle; }

namespace {
const MStringAndHashT<24> kStyleKey(MStringT<60>("Style"));
const MStringAndHashT<24> kResizeKey(MStringT<60>("Resize"));
}  // namespace

MStyleInfo MTexturedStyle::GetInfo() {
  return {0, 1, MStringT<60>("MTexturedStyle"), MStringT<60>("Universal textured style using XML definition"),
          MStringT<60>("Copyright the Glarvex developers")};
}

MTexturedStyle::~MTexturedStyle() { DeleteDPICopies(); }

void MTexturedStyle::DeleteDPICopies() {
  // Only the owning style releases a pack it was handed; its copies borrowed it.
  const bool handedIn = IsResourceLibraryHandedIn();
  for (MTexturedStyle* copy : m_DPICopies) {
    if (handedIn) copy->ForgetResourceLibrary();
    delete copy;
  }
  m_DPICopies.clear();
}

void MTexturedStyle::Load(MStream& stream) {
  DeleteDPICopies();
  MBaseStyle::Load(stream);
}

void MTexturedStyle::SetResourceLibrary(MResourceLibrary& library) {
  if (HasResources() && &library != &GetResources()) DeleteDPICopies();
  MBaseStyle::SetResourceLibrary(library);
}

MStyle* MTexturedStyle::GetStyleForWindow(MControl& window) {
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  if (!system) return this;
  const double factor = system->GetDPIFactor(window);
  if (!(std::fabs(factor - m_DPIFactor) >= 1e-10)) return this;  // a NaN factor counts as ours
  for (MTexturedStyle* copy : m_DPICopies)
    if (std::fabs(copy->m_DPIFactor - factor) < 1e-10) return copy;
  MWindowsModule* module = m_Module;
  if (!module) return this;

  const bool handedIn = IsResourceLibraryHandedIn();
  MXmlItem& settings = handedIn ? GetResources().m_Definition : m_Configuration;
  const MAttribute* stored = settings.FindAttribute(kResizeKey);
  const MVariant previous = stored ? stored->m_Value : MVariant();
  const double resize = stored ? stored->m_Value.GetDouble() : 1.0;
  const auto restore = [&] {
    if (stored) settings.SetAttribute(kResizeKey, previous);
    else settings.DeleteAttribute(kResizeKey);
  };
  settings.SetAttribute(kResizeKey, MVariant(factor * resize / m_DPIFactor));
  auto* copy = new MTexturedStyle;
  try {
    copy->m_Module = module;
    if (handedIn) copy->SetResourceLibrary(GetResources());
    else copy->LoadConfiguration(m_Configuration);
    // A configuration names its pack only once packs are found by name; a copy without
    // one would paint nothing of the style.
    if (!copy->HasResources()) throw MException(MStringT<60>(), MStringT<60>("Style resources have not been loaded."), 0);
    copy->Initialize(*module);
    copy->m_DPIFactor = factor;
    m_DPICopies.push_back(copy);
  } catch (MException&) {
    if (handedIn) copy->ForgetResourceLibrary();
    delete copy;
    restore();
    return this;
  }
  restore();
  return copy;
}

void MTexturedStyle::LoadConfiguration(MXmlItem& configuration) {
  m_Configuration.Clear();
  m_Configuration += configuration;
  m_StyleName = configuration.GetAttribute(kStyleKey, MStringT<60>());
  if (HasResources()) MBaseStyle::LoadConfiguration(configuration);
}

void MTexturedStyle::SaveConfiguration(MXmlItem& configuration) {
  if (!HasResources()) {
    configuration += m_Configuration;
    return;
  }
  MBaseStyle::SaveConfiguration(configuration);
  configuration.SetAttribute(kStyleKey, MVariant(m_StyleName));
}

bool MTexturedStyle::IsSameConfiguration(MXmlItem& configuration) {
  const MStringT<60> name = configuration.GetAttribute(kStyleKey, MStringT<60>());
  if (name.GetLength() != m_StyleName.GetLength() ||
      MStringT<60>::CompareStrings(name, 0, m_StyleName, 0, name.GetLength()) != 0)
    return false;
  return HasResources() ? MBaseStyle::IsSameConfiguration(configuration) : SameItems(m_Configuration, configuration);
}

void MTexturedStyle::Initialize(MWindowsModule& module) {
  if (!HasResources()) {
    // A configuration names its pack only once packs are found by name: until then the
    // style paints and measures plainly.
    m_DPIFactor = GetSystemDPIFactor();
    MStyle::Initialize(module);
    return;
  }
  DeleteDPICopies();
  m_DPIFactor = GetSystemDPIFactor();
  MBaseStyle::Initialize(module);
  MResourceLibrary& library = GetResources();
  MXmlItem& definition = library.m_Definition;
  if (&library != m_PackTaken) {
    m_PackTaken = &library;
    for (const MAttribute* attribute = definition.GetFirstAttribute(); attribute; attribute = attribute->m_Next)
      m_Configuration.SetAttribute(attribute->m_Name, attribute->m_Value);
    for (const MXmlItem* child = definition.GetFirstSubItem(); child; child = child->m_Next) {
      if (SameText(child->m_Name, MStringT<60>(MResourceLibrary::RootName))) continue;
      MXmlItem* copy = new MXmlItem;
      *copy = *child;
      m_Configuration.AppendSubItem(copy);
    }
  }
  LoadDefinition(definition);
}
