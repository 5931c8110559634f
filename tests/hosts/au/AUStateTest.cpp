// The Audio Unit state dictionary and the string road under it: what a save holds, what a
// restore reads and refuses, and the object layer's ownership rules the adapter relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AUProbe.h"
#include "io/MStream.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"

namespace {

using namespace autest;

int QuietAlert(const char*, const char*, int) { return 0; }

// Alerts are answered by QuietAlert with 0 for the length of each test, so a restore that
// complains cannot stop the run. The hook that stood before is kept and put back, because the
// setting outlives the fixture.
class AUState : public ::testing::Test {
 protected:
  void SetUp() override { m_PreviousAlert = PlatformSetAlertHook(&QuietAlert); }
  void TearDown() override {
    // Runs what the test left in the global queue while QuietAlert is still installed. With the
    // two steps swapped, an alert raised by a queued event would go to the previous hook.
    MEventProcessor::Global.ExecuteEvents();
    PlatformSetAlertHook(m_PreviousAlert);
  }
  PlatformAlertHook m_PreviousAlert = nullptr;
};

// Gives the caller a reference to release, or null when the bytes are not valid UTF-8. The string
// tests below rely on that null.
CFStringRef Str(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

// The result is borrowed: it stays valid while the dictionary holds the value and must not be
// released. The temporary key may go at once because keys are compared by text, not by address. A
// missing key gives null.
const void* Value(CFDictionaryRef dictionary, const char* key) {
  CFStringRef name = Str(key);
  const void* value = CFDictionaryGetValue(dictionary, name);
  CFRelease(name);
  return value;
}

// Expects the key to be present and to hold a number. A failed conversion is reported under the
// key's name and the test goes on.
SInt32 Number(CFDictionaryRef dictionary, const char* key) {
  SInt32 value = 0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Value(dictionary, key)), kCFNumberSInt32Type, &value)) << key;
  return value;
}

// The caller owns the dictionary and releases it. The cast away from const lets tests edit the
// saved state in place, so it depends on SaveState handing out a dictionary that was made mutable.
CFMutableDictionaryRef Save(Unit& unit) {
  CFPropertyListRef plist = nullptr;
  EXPECT_EQ(unit->SaveState(&plist), 0);
  return static_cast<CFMutableDictionaryRef>(const_cast<void*>(plist));
}

void Remove(CFMutableDictionaryRef dictionary, const char* key) {
  CFStringRef name = Str(key);
  CFDictionaryRemoveValue(dictionary, name);
  CFRelease(name);
}

// Takes over the caller's reference to value: the dictionary retains it, then the release here
// leaves the dictionary as its holder. Pass a freshly created object, not one borrowed through
// Value, and not null.
void Put(CFMutableDictionaryRef dictionary, const char* key, CFTypeRef value) {
  CFStringRef name = Str(key);
  CFDictionarySetValue(dictionary, name, value);
  CFRelease(name);
  CFRelease(value);
}

TEST_F(AUState, SavedDictionaryHoldsExactlySixKeys) {
  Unit unit;
  CFMutableDictionaryRef state = Save(unit);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(CFDictionaryGetCount(state), 6);
  // CFDictionaryGetKeysAndValues writes as many keys as the dictionary has, without knowing the
  // vector's size. The ASSERT on the count of 6 must therefore stay ahead of it.
  std::vector<const void*> keys(6);
  CFDictionaryGetKeysAndValues(state, keys.data(), nullptr);
  std::set<std::string> names;
  // The order of the keys is unspecified, so they are gathered in a set before comparing. The keys
  // themselves are borrowed and need no release.
  for (const void* key : keys) names.insert(Text(static_cast<CFStringRef>(key)));
  EXPECT_EQ(names, (std::set<std::string>{"version", "type", "subtype", "manufacturer", "name", "data"}));
  EXPECT_EQ(Number(state, "version"), 66048);
  EXPECT_EQ(Number(state, "manufacturer"), static_cast<SInt32>(FourCC('F', 'd', 's', 'k')));
  EXPECT_EQ(Number(state, "type"), static_cast<SInt32>(FourCC('a', 'u', 'm', 'f')));
  EXPECT_EQ(Number(state, "subtype"), static_cast<SInt32>(FourCC('G', 'l', 'a', 'V')));
  EXPECT_EQ(Text(static_cast<CFStringRef>(Value(state, "name"))), "Default");
  EXPECT_EQ(CFGetTypeID(Value(state, "data")), CFDataGetTypeID());
  EXPECT_GT(CFDataGetLength(static_cast<CFDataRef>(Value(state, "data"))), 0);
  EXPECT_EQ(CFGetRetainCount(state), 1) << "the caller owns the one reference";
  CFRelease(state);
}

