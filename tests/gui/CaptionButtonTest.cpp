// Caption buttons and their owner, the enable button, the caption instance a style builds
// for them, and the push button's activation key and documentation hooks.
#include <gtest/gtest.h>

#include <string>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/widgets/MButton.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "styles/MTexturedStyle.h"

namespace {

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Storage that holds its own value. Storage built from a pointer, as in the tests with an outside
// flag, reads and writes the variable it points to.
MTypeStorage<char, char> Own(char value) { return MTypeStorage<char, char>(value); }

// A caption button that tells when it is deleted.
struct TrackedButton : MCaptionButton {
  TrackedButton(const char* id, const MContent& content, char switchable, bool& gone)
      : MCaptionButton(Str(id), content, switchable, Own(0)), m_Gone(gone) {}
  // The override shows that the base destructor is virtual, so a delete through MCaptionButton*
  // gets here and sets the flag.
  ~TrackedButton() override { m_Gone = true; }
  // A reference to a variable of the test, which has to outlive the button because the destructor
  // writes to it.
  bool& m_Gone;
};

// Counts the events it hears and keeps what the last one said.
struct Listener : MEventTarget {
  void OnItemClick(MOnItemParams<MCaptionButton*>& params) {
    ++itemClicks;
    lastItem = params.m_Item;
  }
  void OnClick(MOnClickParams& params) {
    ++clicks;
    // A click run from the event queue carries its processor; one run directly has none. Comparing
    // deferred with clicks tells the two ways apart.
    deferred += params.m_Processor != nullptr;
  }
  void OnNotify(MOnNotifyParams& params) {
    ++notifies;
    sender = params.m_Sender;
  }
  void OnDocument(MOnItemParams<MDocumentationContext*>& params) { context = params.m_Item; }
  void OnSystem(MOnSystemEventParams& params) { systemKind = params.m_Event->m_Kind; }
  int itemClicks = 0;
  int clicks = 0;
  int deferred = 0;
  int notifies = 0;
  MCaptionButton* lastItem = nullptr;
  void* sender = nullptr;
  MDocumentationContext* context = nullptr;
  // Starts at -2 so that a test can see OnSystem storing a kind.
  int32_t systemKind = -2;
};

// Only kind and key code are set; position and modifier state keep their defaults.
MSystemEventParams Key(int32_t kind, int32_t code) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_KeyCode = code;
  return params;
}

TEST(CaptionButtons, DefaultsColourAndOwnership) {
  bool plainGone = false, switchGone = false;
  auto* owner = new MControl(nullptr, Str("Owner"));
  owner->m_Colorize = MColor(10, 20, 30, 255);
  const MContent content("Pin", MSet<char>{});
  auto* plain = new TrackedButton("Plain", content, 0, plainGone);
  auto* switching = new TrackedButton("Switch", content, 1, switchGone);

  EXPECT_EQ(plain->m_Flags, 0x1D3);
  // The switchable argument adds just 0x20: 0x1D3 | 0x20 is 0x1F3.
  EXPECT_EQ(switching->m_Flags, 0x1F3);
  EXPECT_EQ(plain->m_Order, 0);
  EXPECT_EQ(plain->m_MinimalClientWidth, 0);
  // The largest int, so by default the width has no practical upper limit.
  EXPECT_EQ(plain->m_MaximalClientWidth, 2147483647);
  // Grey with alpha 0 means that no colour was chosen. The alpha, not the grey, is what lets the
  // owner's colour in later.
  EXPECT_EQ(plain->m_Colorize, MColor(128, 128, 128, 0));
  EXPECT_EQ(Text(plain->m_ID), "Plain");
  EXPECT_EQ(plain->m_Content.GetData(), content.GetData()) << "the content is shared, not copied";
  EXPECT_EQ(plain->m_SwitchedContent.GetData(), nullptr);

  // Set before the button is added, because adding is the moment when the owner's colour is taken
  // over or not.
  switching->m_Colorize = MColor(1, 2, 3, 4);
  owner->AddUserCaptionButton(plain);
  owner->AddUserCaptionButton(switching);
  ASSERT_EQ(owner->m_CaptionButtons.GetCount(), 2);
  EXPECT_EQ(plain->m_Owner, owner);
  EXPECT_EQ(plain->m_Colorize, MColor(10, 20, 30, 255)) << "alpha 0 takes the owner's colour";
  EXPECT_EQ(switching->m_Colorize, MColor(1, 2, 3, 4)) << "a colour with alpha keeps itself";

  // The owner deletes the buttons added to it, so the test must not delete them itself.
  delete owner;
  EXPECT_TRUE(plainGone);
  EXPECT_TRUE(switchGone);
}

