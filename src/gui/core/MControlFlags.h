#pragma once
// MControlFlags: the 96 one-bit state flags every control carries, numbered from 0. The
// numbers are shared by the whole GUI (tree, event dispatch, painting, sizing, saved window
// state, documentation); MControlFlag names the ones whose meaning is fixed. A flag without
// a name here is a run-time flag of the event, painting or window code, which gives it its
// meaning; the defaults below still fix its value after construction.
//
// Threads: [main-thread], like the controls that hold the set.
#include <cstdint>

namespace MControlFlag {
enum Enum : int {
  kModuleRoot = 0,                  // the module's root control: its children become windows
  kEnabled = 1,                     // own enabled state ("enabled")
  kShowable = 2,                    // SetVisible may show the control (set by default)
  kVisible = 3,                     // own visibility ("visible")
  kUsesMainScreenScale = 4,         // the window takes the main screen's scale
  kWindowInitialized = 5,           // the window went through its first initialisation
  kInitialized = 6,                 // the control's branch went through InitializeAllControls
  kSystemWindowCreated = 7,         // the native window exists
  kNotifyWindowsOnDestruction = 8,  // the destructor tells MWindows::NotifyDestroyControl
  kTabStop = 9,                     // "tabstop"
  kRunningModally = 10,             // the window runs modally
  kActive = 11,                     // the window is the active one
  kCloseOnEscape = 12,              // "closeonescape"
  kCollapsable = 13,                // "collapsable"
  kShrinkWindowOnCollapse = 14,     // collapsing the control gives its space back to the window
  kGrewHorizontally = 15,           // expanding the collapsable control made its window wider
  kGrewVertically = 16,             // ... or taller
  kIsClientLayoutControl = 17,     // the control is its parent's client-layout control
  kLayoutKeepsRatioX = 18,          // "layoutsaveratiox"
  kLayoutKeepsRatioY = 19,          // "layoutsaveratioy"
  kKeptOnPartialDestruction = 20,   // DestroyControls with a start index skips the control
  kStyleInitialized = 21,           // set by the style's initialisation, cleared by DeInitializeStyle
  kDetectMinimalWidth = 22,         // "autodetectminimalsize" sets or clears 22 and 23
  kDetectMinimalHeight = 23,
  kLayoutRatioFollowsMinimalSize = 24,
  kConstantSize = 25,
  kMinimalSizeValid = 26,
  kKeepWindowSize = 27,
  kSizeEqualsMinimalWidth = 28,
  kSizeEqualsMinimalHeight = 29,
  kSizeFollowsMinimalSize = 30,
  kMinimalSizeCoversPlacedChildren = 31,
  kLayoutsSizeControl = 32,
  kClientLayoutWithoutScrollOffset = 33,
  kOverlayControl = 34,             // "overlaycontrol"
  kRelayoutParent = 35,             // a new size lays the parent out again
  kPlastic = 36,                    // "plastic"
  kViewOnly = 39,                   // the native window is only a view for a host
  kPlasticAdaptsSize = 37,          // "plasticadaptsize"
  kCaptionPanel = 38,               // the panel a style creates for a caption
  kMouseInput = 40,                 // the control takes mouse input (set by default)
  kShowPressed = 41,                // a pressed control is painted pressed (set by default)
  kStatic = 42,                     // "static": never hit, never performs mouse events
  kPassive = 43,                    // no repaint on focus or press; the parent's cursor
  kMouseReactive = 44,              // repaints when pressed, released, entered or left
  kCaptionUpperCase = 45,           // the style may show the control's caption in capitals (set by default)
  kNoCapture = 48,                  // a left press does not capture the pointer
  kF1Help = 49,                     // the window answers the help key (set by default)
  kPressEvent = 59,                 // a left press queues the press event
  kLeftPressed = 60,                // the press memories: set by a press of the button,
  kMiddlePressed = 61,              // cleared by its release or a pointer-left event
  kRightPressed = 62,
  kMovable = 63,                    // an unhandled left press moves the window
  kBorderPlaced = 46,               // placed over the parent's frame: not offset by its client
                                    // area, clipped to its layout area (list box scroll bars)
  kBorderPlacedOffsetFree = 47,     // a border-placed control that ignores the scroll offset
  kRepaintWholeWindow = 50,
  kUpperCase = 51,                  // the style may show the control's texts in capitals
  kUseParentHelp = 52,              // "useparenthelp"
  kDocumentedByParent = 53,
  kDocumentChildren = 54,
  kSection = 55,                    // documented as a section of its own
  kShowSubControlHelp = 56,
  kModuleTitle = 57,
  kTextShadow = 58,                 // the control's texts get the style's shadow
  kSubControlsEnabled = 65,         // cleared to disable every sub-control
  kStaysEnabled = 66,               // ignores a cleared kSubControlsEnabled of the parent
  kPointerInside = 67,
  kTrackingOff = 68,                // the window is moved or resized: the hover path stays
  kCursorsWhileInactive = 69,       // the window shows cursors while inactive when plug-in
                                    // keyboard input is off
  kEmbedded = 70,                   // the window lives in a host's view
  kShownModallyWithoutLoop = 71,    // set by ShowModal
  kNotMinimizable = 72,
  kResizeInProgress = 73,
  kWindowShown = 74,                // set by Show, cleared by CloseWindow and DoModal
  kResizableX = 75,
  kResizableY = 76,
  kFitFixedDimensions = 77,
  kMoveByCaption = 78,              // only a press in the caption moves the window (set by default)
  kMoveToScreenCenter = 80,         // "movetoscreencenter"
  kMoving = 81,                     // the window follows the pointer (a move in progress)
  kConfirmClose = 82,               // CanClose asks the user first
  kCancelWhenOutside = 83,          // a modal window ends with cancel on a click outside it
  kAcceptsDroppedFiles = 85,        // the control or a descendant takes dropped files
  kAutoSaveState = 86,              // "autosavestate"
  kSaveOnlyWhenConfirmed = 87,
  kSaveWindowPosition = 88,         // "savewindowpos"
  kSaveWindowSize = 89,             // "savewindowsize"
  kEnableSaveState = 90,            // "enablesavestate"
  kSaveSubControlState = 91,        // "savesubcontrolstate"
  kStateFileRead = 92,
  kStateLoaded = 93,
  kColorInversion = 94,             // painters draw the control inverted (kept by SetupStateDefaults)
  kColorInversionSpare = 95,        // the value of 94 saved while the control paints
  kCount = 96,
};
}  // namespace MControlFlag

