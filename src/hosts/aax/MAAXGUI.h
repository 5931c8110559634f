#pragma once
// MAAXGUI: the GUI object of one AAX instance. The host binds it to the instance's
// effect-parameters object, which is the instance's MAudioPluginAAXAdapter; the contents
// (CreateViewContents) bind the adapter and make the plug-in's editor window once, a
// host's view (CreateViewContainer) gets the window attached and displayed, and the view's
// removal (DeleteViewContainer) hides and detaches it; the window itself stays until this
// object goes. A later view attaches the same window again.
//
// Sizes towards the host are in points: the window's pixels over its DPI factor, rounded
// to the nearest.
//
// Threads: [main-thread] every call, under the library's main lock.
#include "hosts/aax/shim/AAXShim.h"
#include "kernel/MVector2D.h"

class MAudioPluginAAXAdapter;
class MControl;

class MAAXGUI : public AAX_CEffectGUI {
 public:
  MAAXGUI() = default;
  // With a bound adapter: unbinds it and destroys the plug-in's editor window.
  ~MAAXGUI() override;

  // The editor window's displayed size in points. -20004 before the contents bound an
  // adapter, or while the plug-in has no editor window (the size is left alone then).
  AAX_Result GetViewSize(AAX_Point* size) const override;
  // The editor follows parameter changes through the plug-in engine: nothing to do.
  AAX_Result ParameterUpdated(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result SetControlHighlightInfo(AAX_CParamID, bool, int32_t) override { return AAX_SUCCESS; }
  // Once: binds the adapter of the effect-parameters object and makes the editor window.
  void CreateViewContents() override;
  // The contents, then for a view of kind 1 the window in it, displayed and shown; other
  // kinds show nothing.
  void CreateViewContainer() override;
  // The window hidden and detached from the host's view; the window stays.
  void DeleteViewContainer() override;

  // Null until the contents are made.
  MAudioPluginAAXAdapter* GetAdapter() const { return m_Adapter; }
  // The adapter is going first: nothing of it is touched afterwards (its plug-in takes the
  // editor window with it).
  void ForgetAdapter() { m_Adapter = nullptr; }

  // A size in window pixels as host points at the window's DPI factor.
  static AAX_Point ToPoints(MVector2DT<int> pixels, MControl& window);

 private:
  MAudioPluginAAXAdapter* m_Adapter = nullptr;
};
