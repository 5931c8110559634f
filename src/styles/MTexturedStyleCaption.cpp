// The textured style's caption strips: the caption panel over a captioned control, its
// title placeholder, the button controls of the user's and the standard caption buttons,
// and what a double click on the caption does.
#include <algorithm>
#include <vector>

#include "graphics/MFont.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControlContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MScopedControlFlag.h"
#include "gui/layout/MLayout.h"
#include "kernel/MException.h"
#include "styles/MTexturedStyle.h"

using CaptionInstance = MTexturedStyle::ControlCaptionInstance;

namespace {

// The option bits of an MCaptionButton this file reads besides the named ones.
constexpr uint16_t kUpperCaseOption = 0x0200;
constexpr uint16_t kSpacerAfterOption = 0x0400;

MStringT<60> Text(const char* text) { return MStringT<60>(text); }

}  // namespace

// ---- Panel, placeholder, button control ------------------------------------------------------

CaptionInstance::MCaptionPanel::MCaptionPanel(MControl& control, CaptionDescriptor* descriptor)
    : MPanel(control, Text("CaptionPanel"), 0), m_Descriptor(descriptor) {
  // This flag makes MTexturedStyle::SetupControlInversion leave the panel alone.
  m_Flags.Set(MControlFlag::kCaptionPanel, true);
  m_Flags.Set(MControlFlag::kSection, false);
  m_Flags.Set(MControlFlag::kOverlayControl, true);
  m_Flags.Set(MControlFlag::kEnableSaveState, false);
  m_Flags.Set(MControlFlag::kKeptOnPartialDestruction, true);
  // Without a descriptor there is nothing to measure the title by, so the placeholder waits until
  // Update(style, control) supplies one.
  if (descriptor) m_Dummy = new MCaptionContentDummy(*this, descriptor);
}

// A double click is consumed here and passed to the listeners; other events take the normal path
// of a control.
int CaptionInstance::MCaptionPanel::Event(const MSystemEventParams& params) {
  if (params.m_Kind == MSystemEventParams::kLeftDoubleClick) {
    MOnClickParams click;
    // The sender has to be the panel: MTexturedStyle::OnCaptionClick finds the captioned control
    // as the sender's parent.
    click.m_Sender = this;
    m_OnCaptionClick.ExecuteImmediately(click);
    return 1;
  }
  return MControl::Event(params);
}

// Adds back the side borders that Update takes off the panel's width, so the minimum covers the
// whole caption. Content of 120 with borders of 6 and 10 asks for 136. The sum is formed in long
// long so that it cannot overflow before it is clamped.
void CaptionInstance::MCaptionPanel::PostProcessMinimalSize(MVector2DT<int>& size) {
  if (!m_Descriptor) return;
  const long long grown =
      static_cast<long long>(size.x) + m_Descriptor->m_ContentLeftBorder + m_Descriptor->m_ContentRightBorder;
  size.x = static_cast<int>(std::clamp<long long>(grown, 0, MLayout::kMaxCoordinate));
}

CaptionInstance::MCaptionContentDummy::MCaptionContentDummy(MCaptionPanel& panel, CaptionDescriptor* descriptor)
    : MPanel(panel, Text("Dummy"), 0), m_Descriptor(descriptor) {
  m_LayoutRatio.x = 0;
  m_Flags.Set(MControlFlag::kEnableSaveState, false);
  // Clicks on the title fall through to the panel (double click, right click).
  m_Flags.Set(MControlFlag::kStatic, true);
}

