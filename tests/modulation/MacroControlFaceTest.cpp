// Macro controls as the host and the editor see them: value texts in every value mode and
// their parsing, the expression value mode, the value parameter's host face, registration
// and help, the switch click, the control states, the order editor, the switcher list and
// the text dialog's pages.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/values/MSequoll12Editor.h"
#include "gui/values/MValueTextEditors.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "kernel/MLocale.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"

namespace {

using Macro = MAudioPlugin::MMultiParameter;
using Item = MAudioPlugin::MMultiParameterItem;
using EditorMode = Macro::MMultiParameterEditorMode;

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// A module with two continuous parameters at 48 kHz; features may be set before it
// initialises.
class Module : public MAudioPlugin {
 public:
  // The order matters: the parameters get their names and the features are set before
  // InitializePlugin, which builds the macro controls from them, and the sample rate and channels
  // are in place before Setup. The callback runs after the count of 4 is set, so a test can also
  // change that count. The rate of 48000 is what the {SR} template later prints.
  explicit Module(const std::function<void(MFeatures&)>& features = {})
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 4;
    m_Switches.m_SleepOnSilence = 0;
    if (features) features(m_Features);
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  // Runs the queued events in the destructor body, while m_Gain, m_Mix and the base are still
  // alive. Members and bases are destroyed after this body, so an event that ran later could reach
  // a parameter that is gone.
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  // Searches the registry by the address of the parameter, not by its name. A null result means
  // that the parameter is not registered, which the registration test uses as a result in its own
  // right.
  MAutomaton* Find(MParameter& parameter) {
    for (int i = 0; i < GetRegistryCount(); ++i)
      if (GetAutomaton(i)->m_Parameter == &parameter) return GetAutomaton(i);
    return nullptr;
  }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

Item* Target(MAudioPlugin& plugin, const char* id) {
  Item* item = new Item(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, 0.0);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, 1.0);
  return item;
}

// The bank count is set first, then UpdateBankNames runs for that count, and the names are written
// last. The macro control's value is left as it is, and so are the check-box names, so a test that
// reuses a macro control sees the old ones.
void SetBanks(Macro& macro, std::vector<const char*> names, int valueMode) {
  macro.m_Mode = MMultiParameterMode::Banks;
  macro.m_ValueMode = valueMode;
  macro.m_BankCount = static_cast<int>(names.size());
  macro.UpdateBankNames();
  for (size_t i = 0; i < names.size(); ++i) macro.m_BankName[static_cast<int>(i)] = MStringT<60>(names[i]);
}

// Gives a test its starting value by writing the storage directly instead of going through
// SetParameterEdited. InitializeByEdited then brings the rest of the parameter in line with the
// edited value, so the step under test starts from a settled state.
void SetValueQuietly(Macro& macro, double v) {
  macro.m_Parameter.m_Value.m_Storage.SetQuietly(v);
  macro.m_Parameter.InitializeByEdited();
}

// Counts the processing events of a parameter.
struct Counter : MEventTarget {
  int m_Count = 0;
  // Has the shape of an event handler, so it can be added to a parameter's m_OnProcessing. A test
  // may set m_Count back to 0 between two steps to count the second one alone.
  void On(MOnNotifyParams&) { ++m_Count; }
};

// Covers both directions of the expression mode. GetRatioText puts the ratio into x and fills the
// braces of the template, while ParseRatioText puts the typed number into x of a separate
// expression that leads back to a ratio.
TEST(MacroControlText, ExpressionTemplatesAndTheirInverse) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_ValueMode = 9;
  // The part after the semicolon is a number of decimals or a named format. At 0.25 "{x*10;1} dB"
  // gives 2.5 and then the literal " dB". An empty or negative count gives no decimals, so 3.5
  // shows as 4; a request for 12 stops at ten; no format or an unknown one gives two. A "}"
  // outside a group is plain text, and an unclosed group replaces the whole text by a message.
  const struct {
    const char* pattern;
    double ratio;
    const char* expected;
  } cases[] = {
      {"Gain", 0.3, "Gain"},
      {"{x*10;1} dB", 0.25, "2.5 dB"},
      {"{x;12}", 1.0 / 3, "0.3333333333"},
      {"{x*7;-1}", 0.5, "4"},
      {"{x*7;}", 0.5, "4"},
      {"{SR}", 0.5, "48000.00"},
      {"{x" , 0.5, "Missing '}'"},
      {"{x*100;0}%", 0.5, "50%"},
      {"{x*100;3}%", 0.5, "50.000%"},
      {"{x;1}{x;1}", 0.5, "0.50.5"},
      {"a}{x;1}b", 0.5, "a}0.5b"},
      {"{x;percents}", 0.5, "50.0%"},
      {"{x;unknown}", 0.5, "0.50"},
  };
  for (const auto& c : cases) {
    macro.m_VMExpression = MStringT<60>(c.pattern);
    EXPECT_EQ(Text(macro.GetRatioText(c.ratio)), c.expected) << c.pattern;
  }
  // At ratio 0 the expression gives 0, but a note comes from the logarithm of a frequency, which
  // does not exist for 0. The text must therefore equal the one for 1.
  macro.m_VMExpression = MStringT<60>("{x*20000;note}");
  EXPECT_EQ(Text(macro.GetRatioText(0)), Text(MFREQUENCYTOSTRINGASNOTE(1))) << "the note text never gets 0";
  macro.m_VMExpression = MStringT<60>("{x+}");
  // The wording of the message belongs to the expression parser, so the test does not fix it. It
  // checks that some text comes back and that it does not contain the ratio.
  const std::string error = Text(macro.GetRatioText(0.5));
  EXPECT_FALSE(error.empty()) << error;
  EXPECT_EQ(error.find("0.5"), std::string::npos) << error << "the parser's message, not a number";

