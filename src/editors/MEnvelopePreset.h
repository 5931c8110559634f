#pragma once
// Presets of single envelopes. Any object that holds one envelope becomes presettable by
// deriving from MEnvelopePresetBaseT<B> (B being its own base, an MPresetBase) and naming
// its envelope, the envelope's lock and what follows a load; the envelope graph does so.
//
// An envelope preset item holds what MEnvelope::Store writes, then the doubles "minx",
// "maxx", "miny" and "maxy" (the ranges the shape was saved in). Loading does not take the
// ranges over: the envelope keeps its own, and a load with the preset mark maps the points
// from the saved ranges into them (MEnvelope::Store).
//
// The envelope is shared with the processing side under its lock: saving and the preview
// read it under MLockerT<0>, loading writes it under MLockerT<1>, and the announcement of a
// load comes after the lock is released.
//
// Threads: [main-thread] throughout.
#include "graphics/MStyleIndices.h"
#include "kernel/MString.h"
#include "presets/MPresetManager.h"

class MContent;
class MControl;
class MDrawer;
class MEnvelope;
class MEnvelopeGraph;
class MSynchronizer;
class MXmlItem;

class MEnvelopePresetBase_Imp {
 public:
  // The envelope presets read and write; null: nothing to save or load.
  virtual MEnvelope* GetPresetEnvelope() = 0;
  // The lock guarding it; null for an envelope nobody else touches.
  virtual MSynchronizer* GetPresetEnvelopeLock() = 0;
  // Told after a preset was loaded into the envelope (the lock released).
  virtual void PresetEnvelopeLoaded() = 0;

  // [main-thread] Draws envelope as a one-pixel poly-line over the drawer's whole area in
  // the drawer's "shape" colour through op: MinY on row height - 2, MaxY on row 0, one
  // point per column from 1 to width - 2. Nothing for a drawer of 2 pixels or less either
  // way, for a Y range narrower than 1e-12 or not finite, or for an envelope that does not
  // compile. Takes no lock: envelope is the caller's own.
  static void GetGraphImage(MEnvelope& envelope, MDrawer& drawer, MColorOp::Enum op);

  // [main-thread] The preview of the preset item: a bitmap of 48 x 48 standard pixels of
  // control's window style, transparent "blue" framed in faint "blue", with the preset's
  // shape drawn in the current envelope's ranges. content owns the bitmap (and lets go of
  // a preview it owned before). True; false without an envelope.
  bool Envelope_GetPresetContent(MXmlItem& item, MContent& content, MControl& control);
  // [main-thread] Writes the envelope and its ranges into item (the other arguments are
  // those of MPresetBase::SavePreset, which has named the preset already). False without an
  // envelope. Throws the lock's MException.
  bool Envelope_SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name);
  // [main-thread] Reads the envelope from item (repaired; an item without envelope data
  // leaves what MEnvelope::Store leaves), then PresetEnvelopeLoaded. False without an
  // envelope. Throws the lock's MException.
  bool Envelope_LoadPreset(MXmlItem& item, MControl* control);

 protected:
  ~MEnvelopePresetBase_Imp() = default;
};

// The MPresetBase operations of B answered through the envelope operations above.
template <class B>
class MEnvelopePresetBaseT : public B, public MEnvelopePresetBase_Imp {
 public:
  using B::B;

  // The preview needs the whole preset, not its name alone.
  bool IsPresetContentNeedData() override { return true; }
  bool GetPresetContent(MXmlItem& item, MContent& content, MControl& control) override {
    return Envelope_GetPresetContent(item, content, control);
  }
  // The name and information are asked for first, as for every preset (B's SavePreset);
  // a refusal saves nothing.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override {
    return B::SavePreset(item, index, control, named, name) && Envelope_SavePreset(item, index, control, named, name);
  }
  bool LoadPreset(MXmlItem& item, MControl* control) override { return Envelope_LoadPreset(item, control); }
};

// The preset manager of an envelope graph: database "menvelope".
class MEnvelopeGraphPresetManager : public MPresetManager {
 public:
  MEnvelopeGraphPresetManager() = default;
  ~MEnvelopeGraphPresetManager() override;

  // The other databases stay reachable (an editor of a special envelope names its own).
  using MPresetManager::Initialize;
  // [main-thread] Binds the manager to graph as its preset target, the database
  // "menvelope" and control (borrowed, may be null) as the owner of its buttons.
  void Initialize(MEnvelopeGraph& graph, MControl* control);
};
