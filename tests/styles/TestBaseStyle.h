#pragma once
// A style with the base style's own answers; what the base style leaves to the styles built
// on it is answered plainly, and the shape colour and the value-bar colour are the test's.
#include "styles/MBaseStyle.h"
#include "styles/MPlainStyle.h"

struct TestBaseStyle : MPlainStyleOperations<MBaseStyle> {
  MColor GetColor(MStdColor::Enum color, MControl*, MControlState::Set) override {
    return color == MStdColor::Shape ? m_Shape : MColor(0, 0, 0, 255);
  }
  MColor GetValueButtonColor(MControlValue&) override { return m_ValueButton; }
  bool IsInverted(MControl&, MControlState::Set) override { return false; }
  int GetCaptionHeight(MControlType::Enum, MCaptionType::Enum, char) override { return 0; }
  MVector2DT<int> GetBorderSize(MControlType::Enum, char) override { return {}; }

  MColor m_Shape{0, 0, 0, 255};
  MColor m_ValueButton{0, 0, 0, 0};
};