// A window with a panel the enable button switches; the panel holds an ordinary control
// and one that stays enabled by itself (flag 66).
class EnableButton : public testing::Test {
 protected:
  EnableButton() { m_Exempt->SetControlFlag(MControlFlag::kStaysEnabled, true); }
  // The body of a destructor runs before the members are destroyed, so clicks still queued find
  // the window, its controls and the listener alive.
  ~EnableButton() override { MEventProcessor::Global.ExecuteEvents(); }

  // The button control the style shows for button (built by the caption instance).
  static MButton* Shown(MControl& owner, MCaptionButton& button) {
    // The local style only looks up the control; it was built by a ControlCaptionInstance, which
    // has to exist before this call and outlive the returned pointer. The cast gives null if there
    // is no MButton, so callers check the result.
    MTexturedStyle style;
    return dynamic_cast<MButton*>(style.GetCaptionButtonControl(owner, button));
  }

  // The order of the members is needed: each control is built with the one above it as parent,
  // from the window through the panel to its two children.
  MControl m_Window{nullptr, Str("Window")};
  MControl* m_Target = new MControl(&m_Window, Str("Panel"));
  MControl* m_Inner = new MControl(m_Target, Str("Inner"));
  MControl* m_Exempt = new MControl(m_Target, Str("Exempt"));
  Listener m_Listener;
};

TEST_F(EnableButton, ContentsOnlySwitchesTheSubControlsAndAClickInitialisesTheTarget) {
  // The switch starts off, and the constructor applies this at once: the checks below see the
  // contents disabled before any click. The 1 limits the switch to the panel's contents.
  auto* enable = new MCaptionButtonEnable(Own(0), m_Target, 1, MContent("On", MSet<char>{}));
  m_Target->AddUserCaptionButton(enable);
  enable->m_OnClick.Add(&m_Listener, &Listener::OnItemClick);
  EXPECT_EQ(Text(enable->m_ID), "Enable");
  EXPECT_EQ(enable->m_Order, 10);
  EXPECT_EQ(enable->m_Flags, 0x41E3);

  EXPECT_TRUE(m_Target->IsEnabled()) << "only the contents follow the switch";
  EXPECT_FALSE(m_Target->HasControlFlag(MControlFlag::kSubControlsEnabled));
  EXPECT_FALSE(m_Inner->IsEnabled());
  EXPECT_TRUE(m_Exempt->IsEnabled());

  // Builds the controls that Shown looks up, so it has to come first.
  MTexturedStyle::ControlCaptionInstance caption(*m_Target);
  MButton* shown = Shown(*m_Target, *enable);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(caption.GetPanel()->GetParent(), m_Target);
  EXPECT_TRUE(shown->IsEnabled()) << "the caption stays usable while the contents are disabled";

  // Taken after the caption is built, so that the later count shows just the one initialisation
  // caused by the click.
  const int initialized = m_Target->GetInitializeCount();
  shown->Click();
  EXPECT_EQ(m_Listener.itemClicks, 0) << "the click reaches the owner through the event queue";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(enable->IsSwitched());
  EXPECT_TRUE(m_Target->HasControlFlag(MControlFlag::kSubControlsEnabled));
  EXPECT_TRUE(m_Inner->IsEnabled());
  EXPECT_EQ(m_Listener.itemClicks, 1);
  EXPECT_EQ(m_Listener.lastItem, enable);
  EXPECT_EQ(m_Target->GetInitializeCount(), initialized + 1);

  // The second click goes through the same control and turns the contents off again; the panel
  // itself stays enabled throughout.
  shown->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_FALSE(m_Inner->IsEnabled());
  EXPECT_TRUE(m_Target->IsEnabled());
  EXPECT_EQ(m_Listener.itemClicks, 2);
}

