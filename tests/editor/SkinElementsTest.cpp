// The editor's own element rules: which control each skin element makes from its type and
// target, what a macro-control target binds (value, help, editor registration), the
// command targets, the follow chain of knobs and the attributes every control takes.
#include <string>
#include <vector>

#include "EditorKit.h"
#include "editor/MCustomImage.h"
#include "editor/MCustomKnob.h"
#include "editor/MCustomSet.h"
#include "editor/MCustomSwitch.h"
#include "editor/MCustomText.h"
#include "editor/MNeedle.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/meters/MBarMeter.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameter.h"

namespace {
using namespace editor_test;

// Loads small skins into an editor and checks the controls that come out: their class, name,
// binding, place, flags and reaction to events. A test builds a product with MakeSkin or Make,
// changes macro control modes where the case needs them, and then loads, since the loader reads
// those modes while it makes the controls. LoadError returns the load's message, empty on success,
// after which Child finds a control by its target text and Macro gives the macro control behind
// it. Product and editor are shared through the fixture, so a loop over several skins drops the
// editor before it builds the next product.
class SkinElements : public EditorKit {
 protected:
  // The product with four macro controls whose help texts are "Help 1" to "Help 4", over
  // a skin of the elements given.
  Product& MakeSkin(const std::string& controls) {
    // Four macro controls make 1 to 4 the valid targets here, which the failure messages below
    // count on.
    Product& product = Make("<plugin multi=\"4\" Background=\"bg\">" + controls + "</plugin>");
    AddPicture("bg", 400, 300);
    // The help texts are set before the load, so a control that shows "Help 2" can only have taken
    // it from macro control 2.
    for (int i = 0; i < product.m_MultiParameters.GetCount(); ++i)
      product.m_MultiParameters[i]->m_Info = MStringT<60>(MStringT<60>::Format("Help {0}").arg(static_cast<long long>(i + 1)));
    return product;
  }
  // Takes the number as a skin writes it, counted from 1, so Macro(1) is entry 0 of the list.
  // There is no range check, and a product must have been made first.
  MAudioPlugin::MMultiParameter& Macro(int number) { return *m_Product->m_MultiParameters[number - 1]; }

