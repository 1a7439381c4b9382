/*
 * Converts between the host's tight 8-bit RGBA images, PNG or JPEG files, and module worlds, and
 * resizes images. Files are read whole and decoded from memory with stb_image. PNG output is
 * encoded into a byte vector and written through WriteFileAtomically. ResizeImage precomputes
 * per-axis weight spans with AreaSpans, then runs a horizontal and a vertical pass over
 * premultiplied doubles. ImageToWorld and WorldToImage reorder channels between RGBA bytes and
 * ARGB pixels, stepping rows with WorldRow.
 */
#include "host/image.h"

#include <algorithm>
#include <cmath>

#include "host/host_services.h"
#include "host/project.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace vvhost {

namespace {

// Called by stb_image_write for each encoded chunk, which is appended to the vector passed as
// context.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// One pass of the area resampler: `count` output samples along an axis of
// `in` input samples, each the coverage-weighted mean of what it spans.
struct Span {
    // Index of the first input sample covered; weights[k] belongs to sample first + k.
    int first;
    std::vector<double> weights;
};

// When shrinking, output i covers input interval [i*scale, (i+1)*scale). With in 4 and out 2,
// output 1 takes samples 2 and 3 at 0.5 each. When enlarging, a one-sample window is centred on
// the output's mapped centre. With in 2 and out 4, output 1 has c 0.25, giving 0.75 on sample 0
// and 0.25 on sample 1.
std::vector<Span> AreaSpans(int in, int out) {
    std::vector<Span> spans(static_cast<size_t>(out));
    double scale = static_cast<double>(in) / out;
    for (int i = 0; i < out; ++i) {
        double lo = i * scale, hi = (i + 1) * scale;
        if (scale < 1) {  // enlarging: one source sample wide, centred
            double c = (i + 0.5) * scale - 0.5;
            lo = std::clamp(c, 0.0, in - 1.0);
            hi = lo + 1;
        }
        int first = static_cast<int>(std::floor(lo));
        // Clamped to the last input sample, so hi landing on or past the edge cannot index beyond
        // it.
        int last = std::min(in - 1, static_cast<int>(std::ceil(hi)) - 1);
        Span& s = spans[static_cast<size_t>(i)];
        s.first = first;
        double total = 0;
        for (int k = first; k <= last; ++k) {
            double w = std::min(hi, k + 1.0) - std::max(lo, static_cast<double>(k));
            s.weights.push_back(w > 0 ? w : 0);
            total += s.weights.back();
        }
        // Normalising makes a span's weights sum to 1. A span with no coverage gets all zeros.
        for (double& w : s.weights) w = total > 0 ? w / total : 0;
    }
    return spans;
}

}  // namespace

Image SolidImage(int width, int height, uint32_t rgba) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) StoreRgba(&img.rgba[i], rgba);
    return img;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes, error)) return false;
    int w = 0, h = 0, channels = 0;
    // stb takes an int length, so a larger file is refused before decoding.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        *error = path + " is too large";
        return false;
    }
    // The final 4 makes stb expand every input to four channels, so rgba is always w * h * 4
    // bytes.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        *error = path + " is not a PNG or JPEG image we can read (" + stbi_failure_reason() + ")";
        return false;
    }
    image->width = w;
    image->height = h;
    image->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool SavePng(const std::string& path, const Image& image, std::string* error) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        *error = "cannot encode " + path + " as PNG";
        return false;
    }
    return WriteFileAtomically(path, png.data(), png.size(), error);
}

Image ResizeImage(const Image& src, int width, int height) {
    // An unchanged size returns a copy with no resampling.
    if (src.width == width && src.height == height) return src;
    std::vector<Span> xs = AreaSpans(src.width, width), ys = AreaSpans(src.height, height);
    // Horizontal pass into premultiplied doubles, then vertical.
    std::vector<double> rows(static_cast<size_t>(width) * src.height * 4);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            const Span& s = xs[static_cast<size_t>(x)];
            for (size_t k = 0; k < s.weights.size(); ++k) {
                const uint8_t* p = src.At(s.first + static_cast<int>(k), y);
                // Colour is scaled by alpha times weight, so a fully transparent pixel adds no
                // colour to the sum.
                double a = p[3] / 255.0 * s.weights[k];
                acc[0] += p[0] * a;
                acc[1] += p[1] * a;
                acc[2] += p[2] * a;
                acc[3] += a;
            }
            std::copy(acc, acc + 4, &rows[(static_cast<size_t>(y) * width + x) * 4]);
        }
    }
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const Span& s = ys[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < s.weights.size(); ++k) {
                const double* p = &rows[(static_cast<size_t>(s.first + static_cast<int>(k)) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * s.weights[k];
            }
            uint8_t* o = out.At(x, y);
            double a = acc[3];
            for (int c = 0; c < 3; ++c)
                o[c] = a > 0 ? static_cast<uint8_t>(std::clamp(std::lround(acc[c] / a), 0L, 255L)) : 0;
            o[3] = static_cast<uint8_t>(std::clamp(std::lround(a * 255.0), 0L, 255L));
        }
    }
    return out;
}

void ImageToWorld(const Image& image, PF_EffectWorld* world) {
    for (int y = 0; y < image.height; ++y) {
        PF_Pixel* row = WorldRow(*world, y);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // PF_Pixel stores alpha first, so the RGBA bytes are reordered.
            row[x] = PF_Pixel{p[3], p[0], p[1], p[2]};
        }
    }
}

Image WorldToImage(const PF_EffectWorld& world) {
    Image img;
    img.width = world.width;
    img.height = world.height;
    img.rgba.resize(static_cast<size_t>(world.width) * world.height * 4);
    for (int y = 0; y < world.height; ++y) {
        const PF_Pixel* row = WorldRow(world, y);
        for (int x = 0; x < world.width; ++x) {
            uint8_t* o = img.At(x, y);
            o[0] = row[x].red;
            o[1] = row[x].green;
            o[2] = row[x].blue;
            o[3] = row[x].alpha;
        }
    }
    return img;
}

}  // namespace vvhost
