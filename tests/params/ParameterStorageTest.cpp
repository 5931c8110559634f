// Where a parameter keeps what few parameters have: the help text, the alternative name,
// the presentation number and colour and the link to the next parameter of a ring live in
// one block, made when the first of them is set, so a parameter that sets none takes no
// block; and the flags and registration number, which sit in the
// tails of the inline events, outlive every change of those events' handlers. This binary
// replaces the global allocation functions with counting ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/MParameter.h"

#include "support/CountingAllocator.h"

namespace {

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

struct Listener : MEventTarget {
  int m_Calls = 0;
  void OnNotify(MOnNotifyParams&) { ++m_Calls; }
  void OnTouch(MOnSystemEventParams&) { ++m_Calls; }
};

}  // namespace

TEST(ParameterStorage, RareFieldsReadTheirDefaultsUntilSetAndThenTheLastValue) {
  const struct {
    const char* name;
    const char* initialized;  // the help Initialize gives; null: never initialised
    std::vector<const char*> help;
    std::vector<uint32_t> colors;
    const char* expectedHelp;
    uint32_t expectedColor;
  } cases[] = {
      {"nothing set", nullptr, {}, {}, "", 0x00808080},
      {"initialised without help", "", {}, {}, "", 0x00808080},
      {"initialised with help", "The output gain.", {}, {}, "The output gain.", 0x00808080},
      {"help set after initialising", "", {"Mix of dry and wet."}, {}, "Mix of dry and wet.", 0x00808080},
      {"help replaced", "First.", {"Second."}, {}, "Second.", 0x00808080},
      {"help cleared", "First.", {""}, {}, "", 0x00808080},
      {"help cleared, then set again", "First.", {"", "Third."}, {}, "Third.", 0x00808080},
      {"colour only", nullptr, {}, {0xff1b7f00}, "", 0xff1b7f00},
      {"colour set twice, help kept", "Help.", {}, {0xff1b7f00, 0xff7d7f00}, "Help.", 0xff7d7f00},
  };
  for (const auto& c : cases) {
    MParameterWithGUI parameter;
    if (c.initialized) parameter.Initialize(nullptr, "Gain", "", c.initialized);
    for (const char* text : c.help) parameter.SetHelp(text);
    for (uint32_t color : c.colors) parameter.SetPresentationColor(color);
    EXPECT_EQ(Text(parameter.GetHelp()), c.expectedHelp) << c.name;
    EXPECT_EQ(Text(parameter.GetHelpMessage()), c.expectedHelp) << c.name;
    EXPECT_EQ(parameter.GetPresentationColor(), c.expectedColor) << c.name;
    EXPECT_EQ(parameter.GetPresentationNumber(), 100) << c.name;
  }
  MParameterWithGUI numbered;
  numbered.SetPresentationNumber(7);
  EXPECT_EQ(numbered.GetPresentationNumber(), 7);
  EXPECT_EQ(numbered.GetPresentationColor(), 0x00808080u);
}

TEST(ParameterStorage, AlternativeNameAndRingLinkReadTheirDefaultsUntilSetAndThenTheLastValue) {
  MParameterWithGUI other, third;
  const struct {
    const char* name;
    std::vector<const char*> alternative;  // SetAlternativeNameOnly, in order
    const char* section;                   // InsertSectionName afterwards; null: none
    std::vector<MParameter*> links;        // SetNextLinked, in order
    const char* help;                      // SetHelp afterwards; null: none
    const char* expectedAlternative;
    MParameter* expectedNext;
  } cases[] = {
      {"nothing set", {}, nullptr, {}, nullptr, "", nullptr},
      {"a short name", {"Input"}, nullptr, {}, nullptr, "Input", nullptr},
      {"a short name replaced, then cleared", {"Input", "Output", ""}, nullptr, {}, nullptr, "", nullptr},
      {"a section keeps the plain name", {}, "Delay", {}, nullptr, "Gain", nullptr},
      {"a section keeps a short name given before", {"In"}, "Delay", {}, nullptr, "In", nullptr},
      {"linked", {}, nullptr, {&other}, nullptr, "", &other},
      {"linked again, then unlinked", {}, nullptr, {&other, &third, nullptr}, nullptr, "", nullptr},
      {"help set after both", {"In"}, nullptr, {&third}, "Help.", "In", &third},
  };
  for (const auto& c : cases) {
    MParameterWithGUI parameter;
    parameter.Initialize(nullptr, "Gain", "", "");
    for (const char* text : c.alternative) parameter.SetAlternativeNameOnly(text);
    if (c.section) parameter.InsertSectionName(c.section);
    for (MParameter* next : c.links) parameter.SetNextLinked(next);
    if (c.help) parameter.SetHelp(c.help);
    EXPECT_EQ(Text(parameter.GetAlternativeName()), c.expectedAlternative) << c.name;
    EXPECT_EQ(parameter.GetNextLinked(), c.expectedNext) << c.name;
    EXPECT_FALSE(parameter.HasFlag(MParameter::kAlternativeName)) << c.name;
    EXPECT_EQ(Text(parameter.GetHelp()), c.help ? c.help : "") << c.name;
    EXPECT_EQ(parameter.GetPresentationColor(), 0x00808080u) << c.name;
  }
  // With the flag, the alternative name answers GetParameterName(true), an empty one too.
  MParameterWithGUI named, unnamed;
  named.Initialize(nullptr, "Output gain", "", "");
  named.SetAlternativeName("Output");
  unnamed.Initialize(nullptr, "Mix", "", "");
  unnamed.SetFlag(MParameter::kAlternativeName, true);
  EXPECT_EQ(Text(named.GetParameterName(1)), "Output");
  EXPECT_EQ(Text(named.GetParameterName(0)), "Output gain");
  EXPECT_EQ(Text(unnamed.GetParameterName(1)), "");
}