  // Here x is the typed number, so 40 becomes 40/100 = 0.4. The result of a working inverse is
  // limited to 0..1: -5 gives -0.05 and ends at 0, and 250 gives 2.5 and ends at 1.
  macro.m_VMExpressionToValue = MStringT<60>("x/100");
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("40")), 0.4);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("-5")), 0.0);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("250")), 1.0);
  // When the inverse cannot be evaluated, the number at the start of the text is returned as it
  // stands. The unit is ignored and the limit to 0..1 does not apply, so callers can receive 37
  // here.
  macro.m_VMExpressionToValue = MStringT<60>("x/(");
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("37 dB")), 37.0) << "a faulty inverse: the plain number";
  // With no inverse set, the typed number is taken as the ratio itself. It is not read as a
  // percentage, so 0.25 stays 0.25 and does not become 0.0025.
  macro.m_VMExpressionToValue = MStringT<60>();
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("0.25")), 0.25);
}

TEST(MacroControlText, OffPercentAndStepTexts) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  // The "Off" text belongs to the end point alone: 0.004 is close to 0 but still shows as a
  // percentage. The small number gets two decimals, where the larger ones in this test get one.
  macro.m_MinIsOff = true;
  EXPECT_EQ(Text(macro.GetRatioText(0)), "Off");
  EXPECT_EQ(Text(macro.GetRatioText(0.004)), "0.40%");
  macro.m_MinIsOff = false;
  macro.m_MaxIsOff = true;
  EXPECT_EQ(Text(macro.GetRatioText(1)), "Off");
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "50.0%");
  macro.m_MaxIsOff = false;
  // The origin can lie inside the range. The ratio has to match it to read "Off"; one hundredth
  // beside it, at 0.51, the percentage is back.
  macro.m_OriginIsOff = true;
  macro.m_Origin = 0.5;
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "Off");
  EXPECT_EQ(Text(macro.GetRatioText(0.51)), "51.0%");
  macro.m_OriginIsOff = false;
  // This mode shows the ratio as a signed percentage around the middle, (2 * ratio - 1) * 100. For
  // 0.25 that is -50, and for 0 it is -100.
  macro.m_ValueMode = 1;
  EXPECT_EQ(Text(macro.GetRatioText(0.25)), "-50.0%");
  EXPECT_EQ(Text(macro.GetRatioText(0)), "-100.0%");
  macro.m_ValueMode = 0;
  // Five steps put the positions at 0, 0.25, 0.5, 0.75 and 1. The ratio 0.3 lies at 0.3 * 4 = 1.2,
  // which rounds to step 1, so the text shows 25% although 30% was passed in.
  macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(5);
  EXPECT_EQ(Text(macro.GetRatioText(0.3)), "25.0%");
  // With the macro control's permission and the plug-in's switch both set, the five steps no
  // longer shape the text, and 0.3 reads as 30% again.
  macro.m_GUIAllowSteppedContinous = true;
  module.m_SteppedAsContinuous = 1;
  EXPECT_EQ(Text(macro.GetRatioText(0.3)), "30.0%");
  // The value's own text is the macro control's text of the edited value.
  macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(1);
  // The first text is made from the stored edited value of 0.75, the second from the ratio passed
  // in. Both go through the macro control's GetRatioText forms and not through a percentage format
  // of the parameter's own.
  SetValueQuietly(macro, 0.75);
  EXPECT_EQ(Text(macro.m_Parameter.GetParameterValueText()), "75.0%");
  EXPECT_EQ(Text(macro.m_Parameter.GetParameterValueTextFrom01(0.2)), "20.0%");
}

// Four banks that are not cyclic lie at positions 0 to 3, so a ratio becomes ratio * 3. At 0.5 the
// position is 1.5, half way between B and C; at 0.25 it is 0.75, which weighs A with 25% and B
// with 75%. A position right on a bank shows that name alone. A ratio that is not a number must
// still end on an existing bank, here the first.
TEST(MacroControlText, BankTexts) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  SetBanks(macro, {"A", "B", "C", "D"}, 4);
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "50% B, 50% C");
  EXPECT_EQ(Text(macro.GetRatioText(1.0 / 3)), "B");
  EXPECT_EQ(Text(macro.GetRatioText(0.25)), "25% A, 75% B");
  EXPECT_EQ(Text(macro.GetRatioText(1.5)), "D") << "a host ratio beyond the range picks the last bank";
  EXPECT_EQ(Text(macro.GetRatioText(std::nan(""))), "A");
  // Shows the position counted from 1, followed by the name of the nearest bank: 0.5 * 3 + 1 =
  // 2.50. The name follows the same rounding as the mode that shows the nearest name alone.
  macro.m_ValueMode = 8;
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "2.50 C");
  // The halves 1.5 and 2.5 both round to 2, so C covers a wider span than B. Rounding halves
  // upwards would turn the second text into D.
  macro.m_ValueMode = 3;
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "C") << "1.5 rounds to the even bank";
  EXPECT_EQ(Text(macro.GetRatioText(5.0 / 6)), "C") << "2.5 rounds to the even bank";
  macro.m_ValueMode = 7;
  EXPECT_EQ(Text(macro.GetRatioText(1)), "4.00");
  macro.m_Mode = MMultiParameterMode::Normal;
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "50.0%") << "bank forms belong to Banks mode";

  // Two names that hold numbers are interpolated. Mode 5 is linear, so 100 and 1000 Hz meet at
  // 550; mode 6 is geometric, so they meet at 100 * 10^0.5 = 316.2. The unit and a leading plus
  // sign carry over from the names, and larger results show fewer decimals. When one name has no
  // number there is nothing to interpolate, and the nearest bank's name is shown.
  const struct {
    const char* a;
    const char* b;
    int mode;
    double ratio;
    const char* expected;
  } interpolated[] = {
      {"0 dB", "-12 dB", 5, 0.25, "-3.00 dB"},
      {"+0 dB", "+12 dB", 5, 0.5, "+6.00 dB"},
      {"100 Hz", "1000 Hz", 5, 0.5, "550.0 Hz"},
      {"100 Hz", "1000 Hz", 6, 0.5, "316.2 Hz"},
      {"1000", "3000", 5, 0.5, "2000"},
      {"Low", "12 dB", 5, 0.25, "Low"},
  };
  for (const auto& c : interpolated) {
    SetBanks(macro, {c.a, c.b}, c.mode);
    EXPECT_EQ(Text(macro.GetRatioText(c.ratio)), c.expected) << c.a << " " << c.b;
  }
}

