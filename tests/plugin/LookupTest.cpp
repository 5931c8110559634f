// Lookup of registry entries by identifier: exact matches, the rewrites of older
// identifiers, the substring and word-similarity matches and their log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MIdentifierIndex.h"
#include "support/AlertRecorder.h"

namespace {

// Narrows each character to one byte, so the result is exact for ASCII text only; the identifiers
// whose text is compared here are plain ASCII.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A reference rather than a copy, so a test sees the alerts that its own lookups add later.
std::vector<std::string>& g_Alerts = AlertRecorder::Alerts();

class LookupPlugin : public MAudioPlugin {
 public:
  LookupPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "LookupPlugin", ""}) {}
  // One rewrite of its own: "Old gain" is today's "Main - Gain".
  bool GetBCParameterID(MStringT<60>& id) override {
    // A refused identifier is left as it came; only the accepted one is overwritten in place, and
    // the return value tells the two apart.
    if (Text(id) != "Old gain") return false;
    id = "Main - Gain";
    return true;
  }
};

// The registry of a plug-in, one entry per identifier, in this order.
const char* const kIdentifiers[] = {
    "Main - Gain",                                    // 0
    "Modulators - Mod 12 - Parameter 1 Range",        // 1
    "Modulators - Mod 3 - Parameter 1 Value",         // 2
    "MultiParameters - Param 7 - Parameter 1 Range",  // 3
    "Param 7",                                        // 4
    "MIDI controllers - 5 - Value",                   // 5
    "Gain Band Low",                                  // 6
    "Band 1 - Drive",                                 // 7
    "Env - Enable",                                   // 8
    "EQ 2 - Q",                                       // 9
    "Legato - Time",                                  // 10
    "MIDI note controllers - 3 - Note",               // 11
};

// The parameters are declared before the plug-in and so outlive it on destruction. Holding them by
// pointer keeps their addresses fixed while the vector grows, which matters because they are
// registered by reference.
struct Registry {
  Registry() {
    for (const char* id : kIdentifiers) {
      parameters.push_back(std::make_unique<MParameterWithGUI>());
      parameters.back()->m_Name = id;
      plugin.AddParameter(*parameters.back(), "");
    }
  }
  std::vector<std::unique_ptr<MParameterWithGUI>> parameters;
  LookupPlugin plugin;
};

}  // namespace

// Runs one lookup per case against a shared registry and checks three results: the index, the
// resolved text and the log. An exact match, the plug-in's own rewrite and the "Region selection"
// rewrite change neither text nor log; the other cases fill in both.
TEST(ParameterLookup, OlderIdentifiersAreCarriedToTheirCurrentForm) {
  struct Case {
    const char* asked;
    int index;
    bool logged;
  };
  // The index is the position in kIdentifiers. "LFO 3 - Value" has to reach entry 2, "Modulators -
  // Mod 3 - Parameter 1 Value", and "mod 12 - parameter" reaches entry 1 although its case differs
  // and it is only part of that identifier.
  const Case cases[] = {
      {"Main - Gain", 0, false},
      {"Old gain", 0, false},
      {"Region selection - Time", 10, false},
      {"Modulators - LFO 12 - Range", 1, true},
      {"LFO 3 - Value", 2, true},
      {"MultiParameter 7 - Range", 3, true},
      {"MultiParameter 7", 4, true},
      {"MIDI controllers - Controller 5 - Value", 5, true},
      {"MIDI note controllers - Note controller 3 - Note", 11, true},
      {"Gain Low (Band)", 6, true},
      {"Drive", 7, true},
      {"Band 1 - Gain Band Low", 6, true},
      {"Env - VELOCITY MAX", 8, true},
      {"equalizer BAND 2 - Q", 9, true},
      {"mod 12 - parameter", 1, true},
  };
  // Constructed before the registry, so it is destroyed after it and is alive for whatever the
  // registry does from set-up to destruction.
  AlertRecorder alerts;
  Registry registry;
  for (const Case& c : cases) {
    // The registry is shared by all cases, so the log is emptied first; otherwise the comparison
    // with a single line would also see earlier replacements.
    registry.plugin.m_SharedProcessing->m_ReplacementLog = MStringT<60>();
    // The marker text shows whether the lookup wrote its output at all, which an empty start value
    // could not.
    MStringT<60> resolved("untouched");
    EXPECT_EQ(registry.plugin.GetParameterByID(MStringT<60>(c.asked), &resolved), c.index) << c.asked;
    const std::string log = Text(registry.plugin.m_SharedProcessing->m_ReplacementLog);
    if (c.logged) {
      EXPECT_EQ(Text(resolved), kIdentifiers[c.index]) << c.asked;
      EXPECT_EQ(log, std::string(c.asked) + "   >>>>   " + kIdentifiers[c.index] + "\n");
    } else {
      EXPECT_EQ(Text(resolved), "untouched") << c.asked;
      EXPECT_EQ(log, "") << c.asked;
    }
  }
}

