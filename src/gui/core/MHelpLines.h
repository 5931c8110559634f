#pragma once
// MAddHelpLine: the usage hint a control adds to its help information.
//
// Threads: [main-thread], as GetHelpInfo.
#include "gui/core/MControl.h"
#include "io/MXmlItem.h"
#include "kernel/MString.h"

// Appends to item one usage hint (an element "controlitem") holding line.
inline void MAddHelpLine(MXmlItem& item, const char* line) {
  auto* child = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
  child->m_Value = MVariant(MStringT<60>(line));
}