// Asks for the width of the title, measured in the caption's font, and leaves the height as the
// caller set it. The captioned control is two levels up, the parent of the panel. Without it or a
// descriptor both values stay as they came in.
void CaptionInstance::MCaptionContentDummy::GetMinimalClientAreaSize(int& width, int& height) {
  (void)height;
  MControl* panel = GetParent();
  MControl* served = panel ? panel->GetParent() : nullptr;
  if (!served || !m_Descriptor) return;
  // The descriptor's font number is forced into 0 to 7 before the cast, so a value outside that
  // range picks the nearest end.
  const auto font = static_cast<MStdFont::Enum>(std::clamp<int>(m_Descriptor->m_CaptionFont, 0, 7));
  long long measured = 0;
  if (served->m_CaptionContent) {
    MContent content = *served->m_CaptionContent;
    content.GetWritable().m_Font = font;
    // Measured as the title is painted: in capitals when the caption is.
    MScopedControlFlag upper(*this, MControlFlag::kUpperCase, served->HasControlFlag(MControlFlag::kCaptionUpperCase));
    // The drawer is made for the placeholder, not for the captioned control, which is why the
    // upper case flag is set on this object while measuring.
    MControlMeasuringDrawer drawer(*this);
    int w = 0, h = 0;
    content.GetSize(drawer.Get(), w, h);
    measured = w;
  } else {
    // The textured style answers fonts through the base style (its own answer is the plain one).
    MStyle* style = served->GetStyleForWindow();
    auto* textured = dynamic_cast<MTexturedStyle*>(style);
    MFont* captionFont = textured ? textured->MBaseStyle::GetFont(font, nullptr, MControlState::Set{})
                         : style  ? style->GetFont(font, nullptr, MControlState::Set{})
                                  : nullptr;
    // With no style or no font the text counts as 0 wide, and the placeholder still asks for the
    // extra 8 below.
    if (captionFont) measured = captionFont->GetTextWidth(served->GetCaptionText());
  }
  // Adds 8 pixels of room to the title: text of 93 asks for 101.
  width = static_cast<int>(std::clamp<long long>(measured + 8, 0, MLayout::kMaxCoordinate));
}

void CaptionInstance::MCaptionContentDummy::InitializeControl() {
  // Measured before the base initialisation runs, so that it works with the width of the current
  // title.
  DetectMinimalSize();
  MControl::InitializeControl();
}

CaptionInstance::MCaptionButtonControl::MCaptionButtonControl(MCaptionPanel& panel, const MStringT<60>& id,
                                                              const MContent& content)
    : MButton(panel, id, content), m_Panel(&panel) {}

// ---- The instance ----------------------------------------------------------------------------

CaptionInstance::ControlCaptionInstance(MControl& control) : m_Control(control) {
  // A panel made this way has no placeholder and no descriptor yet; the Update() below can only
  // build the buttons.
  m_Panel = new MCaptionPanel(control, nullptr);
  // The panel is a child of the control and can go before this instance does. The notification is
  // what clears the pointers in time.
  m_Panel->m_OnDestroy.Add(this, &ControlCaptionInstance::OnPanelDestroyed);
  m_Panel->m_OnRightUp.Add(this, &ControlCaptionInstance::OnPanelRightUp);
  Update();
}

// Builds no buttons itself. Attach calls Update(style, control) right after, which sets size,
// position and buttons.
CaptionInstance::ControlCaptionInstance(MControl& control, CaptionDescriptor& descriptor) : m_Control(control) {
  m_Panel = new MCaptionPanel(control, &descriptor);
  m_Panel->m_OnDestroy.Add(this, &ControlCaptionInstance::OnPanelDestroyed);
  m_Panel->m_OnRightUp.Add(this, &ControlCaptionInstance::OnPanelRightUp);
}

CaptionInstance::~ControlCaptionInstance() {
  // Without a panel the control is being torn down and its caption buttons are gone.
  if (!m_Panel) return;
  // Has to come before the panel is deleted: the button descriptions belong to the control, live
  // on, and would otherwise point to deleted controls.
  ForgetControls();
  delete m_Panel;
}

// Cuts both links from a description to its control: the direct pointer and the tag whose
// m_Control is the slot for ManageButton. If the tag stayed, the next Rebuild would take the old
// control as still existing and reuse it.
void CaptionInstance::ForgetControls() {
  for (int i = 0; i < m_Control.m_CaptionButtons.GetCount(); ++i) {
    MCaptionButton& button = *m_Control.m_CaptionButtons[i];
    button.m_ButtonControl = nullptr;
    button.m_Tags.Remove(kSpecialTag);
  }
}