TEST_F(EnableButton, WithoutContentsOnlyTheTargetIsSwitchedAndTheClickedStateIsStored) {
  auto* enable = new MCaptionButtonEnable(Own(0), m_Target, 0, MContent("On", MSet<char>{}));
  m_Target->AddUserCaptionButton(enable);
  enable->m_OnClick.Add(&m_Listener, &Listener::OnItemClick);
  EXPECT_FALSE(m_Target->IsEnabled());
  EXPECT_FALSE(m_Inner->IsEnabled()) << "a disabled parent disables everything below it";
  // In this mode the panel's own enabled state is switched and its sub-control flag is left alone.
  // Inner is disabled through its parent, not through that flag.
  EXPECT_TRUE(m_Target->HasControlFlag(MControlFlag::kSubControlsEnabled));

  // A control of its own (not sharing the state) stands for the button.
  MButton control(m_Window, Str("Shown"), MContent());
  // The tag is the link from a shown control back to its caption button; the handler depends on it
  // to find the button.
  control.m_Tags.Set(MCaptionButton::kControlTag, enable, false);
  control.SetSwitched(1);
  const int initialized = m_Target->GetInitializeCount();
  MOnNotifyParams click{nullptr, &control, 0};
  // The handler is called on the window although the button belongs to the panel. Button and
  // target are found from the sender, not from the control the handler runs on.
  m_Window.OnCaptionButtonClickHandler(click);
  EXPECT_TRUE(enable->IsSwitched()) << "the control's state is stored in the button";
  EXPECT_TRUE(m_Target->IsEnabled());
  EXPECT_EQ(m_Listener.itemClicks, 1);
  EXPECT_EQ(m_Target->GetInitializeCount(), initialized + 1);

  // A control bound to an outside integer stands for "on" while the integer holds its value.
  int32_t selected = 3;
  MButton bound(m_Window, Str("Bound"), MContent());
  bound.m_Tags.Set(MCaptionButton::kControlTag, enable, false);
  // The control counts as switched only while the integer equals 2. It holds 3, so the next click
  // stores "off" in the enable button, which was on.
  bound.BindInteger(&selected, 2);
  MOnNotifyParams boundClick{nullptr, &bound, 0};
  m_Window.OnCaptionButtonClickHandler(boundClick);
  EXPECT_FALSE(enable->IsSwitched()) << "3 is not the bound button's value";
  // Switching a bound control on writes its value to the integer, here 2 over 3.
  bound.SetSwitched(1);
  EXPECT_EQ(selected, 2);
  m_Window.OnCaptionButtonClickHandler(boundClick);
  EXPECT_TRUE(enable->IsSwitched());
  // One click from the first control and two from the bound one; the click event is raised whether
  // the state turns on or off.
  EXPECT_EQ(m_Listener.itemClicks, 3);

  // A control that stands for no caption button is ignored.
  MButton stranger(m_Window, Str("Stranger"), MContent());
  MOnNotifyParams other{nullptr, &stranger, 0};
  m_Window.OnCaptionButtonClickHandler(other);
  EXPECT_EQ(m_Listener.itemClicks, 3);
}

TEST_F(EnableButton, AnOutsideFlagIsSwitchedAndShownByTheButton) {
  char flag = 1;
  // Built on the address of the flag, so button and flag share one state. The flag is 1, and the
  // panel is therefore enabled from the start.
  auto* enable = new MCaptionButtonEnable(MTypeStorage<char, char>(&flag), m_Target, 0, MContent());
  m_Target->AddUserCaptionButton(enable);
  EXPECT_TRUE(m_Target->IsEnabled());

  MTexturedStyle::ControlCaptionInstance caption(*m_Target);
  MButton* shown = Shown(*m_Target, *enable);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsSwitched());
  shown->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(flag, 0) << "the click switches the outside flag";
  EXPECT_FALSE(m_Target->IsEnabled());

  // Written without a click or an update in between: both checks pass only if the state is read
  // from the flag each time and not from a copy.
  flag = 1;
  EXPECT_TRUE(enable->IsSwitched());
  EXPECT_TRUE(shown->IsSwitched()) << "a change of the flag shows on the button";
}

