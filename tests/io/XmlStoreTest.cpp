// The store protocol: one Store function saves and loads, defaults write nothing, child
// stores carry the direction, and the list and array helpers.
#include <gtest/gtest.h>

#include <string>

#include "io/MXmlStore.h"
#include "IoTestSupport.h"
#include "kernel/MArray.h"
#include "kernel/MList.h"

namespace {
// A band point: its own Store, saving only what differs from the defaults.
struct Point {
  double m_Frequency = 1000;
  int m_Order = 0;
  void Store(MXmlStore& store) {
    if (store.IsSaving()) {
      // A frequency within 1e-10 of 1000 counts as the default and is left out, so it loads back
      // as exactly 1000.
      if (std::fabs(m_Frequency - 1000) >= 1e-10) store.m_Item->SetAttribute("f", MVariant(m_Frequency));
      if (m_Order) store.m_Item->SetAttribute("o", MVariant(int32_t(m_Order)));
      return;
    }
    // HasAttribute remembers the attribute it found and the GetAttribute without arguments returns
    // that one, so no other lookup on this item may come between the two. A missing attribute
    // resets the field, because the point may hold older data.
    m_Frequency = store.m_Item->HasAttribute("f") ? store.m_Item->GetAttribute().GetDouble() : 1000;
    m_Order = store.m_Item->HasAttribute("o") ? store.m_Item->GetAttribute().GetInt32() : 0;
  }
};

struct Controller {
  MStringT<60> m_Name;
  bool IsDefined() const { return !m_Name.IsEmpty(); }
  void SetUndefined() { m_Name.Release(); }
  void Store(MXmlStore& store) {
    // An empty name would be written too. Leaving out undefined elements is up to the caller, as
    // StoreArrayIfDefined does through IsDefined.
    if (store.IsSaving()) store.m_Item->SetAttribute("n", MVariant(m_Name));
    else m_Name = store.m_Item->GetAttribute("n", "");
  }
};

class Gain : public MStorable {
 public:
  // The identifier becomes the attribute name. The test below reads it back as "gain", which works
  // because lookups ignore case.
  Gain() { m_Identifier = MStringAndHashT<24>("Gain"); }
  MStringT<60> GetString() const override {
    MStringT<60> t;
    t.InitializeInt(m_Value, 10, 0, MChar(' '));
    return t;
  }
  void ParseString(const MStringT<60>& text) override { m_Value = text.GetInt32(10, nullptr); }
  // Tells whether the value moved: from 7 it returns true, from 3 false.
  bool SetDefault() override {
    bool changed = m_Value != 3;
    m_Value = 3;
    return changed;
  }
  // Has to agree with SetDefault: a value skipped on saving as default is restored through
  // SetDefault on loading.
  bool IsDefault() const override { return m_Value == 3; }
  int m_Value = 3;
};
}  // namespace

TEST(XmlStore, OneStoreFunctionSavesAndLoads) {
  Gain gain;
  MXmlStoreSave save("settings");
  gain.Store(save);
  EXPECT_EQ(save.GetRoot().GetAttributeCount(), 0);  // defaults write nothing
  gain.m_Value = 7;
  gain.Store(save);
  EXPECT_EQ(Ascii(save.GetRoot().GetAttribute("gain", "")), "7");

  Gain loaded;
  // 0 is neither the default nor the saved value, so the 7 below can only come from the store.
  loaded.m_Value = 0;
  // Flags without kSave make the same Store call read instead of write.
  MXmlStore load(0, &save.GetRoot());
  loaded.Store(load);
  EXPECT_EQ(loaded.m_Value, 7);
  MXmlItem empty("settings");
  MXmlStore loadEmpty(0, &empty);
  loaded.Store(loadEmpty);  // a missing key sets the default back
  EXPECT_EQ(loaded.m_Value, 3);
}