void CaptionInstance::OnPanelDestroyed(MOnNotifyParams&) {
  // The controls went with the panel; descriptions still alive must not keep them.
  ForgetControls();
  // A null panel is the sign that the caption is gone; the destructor and both Update methods test
  // it and do nothing more.
  m_Panel = nullptr;
  m_Close = m_Minimize = m_Maximize = m_Help = m_Collapse = nullptr;
}

void CaptionInstance::OnPanelRightUp(MOnClickParams& params) { m_Control.OnControlCaptionRHandler(params); }

// Finds or creates the caption instance of a control and brings it up to date. Returns null when
// there is no instance yet and either the style has no descriptor for this caption type or the
// control's tag set is full. An existing instance is updated even without a descriptor, which
// hides its panel.
CaptionInstance* CaptionInstance::Attach(MTexturedStyle& style, MControl& control) {
  CaptionDescriptor* descriptor =
      style.GetCaptionDescriptor(control.m_ControlType, static_cast<MCaptionType::Enum>(control.m_CaptionType));
  ControlCaptionInstance* instance = Get(control);
  if (!instance) {
    if (!descriptor) return nullptr;
    // The first free slot from slot 1 on, wrapping after the last.
    constexpr int kSlots = MTagSet<16>::GetSlotCount();
    MTagSet<16>::Slot* free = nullptr;
    for (int i = 0; i < kSlots && !free; ++i) {
      // With n slots the search runs 1, 2, ..., n - 1, 0, so slot 0 is taken last. A tag of -1
      // marks a free slot.
      MTagSet<16>::Slot& slot = control.m_Tags.GetSlot((i + 1) % kSlots);
      if (slot.m_Tag == -1) free = &slot;
    }
    // Tested before anything is created, so a full tag set leaves no instance or panel behind.
    if (!free) return nullptr;
    instance = new ControlCaptionInstance(control, *descriptor);
    // Subscribed at creation and not in Update, which runs many times; otherwise one double click
    // would be handled several times.
    instance->m_Panel->m_OnCaptionClick.Add(&style, &MTexturedStyle::OnCaptionClick);
    free->m_Tag = kInstanceTag;
    // The control's tag set owns the instance from here on.
    free->m_Kind = MTagSet<16>::kOwned;
    free->m_Object = instance;
  }
  instance->Update(style, control);
  return instance;
}

CaptionInstance* CaptionInstance::Get(MControl& control) {
  return dynamic_cast<ControlCaptionInstance*>(control.m_Tags.Get(kInstanceTag));
}

// Brings the panel in line with the style and the control: descriptor, place, size, then buttons.
// Needed again whenever the control's size, caption type or style changes.
void CaptionInstance::Update(MTexturedStyle& style, MControl& control) {
  if (!m_Panel) return;
  CaptionDescriptor* descriptor =
      style.GetCaptionDescriptor(control.m_ControlType, static_cast<MCaptionType::Enum>(control.m_CaptionType));
  if (control.m_CaptionType == MCaptionType::None || !descriptor) {
    // The panel is hidden but kept, so a later caption type with a descriptor can show it again.
    m_Panel->SetVisible(0);
    return;
  }
  m_Panel->m_Descriptor = descriptor;
  if (m_Panel->m_Dummy) {
    m_Panel->m_Dummy->m_Descriptor = descriptor;
  } else {
    // A panel built without a descriptor gets its placeholder now, in front of its children.
    m_Panel->m_Dummy = new MCaptionContentDummy(*m_Panel, descriptor);
    MPointerList<MControl>& children = m_Panel->m_SubControls;
    // Constructing the placeholder added it as the last child. It is taken out there and put
    // first: close, help, placeholder becomes placeholder, close, help.
    children.Delete(children.GetCount() - 1, 1);
    children.Insert(0, m_Panel->m_Dummy);
  }

  const auto clamp = [](long long value) { return static_cast<int>(std::clamp<long long>(value, 0, MLayout::kMaxCoordinate)); };
  m_Panel->m_Position = MVector2DT<int>(descriptor->m_ContentLeftBorder, descriptor->m_ContentTopBorder);
  m_Panel->m_Colorize = control.m_Colorize;
  long long width = control.m_Size.x;
  // A collapsed control can be wider than its normal size, and the caption has to span the larger
  // of the two.
  if (control.IsCollapsed()) width = std::max<long long>(width, control.m_CollapsedSize.x);
  // What is left of the caption image inside the content borders. A width of 300 with side borders
  // 6 and 10, and an image height of 24 with borders 2 and 3, give 284 x 19. Borders larger than
  // the space give 0, not a negative size.
  m_Panel->m_Size = MVector2DT<int>(
      clamp(width - descriptor->m_ContentLeftBorder - descriptor->m_ContentRightBorder),
      clamp(static_cast<long long>(descriptor->m_CaptionImageHeight) - descriptor->m_ContentTopBorder -
            descriptor->m_ContentBottomBorder));
  Rebuild();
  // An earlier call may have hidden the panel.
  m_Panel->SetVisible(1);
}