  // The editor's child named name; null when there is none.
  MControl* Child(const std::string& name) {
    // A control's ID is its target text as written, not the number read from it, so "4" and "04"
    // are two different children. The first match wins, and a sort index can move children, which
    // is why most tests look up by name and not by position.
    for (int i = 0; i < m_Editor->GetChildCount(); ++i)
      if (Text(m_Editor->GetChild(i)->GetID()) == name) return m_Editor->GetChild(i);
    return nullptr;
  }
  bool IsActiveControlOf(MControl* control, int number) {
    // Compares addresses, so it tells whether this very control is listed with the macro control,
    // not one with the same name.
    auto& controls = Macro(number).m_ActiveControls.m_Controls;
    for (int i = 0; i < controls.GetCount(); ++i)
      if (controls[i] == control) return true;
    return false;
  }
};

TEST_F(SkinElements, ANumericTargetBindsTheMacroControlThroughTheControlTheTypeChooses) {
  // The types are written in mixed case on purpose: "SWITCH" must work like "switch". The first
  // element has no type and must become a knob, and "dial" shares target 2 with the switch, so a
  // control made from it would show up in the child count.
  MakeSkin(
      "<control target=\"1\" pos=\"10,20\" size=\"40;40\"/>"
      "<control type=\"SWITCH\" target=\"2\" count=\"2\" size=\"20;10\"/>"
      "<control type=\"dial\" target=\"2\"/>"
      "<control type=\"image\" target=\"3\"/>");
  ASSERT_EQ(LoadError(), "");
  Editor& editor = *m_Editor;

  auto* knob = dynamic_cast<MCustomKnob*>(Child("1"));
  ASSERT_NE(knob, nullptr);
  // The cast above would also accept a class derived from the knob, so this one rules out a
  // switch.
  EXPECT_EQ(dynamic_cast<MCustomSwitch*>(knob), nullptr);
  EXPECT_EQ(knob->GetValue(), Macro(1).m_Parameter.GetValue());
  EXPECT_EQ(knob->m_Parameter, &Macro(1).m_Parameter);
  EXPECT_EQ(Text(knob->GetHelpMessage()), "Help 1");
  EXPECT_EQ(MParameter::GetParameterByControl(*knob), &Macro(1).m_Parameter);
  EXPECT_TRUE(IsActiveControlOf(knob, 1));

  auto* toggle = dynamic_cast<MCustomSwitch*>(Child("2"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->GetValue(), Macro(2).m_Parameter.GetValue());
  EXPECT_EQ(Text(toggle->GetHelpMessage()), "Help 2");
  EXPECT_EQ(MParameter::GetParameterByControl(*toggle), &Macro(2).m_Parameter);

  // A picture is registered but shows no help; the unknown type makes nothing at all.
  auto* picture = dynamic_cast<MCustomImage*>(Child("3"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Text(picture->GetHelpMessage()), "");
  EXPECT_EQ(MParameter::GetParameterByControl(*picture), &Macro(3).m_Parameter);

  // Four elements give three children, because "dial" makes none. The placements must match that
  // count and keep the order of the elements.
  EXPECT_EQ(editor.GetChildCount(), 3);
  ASSERT_EQ(editor.GetPlacements().size(), 3u);
  EXPECT_EQ(editor.GetPlacements()[0].m_Control, knob);
  // The right and bottom edges are inclusive: position 10,20 with size 40 ends at 10 + 40 - 1 = 49
  // and 20 + 40 - 1 = 59.
  EXPECT_EQ(editor.GetPlacements()[0].m_Rect, Rect(10, 20, 49, 59));
  // The placement points at the knob's own scale, whereas the picture's placement below carries
  // null.
  EXPECT_EQ(editor.GetPlacements()[0].m_Scale, knob->m_Scale);
  EXPECT_EQ(editor.GetPlacements()[1].m_Control, toggle);
  EXPECT_EQ(editor.GetPlacements()[2].m_Scale, nullptr);
}

TEST_F(SkinElements, TargetsOutsideTheMacroControlsOrMissingFailTheLoad) {
  struct Case {
    const char* element;
    const char* message;
  };
  // The messages give the index, one less than the number written, and quote the target as it
  // stands in the skin. With four macro controls the valid indices are 0 to 3, so target 5 gives 4
  // and target 0 gives -1. A number too large for an int is held at 2147483647, hence index
  // 2147483646. A missing type leaves its place in the message empty, and a missing position reads
  // as 0,0.
  const Case cases[] = {
      {"<control target=\"5\" size=\"4;4\"/>",
       "Error loading control 5 of type .\n\nError: Control attached to multiparameter 4 by specifying '5' (mp "
       "count is 4)."},
      {"<control type=\"switch\" target=\"0\"/>",
       "Error loading control 0 of type switch.\n\nError: Control attached to multiparameter -1 by specifying '0' "
       "(mp count is 4)."},
      // Reading stops at the second "-": the number is -2.
      {"<control type=\"image\" target=\"-2-1\"/>",
       "Error loading control -2-1 of type image.\n\nError: Control attached to multiparameter -3 by specifying "
       "'-2-1' (mp count is 4)."},
      {"<control type=\"switch\" target=\"99999999999\"/>",
       "Error loading control 99999999999 of type switch.\n\nError: Control attached to multiparameter 2147483646 by "
       "specifying '99999999999' (mp count is 4)."},
      {"<control type=\"switch\" pos=\"3,-4\"/>",
       "Error loading control  of type switch.\n\nError: Control at position 3,-4 has no target."},
      // A type nobody knows still needs its target.
      {"<control type=\"dial\"/>", "Error loading control  of type dial.\n\nError: Control at position 0,0 has no target."},
  };
  for (const Case& c : cases) {
    MakeSkin(c.element);
    EXPECT_EQ(LoadError(), c.message) << c.element;
    // The editor was built on the current product, so it goes before the next round makes another.
    m_Editor.reset();
  }
}

TEST_F(SkinElements, TextsAreLabelsOrCommandSwitchesAndAnEmbeddedEditorSkipsCommands) {
  // Target 9 lies beyond the four macro controls. For a knob or switch that ends the load, but a
  // text must still load as a plain label. The "undo" element says image and must become a switch
  // all the same.
  MakeSkin(
      "<control type=\"text\" text=\"Drive\" size=\"50;10\"/>"
      "<control type=\"text\" target=\"9\" text=\"Far\" size=\"50;10\"/>"
      "<control type=\"text\" target=\"abc\" size=\"5;5\"/>"
      "<control target=\"undo\" type=\"image\" size=\"8;8\"/>"
      "<control target=\"4\" size=\"20;20\"/>");
  ASSERT_EQ(LoadError(), "");
  Editor& editor = *m_Editor;
  // Every element makes a control here, so children 0 and 1 are the two labels in skin order.
  ASSERT_EQ(editor.GetChildCount(), 5);

  // Without a target, or with one beyond the macro controls, a text is bound to nothing.
  for (int i = 0; i < 2; ++i) {
    auto* label = dynamic_cast<MCustomText*>(editor.GetChild(i));
    ASSERT_NE(label, nullptr) << i;
    EXPECT_EQ(MParameter::GetParameterByControl(*label), nullptr);
    EXPECT_EQ(Text(label->GetHelpMessage()), "");
  }
  EXPECT_EQ(Text(dynamic_cast<MCustomText*>(editor.GetChild(0))->m_Text), "Drive");
  EXPECT_EQ(editor.GetPlacements()[0].m_Rect, Rect(0, 0, 49, 9));

  // A name is a command, whatever the type: a switch without value.
  for (const char* name : {"abc", "undo"}) {
    auto* command = dynamic_cast<MCustomSwitch*>(Child(name));
    ASSERT_NE(command, nullptr) << name;
    // Null means that the command switch has no value to show or edit, so code that walks the
    // editor's switches has to allow for it.
    EXPECT_EQ(command->GetValue(), nullptr) << name;
    EXPECT_EQ(MParameter::GetParameterByControl(*command), nullptr) << name;
  }

  // The last argument, 1, makes this an embedded editor. It is built by hand over the same product
  // and skin, so the difference in children comes from that argument alone.
  m_Editor.reset(new Editor(m_Module.GetRootControl(), MStringT<60>("Glarvex"), *m_Product, 1));
  m_Editor->Load(nullptr);
  // Of the five controls, the two commands drop out and the two labels and the knob stay. The
  // placements below must shrink by the same two.
  EXPECT_EQ(m_Editor->GetChildCount(), 3);
  EXPECT_EQ(Child("abc"), nullptr);
  EXPECT_EQ(Child("undo"), nullptr);
  EXPECT_NE(dynamic_cast<MCustomKnob*>(Child("4")), nullptr);
  EXPECT_EQ(m_Editor->GetPlacements().size(), 3u);
}

TEST_F(SkinElements, AKnobFollowsTheKnobMadeJustBeforeIt) {
  // Names: the knob's own letter; the target only chooses the macro control.
  MakeSkin(
      "<control target=\"1\" size=\"30;30\"/>"
      "<control target=\"2\" size=\"30;30\" followprevctrl=\"1\" static=\"1\" sortindex=\"4\"/>"
      "<control type=\"switch\" target=\"3\" size=\"9;9\"/>"
      "<control target=\"4\" size=\"30;30\" followprevctrl=\"1\"/>"
      "<control type=\"dial\" target=\"3\"/>"
      "<control target=\"04\" size=\"30;30\" followprevctrl=\"1\"/>");
  ASSERT_EQ(LoadError(), "");
  Editor& editor = *m_Editor;
  auto* first = dynamic_cast<MCustomKnob*>(Child("1"));
  auto* follower = dynamic_cast<MCustomKnob*>(Child("2"));
  auto* afterSwitch = dynamic_cast<MCustomKnob*>(Child("4"));
  auto* afterUnknown = dynamic_cast<MCustomKnob*>(Child("04"));
  // The checks below use all four pointers, so the test has to stop here if one is null.
  ASSERT_TRUE(first && follower && afterSwitch && afterUnknown);

  EXPECT_EQ(follower->GetFollowed(), first);
  EXPECT_EQ(first->GetFollower(), follower);
  // The follower gives up its help text, while the knob it follows keeps its own.
  EXPECT_EQ(Text(follower->GetHelpMessage()), "");
  EXPECT_EQ(Text(first->GetHelpMessage()), "Help 1");
  // The count is read first and only compared as greater, because the test does not fix how many
  // repaints one call causes, just that the follower gets at least one.
  const int before = follower->GetInvalidateCount();
  first->Invalidate();
  EXPECT_GT(follower->GetInvalidateCount(), before);

  // The switch made in between breaks the chain. followprevctrl then has no effect, so this knob
  // keeps its help like an ordinary one.
  EXPECT_EQ(afterSwitch->GetFollowed(), nullptr);
  EXPECT_EQ(Text(afterSwitch->GetHelpMessage()), "Help 4");
  // The unknown element made nothing, so the knob before it is still the one to follow.
  EXPECT_EQ(afterUnknown->GetFollowed(), afterSwitch);

  // Static lets presses through to what lies below; sort index 4 goes after those of 0.
  EXPECT_TRUE(follower->HasControlFlag(MControlFlag::kStatic));
  EXPECT_FALSE(first->HasControlFlag(MControlFlag::kStatic));
  EXPECT_EQ(follower->m_SortIndex, 4);
  // The follower is the second element in the skin, yet it ends up behind the four controls with
  // sort index 0. Child order is therefore not skin order once a sort index is used.
  EXPECT_EQ(editor.GetChild(editor.GetChildCount() - 1), follower);
}

TEST_F(SkinElements, ANeedleTakesItsPointsFromTheEditorsCoordinatesAndRepaintsWithItsParameter) {
  // The second needle leaves out its center, so the load fails on it after the first one is
  // complete. The checks below rely on the first needle staying in the editor after that failure.
  MakeSkin(
      "<control type=\"needle\" target=\"2\" pos=\"20,30\" size=\"200,200\" center=\"120,130\" min=\"80,130\""
      " max=\"160,130\"/>"
      "<control type=\"needle\" target=\"3\" pos=\"0,0\" size=\"1,1\" min=\"0,0\" max=\"1,1\"/>");
  EXPECT_EQ(LoadError(),
            "Error loading control 3 of type needle.\n\nError: Could not find required attribute (center).");
  auto* needle = dynamic_cast<MNeedle*>(Child("2"));
  ASSERT_NE(needle, nullptr);
  EXPECT_EQ(needle->m_Value, Macro(2).m_Parameter.GetValue());
  // The skin gives points in the editor's coordinates and the needle keeps them relative to its
  // position: 120 - 20 = 100 and 130 - 30 = 100. In the same way the minimum 80,130 becomes
  // 60,100.
  EXPECT_EQ(needle->m_Center, Size(100, 100));
  EXPECT_EQ(needle->m_Minimum, Size(60, 100));
  EXPECT_EQ(MParameter::GetParameterByControl(*needle), &Macro(2).m_Parameter);
  EXPECT_EQ(Text(needle->GetHelpMessage()), "Help 2");
  // Only the needle that loaded has a placement; the failed one must not leave an entry behind.
  ASSERT_EQ(m_Editor->GetPlacements().size(), 1u);
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Rect, Rect(20, 30, 219, 229));
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Scale, needle->m_Scale);
}

TEST_F(SkinElements, AMeterDrawsItsMacroControlsUpOrDownRangeAndNeedsASize) {
  MakeSkin(
      "<control type=\"meter\" target=\"1\" pos=\"10,20\" size=\"100,12\" color1=\"FF000080\""
      " color2=\"00FF00FF\" linesize=\"3\"/>"
      "<control type=\"meter\" target=\"2\" pos=\"0,0\" size=\"8,50\"/>"
      "<control type=\"meter\" target=\"3\" pos=\"0,0\"/>");
  // This must come before the load, because the meter picks its range while it is being made.
  Macro(2).m_GUIEditorMode2 = MAudioPlugin::MMultiParameter::MMultiParameterEditorMode::MeterDown;
  EXPECT_EQ(LoadError(), "Error loading control 3 of type meter.\n\nError: Could not find required attribute (size).");
  auto* up = dynamic_cast<MBarMeter*>(Child("1"));
  auto* down = dynamic_cast<MBarMeter*>(Child("2"));
  ASSERT_TRUE(up && down);
  EXPECT_EQ(up->GetTextButton(), nullptr);
  EXPECT_EQ(up->m_LineSize, 3);
  ASSERT_EQ(up->m_Ranges.GetCount(), 1);
  ASSERT_EQ(down->m_Ranges.GetCount(), 1);
  // The meter holds the address of the macro control's own range and no copy: range 0 when it
  // fills upwards, range 1 for MeterDown. The macro control thus has to outlive the meter's use of
  // it.
  EXPECT_EQ(up->m_Ranges[0], &Macro(1).GetBarRange(0));
  EXPECT_EQ(down->m_Ranges[0], &Macro(2).GetBarRange(1));
  // The colour text is read as red, green, blue, alpha: FF000080 gives 255, 0, 0, 128. The second
  // meter names no colour and gets opaque black.
  EXPECT_EQ(Macro(1).GetBarRange(0).m_Modifier1.GetWord(), MColor(255, 0, 0, 128).GetWord());
  EXPECT_EQ(Macro(1).GetBarRange(0).m_Modifier2.GetWord(), MColor(0, 255, 0, 255).GetWord());
  EXPECT_EQ(Macro(2).GetBarRange(1).m_Modifier1.GetWord(), MColor(0, 0, 0, 255).GetWord());
  EXPECT_EQ(Text(up->GetHelpMessage()), "Help 1");
  // The range ends at the macro control's value.
  Macro(1).m_Parameter.m_Value.SetValue(0.25);
  // The value is changed after the load, so a range that had stored the value at load time would
  // fail here.
  EXPECT_EQ(up->m_Ranges[0]->m_ToSource.Get(), 0.25);
  ASSERT_EQ(m_Editor->GetPlacements().size(), 2u);
  // Inclusive edges again: 10 + 100 - 1 = 109 and 20 + 12 - 1 = 31. The third meter, refused for
  // its missing size, adds no placement.
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Rect, Rect(10, 20, 109, 31));
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Scale, nullptr);
}