TEST(MacroControlText, ParsingBoundsAndZeroDivisors) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("150")), 1.5);
  // SetText_ returns true when the value changed. The first text takes it to the upper limit, the
  // second asks for the same 1.0, and the third holds no number. The last two must leave the value
  // alone and report false, so that no edit is announced.
  EXPECT_TRUE(macro.m_Parameter.m_Value.SetText_(MStringT<60>("150")));
  EXPECT_DOUBLE_EQ(macro.m_Parameter.GetEdited(), 1.0) << "the value limits what parsing does not";
  EXPECT_FALSE(macro.m_Parameter.m_Value.SetText_(MStringT<60>("100"))) << "within 1e-10: no change";
  EXPECT_FALSE(macro.m_Parameter.m_Value.SetText_(MStringT<60>("nan"))) << "no number: no change";
  EXPECT_DOUBLE_EQ(macro.m_Parameter.GetEdited(), 1.0);
  // The inverse of the signed percentage is (p / 100 + 1) / 2, so -100 gives 0 and 50 gives 0.75.
  macro.m_ValueMode = 1;
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("-100")), 0.0);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("50")), 0.75);

  // Typed bank numbers count from 1, so the ratio is (n - 1) / 3 for four banks: 2 gives 1/3 and 3
  // gives 2/3. A number past the last bank, such as 9, stops at 1.
  SetBanks(macro, {"A", "B", "C", "D"}, 7);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("2")), 1.0 / 3);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("3")), 2.0 / 3);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("9")), 1.0);
  macro.m_ValueMode = 3;
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("C")), 2.0 / 3);
  // One bank, not cyclic: nothing to divide by.
  for (int mode : {3, 4, 7, 8}) {
    // The usual divisor, the bank count less one, is 0 here. The comparison with 0.0 is exact, so
    // it would also fail for a result that is not a number.
    SetBanks(macro, {"Only"}, mode);
    const double r = macro.ParseRatioText(MStringT<60>("3"));
    EXPECT_EQ(r, 0.0) << mode;
  }
  // Interpolated names: a pair showing the same number is skipped.
  SetBanks(macro, {"5 dB", "5 dB", "10 dB"}, 5);
  // Three banks give two pairs, each half of the range wide. The number 7.5 lies half way in the
  // second pair, 5 to 10, so the ratio is (1 + 0.5) / 2 = 0.75. In the first pair the difference
  // of the two names is 0 and could not serve as a divisor.
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("7.5")), 0.75);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("5")), 0.5) << "found in the second pair";
  // The geometric mode is inverted with logarithms: log(3.16227766) / log(10) is 0.5. The typed
  // number is itself rounded, hence the tolerance.
  SetBanks(macro, {"100 Hz", "1000 Hz"}, 6);
  EXPECT_NEAR(macro.ParseRatioText(MStringT<60>("316.227766")), 0.5, 1e-6);

  // By first parameter in Banks mode: the first target's text between two bank values.
  SetBanks(macro, {"A", "B"}, 2);
  // The typed text is parsed by the target, so 50 means a Gain of 0.5. That lies half way between
  // the bank values, (0.5 - 0.2) / (0.8 - 0.2) = 0.5, and the text of this ratio leads back to
  // 50%.
  Item* gain = Target(module, "Gain");
  gain->EditBankValues()[0] = 0.2;
  gain->EditBankValues()[1] = 0.8;
  macro.AddItem(gain);
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("50")), 0.5);
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "50.0%");
  // Elsewhere the mapping is inverted by bisection.
  macro.m_Mode = MMultiParameterMode::Normal;
  // The second number is the upper end of the range and not its width: the middle is 0.2 + 0.5 *
  // (0.6 - 0.2) = 0.4, the typed 40%. Bisection closes in on the answer, so the result is compared
  // with a tolerance.
  gain->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, 0.2);
  gain->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, 0.6);
  EXPECT_NEAR(macro.ParseRatioText(MStringT<60>("40")), 0.5, 1e-8);
  EXPECT_EQ(Text(macro.GetRatioText(0.5)), "40.0%");
}

