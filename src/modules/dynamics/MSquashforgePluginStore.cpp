// The dynamics module's own state beside its parameters: the GUI's collapsed shape, the
// meters, per follower its settings, custom shapes, detector pre-processing and the two
// transformation curves, the equaliser stage and the analyser; and the same for one
// follower as a group preset, whose elements carry no number so that it fits any follower.
#include <cstdio>

#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/dynamics/MSquashforgePlugin.h"

namespace {

using Mode = MDynamicsProcessorFollower::MAttackReleaseProcessor::Mode;

// A mode with a custom curve: Custom and Custom (logarithmic).
bool IsCustom(int mode) { return mode > 5; }

MStringT<60> Name(const char* key, int number) {
  if (number <= 0) return MStringT<60>(key);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%d", key, number);
  return MStringT<60>(buffer);
}

// The child of the store's item by name (created when missing), in the store's direction.
MXmlStore Child(MXmlStore& store, const MStringT<60>& name) { return MXmlStore(store, store.m_Item->GetSubItem(name)); }

// "Enabled": written only when on; a missing attribute loads as off.
void StoreEnabled(MXmlStore& store, bool& on) {
  const MStringAndHashT<24> key{MStringT<60>("Enabled")};
  if (store.IsSaving()) {
    if (on) store.m_Item->SetAttribute(key, MVariant(static_cast<int8_t>(1)));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(key);
  on = attribute && attribute->m_Value.GetInt32() != 0;
}

void StoreCurve(MXmlStore& store, MEnvelope& envelope) {
  envelope.Store(store, 1);
  if (envelope.GetCount() == 0) envelope.AddEnvelopePoints(0.0, 1.0);
}

}  // namespace

void MSquashforgePlugin::StoreTransformation(MXmlStore& store, bool& on, MEnvelope& envelope, bool group) {
  if (group) {
    StoreCurve(store, envelope);
    StoreEnabled(store, on);
    return;
  }
  StoreEnabled(store, on);
  if (!(m_Features.m_PublishMultiParametersOnly && !on)) StoreCurve(store, envelope);
}

// Follower n (0-based); group: the group preset's unnumbered layout.
void MSquashforgePlugin::StoreFollower(int n, MXmlStore& store, bool group) {
  const size_t f = static_cast<size_t>(n);
  const int number = group ? 0 : n + 1;
  MDynamicsProcessorFollower& follower = m_Followers[f];
  MDynamicsProcessorFollower::Settings& settings = m_FollowerSettings[f];
  {
    MXmlStore child = Child(store, Name("Follower", number));
    settings.Store(child);
    if (IsCustom(settings.attackMode)) {
      MXmlStore shape = Child(child, MStringT<60>("CustomAttackShape"));
      follower.m_AttackShape.Store(shape, 1);
    }
    if (group) {
      if (IsCustom(settings.releaseMode)) {
        MXmlStore shape = Child(child, MStringT<60>("CustomReleaseShape"));
        follower.m_ReleaseShape.Store(shape, 1);
      }
    } else {
      follower.StoreCustomReleaseShape(child, static_cast<Mode::Enum>(settings.releaseMode));
    }
  }
  {
    MXmlStore child = Child(store, Name("Preprocessor", number));
    m_Preprocessors[f].Store(child, 0);
  }
  {
    MXmlStore child = Child(store, Name("TransformationIn", number));
    StoreTransformation(child, m_InputTransformationOn[f], m_InputTransformations[f], group);
  }
  {
    MXmlStore child = Child(store, Name("Transformation", number));
    StoreTransformation(child, m_OutputTransformationOn[f], m_OutputTransformations[f], group);
  }
}

void MSquashforgePlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);

  const MStringAndHashT<24> collapsed{MStringT<60>("ShapeCollapsed")};
  if (store.IsSaving()) {
    if (m_ShapeCollapsed) store.m_Item->SetAttribute(collapsed, MVariant(static_cast<int8_t>(1)));
  } else if (!(store.m_Item->GetRoot()->m_Marks & MXmlItem::kMarkPreset)) {
    MAttribute* attribute = store.m_Item->FindAttribute(collapsed);
    m_ShapeCollapsed = attribute && static_cast<int8_t>(attribute->m_Value.GetInt32()) != 0;
  }

  {
    MXmlStore child = Child(store, MStringT<60>("MDynamicsMeters2"));
    m_Meters.Store(child);
  }

  const bool macroOnly = m_Features.m_PublishMultiParametersOnly;
  for (int n = 0; n < kFollowers; ++n) {
    if (macroOnly && !m_FollowerParameters[static_cast<size_t>(n)].group.IsOn()) continue;
    StoreFollower(n, store, false);
  }

  {
    MXmlStore child = Child(store, MStringT<60>("Eq"));
    m_Eq.Store(child);
  }
  if (!macroOnly) {
    MXmlStore child = Child(store, MStringT<60>("Analyzer"));
    if (m_Analyzer) {
      m_Analyzer->Store(child);
    } else if (store.IsSaving()) {
      // Not asked for yet: what an analyser made now would write.
      std::unique_ptr<Analyzer> analyzer = MakeAnalyzer();
      LoadAnalyzerState(*analyzer);
      analyzer->Store(child);
    } else {
      // Kept for the analyser until it is made; only the last state counts, as every load
      // sets each of its settings.
      m_AnalyzerState = std::make_unique<MXmlItem>(*child.m_Item);
      m_AnalyzerStateFlags = child.m_Flags;
    }
  }
}

void MSquashforgePlugin::LoadAnalyzerState(Analyzer& analyzer) {
  if (!m_AnalyzerState) return;
  MXmlStore loading(static_cast<unsigned char>(m_AnalyzerStateFlags & ~MXmlStore::kSave), m_AnalyzerState.get());
  analyzer.Store(loading);
}

bool MSquashforgePlugin::StoreGroup(MParameterWithGUI& group, MXmlStore& store) {
  const bool handled = MAudioPlugin::StoreGroup(group, store);
  for (int n = 0; n < kFollowers; ++n) {
    if (&group != &m_FollowerParameters[static_cast<size_t>(n)].group) continue;
    StoreFollower(n, store, true);
    return true;
  }
  return handled;
}
