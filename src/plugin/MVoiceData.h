#pragma once
// MVoiceData: the base of the data a module keeps per voice; modules derive their voice
// records from it. The base holds nothing, and neither its destructor nor Release does
// anything.
struct MVoiceInfo;

class MVoiceData {
 public:
  virtual ~MVoiceData() = default;
  // The voice ended; a record frees or resets what it holds for the voice.
  virtual void Release() {}
};