// Refreshes the buttons alone, for changes that leave descriptor and geometry as they are.
void CaptionInstance::Update() {
  if (m_Panel) Rebuild();
}

// Throws the layout away and lays the row out again, while the button controls are kept and
// reused. From the start the row holds the title, the control's own buttons by their order, then
// collapse, minimize, maximize and close.
void CaptionInstance::Rebuild() {
  m_Panel->ClearLayouts();
  // ManageButton finds this row as the panel's last layout, so it must exist before the first
  // call.
  auto* row = new MLayoutHorizontal(*m_Panel);
  if (m_Panel->m_Dummy) row->Add(*m_Panel->m_Dummy);
  m_Count = 0;

  // Sorting works on a copy of the pointers, so the control's own list keeps the order in which
  // buttons were added.
  std::vector<MCaptionButton*> buttons;
  for (int i = 0; i < m_Control.m_CaptionButtons.GetCount(); ++i) buttons.push_back(m_Control.m_CaptionButtons[i]);
  // The order is a signed byte (156 stands for -100 and comes first); equal orders keep the
  // order they were added in.
  std::stable_sort(buttons.begin(), buttons.end(), [](const MCaptionButton* lhs, const MCaptionButton* rhs) {
    return static_cast<int8_t>(lhs->m_Order) < static_cast<int8_t>(rhs->m_Order);
  });
  for (MCaptionButton* button : buttons) {
    auto* tag = dynamic_cast<SpecialCaptionButtonTag*>(button->m_Tags.Get(kSpecialTag));
    if (!tag) {
      tag = new SpecialCaptionButtonTag;
      // Every slot in use: the button goes without a control (Set deleted the tag).
      if (!button->m_Tags.Set(kSpecialTag, tag, true)) continue;
    }
    const uint16_t options = button->m_Flags;
    // m_Count is still 0 for the first button, which therefore gets no spacer even with the bit
    // set.
    const bool spacer = m_Count > 0 && (options & kSpacerAfterOption) != 0;
    // The slot lives in the description's tag, so the control made on the first pass is found
    // again on later ones. Show is true even for an invisible button; SetVisible below decides
    // from the options.
    ManageButton(tag->m_Control, true, button->m_ID, button->m_Content, m_Control,
                 &MControl::OnCaptionButtonClickHandler, spacer, button);
    MCaptionButtonControl& shown = *tag->m_Control;
    // The way back from the control to its description. The last argument is false as the control
    // does not own it.
    shown.m_Tags.Set(MCaptionButton::kControlTag, button, false);
    button->m_ButtonControl = &shown;

    shown.SetHelpMessage(button->m_HelpText);
    // A button with kEnabledWithOwner is also disabled while the control has its sub-controls
    // disabled; one without it follows its own enabled option alone.
    const bool ownerAllows = !(options & MCaptionButton::kEnabledWithOwner) ||
                             m_Control.HasControlFlag(MControlFlag::kSubControlsEnabled);
    shown.SetVisible((options & MCaptionButton::kVisible) ? 1 : 0);
    shown.SetEnabled(((options & MCaptionButton::kEnabled) && ownerAllows) ? 1 : 0);
    shown.SetControlFlag(MControlFlag::kDocumentedByParent, (options & MCaptionButton::kDocumented) != 0);
    shown.m_Colorize = button->m_Colorize;
    shown.m_Switchable = (options & MCaptionButton::kSwitchable) != 0;
    if (options & MCaptionButton::kShowSwitchedContent) shown.SetSwitchedContent(button->m_SwitchedContent);
    else shown.DisableSwitchedContent();
    shown.SetSecondaryContent(button->m_SecondaryContent);
    shown.SetAdaptiveContent(button->m_AdaptiveContent);
    shown.m_AdaptiveContentEnabled = (options & MCaptionButton::kUseAdaptiveContent) != 0;
    // Built on the description's own pointer, so the control and the description share one switch
    // state. The secondary state works the same way.
    shown.SetSwitchState(MTypeStorage<char, char>(button->m_SwitchState.GetPointer()));
    shown.SetSecondaryState(MTypeStorage<char, char>(button->m_SecondState.GetPointer()));
    // The user data of the button (tag 0) goes with its control, borrowed.
    if (MTaggedObject* data = button->m_Tags.Get(0)) shown.m_Tags.Set(0, data, false);
    else shown.m_Tags.Remove(0);
  }

  // Help is reached through the window's help key in this style.
  if (m_Help) m_Help->SetVisible(0);

  // Bit 0x01 stands for close, 0x02 for maximize and 0x04 for minimize. A value of 5 allows
  // minimize and close but not maximize.
  const uint8_t shownBits = m_Control.m_CaptionButtonsShown;
  // The window buttons need a native window of the control's own (not a host's view).
  const bool window = m_Control.IsTopLevel() && m_Control.HasControlFlag(MControlFlag::kSystemWindowCreated) &&
                      !m_Control.HasControlFlag(MControlFlag::kEmbedded);
  const auto icon = [](const char* name) {
    return MContent(static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))), MSet<unsigned char>());
  };
  // Collapsing does not depend on a native window, so this button is offered on any control that
  // asks for it.
  ManageButton(m_Collapse, m_Control.IsShowCollapseButton(), Text("Collapse"), icon("collapse"), m_Control,
               &MControl::OnCollapseHandler, false, nullptr);
  ManageButton(m_Minimize, window && (shownBits & 0x04) && m_Control.IsMinimizable(), Text("Minimize"),
               icon("minimize"), m_Control, &MControl::OnMinimizeHandler, false, nullptr);
  ManageButton(m_Maximize, window && (shownBits & 0x02) && m_Control.IsResizable(1), Text("Maximize"),
               icon("fullscreen"), m_Control, &MControl::OnMaximizeHandler, false, nullptr);
  // Null until the button was first shown. The switched look is set on every rebuild, as the
  // window may have been maximized by other means than this button.
  if (m_Maximize) {
    m_Maximize->m_Switchable = true;
    m_Maximize->SetSwitched(m_Control.IsMaximized());
  }
  ManageButton(m_Close, window && (shownBits & 0x01), Text("Close"), icon("close"), m_Control,
               &MControl::OnCloseHandler, false, nullptr);
}

