#include "gui/loader/MControlXmlLoader.h"

#include "editors/MOscillatorEditor.h"
#include "editors/MEnvelopeEditor.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MColorEditor.h"
#include "gui/widgets/MComboEdit.h"
#include "gui/values/MControlValue.h"
#include "gui/loader/MDefinitionEnums.h"
#include "gui/lists/MDirectoryTreeControl.h"
#include "gui/widgets/MEdit.h"
#include "gui/lists/MFileListBox.h"
#include "gui/dialogs/MFileSelector.h"
#include "gui/lists/MListBoxItems.h"
#include "gui/lists/MMenuBar.h"
#include "gui/layout/MPanel.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/values/MSelector.h"
#include "gui/widgets/MStatic.h"
#include "gui/widgets/MStaticMultiLine.h"
#include "gui/values/MSwitcher.h"
#include "gui/widgets/MTabSet.h"
#include "gui/values/MTracker.h"
#include "gui/lists/MTreeControl.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MVector2DEditor.h"
#include "gui/widgets/MZoomer.h"
#include "kernel/MAlgorithms.h"
#include "kernel/MGlobals.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "params/MValueEnum.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

namespace {

// One tag of the vocabulary and how to register it.
struct VocabularyRow {
  const char* m_Tag;
  void (*m_Register)(MControlXmlLoader& loader, const MStringT<60>& tag);
};

template <class T>
void AddLayout(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.RegisterLayout<T>(tag);
}
template <class T>
void AddControl(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.RegisterControl<T>(tag);
}
template <class T, T* (*Make)() = nullptr>
void AddValue(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.RegisterValue<T, Make>(tag);
}

// The value types whose start state their default constructor does not give.
using MValueFrequencyLogScale = MValueScaleLogT<MValueFrequencyLinear>;
// 20 Hz to 20 kHz over a number 0: the number starts at 20 Hz, the default stays 0.
MValueFrequencyLogScale* MakeFrequency() {
  return new MValueFrequencyLogScale(MTypeStorage<double, double>(0.0), 20.0, 20000.0);
}
// 1 kHz in 20 Hz to 20 kHz, steps 1 and 100 Hz until the range is read.
MValueFrequencyLinear* MakeFrequencyLinear() {
  auto* value = new MValueFrequencyLinear(MTypeStorage<double, double>(1000.0), 20.0, 20000.0);
  value->m_Step = 1;
  value->m_MaximumStep = 100;
  return value;
}
// One second in 0 to 1 s.
MValueTimeMS* MakeTimeMS() { return new MValueTimeMS(MTypeStorage<double, double>(1.0), 0.0, 1.0); }

// The tags of GUI definitions in registration order: the layouts, then the controls, then
// the value types ({"grid", &AddLayout<MLayoutGrid>}, ...). Each class adds its row when it
// can be built from a definition; the null row ends the table.
// The "overlay" element: a switch layout whose size counts its hidden controls too.
class OverlayCreator : public MControlXmlLoader::Creator {
 public:
  using Creator::Creator;
  void Create(MControl& parent, MXmlItem& item, char) override {
    auto* layout = new MLayoutSwitch(parent);
    layout->m_CountHidden = true;
    layout->LoadDefinition(item);
    MControlXmlLoader::Global().CreateChildren(parent, item, 1);
  }
};
void AddOverlay(MControlXmlLoader& loader, const MStringT<60>& tag) { loader.AddCreator(new OverlayCreator(tag)); }

// The value controls: built without a value (their definition's "value" element gives
// one), so a dragging control keeps one quarter pixel per step.
MControl* MakeKnob(MControl& parent) { return new MKnob(parent, MStringT<60>(), nullptr, 0); }
MControl* MakeRotator(MControl& parent) {
  auto* rotator = new MRotator(parent, MStringT<60>(), nullptr, 0);
  rotator->SetFont(MStdFont::Large1);
  return rotator;
}
MControl* MakeValueButton(MControl& parent) { return new MValueButton(parent, MStringT<60>(), nullptr, 0); }
MControl* MakeSwitcher(MControl& parent) { return new MSwitcher(parent, MStringT<60>(), nullptr, 0, 0); }
// Its items come from the definition's "item" elements.
MControl* MakeSelector(MControl& parent) { return new MSelector(parent, MStringT<60>(), nullptr, 0, 1); }
MControl* MakeTracker(MControl& parent) { return new MTracker(parent, MStringT<60>(), nullptr, 0); }
MControl* MakeVTracker(MControl& parent) { return new MVTracker(parent, MStringT<60>(), nullptr, 0); }
MControl* MakeSplitter(MControl& parent) { return new MSplitter(parent, MStringT<60>(), 0); }
MControl* MakeMenuBar(MControl& parent) { return new MMenuBar(parent, MStringT<60>()); }
// Fitting all tabs unless the definition says otherwise.
MControl* MakeTabSet(MControl& parent) { return new MTabSet(parent, MStringT<60>(), 1); }
MControl* MakeColorEditor(MControl& parent) { return new MColorEditor(parent, MStringT<60>()); }
MControl* MakeColorSelectButton(MControl& parent) {
  return new MColorSelectButton(parent, MStringT<60>(), MColorStorage(MColor(0, 0, 0, 255)));
}
// An unset own vector: the editor starts at (0, 0) unless the definition gives "value".
MControl* MakeVector2DEditor(MControl& parent) {
  MVector2DEditor::Storage unset;
  unset.SetChanged(false);
  return new MVector2DEditor(parent, MStringT<60>(), unset);
}

// The plain containers and the widgets whose definition form takes fixed constructor
// arguments: texts empty, ranges and states at their construction defaults; everything
// else comes from the element.
MControl* MakePanel(MControl& parent) { return new MPanel(parent, MStringT<60>(), 1); }
// The state of an unframed panel: no tab stop, passive, its help its parent's.
MControl* MakeContainer(MControl& parent) {
  auto* container = new MContainer(parent, MStringT<60>());
  container->SetControlFlag(MControlFlag::kTabStop, false);
  container->SetControlFlag(MControlFlag::kPassive, true);
  container->SetControlFlag(MControlFlag::kUseParentHelp, true);
  container->m_HelpRoot = true;
  container->m_ControlType = MControlType::Empty;
  return container;
}
MControl* MakeStatic(MControl& parent) {
  return new MStatic(parent, MStringT<60>(), MContent(MStringT<60>(), MContent::kValueOptions), 0);
}
MControl* MakeLabel(MControl& parent) {
  return new MLabel(parent, MStringT<60>(), MContent(MStringT<60>(), MContent::kValueOptions), 0);
}
MControl* MakeStaticMultiLine(MControl& parent) {
  return new MStaticMultiLine(parent, MStringT<60>(), MStringT<60>(), MSet<char>{3});
}
MControl* MakeButton(MControl& parent) { return new MButton(parent, MStringT<60>(), MContent()); }
MControl* MakeRepeaterButton(MControl& parent) {
  return new MRepeaterButton(parent, MStringT<60>(), MContent(MStringT<60>(), MContent::kValueOptions));
}
// An own cell without a value: the box keeps its state itself, off.
MControl* MakeCheckBox(MControl& parent) {
  MTypeStorage<char, char> unset;
  unset.SetChanged(false);
  return new MCheckBox(parent, MStringT<60>(), MContent(MStringT<60>(), MContent::kValueOptions), unset);
}
MControl* MakeEdit(MControl& parent) { return new MEdit(&parent, MStringT<60>(), MStringT<60>(), 1); }
MControl* MakeEditMultiLine(MControl& parent) {
  return new MEditMultiLine(&parent, MStringT<60>(), MStringT<60>(), 1);
}
MControl* MakeProgressBar(MControl& parent) { return new MProgressBar(parent, MStringT<60>(), 0.0, 100.0, 0.0); }
MControl* MakeScrollBar(MControl& parent) {
  return new MScrollBar(parent, MStringT<60>(), MOrientation::Vertical, 0, 100, 0, 10);
}
// Root "/", every file, tree and list icons (option bits 1 to 5).
// A control made by Make, then as MControlXmlLoader::Control.
template <MControl* (*Make)(MControl&)>
class MadeControlCreator : public MControlXmlLoader::Creator {
 public:
  using Creator::Creator;
  void Create(MControl& parent, MXmlItem& item, char inLayout) override {
    MControl* control = Make(parent);
    try {
      control->LoadDefinition(item);
      if (inLayout) MControlXmlLoader::PlaceInLastLayout(parent, *control, item);
    } catch (...) {
      delete control;
      throw;
    }
  }
};
template <MControl* (*Make)(MControl&)>
void AddMadeControl(MControlXmlLoader& loader, const MStringT<60>& tag) {
  loader.AddCreator(new MadeControlCreator<Make>(tag));
}

const VocabularyRow kVocabulary[] = {
    // Layouts.
    {"grid", &AddLayout<MLayoutGrid>},
    {"top", &AddLayout<MLayoutTop>},
    {"left", &AddLayout<MLayoutLeft>},
    {"right", &AddLayout<MLayoutRight>},
    {"bottom", &AddLayout<MLayoutBottom>},
    {"corner", &AddLayout<MLayoutCorner>},
    {"vertical", &AddLayout<MLayoutVertical>},
    {"horizontal", &AddLayout<MLayoutHorizontal>},
    {"overlay", &AddOverlay},
    {"occupyborder", &AddLayout<MLayoutOccupyBorder>},
    // Controls.
    {"control", &AddControl<MControlContainer>},
    {"panel", &AddMadeControl<&MakePanel>},
    {"display", &AddControl<MDisplayContainer>},
    {"editor", &AddControl<MEditorContainer>},
    {"container", &AddMadeControl<&MakeContainer>},
    {"static", &AddMadeControl<&MakeStatic>},
    {"label", &AddMadeControl<&MakeLabel>},
    {"multilinestatic", &AddMadeControl<&MakeStaticMultiLine>},
    {"button", &AddMadeControl<&MakeButton>},
    {"repeaterbutton", &AddMadeControl<&MakeRepeaterButton>},
    {"checkbox", &AddMadeControl<&MakeCheckBox>},
    {"edit", &AddMadeControl<&MakeEdit>},
    {"multilineedit", &AddMadeControl<&MakeEditMultiLine>},
    {"progressbar", &AddMadeControl<&MakeProgressBar>},
    {"scrollbar", &AddMadeControl<&MakeScrollBar>},
    {"zoomer", &AddControl<MZoomer>},
    {"comboedit", &AddControl<MComboEdit>},
    {"treecontrol", &AddControl<MTreeControl>},
    {"knob", &AddMadeControl<&MakeKnob>},
    {"rotator", &AddMadeControl<&MakeRotator>},
    {"valuebutton", &AddMadeControl<&MakeValueButton>},
    {"switcher", &AddMadeControl<&MakeSwitcher>},
    {"listbox", &AddControl<MListBoxContent>},
    {"tracker", &AddMadeControl<&MakeTracker>},
    {"vtracker", &AddMadeControl<&MakeVTracker>},
    {"splitter", &AddMadeControl<&MakeSplitter>},
    {"menubar", &AddMadeControl<&MakeMenuBar>},
    {"filelistbox", &AddControl<MFileListBox>},
    {"directorytree", &AddMadeControl<&MDirectoryTreeControl::CreateForDefinition>},
    {"fileselector", &AddMadeControl<&MFileSelector::CreateForDefinition>},
    {"tabset", &AddMadeControl<&MakeTabSet>},
    {"coloreditor", &AddMadeControl<&MakeColorEditor>},
    {"colorselectbutton", &AddMadeControl<&MakeColorSelectButton>},
    {"vector2deditor", &AddMadeControl<&MakeVector2DEditor>},
    {"signalgeneratoreditor", &AddControl<MOscillatorEditor>},
    {"grapheditor", &AddControl<MEnvelopeEditorControlEnabled>},
    {"selector", &AddMadeControl<&MakeSelector>},
    // Numeric values.
    {"int", &AddValue<MValueInt>},
    {"int32", &AddValue<MValueInt>},
    {"int64", &AddValue<MValueNumber<long long, long long, 1, 0>>},
    {"int16", &AddValue<MValueNumber<short, int, 1, 0>>},
    {"float", &AddValue<MValueFloat>},
    {"double", &AddValue<MValueDouble>},
    {"stepdouble", &AddValue<MValueStepDouble>},
    {"percents", &AddValue<MValuePercents>},
    {"signalgeneratorshape", &AddValue<MValueSignalGeneratorShape>},
    {"frequency", &AddValue<MValueFrequencyLogScale, &MakeFrequency>},
    {"frequencylog", &AddValue<MValueFrequencyLog>},
    {"frequencylinear", &AddValue<MValueFrequencyLinear, &MakeFrequencyLinear>},
    {"volume", &AddValue<MValueVolume>},
    {"panorama", &AddValue<MValuePanorama>},
    {"pitch", &AddValue<MValuePitch>},
    {"timems", &AddValue<MValueTimeMS, &MakeTimeMS>},
    // Enumerated values.
    {"stdicon", &AddValue<MValueEnumT<MDefinitionEnums::MStdIcon>>},
    {"stdbitmap", &AddValue<MValueEnumT<MDefinitionEnums::MStdBitmap>>},
    {"stdcursor", &AddValue<MValueEnumT<MDefinitionEnums::MStdCursor>>},
    {"stdfont", &AddValue<MValueEnumT<MKeywords::MStdFont>>},
    {"stdcolor", &AddValue<MValueEnumT<MDefinitionEnums::MStdColor>>},
    {"horizontalobjectlayout", &AddValue<MValueEnumT<MDefinitionEnums::MHorizontalObjectLayout>>},
    {"verticalobjectlayout", &AddValue<MValueEnumT<MDefinitionEnums::MVerticalObjectLayout>>},
    {"language", &AddValue<MValueEnumT<MLocale::Language>>},
    {"country", &AddValue<MValueEnumT<MLocale::Country>>},
    {"threadpriority", &AddValue<MValueEnumT<MDefinitionEnums::MThreadPriority>>},
    {"controltype", &AddValue<MValueEnumT<MDefinitionEnums::MControlType>>},
    {"captiontype", &AddValue<MValueEnumT<MKeywords::MCaptionType>>},
    {"modalvalue", &AddValue<MValueEnumT<MDefinitionEnums::MModalValue>>},
    {"checkboxstate", &AddValue<MValueEnumT<MKeywords::MCheckBoxState>>},
    {nullptr, nullptr},
};

// The entry of a sorted bucket whose tag equals tag, or null.
template <class Entry>
Entry* FindInBucket(const MList<Entry>& bucket, const MStringT<60>& tag) {
  const int index =
      MAlgorithms::BinarySearch<1>(0, bucket.GetCount() - 1, bucket.template GetKeyComparator<MStringT<60>>(), tag, 0);
  return index < 0 ? nullptr : bucket[index];
}

// Inserts creator into its sorted place, or deletes it when even that fails.
template <class Entry>
void InsertSorted(MList<Entry>& bucket, Entry* creator) {
  try {
    bucket.InsertSorted(creator, bucket.GetComparatorWithIndex());
  } catch (...) {
    delete creator;
    throw;
  }
}

}  // namespace

