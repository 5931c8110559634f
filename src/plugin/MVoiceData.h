#pragma once
// MVoiceData: the base of the data a plug-in keeps per voice; modules derive their voice
// records from it. The engine owns the memory a record lives in: it asks the plug-in for
// the size (AllocateVoice(null)), has the record constructed there (AllocateVoice(data)),
// and at the end calls Release and the destructor in place, never delete.
#include <cstdint>

struct MVoiceInfo;
class MAudioPlugin;

class MVoiceData {
 public:
  MVoiceData() = default;
  MVoiceData(const MVoiceData&) = delete;
  MVoiceData& operator=(const MVoiceData&) = delete;
  virtual ~MVoiceData() = default;
  // The voice ended; a record frees or resets what it holds for the voice. Nothing here.
  virtual void Release() {}

  // Two words free for the voice's owner; 0 when the record is made.
  uint64_t m_Words[2] = {0, 0};
  // Borrowed: the plug-in the record belongs to (null until its owner sets it).
  MAudioPlugin* m_Owner = nullptr;
  // Whether the owner made a voice in this record for the current note (a modular host
  // sets it per module).
  uint8_t m_Created = 0;
};
