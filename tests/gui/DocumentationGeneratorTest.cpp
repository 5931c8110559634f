// The HTML manual of the control tree: entries and sections with their titles, caption
// buttons, the walk over sub-controls, the glossary, the context's levels and errors of
// pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Point = MVector2DT<int>;
using Pieces = std::vector<std::string>;

// The length goes in explicitly, so the text does not end at a zero byte, and a std::string built
// from several parts needs no terminator. The cast narrows size_t to the int that SetText8 takes.
MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

// A memory stream that keeps each WriteText as one piece.
struct PieceStream : MMemoryStream {
  // The piece is kept before the base class writes, and the base still receives the text, so the
  // stream fills as usual. The expectations compare the piece lists, which means that how the
  // generator splits its output into WriteText calls is tested along with the text.
  void WriteText(const MStringT<60>& text) override {
    pieces.push_back(Utf8(text));
    MMemoryStream::WriteText(text);
  }
  Pieces pieces;
};

// A control that describes its kind, notes what the generator asks of it and can act while
// its help information is read.
struct Probe : MControl {
  // The size is set at once because the walk skips sub-controls with a zero side. Without a log
  // the probe forwards silently.
  Probe(MControl* parent, const char* id, Point size, std::vector<std::string>* log = nullptr)
      : MControl(parent, Str(id)), m_Log(log) {
    m_Size = size;
  }
  // The base fills the item first and the attributes are added on top. With an empty kind the item
  // names no control type, so the probe adds nothing to the glossary. The hook runs last, in the
  // middle of the generator's work on this control, which lets a test read or change the context
  // at that moment.
  void GetHelpInfo(MXmlItem& item) override {
    MControl::GetHelpInfo(item);
    if (!kind.empty()) {
      item.SetAttribute(HelpInfoControlName, MVariant(Str(kind)));
      item.SetAttribute(HelpInfoControlAttribute,
                        MVariant(Str("A <control>" + kind + "</control> of " + Utf8(GetID()) + ".")));
      for (const char* hint : {"Drag <value>up</value>.", "Double-click: reset."}) {
        // The parent passed to the constructor takes the child in, so it is not deleted here. Both
        // hints come out again as list entries in the glossary test.
        auto* child = new MXmlItem(HelpInfoControlItemElement, &item);
        child->m_Value = MVariant(Str(hint));
      }
    }
    if (onHelpInfo) onHelpInfo(item);
  }
  // Only the call and its order are recorded, as "forward " plus the ID. The context is left
  // alone, so forwarding adds no pieces to the output.
  bool ForwardGenerateDoc(MDocumentationContext& context) override {
    if (m_Log) m_Log->push_back("forward " + Utf8(GetID()));
    (void)context;
    return true;
  }
  std::string kind;
  std::function<void(MXmlItem&)> onHelpInfo;
  // Borrowed from the test and may be null. The string vector has to outlive every run that
  // reaches this probe.
  std::vector<std::string>* m_Log;
};

// Receives the documentation event of caption buttons. The sender is the control that carries the
// button, not the button itself, so the log reads "button Knob" for the button "Silent" of the
// control "Knob". The log pointer is used unchecked and must be set before an event can arrive.
struct Listener : MEventTarget {
  void OnDocument(MOnItemParams<MDocumentationContext*>& params) {
    log->push_back("button " + Utf8(static_cast<MControl*>(params.m_Sender)->GetID()));
    context = params.m_Item;
  }
  std::vector<std::string>* log = nullptr;
  MDocumentationContext* context = nullptr;
};

// Gives the button to its owner and returns it, so that callers can still clear flags or add
// listeners. The ID does not show up as a title: the button's heading comes from a name tag in its
// help or from the title in force, so "Reset" below the control "Gain" is headed "Gain".
MCaptionButton* AddButton(MControl& owner, const char* id, const std::string& help) {
  auto* button = new MCaptionButton(Str(id), MContent("x", MSet<char>{}), 0, MTypeStorage<char, char>(char(0)));
  button->m_HelpText = Str(help);
  owner.AddUserCaptionButton(button);
  return button;
}

class DocumentationGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generator writes through this pointer, so it has to be set before the first run. With
    // the level at 2 the outermost section of a test comes out as "container2" with an h2 heading.
    m_Context.m_Output = &m_Out;
    m_Context.m_HeadingLevel = 2;
  }
  // The switch is static and one test turns it on. Left on, it would make the tests that follow
  // fire button events and forwarding hooks.
  void TearDown() override { MWindows::EnableDocumentation = 0; }

  // A control of kind type and size with a caption and help text, below parent.
  static MControl* Make(MControl* parent, const char* id, MControlType::Enum type, Point size,
                        const std::string& caption, const std::string& help) {
    // The tests do not delete the controls made here; their lifetime is left to the parent. The
    // size is written straight into the member, since no layout or opened window takes part.
    auto* control = new MControl(parent, Str(id));
    control->m_ControlType = type;
    control->m_Size = size;
    control->m_Caption = Str(caption);
    control->SetHelpMessage(Str(help));
    return control;
  }
  // Clears the pieces first, so the result holds this call's output alone. The context is not
  // reset: the glossary, the heading level and the flags carry over from one run to the next,
  // which several tests rely on.
  Pieces Run(MControl& control, const std::string& name = "", char forceSection = 0) {
    m_Out.pieces.clear();
    // The inner step is called directly, without the window register, preparation and window
    // picture that GenerateDoc adds around it.
    control.GenerateDoc_(m_Context, Str(name), forceSection);
    return m_Out.pieces;
  }

  // Declared before the context that points to it, so it is destroyed after the context. The
  // window comes last and is therefore destroyed first, together with its tree.
  PieceStream m_Out;
  MDocumentationContext m_Context;
  // The root above all controls of the tests. Its ID starts the picture file names, as in
  // "Editor_Panel.png".
  MControl m_Window{nullptr, Str("Editor")};
};

// The opening piece of a level 2 section titled "Filter". The picture has no source because the
// context holds no window image in the tests that use this text.
const std::string kSection2 =
    "\n\n\n<div class=\"container2\">\n<h2>Filter</h2>\n<div align=\"center\"><img class=\"mainscreenshot\" "
    "/></div>\n";
// A complete entry in a single piece: heading with picture, title and help paragraph. Entries are
// not closed by a later piece, unlike sections.
const std::string kGainEntry = "\n\n<h6><img/>\nGain</h6>\n<p>\nTurns the gain.\n</p>";

// ---- Entries and sections -----------------------------------------------------------------

TEST_F(DocumentationGenerator, AKnobWithHelpIsAnEntryTitledByItsCaptionOrItsIdentifier) {
  MControl* knob = Make(&m_Window, "GainKnob", MControlType::Knob, {24, 24}, "Gain", "Turns the gain.");
  EXPECT_EQ(Run(*knob), Pieces{kGainEntry});
  // With the caption gone the title falls back to the ID, and the rest of the entry stays the
  // same.
  knob->m_Caption = MStringT<60>();
  EXPECT_EQ(Run(*knob), Pieces{"\n\n<h6><img/>\nGainKnob</h6>\n<p>\nTurns the gain.\n</p>"});
  // The help is translated, its icon tags replaced.
  knob->SetHelpMessage(Str("<img icon knob> turns <value>it</value>.<p>Slowly."));
  // Three replacements happen in the help: the icon tag becomes the word "This", the value tag
  // becomes a span of class "value", and the paragraph tag becomes a line break, so the text stays
  // within one HTML paragraph.
  EXPECT_EQ(Run(*knob), Pieces{"\n\n<h6><img/>\nGainKnob</h6>\n<p>\nThis turns <span class=\"value\">it</span>.<br />"
                               "Slowly.\n</p>"});
}

TEST_F(DocumentationGenerator, APanelWithHelpOnlyBelowIsASectionAroundItsSubControls) {
  MControl* panel = Make(&m_Window, "FilterPanel", MControlType::Panel, {40, 30}, "Filter", "");
  Make(panel, "GainKnob", MControlType::Knob, {24, 24}, "Gain", "Turns the gain.");
  // The panel has no help itself and is written because the knob below it has some. The result is
  // the opening piece, the knob's entry and the closing tag, in that order.
  EXPECT_EQ(Run(*panel), (Pieces{kSection2, kGainEntry, "</div>"}));

  // At 7 by 5 pixels it is an entry without a paragraph, and nothing is closed.
  panel->m_Size = {7, 5};
  // Both sides are below 8 pixels, so the panel gets no section. The heading is still written, the
  // paragraph is dropped for lack of own help, and no closing tag follows because no container was
  // opened.
  EXPECT_EQ(Run(*panel), (Pieces{"\n\n<h6><img/>\nFilter</h6>", kGainEntry}));

  // Help of its own goes under the picture; the section flag makes any kind a section.
  panel->m_Size = {5, 8};
  // A single side of 8 pixels is enough for a section: 5 by 8 passes where 7 by 5 did not. The
  // type is changed to a knob so that the section can come only from the flag set next.
  panel->m_ControlType = MControlType::Knob;
  panel->SetControlFlag(MControlFlag::kSection, true);
  panel->SetHelpMessage(Str("Shapes the <l1>sound</l1>."));
  // The panel's help is part of the opening piece and not a piece of its own, hence the
  // concatenation. The l1 tag turns into an h3 heading.
  EXPECT_EQ(Run(*panel), (Pieces{kSection2 + "\n<p>\nShapes the <h3>sound</h3>.\n</p>", kGainEntry, "</div>"}));
}