class MControlFlags {
 public:
  // Flags 0-63 and 64-95 of a new control, flag 83 apart (it copies a global switch).
  static constexpr uint64_t kDefaultLow = 0x016A2301C0C0120EULL;
  static constexpr uint32_t kDefaultHigh = 0x0F51F803u;

  // All clear.
  constexpr MControlFlags() = default;
  // The flags of a new control; cancelWhenOutside gives flag 83.
  static constexpr MControlFlags Defaults(bool cancelWhenOutside) {
    MControlFlags flags;
    flags.m_Words[0] = static_cast<uint32_t>(kDefaultLow);
    flags.m_Words[1] = static_cast<uint32_t>(kDefaultLow >> 32);
    flags.m_Words[2] = kDefaultHigh;
    flags.Set(MControlFlag::kCancelWhenOutside, cancelWhenOutside);
    return flags;
  }

  // flag is 0 to 95; others read as clear and are never set.
  constexpr bool Has(int flag) const {
    return flag >= 0 && flag < MControlFlag::kCount && ((m_Words[flag >> 5] >> (flag & 31)) & 1u) != 0;
  }
  constexpr void Set(int flag, bool on) {
    if (flag < 0 || flag >= MControlFlag::kCount) return;
    const uint32_t bit = 1u << (flag & 31);
    m_Words[flag >> 5] = on ? (m_Words[flag >> 5] | bit) : (m_Words[flag >> 5] & ~bit);
  }
  constexpr bool operator==(const MControlFlags&) const = default;

  // Bits 0-31, 32-63 and 64-95.
  uint32_t m_Words[3] = {0, 0, 0};
};
