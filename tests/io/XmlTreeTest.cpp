// The XML tree: lookups with their caches, copies and merges, comparison, sorting,
// iteration and deep trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "IoTestSupport.h"
#include "kernel/MRand.h"

namespace {
// Lists the names of the direct children in their stored order, so tests can check order and
// duplicates at once.
std::vector<std::string> Names(MXmlItem& parent) {
  std::vector<std::string> names;
  for (MXmlItem* c = parent.GetFirstSubItem(); c; c = c->m_Next) names.push_back(Ascii(c->m_Name));
  return names;
}
}  // namespace

TEST(XmlTree, SubItemsAreFoundIgnoringCaseAndCreatedOnce) {
  MXmlItem root("root");
  // Looking up a missing name here creates the child, while GetExistingSubItem below returns null
  // and leaves the tree as it was.
  MXmlItem* a = root.GetSubItem("a");
  EXPECT_EQ(root.GetSubItem("a"), a);
  EXPECT_EQ(root.GetSubItem("A"), a);
  EXPECT_EQ(root.GetSubItemCount(), 1);
  EXPECT_EQ(a->m_Parent, &root);
  EXPECT_EQ(root.GetExistingSubItem("b"), nullptr);
  ExpectThrows([&] { root.GetExistingSubItemOrException("b"); }, "Could not find required subitem (b).", 0);
  EXPECT_FALSE(root.HasSubItem("b"));
  // The failed HasSubItem just before has emptied the cache, so the call throws rather than return
  // the child of an earlier lookup.
  ExpectThrows([&] { root.GetSubItem(); },
               "There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.", 0);
  EXPECT_TRUE(root.HasSubItem("A"));
  EXPECT_EQ(root.GetSubItem(), a);
  // If the cache kept its pointer, the next GetSubItem without a name would return a deleted item.
  root.DeleteSubItems("a");  // deleting the cached child empties the cache
  ExpectThrows([&] { root.GetSubItem(); },
               "There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.", 0);
}

TEST(XmlTree, AttributesReplaceByNameAndKeepTheFirstName) {
  MXmlItem item("a");
  item.SetAttribute("Gain", MVariant(int32_t(1)));
  item.SetAttribute("gain", MVariant(int32_t(2)));
  ASSERT_EQ(item.GetAttributeCount(), 1);
  EXPECT_EQ(Ascii(item.GetFirstAttribute()->m_Name.GetString()), "Gain");
  EXPECT_EQ(item.GetFirstAttribute()->m_Value.GetInt32(), 2);
  // The form with a fallback returns text, so the integer 2 comes back as "2".
  EXPECT_EQ(Ascii(item.GetAttribute("GAIN", "x")), "2");
  EXPECT_EQ(Ascii(item.GetAttribute("Mode", "x")), "x");
  ExpectThrows([&] { item.GetExistingAttribute("Mode"); }, "Could not find required attribute (Mode).", 0);

  const char* cacheMessage = "There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.";
  EXPECT_FALSE(item.HasAttribute("Mode"));
  ExpectThrows([&] { item.GetAttribute(); }, cacheMessage, 0);
  EXPECT_TRUE(item.HasAttribute("gain"));
  EXPECT_EQ(item.GetAttribute().GetInt32(), 2);
  // Removes the very attribute that HasAttribute cached under another spelling, and the cache has
  // to go with it.
  item.DeleteAttribute("Gain");
  ExpectThrows([&] { item.GetAttribute(); }, cacheMessage, 0);
}

TEST(XmlTree, ChildWithAttributeValueIsFoundOrMade) {
  MXmlItem root("root");
  MXmlItem* p1 = root.GetSubItem("p", "id", MVariant(int32_t(1)));
  // The name "p" alone would match the first child; the differing id makes a second one.
  MXmlItem* p2 = root.GetSubItem("p", "id", MVariant(int32_t(2)));
  EXPECT_NE(p1, p2);
  EXPECT_EQ(root.GetSubItem("p", "id", MVariant("1")), p1);  // numbers compare with their texts
  EXPECT_EQ(root.GetExistingSubItem("p", "id", MVariant(int32_t(3))), nullptr);
  p2->m_Value = MVariant(int32_t(7));
  // This lookup compares the item's own value, not an attribute, and again matches the number 7
  // with its text.
  EXPECT_EQ(root.GetExistingSubItemWithValue("p", "7"), p2);
}

