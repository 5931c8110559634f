#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "StringTestSupport.h"

namespace {

template <int N>
std::vector<int> Slots(MKeywordResolver<N>& resolver) {
  std::vector<int> slots;
  for (int i = 0; i < N; ++i) slots.push_back(resolver.GetSlot(i));
  return slots;
}
template <int N>
std::vector<int> NextSlots(MKeywordResolver<N>& resolver) {
  std::vector<int> next;
  for (int i = 0; i < N; ++i) next.push_back(resolver.GetNextSlot(i));
  return next;
}
// The keywords met on the walk from the bucket of text, in order.
template <int N>
std::vector<std::string> Walk(MKeywordResolver<N>& resolver, const char* const* names, const char* text) {
  std::vector<std::string> walk;
  for (int s = resolver.GetBucket(text); s != N; s = resolver.GetNextSlot(s)) walk.push_back(names[resolver.GetSlot(s)]);
  return walk;
}

const char* const kCheckBox[3] = {"off", "on", "grayed"};

TEST(KeywordResolver, ThreeCheckBoxKeywordsShareAChain) {
  MKeywordResolver<3> resolver(kCheckBox);
  EXPECT_EQ(resolver.GetHashLength(), 1);
  EXPECT_EQ(Slots(resolver), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(NextSlots(resolver), (std::vector<int>{3, 3, 0}));
  EXPECT_EQ(resolver.Get("ON"), 1);
  EXPECT_EQ(Walk(resolver, kCheckBox, "ON"), (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(resolver.Get("Grayed"), 2);
  EXPECT_EQ(resolver.Get(Units(u"oFf")), 0);
  EXPECT_EQ(resolver.Get("x"), -1);
  EXPECT_EQ(Walk(resolver, kCheckBox, "x"), (std::vector<std::string>{"grayed"}));
  EXPECT_EQ(resolver.Get("offx"), -1);
  EXPECT_EQ(resolver.Get("of"), -1);
  EXPECT_EQ(resolver.Get(""), -1);
}

TEST(KeywordResolver, HashLengthSearchTakesTheFirstLengthWithinTheChainLimit) {
  const char* const keywords[3] = {"Linear", "Squared", "Logarithmic"};
  MKeywordResolver<3> resolver(keywords);
  EXPECT_EQ(resolver.GetHashLength(), 2);
  EXPECT_EQ(Slots(resolver), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(NextSlots(resolver), (std::vector<int>{3, 3, 1}));
  EXPECT_EQ(MKeywordHash("Li", 2, 2), 107u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(resolver.Get(keywords[i]), i);
}

TEST(KeywordResolver, LongerHashMustBeatTheRecordedScoreByItsLength) {
  const char* const keywords[6] = {"Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto"};
  MKeywordResolver<6> resolver(keywords);
  EXPECT_EQ(resolver.GetHashLength(), 1);
  EXPECT_EQ(resolver.GetLongestChain(), 3);
  EXPECT_EQ(Slots(resolver), (std::vector<int>{1, 3, 5, 2, 0, 4}));
  EXPECT_EQ(NextSlots(resolver), (std::vector<int>{6, 5, 6, 0, 3, 6}));
  EXPECT_EQ(Walk(resolver, keywords, "automatic"), (std::vector<std::string>{"Manual", "Automatic fast", "Automatic"}));
  EXPECT_EQ(resolver.Get("automatic"), 1);
  EXPECT_EQ(resolver.Get("LINEAR 2"), 4);
}

TEST(KeywordResolver, EmptyKeywords) {
  const char* const withEmpty[3] = {"a", "", "b"};
  MKeywordResolver<3> some(withEmpty);
  EXPECT_EQ(MKeywordHash("", 0, 5), 1u);
  EXPECT_EQ(some.Get(""), 1);  // bucket 1 holds the empty keyword here
  const char* const allEmpty[2] = {"", ""};
  MKeywordResolver<2> none(allEmpty);
  EXPECT_EQ(none.GetHashLength(), 1);
  EXPECT_EQ(none.GetLongestChain(), 2);
  EXPECT_EQ(none.Get(""), 0);  // the home slot holds the lowest index
  EXPECT_EQ(none.Get("a"), -1);
}

TEST(KeywordResolver, CharactersAboveLatin1HashByTheirLowByte) {
  // U+016F hashes like "o" (0x6F), so it lands on the chain of "off" and "on" but does not
  // compare equal to either.
  MKeywordResolver<3> resolver(kCheckBox);
  EXPECT_EQ(resolver.GetBucket(Units(u"\u016Fn")), resolver.GetBucket("on"));
  EXPECT_EQ(resolver.Get(Units(u"\u016Fn")), -1);
  // The comparison ignores diacritics but the hash does not: U+00F3 enters as 0xF3 and
  // sends "\u00F3n" to bucket 1, whose walk meets only "grayed".
  EXPECT_EQ(resolver.GetBucket(Units(u"\u00F3n")), 1);
  EXPECT_EQ(resolver.Get(Units(u"\u00F3n")), -1);
  // Where the walk does pass the keyword, the comparison accepts the accented text: here
  // "a", "on" and "\u00F3N" all fall into bucket 0.
  const char* const pair[2] = {"a", "on"};
  MKeywordResolver<2> both(pair);
  EXPECT_EQ(both.GetBucket(Units(u"\u00F3N")), 0);
  EXPECT_EQ(both.Get(Units(u"\u00F3N")), 1);
}

TEST(KeywordResolver, FirstLookupsFromManyThreadsBuildOnce) {
  static const char* const names[8] = {"normal", "bold", "italic", "small", "large1", "large2", "large3", "large4"};
  for (int round = 0; round < 20; ++round) {
    MKeywordResolver<8> resolver(names);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 8; ++i)
          if (resolver.Get(names[(i + t) % 8]) != (i + t) % 8) ++failures;
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
  }
}

// ---- The keyword arrays ------------------------------------------------------------------

struct KeywordArray {
  const char* name;
  const char* const* names;
  int count;
  int hashLength;
  int longestChain;
  int (*parse)(const MStringT<60>&);
  int fallback;  // what parse gives for an empty or unknown text
};

#define KEYWORD_ROW(Type, hash, chain)                                                                   \
  {                                                                                                      \
    #Type, MKeywords::Type::Names, MKeywords::Type::KeywordCount, hash, chain, &MKeywords::Type::ParseString, \
        MKeywords::Type::Fallback                                                                        \
  }
#define LOCALE_ROW(Type, hash, chain) \
  { #Type, MLocale::Type::Names, MLocale::Type::KeywordCount, hash, chain, &MLocale::Type::ParseString, MLocale::Type::Fallback }

const KeywordArray kArrays[] = {
    KEYWORD_ROW(MEnvelopeSmoothingType, 1, 2),
    KEYWORD_ROW(MLFOEnvelopeMode, 1, 2),
    KEYWORD_ROW(MModulationProcessorDomain, 1, 1),
    KEYWORD_ROW(MOscillatorMode, 1, 2),
    KEYWORD_ROW(MCheckBoxState, 1, 2),
    KEYWORD_ROW(MColorizationBrightnessAlgorithm, 1, 2),
    KEYWORD_ROW(MCustomTextLayout, 1, 2),
    KEYWORD_ROW(MDynamicBandEqMode, 1, 2),
    KEYWORD_ROW(MDynamicBandEqShape, 2, 2),
    KEYWORD_ROW(MHorizontalObjectLayout, 1, 2),
    KEYWORD_ROW(MLFORandomMode, 1, 2),
    KEYWORD_ROW(MOscillator::MHarmonicDetectionMode, 1, 2),
    KEYWORD_ROW(MPitchDetectionMode, 2, 2),
    KEYWORD_ROW(MVelocityOffBy, 1, 2),
    KEYWORD_ROW(MVerticalObjectLayout, 2, 2),
    KEYWORD_ROW(MCaptionType, 1, 2),
    KEYWORD_ROW(MControlInversionAlgorithm, 1, 2),
    KEYWORD_ROW(MLFOFollowerMode, 3, 2),
    KEYWORD_ROW(MLFOTransientMode, 1, 2),
    KEYWORD_ROW(MSpectralAnalyzerChannelMode, 1, 2),
    KEYWORD_ROW(MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode, 1, 3),
    KEYWORD_ROW(MSeedcloudProcessor::MPitchRandomMode, 1, 2),
    KEYWORD_ROW(MLFOEnvelopeAction, 7, 2),
    KEYWORD_ROW(MThread::Priority, 1, 2),
    KEYWORD_ROW(MADSRTempoSync, 3, 4),
    KEYWORD_ROW(MCrossoverGeneralizedType, 1, 3),
    KEYWORD_ROW(MDynamicsProcessorFollower::MAttackReleaseProcessor::Mode, 6, 2),
    KEYWORD_ROW(MGradientType, 13, 3),
    KEYWORD_ROW(MStdFont, 6, 2),
    {"MLayoutCorner::Target", MKeywords::MLayoutCorner::TargetNames, 8, 2, 4, nullptr, 0},
    KEYWORD_ROW(MSignalWindowType, 2, 2),
    KEYWORD_ROW(MAudioPlugin::MMultiParameter::MValueModeExpression::MTextConvertor, 3, 2),
    KEYWORD_ROW(MFilterType, 5, 2),
    KEYWORD_ROW(MMultiParameterValueMode, 14, 2),
    KEYWORD_ROW(MHighPassType, 5, 3),
    KEYWORD_ROW(MLowPassType, 5, 3),
    KEYWORD_ROW(MChannelMode, 5, 3),
    KEYWORD_ROW(MEnvelopeItemType, 8, 2),
    KEYWORD_ROW(MAudioPluginMB::MCrossoverType, 1, 3),
    KEYWORD_ROW(MDynamicEqProcessorFilters::FilterType, 6, 3),
    KEYWORD_ROW(MMultiParameterPanelType, 9, 3),
    KEYWORD_ROW(MMultiParameterEditorMode, 12, 4),
    LOCALE_ROW(Language, 9, 4),
    LOCALE_ROW(Country, 10, 4),
};

template <int N>
void CheckBuild(const KeywordArray& array) {
  MKeywordResolver<N> resolver(array.names);
  EXPECT_EQ(resolver.GetHashLength(), array.hashLength) << array.name;
  EXPECT_EQ(resolver.GetLongestChain(), array.longestChain) << array.name;
  std::vector<bool> seen(N, false);
  for (int s = 0; s < N; ++s) {
    int k = resolver.GetSlot(s);
    ASSERT_TRUE(k >= 0 && k < N && !seen[k]) << array.name;
    seen[k] = true;
  }
  for (int i = 0; i < N; ++i) EXPECT_EQ(resolver.Get(array.names[i]), i) << array.name << " " << array.names[i];
}

void CheckBuildOfCount(const KeywordArray& array) {
  switch (array.count) {
    case 2: return CheckBuild<2>(array);
    case 3: return CheckBuild<3>(array);
    case 4: return CheckBuild<4>(array);
    case 6: return CheckBuild<6>(array);
    case 7: return CheckBuild<7>(array);
    case 8: return CheckBuild<8>(array);
    case 9: return CheckBuild<9>(array);
    case 10: return CheckBuild<10>(array);
    case 12: return CheckBuild<12>(array);
    case 13: return CheckBuild<13>(array);
    case 14: return CheckBuild<14>(array);
    case 15: return CheckBuild<15>(array);
    case 19: return CheckBuild<19>(array);
    case 33: return CheckBuild<33>(array);
    case 142: return CheckBuild<142>(array);
    case 241: return CheckBuild<241>(array);
  }
  ADD_FAILURE() << array.name << " has an unexpected count " << array.count;
}

TEST(KeywordTables, EveryArrayBuildsWithItsHashLengthAndChain) {
  EXPECT_EQ(std::size(kArrays), 44u);
  for (const KeywordArray& array : kArrays) CheckBuildOfCount(array);
}

// The text of a keyword in lower case, upper case and alternating case.
std::vector<MStringT<60>> Cases(const char* keyword) {
  std::vector<MStringT<60>> cases;
  for (int mode = 0; mode < 3; ++mode) {
    std::string text = keyword;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool upper = mode == 1 || (mode == 2 && i % 2 == 0);
      text[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    MStringT<60> units;
    units.SetText8(text.data(), static_cast<int>(text.size()));
    cases.push_back(units);
  }
  return cases;
}

TEST(KeywordTables, ParseStringReadsEveryKeywordInAnyCase) {
  for (const KeywordArray& array : kArrays) {
    if (!array.parse) continue;
    for (int i = 0; i < array.count; ++i)
      for (const MStringT<60>& text : Cases(array.names[i]))
        EXPECT_EQ(array.parse(text), i) << array.name << " " << Utf8(text);
    EXPECT_EQ(array.parse(""), array.fallback) << array.name;
    EXPECT_EQ(array.parse("no such keyword"), array.fallback) << array.name;
  }
}

TEST(KeywordTables, SharedKeywordsResolveWithinTheirOwnArray) {
  EXPECT_EQ(MKeywords::MFilterType::ParseString("PEAK"), 0);
  EXPECT_EQ(MKeywords::MFilterType::ParseString("notch"), 9);
  EXPECT_EQ(MKeywords::MDynamicEqProcessorFilters::FilterType::ParseString("notch"), 11);
  EXPECT_EQ(MKeywords::MCustomTextLayout::ParseString("right"), 2);
  EXPECT_EQ(MKeywords::MSpectralAnalyzerChannelMode::ParseString("right"), 1);
  EXPECT_EQ(MKeywords::MHighPassType::ParseString("off"), 0);
  EXPECT_EQ(MKeywords::MModulationProcessorDomain::ParseString("linear frequency"), 1);
  EXPECT_EQ(MKeywords::MAudioPlugin::MMultiParameter::MValueModeExpression::MTextConvertor::ParseString("NoteAndCents"), 9);
  EXPECT_STREQ(MKeywords::MAudioPlugin::MMultiParameter::MValueModeExpression::MTextConvertor::Names[0], "");
}

TEST(KeywordTables, TextOfAValueOutOfRangeIsTheFirstKeyword) {
  EXPECT_STREQ(MKeywords::MCheckBoxState::GetText(2), "grayed");
  EXPECT_STREQ(MKeywords::MCheckBoxState::GetText(3), "off");
  EXPECT_STREQ(MKeywords::MCheckBoxState::GetText(-1), "off");
  EXPECT_STREQ(MKeywords::MMultiParameterEditorMode::GetText(32), "Order big");
  EXPECT_STREQ(MKeywords::MMultiParameterEditorMode::GetText(1000000), "Normal");
}

TEST(KeywordTables, LanguagesAndCountriesAreNamedAsListed) {
  struct Case {
    int (*parse)(const MStringT<60>&);
    const char* text;
    int value;
  };
  const Case cases[] = {
      {&MLocale::Language::ParseString, "english", 31},   {&MLocale::Language::ParseString, "ENGLISH", 31},
      {&MLocale::Language::ParseString, "English", 31},   {&MLocale::Language::ParseString, "Deutsch", 31},
      {&MLocale::Language::ParseString, "de", 31},        {&MLocale::Language::ParseString, "", 31},
      {&MLocale::Language::ParseString, "German", 42},    {&MLocale::Language::ParseString, "C", 1},
      {&MLocale::Language::ParseString, "c", 1},          {&MLocale::Language::ParseString, "Default", 0},
      {&MLocale::Language::ParseString, "Nynorsk", 141},  {&MLocale::Country::ParseString, "Default", 0},
      {&MLocale::Country::ParseString, "unitedstates", 225}, {&MLocale::Country::ParseString, "USA", 0},
      {&MLocale::Country::ParseString, "", 0},            {&MLocale::Country::ParseString, "USVirginIslands", 234},
      {&MLocale::Country::ParseString, "MetropolitanFrance", 75}, {&MLocale::Country::ParseString, "IvoryCoast", 53},
      {&MLocale::Country::ParseString, "VIETNAM", 232},   {&MLocale::Country::ParseString, "France ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.value) << c.text;
  // The texts a value shows are the keywords exactly as written, inner capitals included.
  EXPECT_STREQ(MLocale::Country::Names[232], "VietNam");
  EXPECT_STREQ(MLocale::Country::Names[234], "USVirginIslands");
  EXPECT_STREQ(MLocale::Country::Names[75], "MetropolitanFrance");
  EXPECT_STREQ(MLocale::Country::Names[27], "BosniaAndHerzegowina");
  EXPECT_STREQ(MLocale::Country::Names[240], "Zimbabwe");
  EXPECT_STREQ(MLocale::Language::Names[94], "RhaetoRomance");
  EXPECT_STREQ(MLocale::Language::Names[141], "Nynorsk");
}

TEST(KeywordTables, DefinitionReadersTakeTheirOwnFallback) {
  using Priority = MKeywords::MThread::Priority;
  using Horizontal = MKeywords::MHorizontalObjectLayout;
  using Vertical = MKeywords::MVerticalObjectLayout;
  // ParseString keeps 0 for these three; the definition readers' helper gives the middle
  // value or the normal priority, over the same resolver.
  EXPECT_EQ(Priority::ParseString("Lowest2"), 0);
  EXPECT_EQ(MParseKeywordOr<Priority::Names>("Lowest2", MKeywords::kDefinitionPriorityFallback), 3);
  EXPECT_EQ(MParseKeywordOr<Priority::Names>("Lowest", MKeywords::kDefinitionPriorityFallback), 1);
  EXPECT_EQ(MParseKeywordOr<Priority::Names>("", MKeywords::kDefinitionPriorityFallback), 3);
  EXPECT_EQ(MParseKeywordOr<Priority::Names>("idle", MKeywords::kDefinitionPriorityFallback), 0);
  EXPECT_EQ(Horizontal::ParseString("middle"), 0);
  EXPECT_EQ(MParseKeywordOr<Horizontal::Names>("middle", MKeywords::kDefinitionObjectLayoutFallback), 1);
  EXPECT_EQ(MParseKeywordOr<Horizontal::Names>("RIGHT", MKeywords::kDefinitionObjectLayoutFallback), 2);
  EXPECT_EQ(MParseKeywordOr<Vertical::Names>("", MKeywords::kDefinitionObjectLayoutFallback), 1);
  EXPECT_EQ(MParseKeywordOr<Vertical::Names>("top", MKeywords::kDefinitionObjectLayoutFallback), 0);
}

TEST(KeywordTables, CornerTargetsKeepTheCornersInOneChain) {
  using MKeywords::MLayoutCorner::TargetNames;
  MKeywordResolver<8> resolver(TargetNames);
  EXPECT_EQ(Walk(resolver, TargetNames, "corner1"),
            (std::vector<std::string>{"corner0", "corner3", "corner2", "corner1"}));
  EXPECT_EQ(MKeywords::MLayoutCorner::ResolveTarget("Corner3"), 3);
  EXPECT_EQ(MKeywords::MLayoutCorner::ResolveTarget("BOTTOM"), 7);
  try {
    MKeywords::MLayoutCorner::ResolveTarget("middle");
    ADD_FAILURE() << "an unknown target must throw";
  } catch (const MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Invalid target for corner layout.");
    EXPECT_EQ(e.m_Code, 0);
    EXPECT_TRUE(e.m_Caption.IsEmpty());
  }
}

}  // namespace
