/*
 * Puts a note through a chain of tests that return early on a mismatch, and restarts the owner
 * only when none does; Store saves and loads the settings they read.
 */
#include "plugin/MMIDIResetProcessor.h"

#include "io/MXmlStore.h"
#include "modulation/MParameterAccess.h"

MMIDIResetProcessor::MMIDIResetProcessor() { m_MIDIProcessorName = "MIDI reset - (Re)Trigger"; }

void MMIDIResetProcessor::ProcessNote(MMIDINoteParams& p) {
  // Only waits for a holder to finish; the decision reads plain settings.
  { MLockerT<1> locker(m_MIDIProcessorLock); }
  if (!m_ResetEnabled) return;
  // Every kind other than kNoteOff is judged by the note-on settings.
  if (p.m_Kind != MMIDINoteParams::kNoteOff) {
    if (!m_NoteOn) return;
    if (m_NoteOnOnlyFirst && p.m_ChannelCount > 1) return;
  } else {
    if (!m_NoteOff) return;
    if (m_NoteOffOnlyLast && p.m_ChannelCount > 0) return;
  }
  if (p.m_Note < m_MinNote || p.m_Note > m_MaxNote) return;
  // The setting counts from 1 and the record from 0, so 3 matches an m_Channel of 2.
  if (m_Channel > 0 && m_Channel != p.m_Channel + 1) return;
  // A minimum above 1e-10 stops note-offs of velocity 0.
  if (m_MinVelocity - 1e-10 > p.m_Velocity || p.m_Velocity - 1e-10 > m_MaxVelocity) return;
  MIDIReset();
}

void MMIDIResetProcessor::Store(MXmlStore& store) {
  // The defaults match the header's initialisers; changing one here alters what existing stores
  // load where the attribute is missing.
  MStoreAttribute(store, "Enabled", m_ResetEnabled, false);
  MStoreAttribute(store, "NoteOn", m_NoteOn, true);
  MStoreAttribute(store, "NoteOnOnlyFirst", m_NoteOnOnlyFirst, false);
  MStoreAttribute(store, "NoteOff", m_NoteOff, false);
  MStoreAttribute(store, "NoteOffOnlyLast", m_NoteOffOnlyLast, false);
  MStoreAttribute(store, "MinVelocity", m_MinVelocity, 0.0);
  MStoreAttribute(store, "MaxVelocity", m_MaxVelocity, 1.0);
  MStoreAttribute(store, "Channel", m_Channel, 0);
  MStoreAttribute(store, "MinNote", m_MinNote, 0);
  MStoreAttribute(store, "MaxNote", m_MaxNote, 127);
  MStoreAttribute(store, "Phase", m_Phase, 0.0);
  MStoreAttribute(store, "SingleShot", m_SingleShot, false);
  MStoreAttribute(store, "SingleShotReset", m_SingleShotReset, true);
}