TEST_F(DocumentationGenerator, SectionsNumberTheirSubSectionsAndLevelsStopAtFive) {
  // Only the two knobs have help. The outer panel still becomes a section, since help two levels
  // down counts as well as help directly below.
  MControl* outer = Make(&m_Window, "Outer", MControlType::Panel, {90, 90}, "Filter", "");
  for (const char* id : {"Band", "Shape"}) {
    MControl* inner = Make(outer, id, MControlType::Panel, {40, 40}, id, "");
    Make(inner, "Knob", MControlType::Knob, {10, 10}, "Gain", "Turns the gain.");
  }
  // Builds the opening piece for any level, because the number appears three times in it: in the
  // container class and in both heading tags.
  auto section = [](int level, const std::string& title) {
    const std::string l = std::to_string(level);
    return "\n\n\n<div class=\"container" + l + "\">\n<h" + l + ">" + title + "</h" + l +
           ">\n<div align=\"center\"><img class=\"mainscreenshot\" /></div>\n";
  };
  // The sub-sections are a level deeper, and siblings share it.
  EXPECT_EQ(Run(*outer), (Pieces{section(2, "Filter"), section(3, "Band"), kGainEntry, "</div>", section(3, "Shape"),
                                 kGainEntry, "</div>", "</div>"}));
  // Starting at 5, the inner sections would be at 6 by the rule seen above, but they stay at 5 in
  // both the container class and the heading. Afterwards the level must be 5 again, not 4, so
  // going back may not simply subtract one.
  m_Context.m_HeadingLevel = 5;
  EXPECT_EQ(Run(*outer), (Pieces{section(5, "Filter"), section(5, "Band"), kGainEntry, "</div>", section(5, "Shape"),
                                 kGainEntry, "</div>", "</div>"}));
  EXPECT_EQ(m_Context.m_HeadingLevel, 5);
}

TEST_F(DocumentationGenerator, TheRootOfASubWindowOpensNoContainerAndItsSubControlsDo) {
  MControl* panel = Make(&m_Window, "FilterPanel", MControlType::Panel, {40, 30}, "Filter", "");
  MControl* inner = Make(panel, "Band", MControlType::Panel, {20, 20}, "Band", "");
  Make(inner, "GainKnob", MControlType::Knob, {10, 10}, "Gain", "Turns the gain.");
  // The flag applies to the first section alone. The root is written without a container and so
  // without a closing tag, while the inner section gets "container3" and closes it; the single
  // closing tag in the list belongs to the inner one.
  m_Context.m_SubWindow = true;
  EXPECT_EQ(Run(*panel),
            (Pieces{"\n<h2>Filter</h2>\n<div align=\"center\"><img class=\"mainscreenshot\" /></div>\n",
                    "\n\n\n<div class=\"container3\">\n<h3>Band</h3>\n<div align=\"center\"><img "
                    "class=\"mainscreenshot\" /></div>\n",
                    kGainEntry, "</div>"}));
  // The generator clears the flag once it has been used. If it stayed set, the inner section would
  // lose its container too.
  EXPECT_FALSE(m_Context.m_SubWindow);
}

TEST_F(DocumentationGenerator, AForcedSectionIsWrittenBareForAControlWithoutHelp) {
  // At 8 by 3 one side reaches the limit of 8, which is enough for a forced section as well.
  MControl* empty = Make(&m_Window, "Empty", MControlType::Knob, {8, 3}, "Empty", "");
  // Without help there is no title, so the caption "Empty" is not written and the heading is left
  // out. An empty paragraph comes before the container within the same piece.
  EXPECT_EQ(Run(*empty, "", 1),
            (Pieces{"<p></p>\n\n\n<div class=\"container2\"><div align=\"center\"><img class=\"mainscreenshot\" "
                    "/></div>\n",
                    "</div>"}));
  // The bare section raises the level for its subtree like a titled one and has to put it back.
  EXPECT_EQ(m_Context.m_HeadingLevel, 2);
  // Too small, or not forced: nothing.
  empty->m_Size = {7, 7};
  // With 7 by 7 neither side reaches 8, so forcing has no effect and not even the empty paragraph
  // is written.
  EXPECT_EQ(Run(*empty, "", 1), Pieces{});
  empty->m_Size = {8, 8};
  // The size would now be enough, but without the force flag a control with no help in its subtree
  // gives no output.
  EXPECT_EQ(Run(*empty, "", 0), Pieces{});
  // A help text that only names the control keeps its title for the bare section.
  empty->SetHelpMessage(Str("<name>empty</name>"));
  m_Context.m_SubWindow = true;
  // The title is "empty" from the name tag, not "Empty" from the caption. As the root of a
  // sub-window it opens no container, so the opening piece is the only one and no closing tag
  // follows.
  EXPECT_EQ(Run(*empty, "", 1),
            (Pieces{"<p></p>\n<h2>empty</h2>\n<div align=\"center\"><img class=\"mainscreenshot\" /></div>\n"}));
}