// Counts the notifications of a parameter's edited event, which shows an announcement even where
// the value stays the same.
struct EditedCounter : MEventTarget {
  int m_Count = 0;
  void On(MOnNotifyParams&) { ++m_Count; }
};

// Builds an event with only its kind filled in; everything else keeps the defaults of the struct.
MSystemEventParams Press(int kind) {
  MSystemEventParams params;
  params.m_Kind = kind;
  return params;
}

TEST_F(SkinElements, ASetPutsItsParameterAtItsRatioOrItsParsedTextOnEveryLeftPress) {
  // The first element has both a ratio and a text, and the ratio of 0.5 must win over "90". The
  // second has a negative ratio, which hands over to the text. The third has neither, so the load
  // fails on the missing value, with the first two already made.
  MakeSkin(
      "<control type=\"set\" target=\"2\" ratio=\"0.5\" value=\"90\" size=\"10,10\"/>"
      "<control type=\"set\" target=\"3\" ratio=\"-1\" value=\"25\" size=\"10,10\"/>"
      "<control type=\"set\" target=\"4\" size=\"10,10\"/>");
  EXPECT_EQ(LoadError(), "Error loading control 4 of type set.\n\nError: Could not find required attribute (value).");
  auto* middle = dynamic_cast<MCustomSet*>(Child("2"));
  auto* parsed = dynamic_cast<MCustomSet*>(Child("3"));
  ASSERT_TRUE(middle && parsed);
  EXPECT_EQ(Text(middle->GetHelpMessage()), "");
  EXPECT_EQ(MParameter::GetParameterByControl(*middle), &Macro(2).m_Parameter);
  EXPECT_EQ(middle->GetCursor(Size(3, 3), nullptr), MStdCursor::Link);
  EXPECT_FALSE(middle->HasControlFlag(MControlFlag::kStatic));

  EditedCounter announced;
  Macro(2).m_Parameter.m_OnEdited.Add(&announced, &EditedCounter::On);
  // Starts away from 0.5, since a press that did nothing would otherwise pass the check below.
  Macro(2).m_Parameter.SetParameterEdited(0.9);
  EXPECT_EQ(middle->Event(Press(MSystemEventParams::kButtonPress)), 1);
  EXPECT_NEAR(Macro(2).m_Parameter.GetParameterEdited(), 0.5, 1e-12);
  const int once = announced.m_Count;
  EXPECT_GT(once, 0);
  // Pressed again with the value unchanged: announced again.
  middle->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_GT(announced.m_Count, once);
  // Other buttons get the plain handling and set nothing.
  Macro(2).m_Parameter.SetParameterEdited(0.9);
  const int before = announced.m_Count;
  middle->Event(Press(MSystemEventParams::kRightButtonDown));
  middle->Event(Press(MSystemEventParams::kButtonRelease));
  EXPECT_NEAR(Macro(2).m_Parameter.GetParameterEdited(), 0.9, 1e-12);
  EXPECT_EQ(announced.m_Count, before);

  // A negative ratio leaves the value to the parameter's reading of the text.
  const double expected = Macro(3).m_Parameter.ParseParameterValueText(MStringT<60>("25"));
  // Picks a start far from the expected value so that the press must really move it: 0.25 is not
  // above 0.5, so the start is 0.9.
  Macro(3).m_Parameter.SetParameterEdited(expected > 0.5 ? 0.1 : 0.9);
  parsed->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_NEAR(Macro(3).m_Parameter.GetParameterEdited(), expected, 1e-12);
  EXPECT_NEAR(expected, 0.25, 1e-9);
}

