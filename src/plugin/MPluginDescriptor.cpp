/*
 * Builds a catalogue entry from copied arguments, then completes blank names.
 */
#include "plugin/MPluginDescriptor.h"

MPluginDescriptor::MPluginDescriptor(const MStringT<60>& id, const MStringT<60>& name, const MStringT<60>& fullName,
                                     const MStringT<60>& category, FactoryFunction factory, int inputCount,
                                     int outputCount, char enableMIDIInput)
    : ID(id),
      Name(name),
      FullName(fullName),
      Category(category),
      InputCount(inputCount),
      OutputCount(outputCount),
      EnableMIDIInput(static_cast<uint8_t>(enableMIDIInput != 0)),
      Factory(factory) {
  // The order matters: given only the id "Delay", Name becomes "Delay" first, so FullName copies
  // that and not an empty string.
  if (Name.IsEmpty()) Name = ID;
  if (FullName.IsEmpty()) FullName = Name;
}