TEST_F(AUState, SaveThenRestoreIntoAFreshUnitReproducesSettingsAndName) {
  const char* name = "Drum Bus \xE2\x82\xAC \xE5\xA4\xA7";  // a euro sign and a CJK character
  CFMutableDictionaryRef state;
  {
    // The source unit is destroyed at the end of this block, before its state is loaded, so the
    // dictionary has to stand on its own.
    Unit unit;
    unit.probe->m_Level.SetParameterEdited(0.8);
    unit.probe->m_Switch.SetParameterEdited(1);
    // The name is set by way of a restore: save, replace "name", load again. Level 0.8 and the
    // switch were edited before this save, so they travel in "data" and come through the restore
    // unchanged.
    CFMutableDictionaryRef named = Save(unit);
    Put(named, "name", Str(name));
    ASSERT_EQ(unit->RestoreState(named), 0);
    CFRelease(named);
    // Length counts UTF-16 units, not bytes: "Drum Bus " is 9, the euro sign 1, the space 1 and
    // the CJK character 1, which makes 12, while the UTF-8 text takes 16 bytes.
    EXPECT_EQ(unit->GetPresetName().GetLength(), 12);
    state = Save(unit);
  }
  EXPECT_EQ(Text(static_cast<CFStringRef>(Value(state, "name"))), name);
  Unit fresh;
  // Shows that the fresh unit starts at 0.5, so the 0.8 found afterwards must come from the state.
  ASSERT_DOUBLE_EQ(fresh.probe->m_Level.GetParameterEdited(), 0.5);
  // The property's data is the dictionary reference itself, hence the address of the variable and
  // the size of a pointer. The test still owns its reference after the call and releases it at the
  // end.
  ASSERT_EQ(fresh->DispatchSetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof(state)), 0);
  EXPECT_DOUBLE_EQ(fresh.probe->m_Level.GetParameterEdited(), 0.8);
  EXPECT_EQ(fresh.probe->m_Switch.GetParameterEdited(), 1);
  EXPECT_EQ(Utf8(fresh->GetPresetName()), name);
  CFRelease(state);
}

TEST_F(AUState, RestoreReadsOnlyNameAndData) {
  Unit source;
  source.probe->m_Level.SetParameterEdited(0.3);
  CFMutableDictionaryRef state = Save(source);

  // No name: success with an empty name.
  Remove(state, "name");
  Unit unnamed;
  EXPECT_EQ(unnamed->RestoreState(state), 0);
  EXPECT_TRUE(unnamed->GetPresetName().IsEmpty());
  EXPECT_DOUBLE_EQ(unnamed.probe->m_Level.GetParameterEdited(), 0.3);

  // Another unit's identity still loads.
  const SInt32 other = static_cast<SInt32>(FourCC('a', 'u', 'f', 'x'));
  // One foreign number replaces all four identity entries, the version among them. If the restore
  // compared any of them with its own, the load would fail or the level would stay at 0.5 instead
  // of 0.3.
  Put(state, "type", CFNumberCreate(nullptr, kCFNumberSInt32Type, &other));
  Put(state, "subtype", CFNumberCreate(nullptr, kCFNumberSInt32Type, &other));
  Put(state, "manufacturer", CFNumberCreate(nullptr, kCFNumberSInt32Type, &other));
  Put(state, "version", CFNumberCreate(nullptr, kCFNumberSInt32Type, &other));
  Unit foreign;
  EXPECT_EQ(foreign->RestoreState(state), 0);
  EXPECT_DOUBLE_EQ(foreign.probe->m_Level.GetParameterEdited(), 0.3);
  CFRelease(state);
}

