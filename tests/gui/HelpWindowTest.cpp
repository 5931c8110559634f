// The help window: the text built from a control's help, its parents' help, its caption
// buttons and the sub-controls listed in it, its caption and owner, and when no window opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MSTML.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowInfo.h"
#include "kernel/StringTestSupport.h"

namespace {

// Passes the length along, so the text is not measured up to a terminating zero.
MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

// Compared letter by letter with the end of the help text, mark-up included, so a change of
// wording in the module has to be repeated here.
const std::string kHint =
    "<p/><p><i><cgreen>Move mouse cursor on a control and press F1 to get detailed info about it. If the F1 key is "
    "captured by another application, try using Ctrl+F1 or Ctrl+H.</cgreen></i>";

// Records every help window: the text handed to the styled text (which still reads it), the
// caption and the owner.
class HelpWindows {
 public:
  // Each setter returns the hook it replaces, which is kept for the destructor. The list of
  // windows is static and outlives a test, so it is emptied here.
  HelpWindows()
      : m_PreviousText(MWindowsModule::SetHelpTextHook(&Load)), m_PreviousShow(SetShowInfoHook(&Show)) {
    Shown().clear();
  }
  // Puts back what was installed before, so nested replacements must be undone in reverse order.
  ~HelpWindows() {
    MWindowsModule::SetHelpTextHook(m_PreviousText);
    SetShowInfoHook(m_PreviousShow);
  }
  // A copy would restore the old hooks in its own destructor while the original is still
  // recording.
  HelpWindows(const HelpWindows&) = delete;
  HelpWindows& operator=(const HelpWindows&) = delete;

  // The owner is kept as a bare address, to be compared while the control still exists.
  struct Window {
    std::string text, caption;
    MControl* owner = nullptr;
  };
  // Static, because the hooks are plain functions and have no recorder object to write to.
  static std::vector<Window>& Shown() {
    static std::vector<Window> shown;
    return shown;
  }
  static std::string& LastText() {
    static std::string text;
    return text;
  }