// Shows or hides one caption button. Hiding keeps the control for later use but leaves it out of
// the row; showing creates it on first use and appends it to the row. Returns true just when a
// control was created.
bool CaptionInstance::ManageButton(MCaptionButtonControl*& slot, bool show, const MStringT<60>& id,
                                   const MContent& content, MControl& target,
                                   void (MControl::*handler)(MOnNotifyParams&), bool spacer, MCaptionButton* user) {
  if (!show) {
    if (slot) {
      slot->SetVisible(0);
      if (slot->m_Spacer) slot->m_Spacer->SetVisible(0);
    }
    return false;
  }
  bool created = false;
  if (slot) {
    // An existing control gets new content and is shown. Type, sizes, options and handlers below
    // are set once, at creation.
    slot->SetContent(content);
    slot->SetVisible(1);
  } else {
    slot = new MCaptionButtonControl(*m_Panel, id, content);
    MCaptionButtonControl& shown = *slot;
    shown.SetControlFlag(MControlFlag::kTabStop, false);
    if (user) {
      const uint16_t options = user->m_Flags;
      shown.m_ControlType =
          (options & MCaptionButton::kNoBackground) ? MControlType::NoBackground : MControlType::CaptionButton;
      // Dimmed unless the button asks for its full strength.
      shown.m_ContentAlpha = (options & MCaptionButton::kFullOpacity) ? 255 : 180;
      shown.m_LayoutRatio.x = user->m_LayoutRatio;
      shown.m_MinimalClientSize.x = user->m_MinimalClientWidth;
      shown.m_MaximalClientSize.x = user->m_MaximalClientWidth;
      shown.SetControlFlag(MControlFlag::kUpperCase, (options & kUpperCaseOption) != 0);
      if (!(options & MCaptionButton::kKeepsSizing)) {
        shown.SetControlFlag(MControlFlag::kDetectMinimalWidth, false);
        shown.SetControlFlag(MControlFlag::kDetectMinimalHeight, false);
      }
      // Added once: the control's system events reach the description's own event.
      shown.m_OnSystemEvent.Add(&user->m_OnSystemEvent, &MEvent<MOnSystemEventParams>::OnEvent);
    } else {
      shown.m_ControlType = MControlType::CaptionButton;
      shown.m_LayoutRatio.x = 0;
    }
    // Comes after type, ratios, size limits and flags, as these enter into the size it detects.
    shown.DetectMinimalSize();
    // Added at creation only; adding it on every rebuild would run the handler several times for
    // one click.
    shown.m_OnChange.Add(&target, handler);
    created = true;
  }
  MList<MLayout>& layouts = m_Panel->m_Layouts;
  // Appends to the row made by Rebuild, so the order of the ManageButton calls is the order on the
  // caption.
  if (layouts.GetCount() > 0) layouts[layouts.GetCount() - 1]->Add(*slot);
  slot->m_Colorize = m_Panel->m_Colorize;
  ++m_Count;
  if (spacer) {
    if (!slot->m_Spacer) {
      // An empty gap 8 pixels wide behind the button, made when first needed and afterwards just
      // shown or hidden.
      slot->m_Spacer = new MSpacer(*m_Panel, MStringT<60>(), MVector2DT<int>(8, 1));
      slot->m_Spacer->m_LayoutRatio.x = 0;
      slot->m_Spacer->DetectMinimalSize();
    }
    slot->m_Spacer->SetVisible(1);
    if (layouts.GetCount() > 0) layouts[layouts.GetCount() - 1]->Add(*slot->m_Spacer);
  } else if (slot->m_Spacer) {
    slot->m_Spacer->SetVisible(0);
  }
  return created;
}