TEST(XmlTree, ClearKeepsTheNameAndMarksGo) {
  MXmlItem root("root");
  root.SetAttribute("x", MVariant(1.5));
  root.GetSubItem("c");
  root.m_Value = MVariant("text");
  root.m_Marks = MXmlItem::kMarkPreset | MXmlItem::kMarkRandomize;
  // Clear resets the item in place, so it remains usable under its old name.
  root.Clear();
  EXPECT_EQ(Ascii(root.m_Name), "root");
  EXPECT_EQ(root.GetAttributeCount(), 0);
  EXPECT_EQ(root.GetSubItemCount(), 0);
  EXPECT_TRUE(root.m_Value.IsEmpty());
  EXPECT_EQ(root.m_Marks, 0);
}

TEST(XmlTree, CopiesAreDeepAndMergeAppendsChildren) {
  MXmlItem source("s");
  source.SetAttribute("a", MVariant(int32_t(1)));
  source.GetSubItem("X")->GetSubItem("Y")->SetAttribute("q", MVariant("v"));
  MXmlItem target("t");
  // The target already has an X, which shows that children are appended and not merged by name:
  // the result has two.
  target.GetSubItem("X");
  target.SetAttribute("a", MVariant(int32_t(5)));
  target.SetAttribute("b", MVariant(int32_t(6)));
  // Attributes do merge by name: "a" goes from 5 to 1, and "b", which the source lacks, stays.
  target += source;
  EXPECT_EQ(Names(target), (std::vector<std::string>{"X", "X"}));
  EXPECT_EQ(Ascii(target.GetAttribute("a", "")), "1");
  EXPECT_EQ(target.GetAttributeCount(), 2);

  MXmlItem copy("c");
  copy = source;
  EXPECT_EQ(copy.CompareTheEntireXML(source), 0);
  // The change is made two levels down, so a copy that shared any of that branch would still
  // compare equal.
  source.GetSubItem("X")->GetSubItem("Y")->SetAttribute("q", MVariant("w"));
  EXPECT_NE(copy.CompareTheEntireXML(source), 0);

  // Assigning a descendant to its ancestor copies it before the old contents go.
  MXmlItem* x = copy.GetSubItem("X");
  // x belongs to the old contents of copy, so it must not be used after this assignment.
  copy = *x;
  EXPECT_EQ(Ascii(copy.m_Name), "X");
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"Y"}));
}

TEST(XmlTree, ComparisonIgnoresAttributeOrderButNotChildOrder) {
  // Builds the tree on the heap; the caller has to release it with Delete.
  auto make = [](bool swapAttributes, bool swapChildren) {
    MXmlItem* root = new MXmlItem("r");
    if (swapAttributes) {
      root->SetAttribute("b", MVariant(int32_t(2)));
      root->SetAttribute("a", MVariant(int32_t(1)));
    } else {
      root->SetAttribute("a", MVariant(int32_t(1)));
      root->SetAttribute("b", MVariant(int32_t(2)));
    }
    // The constructor links a new item behind its parent's existing children, so the order of
    // these two lines is the child order.
    new MXmlItem(swapChildren ? "d" : "c", root);
    new MXmlItem(swapChildren ? "c" : "d", root);
    return root;
  };
  MXmlItem* base = make(false, false);
  MXmlItem* attributesSwapped = make(true, false);
  MXmlItem* childrenSwapped = make(false, true);
  EXPECT_EQ(base->CompareTheEntireXML(*attributesSwapped), 0);
  EXPECT_NE(base->CompareTheEntireXML(*childrenSwapped), 0);
  // Same names but 3 instead of 1: ignoring the order must not mean ignoring the values.
  attributesSwapped->SetAttribute("a", MVariant(int32_t(3)));
  EXPECT_NE(base->CompareTheEntireXML(*attributesSwapped), 0);
  base->Delete();
  attributesSwapped->Delete();
  childrenSwapped->Delete();
}

TEST(XmlTree, SortByAttributeIsStableAndIgnoresCase) {
  MXmlItem root("r");
  const char* keys[] = {"b", "A", "a", nullptr};
  const char* names[] = {"first", "second", "third", "missing"};
  for (int i = 0; i < 4; ++i) {
    MXmlItem* c = new MXmlItem(names[i], &root);
    if (keys[i]) c->SetAttribute("k", MVariant(keys[i]));
  }
  // The child without the key comes first. "A" and "a" are equal when case is ignored, so second
  // stays before third, and "b" ends up last.
  root.SortByAttribute("k");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"missing", "second", "third", "first"}));
}

