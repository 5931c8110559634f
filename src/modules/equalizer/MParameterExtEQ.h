#pragma once
// MParameterExtEQ: the host parameters of an equaliser's bands, seven per band (seventeen in
// the dynamic form), each bound to a field of its band point.
//
// What is here so far: the shell the equaliser calls. Building the band parameters and
// binding them to the band points come with the equaliser's host parameters.
//
// Threads: [main-thread] set-up.
#include "params/MParameterExt.h"

class MAudioPluginBase;

class MParameterExtEQ : public MParameterExt {
 public:
  // [main-thread] Builds the band parameters of equalizer, their identifiers prefixed by
  // name (nothing yet).
  template <class Equalizer>
  void Create(Equalizer& /*equalizer*/, const MStringT<60>& /*name*/) {}
  // [main-thread] Binds every band parameter to the current band points (nothing yet).
  void UpdateParameterAssociations() {}
  void AddParametersToPlugin(MAudioPluginBase& /*plugin*/) override {}
};
