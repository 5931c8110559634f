#pragma once
// The product's modular hosts and the catalogue they share.
//
//   MModularPluginWithAllModulesT   the modular host with every module of the product in its
//                                   catalogue (24 entries) and the id aliases of older
//                                   configurations
//   MHivemeshPlugin                 the host with a main and a side-chain input; its basic
//                                   variants are the nested hosts of the "Modular" entries
//   MHivemesh1Plugin                the base of the product's own plug-in class
//   MHivemeshZeroLatencyPlugin      the host chosen for nested grids when the catalogue is
//                                   built with its zero-latency switch
//
// The factories below create each host as a module (the caller owns the result); the
// basic ones set the basic-instance flag, so the engine makes no macro controls, LFOs,
// controllers or parameter lock for them.
//
// MAudioPluginModule is the module object the product registers under its identity.
//
// Threads: construction and the feature stages run on the thread that creates the plug-in.
#include "gui/core/MWindowsModule.h"
#include "plugin/MAudioPluginModular.h"

template <class Base>
class MModularPluginWithAllModulesT : public Base {
 public:
  // The modular base, the aliases, then the catalogue; zeroLatency picks the factories of
  // the nested "Modular", "Modular16" and "Modular32" entries.
  MModularPluginWithAllModulesT(MPluginCreateParams& params, char zeroLatency);
};

extern template class MModularPluginWithAllModulesT<MAudioPluginModular>;

class MHivemeshPlugin : public MModularPluginWithAllModulesT<MAudioPluginModular> {
 public:
  // Main input and side chain (both active), 32 macro controls, 4 LFOs, slot meters, macro
  // controls in the same row unless stored otherwise.
  MHivemeshPlugin(MPluginCreateParams& params, int lanes);
  ~MHivemeshPlugin() override;

  // Nested in another plug-in: the LFO and macro-control counts the tree's shared record
  // gives its sub-plug-ins; then the modular host's stage.
  void InitializePluginFeatures() override;
  // "Input", then the side-chain name with two input buses or more, then the engine's.
  void FinalizePluginFeatures() override;

  MStringT<60> m_SideChainName;
};

class MHivemeshPluginBasic : public MHivemeshPlugin {
 public:
  using MHivemeshPlugin::MHivemeshPlugin;
};
class MHivemesh16PluginBasic : public MHivemeshPlugin {
 public:
  using MHivemeshPlugin::MHivemeshPlugin;
};
class MHivemesh32PluginBasic : public MHivemeshPlugin {
 public:
  using MHivemeshPlugin::MHivemeshPlugin;
};

template <class Base>
class MHivemeshPluginWithCategorizerBase : public Base {
 public:
  using Base::Base;
};

class MHivemesh1Plugin : public MHivemeshPluginWithCategorizerBase<MHivemeshPlugin> {
 public:
  // Visual name "MHivemesh1"; 100 macro controls (128 as a root), all automated as plain
  // parameters, 16 LFOs that may follow a feedback channel, 128 MIDI and note controllers;
  // only the macro controls are published.
  explicit MHivemesh1Plugin(MPluginCreateParams& params);
};

class MHivemeshZeroLatencyPlugin : public MModularPluginWithAllModulesT<MAudioPluginModular> {
 public:
  MHivemeshZeroLatencyPlugin(MPluginCreateParams& params, int lanes);
};

class MHivemeshZeroLatencyPluginWithSideChain : public MHivemeshZeroLatencyPlugin {
 public:
  MHivemeshZeroLatencyPluginWithSideChain(MPluginCreateParams& params, int lanes);
};

class MHivemesh16ZeroLatencyPluginBasic : public MHivemeshZeroLatencyPluginWithSideChain {
 public:
  using MHivemeshZeroLatencyPluginWithSideChain::MHivemeshZeroLatencyPluginWithSideChain;
};
class MHivemesh32ZeroLatencyPluginBasic : public MHivemeshZeroLatencyPluginWithSideChain {
 public:
  using MHivemeshZeroLatencyPluginWithSideChain::MHivemeshZeroLatencyPluginWithSideChain;
};
class MHivemeshZeroLatencyPluginWithSideChainBasic : public MHivemeshZeroLatencyPluginWithSideChain {
 public:
  using MHivemeshZeroLatencyPluginWithSideChain::MHivemeshZeroLatencyPluginWithSideChain;
};

// The hosts as modules; the caller owns the result. A throwing constructor frees the
// memory and the exception passes on.
MAudioPlugin& MHivemeshPluginInterface(MPluginCreateParams& params);
MAudioPlugin& MHivemeshPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MHivemesh16PluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MHivemesh32PluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MHivemesh16ZeroLatencyPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MHivemesh32ZeroLatencyPluginBasicInterface(MPluginCreateParams& params);
MAudioPlugin& MHivemeshZeroLatencyPluginWithSideChainBasicInterface(MPluginCreateParams& params);

// The module object of the product's identity.
class MAudioPluginModule : public MWindowsModule {
 public:
  MAudioPluginModule() = default;
  ~MAudioPluginModule() override = default;
  void Initialize() override;
  // The software name, the cleared option word and the window system's switch to close
  // modal windows when the host deactivates us; 0.
  int SoftwareNameInitialization(int);

  MStringT<60> m_SoftwareName;
  uint16_t m_SoftwareOptions = 0xffff;
};
