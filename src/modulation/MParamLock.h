#pragma once
// MAudioPlugin::MParamLock: keeps chosen parameters of the plug-in unchanged across preset
// and state loads. Its items (MParamLockParameter) name the locked parameters; it maps
// nothing. Around every load the engine calls ProcessBefore (remember the targets' edited
// values in the items' Value) and ProcessAfter (write them back), on the loading plug-in's
// lock and on its root's. Nested loads remember once, at the outermost ProcessBefore, and
// write back once, at the outermost ProcessAfter; a switched-off lock does nothing.
//
// Threads: both passes and the store run on the loading thread under the plug-in's locks;
// the passes take the list lock (waiting).
#include "modulation/MParameterAccess.h"

class MAudioPlugin::MParamLock : public MAudioPlugin::MParameterAccessSetT<MAudioPlugin::MParamLockParameter> {
 public:
  explicit MParamLock(MAudioPlugin& plugin) : MParameterAccessSetT(plugin) {}

  // Deletes the items and switches the lock off; the nesting count and the active flag stay.
  void SetUndefined() override;
  // "Enabled" (written when on), then the items as "Parameter" children.
  void Store(MXmlStore& store);
  // Makes every item look its target up again (after a preset load that kept the lock).
  void UpdateParameterAssociation() { MParameterAccessSetT::UpdateParameterAssociation(); }
  // Remembers the targets' values (outermost call only); see above.
  void ProcessBefore();
  // Writes the remembered values back (outermost call only), when active.
  void ProcessAfter();

  // Remembering calls not yet matched by a writing-back call.
  int32_t m_NestingCount = 0;
  // The lock is switched on; stored as "Enabled".
  bool m_Enabled = false;
  // m_Enabled as it was at the last ProcessBefore: ProcessAfter acts only when it is set.
  bool m_Active = false;
};

// Scope of a load: the destructor runs ProcessAfter on the lock of each plug-in given (the
// loading one and its root) that has one; the constructor runs ProcessBefore on them.
class MParamLockProcess {
 public:
  MParamLockProcess(MAudioPlugin* plugin, MAudioPlugin* root);
  ~MParamLockProcess();
  MParamLockProcess(const MParamLockProcess&) = delete;
  MParamLockProcess& operator=(const MParamLockProcess&) = delete;

 private:
  MAudioPlugin* m_Plugins[2];
};