MControlXmlLoader::MControlXmlLoader() {
  // A throw here destroys the buckets built so far, which deletes their creators.
  for (const VocabularyRow* row = kVocabulary; row->m_Tag; ++row) row->m_Register(*this, MStringT<60>(row->m_Tag));
}

MControlXmlLoader::~MControlXmlLoader() {
  for (MList<ValueCreator>& bucket : m_Values) bucket.Clear(0, 1);
  for (MList<Creator>& bucket : m_Elements) bucket.Clear(0, 1);
  m_ValueCount = 0;
  m_ElementCount = 0;
}

MControlXmlLoader& MControlXmlLoader::Global() {
  MGlobalsInstance.CreateControlXmlLoader();
  return *MGlobalsInstance.m_ControlLoader;
}

void MControlXmlLoader::AddCreator(Creator* creator) {
  InsertSorted(m_Elements[GetElementBucketOf(creator->GetTag())], creator);
  ++m_ElementCount;
}

void MControlXmlLoader::AddValueCreator(ValueCreator* creator) {
  InsertSorted(m_Values[GetValueBucketOf(creator->GetTag())], creator);
  ++m_ValueCount;
}

MControlXmlLoader::Creator* MControlXmlLoader::GetCreator(const MXmlItem& item) const {
  return FindInBucket(m_Elements[GetElementBucketOf(item.m_Name)], item.m_Name);
}

MValue* MControlXmlLoader::CreateValue(MXmlItem& item) const {
  const MStringT<60> type = item.GetExistingAttribute("type").GetString();
  ValueCreator* creator = FindInBucket(m_Values[GetValueBucketOf(type)], type);
  return creator ? creator->Create(item) : nullptr;
}

void MControlXmlLoader::CreateChildren(MControl& parent, MXmlItem& item, char inLayout) const {
  for (MXmlItem* child = item.m_Children.GetHead(); child; child = child->m_Next)
    if (Creator* creator = GetCreator(*child)) creator->Create(parent, *child, inLayout);
}

void MControlXmlLoader::PlaceInLastLayout(MControl& parent, MControl& control, MXmlItem& item) {
  // A control that made itself the client-layout control takes what the layouts leave and
  // is placed by none of them.
  if (&control == parent.GetClientLayout()) return;
  const MList<MLayout>& layouts = parent.GetLayouts();
  if (layouts.GetCount() == 0) return;
  MLayout& layout = *layouts[layouts.GetCount() - 1];
  layout.Add(control);
  layout.LoadControlDefinition(control, item);
}