TEST(CaptionInstance, ButtonsFollowTheirOrderAndFlags) {
  MControl owner(nullptr, Str("Owner"));
  char later = 0;
  // Added first but with the higher order, 5 against 2, so the sorted result below cannot come
  // from the order of adding.
  auto* second = new MCaptionButton(Str("Second"), MContent(), 0, Own(0));
  second->m_Order = 5;
  auto* first = new MCaptionButton(Str("First"), MContent(), 1, MTypeStorage<char, char>(&later));
  first->m_Order = 2;
  first->m_LayoutRatio = 30;
  first->m_MinimalClientWidth = 12;
  owner.AddUserCaptionButton(second);
  owner.AddUserCaptionButton(first);
  // Turned off before the instance is built, so the controls start out disabled.
  owner.SetControlFlag(MControlFlag::kSubControlsEnabled, false);

  {
    MTexturedStyle::ControlCaptionInstance caption(owner);
    MControl* panel = caption.GetPanel();
    ASSERT_EQ(panel->GetChildCount(), 2);
    EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kCaptionPanel));
    EXPECT_FALSE(panel->HasControlFlag(MControlFlag::kSection));
    EXPECT_EQ(panel->GetChild(0), first->m_ButtonControl) << "sorted by order";
    EXPECT_EQ(panel->GetChild(1), second->m_ButtonControl);
    // The layout values of the caption button arrive in the x component of its control.
    EXPECT_EQ(first->m_ButtonControl->m_LayoutRatio.x, 30);
    EXPECT_EQ(first->m_ButtonControl->m_MinimalClientSize.x, 12);
    EXPECT_FALSE(first->m_ButtonControl->IsEnabled()) << "enabled with the owner's sub-controls only";
    EXPECT_TRUE(first->m_ButtonControl->HasControlFlag(MControlFlag::kDocumentedByParent));

    Listener listener;
    first->m_OnSystemEvent.Add(&listener, &Listener::OnSystem);
    MSystemEventParams move;
    move.m_Kind = MSystemEventParams::kPointerMove;
    // Sent to the control, not to the caption button; the listener hears it only because the
    // control passes its system events on.
    first->m_ButtonControl->EventDispatcher(move);
    EXPECT_EQ(listener.systemKind, MSystemEventParams::kPointerMove) << "the control's system events reach the button";

    owner.SetControlFlag(MControlFlag::kSubControlsEnabled, true);
    first->m_Flags &= ~MCaptionButton::kDocumented;
    // Carries the changed owner and button flags over to the controls that already exist; the
    // checks below look at them after this call.
    caption.Update();
    EXPECT_TRUE(first->m_ButtonControl->IsEnabled());
    EXPECT_FALSE(first->m_ButtonControl->HasControlFlag(MControlFlag::kDocumentedByParent));
  }
  // The caption buttons outlive the instance and belong to the owner. The pointer to the control
  // is cleared, so nothing is left pointing at a deleted one.
  EXPECT_EQ(first->m_ButtonControl, nullptr) << "the controls go with the instance";
  EXPECT_EQ(owner.GetChildCount(), 0);
}

TEST(Buttons, TheActivationKeyClicksOnRelease) {
  MControl window(nullptr, Str("Window"));
  Listener listener;
  MButton button(window, Str("Go"), MContent("Go", MSet<char>{}), MButton::MakeClickHandler(&listener, &Listener::OnClick));
  EXPECT_EQ(button.m_OnClick.GetHandlerCount(), 1) << "the constructor's handler is on OnClick";
  EXPECT_EQ(button.m_ControlType, MControlType::Button);

  // The result 1 means the button consumed the key. The press is taken even though the click waits
  // for the release.
  EXPECT_EQ(button.Event(Key(MSystemEventParams::kKeyDown, MButton::kActivationKey)), 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 0) << "pressing the key does nothing yet";
  EXPECT_EQ(button.Event(Key(MSystemEventParams::kKeyUp, MButton::kActivationKey)), 1);
  EXPECT_EQ(listener.clicks, 0) << "the click's handlers run from the queue";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 1);
  EXPECT_EQ(listener.deferred, 1);

  // The result 0 leaves the key for others to handle.
  EXPECT_EQ(button.Event(Key(MSystemEventParams::kKeyUp, 32)), 0) << "other keys are not the button's";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 1);

  MButton plain(window, Str("Plain"), MContent());
  EXPECT_EQ(plain.m_OnClick.GetHandlerCount(), 0);
}