TEST(MacroControlText, NestedRequestsAndOtherThreads) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  // The first target is the macro control's own value: its text asks for this one again.
  macro.m_ValueMode = 2;
  // Makes the macro control its own first target. Without a guard, GetRatioText would ask the
  // target for its text, which would call GetRatioText again without end. The assertion below
  // matters because an unresolved name would never enter this loop.
  macro.AddItem(Target(module, "Param 1"));
  ASSERT_NE(macro.m_Items[0]->GetTarget(), nullptr);
  EXPECT_EQ(Text(macro.GetRatioText(0.3)), "30.0%") << "the nested request gives the plain percent text";
  EXPECT_DOUBLE_EQ(macro.ParseRatioText(MStringT<60>("30")), 0.0) << "a nested parse gives 0";
  // Both marks must be back at 0 once the outer request has returned. One left set would make
  // later, ordinary requests look nested and give them the short answers above.
  EXPECT_EQ(macro.m_TextBusy.load(), 0);
  EXPECT_EQ(macro.m_ParseBusy.load(), 0);

  // Two threads share the expression's variables: each still gets its own ratio's text.
  Macro& shared = *module.m_MultiParameters[1];
  // The expression keeps x in one place for both callers, so setting x and evaluating must not
  // interleave. An overlap would show up as the other thread's text, for example 75.0 for the
  // ratio 0.25.
  shared.m_ValueMode = 9;
  shared.m_VMExpression = MStringT<60>("{x*100;1}");
  std::atomic<int> wrong{0};
  auto run = [&](double ratio, const char* expected) {
    for (int i = 0; i < 3000; ++i)
      if (Text(shared.GetRatioText(ratio)) != expected) ++wrong;
  };
  // Both threads use references to locals of this test, so they are joined before the counter is
  // read and before anything goes out of scope.
  std::thread a(run, 0.25, "25.0");
  std::thread b(run, 0.75, "75.0");
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MacroControlHost, ValueParameterFace) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  MParameter& value = macro.m_Parameter;
  // With five steps, 0.3 * 4 = 1.2 rounds to step 1, and the host reads back 0.25. The switch
  // position keeps the 0.3 as it was sent, so the quantising happens when the value is read and
  // not when it is stored.
  macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(5);
  EXPECT_TRUE(value.SetParameterEdited(0.3));
  EXPECT_DOUBLE_EQ(value.GetParameterEdited(), 0.25);
  EXPECT_DOUBLE_EQ(macro.m_SwitchPosition, 0.3) << "no switch time: the position follows at once";

  macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(1);
  macro.AddItem(Target(module, "Gain"));
  EXPECT_TRUE(value.SetParameterEdited(0.6));
  value.SetParameterProcessing(0.6);
  EXPECT_DOUBLE_EQ(module.m_Gain.GetEdited(), 0.6);
  // Moves Gain away without a notification, as a marker. The next edit differs by 5e-9, which
  // counts as no change, so the call returns false. Had the targets been driven again, Gain would
  // have gone back to about 0.6.
  MSetParameterQuietly(module.m_Gain, 0.1);
  EXPECT_FALSE(value.SetParameterEdited(0.6 + 5e-9));
  EXPECT_DOUBLE_EQ(module.m_Gain.GetEdited(), 0.1) << "nothing processed";

  // A count of 0 tells the host that the value is continuous. Switch and Trigger have two states
  // whatever the step count says. Banks count as steps in the selector editor, and a cyclic
  // control adds one for the return to the first bank, 4 + 1 = 5. A step count of 1 or 2 does not
  // make a Normal control stepped.
  const struct {
    int mode;
    int editor;
    bool cyclic;
    int steps;
    bool continuous;
    int expected;
  } counts[] = {
      {MMultiParameterMode::Switch, EditorMode::Normal, false, 1, false, 2},
      {MMultiParameterMode::Trigger, EditorMode::Normal, false, 7, false, 2},
      {MMultiParameterMode::Banks, EditorMode::Selector, false, 1, false, 4},
      {MMultiParameterMode::Banks, EditorMode::Selector, true, 1, false, 5},
      {MMultiParameterMode::Banks, EditorMode::Normal, false, 1, false, 0},
      {MMultiParameterMode::Normal, EditorMode::Normal, false, 5, false, 5},
      {MMultiParameterMode::Normal, EditorMode::Normal, false, 2, false, 0},
      {MMultiParameterMode::Normal, EditorMode::Normal, false, 5, true, 0},
  };
  for (const auto& c : counts) {
    macro.m_Mode = c.mode;
    macro.m_GUIEditorMode2 = c.editor;
    macro.m_CyclicMode = c.cyclic;
    macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(c.steps);
    macro.m_GUIAllowSteppedContinous = c.continuous;
    module.m_SteppedAsContinuous = c.continuous;
    EXPECT_EQ(value.GetParameterValueCount(), c.expected) << c.mode << " " << c.editor << " " << c.steps;
  }

  // The short form puts the group in front, the long form puts it in brackets behind the name, and
  // without a group both are the bare name. A leading "*" empties the long form, though the
  // control still reports an ID. Without a name there is no ID in either form, even when a group
  // is set.
  const struct {
    const char* name;
    const char* group;
    const char* shortId;
    const char* longId;
  } ids[] = {{"Drive", "Amp", "Amp -> Drive", "Drive (Amp)"},
             {"Drive", "", "Drive", "Drive"},
             {"*Drive", "Amp", "Amp -> *Drive", ""},
             {"", "Amp", "", ""}};
  for (const auto& c : ids) {
    macro.m_Name = MStringT<60>(c.name);
    macro.m_Group = MStringT<60>(c.group);
    EXPECT_EQ(value.HasParameterIDForHost(), c.name[0] != 0);
    EXPECT_EQ(Text(value.GetParameterIDForHost(1)), c.shortId) << c.name;
    EXPECT_EQ(Text(value.GetParameterIDForHost(0)), c.longId) << c.name;
  }

  // Typing a value is refused where the control shows states to pick, as with a switch, a trigger,
  // check boxes or the big selector. Banks shown as a title button can still be typed.
  const struct {
    int mode;
    int editor;
    bool allowed;
  } edits[] = {{MMultiParameterMode::Switch, EditorMode::Normal, false},
               {MMultiParameterMode::Trigger, EditorMode::Normal, false},
               {MMultiParameterMode::Normal, EditorMode::Normal, true},
               {MMultiParameterMode::Banks, EditorMode::CheckBoxes, false},
               {MMultiParameterMode::Banks, EditorMode::SelectorBig, false},
               {MMultiParameterMode::Banks, EditorMode::TitleButton, true}};
  for (const auto& c : edits) {
    macro.m_Mode = c.mode;
    macro.m_GUIEditorMode2 = c.editor;
    EXPECT_EQ(macro.IsAllowTextEdit(), c.allowed) << c.mode << " " << c.editor;
  }
}

