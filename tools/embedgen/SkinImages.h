#pragma once
// The product's skin images, drawn at build time: knob strips, lights, buttons, switches,
// faders, glass overlays, panels and the editor's background, each at the size the skin
// places it, written as MIMG (MimgWriter.h). Everything is computed from the tables of
// SkinImages.cpp: the same build gives the same bytes.
#include <string>
#include <vector>

struct SkinImage {
  std::string name;
  int width = 0;
  int height = 0;
  std::string mimg;  // the encoded image
};

// The 39 images in registration order.
std::vector<SkinImage> BuildSkinImages();
