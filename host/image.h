// Images as the host keeps them: 8-bit RGBA, straight alpha, tight rows.
// PNG and JPEG come in through stb_image, PNG goes out through
// stb_image_write; worlds (ARGB PF_Pixel, padded rows) convert both ways.
#ifndef VV_HOST_IMAGE_H
#define VV_HOST_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_api.h"

namespace vvhost {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4

    uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A colour given as 0xRRGGBBAA into one pixel's four bytes.
inline void StoreRgba(uint8_t* pixel, uint32_t rgba) {
    pixel[0] = static_cast<uint8_t>(rgba >> 24);
    pixel[1] = static_cast<uint8_t>(rgba >> 16);
    pixel[2] = static_cast<uint8_t>(rgba >> 8);
    pixel[3] = static_cast<uint8_t>(rgba);
}

Image SolidImage(int width, int height, uint32_t rgba);  // 0xRRGGBBAA
bool LoadImageFile(const std::string& path, Image* image, std::string* error);
// Written through a temporary file, like projects.
bool SavePng(const std::string& path, const Image& image, std::string* error);

// Area-averaged (in premultiplied form, so transparent pixels do not
// bleed their colour) to any size.
Image ResizeImage(const Image& source, int width, int height);

// The world must have the image's size.
void ImageToWorld(const Image& image, PF_EffectWorld* world);
Image WorldToImage(const PF_EffectWorld& world);

}  // namespace vvhost

#endif
