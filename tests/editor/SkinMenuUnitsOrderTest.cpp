// The skin loader's menu, unit display and order editor elements: what each binds of its
// macro control, and the order editor's enabling macro controls with their failures.
#include <string>

#include "EditorKit.h"
#include "editor/MCustomMenu.h"
#include "editor/MCustomOrderEditor.h"
#include "editor/MCustomUnits.h"
#include "gui/core/MSystemEventParams.h"
#include "params/MParameter.h"
#include "params/MValueContentList.h"

namespace {
using namespace editor_test;

// Loads menu, unit display and order editor elements and checks what each takes from its macro
// control, then the messages of loads that fail. MakeSkin builds the product, LoadError loads the
// editor, and the tests compare the controls' pointers with the macro controls they should be
// bound to. This small listener counts a control's change notifications; it subscribes in its
// constructor, so it has to exist before the change it should count.
struct Changes : MEventTarget {
  explicit Changes(MControl& control) { control.m_OnChange.Add(this, &Changes::OnChange); }
  void OnChange(MOnNotifyParams&) { ++count; }
  int count = 0;
};

class SkinMenuUnitsOrder : public EditorKit {
 protected:
  // The product with count macro controls over a skin of the elements given.
  Product& MakeSkin(const std::string& controls, int count = 8) {
    // The count is a parameter because the failure messages name it: most skins use 8, the
    // enableparams cases 81.
    Product& product = Make("<plugin multi=\"" + std::to_string(count) + "\" Background=\"bg\">" + controls + "</plugin>");
    AddPicture("bg", 400, 300);
    return product;
  }
  MAudioPlugin::MMultiParameter& Macro(int number) { return *m_Product->m_MultiParameters[number - 1]; }
  template <class T>
  T* Child(int index) {
    // Finds children by position, which matches the skin order because no element here sets a sort
    // index. A wrong class gives null; the index itself is not checked.
    return dynamic_cast<T*>(m_Editor->GetChild(index));
  }
};

TEST_F(SkinMenuUnitsOrder, EachElementBindsItsMacroControl) {
  MakeSkin(
      "<control type=\"Menu\" target=\"1\" size=\"100,20\" clickswitch=\"1\"/>"
      "<control type=\"units\" target=\"2\" size=\"210,62\" pos=\"5,6\"/>"
      "<control type=\"order\" target=\"3\" size=\"120,20\" items=\"A;B;C\" enableparams=\"4,5;6\"/>");
  ASSERT_EQ(LoadError(), "");
  ASSERT_EQ(m_Editor->GetChildCount(), 3);

  // The menu shows the macro control's step list; choosing an entry moves the macro control.
  auto* menu = Child<MCustomMenu>(0);
  ASSERT_NE(menu, nullptr);
  auto& active = Macro(1).m_ActiveControls;
  ASSERT_NE(active.m_SwitcherValue, nullptr);
  EXPECT_EQ(menu->GetValue(), active.m_SwitcherValue.get());
  EXPECT_EQ(active.m_Switcher, menu);
  EXPECT_EQ(MParameter::GetParameterByControl(*menu), &Macro(1).m_Parameter);
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Scale, menu->m_Scale);
  // With two steps and clickswitch set, one press moves the index from 0 to 1. That is the last
  // step, so the macro control ends at 1.0.
  ASSERT_EQ(active.m_SwitcherValue->m_Count, 2);
  EXPECT_EQ(active.m_SwitcherValue->GetIndex(), 0);
  MSystemEventParams press;
  press.m_Kind = MSystemEventParams::kButtonPress;
  menu->Event(press);
  EXPECT_EQ(active.m_SwitcherValue->GetIndex(), 1);
  EXPECT_DOUBLE_EQ(Macro(1).m_Parameter.GetParameterEdited(), 1.0);

