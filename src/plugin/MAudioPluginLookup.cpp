// Lookup of registry entries by identifier: the exact map, and the chain of rewrites that
// carries identifiers of older states to their current form before the substring and the
// word-similarity matches. Every rewrite works on positions held inside the text, so an
// identifier of any length or shape is safe to ask for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/MBuffer.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringList.h"
#include "kernel/MStringSearch.h"
#include "plugin/MAudioPluginBase.h"

namespace {

// The identifier index's hash over 8-bit text. The index compares texts exactly (strcmp), so
// the hash has only to spread them over its slots: eight bytes a step, each mixed in by one
// multiplication, with a last mix for the low bits the slot position takes. A product's
// registry hashes thousands of identifiers of 40 and more characters when its map is made;
// one step a character (the text classes' case-folding hash) cost most of that build.
int32_t HashOf8Bit(const char* text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const size_t length = std::strlen(text);
  uint64_t h = length * kMultiplier;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  if (i < length) {
    uint64_t word = 0;
    std::memcpy(&word, text + i, length - i);
    h = (h ^ word) * kMultiplier;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return static_cast<int32_t>(h);
}

// Whether id starts with prefix, exact case. A shorter id counts when it equals that many
// characters of prefix.
bool StartsWithOrIsCutOf(const MStringT<60>& id, const MStringT<60>& prefix) {
  const int count = id.GetLength() < prefix.GetLength() ? id.GetLength() : prefix.GetLength();
  for (int i = 0; i < count; ++i)
    if (id[i] != prefix[i]) return false;
  return true;
}

bool StartsWithExactly(const MStringT<60>& id, const MStringT<60>& prefix) {
  return id.GetLength() >= prefix.GetLength() && StartsWithOrIsCutOf(id, prefix);
}

// Replaces the first count characters (at most the whole text) by with.
void ReplaceFront(MStringT<60>& id, int count, const MStringT<60>& with) {
  id.Replace(0, count < id.GetLength() ? count : id.GetLength(), with);
}

bool IsExactly(const MStringT<60>& text, const char* literal) {
  return MStringT<60>::CompareStringsCS(text, 0, MStringT<60>(literal), 0, 2147483647) == 0 &&
         text.GetLength() == static_cast<int>(std::strlen(literal));
}

// "Value", "MaxValue" and "Range" of a modulator became its first parameter's.
MStringT<60> FirstParameterName(const MStringT<60>& rest) {
  if (IsExactly(rest, "Value") || IsExactly(rest, "MaxValue") || IsExactly(rest, "Range")) {
    MStringT<60> name("Parameter 1 ");
    name << rest;
    return name;
  }
  return rest;
}

bool IsControlOrSpace(MChar c) { return c < 33; }
bool IsUpperCase(MChar c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(MChar c) { return c >= '0' && c <= '9'; }

// "Gain Low (Band)" -> "Gain Band Low": each parenthesised text moves in front of the
// capitalised word it follows.
void MoveParenthesesForward(MStringT<60>& id) {
  for (;;) {
    const int open = id.SearchCST(MStringT<60>("("), 0);
    if (open < 0) return;
    const int close = id.SearchCST(MStringT<60>(")"), open + 1);
    if (close < 0) return;
    int insertAt = 0;
    if (open >= 2) {
      for (int t = open - 1; t >= 1; --t) {
        if (IsControlOrSpace(id[t - 1]) && IsUpperCase(id[t])) {
          insertAt = t;
          break;
        }
      }
    }
    MStringT<60> inner = id.GetSubString(open + 1, close - open - 1);
    inner << " ";
    // The character before "(" goes too; at the very front there is none.
    const int from = open > 0 ? open - 1 : 0;
    id.Delete(from, close - from + 1);
    id.Insert(insertAt < id.GetLength() ? insertAt : id.GetLength(), inner);
  }
}

// "LFO 3 - Value" and "Modulators - LFO 3 - Value" -> "Modulators - Mod 3 - Parameter 1 Value".
void RewriteLFO(MStringT<60>& id) {
  ReplaceFront(id, id.GetLength() > 0 && id[0] == 'L' ? 4 : 17, MStringT<60>());
  const int number = id.GetInt32(10, nullptr);
  // The number and the " - " after it.
  ReplaceFront(id, number <= 9 ? 4 : 5, MStringT<60>());
  const MStringT<60> rest = FirstParameterName(id);
  id = MStringT<60>::Format("Modulators - Mod {0} - {1}").arg(static_cast<long long>(number)).arg(rest);
}

// "MultiParameter 2 - Value" -> "MultiParameters - Param 2 - Value"; "MultiParameter 2" ->
// "Param 2"; inside a text only the word changes.
void RewriteMultiParameter(MStringT<60>& id) {
  const int at = id.SearchT(MStringT<60>("MultiParameter "), 0);
  if (at < 0) return;
  const int after = id.GetLength() - at - 15;
  id.Replace(at, 15, MStringT<60>("Param "));
  if (at == 0 && after >= 4) id.Insert(0, MStringT<60>("MultiParameters - "));
}

// "MultiParameters - Param 2 - Value" -> "MultiParameters - Param 2 - Parameter 1 Value".
void RewriteMultiParameterValue(MStringT<60>& id) {
  const MStringT<60> marker("MultiParameters - Param ");
  const int at = id.SearchCST(marker, 0);
  if (at < 0) return;
  int t = at + marker.GetLength();
  while (t < id.GetLength() && IsDigit(id[t])) ++t;
  t += 3;
  if (t > id.GetLength()) return;
  const MStringT<60> rest = id.GetSubString(t, id.GetLength() - t);
  const MStringT<60> renamed = FirstParameterName(rest);
  if (renamed.GetLength() == rest.GetLength()) return;
  id.Delete(t, id.GetLength() - t);
  id << renamed;
}

// Splits an identifier into the words the similarity match compares.
void IdentifierWords(MStringT<60> id, MStringList& words) {
  id.ReplaceAll(MChar('('), MChar(' '));
  id.ReplaceAll(MChar(')'), MChar(' '));
  id.ExtractWords(words, 1);
}

}  // namespace

void MAudioPluginBase::BuildParameterIDHashMap() {
  const int count = m_Automatons.GetCount();
  if (count == 0) return;
  // A forwarding entry's identifier is put together here, in one buffer for all of them.
  std::string joined;
  auto hashOf = [&](int i) {
    const MAutomaton& automaton = *m_Automatons[i];
    if (automaton.m_Head == 0) return HashOf8Bit(automaton.m_Identifier);
    joined.clear();
    AppendIdentifier(automaton, joined);
    return HashOf8Bit(joined.c_str());
  };
  auto same = [&](int known, int i) {
    std::string text;
    AppendIdentifier(*m_Automatons[i], text);
    return HasIdentifier(*m_Automatons[known], text.c_str());
  };
  m_ParameterIDMap.BuildBy(count, hashOf, same);
}

void MAudioPluginBase::BuildParameterWordLists() {
  m_ParameterWords.Clear(0, 1);
  for (int i = 0; i < m_Automatons.GetCount(); ++i) {
    MStringList words;
    IdentifierWords(GetParameterID(*m_Automatons[i]), words);
    m_ParameterWords.Add(words);
  }
}

int32_t* MAudioPluginBase::SearchParameterIDHashMap(const MStringT<60>& id) {
  if (m_ParameterIDMap.GetCount() == 0) return nullptr;
  auto find = [this](const char* text) {
    if (!text) text = "";
    return m_ParameterIDMap.FindBy(HashOf8Bit(text), [&](int i) { return HasIdentifier(*m_Automatons[i], text); });
  };
  if (const char* constant = id.GetConstantText()) return find(constant);
  // Characters from 256 up are looked for as their base letter, as the identifier store
  // keeps them.
  const MBuffer text = id.CreateASCII(1);
  return find(reinterpret_cast<const char*>(text.m_Data));
}

int MAudioPluginBase::GetParameterByIDIfExists(const MStringT<60>& id) {
  if (id.IsEmpty()) return 0;
  if (m_ParameterIDMap.GetCount() == 0) BuildParameterIDHashMap();
  if (int32_t* found = SearchParameterIDHashMap(id)) return *found;
  MStringT<60> rewritten(id);
  if (GetBCParameterID(rewritten)) {
    if (int32_t* found = SearchParameterIDHashMap(rewritten)) return *found;
  }
  MShowMessageBox(
      MStringT<60>::Format("Parameter doesn't exist! Module '{0}', parameter '{1}'").arg(GetIDUpToRootPlugin()).arg(id));
  MStringT<60> banded("Band 1 ");
  banded << id;
  if (int32_t* found = SearchParameterIDHashMap(banded)) return *found;
  return -1;
}

int MAudioPluginBase::GetParameterByID(MStringT<60> id, MStringT<60>* resolved) {
  int index = GetParameterByIDIfExists(id);
  if (index >= 0) return index;
  {
    MStringT<60> rewritten(id);
    if (GetBCParameterID(rewritten)) {
      index = GetParameterByIDIfExists(rewritten);
      if (index >= 0) return index;
    }
  }
  const MStringT<60> regionSelection("Region selection - ");
  const int region = id.SearchCST(regionSelection, 0);
  if (region >= 0) {
    MStringT<60> legato(id);
    legato.Replace(region, regionSelection.GetLength(), MStringT<60>("Legato - "));
    index = GetParameterByIDIfExists(legato);
    if (index >= 0) return index;
  }

  const MStringT<60> asked(id);
  bool bySimilarity = false;
  auto logged = [&](int found) {
    if (resolved && found >= 0) *resolved = GetParameterID(found);
    MStringT<60>& log = m_SharedProcessing->m_ReplacementLog;
    log << asked << "   >>>>   " << GetParameterID(found);
    if (bySimilarity) log << "   (similarity!)";
    log << "\n";
    return found;
  };

  id.ReplaceAllT(MStringT<60>("Equalizer band"), MStringT<60>("EQ"), 0);
  const MStringT<60> velocityMax(" - Velocity max");
  if (id.GetLength() >= velocityMax.GetLength() &&
      MStringT<60>::CompareStrings(id, id.GetLength() - velocityMax.GetLength(), velocityMax, 0, velocityMax.GetLength()) == 0) {
    id.Delete(id.GetLength() - 12, 12);
    id << "Enable";
  }
  MoveParenthesesForward(id);
  if (StartsWithOrIsCutOf(id, MStringT<60>("MIDI controllers - Controller ")))
    ReplaceFront(id, 30, MStringT<60>("MIDI controllers - "));
  if (StartsWithOrIsCutOf(id, MStringT<60>("MIDI note controllers - Note controller ")))
    ReplaceFront(id, 40, MStringT<60>("MIDI note controllers - "));
  index = GetParameterByIDIfExists(id);
  if (index >= 0) return logged(index);

  RewriteMultiParameter(id);
  if (StartsWithOrIsCutOf(id, MStringT<60>("LFO ")) || StartsWithOrIsCutOf(id, MStringT<60>("Modulators - LFO ")))
    RewriteLFO(id);
  if (int32_t* found = SearchParameterIDHashMap(id)) return logged(*found);
  RewriteMultiParameterValue(id);
  if (int32_t* found = SearchParameterIDHashMap(id)) return logged(*found);
  {
    MStringT<60> banded("Band 1 - ");
    banded << id;
    if (int32_t* found = SearchParameterIDHashMap(banded)) return logged(*found);
  }
  const MStringT<60> bandPrefix("Band 1 - ");
  if (StartsWithExactly(id, bandPrefix)) {
    if (int32_t* found = SearchParameterIDHashMap(id.GetSubString(bandPrefix.GetLength(), id.GetLength())))
      return logged(*found);
  }

  {
    MStringSearch search;
    search.Initialize(id, 0);
    for (int i = 0; i < m_Automatons.GetCount(); ++i)
      if (search.Search(GetParameterID(*m_Automatons[i]), 0) >= 0) return logged(i);
  }

  MStringList words;
  IdentifierWords(id, words);
  if (m_ParameterWords.GetCount() != m_Automatons.GetCount()) BuildParameterWordLists();
  int best = 0;
  int bestScore = 0;
  for (int i = 0; i < m_ParameterWords.GetCount(); ++i) {
    const int score = words.GetSimilarity_Words(m_ParameterWords[i]);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  bySimilarity = true;
  return logged(best);
}

int MAudioPluginBase::FindParameterByLegacyID(const MStringT<60>& id, MStringT<60>* current) {
  if (id.IsEmpty()) return -1;
  if (m_ParameterIDMap.GetCount() == 0) BuildParameterIDHashMap();
  if (int32_t* found = SearchParameterIDHashMap(id)) return *found;
  // id may be *current itself: the log takes a copy first.
  const MStringT<60> asked(id);
  auto replaced = [&](int found) {
    const MStringT<60> now = GetParameterID(found);
    MStringT<60>& log = m_SharedProcessing->m_ReplacementLog;
    log << asked << "   >>>>   " << now << "\n";
    if (current) *current = now;
    return found;
  };
  auto search = [&](const MStringT<60>& candidate) -> int {
    int32_t* found = SearchParameterIDHashMap(candidate);
    return found ? *found : -1;
  };
  int index;
  MStringT<60> rewritten(id);
  if (GetBCParameterID(rewritten) && (index = search(rewritten)) >= 0) return replaced(index);
  {
    MStringT<60> banded("Band 1 ");
    banded << id;
    if ((index = search(banded)) >= 0) return replaced(index);
  }
  MStringT<60> work(id);
  const MStringT<60> regionSelection("Region selection - ");
  const int region = work.SearchCST(regionSelection, 0);
  if (region >= 0) {
    MStringT<60> legato(work);
    legato.Replace(region, regionSelection.GetLength(), MStringT<60>("Legato - "));
    if ((index = search(legato)) >= 0) return replaced(index);
  }
  work.ReplaceAllT(MStringT<60>("Equalizer band"), MStringT<60>("EQ"), 0);
  const MStringT<60> velocityMax(" - Velocity max");
  if (work.GetLength() >= velocityMax.GetLength() &&
      MStringT<60>::CompareStrings(work, work.GetLength() - velocityMax.GetLength(), velocityMax, 0, velocityMax.GetLength()) == 0) {
    work.Delete(work.GetLength() - 12, 12);
    work << "Enable";
  }
  MoveParenthesesForward(work);
  if (StartsWithOrIsCutOf(work, MStringT<60>("MIDI controllers - Controller ")))
    ReplaceFront(work, 30, MStringT<60>("MIDI controllers - "));
  if (StartsWithOrIsCutOf(work, MStringT<60>("MIDI note controllers - Note controller ")))
    ReplaceFront(work, 40, MStringT<60>("MIDI note controllers - "));
  if ((index = search(work)) >= 0) return replaced(index);
  RewriteMultiParameter(work);
  if (StartsWithOrIsCutOf(work, MStringT<60>("LFO ")) || StartsWithOrIsCutOf(work, MStringT<60>("Modulators - LFO ")))
    RewriteLFO(work);
  if ((index = search(work)) >= 0) return replaced(index);
  RewriteMultiParameterValue(work);
  if ((index = search(work)) >= 0) return replaced(index);
  {
    MStringT<60> banded("Band 1 - ");
    banded << work;
    if ((index = search(banded)) >= 0) return replaced(index);
  }
  const MStringT<60> bandPrefix("Band 1 - ");
  if (StartsWithExactly(work, bandPrefix) &&
      (index = search(work.GetSubString(bandPrefix.GetLength(), work.GetLength()))) >= 0)
    return replaced(index);
  return -1;
}