TEST(Buttons, TheMouseClicksOnlyWhenReleasedInside) {
  MControl window(nullptr, Str("Window"));
  Listener listener;
  MButton button(window, Str("Go"), MContent(), MButton::MakeClickHandler(&listener, &Listener::OnClick));
  // The edges are inclusive: x runs from 0 to 19 and y from 0 to 9. So x = 25 lies outside, and x
  // = 19 is the last column inside.
  button.m_VisibleRect = MRectT<int>(0, 0, 19, 9);
  MSystemEventParams press;
  press.m_Kind = MSystemEventParams::kButtonPress;
  MSystemEventParams release = press;
  release.m_Kind = MSystemEventParams::kButtonRelease;
  release.m_X = 25;
  button.Event(press);
  button.Event(release);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 0) << "released outside";
  release.m_X = 19;
  // The release outside has already ended the press, so this one, though inside, has nothing to
  // complete.
  button.Event(release);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 0) << "a release without a press";
  press.m_KeyState = MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey;
  // The event counts as handled but the button is not held down, which is why the release that
  // follows does not click.
  EXPECT_EQ(button.Event(press), 1);
  button.Event(release);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 0) << "Ctrl and Alt swallow the press";
  // The same press without modifiers now clicks, so the modifiers alone were the reason before.
  press.m_KeyState = 0;
  button.Event(press);
  button.Event(release);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 1);
}

TEST(Buttons, AModalValueRunsTheHandlersAtOnceAndEndsTheWindow) {
  MControl window(nullptr, Str("Dialog"));
  Listener listener;
  MButton ok(window, Str("Ok"), MContent("Ok", MSet<char>{}), MButton::MakeClickHandler(&listener, &Listener::OnClick));
  ok.m_ModalValue = MModalValue::Ok;
  ok.Click();
  // Checked before the queue runs: with a modal value set, the handler has already been called
  // inside Click.
  EXPECT_EQ(listener.clicks, 1);
  EXPECT_EQ(listener.deferred, 0);
  EXPECT_EQ(window.m_ModalResult, MModalValue::Ok);
  // Runs the queue to show that the click was not queued a second time as well.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 1);
}

TEST(Buttons, DocumentationHooks) {
  MControl window(nullptr, Str("Window"));
  MButton button(window, Str("Help"), MContent());
  MDocumentationContext context;
  EXPECT_FALSE(button.ForwardGenerateDoc(context)) << "nobody forwards without handlers";

  Listener listener;
  button.m_OnForwardGenerateDoc.Add(&listener, &Listener::OnDocument);
  button.m_OnPrepareGenerateDoc.Add(&listener, &Listener::OnNotify);
  // The return value tells whether a handler was there to take over, and the handler gets the
  // caller's own context, not a copy.
  EXPECT_TRUE(button.ForwardGenerateDoc(context));
  EXPECT_EQ(listener.context, &context);
  button.PrepareGenerateDoc();
  EXPECT_EQ(listener.notifies, 1);
  // The sender is stored as void*. Casting to MControl* first gives the address of that base,
  // which may differ from the address of the whole button.
  EXPECT_EQ(listener.sender, static_cast<void*>(static_cast<MControl*>(&button)));
  EXPECT_FALSE(button.HasHelpInfo());
}

TEST(Buttons, SwitchableButtonToggles) {
  MControl window(nullptr, Str("Window"));
  MButton button(window, Str("Toggle"), MContent("Off", MSet<char>{}));
  button.m_Switchable = true;
  button.SetSwitchedContent(MContent("On", MSet<char>{}));
  // The state toggles inside Click, before the queue runs; the checks below need no ExecuteEvents.
  button.Click();
  EXPECT_TRUE(button.IsSwitched());
  EXPECT_EQ(Text(button.GetContent(nullptr, {}).GetText()), "On");
  button.SetEnabled(0);
  button.Click();
  EXPECT_TRUE(button.IsSwitched()) << "a disabled button ignores the user";
  // Empties the queue while the button still exists, so that no click event is left for a control
  // that dies at the end of the test.
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