// The last resort still returns an index and logs it with a "(similarity!)" mark. "Xyz Wvu" shares
// no word with any entry and ends at entry 0. "Velocity Gain Band" shares two words with "Gain
// Band Low" but only one with "Main - Gain" or "Band 1 - Drive", so entry 6 wins.
TEST(ParameterLookup, WithoutAnyMatchTheMostSimilarEntryOrEntryZeroIsTaken) {
  AlertRecorder alerts;
  Registry registry;
  // Also a reference: resetting it below empties the plug-in's own log before the second lookup.
  MStringT<60>& log = registry.plugin.m_SharedProcessing->m_ReplacementLog;
  MStringT<60> resolved;
  EXPECT_EQ(registry.plugin.GetParameterByID(MStringT<60>("Xyz Wvu"), &resolved), 0);
  EXPECT_EQ(Text(resolved), "Main - Gain");
  EXPECT_EQ(Text(log), "Xyz Wvu   >>>>   Main - Gain   (similarity!)\n");
  log = MStringT<60>();
  // Passing null for the resolved text is allowed, and the replacement is logged all the same.
  EXPECT_EQ(registry.plugin.GetParameterByID(MStringT<60>("Velocity Gain Band"), nullptr), 6);
  EXPECT_EQ(Text(log), "Velocity Gain Band   >>>>   Gain Band Low   (similarity!)\n");
  // The asked identifier was missing from the registry at each exact step.
  EXPECT_FALSE(g_Alerts.empty());
  // The first alert names the identifier as it was asked for, not a rewritten form.
  EXPECT_EQ(g_Alerts[0], "Parameter doesn't exist! Module 'LookupPlugin', parameter 'Xyz Wvu'");
}

TEST(ParameterLookup, ExactLookupReportsAMissingIdentifier) {
  AlertRecorder alerts;
  Registry registry;
  LookupPlugin& plugin = registry.plugin;
  // The map is made by the first lookup, not by a plain search.
  EXPECT_EQ(plugin.SearchParameterIDHashMap(MStringT<60>("Param 7")), nullptr);
  // The empty identifier yields 0, not -1, and raises no alert, so a result of 0 does not prove
  // that the first entry was named.
  EXPECT_EQ(plugin.GetParameterByIDIfExists(MStringT<60>()), 0);
  EXPECT_EQ(plugin.GetParameterByIDIfExists(MStringT<60>("Param 7")), 4);
  ASSERT_NE(plugin.SearchParameterIDHashMap(MStringT<60>("Param 7")), nullptr);
  EXPECT_EQ(plugin.SearchParameterIDHashMap(MStringT<60>("param 7")), nullptr);  // exact case
  // Covers the plain searches above too: a miss there returns null silently.
  EXPECT_TRUE(g_Alerts.empty());
  // "Drive" is part of "Band 1 - Drive", which GetParameterByID accepts as entry 7, but the exact
  // lookup makes no such match and answers -1 with one alert.
  EXPECT_EQ(plugin.GetParameterByIDIfExists(MStringT<60>("Drive")), -1);
  EXPECT_EQ(g_Alerts, std::vector<std::string>{"Parameter doesn't exist! Module 'LookupPlugin', parameter 'Drive'"});
  // Clearing the registry must drop the map as well, or the search would still return an entry
  // that is no longer registered.
  plugin.ClearParameters();
  EXPECT_EQ(plugin.SearchParameterIDHashMap(MStringT<60>("Param 7")), nullptr);
}