TEST_F(AUState, RestoreRefusals) {
  Unit source;
  source.probe->m_Level.SetParameterEdited(0.3);
  CFMutableDictionaryRef state = Save(source);
  Put(state, "name", Str("Refused"));

  struct Case {
    const char* what;
    // The object is created with the table and handed over to Put in the loop, which releases it.
    // Each row can therefore be used once.
    CFTypeRef data;  // null: no "data" at all
  } cases[] = {
      {"no data", nullptr},
      {"data of another type", Str("not a data block")},
      {"bytes that hold no settings", CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("garbage!"), 8)},
      {"an empty data block", CFDataCreate(nullptr, nullptr, 0)},
  };
  for (const Case& c : cases) {
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    Put(copy, "name", Str("Refused"));
    if (c.data) Put(copy, "data", c.data);
    Unit unit;
    EXPECT_EQ(unit->RestoreState(copy), kAudioUnitErr_InvalidPropertyValue) << c.what;
    EXPECT_DOUBLE_EQ(unit.probe->m_Level.GetParameterEdited(), 0.5) << c.what << ": the plug-in is untouched";
    // The name is taken over before the data is judged, so a refused restore still changes it
    // while the parameters keep their values.
    EXPECT_EQ(Utf8(unit->GetPresetName()), "Refused") << c.what;
    CFRelease(copy);
  }
  Unit unit;
  EXPECT_EQ(unit->RestoreState(nullptr), kAudioUnitErr_InvalidPropertyValue);
  CFStringRef notADictionary = Str("state");
  EXPECT_EQ(unit->RestoreState(notADictionary), kAudioUnitErr_InvalidPropertyValue);
  CFRelease(notADictionary);
  CFRelease(state);
}

TEST_F(AUState, FailuresAnswerAnErrorAndLeaveNoHalfDictionary) {
  Unit unit;
  CFMutableDictionaryRef good = Save(unit);
  // Memory running out at each step of the filling in turn: the dictionary itself, the
  // number and string values and their keys, the data block.
  for (long creations = 0; creations < 13; ++creations) {
    // The loop variable is the number of creations still allowed, so 0 refuses the first object
    // and 12 must still fail. That fits thirteen objects: one dictionary plus a key and a value
    // for each of six entries. If a save comes to create fewer, the last passes succeed and the
    // bound has to follow.
    const long objects = CFLiveObjectCount();
    // A non-null junk value, so the null expected below proves that a failed save clears the
    // output rather than leaving it alone.
    CFPropertyListRef plist = reinterpret_cast<CFPropertyListRef>(0x1);
    CFFailCreationsAfter(creations);
    const OSStatus result = unit->SaveState(&plist);
    // -1 lifts the limit. It comes before the checks so that nothing else in the process runs into
    // it.
    CFFailCreationsAfter(-1);
    EXPECT_EQ(result, kAudioUnitErr_InvalidPropertyValue) << creations;
    EXPECT_EQ(plist, nullptr) << creations;
    EXPECT_EQ(CFLiveObjectCount(), objects) << creations << ": the half-filled dictionary is released";
  }
  EXPECT_EQ(unit->SaveState(nullptr), kAudioUnitErr_InvalidPropertyValue);
  // A restore that fails on the way is a failure, not a success.
  unit.probe->m_Level.SetParameterEdited(0.9);
  // One object may be created and the next is refused, so the restore breaks off partway. The
  // level must stay at 0.9.
  CFFailCreationsAfter(1);
  EXPECT_EQ(unit->RestoreState(good), kAudioUnitErr_InvalidPropertyValue);
  CFFailCreationsAfter(-1);
  EXPECT_DOUBLE_EQ(unit.probe->m_Level.GetParameterEdited(), 0.9);
  // The same dictionary loads once the limit is lifted, so the refusal above came from the lack of
  // memory and not from its contents. It was saved before any edit, hence 0.5.
  EXPECT_EQ(unit->RestoreState(good), 0);
  EXPECT_DOUBLE_EQ(unit.probe->m_Level.GetParameterEdited(), 0.5);
  CFRelease(good);
}

// ---- Strings and objects --------------------------------------------------------------------------

