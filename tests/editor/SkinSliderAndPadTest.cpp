// The skin's sliders and XY pads as the editor makes them: a slider bound to its macro
// control like a knob and followed by the knob after it; an XY pad over two macro controls
// ("target" horizontal, "target2" vertical), circular with one labelled corner per bank
// for a bank blend, the two macro controls each other's XY partner.
#include <string>

#include "EditorKit.h"
#include "editor/MCustomKnob.h"
#include "editor/MCustomSlider.h"
#include "editor/MCustomXYPad.h"
#include "gui/core/MControlFlags.h"
#include "params/MParameter.h"

namespace {
using namespace editor_test;

class SkinSliderAndPad : public EditorKit {
 protected:
  // The product with count macro controls whose help texts are "Help 1" and so on, over a
  // skin of the elements given, with a thumb and a handle picture.
  Product& MakeSkin(const std::string& controls, int count = 4) {
    Product& product =
        Make("<plugin multi=\"" + std::to_string(count) + "\" Background=\"bg\">" + controls + "</plugin>");
    AddPicture("bg", 400, 300);
    AddPicture("thumb", 20, 50);
    AddPicture("handle", 10, 10);
    for (int i = 0; i < product.m_MultiParameters.GetCount(); ++i)
      product.m_MultiParameters[i]->m_Info = MStringT<60>(MStringT<60>::Format("Help {0}").arg(static_cast<long long>(i + 1)));
    return product;
  }
  MAudioPlugin::MMultiParameter& Macro(int number) { return *m_Product->m_MultiParameters[number - 1]; }
  MControl* Child(const std::string& name) {
    for (int i = 0; i < m_Editor->GetChildCount(); ++i)
      if (Text(m_Editor->GetChild(i)->GetID()) == name) return m_Editor->GetChild(i);
    return nullptr;
  }
  bool IsActiveControlOf(MControl* control, int number) {
    auto& controls = Macro(number).m_ActiveControls.m_Controls;
    for (int i = 0; i < controls.GetCount(); ++i)
      if (controls[i] == control) return true;
    return false;
  }
  // Makes macro control number a bank blend over the names.
  void MakeBanks(int number, std::initializer_list<const char*> names) {
    MAudioPlugin::MMultiParameter& macro = Macro(number);
    macro.m_Mode = MMultiParameterMode::Banks;
    macro.m_XYPad4Banks = true;
    macro.m_BankCount = static_cast<int32_t>(names.size());
    macro.UpdateBankNames();
    int i = 0;
    for (const char* name : names) macro.m_BankName[i++] = MStringT<60>(name);
  }
};

TEST_F(SkinSliderAndPad, ASliderIsBoundLikeAKnobAndTheKnobAfterItFollowsIt) {
  MakeSkin(
      "<control type=\"slider\" target=\"1\" pos=\"10,20\" image=\"thumb\" height=\"300\"/>"
      "<control target=\"2\" size=\"30;30\" followprevctrl=\"1\"/>"
      "<control type=\"Slider\" target=\"3\" image=\"thumb\" height=\"100\"/>"
      "<control type=\"slider\" target=\"4\" image=\"thumb\" height=\"100\"/>");
  Macro(3).m_Mode = MMultiParameterMode::Meter;
  Macro(4).m_Mode = MMultiParameterMode::Switch;
  ASSERT_EQ(LoadError(), "");
  auto* slider = dynamic_cast<MCustomSlider*>(Child("1"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetValue(), Macro(1).m_Parameter.GetValue());
  EXPECT_EQ(Text(slider->GetHelpMessage()), "Help 1");
  EXPECT_EQ(MParameter::GetParameterByControl(*slider), &Macro(1).m_Parameter);
  EXPECT_TRUE(IsActiveControlOf(slider, 1));
  EXPECT_FALSE(slider->HasControlFlag(MControlFlag::kStatic));
  EXPECT_TRUE(slider->HasValueFlag(MControlValue::kTextEntry));
  // Placed at its natural size: the thumb's width and "height".
  const auto& placements = m_Editor->GetPlacements();
  ASSERT_EQ(placements.size(), 4u);
  EXPECT_EQ(placements[0].m_Rect, Rect(10, 20, 29, 319));
  EXPECT_EQ(placements[0].m_Scale, slider->m_Scale);

  auto* follower = dynamic_cast<MCustomKnob*>(Child("2"));
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->GetFollowed(), slider);
  EXPECT_EQ(slider->GetFollower(), follower);
  EXPECT_EQ(Text(follower->GetHelpMessage()), "");

  // A meter's slider takes no input; a switch's offers no text entry.
  auto* meter = dynamic_cast<MCustomSlider*>(Child("3"));
  auto* toggle = dynamic_cast<MCustomSlider*>(Child("4"));
  ASSERT_TRUE(meter && toggle);
  EXPECT_TRUE(meter->HasControlFlag(MControlFlag::kStatic));
  EXPECT_FALSE(toggle->HasValueFlag(MControlValue::kTextEntry));

  // After the editor's first initialisation the slider's scale is the editor's.
  m_Editor->SetConstantSize(Size(800, 600));
  m_Editor->InitializeControl();
  EXPECT_DOUBLE_EQ(slider->m_Scale[0], 2.0);
  EXPECT_EQ(slider->m_Size, Size(40, 600));
}

TEST_F(SkinSliderAndPad, ASliderThatFailsToLoadFailsTheEditor) {
  MakeSkin("<control type=\"slider\" target=\"2\" image=\"thumb\"/>");
  EXPECT_EQ(LoadError(), "Error loading control 2 of type slider.\n\nError: Could not find required attribute (height).");
  MakeSkin("<control type=\"slider\" target=\"2\"/>");
  EXPECT_EQ(LoadError(), "Error loading control 2 of type slider.\n\nError: Slider requires size if there are no images.");
}

TEST_F(SkinSliderAndPad, AnXYPadEditsTwoMacroControlsThatBecomeXYPartners) {
  MakeSkin(
      "<control type=\"xypad\" target=\"2\" target2=\"3\" image=\"handle\" size=\"100,80\" pos=\"5,5\"/>"
      "<control target=\"1\" size=\"30;30\" followprevctrl=\"1\"/>");
  ASSERT_EQ(LoadError(), "");
  auto* pad = dynamic_cast<MCustomXYPad*>(Child("2"));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->GetValue(), Macro(2).m_Parameter.GetValue());
  EXPECT_EQ(pad->GetMaxValue(), Macro(3).m_Parameter.GetValue());
  EXPECT_FALSE(pad->HasPadFlag(MXYPad::kCircular));
  EXPECT_EQ(Text(pad->GetHelpMessage()), "Help 2");
  EXPECT_TRUE(IsActiveControlOf(pad, 2));
  EXPECT_EQ(Macro(2).m_XYPartner, &Macro(3));
  EXPECT_EQ(Macro(3).m_XYPartner, &Macro(2));
  EXPECT_EQ(Macro(1).m_XYPartner, nullptr);
  ASSERT_EQ(m_Editor->GetPlacements().size(), 2u);
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Rect, Rect(5, 5, 104, 84));
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Scale, pad->m_Scale);

  // Either macro control's change repaints the pad.
  for (int number : {2, 3}) {
    const int before = pad->GetInvalidateCount();
    Macro(number).m_Parameter.NotifyChanged(0, 0, 1);
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_GT(pad->GetInvalidateCount(), before) << number;
  }
  // A pad is no value control to follow.
  EXPECT_EQ(dynamic_cast<MCustomKnob*>(Child("1"))->GetFollowed(), nullptr);
}