TEST_F(SkinElements, ATriggersSwitchRunsTheMacroControlsSwitchingInsteadOfEditingIt) {
  MakeSkin(
      "<control type=\"switch\" target=\"2\" count=\"2\" size=\"20,10\"/>"
      "<control type=\"switch\" target=\"3\" count=\"2\" size=\"20,10\"/>");
  // The modes are set before the load because the loader decides from them how to wire each
  // switch.
  Macro(2).m_Mode = MMultiParameterMode::Trigger;
  Macro(3).m_Mode = MMultiParameterMode::Switch;
  // The trigger must start turned off, so that the press below turns it on.
  Macro(2).m_Parameter.SetParameterEdited(0.0);
  ASSERT_EQ(LoadError(), "");
  auto* trigger = dynamic_cast<MCustomSwitch*>(Child("2"));
  auto* toggle = dynamic_cast<MCustomSwitch*>(Child("3"));
  ASSERT_TRUE(trigger && toggle);
  // A trigger switch is not registered with the parameter, so its press cannot edit the value
  // directly. It carries the macro control's index in tag 0 instead, which is what leads from the
  // switch back to its macro control.
  EXPECT_EQ(MParameter::GetParameterByControl(*trigger), nullptr);
  auto* index = dynamic_cast<Editor::MTaggedInteger*>(trigger->m_Tags.Get(0));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->m_Value, Macro(2).m_Index);
  EXPECT_EQ(trigger->m_StateMode, 1);
  EXPECT_EQ(toggle->m_StateMode, 0);
  EXPECT_EQ(MParameter::GetParameterByControl(*toggle), &Macro(3).m_Parameter);

  // Turned on, the switch hands over to the macro control, which starts its transition.
  EXPECT_FALSE(Macro(2).m_TransitionRunning);
  trigger->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_TRUE(Macro(2).m_TransitionRunning);
  // The other macro control must stay idle, which shows that the index led to the right one.
  EXPECT_FALSE(Macro(3).m_TransitionRunning);
}

