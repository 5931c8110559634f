// What a control reads from its definition element: the common attributes in their order,
// the readings of numbers, flags and keywords, the client-layout role, and the child
// elements built through the definition loader.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/loader/MControlXmlLoader.h"
#include "io/MXmlItem.h"
#include "kernel/MGlobals.h"
#include "kernel/StringTestSupport.h"

namespace {

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

// An element with text attributes, as a parsed definition holds them.
MXmlItem* Element(const char* tag, Attributes attributes, MXmlItem* parent = nullptr) {
  // Without a parent the element belongs to the caller, who has to delete it; with one it hangs
  // under that parent.
  auto* item = new MXmlItem(MStringT<60>(tag), parent);
  // The values are stored as text, even those that look like numbers, so the conversions under
  // test happen while the control reads them.
  for (const auto& [name, value] : attributes) item->SetAttribute(MStringT<60>(name), MVariant(MStringT<60>(value)));
  return item;
}

class ControlDefinition : public ::testing::Test {
 protected:
  // Reading a definition may create the shared loader. If no test step did, the pointer is null
  // and the delete does nothing.
  void TearDown() override {
    delete MGlobalsInstance.m_ControlLoader;
    MGlobalsInstance.m_ControlLoader = nullptr;
  }
  // A new child of the window that has read definition.
  MControl& Load(MXmlItem& definition) {
    // The window owns the control, so the returned reference holds until the fixture goes, even
    // when the caller deletes the definition first.
    auto* control = new MControl(&m_Window, MStringT<60>());
    control->LoadDefinition(definition);
    return *control;
  }
  MControl m_Window;
};

TEST_F(ControlDefinition, ReadsKeywordsFlagsAndTheCaptionInOrder) {
  // The attributes are in no special order here. What decides is the order in which LoadDefinition
  // asks for them.
  MXmlItem* item = Element("control", {{"controltype", "Panel"},
                                       {"font", "huge"},
                                       {"layoutplacement", "top"},
                                       {"caption", "x"},
                                       {"autodetectminimalsize", "0"},
                                       {"showhelp", "0"},
                                       {"closeonescape", "true"},
                                       {"tabstop", "2"},
                                       {"colorize", "FF000080"},
                                       {"posx", "-12px"},
                                       {"layoutratioy", " 5"}});
  MControl& c = Load(*item);
  EXPECT_EQ(c.m_ControlType, 3);
  EXPECT_EQ(c.m_ControlFont, 0);
  EXPECT_EQ(c.m_LayoutPlacement, 0);
  // A caption without "captiontype" makes the type Normal.
  EXPECT_EQ(c.m_CaptionType, MCaptionType::Normal);
  EXPECT_EQ(Utf8(c.GetCaption()), "x");
  // One attribute drives two flags, minimal width and minimal height.
  EXPECT_FALSE(c.HasControlFlag(MControlFlag::kDetectMinimalWidth));
  EXPECT_FALSE(c.HasControlFlag(MControlFlag::kDetectMinimalHeight));
  EXPECT_TRUE(c.m_ShowHelp) << "showhelp 0 leaves the flag as it was";
  EXPECT_FALSE(c.HasControlFlag(MControlFlag::kCloseOnEscape)) << "the text true reads as 0";
  // A flag takes the number's lowest bit: 2 is binary 10, so its lowest bit is 0 and the flag goes
  // off.
  EXPECT_FALSE(c.HasControlFlag(MControlFlag::kTabStop)) << "a flag keeps only the lowest bit";
  // The digits are read in pairs as red, green, blue, alpha: FF is 255, 00 is 0, and the last pair
  // 80 is 128.
  EXPECT_EQ(c.m_Colorize.r, 255);
  EXPECT_EQ(c.m_Colorize.g, 0);
  EXPECT_EQ(c.m_Colorize.a, 128);
  // Reading stops at the first character that is no digit, so "-12px" gives -12.
  EXPECT_EQ(c.m_Position.x, -12);
  EXPECT_EQ(c.m_LayoutRatio.y, 0) << "a leading blank is no number";
  delete item;

  // Setters take the whole 8-bit value: 2 shows, 256 is 0 and hides.
  struct Case {
    const char* visible;
    bool shown;
  };
  // "visible" goes through a setter and keeps eight bits: 256 is 0x100, its low byte is 0, and the
  // control is hidden. 2 is not zero and shows it, while the same 2 would switch off a flag that
  // is read by its lowest bit.
  for (const Case& k : {Case{"2", true}, Case{"256", false}, Case{"0", false}}) {
    MXmlItem* element = Element("control", {{"visible", k.visible}});
    EXPECT_EQ(Load(*element).HasControlFlag(MControlFlag::kVisible), k.shown) << k.visible;
    delete element;
  }
  // Unknown keywords give the fallbacks.
  MXmlItem* unknown = Element("control", {{"controltype", "widget"}, {"colorize", "00FF00"}});
  MControl& fallback = Load(*unknown);
  EXPECT_EQ(fallback.m_ControlType, MControlType::Window);
  EXPECT_EQ(fallback.m_Colorize.g, 255);
  // Six digits have no alpha pair, and alpha then becomes 255, fully opaque.
  EXPECT_EQ(fallback.m_Colorize.a, 255);
  delete unknown;
}

TEST_F(ControlDefinition, AnElementWithoutAttributesChangesNothing) {
  auto* c = new MControl(&m_Window, MStringT<60>("keep"));
  // The values set here differ from those of a new control, so a reader that wrote defaults for
  // absent attributes would be caught.
  c->m_Position = MVector2DT<int>(3, 4);
  c->m_LayoutBorder = MVector2DT<int32_t>(5, 6);
  c->SetCaption(MStringT<60>("t"), MCaptionType::Large);
  c->SetControlFlag(MControlFlag::kTabStop, false);
  // Taken after the tab stop was cleared, so the comparison covers that change along with the
  // flags that were left alone.
  const MControlFlags flags = c->m_Flags;
  MXmlItem empty(MStringT<60>("control"));
  c->LoadDefinition(empty);
  EXPECT_EQ(Utf8(c->GetID()), "keep");
  EXPECT_TRUE(c->m_Flags == flags);
  EXPECT_EQ(c->m_Position, MVector2DT<int>(3, 4));
  EXPECT_EQ(c->m_LayoutBorder, MVector2DT<int32_t>(5, 6));
  EXPECT_EQ(c->m_CaptionType, MCaptionType::Large);
  EXPECT_EQ(c->m_ControlType, MControlType::Control);
  // Placement is 1 when nothing sets it; the 0 that "top" gives in the test before is thus a real
  // change.
  EXPECT_EQ(c->m_LayoutPlacement, 1);
  EXPECT_EQ(c->GetLayouts().GetCount(), 0);
}

TEST_F(ControlDefinition, CaptionTypeAndHelpFollowTheReadingOrder) {
  // "caption" alone would leave the type at Normal. None wins because "captiontype" is applied
  // after it.
  MXmlItem* none = Element("control", {{"caption", "x"}, {"captiontype", "none"}});
  EXPECT_EQ(Load(*none).m_CaptionType, MCaptionType::None);
  delete none;

  struct Case {
    const char* help;
    const char* useParentHelp;  // null: absent
    bool showHelp;
    bool usesParentHelp;
  };
  // A help text shows help and drops the parent's help; an explicit "useparenthelp" is read later
  // and brings the parent's back; an empty text changes neither flag.
  for (const Case& k : {Case{"text", nullptr, true, false}, Case{"text", "1", true, true}, Case{"", nullptr, false, true}}) {
    // "showhelp" 0 leaves the flag to "help".
    MXmlItem* item = k.useParentHelp
                         ? Element("control", {{"showhelp", "0"}, {"help", k.help}, {"useparenthelp", k.useParentHelp}})
                         : Element("control", {{"showhelp", "0"}, {"help", k.help}});
    auto* c = new MControl(&m_Window, MStringT<60>());
    // Both flags start opposite to what a help text makes of them, so a text that has an effect
    // shows in both.
    c->m_ShowHelp = false;
    c->SetControlFlag(MControlFlag::kUseParentHelp, true);
    c->LoadDefinition(*item);
    EXPECT_EQ(Utf8(c->GetHelpMessage()), std::string(k.help));
    EXPECT_EQ(c->m_ShowHelp, k.showHelp) << k.help;
    EXPECT_EQ(c->HasControlFlag(MControlFlag::kUseParentHelp), k.usesParentHelp) << k.help;
    delete item;
  }
}

TEST_F(ControlDefinition, TheLaterClientLayoutSiblingTakesTheRole) {
  MXmlItem* on = Element("control", {{"clientlayout", "1"}});
  MXmlItem* off = Element("control", {{"clientlayout", "0"}});
  // One definition can be read by several controls; reading does not use it up.
  MControl& first = Load(*on);
  MControl& second = Load(*on);
  EXPECT_EQ(m_Window.GetClientLayout(), &second);
  EXPECT_TRUE(second.HasControlFlag(MControlFlag::kIsClientLayoutControl));
  EXPECT_FALSE(first.HasControlFlag(MControlFlag::kIsClientLayoutControl));
  // The 0 means that this control does not ask for the role. It does not take the role from the
  // sibling that has it.
  Load(*off);
  EXPECT_EQ(m_Window.GetClientLayout(), &second);
  // Without a parent there is no role to take.
  MControl orphan;
  EXPECT_NO_THROW(orphan.LoadDefinition(*on));
  EXPECT_FALSE(orphan.HasControlFlag(MControlFlag::kIsClientLayoutControl));
  delete on;
  delete off;
}

TEST_F(ControlDefinition, ChildElementsAreBuiltThroughTheLoader) {
  MXmlItem item(MStringT<60>("control"));
  Element("overlay", {{"layoutspace", "3"}}, &item);
  // The inner call runs first and hangs "foo" under the control's element; the overlay then hangs
  // under "foo". Had the loader gone into the unknown element, a third layout would be counted
  // below.
  Element("overlay", {}, Element("foo", {}, &item));  // unknown: skipped with its subtree
  Element("value", {{"type", "int"}}, &item);         // read by value controls only
  Element("maxvalue", {}, &item);
  Element("occupyborder", {{"x1", "4"}}, &item);
  MControl& c = Load(item);
  // Two of the five child elements build something, "overlay" and "occupyborder". The other three
  // are passed over without an error.
  ASSERT_EQ(c.GetLayouts().GetCount(), 2);
  auto* overlay = dynamic_cast<MLayoutSwitch*>(c.GetLayouts()[0]);
  ASSERT_NE(overlay, nullptr);
  // "overlay" builds a switch layout with this option on; the element itself does not mention it.
  EXPECT_TRUE(overlay->m_CountHidden);
  EXPECT_EQ(overlay->m_LayoutSpace, 3);
  auto* border = dynamic_cast<MLayoutOccupyBorder*>(c.GetLayouts()[1]);
  ASSERT_NE(border, nullptr);
  // The attribute "x1" sets the left side of the border.
  EXPECT_EQ(border->GetBorder().left, 4);
  EXPECT_EQ(c.GetChildCount(), 0);
}

}  // namespace
