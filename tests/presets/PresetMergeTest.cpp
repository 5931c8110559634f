// Merging one preset tree into a folder of the database: matching by name, replacing packed
// and unpacked presets, folders merged or copied, exchange indices and the count.
#include <gtest/gtest.h>

#include <string>

#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "presets/MPresetManager.h"

namespace {

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

std::string Attr(const MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("-")));
}

MXmlItem* AddPreset(MXmlItem& parent, const char* name, const char* value = "") {
  auto* preset = new MXmlItem("preset", &parent);
  if (name) preset->SetAttribute("name", MVariant(name));
  if (*value) preset->SetAttribute("value", MVariant(value));
  return preset;
}

MXmlItem* AddFolder(MXmlItem& parent, const char* name) {
  auto* folder = new MXmlItem("Directory", &parent);
  folder->SetAttribute("Name", MVariant(name));
  return folder;
}

// The tree in one line: a preset as its name and "value", a folder as its name and
// children in brackets.
std::string Shape(const MXmlItem& item) {
  std::string out;
  for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next) {
    if (!out.empty()) out += " ";
    if (Text(c->m_Name) == "Directory") out += Attr(*c, "Name") + "[" + Shape(*c) + "]";
    else out += Attr(*c, "name") + "=" + Attr(*c, "value");
  }
  return out;
}

TEST(PresetMerge, ModeOneReplacesByNameIgnoringCase) {
  // A packed source gives only its packed content: the destination keeps its own
  // attributes and loses its children.
  MXmlItem packedDestination("root");
  MXmlItem* lead = AddPreset(packedDestination, "Lead 1", "old");
  lead->SetAttribute("info", MVariant("mine"));
  lead->SetAttribute("Favourite", MVariant(static_cast<int8_t>(1)));
  new MXmlItem("content", lead);
  MXmlItem packedSource("root");
  MXmlItem* packed = AddPreset(packedSource, "lead 1");
  packed->SetAttribute("info", MVariant("theirs"));
  packed->SetAttribute("compressed", MVariant(static_cast<int8_t>(1)));
  packed->m_Value = MVariant("packed bytes");

  EXPECT_EQ(MPresetManager::Merge(packedDestination, packedSource, -1, 1), 1);
  ASSERT_EQ(packedDestination.GetSubItemCount(), 1);
  EXPECT_EQ(Attr(*lead, "name"), "Lead 1");
  EXPECT_EQ(Attr(*lead, "info"), "mine");
  EXPECT_EQ(Attr(*lead, "Favourite"), "1");
  EXPECT_EQ(Attr(*lead, "value"), "old");
  EXPECT_EQ(Attr(*lead, "compressed"), "1");
  EXPECT_EQ(Text(lead->m_Value.GetString()), "packed bytes");
  EXPECT_EQ(lead->GetSubItemCount(), 0);
  EXPECT_EQ(Attr(*lead, "ExchangeIndex"), "-") << "a negative index leaves it alone";

  // An unpacked source replaces the preset whole.
  MXmlItem plainDestination("root");
  AddPreset(plainDestination, "Lead 1", "old")->SetAttribute("info", MVariant("mine"));
  MXmlItem plainSource("root");
  new MXmlItem("content", AddPreset(plainSource, "lead 1", "new"));
  EXPECT_EQ(MPresetManager::Merge(plainDestination, plainSource, -1, 1), 1);
  EXPECT_EQ(Shape(plainDestination), "lead 1=new");
  EXPECT_EQ(Attr(*plainDestination.GetFirstSubItem(), "info"), "-");
  EXPECT_EQ(plainDestination.GetFirstSubItem()->GetSubItemCount(), 1);
}

TEST(PresetMerge, ModeTwoAddsEveryPresetButMergesFolders) {
  MXmlItem source("root");
  AddPreset(source, "Bass", "b");
  AddPreset(*AddFolder(source, "Pads"), "Warm", "w");
  MXmlItem destination("root");
  EXPECT_EQ(MPresetManager::Merge(destination, source, -1, 2), 2);
  EXPECT_EQ(MPresetManager::Merge(destination, source, -1, 2), 2);
  EXPECT_EQ(Shape(destination), "Bass=b Pads[Warm=w Warm=w] Bass=b") << "new presets go to the end";
  EXPECT_EQ(Shape(source), "Bass=b Pads[Warm=w]") << "the source is not changed";
}