TEST(XmlTree, IteratorsWalkNamesPrefixesAndTheWholeTree) {
  MXmlItem root("root");
  MXmlItem* a = new MXmlItem("A", &root);
  new MXmlItem("A1", a);
  new MXmlItem("resourceX", &root);
  new MXmlItem("B", &root);
  new MXmlItem("a", &root);

  std::vector<std::string> seen;
  // Each it++ moves on and tells whether there is an item, so m_Current may be read only after the
  // first step. Parents come before their children: A1 is seen before resourceX.
  for (MXmlItem::IteratorRecursive it(root); it++;) seen.push_back(Ascii(it.m_Current->m_Name));
  EXPECT_EQ(seen, (std::vector<std::string>{"root", "A", "A1", "resourceX", "B", "a"}));

  seen.clear();
  for (MXmlItem::IteratorName it(root, "a"); it++;) seen.push_back(Ascii(it.m_Current->m_Name));
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "a"}));

  seen.clear();
  for (MXmlItem::IteratorPrefix it(root, "RESOURCE"); it++;) seen.push_back(Ascii(it.m_Current->m_Name));
  EXPECT_EQ(seen, (std::vector<std::string>{"resourceX"}));

  // A subtree walk ends at the subtree.
  seen.clear();
  // The start item itself is visited first. A has later siblings under root, and the walk must not
  // run on into them.
  for (MXmlItem::IteratorRecursive it(*a); it++;) seen.push_back(Ascii(it.m_Current->m_Name));
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "A1"}));
  EXPECT_EQ(root.GetSubItemCountRecursive("a1"), 1);
  EXPECT_TRUE(root.HasSubItemRecursive("A1"));
  // The recursive search fills the same cache as HasSubItem, so the item returned here can be a
  // grandchild: A1 lies below A.
  EXPECT_EQ(Ascii(root.GetSubItem()->m_Name), "A1");
}

TEST(XmlTree, ValueBlocksFillAsAsked) {
  MXmlItem item("v");
  const unsigned char bytes[4] = {1, 2, 3, 4};
  item.SetValue(bytes, 4, 1);
  unsigned char block[8];
  // The 0xEE filling shows which bytes a call wrote and which it left alone.
  std::fill_n(block, 8, 0xEE);
  // Only 4 of the 8 bytes asked for are stored. The last argument decides what happens then: 0
  // throws, 1 leaves the rest of the block untouched, 2 fills it with zeros.
  ExpectThrows([&] { item.GetValue(block, 8, 1, 0); }, "Value doesn't have correct format.", 0);
  std::fill_n(block, 8, 0xEE);
  EXPECT_EQ(item.GetValue(block, 8, 1, 2), 4);
  // The explicit length of 8 is needed, as a plain literal would end at the first zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), std::string("\1\2\3\4\0\0\0\0", 8));
  std::fill_n(block, 8, 0xEE);
  EXPECT_EQ(item.GetValue(block, 8, 1, 1), 4);
  EXPECT_EQ(block[4], 0xEE);

  MXmlItem empty("e");
  std::fill_n(block, 8, 0xEE);
  // An empty value is no format error even with 0: nothing is copied, the result is 0 and the
  // block keeps its bytes.
  EXPECT_EQ(empty.GetValue(block, 8, 1, 0), 0);
  EXPECT_EQ(block[0], 0xEE);

  MMemoryStream out;
  item.GetValue(out, 1);
  EXPECT_EQ(BytesOf(out), std::string("\1\2\3\4", 4));
  // The stream is back at its start, so a caller can read the bytes without seeking.
  EXPECT_EQ(out.GetPosition(), 0);
}

TEST(XmlTree, RandomMergeConsumesMatchedChildren) {
  // A fixed seed makes the 50 rounds the same on every run.
  MRandT<MRandBase, unsigned int>::Global.Seed(12345);
  for (int round = 0; round < 50; ++round) {
    MXmlItem mine("r"), other("r");
    for (const char* name : {"a", "b", "b", "c"}) new MXmlItem(name, &mine);
    for (const char* name : {"a", "b", "x"}) (new MXmlItem(name, &other))->SetAttribute("o", MVariant(int32_t(1)));
    other.SetAttribute("top", MVariant(int32_t(9)));
    // Both trees change: children of other that find a partner by name are taken out of it, so
    // only x is left whatever the random choices are.
    mine.RandomMerge(other, 1);
    EXPECT_EQ(Names(other), (std::vector<std::string>{"x"}));
    // The outcome varies with the random choices, so only its bounds are checked: from 4 children,
    // at most one fewer or two more.
    EXPECT_GE(mine.GetSubItemCount(), 3);
    EXPECT_LE(mine.GetSubItemCount(), 6);
  }
}

