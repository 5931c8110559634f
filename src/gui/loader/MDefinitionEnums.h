#pragma once
// The enumerations a GUI definition's value elements name, each in the form MValueEnumT
// takes (params/MValueEnum.h): its keywords, its number of values and the value an empty
// or unknown text gives in a definition. Enumerations that already have that form
// (MKeywords::MStdFont, MKeywords::MCaptionType, MKeywords::MCheckBoxState,
// MLocale::Language, MLocale::Country) are used as they are; the ones here stand for
// enumerations kept as namespaces, or whose definition reading has another fallback than
// their own ParseString.
//
// Threads: constant; any thread may parse.
#include "graphics/MStyleIndices.h"
#include "gui/core/MControl.h"
#include "gui/core/MStdCursor.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MString.h"

namespace MDefinitionEnums {

// The standard icons a text can name: all but the last table entry ("controlitem"), which
// is only ever set in code.
struct MStdIcon {
  static constexpr int Count = ::MStdIcon::ParsedCount;
  static constexpr const auto& Names = ::MStdIcon::Names;
  static int ParseString(const MStringT<60>& text) { return ::MStdIcon::ParseString(text); }
};

struct MStdBitmap {
  static constexpr int Count = ::MStdBitmap::Count;
  static constexpr const auto& Names = ::MStdBitmap::Names;
  static int ParseString(const MStringT<60>& text) { return ::MStdBitmap::ParseString(text); }
};

// Sixteen cursors, of which the last two (the drag-and-drop cursors) have no keyword: they
// show as "" and a stored "" reads back as the arrow.
struct MStdCursor {
  static constexpr int Count = ::MStdCursor::Count;
  static constexpr const auto& Names = ::MStdCursor::Names;
  static int ParseString(const MStringT<60>& text) { return ::MStdCursor::ParseString(text); }
};

struct MStdColor {
  static constexpr int Count = ::MStdColor::Count;
  static constexpr int Fallback = ::MStdColor::Fallback;
  static constexpr const auto& Names = ::MStdColor::Names;
  static int ParseString(const MStringT<60>& text) { return ::MStdColor::ParseString(text); }
};

// Object layouts and thread priorities read as the middle value ("Center") and the normal
// priority in definitions.
struct MHorizontalObjectLayout {
  static constexpr int Count = MKeywords::MHorizontalObjectLayout::KeywordCount;
  static constexpr int Fallback = MKeywords::kDefinitionObjectLayoutFallback;
  static constexpr const auto& Names = MKeywords::MHorizontalObjectLayout::Names;
  static int ParseString(const MStringT<60>& text) {
    return MParseKeywordOr<MKeywords::MHorizontalObjectLayout::Names>(text, Fallback);
  }
};

struct MVerticalObjectLayout {
  static constexpr int Count = MKeywords::MVerticalObjectLayout::KeywordCount;
  static constexpr int Fallback = MKeywords::kDefinitionObjectLayoutFallback;
  static constexpr const auto& Names = MKeywords::MVerticalObjectLayout::Names;
  static int ParseString(const MStringT<60>& text) {
    return MParseKeywordOr<MKeywords::MVerticalObjectLayout::Names>(text, Fallback);
  }
};

struct MThreadPriority {
  static constexpr int Count = MKeywords::MThread::Priority::KeywordCount;
  static constexpr int Fallback = MKeywords::kDefinitionPriorityFallback;
  static constexpr const auto& Names = MKeywords::MThread::Priority::Names;
  static int ParseString(const MStringT<60>& text) {
    return MParseKeywordOr<MKeywords::MThread::Priority::Names>(text, Fallback);
  }
};

struct MControlType {
  static constexpr int Count = ::MControlType::Count;
  static constexpr int Fallback = ::MControlType::Fallback;
  static constexpr const auto& Names = ::MControlType::Names;
  static int ParseString(const MStringT<60>& text) { return ::MControlType::ParseString(text); }
};

struct MModalValue {
  static constexpr int Count = ::MModalValue::Count;
  static constexpr const auto& Names = ::MModalValue::Names;
  static int ParseString(const MStringT<60>& text) { return ::MModalValue::ParseString(text); }
};

}  // namespace MDefinitionEnums