TEST_F(SkinElements, HideOnBypassHidesTheMacroControlsControlsWhileBypassed) {
  MakeSkin(
      "<control target=\"1\" size=\"30;30\" hideonbypass=\"1\"/>"
      "<control target=\"2\" size=\"30;30\"/>");
  ASSERT_EQ(LoadError(), "");
  // The attribute stands on the control's element, but the flag is kept by the macro control.
  EXPECT_TRUE(Macro(1).m_HideOnBypass);
  EXPECT_FALSE(Macro(2).m_HideOnBypass);
  MControl* hiding = Child("1");
  MControl* staying = Child("2");
  ASSERT_TRUE(hiding && staying);
  EXPECT_TRUE(hiding->HasControlFlag(MControlFlag::kVisible));
  // Setting the edited value alone is not enough here: it is then taken over as the current value,
  // and the change is announced to those who depend on it. IsBypassed confirms this before
  // visibility is checked.
  m_Product->m_Bypass->SetParameterEdited(1.0);
  m_Product->m_Bypass->InitializeByEdited();
  m_Product->m_Bypass->NotifyChanged(1, 1, 1);
  ASSERT_TRUE(m_Product->IsBypassed());
  EXPECT_FALSE(hiding->HasControlFlag(MControlFlag::kVisible));
  EXPECT_TRUE(staying->HasControlFlag(MControlFlag::kVisible));
}