TEST(XmlTree, DeepTreesAreDeletedWithoutRecursion) {
  MXmlItem* root = new MXmlItem("root");
  MXmlItem* item = root;
  // Each new item becomes the parent of the next, which gives a single chain a million levels
  // deep.
  for (int i = 0; i < 1000000; ++i) item = new MXmlItem("d", item);
  root->Delete();  // would overflow the stack if deletion recursed
  SUCCEED();
}

// Heap texts (names and values beyond the inline room) and byte buffers in attributes and
// item values are freed with the tree (the sanitizer build reports a leak otherwise), and
// a tree read again after its predecessor went takes the same slots in the same order.
TEST(XmlTree, DeletedTreesFreeTheirHeapPartsAndReadAgainIntoTheSameSlots) {
  const unsigned char bytes[40] = {1, 2, 3};
  MXmlItem tree("root");
  MXmlItem* parent = &tree;
  // Three levels of three children, with only the last child of each level carrying the next one:
  // nine items below the root.
  for (int depth = 0; depth < 3; ++depth) {
    for (int i = 0; i < 3; ++i) {
      MXmlItem* child = new MXmlItem("child", parent);
      child->SetAttribute("n", MVariant(int32_t(i)));
      child->SetAttribute(MStringAndHashT<24>(Copied("AnAttributeNameLongerThanTheInlineRoom")),
                          MVariant(Copied("and a value longer than the inline room as well")));
      child->SetAttribute("b", MVariant(bytes, sizeof bytes));
      // The middle child holds a byte buffer and the others long texts, so both kinds of heap
      // value occur on every level.
      child->m_Value = i == 1 ? MVariant(bytes, 7) : MVariant(Copied("an item value past the inline room"));
    }
    parent = parent->GetLastSubItem();
  }
  tree.SetAttribute("top", MVariant(2.5));
  MMemoryStream stored;
  tree.SaveMBX(stored, 0);

  // Collects the addresses of all items and their attributes in walking order, so comparing two
  // lists checks both the slots and their order.
  auto slots = [](MXmlItem& root) {
    std::vector<const void*> list;
    MXmlItem::IteratorRecursive it(root);
    while (it++) {
      list.push_back(it.m_Current);
      for (MAttribute* a = it.m_Current->GetFirstAttribute(); a; a = a->m_Next) list.push_back(a);
    }
    return list;
  };
  MXmlItem loaded;
  // Saving has moved the stream position, and loading reads from the current one, so each load
  // needs its own rewind.
  stored.Seek(0, MStream::kSeekFromBeginning);
  loaded.LoadMBX(stored);
  EXPECT_EQ(loaded.CompareTheEntireXML(tree), 0);
  // These addresses are only compared later, never followed, as the second load replaces the items
  // behind them.
  const std::vector<const void*> first = slots(loaded);
  stored.Seek(0, MStream::kSeekFromBeginning);
  loaded.LoadMBX(stored);
  // Would fail if the second load added to the first tree instead of replacing it.
  EXPECT_EQ(loaded.CompareTheEntireXML(tree), 0);
  EXPECT_EQ(slots(loaded), first);

  MXmlItem* copy = new MXmlItem(tree);
  // The copy has its own heap parts: deleting it must leave the original intact, which is still
  // used below.
  copy->Delete();
  tree.DeleteAllSubItems();
  EXPECT_EQ(tree.GetSubItemCount(), 0);
  // Removing the children leaves the item's own attributes alone, here "top".
  EXPECT_EQ(tree.GetAttributeCount(), 1);
}

TEST(XmlTree, MapFindsItemsByNameIgnoringCase) {
  MXmlItemMap map;
  EXPECT_EQ(map.Get("Preset"), nullptr);
  MXmlItem item("p");
  // The key is the name passed to Add, not the item's own name "p". Get returns the same pointer
  // that was added, or null for an unknown name.
  map.Add("preset", &item);
  EXPECT_EQ(map.Get("Preset"), &item);
  EXPECT_EQ(map.Get("other"), nullptr);
}