TEST(MacroControlHost, RegistrationGroupsAndSections) {
  // The group offset starts at index 2, so the third value is registered at 1000 while the second
  // one keeps 0. The numbers below are written out as literals, so a change of the numbering shows
  // up here.
  Module grouped([](MAudioPlugin::MFeatures& f) {
    f.m_MultiParameterAutomationLimit = 0;
    f.m_MultiParameterGroupOffset = 1000;
    f.m_MultiParameterGroupOffsetFrom = 2;
    f.m_MultiParameterRangesAutomated = true;
  });
  Macro& second = *grouped.m_MultiParameters[1];
  Macro& third = *grouped.m_MultiParameters[2];
  EXPECT_EQ(third.m_Parameter.m_RegistrationNumber, 1000);
  EXPECT_EQ(third.GetSwitchTimeParameter().m_RegistrationNumber, 1000);
  EXPECT_EQ(third.m_Enabled.m_RegistrationNumber, 100500);
  EXPECT_EQ(third.GetSpeedParameter().m_RegistrationNumber, 80501);
  EXPECT_EQ(third.GetStepCountParameter().m_RegistrationNumber, 100400);
  EXPECT_EQ(second.m_Parameter.m_RegistrationNumber, 0);
  EXPECT_EQ(second.GetSwitchTimeParameter().m_RegistrationNumber, 3);
  MAudioPluginBase::MAutomaton* enabled = grouped.Find(third.m_Enabled);
  ASSERT_NE(enabled, nullptr);
  // The identifier counts macro controls from 1, so the one at index 2 is "Param 3".
  EXPECT_STREQ(enabled->m_Identifier, "MultiParameters - Param 3 - Enabled");
  ASSERT_NE(grouped.Find(third.GetStepCountParameter()), nullptr);
  EXPECT_FALSE(third.GetSwitchTimeParameter().HasFlag(MParameter::kPublic));

  Module plain;
  Macro& first = *plain.m_MultiParameters[0];
  EXPECT_EQ(first.m_Parameter.m_RegistrationNumber, -2) << "a leading macro control of a root";
  EXPECT_EQ(first.m_Enabled.m_RegistrationNumber, 100500);
  EXPECT_EQ(first.m_Visible.m_RegistrationNumber, 0);
  EXPECT_NE(plain.Find(first.GetSwitchTimeParameter()), nullptr) << "settings automated by default";
  Module unautomated([](MAudioPlugin::MFeatures& f) { f.m_MultiParameterRangesAutomated = false; });
  Macro& off = *unautomated.m_MultiParameters[0];
  // This check has to come before GetSwitchTimeParameter, because that getter makes the timing
  // parameters when they do not exist yet. The parameter it makes on the next line is not entered
  // in the registry, so Find returns null.
  EXPECT_FALSE(off.HasTimingParameters()) << "switched off: neither registered nor made";
  EXPECT_EQ(unautomated.Find(off.GetSwitchTimeParameter()), nullptr);
  EXPECT_NE(unautomated.Find(unautomated.m_MultiParameters[0]->m_Enabled), nullptr);
  // With a limit of 1, the control at index 0 keeps the number a leading one has by default, and
  // the one at index 1 moves to the late group with its own number.
  Module late([](MAudioPlugin::MFeatures& f) {
    f.m_MultiParameterAutomationLimit = 1;
    f.m_MultiParameterLateGroup = true;
  });
  EXPECT_EQ(late.m_MultiParameters[0]->m_Parameter.m_RegistrationNumber, -2);
  EXPECT_EQ(late.m_MultiParameters[1]->m_Parameter.m_RegistrationNumber, 30);
}

TEST(MacroControlHost, HelpTexts) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  // An Info text that starts with "#" names a documentation entry, which is stored without that
  // sign. The documentation is global, so the entry is deleted again below and does not reach
  // other tests.
  MGlobalsInstance.m_Documentation.Add(MStringT<60>("mpDriveHelp"), MStringT<60>("Drives it."));
  macro.m_Info = MStringT<60>("#mpDriveHelp");
  EXPECT_EQ(Text(macro.m_Parameter.GetHelpMessage()), "Drives it.");
  MGlobalsInstance.m_Documentation.Delete(MStringT<60>("mpDriveHelp"));
  // In plain text a line break becomes a paragraph tag. Text that already holds tags is passed
  // through, and its line breaks stay, because the markup sets the layout there.
  macro.m_Info = Str("First\nSecond");
  EXPECT_EQ(Text(macro.GetHelpMessage()), "First<p>Second");
  macro.m_Info = Str("<b>HTML</b>\nas is");
  EXPECT_EQ(Text(macro.GetHelpMessage()), "<b>HTML</b>\nas is");
  // For the order editor, Info holds the item list first and the help from the first tag on. A
  // list with no tag has no help, and the items themselves must not be shown as help.
  macro.m_GUIEditorMode2 = EditorMode::Order;
  macro.m_Info = Str("a;b;c");
  EXPECT_EQ(Text(macro.GetHelpMessage()), "");
  macro.m_Info = Str("a;b<p>help");
  EXPECT_EQ(Text(macro.GetHelpMessage()), "<p>help");
}

