#pragma once
// MPluginDescriptor: one entry of a modular host's module catalogue. It names the module
// three ways (the identifier the module is created under, the name a lookup compares first
// and the base of the full names its placed instances get), files it under a category,
// holds the factory that creates the module's plug-in object, and gives the module's
// connection to the grid: how many inputs and outputs it takes and whether its MIDI input
// starts switched on.
//
// A descriptor owns its strings and nothing else; nothing changes it after construction,
// so grid slots keep a pointer to theirs for their whole life. Threads: read-only once
// built.
#include <cstdint>

#include "kernel/MString.h"

class MAudioPlugin;
struct MPluginCreateParams;

class MPluginDescriptor {
 public:
  // Creates a new plug-in object of the module from its host's creation parameters; the
  // caller owns the result.
  using FactoryFunction = MAudioPlugin& (*)(MPluginCreateParams&);

  // Copies the arguments; then an empty name takes the identifier, and an empty full name
  // takes the (completed) name.
  MPluginDescriptor(const MStringT<60>& id, const MStringT<60>& name, const MStringT<60>& fullName,
                    const MStringT<60>& category, FactoryFunction factory, int inputCount, int outputCount,
                    char enableMIDIInput);

  // The module's identifier ("Delay", "VolPan"): the id its grid slots are created under.
  MStringT<60> ID;
  // Compared first by a lookup; a grid slot's name.
  MStringT<60> Name;
  // Compared by the second lookup pass; the base of each placed instance's unique full name.
  MStringT<60> FullName;
  MStringT<60> Category;
  // Grid inputs: 0 none (the module is given no input bus), 1 or 2 that many, negative
  // variable per placed instance.
  int32_t InputCount;
  // Grid outputs: positive fixed; negative adjustable per instance, starting at the
  // absolute value.
  int32_t OutputCount;
  // The default of a placed instance's MIDI input switch.
  uint8_t EnableMIDIInput;
  FactoryFunction Factory;
};