TEST(ParameterStorage, OnlyAParameterWithARareFieldTakesABlock) {
  MParameterWithGUI plain, helped, colored;
  {
    Counting counting;
    plain.Initialize(nullptr, "", "", "");
    plain.SetHelp("");
    plain.SetAlternativeNameOnly("");
    plain.InsertSectionName("");  // no name to keep
    plain.SetNextLinked(nullptr);
    EXPECT_EQ(plain.GetPresentationColor(), 0x00808080u);
    EXPECT_EQ(counting.Stop(), 0) << "a block for no rare field";
  }

  {
    Counting counting;
    helped.Initialize(nullptr, "", "", "Help.");
    EXPECT_GE(counting.Stop(), 1);
  }
  {
    // The fields share the block, and constant texts take no room of their own.
    Counting counting;
    helped.SetPresentationColor(0xff00007f);
    helped.SetPresentationNumber(3);
    helped.SetHelp("Other help.");
    helped.SetHelp("");
    helped.SetAlternativeName("Short");
    helped.SetNextLinked(&colored);
    EXPECT_EQ(counting.Stop(), 0) << "a second block";
  }
  {
    Counting counting;
    colored.SetPresentationColor(0xff00007f);
    EXPECT_GE(counting.Stop(), 1);
  }
  EXPECT_EQ(Text(colored.GetHelp()), "");
}

// The flags and the registration number share bytes with the events' tail padding:
// handlers added past the events' inline room, raised, removed and cleared with their
// targets leave them as they were, and the flags still steer a change.
TEST(ParameterStorage, FlagsAndRegistrationNumberOutliveTheirNeighbouringEvents) {
  MParameter parameter;
  parameter.m_Flags = 0xa5c3f00fu;
  parameter.m_RegistrationNumber = -123456789;
  Listener kept;
  {
    Listener gone[4];
    for (Listener& listener : gone) {
      parameter.m_OnStartAutomation.Add(&listener, &Listener::OnNotify);
      parameter.m_OnTouch.Add(&listener, &Listener::OnTouch);
    }
    parameter.m_OnStartAutomation.Add(&kept, &Listener::OnNotify);
    parameter.m_OnTouch.Add(&kept, &Listener::OnTouch);
    MOnSystemEventParams touch;
    parameter.OnParameterTouchHandler(touch);
    EXPECT_EQ(parameter.m_Flags, 0xa5c3f00fu);
    EXPECT_EQ(parameter.m_RegistrationNumber, -123456789);
    parameter.m_OnTouch.Delete(&gone[1]);
    parameter.m_OnStartAutomation.Delete(&gone[2]);
  }
  EXPECT_EQ(kept.m_Calls, 1);
  EXPECT_EQ(parameter.m_OnStartAutomation.GetHandlerCount(), 1);
  EXPECT_EQ(parameter.m_OnTouch.GetHandlerCount(), 1);
  EXPECT_EQ(parameter.m_Flags, 0xa5c3f00fu);
  EXPECT_EQ(parameter.m_RegistrationNumber, -123456789);

  // Attached and continuous: a change starts a smoothed change through the event.
  parameter.m_Flags = MParameter::kDefaultFlags | MParameter::kAttached;
  parameter.SetFlag(MParameter::kDiscrete, false);
  parameter.NotifyChanged(0, 0, 0);
  EXPECT_EQ(kept.m_Calls, 2);
  parameter.m_OnStartAutomation.Delete(&kept);
  parameter.m_OnTouch.Delete(&kept);
  EXPECT_EQ(parameter.m_Flags, MParameter::kDefaultFlags | MParameter::kAttached);
  EXPECT_EQ(parameter.m_RegistrationNumber, -123456789);
}