TEST_F(SkinElements, ALockIsATwoStateSwitchOverTheLockFlagOfItsFirstMacroControl) {
  Make("<plugin multi=\"6\" Background=\"bg\">"
       "<control target=\"1\" size=\"30;30\"/>"
       "<control type=\"LOCK\" target=\"3,4,5\" count=\"5\" size=\"20,10\" sortindex=\"2\"/>"
       "<control target=\"2\" size=\"30;30\" followprevctrl=\"1\"/></plugin>");
  AddPicture("bg", 400, 300);
  ASSERT_EQ(LoadError(), "");
  auto* lock = dynamic_cast<MCustomSwitch*>(Child("3,4,5"));
  ASSERT_NE(lock, nullptr);
  // The skin asks for 5 frames, but a lock has just the states off and on, so its count is forced
  // to 2.
  EXPECT_EQ(lock->m_FrameCount, 2);
  EXPECT_EQ(lock->m_SortIndex, 2);
  EXPECT_EQ(Text(lock->GetHelpMessage()), "");
  // All three macro controls, the first included, point to the flag of number 3. One press
  // therefore locks the whole group, and number 6, not named in the target, keeps a null link.
  for (int number : {3, 4, 5}) EXPECT_EQ(Macro(number).m_LockLink, &Macro(3).m_Lock) << number;
  EXPECT_EQ(Macro(6).m_LockLink, nullptr);
  EXPECT_FALSE(IsActiveControlOf(lock, 3));
  // Its press turns the owner's flag on; the knob after it follows nothing.
  EXPECT_EQ(Macro(3).m_Lock, 0);
  lock->Event(Press(MSystemEventParams::kButtonPress));
  EXPECT_EQ(Macro(3).m_Lock, 1);
  // The lock stands between the two knobs and breaks the follow chain, as a switch does.
  EXPECT_EQ(dynamic_cast<MCustomKnob*>(Child("2"))->GetFollowed(), nullptr);
}

