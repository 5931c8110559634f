#pragma once
// MScopedControlFlag: sets a flag of a control for a scope and puts its former value back on
// every exit.
#include "gui/core/MControl.h"

class MScopedControlFlag {
 public:
  MScopedControlFlag(MControl& control, int flag, bool value)
      : m_Control(control), m_Flag(flag), m_Was(control.HasControlFlag(flag)) {
    control.SetControlFlag(flag, value);
  }
  ~MScopedControlFlag() { m_Control.SetControlFlag(m_Flag, m_Was); }
  MScopedControlFlag(const MScopedControlFlag&) = delete;
  MScopedControlFlag& operator=(const MScopedControlFlag&) = delete;

 private:
  MControl& m_Control;
  int m_Flag;
  bool m_Was;
};