// ---- The style's side ------------------------------------------------------------------------

MControl* MTexturedStyle::GetCaptionButtonControl(MControl& control, MCaptionButton& button) {
  // A button that belongs to another control has no control in this caption.
  if (button.m_Owner != &control) return nullptr;
  auto* tag = dynamic_cast<ControlCaptionInstance::SpecialCaptionButtonTag*>(
      button.m_Tags.Get(ControlCaptionInstance::kSpecialTag));
  return tag ? tag->m_Control : nullptr;
}

// Tries in turn: collapse or expand, maximize or restore, and last shrink to the minimal size. The
// first that applies ends the handling.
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
  // The same bit and the same test that decide about the maximize button in Rebuild, apart from
  // the native window checks there.
  const bool maximisable = (control->m_CaptionButtonsShown & 0x02) != 0 && control->IsResizable(true);
  const bool commandHeld = (control->GetButtons() & 0x10) != 0;
  if (maximisable && !commandHeld) {
    if (control->IsMaximized()) control->UnMaximize();
    else control->Maximize();
    return;
  }
  // Reached when the window cannot be maximized or the command key is held. It leaves the
  // maximized state first, so that the minimal size is applied to a normal window.
  if (control->IsMaximized()) control->UnMaximize();
  control->RedetectMinimalSizeAndSetSizeToMinimum(false);
  control->Initialize();
}