TEST_F(SkinElements, ALockNamingAMacroControlBeyondTheCountFails) {
  struct Case {
    const char* target;
    const char* number;
  };
  // The list is checked from the left, and the message gives the number as read, not the index. In
  // "3,99" the 3 passes and 99 exceeds the 81 macro controls, while "0,3" stops at its first
  // entry. The empty entry after the comma in "3," reads as 0, and so does "x", which is not taken
  // for a command when the type is lock.
  for (const Case& c : {Case{"3,99", "99"}, Case{"0,3", "0"}, Case{"3,", "0"}, Case{"x", "0"}}) {
    Make(std::string("<plugin multi=\"81\" Background=\"bg\"><control type=\"lock\" target=\"") + c.target +
         "\" size=\"9,9\"/></plugin>");
    AddPicture("bg", 400, 300);
    EXPECT_EQ(LoadError(), std::string("Error loading control ") + c.target +
                               " of type lock.\n\nError: Invalid lock multiparameter number " + c.number + ".")
        << c.target;
    m_Editor.reset();
  }
}

TEST_F(SkinElements, AKnobOfAMeterIsStaticAndOneOfAMeterDownFillsInverted) {
  MakeSkin(
      "<control target=\"1\" size=\"30;30\"/>"
      "<control target=\"2\" size=\"30;30\" fillerinverted=\"0\"/>"
      "<control target=\"3\" size=\"30;30\"/>");
  // Both modes are set before Load, which reads them when it makes the knobs.
  Macro(1).m_Mode = MMultiParameterMode::Meter;
  Macro(2).m_GUIEditorMode2 = MAudioPlugin::MMultiParameter::MMultiParameterEditorMode::MeterDown;
  Load();
  auto* meter = dynamic_cast<MCustomKnob*>(Child("1"));
  auto* down = dynamic_cast<MCustomKnob*>(Child("2"));
  auto* plain = dynamic_cast<MCustomKnob*>(Child("3"));
  ASSERT_TRUE(meter && down && plain);
  EXPECT_TRUE(meter->HasControlFlag(MControlFlag::kStatic));
  // The skin says fillerinverted="0", and the MeterDown mode overrides it.
  EXPECT_EQ(down->m_FillerInverted, 1);
  EXPECT_EQ(plain->m_FillerInverted, 0);
  EXPECT_FALSE(plain->HasControlFlag(MControlFlag::kStatic));
  EXPECT_EQ(plain->HasValueFlag(MControlValue::kTextEntry), Macro(3).IsAllowTextEdit());
}