// ---- Titles --------------------------------------------------------------------------------

TEST_F(DocumentationGenerator, TheTitleIsACapitalisedNameTheModuleTheNameTagTheCaptionOrTheIdentifier) {
  // ID, caption and help all differ, so each expected title points to exactly one source.
  MControl* knob = Make(&m_Window, "MixKnob", MControlType::Knob, {10, 10}, "Blend", "Sets the mix.");
  struct Case {
    const char* name;
    const char* title;
  };
  // A name passed in is used only when it starts with a capital letter. "Mix" passes; "#", "mix",
  // "2x" and the empty name fall through to the caption, because the help has no name tag here.
  for (const Case& c : {Case{"Mix", "Mix"}, Case{"#", "Blend"}, Case{"mix", "Blend"}, Case{"2x", "Blend"},
                        Case{"", "Blend"}}) {
    EXPECT_EQ(Run(*knob, c.name), Pieces{"\n\n<h6><img/>\n" + std::string(c.title) + "</h6>\n<p>\nSets the mix.\n</p>"})
        << c.name;
  }

  knob->SetHelpMessage(Str("Sets the <NAME>Dry/Wet</name> balance."));
  // The name tag goes before the caption, and its letter case does not matter: the text opens with
  // capitals and closes in lower case. The slash inside the name is kept as it is.
  EXPECT_EQ(Run(*knob), Pieces{"\n\n<h6><img/>\nDry/Wet</h6>\n<p>\nSets the <span class=\"name\">Dry/Wet</span> "
                               "balance.\n</p>"});
  // A closing tag before the opening one names nothing: the caption is taken.
  knob->SetHelpMessage(Str("</name>Sets <name>it."));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // leaves the translation of the unbalanced tags in the paragraph open.
  EXPECT_EQ(Run(*knob)[0].rfind("\n\n<h6><img/>\nBlend</h6>", 0), 0u);

  MWindowsModule module;
  // Puts all title sources into one control. With the flag set the module's name goes before the
  // name tag "Dry", and the capitalised name "Main" passed to the run goes before the module's
  // name.
  module.SetModuleName(Str("Glarvex"));
  knob->m_Module = &module;
  knob->SetControlFlag(MControlFlag::kModuleTitle, true);
  knob->SetHelpMessage(Str("The <name>Dry</name> part."));
  EXPECT_EQ(Run(*knob)[0].rfind("\n\n<h6><img/>\nGlarvex</h6>", 0), 0u);
  EXPECT_EQ(Run(*knob, "Main")[0].rfind("\n\n<h6><img/>\nMain</h6>", 0), 0u);
  knob->m_Module = nullptr;  // the module goes before the window
}

TEST_F(DocumentationGenerator, AnIconInTheTitleBecomesThePictureAndTheHeadingHasNoOther) {
  // The caption is empty, so the title has to come from the name tag and the icon tag in it is
  // part of the title.
  MControl* knob = Make(&m_Window, "DriveKnob", MControlType::Knob, {10, 10}, "", "");
  knob->SetHelpMessage(Str("<name><img icon=\"drive\"> Drive</name> <img icon x>saturates."));
  // The icon inside the name becomes the heading's picture, so the usual picture on its own line
  // is left out. In the paragraph that icon disappears, while the second one, outside the name,
  // becomes "This". The blank after the first icon survives in both places.
  EXPECT_EQ(Run(*knob), Pieces{"\n\n<h6><img/> Drive</h6>\n<p>\n<span class=\"name\"> Drive</span> "
                               "Thissaturates.\n</p>"});
  // An unterminated icon tag stays in the title and the heading gets its picture; in the
  // help the tag ends with the closing name tag.
  knob->SetHelpMessage(Str("<name>Drive <img icon</name> saturates."));
  EXPECT_EQ(Run(*knob), Pieces{"\n\n<h6><img/>\nDrive <img icon</h6>\n<p>\n<span class=\"name\">Drive This "
                               "saturates.\n</p>"});
}

