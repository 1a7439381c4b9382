// Helpers shared by the two dab implementations.
#ifndef VV_RENDER_BRUSH_INTERNAL_H
#define VV_RENDER_BRUSH_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render/brush.h"
#include "render/numeric.h"

namespace brush_detail {

// Beyond this a dab covers any buffer a host can make, so larger radii
// (from damaged pressure) change nothing but would overflow the squares.
constexpr float kMaxDabRadius = 1.0e6f;

inline PF_Pixel* Row(const PF_EffectWorld* world, int32_t y) {
    return reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(world->data) +
                                       static_cast<intptr_t>(y) * world->rowbytes);
}

inline uint32_t* RowWords(const PF_EffectWorld* world, int32_t y) {
    return reinterpret_cast<uint32_t*>(Row(world, y));
}

// Rows a dab may touch: the buffer's, but never beyond the span array.
inline int32_t DrawableHeight(const PF_EffectWorld* buffer, const SpanRecord* spans) {
    return std::min(buffer->height, spans->bufferHeight);
}

// A dab's box: centre +- extent, corners truncated toward zero, clamped
// to columns 0..width-1 and rows 0..height-1; pixels left <= x < right,
// top <= y < bottom.
struct DabBox {
    int32_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

inline DabBox ClampedBox(float x, float y, float extent, const PF_EffectWorld* buffer, const SpanRecord* spans) {
    const int32_t w = buffer->width;
    const int32_t h = DrawableHeight(buffer, spans);
    DabBox b{0, 0, 0, 0};
    if (w <= 0 || h <= 0 || buffer->data == nullptr) return b;
    b.left = std::clamp(TruncToInt(x - extent), 0, w - 1);
    b.right = std::clamp(TruncToInt(x + extent), 0, w - 1);
    b.top = std::clamp(TruncToInt(y - extent), 0, h - 1);
    b.bottom = std::clamp(TruncToInt(y + extent), 0, h - 1);
    return b;
}

inline void MarkRows(SpanRecord* spans, int32_t top, int32_t bottom) {
    if (top < spans->dirtyTop) spans->dirtyTop = top;
    if (bottom > spans->dirtyBottom) spans->dirtyBottom = bottom;
}

inline void WidenRow(SpanRecord* spans, int32_t y, int32_t left, int32_t right) {
    RowSpan& s = spans->rows[y];
    if (left < s.left) s.left = left;
    if (right > s.right) s.right = right;
}

// The whole box is marked dirty, as the dab's own record of where it may
// have written.
inline void MarkBox(SpanRecord* spans, const DabBox& b) {
    MarkRows(spans, b.top, b.bottom - 1);
    for (int32_t y = b.top; y < b.bottom; ++y) WidenRow(spans, y, b.left, b.right - 1);
}

inline PF_Pixel WithAlpha(PF_Pixel c, int32_t a) {
    c.alpha = static_cast<A_u_char>(a);
    return c;
}

inline uint32_t PackPixel(PF_Pixel p) {
    uint32_t v;
    std::memcpy(&v, &p, 4);
    return v;
}

// Paint and Air build up: old - ((old + 1) * a / 256) + a, as bytes.
inline uint8_t BuildUp(uint32_t old, uint32_t a) {
    return static_cast<uint8_t>(old - ((old + 1) * a) / 256 + a);
}

// Spans of the rows top..bottom, clipped to the rows that exist.
inline void DirtyRowRange(const SpanRecord* spans, int32_t height, int32_t* top, int32_t* bottom) {
    *top = std::max(spans->dirtyTop, 0);
    *bottom = std::min({spans->dirtyBottom, height - 1, spans->bufferHeight - 1});
}

}  // namespace brush_detail

#endif
