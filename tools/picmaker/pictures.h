// The show's six pictures, each made for where the show puts it:
//
//   sorva.pcx     320x200  the title, seen through the mirror lens; colours
//                          0..63 are shown as greys (the scene's grey ramp)
//   vorlek10.pcx  640x100  a panorama cut into nine strips; 0..63 greys;
//                          entry 64 is the colour of the loudest beat square
//   pola2.pcx     320x200  only the top-left 65x65 tile is shown, mirrored and
//   pola.pcx      320x200  ANDed at two zooms: palettes built bit by bit, so
//                          the AND of two indices mixes the shapes they share
//   nimio.pcx     320x200  three words in rows 0..119, columns 0..199 (the
//                          bands), the top-left quarter enlarged; 0..63 greys
//   kem-m1.pcx    320x200  a logo on colour 0 (transparent) over rectangles of
//                          colour 15, which is white
#pragma once

#include <string>
#include <vector>

#include "tools/picmaker/indexed_image.h"

namespace picmaker {

struct Picture {
  std::string name;  // the file name the show opens
  IndexedImage image;
  bool greyLow;  // shown with the grey ramp over entries 0..63
};

// `fontDir` holds the DejaVu TrueType files.
std::vector<Picture> makePictures(const std::string& fontDir);

}  // namespace picmaker