TEST_F(DocumentationGenerator, HelpThatOnlyNamesTheControlWritesNothingForItButTheWalkGoesOn) {
  // Name tag and caption differ only in letter case, and nothing follows the name. An entry would
  // repeat the title without describing anything, so it is dropped, yet buttons and sub-controls
  // are still handled. The caption type set next is needed for the button to be written.
  MControl* knob = Make(&m_Window, "Knob", MControlType::Knob, {20, 20}, "Gain", "<Name>GAIN</NAME>");
  knob->m_CaptionType = MCaptionType::Normal;
  AddButton(*knob, "Bypass", "<name>Bypass</name> switches it off.");
  Make(knob, "Fine", MControlType::Knob, {10, 10}, "Fine", "Fine steps.");
  EXPECT_EQ(Run(*knob), (Pieces{"\n\n<h6><img/>\nBypass</h6>\n<p>\n<span class=\"name\">Bypass</span> switches it "
                                "off.\n</p>",
                                "\n\n<h6><img/>\nFine</h6>\n<p>\nFine steps.\n</p>"}));
}

// ---- Caption buttons -------------------------------------------------------------------------

TEST_F(DocumentationGenerator, CaptionButtonsAreWrittenWithTheTitleInForceUnlessHiddenOrWithoutHelp) {
  // The help has no name tag, so the title in force for the first button is the caption "Gain".
  MControl* knob = Make(&m_Window, "Knob", MControlType::Knob, {20, 20}, "Gain", "Turns the gain.");
  knob->m_CaptionType = MCaptionType::Small;
  AddButton(*knob, "Reset", "Resets it.");
  AddButton(*knob, "Silent", "");
  // This help names the button, so it would show up in the output if the cleared flag were
  // ignored. The same holds for the next button and its other flag.
  AddButton(*knob, "Hidden", "<name>Hidden</name> stays hidden.")->m_Flags &= ~MCaptionButton::kVisible;
  AddButton(*knob, "Internal", "<name>Internal</name> is not documented.")->m_Flags &= ~MCaptionButton::kDocumented;
  // Brings a title of its own with an icon tag, which replaces "Gain" for the buttons after it.
  AddButton(*knob, "Lock", "<name><img icon lock> Lock</name> holds it.");
  AddButton(*knob, "After", "Follows the lock.");
  const Pieces written = Run(*knob);
  // "Reset" takes over "Gain" and "Silent" leaves no trace. In the heading of "Lock" the icon tag
  // has already become a picture, so "After" inherits a plain title that holds a picture and gets
  // the usual picture in front of it as well: two in one heading.
  EXPECT_EQ(written, (Pieces{kGainEntry, "\n\n<h6><img/>\nGain</h6>\n<p>\nResets it.\n</p>",
                             "\n<h6><img/> Lock</h6>\n\n<p>\n<span class=\"name\"> Lock</span> holds it.\n</p>",
                             // The replaced title stays in force, now without an icon tag.
                             "\n\n<h6><img/>\n<img/> Lock</h6>\n<p>\nFollows the lock.\n</p>"}));

  // Without a caption, or without documenting its children, the buttons are left out.
  knob->m_CaptionType = MCaptionType::None;
  // The buttons still exist and have help; the caption type alone keeps them out.
  EXPECT_EQ(Run(*knob), Pieces{kGainEntry});
  knob->m_CaptionType = MCaptionType::Large;
  // The caption is back, so this time the cleared flag alone decides.
  knob->SetControlFlag(MControlFlag::kDocumentChildren, false);
  EXPECT_EQ(Run(*knob), Pieces{kGainEntry});
}