TEST(XmlStore, NewParameterIdentifiers) {
  MXmlItem item("p");
  MXmlStore save(MXmlStore::kSave, &item);
  save.StoreNewParameterIDs();
  ASSERT_TRUE(item.HasAttribute("#"));
  EXPECT_EQ(item.GetAttribute().GetType(), MVariant::kInt8);
  EXPECT_EQ(item.GetAttribute().GetInt32(), 1);

  MXmlStore load(MXmlStore::kNewParameterIDs | 4, &item);
  // Clears the flag by hand, so that only the "#" attribute can bring it back.
  load.m_Flags = 4;
  load.StoreNewParameterIDs();
  EXPECT_EQ(load.m_Flags, MXmlStore::kNewParameterIDs | 4);  // other bits stay
  MXmlItem old("p");
  // This item has no "#", so loading must also take away a flag that was already set.
  MXmlStore loadOld(MXmlStore::kNewParameterIDs, &old);
  loadOld.StoreNewParameterIDs();
  EXPECT_EQ(loadOld.m_Flags, 0);
  // 7 has the bits 1, 2 and 4 set; the child drops the 4 and is left with 3.
  MXmlStore child(MXmlStore(7, &old), &item);
  EXPECT_EQ(child.m_Flags, 3);  // child stores keep the two low bits
}

TEST(XmlStore, ListsRoundTripAppendAndConstantCounts) {
  MList<Point, 0> points;
  for (int i = 0; i < 3; ++i) {
    Point* p = new Point();
    // Orders 1 to 3 tell the bands apart; the frequency stays at its default and is not written.
    p->m_Order = i + 1;
    points.Add(p);
  }
  MXmlItem item("eq");
  MXmlStore save(MXmlStore::kSave, &item);
  save.StoreList(points, "band", 0);
  EXPECT_EQ(item.GetSubItemCount(), 3);

  MList<Point, 0> loaded;
  MXmlStore load(0, &item);
  load.StoreList(loaded, "band", 1);
  ASSERT_EQ(loaded.GetCount(), 3);
  EXPECT_EQ(loaded[2]->m_Order, 3);
  // With 0 as last argument the three bands are added behind the three already loaded, 3 + 3 = 6.
  load.StoreList(loaded, "band", 0);
  EXPECT_EQ(loaded.GetCount(), 6);

  new MXmlItem("other", &item);
  // The item holds three old bands and "other" at this point. Saving replaces them all, so three
  // children are left and not seven.
  EXPECT_EQ(save.StoreListConstantCount(points, "band"), 3);
  EXPECT_EQ(item.GetSubItemCount(), 3);  // every other child went
  EXPECT_EQ(item.GetExistingSubItem("other"), nullptr);

  MXmlItem two("eq");
  // A band without attributes still runs Point::Store, which resets the first element's order from
  // 5 to 0.
  new MXmlItem("band", &two);
  (new MXmlItem("band", &two))->SetAttribute("o", MVariant(int32_t(9)));
  MList<Point, 0> five;
  // 5 is neither a default nor a stored value, so reset, loaded and untouched elements can be told
  // apart.
  for (int i = 0; i < 5; ++i) five.Add(new Point{5, 5});
  MXmlStore loadTwo(0, &two);
  EXPECT_EQ(loadTwo.StoreListConstantCount(five, "band"), 2);
  EXPECT_EQ(five[0]->m_Order, 0);
  EXPECT_EQ(five[1]->m_Order, 9);
  EXPECT_EQ(five[2]->m_Order, 5);  // without a child the element keeps its state
}

