#pragma once
// MControlValue: the base of the controls bound to a value (knobs, value buttons,
// trackers): a content control that shows and edits one MValue.
// MKnob: a rotary knob with a caption (its label content) that the style paints.
//
// Threads: [main-thread]; the label content is read and replaced under the content lock.
#include <cstdint>

#include "gui/MControlContent.h"

class MValue;

class MControlValue : public MControlContent {
 public:
  // A control below parent bound to value (may be null); with ownsValue the control deletes
  // the value with itself.
  MControlValue(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);
  ~MControlValue() override;

  MValue* GetValue() const { return m_Value; }

 private:
  MValue* m_Value;
  bool m_OwnsValue;
};

class MKnob : public MControlValue {
 public:
  // Bit 0 of m_KnobFlags: the knob shows its value text.
  static constexpr uint8_t kShowsValueText = 0x01;

  // Type "knob", layout ratio x 100 and y 0, an empty caption, value text shown.
  MKnob(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);

  // [main-thread] Under the content lock: the caption becomes content (shared), InitContent
  // completes it, then the caption's data is made the knob's own (copied when shared) and
  // set to one line centred both ways (text flags 0x19); the knob repaints. The content
  // given keeps its flags.
  void SetLabelContent(const MContent& content);
  // The caption (a shared copy).
  MContent GetLabelContent();
  // The caption itself; hold the content lock while using it.
  virtual MContent& GetLabelContentRef() { return m_LabelContent; }

  MContent m_LabelContent;
  uint8_t m_KnobFlags = kShowsValueText;
};