TEST_F(DocumentationGenerator, WithDocumentationOnButtonEventsAndForwardingHooksRun) {
  std::vector<std::string> log;
  Listener listener;
  listener.log = &log;
  auto* knob = new Probe(&m_Window, "Knob", {20, 20}, &log);
  knob->m_ControlType = MControlType::Knob;
  knob->m_Caption = Str("Gain");
  knob->SetHelpMessage(Str("Turns the gain."));
  knob->m_CaptionType = MCaptionType::Normal;
  // The button has no help text and writes no entry, but its event is still expected: "Gain" is in
  // force as a title, and that is enough.
  AddButton(*knob, "Silent", "")->m_OnDocumentation.Add(&listener, &Listener::OnDocument);
  AddButton(*knob, "Hidden", "")->m_Flags &= ~MCaptionButton::kVisible;
  // Index 1 is the hidden button just added. It gets a listener so that an event wrongly sent for
  // it would show up in the log.
  knob->m_CaptionButtons[1]->m_OnDocumentation.Add(&listener, &Listener::OnDocument);
  // Not walked into, but asked to forward; the documented child forwards when it is done.
  auto* opener = new Probe(knob, "Opener", {5, 5}, &log);
  // The help must not reach the output, because the flag cleared next takes the control out of its
  // parent's documentation.
  opener->SetHelpMessage(Str("Opens a window."));
  opener->SetControlFlag(MControlFlag::kDocumentedByParent, false);
  // Has no help and writes nothing, but it is walked, so it forwards in its turn.
  new Probe(knob, "Child", {5, 5}, &log);

  // First run with the switch off: the same output, but neither the button event nor a hook may
  // run.
  EXPECT_EQ(Run(*knob), Pieces{kGainEntry});
  EXPECT_TRUE(log.empty()) << "documentation is off";

  MWindows::EnableDocumentation = 1;
  EXPECT_EQ(Run(*knob), Pieces{kGainEntry});
  // The order is fixed: the control's own buttons, then the sub-controls in the order they were
  // added, and the control itself last, after its walk. The hidden button is absent.
  EXPECT_EQ(log, (std::vector<std::string>{"button Knob", "forward Opener", "forward Child", "forward Knob"}));
  EXPECT_EQ(listener.context, &m_Context);

  // A button whose help gives no title is skipped before its event.
  log.clear();
  // This control has neither help nor caption, so no title is in force, and "Resets." has no name
  // tag to supply one. The button's listener therefore stays silent, while the control still
  // forwards at the end.
  auto* untitled = new Probe(&m_Window, "Untitled", {20, 20}, &log);
  untitled->m_ControlType = MControlType::Knob;
  untitled->m_CaptionType = MCaptionType::Normal;
  AddButton(*untitled, "Reset", "Resets.")->m_OnDocumentation.Add(&listener, &Listener::OnDocument);
  EXPECT_EQ(Run(*untitled), Pieces{});
  EXPECT_EQ(log, std::vector<std::string>{"forward Untitled"});
}

// ---- The walk and the glossary -----------------------------------------------------------------

TEST_F(DocumentationGenerator, HiddenZeroSizedAndCaptionPanelSubControlsAreSkippedWithTheirSubtrees) {
  MControl* panel = Make(&m_Window, "FilterPanel", MControlType::Panel, {40, 30}, "Filter", "");
  MControl* hidden = Make(panel, "Hidden", MControlType::Panel, {20, 20}, "Hidden", "");
  Make(hidden, "Inside", MControlType::Knob, {10, 10}, "Inside", "Never shown.");
  // "Inside" stays visible itself. It is left out because the walk does not enter a hidden parent.
  hidden->SetVisible(0);
  // One side of zero is enough to be skipped, although the width is 10 and there is help.
  Make(panel, "Flat", MControlType::Knob, {10, 0}, "Flat", "No height.");
  // Has help and a proper size, so only the caption panel flag can keep it out.
  Make(panel, "Caption", MControlType::Panel, {40, 10}, "Caption", "The caption.")
      ->SetControlFlag(MControlFlag::kCaptionPanel, true);
  Make(panel, "GainKnob", MControlType::Knob, {24, 24}, "Gain", "Turns the gain.");
  EXPECT_EQ(Run(*panel), (Pieces{kSection2, kGainEntry, "</div>"}));

  // Inside a hidden window every sub-control counts as hidden.
  m_Window.SetVisible(0);
  // The panel lies in the hidden window too, but it is the control the run starts at and is
  // written regardless. Visibility is tested for sub-controls, so the knob's entry is gone and the
  // section is empty.
  EXPECT_EQ(Run(*panel), (Pieces{kSection2, "</div>"}));
}

TEST_F(DocumentationGenerator, IsSubControlHelpMessageLooksAtEveryDescendantVisibleOrNot) {
  MControl* panel = Make(&m_Window, "Panel", MControlType::Panel, {40, 30}, "", "");
  // Without sub-controls the answer is no. The next check shows that sub-controls without help do
  // not change it.
  EXPECT_FALSE(panel->IsSubControlHelpMessage());
  MControl* group = Make(panel, "Group", MControlType::Panel, {20, 20}, "", "");
  Make(panel, "Plain", MControlType::Knob, {20, 20}, "", "");
  EXPECT_FALSE(panel->IsSubControlHelpMessage());
  // Two levels below the panel, so a look at the direct children would miss it. Hiding it makes no
  // difference to this query, although the walk would skip it.
  MControl* deep = Make(group, "Deep", MControlType::Knob, {5, 5}, "", "Deep help.");
  deep->SetVisible(0);
  EXPECT_TRUE(panel->IsSubControlHelpMessage());
  // A control's own help does not count, only that of controls below it.
  EXPECT_FALSE(deep->IsSubControlHelpMessage());
  // The caption text does not fall back to the ID, unlike the title of an entry.
  EXPECT_EQ(Utf8(panel->GetCaptionText()), "");
  EXPECT_EQ(Utf8(Make(panel, "C", MControlType::Knob, {1, 1}, "Cap", "")->GetCaptionText()), "Cap");
}

