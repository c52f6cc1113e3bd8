// The game ROM's gallery (package 50): its control, menu and costumes page with six costumes,
// the shared icons' and details panel's windows, the gallery camera before a figure on a
// plinth, the blink curve, the credits and the gallery's texts and pictures.
#pragma once

#include <string>

namespace galleryrom {

constexpr unsigned kGalleryPackage = 50;

// Writes Data/Gallery.pak under `root`; false when it cannot be written.
bool SaveGallery(const std::string& root);

}  // namespace galleryrom