TEST(MacroControlEditor, SwitchClickAndTriggerPulse) {
  Module module;
  Macro& toggle = *module.m_MultiParameters[0];
  toggle.m_Mode = MMultiParameterMode::Switch;
  // A value of 0.7 counts as on, so the first click goes to 0 and the second to the full 1, not
  // back to 0.7. The direction of the running transition follows the new state, -1 towards off and
  // +1 towards on.
  SetValueQuietly(toggle, 0.7);
  toggle.ProcessSwitchClick();
  EXPECT_DOUBLE_EQ(toggle.m_Parameter.GetEdited(), 0.0);
  EXPECT_TRUE(toggle.m_TransitionRunning);
  EXPECT_DOUBLE_EQ(toggle.m_TransitionDirection, -1.0);
  toggle.ProcessSwitchClick();
  EXPECT_DOUBLE_EQ(toggle.m_Parameter.GetEdited(), 1.0);
  EXPECT_DOUBLE_EQ(toggle.m_TransitionDirection, 1.0);

  Macro& trigger = *module.m_MultiParameters[1];
  trigger.m_Mode = MMultiParameterMode::Trigger;
  trigger.m_Randomizer = true;
  trigger.AddItem(Target(module, "Gain"));
  trigger.AddItem(Target(module, "Mix"));
  Counter gain, mix;
  module.m_Gain.m_OnProcessing.Add(&gain, &Counter::On);
  module.m_Mix.m_OnProcessing.Add(&mix, &Counter::On);
  const double before[] = {module.m_Gain.GetEdited(), module.m_Mix.GetEdited()};
  // One click draws new values for both targets and processes each of them once. The trigger
  // itself must end where it began: its value and switch position are 0, no pulse is pending in
  // the plug-in and no transition runs, so the next click starts from rest.
  trigger.ProcessSwitchClick();
  EXPECT_EQ(gain.m_Count, 1);
  EXPECT_EQ(mix.m_Count, 1);
  EXPECT_NE(module.m_Gain.GetEdited(), before[0]);
  EXPECT_NE(module.m_Mix.GetEdited(), before[1]);
  EXPECT_DOUBLE_EQ(trigger.m_Parameter.GetEdited(), 0.0);
  EXPECT_DOUBLE_EQ(trigger.m_Parameter.GetProcessing(), 0.0);
  EXPECT_DOUBLE_EQ(trigger.m_SwitchPosition, 0.0);
  EXPECT_EQ(module.m_MultiParameterPulses.load(), 0);
  EXPECT_FALSE(trigger.m_TransitionRunning);

  // Acting like a randomizer: one pulse drives the targets on and off again.
  Macro& pulse = *module.m_MultiParameters[2];
  pulse.m_Mode = MMultiParameterMode::Trigger;
  pulse.m_ActLikeRandomizer = true;
  pulse.AddItem(Target(module, "Mix"));
  // Mix was already processed by the randomizer above, so the count starts again. The pulse then
  // drives Mix to 1 and back to 0, which makes two events and leaves 0 instead of the earlier
  // value. The last trigger value keeps the 1 of the pulse, although the control's own value has
  // returned to 0.
  mix.m_Count = 0;
  pulse.ProcessSwitchClick();
  EXPECT_EQ(mix.m_Count, 2);
  EXPECT_DOUBLE_EQ(module.m_Mix.GetEdited(), 0.0);
  EXPECT_DOUBLE_EQ(pulse.m_Parameter.GetEdited(), 0.0);
  EXPECT_DOUBLE_EQ(pulse.m_LastTriggerValue, 1.0);
}

TEST(MacroControlEditor, SwitchAndBypassEventsReachTheirHandlers) {
  Module module;
  Macro& toggle = *module.m_MultiParameters[0];
  toggle.m_Mode = MMultiParameterMode::Switch;
  SetValueQuietly(toggle, 0.7);
  MControl root(nullptr, MStringT<60>("Root"));
  MControl* knob = new MControl(&root, MStringT<60>("Knob"));
  // The macro control acts on the controls in this list, so adding the knob is enough to see the
  // effect of a handler without building an editor.
  toggle.m_ActiveControls.m_Controls.Add(knob);
  toggle.m_HideOnBypass = true;
  {
    // A trigger switch's "switched on" and the bypass switch's change event, as an editor
    // wires them.
    MEvent<MOnNotifyParams, MHandlerNoAdditionals> switchedOn;
    MEvent<MOnNotifyParams, MHandlerNoAdditionals> bypassChanged;
    switchedOn.Add(&toggle, &Macro::OnMultiParameterSwitch);
    bypassChanged.Add(&toggle, &Macro::OnBypassChange);
    // ExecuteImmediately calls the handlers within the call, so the value can be read on the next
    // line. The starting value of 0.7 counts as on, hence 0 first and then 1.
    EXPECT_TRUE(switchedOn.ExecuteImmediately(MOnNotifyParams{}));
    EXPECT_DOUBLE_EQ(toggle.m_Parameter.GetEdited(), 0.0);
    EXPECT_TRUE(switchedOn.ExecuteImmediately(MOnNotifyParams{}));
    EXPECT_DOUBLE_EQ(toggle.m_Parameter.GetEdited(), 1.0);

    module.SetBypass(1);
    EXPECT_TRUE(bypassChanged.ExecuteImmediately(MOnNotifyParams{}));
    EXPECT_FALSE(knob->IsVisibleButMayBeEmpty()) << "hidden while bypassed";
    module.SetBypass(0);
    EXPECT_TRUE(bypassChanged.ExecuteImmediately(MOnNotifyParams{}));
    EXPECT_TRUE(knob->IsVisibleButMayBeEmpty());

    // The macro control leaving its events drops both subscriptions.
    toggle.MEventTarget::Clear();
    // Checked while both events are still in scope. A handler left behind would let an event call
    // a target that has already withdrawn from it.
    EXPECT_EQ(switchedOn.GetHandlerCount(), 0);
    EXPECT_EQ(bypassChanged.GetHandlerCount(), 0);
  }
  // The root is declared after the module and is therefore destroyed first. The list is emptied
  // while the knob still exists, so the macro control does not keep a pointer to a control that is
  // gone.
  toggle.DestroyActiveControls();
}

