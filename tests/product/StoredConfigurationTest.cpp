// The product's embedded stored configuration: the generated tree as the framework reads
// it (root, grid, the banks of "Bit Blend", the macro controls), and the product that loads
// it: every module and target found, the nested host on its current bank, the ceiling and
// the public macro controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MCustomPluginEmbedded.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MCustomPluginData.h"
#include "product/MCustomPlugin.h"
#include "support/AlertRecorder.h"

namespace {

// Goes through MStringT<60> so that strings of any capacity share one conversion. The length comes
// from m_Size, not from a terminator, so the comparisons with plain literals below rely on that
// size counting the characters alone.
template <int N>
std::string Text(const MStringT<N>& text) {
  MBuffer bytes = MStringT<60>(text).GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The result points into the tree and is not owned by the caller. Callers that dereference it at
// once take the item's presence as a precondition; where absence should be a plain test failure,
// the tests compare it with null first.
MXmlItem* Child(MXmlItem& item, const std::string& name) { return item.GetExistingSubItem(MStringT<60>(name.c_str())); }

// Follows the sibling links, so the result is in stored order, which the tests on section, module
// and bank order depend on. The pointers stay owned by the tree and are valid only as long as it
// lives.
std::vector<MXmlItem*> Children(MXmlItem& item) {
  std::vector<MXmlItem*> children;
  for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next) children.push_back(c);
  return children;
}

// More than a query: a successful lookup also selects the attribute that the argumentless
// GetAttribute() then returns. The other helpers are built on this pair, so no other lookup on the
// same item may come between the two calls.
bool Has(MXmlItem& item, const std::string& key) { return item.HasAttribute(MStringAndHashT<24>(MStringT<60>(key.c_str()))); }
// The lookup inside the expectation is what selects the attribute returned below, so it must not
// be dropped as a mere check. A missing key is recorded as a failure but does not stop the test,
// and the value read afterwards is then not that key's.
MVariant& Attribute(MXmlItem& item, const std::string& key) {
  EXPECT_TRUE(Has(item, key)) << key << " missing on " << Text(item.m_Name);
  return item.GetAttribute();
}
// A missing attribute and an empty one both give "". Tests that must tell them apart call Has as
// well.
std::string TextOf(MXmlItem& item, const std::string& key) { return Has(item, key) ? Text(item.GetAttribute().GetString()) : ""; }
// Unlike TextOf, this reports a missing key as a failure, so comparing with 0 also proves that the
// 0 is really stored.
int64_t IntOf(MXmlItem& item, const std::string& key) { return Attribute(item, key).GetInt64(); }
// Relies on the order of the type tags: the integer kinds stand at or before kInt8, and the double
// and string kinds after it.
bool IsInteger(const MVariant& v) { return v.GetType() <= MVariant::kInt8; }

// The embedded configuration as the framework's reader makes it.
struct Configuration {
  // Reads straight from the embedded array. The cast only satisfies Attach's non-const parameter,
  // as loading just reads, and sizeof gives the exact byte count because the header declares the
  // array with its size.
  Configuration() {
    MMemoryStream stream;
    stream.Attach(const_cast<unsigned char*>(CustomPluginSettings), static_cast<long long>(sizeof(CustomPluginSettings)));
    root.Load(stream);
  }
  MXmlItem& Plugins() { return *Child(root, "Plugins"); }
  // Searches by display name, not by module type, since types repeat in the grid: "Delay" is both
  // "Delay A" and "Delay B". Gives null when nothing matches.
  MXmlItem* Plugin(const std::string& fullName) {
    for (MXmlItem* p : Children(Plugins()))
      if (TextOf(*p, "FullName") == fullName) return p;
    return nullptr;
  }
  // Owns every item the accessors hand out, so a Configuration has to outlive the pointers taken
  // from it.
  MXmlItem root;
};

// The bit orders of the ten banks: the first k bits of a bank's order are the ones its
// module k replaces.
const int kOrders[10][16] = {
    {16, 14, 12, 10, 8, 6, 4, 2, 15, 13, 11, 9, 7, 5, 3, 1}, {15, 13, 11, 9, 7, 5, 3, 1, 16, 14, 12, 10, 8, 6, 4, 2},
    {16, 8, 15, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1}, {16, 12, 8, 4, 15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1},
    {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {2, 4, 6, 8, 10, 12, 14, 16, 1, 3, 5, 7, 9, 11, 13, 15},
    {1, 3, 5, 7, 9, 11, 13, 15, 2, 4, 6, 8, 10, 12, 14, 16}, {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16},
    {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
// Shares its index with kOrders. Index 4, "Down # Serial", goes with the row 16, 15, 14 and so on
// down to 1, and index 9, "Up # Serial", with the row 1 to 16.
const char* const kBankNames[10] = {"Down # Even", "Down # Odd", "Down # Dual", "Down # Quad", "Down # Serial",
                                    "Up # Even",   "Up # Odd",   "Up # Dual",   "Up # Quad",   "Up # Serial"};

// Walks the expected table and the attribute list in step, so one pass checks names, order, kinds
// and values, and the end of the list shows that nothing extra is stored.
TEST(StoredConfiguration, RootAttributesAreTypedAndTheSectionsStandInOrder) {
  Configuration c;
  MXmlItem& root = c.root;
  EXPECT_EQ(Text(root.m_Name), "MHivemeshsettings");
  // Every root attribute in the stored order, with its kind: i integer, d double, t text.
  struct Key {
    const char* name;
    char kind;
    // Null means the exact text is not fixed; the test then only looks for a known part of it.
    const char* text;
    // Holds integers as well as doubles. The integers here are far below 2^53, so the cast back to
    // int64_t is exact.
    double number;
  };
  const Key keys[] = {{"SelectedPlugin", 't', "0,10", 0},   {"#", 'i', "", 1},
                      {"Version", 'i', "", 1050368},        {"MaxLFOBlockSizeOffline", 'i', "", 1},
                      {"EditorSizeEasy", 't', "1205,773", 0}, {"EditorSize", 't', "2725,1146", 0},
                      {"CurrentPresetID", 't', nullptr, 0}, {"CollapsedRightPanel", 'i', "", 0},
                      {"MultiParametersCollapsed", 'i', "", 0}, {"MaxLFOBlockSize", 'i', "", 32},
                      {"LRSplitterSize1", 'd', "", 2074.0}, {"LRSplitterSize2", 'd', "", 282.0},
                      {"Plugin", 't', "MHivemesh", 0}};
  MAttribute* a = root.GetFirstAttribute();
  for (const Key& key : keys) {
    // Has to be fatal, because the following lines dereference the attribute.
    ASSERT_NE(a, nullptr) << key.name;
    EXPECT_EQ(Text(a->m_Name.GetString()), key.name);
    const MVariant& v = a->m_Value;
    switch (key.kind) {
      case 'i':
        EXPECT_TRUE(IsInteger(v)) << key.name;
        EXPECT_EQ(v.GetInt64(), static_cast<int64_t>(key.number)) << key.name;
        break;
      // Exact comparison is right here: 2074 and 282 are whole numbers that a double holds without
      // rounding.
      case 'd':
        EXPECT_EQ(v.GetType(), MVariant::kDouble) << key.name;
        EXPECT_EQ(v.GetDouble(), key.number) << key.name;
        break;
      default:
        EXPECT_EQ(v.GetType(), MVariant::kString) << key.name;
        if (key.text) {
          EXPECT_EQ(Text(v.GetString()), key.text);
        } else {
          EXPECT_NE(Text(v.GetString()).find("Glarvex"), std::string::npos);
        }
    }
    a = a->m_Next;
  }
  // The list must end with the table. A further attribute would leave a non-null here.
  EXPECT_EQ(a, nullptr);
  // Integers take the smallest tag: "Version" a 32-bit one, "#" an 8-bit one.
  EXPECT_EQ(Attribute(root, "Version").GetType(), MVariant::kInt32);
  // 1050368 is beyond the 65535 that 16 bits can hold, hence the 32-bit tag, while 1 fits in a
  // single byte.
  EXPECT_EQ(Attribute(root, "#").GetType(), MVariant::kInt8);

  std::vector<std::string> sections;
  for (MXmlItem* child : Children(root)) sections.push_back(Text(child->m_Name));
  // Comparing whole vectors catches a missing, an added and a moved section alike.
  EXPECT_EQ(sections, (std::vector<std::string>{"Plugins", "MultiParameters", "Controllers", "ActivePreset", "Arp", "Meters2"}));
  MXmlItem& controllers = *Child(root, "Controllers");
  EXPECT_EQ(IntOf(controllers, "DoNotLoadFromPresets"), 1);
  EXPECT_EQ(IntOf(controllers, "SingleChannel"), 0);
  ASSERT_NE(Child(controllers, "Controller0"), nullptr);
  EXPECT_EQ(IntOf(*Child(controllers, "Controller0"), "Enabled"), 1);
  std::vector<std::string> meters;
  for (MXmlItem* m : Children(*Child(root, "Meters2"))) meters.push_back(Text(m->m_Name));
  EXPECT_EQ(meters, (std::vector<std::string>{"InM", "SideM", "OutM", "WidthM"}));
}

// Pairs stored module i with table row i, so the order of the grid is part of what is checked. The
// second half looks modules up by display name for selected settings.
TEST(StoredConfiguration, TheGridHoldsTheTwentyOneModulesWithTheirRoutingAndSettings) {
  Configuration c;
  struct Row {
    int x, y;
    const char* module;
    const char* display;
    // Empty when the module stores no routing at all. The masks carry one bit per channel index:
    // MaskIn=9 is bits 0 and 3, matching InputIndex0=0 and InputIndex1=3, and MaskIn=33 is bits 0
    // and 5, matching InputIndex1=5. MaskOut=32 likewise goes with OutputIndex0=5.
    const char* routing;  // every routing attribute, in the stored order
  };
  const Row rows[] = {
      {3, 0, "Ratio", "In", "MaskIn=9 InputIndex0=0 InputIndex1=3 MaskOut=8 OutputIndex0=3 OutputIndex1=-1"},
      {5, 1, "Ratio", "Dry Blend", "MaskIn=9 InputIndex0=0 InputIndex1=3 MaskOut=32 OutputIndex0=5 OutputIndex1=-1"},
      {3, 2, "VolPan", "Mute", "MaskIn=8 MaskOut=8 OutputIndex0=3"},
      {0, 3, "Delay", "Delay A", ""},
      {3, 3, "Delay", "Delay B", "MaskIn=8 MaskOut=8 OutputIndex0=3"},
      {0, 4, "Reducer", "Rate A", ""},
      {3, 4, "Reducer", "Rate B", "MaskIn=8 MaskOut=8 OutputIndex0=3"},
      {0, 5, "FreqShifter", "Shift A", ""},
      {3, 5, "FreqShifter", "Shift B", "MaskIn=8 MaskOut=8 OutputIndex0=3"},
      {0, 6, "Granular", "Glitch A", "OutputCount=1 OutputIndex1=-1"},
      {3, 6, "Granular", "Glitch B", "MaskIn=8 OutputCount=1 MaskOut=8 OutputIndex0=3 OutputIndex1=-1"},
      {0, 7, "VolPan", "Gain A", ""},
      {3, 7, "VolPan", "Gain B", "MaskIn=8 MaskOut=8 OutputIndex0=3"},
      {3, 8, "Utility", "Invert", "MaskIn=8 MaskOut=8 OutputIndex0=3"},
      {0, 9, "Crinklet", "Bit Grid", "Enabled=0 MaskIn=9 MaskInSteal=8 InputIndex1=3 InputSteal1=1 OutputIndex1=-1"},
      {0, 10, "Modular32", "Bit Blend",
       "BankCount=10 CurrentBank=4 BankUpdateMP=1,49 Bank=4 MaskIn=9 MaskInSteal=8 InputIndex1=3 InputSteal1=1 "
       "OutputIndex1=-1"},
      {0, 11, "BandPass", "BandPass 1", ""},
      {0, 12, "Squashforge", "Press", "OutputIndex1=-1"},
      {0, 13, "Saturator", "Saturator 1", ""},
      {0, 14, "Ratio", "Dry/Wet", "MaskIn=33 MaskInSteal=32 InputIndex1=5 InputSteal1=1 OutputIndex1=-1"},
      {0, 15, "WaveShaper", "Clip", ""},
  };
  const std::vector<MXmlItem*> plugins = Children(c.Plugins());
  // Fatal, because the loop below indexes the 21 table rows by the stored module's position.
  ASSERT_EQ(plugins.size(), 21u);
  for (size_t i = 0; i < plugins.size(); ++i) {
    MXmlItem& p = *plugins[i];
    const Row& row = rows[i];
    SCOPED_TRACE(row.display);
    EXPECT_EQ(Text(p.m_Name), "Plugin");
    // X, Y, Name, FullName, the routing, then "Renamed" on all but two.
    std::string written;
    int index = 0;
    for (MAttribute* a = p.GetFirstAttribute(); a; a = a->m_Next, ++index) {
      const std::string key = Text(a->m_Name.GetString());
      // The four leading attributes are skipped by position and checked by name further down. If
      // one of them stood later, it would end up in the routing text and fail the comparison, so
      // their place is covered too.
      if (index < 4) continue;
      // Must be the last attribute, which the null successor proves. It is kept out of the routing
      // text, and its presence is compared separately below.
      if (key == "Renamed") {
        EXPECT_EQ(a->m_Next, nullptr);
        EXPECT_EQ(a->m_Value.GetInt64(), 1);
        continue;
      }
      // Rebuilds the table's notation, pairs joined by single spaces, for example "MaskIn=8
      // MaskOut=8 OutputIndex0=3". Integer values are turned into text for this, which is why
      // their kind is tested on its own next.
      written += (written.empty() ? "" : " ") + key + "=" + Text(a->m_Value.GetString());
      // "1,49" is a list and can only be text; each other routing value is a number.
      if (key != "BankUpdateMP") {
        EXPECT_TRUE(IsInteger(a->m_Value)) << key;
      }
    }
    EXPECT_EQ(IntOf(p, "X"), row.x);
    EXPECT_EQ(IntOf(p, "Y"), row.y);
    EXPECT_EQ(TextOf(p, "Name"), row.module);
    EXPECT_EQ(TextOf(p, "FullName"), row.display);
    EXPECT_EQ(written, row.routing);
    // These two display names are the ones stored without the "Renamed" mark.
    const bool keepsItsName = std::string(row.display) == "BandPass 1" || std::string(row.display) == "Saturator 1";
    EXPECT_EQ(Has(p, "Renamed"), !keepsItsName);
    // An empty first bank on every module but the nested host, then the module's settings.
    std::vector<MXmlItem*> children = Children(p);
    // Taking the last child of an empty list would be undefined, so this check is fatal.
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(Text(children.back()->m_Name), "PluginSettings");
    // The nested host is left out because it carries ten filled banks, which have a test of their
    // own.
    if (std::string(row.display) != "Bit Blend") {
      ASSERT_EQ(children.size(), 2u);
      EXPECT_EQ(Text(children[0]->m_Name), "Bank0");
      // Neither count can be negative, so a sum of 0 means no attributes and no children.
      EXPECT_EQ(children[0]->GetAttributeCount() + children[0]->GetSubItemCount(), 0);
    }
  }
  // Module settings the grid's sound relies on, with their stored kinds.
  struct Setting {
    const char* display;
    const char* key;
    // Compared through the value's text form, so a stored number 16 matches "16". No row expects
    // an empty text, so a missing key, which reads as "", cannot pass.
    const char* text;  // the stored text of the value
  };
  const Setting settings[] = {
      {"In", "#Ratio", "0"},           {"Dry Blend", "#Mode", "Linear"},      {"Delay A", "#Dry", "0"},
      {"Delay B", "#FilterMode", "Feedback filter"}, {"Rate A", "Bypass", "1"}, {"Rate B", "#BitReduction", "0"},
      {"Shift A", "#Character", "Ugly"}, {"Shift B", "#synclength__", "1 / 8"}, {"Glitch A", "#RandomEveryTime", "1"},
      {"Glitch B", "Bypass", "1"},      {"Invert", "#InvertLeft", "1"},        {"Invert", "#Expression", "x"},
      {"Bit Grid", "#Bits", "16"},      {"Bit Grid", "#Enable0", "0"},         {"Bit Grid", "#Bit8X1", "0"},
      {"Bit Grid", "#Bit9X1", "1"},     {"Bit Grid", "#Bit16X1", "1"},         {"Bit Grid", "#Shift3", "0"},
      {"BandPass 1", "#HPSlope", "HP 6"}, {"BandPass 1", "#LPSlope", "LP 6"},  {"Saturator 1", "#depth", "0.5"},
      {"Saturator 1", "#mode", "Soft 3"}, {"Saturator 1", "#Clip", "0"},      {"Saturator 1", "#Antialiasing", "0"},
      {"Dry/Wet", "#Ratio", "0"},       {"Clip", "#Depth", "1"},
  };
  for (const Setting& s : settings) {
    MXmlItem* plugin = c.Plugin(s.display);
    ASSERT_NE(plugin, nullptr) << s.display;
    MXmlItem& stored = *Child(*plugin, "PluginSettings");
    EXPECT_EQ(TextOf(stored, s.key), s.text) << s.display << " " << s.key;
  }
  // Compared exactly: a double that had lost digits on its way through the stored form would fail
  // here.
  EXPECT_EQ(Attribute(*Child(*c.Plugin("Bit Grid"), "PluginSettings"), "#LP").GetDouble(), 4.301029995663981);
  EXPECT_EQ(Children(*Child(*c.Plugin("Glitch A"), "PluginSettings")).size(), 4u);
  EXPECT_NE(Child(*Child(*c.Plugin("Shift A"), "PluginSettings"), "Shape"), nullptr);
  EXPECT_GE(Children(*Child(*Child(*c.Plugin("Clip"), "PluginSettings"), "graph")).size(), 2u);
}

// For each bank, compares the set of bits that module k switches on with the first k entries of
// that bank's order, and checks the fixed wiring around the modules.
TEST(StoredConfiguration, EveryBankOfTheNestedHostReplacesTheFirstBitsOfItsOrder) {
  Configuration c;
  MXmlItem& blend = *c.Plugin("Bit Blend");
  EXPECT_EQ(IntOf(blend, "BankCount"), 10);
  EXPECT_EQ(IntOf(blend, "CurrentBank"), 4);
  EXPECT_EQ(IntOf(blend, "Bank"), 4);
  EXPECT_EQ(TextOf(blend, "BankUpdateMP"), "1,49");
  std::vector<std::string> names;
  for (MXmlItem* child : Children(blend)) names.push_back(Text(child->m_Name));
  EXPECT_EQ(names, (std::vector<std::string>{"Bank0", "Bank1", "Bank2", "Bank3", "Bank4", "Bank5", "Bank6", "Bank7", "Bank8",
                                             "Bank9", "PluginSettings"}));
  // Eleven rounds: 0 to 9 are the stored banks, and round 10 puts the host's current content
  // through the same checks with bank 4's expectations.
  for (int b = 0; b <= 10; ++b) {
    // Bank b, and last the current content, which is bank 4's.
    const int bank = b == 10 ? 4 : b;
    SCOPED_TRACE("bank " + std::to_string(b));
    MXmlItem& item = b == 10 ? *Child(blend, "PluginSettings") : *Child(blend, "Bank" + std::to_string(b));
    const std::vector<MXmlItem*> modules = Children(*Child(item, "Plugins"));
    // One "Bit 00", sixteen bit modules and the final mixer make 18. The fixed indices 0, 1 to 16
    // and 17 used below depend on it.
    ASSERT_EQ(modules.size(), 18u);
    MXmlItem& bit0 = *modules[0];
    EXPECT_EQ(TextOf(bit0, "FullName"), "Bit 00");
    EXPECT_EQ(TextOf(bit0, "Name"), "VolPan");
    EXPECT_EQ(IntOf(bit0, "X"), 0);
    EXPECT_EQ(IntOf(bit0, "Y"), 2);
    for (int k = 1; k <= 16; ++k) {
      MXmlItem& bit = *modules[static_cast<size_t>(k)];
      SCOPED_TRACE("module " + std::to_string(k));
      // Pads to two digits: module 7 is "Bit 07" and module 12 is "Bit 12".
      EXPECT_EQ(TextOf(bit, "FullName"), std::string(k < 10 ? "Bit 0" : "Bit ") + std::to_string(k));
      EXPECT_EQ(TextOf(bit, "Name"), "Crinklet");
      EXPECT_EQ(IntOf(bit, "X"), k);
      EXPECT_EQ(IntOf(bit, "Y"), 2);
      EXPECT_EQ(IntOf(bit, "MaskIn"), 9);
      EXPECT_EQ(IntOf(bit, "MaskInSteal"), 9);
      EXPECT_EQ(IntOf(bit, "InputIndex1"), 3);
      // With flags of 0 or 1, a sum of 2 means both inputs have theirs set, in line with
      // MaskInSteal=9 covering bits 0 and 3.
      EXPECT_EQ(IntOf(bit, "InputSteal0") + IntOf(bit, "InputSteal1"), 2);
      // Module k feeds channel k alone: for k = 3 the mask is 8 and the output index 3. That gives
      // the mixer a separate input for each module.
      EXPECT_EQ(IntOf(bit, "MaskOut"), int64_t(1) << k);
      EXPECT_EQ(IntOf(bit, "OutputIndex0"), k);
      MXmlItem& s = *Child(bit, "PluginSettings");
      EXPECT_EQ(IntOf(s, "#SideChain"), 1);
      EXPECT_EQ(IntOf(s, "#Bits"), 16);
      EXPECT_EQ(Attribute(s, "#LP").GetDouble(), 4.301029995663981);
      EXPECT_EQ(IntOf(s, "#Enable0"), 0);
      EXPECT_EQ(IntOf(s, "#Enable1"), 1);
      // Takes the first k entries of the order. In bank 0 module 3 gives {16, 14, 12}; in bank 4
      // it gives {16, 15, 14}. A set is used because which bits are on matters here, not their
      // sequence.
      std::set<int> expected(kOrders[bank], kOrders[bank] + k);
      std::set<int> on;
      for (int n = 1; n <= 16; ++n)
        if (IntOf(s, "#Bit" + std::to_string(n) + "X1") != 0) on.insert(n);
      EXPECT_EQ(on, expected);
    }
    MXmlItem& ratio = *modules[17];
    EXPECT_EQ(TextOf(ratio, "FullName"), "RatioMulti 1");
    EXPECT_EQ(TextOf(ratio, "Name"), "RatioMulti");
    EXPECT_EQ(IntOf(ratio, "X"), 0);
    EXPECT_EQ(IntOf(ratio, "Y"), 13);
    EXPECT_EQ(IntOf(ratio, "InputCount"), 17);
    // 131071 is 2^17 - 1, bits 0 to 16, one for each of the 17 inputs: "Bit 00" and the sixteen
    // bit modules.
    EXPECT_EQ(IntOf(ratio, "MaskIn"), 131071);
    EXPECT_EQ(IntOf(ratio, "MaskInSteal"), 131071);
    for (int k = 0; k <= 16; ++k) {
      EXPECT_EQ(IntOf(ratio, "InputIndex" + std::to_string(k)), k);
      EXPECT_EQ(IntOf(ratio, "InputSteal" + std::to_string(k)), 1);
    }
    MXmlItem& s = *Child(ratio, "PluginSettings");
    // Three cases: banks 0 and 9 store 0.875, banks 4 to 6 store no ratio, and banks 1, 2, 3, 7
    // and 8 store an explicit 0. Absent and 0 are kept apart, which is why the middle case asks
    // Has. Round 10 counts as bank 4 and so expects none.
    if (bank == 0 || bank == 9) {
      EXPECT_EQ(Attribute(s, "#Ratio").GetDouble(), 0.875);
    } else if (bank >= 4 && bank <= 6) {
      EXPECT_FALSE(Has(s, "#Ratio"));
    } else {
      EXPECT_EQ(Attribute(s, "#Ratio").GetDouble(), 0.0);
    }
  }
}

// Builds the expected names, groups and modes from the layout of the list, then checks structure
// for every macro control and exact values for chosen ones. Control numbers in the checks start at
// 1, while the vectors are indexed from 0.
TEST(StoredConfiguration, EightyOneMacroControlsWithTheirNamesGroupsModesAndTargets) {
  Configuration c;
  const std::vector<MXmlItem*> macros = Children(*Child(c.root, "MultiParameters"));
  ASSERT_EQ(macros.size(), 81u);
  // The list grows in blocks: 4 names, 16 numbers and "Random" reach 21, two chains of 11 reach
  // 43, the master's 9 reach 52, 16 numbers reach 68, and the last 13 reach 81. The group limits
  // below are these same totals.
  std::vector<std::string> expected = {"Morph", "Bit Pattern", "B Source", "Mode"};
  for (int n = 1; n <= 16; ++n) expected.push_back(std::string(n < 10 ? "0" : "") + std::to_string(n));
  expected.push_back("Random");
  for (int chain = 0; chain < 2; ++chain)
    for (const char* name : {"Gain", "Pan", "HP", "LP", "Delay Time", "Delay Sync", "Feed", "Sync", "Rate", "Shift", "Error"})
      expected.push_back(name);
  for (const char* name : {"Dry/Wet", "Press", "Heat", "HP", "LP", "Auto Bit Gain", "Clip", "Out", "Random"})
    expected.push_back(name);
  for (int n = 1; n <= 16; ++n) expected.push_back(std::string(n < 10 ? "0" : "") + std::to_string(n));
  for (const char* name : {"Even Down", "Odd Down", "Dual Down", "Quad Down", "Order Down", "Even Up", "Odd Up", "Dual Up",
                           "Quad Up", "Order Up", "Units", "A", "B"})
    expected.push_back(name);
  // Guards the indexing below, should a name be added to or dropped from one of the blocks.
  ASSERT_EQ(expected.size(), 81u);

  // Takes the number counted from 1. An empty result is expected for 69 to 79, which also passes
  // if no "Group" is stored, as TextOf gives "" for both.
  auto group = [](int n) -> std::string {
    if (n <= 21) return "SWAP";
    if (n <= 32) return "A";
    if (n <= 43) return "B";
    if (n <= 52) return "Master";
    if (n <= 68) return "Bit Morph (display only)";
    if (n <= 79) return "";
    return "Meters";
  };
  // The two chains are 11 apart, so their special controls come in pairs: 27 and 38 are "Delay
  // Sync", 29 and 40 are "Sync". "Random" is the trigger at 21 and at 52.
  auto mode = [](int n) -> std::string {
    if (n == 2 || n == 3 || n == 4 || n == 27 || n == 38 || (n >= 69 && n <= 79)) return "Banks";
    if ((n >= 5 && n <= 20) || n == 29 || n == 40 || n == 49 || n == 50) return "Switch";
    if (n == 21 || n == 52) return "Trigger";
    if (n >= 80) return "Meter";
    return "Normal";
  };
  for (int n = 1; n <= 81; ++n) {
    MXmlItem& m = *macros[static_cast<size_t>(n - 1)];
    SCOPED_TRACE("macro control " + std::to_string(n));
    // The stored item names count from 0: macro control 1 is "MultiParameter0".
    EXPECT_EQ(Text(m.m_Name), "MultiParameter" + std::to_string(n - 1));
    EXPECT_EQ(TextOf(m, "Name"), expected[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(TextOf(m, "Group"), group(n));
    EXPECT_EQ(TextOf(m, "Mode"), mode(n));
    // Only presence is asked for here; the values differ between controls and are not compared.
    for (const char* key : {"ValueMode", "Speed", "GUIEditorMode2", "GUISameRow"}) EXPECT_TRUE(Has(m, key)) << key;
    const std::vector<MXmlItem*> targets = Children(m);
    // 53 to 68 only show; every other macro control drives something.
    EXPECT_EQ(targets.empty(), n >= 53 && n <= 68);
    for (MXmlItem* t : targets) {
      EXPECT_EQ(Text(t->m_Name), "Parameter");
      // Positions as the target store writes them: "Value" unless it is 0.5.
      if (Has(*t, "Value")) {
        EXPECT_EQ(t->GetAttribute().GetType(), MVariant::kDouble);
        EXPECT_NE(t->GetAttribute().GetDouble(), 0.5);
      }
      EXPECT_EQ(Attribute(*t, "MaxValue").GetType(), MVariant::kDouble);
      EXPECT_EQ(IntOf(*t, "FullRange"), 4);
      if (mode(n) == "Banks") {
        // Fatal because the size is read through this pointer next.
        ASSERT_NE(t->m_Value.GetBufferObject(), nullptr);
        // The buffer holds one 8-byte double per bank, so ten banks make 80 bytes. A mismatch
        // would put positions out of step with the banks.
        EXPECT_EQ(t->m_Value.GetBufferObject()->m_Size, IntOf(m, "BankCount") * 8) << TextOf(*t, "ParameterName");
      }
    }
  }
  // "Bit Pattern" offers the ten bank orders and drives the nested host's bank parameter
  // with bank i at i / 9.
  MXmlItem& pattern = *macros[1];
  EXPECT_EQ(IntOf(pattern, "BankCount"), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TextOf(pattern, "BankName" + std::to_string(i)), kBankNames[i]);
  MXmlItem& bankTarget = *pattern.GetFirstSubItem();
  EXPECT_EQ(TextOf(bankTarget, "ParameterName"), "Bit Blend - Bank");
  double positions[10];
  // Fatal, since the copy that follows reads exactly these 80 bytes.
  ASSERT_EQ(bankTarget.m_Value.GetBufferObject()->m_Size, static_cast<long long>(sizeof positions));
  // Copied rather than cast, so the byte buffer needs no particular alignment.
  std::memcpy(positions, bankTarget.m_Value.GetBufferObject()->m_Data, sizeof positions);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(positions[i], i / 9.0);
  // Then, per light order 69 to 78, its "Enabled" switch and the range of its first target,
  // each on in its own bank only; those orders offer their ranges as parameters.
  std::vector<MXmlItem*> patternTargets = Children(pattern);
  // 21 targets: the bank parameter first, then ten "Enabled" switches, then ten ranges. The index
  // arithmetic below depends on that layout.
  ASSERT_EQ(patternTargets.size(), 21u);
  for (int m = 0; m < 10; ++m) {
    const std::string macro = "MultiParameters - Param " + std::to_string(69 + m) + " - ";
    for (int which = 0; which < 2; ++which) {
      // With which = 1 and m = 3 the index is 14, the range target of macro control 72. With which
      // = 0 it would be 4, that control's switch.
      MXmlItem& t = *patternTargets[static_cast<size_t>(1 + which * 10 + m)];
      EXPECT_EQ(TextOf(t, "ParameterName"), macro + (which == 0 ? "Enabled" : "Parameter 1 Range"));
      std::memcpy(positions, t.m_Value.GetBufferObject()->m_Data, sizeof positions);
      // One value in each row is 1, at the control's own bank; choosing bank i therefore turns on
      // light order 69 + i and turns the other nine off.
      for (int i = 0; i < 10; ++i) EXPECT_EQ(positions[i], i == m ? 1.0 : 0.0) << m << " " << i;
    }
    EXPECT_EQ(IntOf(*macros[static_cast<size_t>(68 + m)], "ParameterRangesEnabled"), 1);
  }
  // "Morph" stores an explicit 0, because IntOf would report a missing attribute.
  EXPECT_EQ(IntOf(*macros[0], "ParameterRangesEnabled"), 0);
  // Both "Random" triggers give random values; the master's is not kept, "Clip" is not kept
  // in presets.
  EXPECT_EQ(IntOf(*macros[20], "Randomizer"), 1);
  EXPECT_EQ(IntOf(*macros[51], "Randomizer"), 1);
  MXmlItem& random = *macros[51];
  EXPECT_EQ(IntOf(random, "Storable"), 0);
  EXPECT_EQ(IntOf(random, "StorableInPresets"), 0);
  MXmlItem& clip = *macros[49];
  EXPECT_EQ(IntOf(clip, "StorableInPresets"), 0);
  // The absence itself is the expectation: "Clip" differs from "Random" in carrying no "Storable"
  // at all.
  EXPECT_FALSE(Has(clip, "Storable"));
  // Stated positions of the telling targets.
  struct Position {
    // Numbered from 1, so the lookup below subtracts one.
    int macro;
    const char* target;
    // The target's position at one end of the control's travel and at the other. The second may be
    // the lower: "Dry/Wet - Ratio" goes from 1 to 0.
    double value, maxValue;
  };
  const Position stated[] = {{26, "Delay A - Tap 1 - Delay", 0, 0.5623413251903491},
                             {28, "Shift A - Feedback", 0, 0.5050505050505051},
                             {30, "Rate A - Bypass", 0, 0.5000000000000001},
                             {41, "Rate B - Bypass", 0, 0.5009999999999996},
                             {31, "Shift A - Shift", 0.267920558319361, 0.732079441680639},
                             {32, "Glitch A - Bypass", 0.5, 0},
                             {45, "Press - Bypass", 0.5, 0},
                             {44, "Dry/Wet - Ratio", 1, 0},
                             {47, "BandPass 1 - High-pass filter - High-pass filter", 0.4990000000000002, 1},
                             {48, "BandPass 1 - Low-pass filter - Low-pass filter", 1, 0.49999999999999956},
                             {51, "Saturator 1 - Output gain", 0.25, 0.75}};
  for (const Position& p : stated) {
    bool found = false;
    for (MXmlItem* t : Children(*macros[static_cast<size_t>(p.macro - 1)])) {
      // A control can have many targets, so the others are passed over by name.
      if (TextOf(*t, "ParameterName") != p.target) continue;
      found = true;
      // A target without a stored "Value" stands at 0.5, which is how the 0.5 rows are met. The
      // comparison is exact, so literals such as 0.4990000000000002 must keep all their digits.
      EXPECT_EQ(Has(*t, "Value") ? t->GetAttribute().GetDouble() : 0.5, p.value) << p.target;
      EXPECT_EQ(Attribute(*t, "MaxValue").GetDouble(), p.maxValue) << p.target;
    }
    // Without this flag a renamed target would skip both comparisons and let the row pass.
    EXPECT_TRUE(found) << p.macro << " " << p.target;
  }
}

// Runs the generator as a separate process twice and compares the two sources byte for byte, so
// output that varied from run to run would show up.
TEST(StoredConfiguration, TheGeneratorWritesTheSameBytesOnEveryRun) {
  const std::string folder = ::testing::TempDir();
  std::string first;
  for (int run = 0; run < 2; ++run) {
    // Both runs write the same header path, while the sources get separate names. Only the sources
    // are compared.
    const std::string header = folder + "/Run.h", source = folder + "/Run" + std::to_string(run) + ".cpp";
    const std::string command =
        std::string(GLARVEX_EMBEDGEN) + " '" + header + "' '" + source + "' CustomPluginSettings=@CustomPluginSettings";
    // A non-zero status ends the test before an absent or stale file could be read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Binary mode, so that no line-end translation hides a difference in bytes.
    FILE* file = std::fopen(source.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    // The first run's text is kept as the reference; the second is held against it.
    if (run == 0) first = text;
    else EXPECT_EQ(text, first);
  }
  // The embedded array is what the generator writes.
  EXPECT_NE(first.find("CustomPluginSettings[" + std::to_string(sizeof(CustomPluginSettings)) + "]"), std::string::npos);
}

// ---- The product over it ------------------------------------------------------------------------

struct LoadedProduct {
  // Module IDs listed here are removed from the catalogue before InitializePlugin, because that
  // call loads the configuration and looks its modules up. Removing them afterwards would come too
  // late to make any module missing.
  explicit LoadedProduct(const std::vector<const char*>& withoutModules = {}) {
    product = std::make_unique<MCustomPlugin>(params);
    for (const char* id : withoutModules) {
      // Deleting moves the later descriptors down by one, so the index steps back to visit the
      // slot again. Otherwise the entry after each deleted one would be skipped.
      for (int i = 0; i < product->Descriptors.GetCount(); ++i)
        if (Text(product->Descriptors[i]->ID) == id) product->Descriptors.Delete(i--);
    }
    // An exception leaving this constructor would prevent the destructor from running, so it is
    // turned into a recorded failure with its message.
    try {
      product->InitializePlugin();
    } catch (MException& e) {
      ADD_FAILURE() << "initialisation failed: " << Text(e.m_Message);
    }
  }
  // The global queue is emptied while the product still exists, since the unique_ptr releases it
  // only after this body. Events left by one test would otherwise run during the next one.
  ~LoadedProduct() {
    product->DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Null when the grid has no module of that name.
  MAudioPlugin* Module(const std::string& fullName) {
    // The lookup throws for an unknown name. Turning that into null lets tests ask for modules
    // that are expected to be missing.
    try {
      return product->GetPluginByID(MStringT<60>(fullName.c_str())).m_Plugin;
    } catch (MException&) {
      return nullptr;
    }
  }
  // Reaches the whole registry, not just the parameters the host sees. A negative index means the
  // identifier is unknown; that is reported by name, but the code goes on, so callers must pass
  // identifiers that exist. The reference belongs to the product.
  MParameter& Registered(const std::string& id) {
    const int index = product->GetParameterByIDIfExists(MStringT<60>(id.c_str()));
    EXPECT_GE(index, 0) << id;
    return *product->GetAutomaton(index)->m_Parameter;
  }
  // Declared before the product, so it is destroyed after it and is still there throughout the
  // product's lifetime.
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  std::unique_ptr<MCustomPlugin> product;
};

// The display names in grid order, as in the grid test's table.
const char* const kGridNames[21] = {"In",       "Dry Blend", "Mute",        "Delay A",  "Delay B",  "Rate A",   "Rate B",
                                    "Shift A",  "Shift B",   "Glitch A",    "Glitch B", "Gain A",   "Gain B",   "Invert",
                                    "Bit Grid", "Bit Blend", "BandPass 1",  "Press",    "Saturator 1", "Dry/Wet", "Clip"};

// Checks the result of a full load: the modules, the resolution of each macro target, the public
// and the internal parameter lists, and the bits held by the nested host.
TEST(StoredConfigurationLoad, EveryModuleAndEveryTargetIsFoundAndTheNestedHostHoldsBankFour) {
  // Must exist before the product, as the alerts of interest are raised while it loads.
  AlertRecorder alerts;
  LoadedProduct loaded;
  MCustomPlugin& product = *loaded.product;
  // Every module of the grid is in the catalogue: nothing is reported.
  EXPECT_TRUE(AlertRecorder::Alerts().empty()) << AlertRecorder::Alerts().front();
  for (const char* name : kGridNames) EXPECT_NE(loaded.Module(name), nullptr) << name;
  // Every target of every macro control names a registered parameter.
  ASSERT_EQ(product.m_MultiParameters.GetCount(), 81);
  int targets = 0;
  // Resolves each target in both directions: the index found at load must be valid, and the
  // identifier at that index must be the stored name.
  for (int m = 0; m < 81; ++m) {
    MAudioPlugin::MMultiParameter& macro = *product.m_MultiParameters[m];
    for (int i = 0; i < macro.GetCount(); ++i, ++targets) {
      MAudioPlugin::MMultiParameterItem& item = macro.GetItem(i);
      EXPECT_GE(item.m_ParameterIndex, 0) << m + 1 << " " << Text(item.m_ParameterName);
      EXPECT_EQ(Text(product.GetParameterID(item.m_ParameterIndex)), Text(item.m_ParameterName));
    }
  }
  // Guards against the loop having passed over a nearly empty list.
  EXPECT_GT(targets, 300);
  // The macro controls' own settings are automatable too, so stored items (macro targets,
  // modulator items, MIDI controllers) that name them resolve; the ranges only where a macro
  // control offers them.
  for (const char* setting : {"Switch time", "Speed", "Step count"})
    loaded.Registered(std::string("MultiParameters - Param 2 - ") + setting);
  // Controls 70 and 78 lie in the range 69 to 78, whose "ParameterRangesEnabled" is 1, so their
  // ranges and values are registered. Control 2 lies outside it, so the lookup after these must
  // come back negative.
  loaded.Registered("MultiParameters - Param 70 - Parameter 1 Range");
  loaded.Registered("MultiParameters - Param 78 - Parameter 8 Value");
  EXPECT_LT(product.GetParameterByIDIfExists(MStringT<60>("MultiParameters - Param 2 - Parameter 1 Range")), 0);
  EXPECT_EQ(product.GetParameterCount(), 52) << "the host still sees the 52 public macro controls alone";
  // The nested host holds bank 4 ("Down # Serial"): module k replaces bits 16 down to 17 - k.
  MParameter& first = loaded.Registered("Bit Blend - Bit 01 - Replace - Replace 16");
  // Module 1 has taken just the first entry of the order, bit 16, so 16 is on and 15 is off.
  EXPECT_EQ(first.GetParameterEdited(), 1.0);
  EXPECT_EQ(loaded.Registered("Bit Blend - Bit 01 - Replace - Replace 15").GetParameterEdited(), 0.0);
  for (int bit = 1; bit <= 16; ++bit)
    EXPECT_EQ(loaded.Registered("Bit Blend - Bit 16 - Replace - Replace " + std::to_string(bit)).GetParameterEdited(), 1.0);
  // Module 8 replaces 17 - 8 = 9 and upwards, so bits 9 and 8 are the two sides of its limit.
  EXPECT_EQ(loaded.Registered("Bit Blend - Bit 08 - Replace - Replace 9").GetParameterEdited(), 1.0);
  EXPECT_EQ(loaded.Registered("Bit Blend - Bit 08 - Replace - Replace 8").GetParameterEdited(), 0.0);
  // The ceiling resolves to the clip stage's output gain.
  EXPECT_EQ(product.GetCeilingParameter(), &loaded.Registered("Clip - Output gain"));
}

// Takes three module types out of the catalogue and checks that each of the five grid positions
// using them is reported, while the rest of the grid still loads.
TEST(StoredConfigurationLoad, AModuleMissingFromTheCatalogueIsReportedAndLoadingGoesOn) {
  AlertRecorder alerts;
  // These are catalogue identifiers, which need not equal the stored module names: removing
  // "FreqShift" leads to alerts about "FreqShifter".
  LoadedProduct loaded({"Granular", "FreqShift", "Squashforge"});
  // One box per missing module, in grid order; the load report that follows repeats them.
  std::vector<std::string> single;
  // The closing report spans several lines, so leaving out texts with a line break keeps the
  // individual boxes.
  for (const std::string& text : AlertRecorder::Alerts())
    if (text.find('\n') == std::string::npos) single.push_back(text);
  EXPECT_EQ(single, (std::vector<std::string>{"Module not found: FreqShifter", "Module not found: FreqShifter",
                                              "Module not found: Granular", "Module not found: Granular",
                                              "Module not found: Squashforge"}));
  // rfind with position 0 can match only at the start, which makes this a prefix test. It covers
  // the combined report as well.
  for (const std::string& text : AlertRecorder::Alerts())
    EXPECT_EQ(text.rfind("Module not found: ", 0), 0u) << text;
  for (const char* name : kGridNames) {
    const std::string n = name;
    // Two shifters, two glitch modules and "Press": the same five that were reported above.
    const bool missing = n.rfind("Shift ", 0) == 0 || n.rfind("Glitch ", 0) == 0 || n == "Press";
    EXPECT_EQ(loaded.Module(name) == nullptr, missing) << name;
  }
  // The clip stage and the nested host are still in the catalogue, so the ceiling and the stored
  // bank must come through unaffected.
  EXPECT_NE(loaded.product->GetCeilingParameter(), nullptr);
  EXPECT_EQ(loaded.Registered("Bit Blend - Bit 01 - Replace - Replace 16").GetParameterEdited(), 1.0);
  EXPECT_EQ(loaded.product->GetParameterCount(), 52);
}

// Drives two output gains separately to show that the ceiling is read from the clip stage and that
// "Out" reaches the saturator's gain without disturbing it.
TEST(StoredConfigurationLoad, TheCeilingFollowsTheClipStageAndOutMovesTheSaturatorOnly) {
  LoadedProduct loaded;
  MCustomPlugin& product = *loaded.product;
  MParameter& ceiling = loaded.Registered("Clip - Output gain");
  MParameter& saturatorGain = loaded.Registered("Saturator 1 - Output gain");
  ASSERT_EQ(product.GetCeilingParameter(), &ceiling);
  // The clip stage's output gain spans -24 to 24 dB: 0.25 is -12 dB.
  ceiling.SetParameterEdited(0.25);
  // The edited and the processing value are set together, so that both views of the parameter
  // agree before the ceiling is read.
  ceiling.SetParameterProcessing(0.25);
  // -24 + 0.25 * 48 = -12 dB, and 10^(-12/20) is about 0.2512 as a linear gain.
  EXPECT_NEAR(product.GetCeiling(), std::pow(10.0, -12.0 / 20.0), 1e-12);

  // "Out" (51) goes from 0.25 to 0.75 of the saturator's output gain.
  MAudioPlugin::MMultiParameter& out = *product.m_MultiParameters[50];
  EXPECT_EQ(Text(out.m_Name), "Out");
  const double before = product.GetCeiling();
  for (double v : {1.0, 0.0, 0.5}) {
    out.m_Parameter.SetParameterEdited(v);
    out.m_Parameter.SetParameterProcessing(v);
    // Carries the control's value to its targets. The positions 1, 0 and 0.5 give 0.75, 0.25 and
    // 0.5 on the saturator's gain.
    out.Process(1, 1);
    EXPECT_NEAR(saturatorGain.GetParameterEdited(), 0.25 + 0.5 * v, 1e-9) << v;
    // Exact equality, because "Out" must not touch the ceiling even by a rounding step.
    EXPECT_EQ(product.GetCeiling(), before) << v;
  }
}

// Every registered parameter's edited value, by identifier.
std::vector<std::pair<std::string, double>> RegisteredValues(MCustomPlugin& product) {
  // Counts by GetRegistryCount, not GetParameterCount, so parameters hidden from the host are
  // included. The registry's order is kept, as Moved compares by position.
  std::vector<std::pair<std::string, double>> values;
  for (int i = 0; i < product.GetRegistryCount(); ++i)
    values.emplace_back(Text(product.GetParameterID(i)), product.GetAutomaton(i)->m_Parameter->GetParameterEdited());
  return values;
}

// The parameters whose value differs from before, named with both values.
std::vector<std::string> Moved(MCustomPlugin& product, const std::vector<std::pair<std::string, double>>& before) {
  std::vector<std::string> moved;
  // Entries are paired by index, so both snapshots need the same registry layout. Different sizes
  // are reported, and just the common part is compared.
  const std::vector<std::pair<std::string, double>> now = RegisteredValues(product);
  EXPECT_EQ(now.size(), before.size());
  // Inequality is exact, so even the smallest drift counts. The text shows six decimals, so two
  // values that print alike can still have differed.
  for (size_t i = 0; i < std::min(now.size(), before.size()); ++i)
    if (now[i].second != before[i].second)
      moved.push_back(now[i].first + ": " + std::to_string(before[i].second) + " -> " + std::to_string(now[i].second));
  return moved;
}

// A load, an A/B switch and a bank change run macro controls at the values they hold, and
// no editor runs any: the configuration is stored as its macro controls set it at their
// stored values, so a run of every one of them moves no registered parameter (the modules'
// and the macro controls' own switches and ranges alike).
TEST(StoredConfigurationLoad, RunningEveryMacroControlAtItsStoredValueMovesNoRegisteredParameter) {
  LoadedProduct loaded;
  MCustomPlugin& product = *loaded.product;
  const std::vector<std::pair<std::string, double>> before = RegisteredValues(product);
  // Makes sure the comparison covers a full registry; with an empty one the test would pass
  // without checking anything.
  ASSERT_GT(before.size(), 1000u);
  for (int m = 0; m < product.m_MultiParameters.GetCount(); ++m) {
    product.m_MultiParameters[m]->Process(0, 1);
    // Work that a control puts in the queue takes effect before the next control runs and before
    // the final comparison.
    MEventProcessor::Global.ExecuteEvents();
  }
  const std::vector<std::string> moved = Moved(product, before);
  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(moved.empty()) << moved.size() << " moved, the first: " << moved.front();
}

// A switch to B and back with both states alike (as the first switch makes them) changes
// nothing, after moves as well.
TEST(StoredConfigurationLoad, ASwitchToBAndBackWithEqualStatesMovesNoRegisteredParameter) {
  LoadedProduct loaded;
  MCustomPlugin& product = *loaded.product;
  // Both rounds use the same product: the second starts from the state the first one left and then
  // moves controls.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as loaded" : "after moves");
    if (round == 1) {
      // "Error (A)" and "B Source" away and back, "Morph" to a new place.
      for (auto [macro, value] : std::vector<std::pair<int, double>>{{31, 0.7}, {2, 1.0}, {31, 0.0}, {2, 1 / 3.0}, {0, 0.3}}) {
        // The numbers count from 0: 31 is control 32, "Error" of chain A, 2 is "B Source" and 0 is
        // "Morph".
        MAudioPlugin::MMultiParameter& m = *product.m_MultiParameters[macro];
        m.m_Parameter.SetParameterEdited(value);
        m.m_Parameter.SetParameterProcessing(value);
        m.Process(1, 1);
        MEventProcessor::Global.ExecuteEvents();
      }
      // The moves changed the current state alone. Copying makes the other one equal again,
      // without which the switch would rightly move parameters.
      product.CustomPerformCopyAB();
    }
    // Taken after the moves and the copy, so only the two switches lie between the snapshots.
    const std::vector<std::pair<std::string, double>> before = RegisteredValues(product);
    product.CustomPerformAB();
    // Each switch is followed through before the next, so the switch back starts from a settled
    // state.
    MEventProcessor::Global.ExecuteEvents();
    product.CustomPerformAB();
    MEventProcessor::Global.ExecuteEvents();
    const std::vector<std::string> moved = Moved(product, before);
    EXPECT_TRUE(moved.empty()) << moved.size() << " moved, the first: " << moved.front();
  }
}

// A host's move of public macro control m: its value, set and driven as the host's change
// drives it.
void Move(MCustomPlugin& product, int m, double value) {
  // The index counts from 0, one less than the number shown in messages.
  MAudioPlugin::MMultiParameter& macro = *product.m_MultiParameters[m];
  macro.m_Parameter.SetParameterEdited(value);
  macro.m_Parameter.SetParameterProcessing(value);
  macro.Process(1, 1);
  // Deferred effects are finished on return, so callers can compare parameters at once.
  MEventProcessor::Global.ExecuteEvents();
}

// Every public macro control but the "Random" commands, moved to its far end, to 0.5 and
// back where it stood, leaves every registered parameter where it found it.
TEST(StoredConfigurationLoad, EveryPublicMacroControlPutBackLeavesEveryParameterWhereItWas) {
  LoadedProduct loaded;
  MCustomPlugin& product = *loaded.product;
  // Taken once for all controls, so a change left behind by one is also listed for those after it.
  // The first control to fail is the one to look at.
  const std::vector<std::pair<std::string, double>> before = RegisteredValues(product);
  for (int m = 0; m < 52; ++m) {
    MAudioPlugin::MMultiParameter& macro = *product.m_MultiParameters[m];
    // Matches by name, which covers both triggers, 21 and 52. They hand out random values, so
    // putting them back restores nothing.
    if (Text(macro.m_Name) == "Random") continue;
    const double stood = macro.m_Parameter.GetEdited();
    // The far end is the one away from the present value: a control at 0.3 goes to 1, 0.5 and 0.3,
    // one at 0.8 goes to 0, 0.5 and 0.8.
    for (double value : {stood > 0.5 ? 0.0 : 1.0, 0.5, stood}) Move(product, m, value);
    const std::vector<std::string> moved = Moved(product, before);
    EXPECT_TRUE(moved.empty()) << Text(macro.m_Name) << " (" << m + 1 << "): " << moved.size()
                               << " moved, the first: " << moved.front();
  }
}

// After random sequences of moves, the product's state loads into a new product that then
// holds every registered parameter as the one that saved it.
TEST(StoredConfigurationLoad, AStateLoadsIntoANewProductAsItsSaverHeldEveryParameterAfterAnyMoves) {
  constexpr int kSequences = 150;
  // The fixed seed makes a failure repeatable. The distributions are left to the standard library,
  // so another library may draw other sequences from the same seed.
  std::mt19937 random(281);
  int failures = 0;
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    // A new saver for each sequence, so the moves listed in a failure are the complete history of
    // its state.
    LoadedProduct saver;
    std::string moves;
    const int count = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < count; ++i) {
      int m = std::uniform_int_distribution<int>(0, 50)(random);
      // The draw falls on the next control instead of being repeated, so control 22 comes up twice
      // as often as the others.
      if (m == 20) m = 21;  // "Random" (the master's is 52, beyond the range)
      const int kind = std::uniform_int_distribution<int>(0, 9)(random);
      // Drawn even when it is replaced below, so each move uses up the same draws. Of ten kinds,
      // three give 0, two give 1, two give 0.5 and three keep the random value, which favours the
      // ends and the middle.
      double value = std::uniform_real_distribution<double>(0.0, 1.0)(random);
      if (kind < 3) value = 0.0;
      else if (kind < 5) value = 1.0;
      else if (kind < 7) value = 0.5;
      Move(*saver.product, m, value);
      moves += " " + std::to_string(m + 1) + "=" + std::to_string(value);
    }
    MXmlItem state(MStringT<60>("state"));
    {
      // The inner scope ends the store before the tree is read back.
      MXmlStore save(MXmlStore::kSave, &state);
      saver.product->Store(save);
    }
    LoadedProduct reopened;
    {
      MXmlStore load(0, &state);
      reopened.product->Store(load);
      // Work deferred by the load must be done before the values are compared.
      MEventProcessor::Global.ExecuteEvents();
    }
    // The saver's values are passed as the earlier ones, so a message reads from what was saved to
    // what was loaded.
    const std::vector<std::string> moved = Moved(*reopened.product, RegisteredValues(*saver.product));
    if (!moved.empty()) {
      // The loop carries on after a mismatch, so the closing check can tell how many of the
      // sequences fail.
      ++failures;
      ADD_FAILURE() << "sequence " << sequence << ":" << moves << ": " << moved.size() << " differ, the first "
                    << moved.front();
    }
  }
  EXPECT_EQ(failures, 0) << "of " << kSequences;
}

// Every bank of "Delay Sync" sets the delay's and the frequency shifter's note length to
// the length it is named, in both chains.
TEST(StoredConfigurationLoad, EveryDelaySyncBankSetsTheLengthItIsNamed) {
  LoadedProduct loaded;
  MCustomPlugin& product = *loaded.product;
  // Compares displayed texts rather than positions, since the delay and the shifter need not place
  // the same length at the same position.
  auto text = [&](const std::string& id) { return Text(loaded.Registered(id).GetParameterValueText()); };
  for (const char* chain : {"A", "B"}) {
    // Index 26 is control 27 and index 37 is control 38. The name check that follows catches a
    // shift in the list.
    const int m = std::string(chain) == "A" ? 26 : 37;
    MAudioPlugin::MMultiParameter& sync = *product.m_MultiParameters[m];
    ASSERT_EQ(Text(sync.m_Name), "Delay Sync");
    for (int bank = 0; bank < 6; ++bank) {
      // Six banks lie evenly over 0 to 1, so bank i is at i / 5; bank 2, for example, is at 0.4.
      Move(product, m, bank / 5.0);
      const std::string name = Text(sync.m_Parameter.GetParameterValueText());
      SCOPED_TRACE(std::string(chain) + " bank " + std::to_string(bank) + " \"" + name + "\"");
      // The control's text has to be a note length, a fraction or "1". Otherwise two equal but
      // meaningless texts could satisfy the comparisons below.
      EXPECT_EQ(name.find('/') != std::string::npos || name == "1", true) << name;
      EXPECT_EQ(text(std::string("Delay ") + chain + " - Synchronization 1 - Length"), name);
      EXPECT_EQ(text(std::string("Shift ") + chain + " - Synchronization - Length"), name);
    }
  }
}

// Every authored module setting names a parameter of its module and is kept as authored:
// the module's own store writes it back unchanged (or not at all, when it is the default).
TEST(StoredConfigurationLoad, EveryAuthoredModuleSettingReachesItsModule) {
  Configuration c;
  LoadedProduct loaded;
  MXmlItem saved(MStringT<60>("MHivemeshsettings"));
  MXmlStore save(1, &saved);
  // Writes the loaded modules back into an empty tree of the same form, which is then compared
  // with the authored one module by module.
  loaded.product->StoreCustomPluginBaseSettings(save);
  const std::vector<MXmlItem*> authored = Children(c.Plugins());
  const std::vector<MXmlItem*> written = Children(*Child(saved, "Plugins"));
  // Fatal, because modules are paired by position from here on.
  ASSERT_EQ(written.size(), authored.size());
  for (size_t i = 0; i < authored.size(); ++i) {
    const std::string name = TextOf(*authored[i], "FullName");
    if (name == "Bit Blend") continue;  // the banks are copied whole; checked above
    SCOPED_TRACE(name);
    EXPECT_EQ(TextOf(*written[i], "FullName"), name);
    MAudioPlugin* module = loaded.Module(name);
    ASSERT_NE(module, nullptr);
    std::set<std::string> keys;
    // Collects the names under which the module stores its parameters, the same form the authored
    // attributes use.
    for (int p = 0; p < module->GetGUIParameterCount(); ++p)
      keys.insert(Text(module->GetParameter(p).GetStorageIdentifier(1, 0)));
    MXmlItem& mine = *Child(*authored[i], "PluginSettings");
    MXmlItem& theirs = *Child(*written[i], "PluginSettings");
    for (MAttribute* a = mine.GetFirstAttribute(); a; a = a->m_Next) {
      const std::string key = Text(a->m_Name.GetString());
      // Parameter settings are the attributes with "#" and a name after it. Others, such as
      // "Bypass", and a bare "#" are not looked up among the module's parameters.
      if (key.size() < 2 || key[0] != '#') continue;
      EXPECT_TRUE(keys.count(key)) << key << " is no parameter of " << name;
      if (!Has(theirs, key)) continue;
      // Reads the attribute that Has selected just above, so no other lookup on this item may be
      // put between them.
      const MVariant& back = theirs.GetAttribute();
      // The authored kind decides the comparison: text must match exactly, while integers and
      // doubles are compared as doubles within 1e-9, which allows for rounding in the parameter's
      // own conversion.
      if (a->m_Value.GetType() == MVariant::kString) {
        EXPECT_EQ(Text(back.GetString()), Text(a->m_Value.GetString())) << key;
      } else {
        EXPECT_NEAR(back.GetDouble(), a->m_Value.GetDouble(), 1e-9) << key;
      }
    }
  }
}

}  // namespace