TEST_F(SkinElements, ATitleEnableButtonRefreshesItsGroupAndDocumentationFollowsTheMacroControl) {
  MakeSkin(
      "<control target=\"1\" size=\"30;30\"/>"
      "<control target=\"2\" size=\"30;30\"/>"
      "<control target=\"3\" size=\"30;30\"/>");
  Macro(1).m_GUIEditorMode2 = MAudioPlugin::MMultiParameter::MMultiParameterEditorMode::TitleEnableButton;
  Macro(3).m_GenerateDoc = false;
  Load();
  MControl* title = Child("1");
  MControl* member = Child("2");
  ASSERT_TRUE(title && member && Child("3"));
  // The title's macro control enables the one after it. This link is what lets a change of the
  // title reach the controls of macro control 2.
  ASSERT_EQ(Macro(2).m_ActiveControls.m_EnablingMultiParameter, &Macro(1));
  EXPECT_TRUE(title->HasControlFlag(MControlFlag::kDocumentedByParent));
  // Documentation was switched off for macro control 3 before the load, so its knob lacks the flag
  // that the title has.
  EXPECT_FALSE(Child("3")->HasControlFlag(MControlFlag::kDocumentedByParent));

  // Turning the title off disables the controls it enables once the deferred change ran;
  // turning it on again enables them.
  for (const double value : {0.0, 1.0}) {
    // Off comes first, so that both rounds bring a real change. The edited value is stored, taken
    // over and announced, which only queues the update of the group.
    Macro(1).m_Parameter.SetParameterEdited(value);
    Macro(1).m_Parameter.InitializeByEdited();
    Macro(1).m_Parameter.NotifyChanged(1, 1, 1);
    // Runs the queued events at once; without it the member could still show its old state when
    // checked.
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(member->IsEnabled(), value >= 0.5) << value;
    // The title must stay enabled when it is off, or the user could not turn the group on again.
    EXPECT_TRUE(title->IsEnabled()) << value;
  }
}

}  // namespace