TEST_F(SkinSliderAndPad, TheVerticalMacroControlMustExist) {
  struct Case {
    const char* target2;
    const char* message;
  };
  const Case cases[] = {
      {" target2=\"0\"", "XY pad attached to multiparameter -1 by specifying '0' (mp count is 10)."},
      {"", "XY pad attached to multiparameter -1 by specifying '' (mp count is 10)."},
      {" target2=\"11\"", "XY pad attached to multiparameter 10 by specifying '11' (mp count is 10)."},
      {" target2=\"10\"", ""},
  };
  for (const Case& c : cases) {
    MakeSkin(std::string("<control type=\"xypad\" target=\"1\" image=\"handle\" size=\"50,50\"") + c.target2 + "/>", 10);
    const std::string error = LoadError();
    EXPECT_EQ(error, *c.message ? std::string("Error loading control 1 of type xypad.\n\nError: ") + c.message : "")
        << c.target2;
    m_Editor.reset();
  }
}

TEST_F(SkinSliderAndPad, ABankBlendGivesACircularPadWithOneLabelledCornerPerBank) {
  MakeSkin(
      "<control type=\"xypad\" target=\"1\" target2=\"2\" image=\"handle\" size=\"100,100\"/>"
      "<control type=\"xypad\" target=\"3\" target2=\"2\" image=\"handle\" size=\"100,100\" circle=\"0\"/>"
      "<control type=\"xypad\" target=\"4\" target2=\"1\" image=\"handle\" size=\"100,100\"/>");
  MakeBanks(1, {"Low", "", "High"});
  Macro(1).m_XYRatioPower = 2.5;
  MakeBanks(3, {"A", "B", "C", "D", "E"});
  // The last macro control has none after it to blend with.
  MakeBanks(4, {"x", "y", "z"});
  ASSERT_EQ(LoadError(), "");

  auto* blend = dynamic_cast<MCustomXYPad*>(Child("1"));
  ASSERT_NE(blend, nullptr);
  EXPECT_TRUE(blend->HasPadFlag(MXYPad::kCircular));
  ASSERT_EQ(blend->GetCornerCount(), 3);
  EXPECT_EQ(Text(blend->GetCornerLabel(0).GetText()), "Low");
  EXPECT_EQ(Text(blend->GetCornerLabel(1).GetText()), "B");
  EXPECT_EQ(Text(blend->GetCornerLabel(2).GetText()), "High");
  // The power is the macro control's own number, also when it changes later.
  EXPECT_DOUBLE_EQ(blend->GetCircleRatioPower(), 2.5);
  Macro(1).m_XYRatioPower = 4;
  EXPECT_DOUBLE_EQ(blend->GetCircleRatioPower(), 4.0);

  // Five corners, but "circle" 0 of the element takes the disc away.
  auto* square = dynamic_cast<MCustomXYPad*>(Child("3"));
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->GetCornerCount(), 5);
  EXPECT_FALSE(square->HasPadFlag(MXYPad::kCircular));

  auto* last = dynamic_cast<MCustomXYPad*>(Child("4"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetCornerCount(), 4);
  EXPECT_FALSE(last->HasPadFlag(MXYPad::kCircular));
  EXPECT_EQ(Macro(4).m_XYPartner, &Macro(1));
  EXPECT_EQ(Macro(1).m_XYPartner, &Macro(4));
}

TEST_F(SkinSliderAndPad, BindingAMacroControlAgainClearsItsPartnerFirst) {
  MakeSkin(
      "<control type=\"xypad\" target=\"1\" target2=\"2\" image=\"handle\" size=\"100,100\"/>"
      "<control target=\"1\" size=\"30;30\"/>");
  ASSERT_EQ(LoadError(), "");
  EXPECT_EQ(Macro(1).m_XYPartner, nullptr);
  EXPECT_EQ(Macro(2).m_XYPartner, &Macro(1));
}

}  // namespace