TEST_F(DocumentationGenerator, EachKindOfControlIsDescribedOnceFromTheFirstOfItsKind) {
  MControl* panel = Make(&m_Window, "Panel", MControlType::Panel, {40, 30}, "Filter", "");
  // Two controls of the same kind with different IDs: the description contains the ID, so the
  // stored text tells which one it came from.
  for (const char* id : {"First", "Second"}) {
    auto* knob = new Probe(panel, id, {10, 10});
    knob->m_ControlType = MControlType::Knob;
    knob->kind = "Knob";
  }
  Run(*panel);
  ASSERT_EQ(m_Context.m_Glossary.GetCount(), 1);
  const MStringT<60>* entry = m_Context.m_Glossary.Get(Str("Knob"));
  ASSERT_NE(entry, nullptr);
  // "of First" shows that the second knob did not replace the entry. The heading is the kind, the
  // hints became list entries, and the picture has no source since the context holds no window
  // image.
  EXPECT_EQ(Utf8(*entry),
            "<h3>Knob</h3>\n\n<div align=\"center\"><img/></div>\n\n<div class=\"controltypeinfo\">A <span "
            "class=\"control\">Knob</span> of First.</div>\n\n<ul><li>Drag <span class=\"value\">up</span>.</li>\n"
            "<li>Double-click: reset.</li>\n</ul>");
  // Nothing of the glossary goes to the stream, and without help nothing else does.
  EXPECT_EQ(m_Out.pieces, Pieces{});

  // A window opened by another adds no entries.
  MControl owner(nullptr, Str("Owner"));
  m_Window.SetOwnerWindow(&owner);
  // A kind not yet in the glossary, so that a null result can only come from the owner and not
  // from an entry that was already there. The cast is valid because both children are probes.
  static_cast<Probe*>(panel->GetChild(0))->kind = "Tracker";
  Run(*panel);
  EXPECT_EQ(m_Context.m_Glossary.Get(Str("Tracker")), nullptr);
  // The owner is local to this test and goes before the window of the fixture, which must not keep
  // a pointer to it.
  m_Window.SetOwnerWindow(nullptr);
}

// ---- The context ------------------------------------------------------------------------------

TEST_F(DocumentationGenerator, DepthAndLevelAreRaisedForTheSubtreeAndBackAfterwards) {
  std::vector<std::string> seen;
  MControl* panel = Make(&m_Window, "Panel", MControlType::Panel, {40, 30}, "Filter", "");
  auto* knob = new Probe(panel, "Knob", {10, 10});
  knob->SetHelpMessage(Str("Help."));
  // Reads the values while the knob's help is being collected, since after the run they are
  // restored and nothing could be seen.
  knob->onHelpInfo = [&](MXmlItem&) {
    seen.push_back(std::to_string(m_Context.m_Depth) + "/" + std::to_string(m_Context.m_HeadingLevel));
  };
  m_Context.m_Depth = 4;
  Run(*panel);
  // The depth goes from 4 to 6, one for the panel and one for the knob. The level goes from 2 to 3
  // only, because the panel is a section and the knob is a plain entry.
  EXPECT_EQ(seen, std::vector<std::string>{"6/3"});
  EXPECT_EQ(m_Context.m_Depth, 4);
  EXPECT_EQ(m_Context.m_HeadingLevel, 2);
}