TEST_F(AUState, StringsKeepEveryCharacter) {
  struct Case {
    const char* utf8;
    // UTF-16 code units. In the last row the first character takes four bytes but two units, and "
    // keys" adds five, which gives 7.
    int units;
  } cases[] = {
      {"Default", 7},
      {"Gr\xC3\xBC\xC3\x9F" "e", 5},                       // two-byte characters
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 3},          // three bytes per unit
      {"\xE5\xA4\xA7\xE9\x9F\xB3", 2},                      // CJK
      {"\xF0\x9F\x8E\xB9 keys", 7},                         // outside the basic plane: a surrogate pair
  };
  for (const Case& c : cases) {
    CFStringRef string = Str(c.utf8);
    ASSERT_NE(string, nullptr) << c.utf8;
    const MStringT<60> text = CFStringRefToMString(string);
    EXPECT_EQ(text.GetLength(), c.units) << c.utf8;
    CFStringRef back = MStringToCFStringRef(text);
    EXPECT_EQ(Text(back), c.utf8);
    CFRelease(back);
    CFRelease(string);
  }
  EXPECT_TRUE(CFStringRefToMString(nullptr).IsEmpty());
  CFStringRef empty = Str("");
  EXPECT_TRUE(CFStringRefToMString(empty).IsEmpty());
  CFRelease(empty);
  // Not UTF-8: no string is made at all.
  EXPECT_EQ(Str("\xC3"), nullptr);
  EXPECT_EQ(Str("\xED\xA0\x80"), nullptr);  // an encoded surrogate
  EXPECT_EQ(Str("\xC0\xAF"), nullptr);      // overlong
  // A buffer one byte short of the text and its zero is refused, not cut.
  CFStringRef euro = Str("\xE2\x82\xAC");
  // The euro sign is three bytes and the closing zero makes four. The buffer starts uninitialised,
  // so the zero checked below has to be written by the refused call.
  char buffer[3];
  EXPECT_FALSE(CFStringGetCString(euro, buffer, sizeof(buffer), kCFStringEncodingUTF8));
  EXPECT_EQ(buffer[0], 0);
  CFRelease(euro);
}

TEST_F(AUState, DictionariesOwnWhatTheyHold) {
  // Checked again at the very end: every object made in between, including those handed to Put,
  // must be gone by then.
  const long before = CFLiveObjectCount();
  CFMutableDictionaryRef dictionary =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef key = Str("data");
  CFDataRef first = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("ab"), 2);
  CFDictionarySetValue(dictionary, key, first);
  // One reference is the test's and one the dictionary's; the key is retained in the same way.
  EXPECT_EQ(CFGetRetainCount(first), 2);
  EXPECT_EQ(CFGetRetainCount(key), 2);
  // Another key object with the same text replaces the value and releases the old one.
  CFStringRef sameText = Str("data");
  CFDataRef second = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("cde"), 3);
  CFDictionarySetValue(dictionary, sameText, second);
  EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);
  EXPECT_EQ(CFGetRetainCount(first), 1);
  // Looked up with the first key object although the value was set through the other one, as equal
  // text makes them the same key.
  EXPECT_EQ(CFDictionaryGetValue(dictionary, key), second);
  // Drops just the test's own references. The dictionary still holds the second data block until
  // it is released itself.
  CFRelease(first);
  CFRelease(second);
  CFRelease(sameText);
  CFRelease(key);
  // Readers of the wrong type answer empty.
  EXPECT_EQ(CFDataGetLength(reinterpret_cast<CFDataRef>(dictionary)), 0);
  EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(dictionary)), 0);
  MMemoryStream stream;
  // Filled beforehand, so finding it empty shows that a failed read clears the target instead of
  // leaving old text in it.
  MStringT<60> text("kept?");
  CFMutableDictionaryRef wrongTypes =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const SInt32 number = 5;
  // The types are swapped on purpose: a number where a string belongs, and a string where a data
  // block belongs.
  Put(wrongTypes, "name", CFNumberCreate(nullptr, kCFNumberSInt32Type, &number));
  Put(wrongTypes, "data", Str("text"));
  EXPECT_FALSE(GetStrFromDict(wrongTypes, "name", text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(GetDataFromDict(wrongTypes, "data", stream));
  EXPECT_EQ(stream.m_Size, 0);
  CFRelease(wrongTypes);
  CFRelease(dictionary);
  EXPECT_EQ(CFLiveObjectCount(), before);
}

}  // namespace
