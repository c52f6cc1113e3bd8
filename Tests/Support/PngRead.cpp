/*
 * Decodes a PNG file into tightly packed RGB bytes with libpng's simplified API.
 */
#include "PngRead.h"

#include <png.h>

bool ReadPngRgb(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // The size depends on the format, so the format is set first: a 2 x 2 image needs 12 bytes in
    // RGB.
    rgb->resize(PNG_IMAGE_SIZE(image));
    *width = image.width;
    *height = image.height;
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}
