// The registry of GUI definition tags: case-blind lookup through hashed, sorted buckets,
// value elements by their "type", the loader's life in the globals, and what the layout and
// control creators build from a definition tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/loader/MControlXmlLoader.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/StringTestSupport.h"

namespace {

// An element creator that only counts: how often it built and how often it was destroyed.
struct CountingCreator : MControlXmlLoader::Creator {
  CountingCreator(const char* tag, int* destroyed = nullptr) : Creator(MStringT<60>(tag)), m_Destroyed(destroyed) {}
  ~CountingCreator() override {
    if (m_Destroyed) ++*m_Destroyed;
  }
  void Create(MControl&, MXmlItem&, char) override { ++m_Created; }
  int* m_Destroyed;
  int m_Created = 0;
};

// A value whose destruction is counted; "fail" in its definition makes LoadDefinition throw
// after the base attributes were read.
struct CountedValue : MValueInt {
  static inline int Destroyed = 0;
  ~CountedValue() override { ++Destroyed; }
  void LoadDefinition(MXmlItem& item) override {
    MValueInt::LoadDefinition(item);
    if (item.HasAttribute("fail")) throw MException("", "bad value definition", 0);
  }
};

struct CountingValueCreator : MControlXmlLoader::ValueCreator {
  CountingValueCreator(const char* tag, int* destroyed) : ValueCreator(MStringT<60>(tag)), m_Destroyed(destroyed) {}
  ~CountingValueCreator() override { ++*m_Destroyed; }
  MValue* Create(MXmlItem&) override { return nullptr; }
  int* m_Destroyed;
};

std::vector<std::string> TagsOf(const MList<MControlXmlLoader::Creator>& bucket) {
  std::vector<std::string> tags;
  for (int i = 0; i < bucket.GetCount(); ++i) tags.push_back(Utf8(bucket[i]->GetTag()));
  return tags;
}

// ---- Lookup -----------------------------------------------------------------------------

TEST(ControlXmlLoader, TagsMatchWithoutRegardToCase) {
  MControlXmlLoader loader;
  const int vocabulary = loader.GetElementCount();
  auto* edit = new CountingCreator("multilineedit");
  loader.AddCreator(edit);
  loader.AddCreator(new CountingCreator("edit"));
  EXPECT_EQ(loader.GetElementCount(), vocabulary + 2);
  for (const char* name : {"multilineedit", "MULTILINEEDIT", "MultiLineEdit"})
    EXPECT_EQ(loader.GetCreator(MXmlItem(MStringT<60>(name))), edit) << name;
  // Unknown and empty names find nothing and report nothing.
  for (const char* name : {"multilineedits", "multiline", "grids", ""}) {
    MXmlItem item{MStringT<60>(name)};
    MControlXmlLoader::Creator* found = edit;
    EXPECT_NO_THROW(found = loader.GetCreator(item)) << name;
    EXPECT_EQ(found, nullptr) << name;
  }
}

TEST(ControlXmlLoader, BucketsAreTheLowBitsOfTheFoldedNameHash) {
  EXPECT_EQ(MStringT<60>("type").GetHash(), 0x3165B05Du);
  EXPECT_EQ(MStringT<60>("grid").GetHash() & 0xFFFFu, 0x7871u);
  for (const char* tag : {"grid", "GRID", "Grid", "menubar", "occupyborder", "repeaterbutton"})
    EXPECT_EQ(MControlXmlLoader::GetElementBucketOf(MStringT<60>(tag)), 17) << tag;
  EXPECT_EQ(MControlXmlLoader::GetValueBucketOf("int"), 2);
  EXPECT_EQ(MControlXmlLoader::GetElementBucketOf(""), 0);
}

// Twelve tags of one element bucket registered in several orders: the bucket ends sorted
// and finds each of them. The first seven insertions scan the short bucket; from the eighth
// on the place is found by binary search, at the front, in the middle or at the end.
TEST(ControlXmlLoader, OneBucketStaysSortedWhateverTheRegistrationOrder) {
  std::vector<std::string> tags;
  // A bucket the vocabulary leaves empty.
  int bucket = 0;
  {
    MControlXmlLoader vocabulary;
    while (vocabulary.GetElementBucket(bucket).GetCount() > 0) ++bucket;
  }
  for (int i = 0; tags.size() < 12; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "tag%03d", i);
    if (MControlXmlLoader::GetElementBucketOf(MStringT<60>(text)) == bucket) tags.push_back(text);
  }
  std::vector<std::string> descending(tags.rbegin(), tags.rend());
  std::vector<std::string> interleaved;
  for (int i : {5, 0, 11, 3, 8, 1, 10, 2, 6, 9, 4, 7}) interleaved.push_back(tags[i]);
  for (const std::vector<std::string>* order : {&descending, &tags, &interleaved}) {
    MControlXmlLoader loader;
    const int vocabulary = loader.GetElementCount();
    for (const std::string& tag : *order) loader.AddCreator(new CountingCreator(tag.c_str()));
    EXPECT_EQ(loader.GetElementCount(), vocabulary + 12);
    EXPECT_EQ(TagsOf(loader.GetElementBucket(bucket)), tags) << (*order)[0];
    for (const std::string& tag : tags) {
      std::string upper = tag;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
      MControlXmlLoader::Creator* found = loader.GetCreator(MXmlItem(MStringT<60>(upper.c_str())));
      ASSERT_NE(found, nullptr) << upper;
      EXPECT_EQ(Utf8(found->GetTag()), tag);
    }
  }
}