TEST(PresetMerge, TheMapsHoldOnlyWhatTheDestinationHadBefore) {
  // Two new presets of one name are both added, and so are two new folders of one name.
  MXmlItem destination("root");
  AddPreset(destination, "Keep", "k");
  MXmlItem source("root");
  AddPreset(source, "Twin", "1");
  AddPreset(source, "Twin", "2");
  AddPreset(*AddFolder(source, "Same"), "A", "a");
  AddPreset(*AddFolder(source, "Same"), "B", "b");
  EXPECT_EQ(MPresetManager::Merge(destination, source, -1, 1), 4);
  EXPECT_EQ(Shape(destination), "Keep=k Twin=1 Twin=2 Same[A=a] Same[B=b]");
}

TEST(PresetMerge, CountsAndExchangeIndicesReachIntoFolders) {
  MXmlItem destination("root");
  MXmlItem* leads = AddFolder(destination, "Leads");
  AddPreset(*leads, "Saw", "old");
  MXmlItem source("root");
  MXmlItem* theirLeads = AddFolder(source, "LEADS");
  AddPreset(*theirLeads, "Saw", "new");
  AddPreset(*theirLeads, "Square", "sq");
  MXmlItem* pads = AddFolder(source, "Pads");
  AddPreset(*pads, "Warm", "w");
  AddPreset(*AddFolder(*pads, "Deep"), "Dark", "d");

  EXPECT_EQ(MPresetManager::Merge(destination, source, 0, 1), 4) << "merged folder 2, copied folder 2";
  EXPECT_EQ(Shape(destination), "Leads[Saw=new Square=sq] Pads[Warm=w Deep[Dark=d]]");
  // Directly merged presets get an int32, those inside a copied folder the text.
  MXmlItem* merged = leads->GetFirstSubItem();
  EXPECT_EQ(merged->FindAttribute("ExchangeIndex")->m_Value.GetType(), MVariant::kInt32);
  EXPECT_EQ(Attr(*merged, "ExchangeIndex"), "0");
  MXmlItem* copiedPads = destination.GetLastSubItem();
  MXmlItem* deep = copiedPads->GetLastSubItem()->GetFirstSubItem();
  EXPECT_EQ(deep->FindAttribute("ExchangeIndex")->m_Value.GetType(), MVariant::kString);
  EXPECT_EQ(Attr(*deep, "ExchangeIndex"), "0");

  // Without an index the copied folder's presets are only counted.
  MXmlItem plain("root");
  EXPECT_EQ(MPresetManager::Merge(plain, source, -1, 1), 4);
  EXPECT_EQ(Attr(*plain.GetLastSubItem()->GetFirstSubItem(), "ExchangeIndex"), "-");
}

TEST(PresetMerge, NamelessPresetsWithChildrenCannotBeMatched) {
  MXmlItem destination("root");
  MXmlItem source("root");
  AddPreset(source, "First", "1");
  new MXmlItem("content", AddPreset(source, nullptr));
  try {
    MPresetManager::Merge(destination, source, -1, 1);
    ADD_FAILURE() << "no exception";
  } catch (const MException& failure) {
    EXPECT_EQ(Text(failure.m_Message), "Cannot merge presets without names.");
  }
  EXPECT_EQ(Shape(destination), "First=1") << "merged as far as it got";

  // A nameless preset without children is keyed by its attributes and matched.
  MXmlItem keyed("root");
  AddPreset(keyed, nullptr, "same");
  MXmlItem again("root");
  AddPreset(again, nullptr, "same");
  EXPECT_EQ(MPresetManager::Merge(keyed, again, -1, 1), 1);
  EXPECT_EQ(keyed.GetSubItemCount(), 1);
}

TEST(PresetMerge, AFolderMergedIntoItselfAddsOneCopyOfEachPreset) {
  MXmlItem folder("root");
  AddPreset(folder, "A", "a");
  EXPECT_EQ(MPresetManager::Merge(folder, folder, -1, 2), 1);
  EXPECT_EQ(Shape(folder), "A=a A=a");
}

}  // namespace