TEST_F(DocumentationGenerator, PicturesAreCutFromTheWindowImageAndTheirErrorsPassOut) {
  const fs::path images = fs::path(glarvex_test::SandboxFolder()) / "generator" / "images";
  // Pictures of an earlier run would satisfy the file checks below, so the folder starts empty. It
  // must exist before the generator stores into it.
  fs::remove_all(images);
  fs::create_directories(images);
  MBitmap image(Point(100, 80));
  // With a window image set, the generator cuts each control's picture out of it, so the img tags
  // get a source. The bitmap is larger than the panel and the knob.
  m_Context.m_WindowImage = &image;
  m_Context.m_ImagesFolder = Str(images.string());
  MControl* panel = Make(&m_Window, "Panel", MControlType::Panel, {40, 30}, "Filter", "");
  auto* knob = new Probe(panel, "Knob", {24, 24});
  knob->m_ControlType = MControlType::Knob;
  knob->m_Caption = Str("Gain");
  knob->SetHelpMessage(Str("Turns the gain."));
  // The width given is three quarters of the pixel width: 40 becomes 30 and 24 becomes 18. The
  // file name joins the IDs from the window down to the control, and the source path is relative,
  // starting at "images/".
  EXPECT_EQ(Run(*panel),
            (Pieces{"\n\n\n<div class=\"container2\">\n<h2>Filter</h2>\n<div align=\"center\"><img "
                    "class=\"mainscreenshot\"  src=\"images/Editor_Panel.png\" width=\"30\" /></div>\n",
                    "\n\n<h6><img src=\"images/Editor_Panel_Knob.png\" width=\"18\" />\nGain</h6>\n<p>\nTurns the "
                    "gain.\n</p>",
                    "</div>"}));
  EXPECT_TRUE(fs::is_regular_file(images / "Editor_Panel.png"));
  EXPECT_TRUE(fs::is_regular_file(images / "Editor_Panel_Knob.png"));

  // The knob's picture cannot be stored: the error passes out, the panel's text stays.
  knob->onHelpInfo = [&](MXmlItem&) { m_Context.m_ImagesFolder = Str((images / "missing").string()); };
  // The generator is called directly because Run would not return after an exception. The pieces
  // therefore have to be cleared by hand.
  m_Out.pieces.clear();
  EXPECT_THROW(panel->GenerateDoc_(m_Context, Str(""), 0), MException);
  // The one piece is the panel's opening. Its closing tag is not written, since the exception
  // leaves before the walk ends.
  ASSERT_EQ(m_Out.pieces.size(), 1u);
  // The first 27 characters are three line breaks and the 24 characters of the div tag.
  EXPECT_EQ(m_Out.pieces[0].substr(0, 27), "\n\n\n<div class=\"container2\">");
  fs::remove_all(images.parent_path());
}

// A window system whose pictures of a window are counted.
struct CountingSystem : MWindowSystemHeadless {
  // Records which window was asked for and supplies an empty bitmap of 100 by 80, the size of the
  // window image in the context, so later steps find the dimensions unchanged.
  bool GetScreenshot(MControl& window, MBitmap& target) override {
    pictured.push_back(&window);
    target.Create(Point(100, 80));
    return true;
  }
  std::vector<MControl*> pictured;
};

TEST_F(DocumentationGenerator, TheWindowIsPicturedAgainAfterEachWalkedSubControlOfAnotherSize) {
  runloop::RunLoopManual loop;
  // The loop becomes the main loop before the GUI root is initialized, and the former one is kept
  // for the end of the test.
  runloop::RunLoop* previous = runloop::SetMainLoop(&loop);
  MWindows::AddReference();
  CountingSystem system;
  MWindows::Instance->Initialize(&system);
  {
    MBitmap image(Point(100, 80));
    m_Context.m_WindowImage = &image;
    // Nothing has help: no pictures of controls, only of the window.
    MControl* panel = Make(&m_Window, "Panel", MControlType::Panel, {100, 80}, "", "");
    // As large as the panel. The others differ: two in both sides, one in the width alone, and one
    // of them is hidden.
    Make(panel, "Full", MControlType::Knob, {100, 80}, "", "");
    Make(panel, "Small", MControlType::Knob, {10, 10}, "", "");
    Make(panel, "Hidden", MControlType::Knob, {10, 10}, "", "")->SetVisible(0);
    Make(panel, "Foreign", MControlType::Knob, {10, 80}, "", "")
        ->SetControlFlag(MControlFlag::kDocumentedByParent, false);
    EXPECT_EQ(Run(*panel), Pieces{});
    // Four sub-controls lead to two pictures. Both requests name the window and none names a
    // sub-control.
    EXPECT_EQ(system.pictured, (std::vector<MControl*>{&m_Window, &m_Window}));
    // Also detaches the context from the bitmap, which ends with this block.
    m_Context.m_WindowImage = nullptr;
    system.pictured.clear();
    Run(*panel);
    EXPECT_TRUE(system.pictured.empty()) << "no window image in the context, none taken";
  }
  // The GUI root is finished while its window system and loop still exist. After that the former
  // main loop returns, and the reference is given up last because Instance is still used here.
  MWindows::Instance->Finish();
  runloop::SetMainLoop(previous);
  MWindows::ReleaseReference();
}

}  // namespace