// ---- Values -----------------------------------------------------------------------------

TEST(ControlXmlLoader, ValueElementsAreFoundByTheirType) {
  MControlXmlLoader loader;
  const int vocabulary = loader.GetValueCount();
  loader.RegisterValue<MValueInt>("int");
  loader.RegisterValue<MValueInt>("int32");
  loader.RegisterValue<CountedValue>("counted");
  EXPECT_EQ(loader.GetValueCount(), vocabulary + 3);

  MXmlItem item("value");
  item.SetAttribute("min", MVariant(int32_t(-3)));
  item.SetAttribute("max", MVariant(int32_t(7)));
  for (const char* type : {"int", "INT32"}) {
    item.SetAttribute("type", MVariant(type));
    std::unique_ptr<MValue> value(loader.CreateValue(item));
    auto* number = dynamic_cast<MValueInt*>(value.get());
    ASSERT_NE(number, nullptr) << type;
    EXPECT_EQ(number->m_Minimum, -3);
    EXPECT_EQ(number->m_Maximum, 7);
  }

  item.SetAttribute("type", MVariant("int8"));
  EXPECT_EQ(loader.CreateValue(item), nullptr);

  MXmlItem untyped("value");
  untyped.SetAttribute("min", MVariant(int32_t(1)));
  try {
    delete loader.CreateValue(untyped);
    ADD_FAILURE() << "a value element without a type must throw";
  } catch (const MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Could not find required attribute (type).");
  }
}

TEST(ControlXmlLoader, AValueWhoseDefinitionThrowsIsDeleted) {
  MControlXmlLoader loader;
  loader.RegisterValue<CountedValue>("counted");
  MXmlItem item("value");
  item.SetAttribute("type", MVariant("counted"));
  CountedValue::Destroyed = 0;
  delete loader.CreateValue(item);
  EXPECT_EQ(CountedValue::Destroyed, 1);
  item.SetAttribute("fail", MVariant(int32_t(1)));
  EXPECT_THROW(loader.CreateValue(item), MException);
  EXPECT_EQ(CountedValue::Destroyed, 2);
}

// ---- The loader of the globals ----------------------------------------------------------