 private:
  // Notes the text and then does the real loading, so the styled text is filled just as it is
  // without the hook.
  static void Load(MSTML& stml, const MStringT<60>& text) {
    LastText() = Utf8(text);
    stml.Load(text);
  }
  // Relies on Load having run first for the same window: the text recorded is the last one loaded.
  // The content argument is not examined.
  static void Show(MControl& owner, const MContent&, const MStringT<60>& caption) {
    Shown().push_back({LastText(), Utf8(caption), &owner});
  }
  MWindowsModule::HelpTextHook m_PreviousText;
  MShowInfoHook m_PreviousShow;
};

struct Control : MControl {
  // Without a help text SetHelpMessage is not called at all, so the control keeps the help flags
  // it was constructed with.
  Control(MControl* parent, const char* id, const char* help = "") : MControl(parent, Str(id)) {
    if (*help) SetHelpMessage(Str(help));
  }
};

// The recorder is declared before the module, so the hooks are in place before the module is
// constructed and are restored only after it is destroyed.
class HelpWindow : public ::testing::Test {
 protected:
  std::string Template() const { return MControl::HelpInfoTemplate; }
  HelpWindows m_Windows;
  MWindowsModule m_Module;
};

TEST_F(HelpWindow, TheTextStartsWithTheTagSetsAndTheControlsInfoFollowsUnderTheCaptionHelp) {
  const std::string prologue = Template();
  // rfind with position 0 can match only at the start, which makes this a test for a prefix.
  EXPECT_EQ(prologue.rfind("<tagset name=\"name\"><l1><cred></tagset><tagset name=\"shortcut\"><p><cgreen></tagset>", 0),
            0u);
  const std::string last = "<tagset name=\"module\"><b><cred></tagset>";
  // Guards the subtraction below: with a shorter template the unsigned difference would wrap
  // around and substr would throw.
  ASSERT_GE(prologue.size(), last.size());
  EXPECT_EQ(prologue.substr(prologue.size() - last.size()), last);
  size_t sets = 0;
  // Counts opening tags only, since "</tagset>" does not contain "<tagset". Searching on from at +
  // 1 keeps the same tag from being found twice.
  for (size_t at = prologue.find("<tagset"); at != std::string::npos; at = prologue.find("<tagset", at + 1)) ++sets;
  EXPECT_EQ(sets, 10u);
  EXPECT_NE(prologue.find("<tagset name=\"reference\"><cred><i></tagset><tagset name=\"symbol\"><cgreen></tagset>"
                          "<tagset name=\"example\"><i></tagset><tagset name=\"range\"><cgreen></tagset>"),
            std::string::npos);

  Control window(nullptr, "Window");
  Control knob(&window, "Knob", "Turns the <value>gain</value>.");
  knob.SetControlFlag(MControlFlag::kShowSubControlHelp, false);
  m_Module.DoHelp(0, &knob);
  ASSERT_EQ(HelpWindows::Shown().size(), 1u);
  // Without sub-control help there is no hint.
  EXPECT_EQ(HelpWindows::Shown()[0].text, prologue + "<p><s/>Turns the <value>gain</value>.");
  EXPECT_EQ(HelpWindows::Shown()[0].caption, "Help");
  // The help was asked for the knob, yet the owner is the window it sits in.
  EXPECT_EQ(HelpWindows::Shown()[0].owner, &window);
}

TEST_F(HelpWindow, AHelpTextClearsTheUseParentHelpFlagAndAControlWithoutOneShowsItsParents) {
  Control window(nullptr, "Window");
  Control panel(&window, "Panel", "The panel.");
  Control child(&panel, "Child");
  // The child has no text of its own, so with this flag the text has to come from the panel.
  child.SetControlFlag(MControlFlag::kUseParentHelp, true);
  child.SetControlFlag(MControlFlag::kShowSubControlHelp, false);
  m_Module.DoHelp(0, &child);
  ASSERT_EQ(HelpWindows::Shown().size(), 1u);
  EXPECT_EQ(HelpWindows::Shown()[0].text, Template() + "<p><s/>The panel.");

  // Without the flag the parent is not asked: nothing to say, no window.
  child.SetControlFlag(MControlFlag::kUseParentHelp, false);
  m_Module.DoHelp(0, &child);
  // The count stays at the 1 of the earlier call, which means that this call opened nothing.
  EXPECT_EQ(HelpWindows::Shown().size(), 1u);

  child.SetControlFlag(MControlFlag::kUseParentHelp, true);
  EXPECT_TRUE(child.m_ShowHelp) << "a new control offers help";
  // Cleared by hand so that both outcomes can be seen: an empty message leaves it off, while a
  // real text turns it on again and drops the parent flag.
  child.m_ShowHelp = false;
  child.SetHelpMessage(Str(""));
  EXPECT_FALSE(child.m_ShowHelp);
  EXPECT_TRUE(child.HasControlFlag(MControlFlag::kUseParentHelp));
  child.SetHelpMessage(Str("Own."));
  EXPECT_FALSE(child.HasControlFlag(MControlFlag::kUseParentHelp));
  EXPECT_TRUE(child.m_ShowHelp);
}

TEST_F(HelpWindow, APanelListsItsVisibleCaptionButtonsAndSubControlsThenTheF1Hint) {
  // Parents are declared before their children, so at the end of the test the locals are destroyed
  // children first.
  Control window(nullptr, "Window");
  Control panel(&window, "Panel", "The panel.");
  auto* shown = new MCaptionButton(Str("Pin"), MContent(), 0, MTypeStorage<char, char>(char(0)));
  shown->m_HelpText = Str("Pins it.");
  auto* hidden = new MCaptionButton(Str("Lock"), MContent(), 0, MTypeStorage<char, char>(char(0)));
  hidden->m_HelpText = Str("Locks it.");
  // Clears this one bit and leaves the other flags of the button as they were.
  hidden->m_Flags &= ~MCaptionButton::kVisible;
  // Visible but without a help text: it must add nothing to the list, not even an empty paragraph.
  auto* silent = new MCaptionButton(Str("Quiet"), MContent(), 0, MTypeStorage<char, char>(char(0)));
  panel.AddUserCaptionButton(shown);
  panel.AddUserCaptionButton(hidden);
  panel.AddUserCaptionButton(silent);

  Control a(&panel, "A", "Help of a.");
  a.m_ListInParentHelp = true;
  Control unlisted(&panel, "Unlisted", "Not listed.");
  Control hiddenLeaf(&panel, "Hidden", "Hidden help.");
  hiddenLeaf.m_ListInParentHelp = true;
  hiddenLeaf.SetVisible(0);
  Control group(&panel, "Group");
  // The group has no help and is not listed itself. As a help root it lets the search go on into
  // its children, so InGroup appears between a and b.
  group.m_HelpRoot = true;
  Control inGroup(&group, "InGroup", "Help in the group.");
  inGroup.m_ListInParentHelp = true;
  Control hiddenGroup(&panel, "HiddenGroup");
  hiddenGroup.m_HelpRoot = true;
  // Hiding the group also keeps out its child, although that child is marked for listing.
  hiddenGroup.SetVisible(0);
  Control belowHidden(&hiddenGroup, "BelowHidden", "Never listed.");
  belowHidden.m_ListInParentHelp = true;
  Control b(&panel, "B", "Help of b.");
  b.m_ListInParentHelp = true;
  Control mute(&panel, "Mute");
  // Marked for listing but without a text, so it adds no entry.
  mute.m_ListInParentHelp = true;

  // Caption buttons come first, then the sub-controls in the order they were created. List entries
  // start with "<p><s/><left>", while the control's own text has no "<left>".
  const std::string listed =
      "<p><s/><left>Pins it.<p><s/><left>Help of a.<p><s/><left>Help in the group.<p><s/><left>Help of b.";
  EXPECT_EQ(Utf8(m_Module.GetSubControlHelp(0, panel)), listed);
  m_Module.DoHelp(0, &panel);
  ASSERT_EQ(HelpWindows::Shown().size(), 1u);
  EXPECT_EQ(HelpWindows::Shown()[0].text, Template() + "<p><s/>The panel." + listed + kHint);

  // Without its own text the panel still shows its list; without the flag nothing is listed.
  panel.m_HelpText = MStringT<60>();
  m_Module.DoHelp(0, &panel);
  ASSERT_EQ(HelpWindows::Shown().size(), 2u);
  // With no text of its own, the list follows the tag sets directly and the hint still ends it.
  EXPECT_EQ(HelpWindows::Shown()[1].text, Template() + listed + kHint);
  panel.SetControlFlag(MControlFlag::kShowSubControlHelp, false);
  EXPECT_EQ(Utf8(m_Module.GetSubControlHelp(0, panel)), "");
  m_Module.DoHelp(0, &panel);
  EXPECT_EQ(HelpWindows::Shown().size(), 2u);
}

TEST_F(HelpWindow, NothingToSayOrNoControlOpensNoWindow) {
  Control window(nullptr, "Window");
  Control quiet(&window, "Quiet");
  // Has a help text but is not marked for listing, so its parent still has nothing to show.
  Control unlisted(&quiet, "Unlisted", "Not listed.");
  m_Module.DoHelp(0, &quiet);
  m_Module.DoHelp(0, nullptr);
  EXPECT_TRUE(HelpWindows::Shown().empty());
}

TEST_F(HelpWindow, WithoutHooksTheStyledTextReadsTheTextAndTheInformationBoxShowsIt) {
  // Takes out the fixture's hook and remembers it, so that it can be put back before the fixture
  // restores the one before it.
  MWindowsModule::HelpTextHook text = MWindowsModule::SetHelpTextHook(nullptr);
  std::vector<std::string> contents;
  // The hook is a plain function pointer, so the lambda may not capture anything; it reaches the
  // local vector through this static pointer.
  static std::vector<std::string>* seen = nullptr;
  seen = &contents;
  MShowInfoHook show = SetShowInfoHook([](MControl&, const MContent& content, const MStringT<60>&) {
    // The tests run from left to right, so a content without data or without styled text counts as
    // "plain" and no null pointer is followed.
    const MContentData* data = content.GetData();
    seen->push_back(data && data->m_STML && data->m_STML->m_Items.GetCount() > 0 ? "styled" : "plain");
  });
  Control window(nullptr, "Window", "<name>Window</name> Help with <value>styles</value>.");
  m_Module.DoHelp(0, &window);
  // Both hooks are put back before the check, so the recorder's destructor finds its own hooks in
  // place.
  SetShowInfoHook(show);
  MWindowsModule::SetHelpTextHook(text);
  EXPECT_EQ(contents, std::vector<std::string>{"styled"});
}

}  // namespace
