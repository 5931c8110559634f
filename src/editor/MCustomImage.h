#pragma once
// MCustomImage: a static picture of the skin, one image stretched over the control, with an
// optional second image for the disabled state. It shows no value and takes no mouse input:
// clicks fall through to the control beneath. The loaded image gives the control its size
// (skin pixels); the editor rescales it, and the picture's variant follows the width.
//
// Opacity: "alpha" scales every blit; while disabled the disabled image is drawn at full
// opacity, or, without one, the image at the disabled alpha ("disabledalpha", 30).
//
// Skin elements are outside input: an image that no repository knows leaves its set empty,
// and a picture without images has size (0, 0) and paints nothing. Nothing here throws.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "graphics/MBitmapRepository.h"
#include "gui/core/MControl.h"

class MXmlItem;

class MCustomImage : public MControl {
 public:
  // A "static" control below parent that is no tab stop, is never hit and does not react
  // to the pointer; no pictures.
  MCustomImage(MControl& parent, const MStringT<60>& name);
  // Frees the disabled set, then the image set (and their half-size variants).
  ~MCustomImage() override;

  // [main-thread] "image" and "imagedisabled" from repository (then the global one), never
  // colourised; "alpha" (low 8 bits, 255); the disabled alpha; the size of the image's
  // largest picture, else of the disabled image's, else (0, 0).
  virtual void LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository);
  // [main-thread] Stretches the chosen picture over the control; false (Paint does not
  // follow).
  bool PaintBackground(MDrawer& drawer) override;

  MBitmapSet m_Image;          // "image"
  MBitmapSet m_ImageDisabled;  // "imagedisabled"
  uint8_t m_Alpha = 255;       // "alpha"
  uint8_t m_DisabledAlpha = 30;
};