TEST(XmlStore, ArraysWriteOnlyWhatDiffersAndReadTheirTexts) {
  MArray<char, 16, 0> flags;
  for (char& f : flags) f = 1;
  MXmlItem item("a");
  MXmlStore save(MXmlStore::kSave, &item);
  save.StoreArrayOfTypes(flags, "Enabled", 1, char(1));
  EXPECT_EQ(item.GetAttributeCount(), 0);
  // Names are the prefix plus index plus first number: index 2 with first number 1 gives
  // "Enabled3".
  flags[2] = 0;
  save.StoreArrayOfTypes(flags, "Enabled", 1, char(1));
  ASSERT_EQ(item.GetAttributeCount(), 1);
  EXPECT_EQ(Ascii(item.GetFirstAttribute()->m_Name.GetString()), "Enabled3");
  EXPECT_EQ(item.GetFirstAttribute()->m_Value.GetType(), MVariant::kInt8);

  struct Case {
    const char* text;
    char expected;
  } cases[] = {{"0", 0}, {"x", 1}, {"", 0}};
  // The array is shared by all cases, so "x" has to turn the 0 of the first case into 1, and the
  // empty text has to turn it back.
  for (const Case& c : cases) {
    MXmlItem stored("a");
    stored.SetAttribute("Enabled3", MVariant(c.text));
    MXmlStore load(0, &stored);
    load.StoreArrayOfTypes(flags, "Enabled", 1, char(1));
    EXPECT_EQ(flags[2], c.expected) << c.text;
    EXPECT_EQ(flags[0], 1);  // missing: the default
  }

  // Doubles without a default: all written, missing ones read as 0; the child form wins.
  MArray<double, 4, 0> bands;
  bands[0] = 0.1;
  bands[1] = 2.5;
  bands[2] = 0;
  bands[3] = -1;
  MXmlItem doubles("d");
  MXmlStore saveDoubles(MXmlStore::kSave, &doubles);
  saveDoubles.StoreArrayOfTypes(bands, "Band", 1);
  EXPECT_EQ(doubles.GetAttributeCount(), 4);
  // Band4 now has neither attribute nor child, while Band2 gets a child beside its attribute 2.5.
  // The child's "7,5" is read with the comma as decimal separator.
  doubles.DeleteAttribute("Band4");
  (new MXmlItem("Band2", &doubles))->SetAttribute("value", MVariant("7,5"));
  MArray<double, 4, 0> back;
  MXmlStore loadDoubles(0, &doubles);
  loadDoubles.StoreArrayOfTypes(back, "Band", 1);
  EXPECT_DOUBLE_EQ(back[0], 0.1);
  EXPECT_DOUBLE_EQ(back[1], 7.5);
  EXPECT_DOUBLE_EQ(back[3], 0);
  // The attribute Band3 is still there, but the child takes precedence, and without a "value" it
  // throws instead of falling back.
  new MXmlItem("Band3", &doubles);
  ExpectThrows([&] { loadDoubles.StoreArrayOfTypes(back, "Band", 1); }, "Could not find required attribute (value).", 0);

  MArray<int, 32, 0> counts;
  for (int& c : counts) c = 4;
  counts[1] = -12;
  MXmlItem ints("i");
  MXmlStore saveInts(MXmlStore::kSave, &ints);
  // Only the first three elements take part, and 4 is the default, so the -12 at index 1 is the
  // one value written.
  saveInts.StoreArrayOfTypesWithCount(counts, 3, "N", 0, 4);
  ASSERT_EQ(ints.GetAttributeCount(), 1);
  EXPECT_EQ(ints.GetFirstAttribute()->m_Value.GetType(), MVariant::kInt32);
  // Overwrites the element so that -12 has to come from the item.
  counts[1] = 0;
  MXmlStore loadInts(0, &ints);
  loadInts.StoreArrayOfTypesWithCount(counts, 3, "N", 0, 4);
  EXPECT_EQ(counts[1], -12);
}

TEST(XmlStore, UndefinedElementsWriteNothingAndLoadUndefined) {
  MList<Controller, 0> controllers;
  for (const char* name : {"cutoff", "", "drive"}) {
    Controller* c = new Controller();
    c->m_Name = name;
    controllers.Add(c);
  }
  MXmlItem item("c");
  MXmlStore save(MXmlStore::kSave | MXmlStore::kNewParameterIDs, &item);
  save.StoreArrayIfDefined(controllers, "Controller", 0);
  EXPECT_EQ(item.GetSubItemCount(), 2);
  // Elements keep their own index as number: "drive" is Controller2 although only two children
  // exist. Closing the gap would load it into the wrong element.
  EXPECT_NE(item.GetExistingSubItem("Controller2"), nullptr);

  // A leftover name shows that loading actively undefines an element whose child is missing.
  controllers[1]->m_Name = "stale";
  MXmlStore load(0, &item);
  load.StoreArrayIfDefined(controllers, "Controller", 0);
  EXPECT_EQ(Ascii(controllers[0]->m_Name), "cutoff");
  EXPECT_FALSE(controllers[1]->IsDefined());
  EXPECT_EQ(Ascii(controllers[2]->m_Name), "drive");
}
