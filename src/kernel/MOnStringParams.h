#pragma once
// MOnStringParams: the record of an event that carries one text (a text entry's result).
#include "kernel/MEvent.h"
#include "kernel/MString.h"

struct MOnStringParams : MOnNotifyParams {
  MStringT<60> m_String;
};