TEST(MacroControlEditor, ControlStatesFollowTheSwitches) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  MControl root(nullptr, MStringT<60>("Root"));
  MControl* knob = new MControl(&root, MStringT<60>("Knob"));
  MControl* label = new MControl(&root, MStringT<60>("Label"));
  macro.m_ActiveControls.m_Controls.Add(knob);
  macro.m_ActiveControls.m_Controls.Add(label);
  // Reads enabled and visible together, in that order. The switches act on the two separately, so
  // a check of one alone would miss a switch that changes the wrong one.
  auto state = [&] { return std::make_pair(knob->IsEnabled(), knob->IsVisibleButMayBeEmpty()); };
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(true, true));
  // The quiet writes in this test notify nobody, so UpdateGUI has to be called after each of them.
  // Enabled greys the controls out but leaves them in place, while Visible, further down, hides
  // them and leaves them enabled.
  macro.m_Enabled.m_Storage.SetQuietly(0);
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(false, true));
  EXPECT_FALSE(label->IsEnabled());
  macro.m_Enabled.m_Storage.SetQuietly(1);
  macro.m_Visible.m_Storage.SetQuietly(0);
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(true, false));
  macro.m_Visible.m_Storage.SetQuietly(1);
  macro.m_GUIAdvanced = true;
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(false, false)) << "advanced, while the plug-in is not";
  module.m_AdvancedMode = 1;
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(true, true));
  Macro& enabling = *module.m_MultiParameters[1];
  // The other macro control acts as an on/off condition that counts as on from 0.5 up: 0.3
  // disables the knob and exactly 0.5 enables it. It does not affect visibility.
  macro.m_ActiveControls.m_EnablingMultiParameter = &enabling;
  SetValueQuietly(enabling, 0.3);
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(false, true));
  SetValueQuietly(enabling, 0.5);
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(true, true));
  macro.m_HideOnBypass = true;
  module.SetBypass(1);
  macro.UpdateGUI(0);
  EXPECT_EQ(state(), std::make_pair(true, false));
  module.SetBypass(0);
  // OnBypassChange brings the controls up to date by itself, so no UpdateGUI call follows here.
  MOnNotifyParams params{};
  macro.OnBypassChange(params);
  EXPECT_EQ(state(), std::make_pair(true, true));
  macro.DestroyActiveControls();
  EXPECT_EQ(macro.m_ActiveControls.m_Controls.GetCount(), 0);
  EXPECT_EQ(macro.m_ActiveControls.m_EnablingMultiParameter, nullptr);
}

TEST(MacroControlEditor, OrderEditorItemsLinksAndHelp) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  MControl root(nullptr, MStringT<60>("Root"));
  auto* editor = new MSequoll12Editor(root, MStringT<60>("Order"), nullptr);
  EXPECT_FALSE(macro.InitializeOrder(*editor)) << "no Info";
  // The list ends at the first tag, so the third item is "c" and the rest is help. The "*2" is cut
  // from the second item's text, but the links are taken up only when the first item has one.
  macro.m_Info = Str("a;b*2;c<p>help");
  ASSERT_TRUE(macro.InitializeOrder(*editor));
  EXPECT_EQ(editor->GetItemCount(), 3);
  EXPECT_EQ(editor->GetOrder().GetCount(), 3);
  EXPECT_EQ(editor->m_EnableParameters.GetCount(), 0) << "the first item has no '*'";
  EXPECT_EQ(Text(editor->GetHelpMessage()), "<p>help");
  EXPECT_EQ(Text(editor->GetItem(1).m_Content.GetText()), "b");

  auto* linked = new MSequoll12Editor(root, MStringT<60>("Linked"), nullptr);
  // The number after "*" counts macro controls from 1, so "*2" links to index 1. Items without a
  // usable link still get a null entry, which keeps the link list in step with the items. Spaces
  // in front of the name are dropped, while the one between "x" and the colour stays in the text.
  macro.m_Info = Str(" x #FF0000*2 ; y ;z*9");
  ASSERT_TRUE(macro.InitializeOrder(*linked));
  ASSERT_EQ(linked->m_EnableParameters.GetCount(), 3);
  EXPECT_EQ(linked->m_EnableParameters[0], &module.m_MultiParameters[1]->m_Parameter);
  EXPECT_EQ(linked->m_EnableParameters[1], nullptr);
  EXPECT_EQ(linked->m_EnableParameters[2], nullptr) << "no macro control 9";
  EXPECT_EQ(Text(linked->GetItem(0).m_Content.GetText()), "x ");
  EXPECT_EQ(linked->GetItem(0).m_Color.GetWord(), MColor(255, 0, 0, 255).GetWord());
  // An item without a colour of its own takes one from the colour list by its index.
  EXPECT_EQ(linked->GetItem(1).m_Color.GetWord(), MWindows::GetColorList(1, 128, 128).GetWord());
  EXPECT_EQ(Text(linked->GetHelpMessage()), "");
}

