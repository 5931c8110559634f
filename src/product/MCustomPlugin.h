#pragma once
// MCustomPlugin: the product's only plug-in class, the object every host adapter gets from
// MAudioPlugin::CreatePlugin. It is the modular host in one fixed configuration: the
// product definition (identity, feature switches, public macro controls, output ceiling,
// the editor's skin) is loaded into the engine's definition holder by the constructor; the
// chain of modules and the macro controls come from the stored configuration, loaded by
// InitializePlugin through the modular host's own store. The product adds no processing of
// its own: the audio runs through the modular host's chain.
//
// Both items are embedded, generated at build time from src/product/data; tests may hand
// the constructor other items (MCustomPluginSources), in any form MXmlItem::Load reads.
//
// Threads: construction and InitializePlugin run on the adapter's creating thread before
// any audio; GetCeiling on the audio thread inside the engine's processing lock.
#include <cstddef>

#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MHivemeshPlugin.h"

class MBitmapRepository;
struct MCustomPluginImage;  // the generated artwork's image table (name, MIMG bytes, size)

// [main-thread] Registers the product's 39 skin images with the global bitmap repository
// (MGlobals), under their names, once per process; later calls do nothing. Only the images'
// headers are read. Throws the first image's MException when an image's header is damaged;
// the other images are registered all the same.
void LoadCustomPluginBitmaps();
// Registers count images with repository (every call), reading their headers only; an image
// whose header is damaged is left out and its MException thrown after the others.
void RegisterCustomPluginBitmaps(MBitmapRepository& repository, const MCustomPluginImage* images, int count);

// The two items a product is made of, each a borrowed byte range that must outlive the
// constructor (definition) or InitializePlugin (settings).
struct MCustomPluginSources {
  const void* m_Definition = nullptr;
  size_t m_DefinitionSize = 0;
  const void* m_Settings = nullptr;
  size_t m_SettingsSize = 0;
  // The product's own: the embedded definition and stored configuration.
  static MCustomPluginSources Embedded();
  // What the one-argument constructor (and so MAudioPlugin::CreatePlugin) reads: the
  // embedded items, unless tests put others in their place with Replace (null: back to
  // the embedded ones). The sources given must outlive the products made meanwhile.
  static MCustomPluginSources Current();
  static void Replace(const MCustomPluginSources* sources);
};

class MCustomPlugin : public MHivemesh1Plugin {
 public:
  // The product's identities: the first "Glarvex", the second empty.
  static constexpr const char* kIdentity = "Glarvex";

  // The product over MCustomPluginSources::Current(). Throws MException when the
  // definition cannot be read.
  explicit MCustomPlugin(MPluginCreateParams& params);
  // The product over other items (tests). Throws MException when the definition cannot be read.
  MCustomPlugin(MPluginCreateParams& params, const MCustomPluginSources& sources);
  ~MCustomPlugin() override;

  // The modular host's feature set-up, then the product's: 1 to 2 channels, every macro
  // control fully automatable, only macro controls published (also by a host embedding
  // it), the macro, LFO and controller counts ("multi", "mod", "midi"), reset on preset
  // ("resetonpreset"), the input buses ("sidechain": two when non-zero, else one), the A/B
  // snapshots and oversampling range, and the smart-interpolation settings.
  void InitializePluginFeatures() override;
  // The host's macro controls, then "ignoremultiparameters": every macro control storable,
  // then each listed one (1-based, comma-separated) neither storable nor stored in presets.
  // Throws MException "Incorrect ignore multiparameters settings." for a number below 1 or
  // above the macro count.
  void FinalizePluginFeatures() override;
  // The engine's initialisation, then with the parameter registry rebuilt once at the end:
  // the stored configuration loaded, bypass off, "latencyreporting", the modules to store
  // ("storemodule"), the ceiling parameter ("CeilingParam") and the preset identifiers.
  // Throws MException "Ceiling parameter has not been found." for an unknown ceiling
  // parameter, and what reading the configuration throws; the steps after the failing one
  // are not run.
  void InitializePlugin() override;
  // The engine's, then only the first "publicmulti" macro controls stay published.
  void PostProcessParameters() override;
  // [audio-thread, lock-free] The ceiling parameter's level as a linear gain (10^(dB/20)
  // of its current value); the engine's ceiling without one.
  double GetCeiling() override;
  // The complete modular configuration (modules, routing, macro controls, modulators).
  // Both stores rebuild the grid when reading: the ceiling parameter is looked up again
  // afterwards (none when the new grid lacks it; the store road holds the audio thread out
  // meanwhile).
  void StoreCustomPluginBaseSettings(MXmlStore& store) override;
  // The product's state, in either direction: "Bypass", "Oversampling" (the holder's
  // choice, clamped on loading to what the definition offers), "AB", "EditorSize2" (while
  // resizable: "w,h"; loading also takes "w;h"), the preset folders (unless the definition
  // turns them off) and names of every preset identifier, the modules to store, and the
  // A/B arrays "a" and "b". Saving first takes the live macro values into the chosen state;
  // loading ends by applying the chosen state to the storable public macro controls.
  // Throws nothing: a failure ends the call (the snapshots stay unfilled) and, on a load,
  // goes to the load log.
  void Store(MXmlStore& store) override;
  // Array row (0 A, 1 B) as the compressed value of the sub-item name (created when
  // missing). Loading reads what whole doubles there are (none from a value of another
  // kind or damaged bytes); the entries beyond them take the macro controls' current values.
  void LoadArray(MXmlStore& store, const MStringT<60>& name, int row);

  // [main-thread] The GUI of the product's editor on the X display of $DISPLAY (or the
  // window system already running): the window system is made once for the process and
  // the module takes its style from the embedded pack, with the definition's main colours
  // (WindowsConfiguration). False (no editor) when the build has no X11 or the display
  // cannot be reached; also false, after the message box kResourcesMissing, when the GUI
  // fails to start.
  bool InitializeMWindows() override;
  // The window system's configuration from the definition root: an item "D" with
  // "MainColor0" to "MainColor3" copied from "color0" to "color3", each only when present.
  static void WindowsConfiguration(MXmlItem& definition, MXmlItem& item);
  static constexpr const char* kResourcesMissing =
      "Could not load the required resources. The software hasn't been installed correctly. Please reinstall the "
      "software and contact our support if that doesn't help.";
  // The product's editor: registers the skin images (once per process), then makes the
  // custom editor on parent and loads the definition's skin into it; the load's MException
  // passes (the editor is deleted then).
  MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) override;

  // Borrowed from its module; null when the definition names none.
  MParameter* GetCeilingParameter() const { return m_CeilingParameter; }

 private:
  // The steps of InitializePlugin inside the registry guard.
  void LoadFixedConfiguration();
  // Looks "CeilingParam" up in the registry; false when it names a parameter the registry
  // lacks (no ceiling then).
  bool ResolveCeiling();

  MStringT<60> m_CeilingName;
  MParameter* m_CeilingParameter = nullptr;
  // Borrowed: the ceiling parameter when it is a level in decibels (one of the two level
  // types); both null otherwise.
  MParameterDoubleT<MValueGainCO, double>* m_CeilingGainCO = nullptr;
  MParameterDoubleT<MValueGain, double>* m_CeilingGain = nullptr;
  MCustomPluginSources m_Sources;
};
