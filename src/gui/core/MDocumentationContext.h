#pragma once
// MDocumentationContext: the state of one documentation run over the control tree, owned by
// whoever starts the run. Controls receive it to document the windows they open.
//
// Threads: [main-thread].
#include "kernel/MHashMap.h"
#include "kernel/MString.h"

#include <cstdint>
#include <vector>

class MBitmap;
class MStream;

class MDocumentationContext {
 public:
  // Registers a window ID (A to Z case and diacritics ignored); true when it was registered
  // already, which leaves the register as it is.
  bool AddWindowID(const MStringT<60>& id);

  // The window IDs documented so far, sorted.
  std::vector<MStringT<60>> m_WindowIDs;
  int32_t m_DocumentedCount = 0;     // controls documented so far (GenerateDoc_)
  int32_t m_WindowStart = 0;         // the documented count when the current window began
  MStream* m_Output = nullptr;       // borrowed: where the pages go
  MBitmap* m_WindowImage = nullptr;  // borrowed: the picture of the current window; may be null
  MStringT<60> m_ImagesFolder;
  int m_Depth = 0;                   // nesting depth of the control being documented
  int m_WindowDepth = 0;             // the depth at which the current window started
  int m_HeadingLevel = 0;
  bool m_SubWindow = false;           // the root control of a window documented inside another
  // One HTML description per kind of control (its "controlname"), added by the first
  // control of that kind the run meets; the owner of the run places them.
  MHashMapStringToString m_Glossary;
};