// Identifiers cut short or shaped oddly: every rewrite keeps its positions inside the text.
TEST(ParameterLookup, RewritesStayInsideShortAndOddIdentifiers) {
  // Unbalanced or reversed brackets, prefixes cut off before their number or separator, a number
  // too large for 32 bits, and bytes outside ASCII.
  const char* const odd[] = {
      "(", ")(", "(x)", "a(", "((b)", "x (Y) (Z)", "LFO", "LFO ", "LFO 1", "LFO -",
      "Modulators - LFO", "Modulators - LFO 123456789012 - Range", "MIDI controllers - Contr",
      "MIDI note controllers - Note", "MultiParameters - Param 12", "MultiParameters - Param ",
      "MultiParameter ", " - Velocity max", "Velocity max", "M", "Band 1 - ", "Band 1",
      "Region selection - ", "\xc3\xa9l\xc3\xa9ment",
  };
  AlertRecorder alerts;
  Registry registry;
  for (const char* id : odd) {
    const int index = registry.plugin.GetParameterByID(MStringT<60>(id), nullptr);
    // Which entry is chosen does not matter here, only that it is a valid index: this lookup
    // always falls back to some entry and never reports -1.
    EXPECT_GE(index, 0) << id;
    EXPECT_LT(index, registry.plugin.GetRegistryCount()) << id;
  }
  // With no entries the lookup still returns 0, which is then not a valid index, and overwrites
  // the resolved text with an empty one. Callers must check the registry count themselves.
  LookupPlugin empty;
  MStringT<60> resolved("x");
  EXPECT_EQ(empty.GetParameterByID(MStringT<60>("LFO 1 - Value"), &resolved), 0);
  EXPECT_EQ(Text(resolved), "");
}

// The index on its own, with the hash given from outside: every identifier is found at its
// position whatever the hashes do (spread, all equal, equal low bits), one registered twice
// keeps its first position, and texts that are not there (a prefix, a longer text, the
// empty text) are not found.
TEST(IdentifierIndex, FindsEveryPositionWhateverTheHashesAndKeepsTheFirstOfTwins) {
  std::vector<std::string> texts;
  // Positions 250 to 299 repeat the texts of 0 to 49; the empty text added next is a registered
  // entry at position 300.
  for (int i = 0; i < 300; ++i) texts.push_back("Band " + std::to_string(i % 250) + " - Gain");
  texts.push_back("");
  // The index reaches the texts through this callback, by position, so the vector must not change
  // between Build and the last Find.
  auto textOf = [&](int i) { return texts[i].c_str(); };
  struct Case {
    const char* name;
    int32_t (*hash)(const char*);
  };
  // The last hash shifts the length left by 20 bits: "Band 7 - Gain" has 13 characters and gives
  // 13 << 20, so the low 20 bits are zero for every text and many texts collide completely.
  const Case cases[] = {
      {"spread", [](const char* t) { return static_cast<int32_t>(std::hash<std::string>()(t)); }},
      {"all equal", [](const char*) { return int32_t(7); }},
      {"equal low bits", [](const char* t) { return static_cast<int32_t>(std::strlen(t) << 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MIdentifierIndex index;
    index.Build(static_cast<int>(texts.size()), textOf, c.hash);
    // 250 different band names plus the empty text; the 50 repeats add nothing.
    EXPECT_EQ(index.GetCount(), 251);
    for (size_t i = 0; i < texts.size(); ++i) {
      // Find needs the same hash function and text callback as Build.
      const int32_t* found = index.Find(texts[i].c_str(), c.hash(texts[i].c_str()), textOf);
      ASSERT_NE(found, nullptr) << texts[i];
      // A repeated text reports its first position, so 270 expects 20, while 300 expects itself.
      EXPECT_EQ(*found, i < 250 || i == 300 ? static_cast<int32_t>(i) : static_cast<int32_t>(i - 250)) << texts[i];
    }
    // A prefix, a text with one extra space, and the first number past the largest registered,
    // 249. When all hashes are equal, only comparing the full texts can reject them.
    for (const char* missing : {"Band 1 - Gai", "Band 1 - Gain ", "Band 250 - Gain"})
      EXPECT_EQ(index.Find(missing, c.hash(missing), textOf), nullptr) << missing;
    index.Clear();
    EXPECT_EQ(index.GetCount(), 0);
    // This text was found before Clear, so a null result shows that the old entries are really
    // gone and that an empty index can be searched.
    EXPECT_EQ(index.Find("Band 1 - Gain", c.hash("Band 1 - Gain"), textOf), nullptr);
  }
}