  auto* units = Child<MCustomUnitDisplay>(1);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(&units->m_Parameter, &Macro(2).m_Parameter);
  EXPECT_EQ(units->GetValue(), Macro(2).m_Parameter.GetValue());
  EXPECT_EQ(MParameter::GetParameterByControl(*units), &Macro(2).m_Parameter);
  // The edges are inclusive: 5 + 210 - 1 = 214 and 6 + 62 - 1 = 67.
  EXPECT_EQ(m_Editor->GetPlacements()[1].m_Rect, Rect(5, 6, 214, 67));
  EXPECT_EQ(m_Editor->GetPlacements()[1].m_Scale, units->m_Scale);

  // The order editor: the value, the plug-in, one enabling macro control per item, and its
  // reorderings announced as the control's changes.
  auto* order = Child<MCustomOrderEditor>(2);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetOrderValue(), Macro(3).m_Parameter.GetValue());
  EXPECT_EQ(order->m_Plugin, m_Product);
  ASSERT_EQ(order->GetItemCount(), 3);
  ASSERT_EQ(order->m_EnableParameters.GetCount(), 3);
  // The skin writes "4,5;6", so commas and semicolons must separate alike. The numbers count from
  // 1 and keep their order: item 0 belongs to macro control 4, item 2 to macro control 6.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(order->m_EnableParameters[k], &Macro(4 + k).m_Parameter) << k;
  EXPECT_EQ(MParameter::GetParameterByControl(*order), &Macro(3).m_Parameter);
  Changes changes(*order);
  // Raises the order editor's own event directly, without a drag, to show that it is passed on
  // exactly once as a change of the control.
  order->m_OnOrderChanged.ExecuteImmediately(MOnNotifyParams{nullptr, order, 0});
  EXPECT_EQ(changes.count, 1);
}

TEST_F(SkinMenuUnitsOrder, EnableParamsMustNameOneMacroControlPerItem) {
  struct Case {
    const char* enableparams;
    const char* error;
  };
  // There are three items, so two or four entries fail on the number alone. Each entry is then
  // checked as an index, one less than written: 82 becomes 81 and fails, while 81 becomes 80, the
  // last valid one, and loads. A null error stands for a load that succeeds.
  const Case cases[] = {
      {"1;2", "Order has incorrect number of enableparams."},
      {"1;2;3;4", "Order has incorrect number of enableparams."},
      {"1,2,90", "Control attached to multiparameter 89 (mp count is 81)."},
      {"1,2,82", "Control attached to multiparameter 81 (mp count is 81)."},
      // Entries of 0 or below name no macro control either.
      {"1;0;2", "Control attached to multiparameter -1 (mp count is 81)."},
      {"-3;1;2", "Control attached to multiparameter -4 (mp count is 81)."},
      {"1,2,81", nullptr},
  };
  for (const Case& c : cases) {
    MakeSkin(std::string("<control type=\"order\" target=\"7\" size=\"120,20\" items=\"A;B;C\" enableparams=\"") +
                 c.enableparams + "\"/>",
             81);
    const std::string expected = c.error ? std::string("Error loading control 7 of type order.\n\nError: ") + c.error : "";
    EXPECT_EQ(LoadError(), expected) << c.enableparams;
    m_Editor.reset();
  }
}

TEST_F(SkinMenuUnitsOrder, TheControlsOwnFailuresEndTheLoad) {
  // The order editor refuses a single item. For units, target 9 is the first number beyond the 8
  // macro controls, and its message is the one reported although the size is missing too.
  const std::pair<const char*, const char*> cases[] = {
      {"<control type=\"menu\" target=\"1\"/>",
       "Error loading control 1 of type menu.\n\nError: Could not find required attribute (size)."},
      {"<control type=\"order\" target=\"2\" size=\"50,10\" items=\"A\"/>",
       "Error loading control 2 of type order.\n\nError: Unusable number of items for order control."},
      {"<control type=\"units\" target=\"9\"/>",
       "Error loading control 9 of type units.\n\nError: Control attached to multiparameter 8 by specifying '9' (mp "
       "count is 8)."},
  };
  for (const auto& [element, message] : cases) {
    MakeSkin(element);
    EXPECT_EQ(LoadError(), message) << element;
    // The editor is dropped here so that it does not outlast the product it was built on when the
    // next skin is made.
    m_Editor.reset();
  }
}

}  // namespace