TEST(ControlXmlLoader, TheGlobalsKeepOneLoaderAndDestroyItWithItsCreators) {
  delete MGlobalsInstance.m_ControlLoader;
  MGlobalsInstance.m_ControlLoader = nullptr;
  MGlobalsInstance.CreateControlXmlLoader();
  MControlXmlLoader* first = MGlobalsInstance.m_ControlLoader;
  ASSERT_NE(first, nullptr);
  MGlobalsInstance.CreateControlXmlLoader();
  EXPECT_EQ(MGlobalsInstance.m_ControlLoader, first);
  EXPECT_EQ(&MControlXmlLoader::Global(), first);

  const int vocabularyElements = first->GetElementCount();
  const int vocabularyValues = first->GetValueCount();
  int elementsDestroyed = 0, valuesDestroyed = 0;
  for (const char* tag : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
    first->AddCreator(new CountingCreator(tag, &elementsDestroyed));
  for (const char* tag : {"x", "y", "z"}) first->AddValueCreator(new CountingValueCreator(tag, &valuesDestroyed));
  const int elements = first->GetElementCount();
  const int values = first->GetValueCount();

  MGlobalsInstance.Destroy();
  EXPECT_EQ(MGlobalsInstance.m_ControlLoader, nullptr);
  EXPECT_EQ(elementsDestroyed, 10);
  EXPECT_EQ(valuesDestroyed, 3);
  EXPECT_EQ(elements, vocabularyElements + 10);
  EXPECT_EQ(values, vocabularyValues + 3);
  MGlobalsInstance.Destroy();  // nothing left to delete twice
  EXPECT_EQ(elementsDestroyed, 10);
}

// ---- Layout and control creators --------------------------------------------------------

// A layout that records which controls it was given and the definitions it read for them;
// a control element with "reject" makes its LoadControlDefinition throw.
struct RecordingLayout : MLayout {
  explicit RecordingLayout(MControl& owner) : MLayout(owner) {}
  void LoadDefinition(MXmlItem& item) override {
    if (item.HasAttribute("space")) m_Space = item.GetAttribute().GetInt32();
  }
  void LoadControlDefinition(MControl& control, MXmlItem& item) override {
    if (item.HasAttribute("reject")) throw MException("", "rejected", 0);
    m_Read.push_back(&control);
  }
  int m_Space = 0;
  std::vector<MControl*> m_Read;
};

// A control named by its element's "name"; "fail" makes its definition throw.
struct NamedControl : MControl {
  NamedControl(MControl& parent, const MStringT<60>& id) : MControl(parent, id) { m_EmptyId = id.IsEmpty(); }
  void LoadDefinition(MXmlItem& item) override {
    m_Name = Utf8(item.GetAttribute("name", ""));
    if (item.HasAttribute("fail")) throw MException("", "bad control", 0);
  }
  std::string m_Name;
  bool m_EmptyId = false;
};

// A control that makes itself its parent's client-layout control while it reads.
struct ClientControl : NamedControl {
  using NamedControl::NamedControl;
  void LoadDefinition(MXmlItem& item) override {
    NamedControl::LoadDefinition(item);
    GetParent()->SetClientLayout(this);
  }
};

class ControlXmlCreators : public ::testing::Test {
 protected:
  void SetUp() override {
    delete MGlobalsInstance.m_ControlLoader;
    MGlobalsInstance.m_ControlLoader = nullptr;
    MControlXmlLoader& loader = MControlXmlLoader::Global();
    loader.RegisterLayout<RecordingLayout>("strip");
    loader.RegisterControl<NamedControl>("item");
    loader.RegisterControl<ClientControl>("client");
  }
  void TearDown() override {
    delete MGlobalsInstance.m_ControlLoader;
    MGlobalsInstance.m_ControlLoader = nullptr;
  }
  static MXmlItem* Add(MXmlItem& parent, const char* tag, const char* name = nullptr) {
    auto* item = new MXmlItem(MStringT<60>(tag), &parent);
    if (name) item->SetAttribute("name", MVariant(name));
    return item;
  }
  static std::string Names(const MLayout& layout) {
    std::string names;
    for (int i = 0; i < layout.GetControlCount(); ++i)
      names += static_cast<NamedControl*>(layout.GetControl(i))->m_Name + " ";
    return names;
  }
  static std::string Children(const MControl& window) {
    std::string names;
    for (int i = 0; i < window.GetChildCount(); ++i) names += static_cast<NamedControl*>(window.GetChild(i))->m_Name + " ";
    return names;
  }
  MControl m_Window;
};

TEST_F(ControlXmlCreators, ControlsInALayoutElementJoinTheParentsLastLayout) {
  MXmlItem root("root");
  MXmlItem* strip = Add(root, "strip");
  strip->SetAttribute("space", MVariant(int32_t(4)));
  Add(*strip, "item", "a");
  Add(*Add(*strip, "unknown"), "item", "lost");  // skipped with its whole subtree
  Add(*strip, "client", "client");
  Add(*Add(*strip, "STRIP"), "item", "b");
  Add(*strip, "item", "c");  // after the nested layout: it joins the nested one
  Add(root, "value", "v");   // no creator
  Add(root, "Item", "d");    // outside any layout element

  MControlXmlLoader::Global().CreateChildren(m_Window, root, 0);

  EXPECT_EQ(Children(m_Window), "a client b c d ");
  for (int i = 0; i < m_Window.GetChildCount(); ++i) EXPECT_TRUE(static_cast<NamedControl*>(m_Window.GetChild(i))->m_EmptyId);
  ASSERT_EQ(m_Window.GetLayouts().GetCount(), 2);
  auto* outer = static_cast<RecordingLayout*>(m_Window.GetLayouts()[0]);
  auto* inner = static_cast<RecordingLayout*>(m_Window.GetLayouts()[1]);
  EXPECT_EQ(outer->m_Space, 4);
  EXPECT_EQ(Names(*outer), "a ");
  EXPECT_EQ(Names(*inner), "b c ");
  EXPECT_EQ(outer->m_Read.size(), 1u);
  EXPECT_EQ(inner->m_Read.size(), 2u);
  MControl* client = m_Window.GetChild(1);
  EXPECT_EQ(m_Window.GetClientLayout(), client);
  EXPECT_EQ(client->m_PlacingLayout, nullptr);
  EXPECT_EQ(m_Window.GetChild(4)->m_PlacingLayout, nullptr);
}

TEST_F(ControlXmlCreators, AControlWhoseDefinitionThrowsLeavesTheTree) {
  for (const char* failure : {"fail", "reject"}) {
    MControl window;
    MXmlItem root("root");
    MXmlItem* strip = Add(root, "strip");
    Add(*strip, "item", "kept");
    Add(*strip, "item", "broken")->SetAttribute(MStringT<60>(failure), MVariant(int32_t(1)));
    Add(*strip, "item", "never");
    EXPECT_THROW(MControlXmlLoader::Global().CreateChildren(window, root, 0), MException) << failure;
    EXPECT_EQ(Children(window), "kept ") << failure;
    ASSERT_EQ(window.GetLayouts().GetCount(), 1);
    EXPECT_EQ(Names(*window.GetLayouts()[0]), "kept ") << failure;
  }
}

}  // namespace