TEST(MacroControlEditor, SwitcherListAndBankSwitcher) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  SetBanks(macro, {"A", "B", "C"}, 7);
  // With three banks the position is 0.5 * 2 = 1, so the list opens on the second entry, shown as
  // "2".
  SetValueQuietly(macro, 0.5);
  MList<MContent> contents;
  std::unique_ptr<MValueContentList> value;
  MValueContentList* list = macro.InitializeSwitcherList(contents, value);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(contents.GetCount(), 3);
  EXPECT_EQ(Text(contents[0]->GetText()), "1");
  EXPECT_EQ(Text(contents[2]->GetText()), "3");
  EXPECT_EQ(list->GetIndex(), 1);
  EXPECT_EQ(Text(list->GetText_()), "2");
  // A later call leaves contents that are already filled alone, and also returns the same list
  // value. A new bank count does not reach them this way.
  macro.m_BankCount = 5;
  EXPECT_EQ(macro.InitializeSwitcherList(contents, value), list) << "filled once";
  EXPECT_EQ(contents.GetCount(), 3);
  EXPECT_DOUBLE_EQ(list->ParseRatioText(MStringT<60>("3")), 1.0);
  // An unknown text parses to 0, which is also the ratio of the first entry. SetText_ therefore
  // has to reject such a text by itself, or a typing error would jump to the first bank.
  EXPECT_DOUBLE_EQ(list->ParseRatioText(MStringT<60>("7")), 0.0);
  EXPECT_FALSE(list->SetText_(MStringT<60>("7")));
  EXPECT_EQ(list->GetIndex(), 1);
  EXPECT_TRUE(list->SetText_(MStringT<60>("3")));
  EXPECT_EQ(list->GetIndex(), 2);
  EXPECT_EQ(Text(list->GetRatioText(0.1)), "1");

  // Names: the check-box name first, a "~" name as styled text.
  Macro& named = *module.m_MultiParameters[1];
  SetBanks(named, {"Low", "~Mid", "High", "Top"}, 3);
  // The check-box name takes the place of "High" in the list. The styled name goes into the
  // content's data, so its plain text is empty. The value 1.0 * 3 selects the last of the four
  // entries.
  named.m_BankNameCheck[2] = MStringT<60>("Shown");
  SetValueQuietly(named, 1.0);
  MList<MContent> names;
  std::unique_ptr<MValueContentList> namesValue;
  named.InitializeSwitcherList(names, namesValue);
  ASSERT_EQ(names.GetCount(), 4);
  EXPECT_EQ(Text(names[0]->GetText()), "Low");
  ASSERT_NE(names[1]->GetData(), nullptr);
  EXPECT_NE(names[1]->GetData()->m_STML, nullptr);
  EXPECT_EQ(Text(names[1]->GetText()), "") << "no '~' left as text";
  EXPECT_EQ(Text(names[2]->GetText()), "Shown");
  EXPECT_EQ(namesValue->GetIndex(), 3);

  // Steps of a Normal macro control.
  Macro& steps = *module.m_MultiParameters[2];
  // Without banks the entries come from the five steps, with the same texts GetRatioText gives.
  // The value 0.8 * 4 = 3.2 rounds to entry 3, the 75% one.
  steps.GetStepCountParameter().m_Value.m_Storage.SetQuietly(5);
  SetValueQuietly(steps, 0.8);
  MList<MContent> stepContents;
  std::unique_ptr<MValueContentList> stepValue;
  steps.InitializeSwitcherList(stepContents, stepValue);
  std::vector<std::string> texts;
  for (int i = 0; i < stepContents.GetCount(); ++i) texts.push_back(Text(stepContents[i]->GetText()));
  EXPECT_EQ(texts, (std::vector<std::string>{"0.00%", "25.0%", "50.0%", "75.0%", "100.0%"}));
  EXPECT_EQ(stepValue->GetIndex(), 3);

  // The switcher picks a bank; one bank leaves the value at 0, not NaN.
  MControl root(nullptr, MStringT<60>("Root"));
  macro.m_ActiveControls.m_Switcher = new MControl(&root, MStringT<60>("Switcher"));
  // Ownership moves to the macro control, so value is empty from here on. The list still works on
  // contents, a local of this test, which is why DestroyActiveControls has to release it before
  // the test ends.
  macro.m_ActiveControls.m_SwitcherValue = std::move(value);
  MOnNotifyParams params{};
  macro.m_ActiveControls.m_SwitcherValue->m_Storage.Set(2);
  // Undoes the count of 5 set earlier. Index 2 then means 2 / 2 = 1.0; with five banks it would be
  // 2 / 4 = 0.5.
  macro.m_BankCount = 3;
  macro.OnMultiParameterBankSwitcherChanged(params);
  EXPECT_DOUBLE_EQ(macro.m_Parameter.GetEdited(), 1.0);
  // The other direction: a value changed elsewhere moves the switcher's index when the editor is
  // updated.
  SetValueQuietly(macro, 0.0);
  macro.UpdateGUI(0);
  EXPECT_EQ(macro.m_ActiveControls.m_SwitcherValue->GetIndex(), 0);
  macro.m_BankCount = 1;
  macro.m_ActiveControls.m_SwitcherValue->m_Storage.Set(0);
  // Starts from 0.4 so that the 0 afterwards shows that the handler wrote it. Index 0 divided by a
  // bank count less one would be 0 / 0 here.
  SetValueQuietly(macro, 0.4);
  macro.OnMultiParameterBankSwitcherChanged(params);
  EXPECT_EQ(macro.m_Parameter.GetEdited(), 0.0);
  macro.DestroyActiveControls();
  EXPECT_EQ(macro.m_ActiveControls.m_SwitcherValue, nullptr);

  MList<MContent> one;
  one.Add(new MContent(MStringT<60>("Only"), MContent::kValueOptions));
  MValueContentList single(&one, 1, 0, 0);
  EXPECT_EQ(single.ParseRatioText(MStringT<60>("Only")), 0.0);
}

TEST(MacroControlEditor, TextDialogPagesByUnit) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_ValueMode = 9;
  // The number and the unit after the space choose the page. At 0.5 the first two texts are 100 Hz
  // and 10 Hz, and only the higher one gets the piano, as does 2.0 kHz. A text in ms gets the time
  // page, but only when a number stands before the unit.
  const struct {
    const char* pattern;
    int piano;
    int time;
  } cases[] = {{"{x*200;0} Hz", 1, 0}, {"{x*20;0} Hz", 0, 0}, {"{x*4;1} kHz", 1, 0},
               {"{x*10;0} ms", 0, 1}, {"{x*5;0} ms", 0, 1}, {" ms", 0, 0}, {"NoSpace", 0, 0}};
  SetValueQuietly(macro, 0.5);
  for (const auto& c : cases) {
    macro.m_VMExpression = MStringT<60>(c.pattern);
    // A new dialog for each case, because CustomizeTextEditor adds its pages to the dialog and the
    // pages of an earlier case would be counted again.
    MEditTextDialog dialog(nullptr, macro.m_Parameter.m_Value.GetText_());
    macro.m_Parameter.m_Value.CustomizeTextEditor(dialog);
    int piano = 0, time = 0;
    MControl& client = dialog.GetClientControl();
    for (int i = 0; i < client.GetChildCount(); ++i) {
      // A cast that succeeds adds 1, so the totals are the number of pages of each kind, and a
      // page added twice would fail as well.
      piano += dynamic_cast<MValueFrequencyTextEditorPiano*>(client.GetChild(i)) != nullptr;
      time += dynamic_cast<MValueTimeMSTextEditor*>(client.GetChild(i)) != nullptr;
    }
    EXPECT_EQ(piano, c.piano) << c.pattern;
    EXPECT_EQ(time, c.time) << c.pattern;
  }
}

}  // namespace
