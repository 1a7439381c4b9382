// Helpers shared by the dab kernels and the composites, reference and fast.
#ifndef VV_RENDER_BRUSH_INTERNAL_H
#define VV_RENDER_BRUSH_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render/brush.h"
#include "render/numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A dab's box: centre +- extent, corners truncated toward zero; pixels
// left <= x < right, top <= y < bottom, cut to the buffer. The ends are
// cut at width and height, not at the last column and row: clamped there,
// a half-open box could never reach the buffer's last column or row, so a
// stroke running along the right or bottom edge left it unpainted.
struct DabBox {
    int32_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

inline DabBox ClampedBox(float x, float y, float extent, const PF_EffectWorld* buffer, const SpanRecord* spans) {
    const int32_t w = buffer->width;
    const int32_t h = DrawableHeight(buffer, spans);
    DabBox b{0, 0, 0, 0};
    if (w <= 0 || h <= 0 || buffer->data == nullptr) return b;
    b.left = std::clamp(TruncToInt(x - extent), 0, w);
    b.right = std::clamp(TruncToInt(x + extent), 0, w);
    b.top = std::clamp(TruncToInt(y - extent), 0, h);
    b.bottom = std::clamp(TruncToInt(y + extent), 0, h);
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

// ---- blending for the fast composites

// BlendOver with the divisions by wt + wb done as one double reciprocal:
// a non-integral quotient lies at least 1 / (wt + wb) below the next
// integer, far more than the reciprocal's error, and the small bias keeps
// exact quotients from rounding down. Same bytes as BlendOver.
inline PF_Pixel BlendOverFast(PF_Pixel top, PF_Pixel bottom) {
    if (top.alpha == 0) return bottom;
    if (top.alpha == 255 || bottom.alpha == 0) return top;
    const int32_t wt = top.alpha * 255;
    const int32_t wb = (255 - top.alpha) * bottom.alpha;
    const double recip = 1.0 / static_cast<double>(wt + wb);
    auto channel = [&](int32_t b, int32_t t) {
        return static_cast<A_u_char>(static_cast<int32_t>(static_cast<double>(b * wb + t * wt) * recip + 1e-9));
    };
    PF_Pixel out;
    out.red = channel(bottom.red, top.red);
    out.green = channel(bottom.green, top.green);
    out.blue = channel(bottom.blue, top.blue);
    out.alpha = static_cast<A_u_char>(top.alpha + bottom.alpha - (top.alpha * bottom.alpha) / 255);
    return out;
}

#if defined(__SSE2__)
// Bit by bit, `a` where `mask` is set and `b` elsewhere (masks come from
// the vector compares, all ones or all zeros per lane).
inline __m128i SelectBits(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Over an opaque bottom wt + wb is 255 * 255, so each channel is
// (b * (255 - ta) + t * ta) / 255 exactly, and alpha stays 255; the
// division by 255 is (v + 1 + (v >> 8)) >> 8 for every v up to 255 * 255.
inline __m128i OverOpaqueBottom(__m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    auto half = [&](__m128i t, __m128i b) {
        // Lanes: alpha, red, green, blue of two pixels as 16-bit values.
        __m128i ta = _mm_shufflelo_epi16(t, 0x00);
        ta = _mm_shufflehi_epi16(ta, 0x00);
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(b, _mm_sub_epi16(c255, ta)), _mm_mullo_epi16(t, ta));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    const __m128i blended = _mm_packus_epi16(lo, hi);
    return _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0xFF), blended), _mm_set1_epi32(0xFF));
}

// BlendOver of four pixels over any bottom, the same bytes. A channel's
// (b * wb + t * wt) / (wt + wb) has integers below 2^24 on both sides, so
// floats hold them exactly; a quotient that is not whole lies at least
// 1 / 65025 below the next integer, more than half a float step at 255,
// so truncating the rounded division gives the integer quotient. The
// opaque top and the top over nothing come out of the formula as the top.
inline __m128i BlendOverGroup(__m128i top, __m128i bottom) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i ta = _mm_and_si128(top, byte);
    const __m128i ba = _mm_and_si128(bottom, byte);
    const __m128 fta = _mm_cvtepi32_ps(ta);
    const __m128 wt = _mm_mul_ps(fta, _mm_set1_ps(255.0f));
    const __m128 wb = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(255.0f), fta), _mm_cvtepi32_ps(ba));
    // Zero only with both alphas zero, where the bottom is taken below.
    const __m128 sum = _mm_max_ps(_mm_add_ps(wt, wb), _mm_set1_ps(1.0f));
    auto channel = [&](int shift) {
        const __m128 t = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(top, shift), byte));
        const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(bottom, shift), byte));
        const __m128 num = _mm_add_ps(_mm_mul_ps(b, wb), _mm_mul_ps(t, wt));
        return _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(num, sum)), shift);
    };
    // ta * ba fits 16 bits; / 255 as in OverOpaqueBottom.
    const __m128i v = _mm_mullo_epi16(ta, ba);
    const __m128i v255 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(v, _mm_set1_epi32(1)), _mm_srli_epi32(v, 8)), 8);
    const __m128i alpha = _mm_sub_epi32(_mm_add_epi32(ta, ba), v255);
    const __m128i blended = _mm_or_si128(_mm_or_si128(alpha, channel(8)), _mm_or_si128(channel(16), channel(24)));
    // A clear top leaves the bottom, colour and all (the formula gives
    // the bottom's colour too, except over a clear bottom).
    const __m128i keep_bottom = _mm_cmpeq_epi32(ta, _mm_setzero_si128());
    return SelectBits(keep_bottom, bottom, blended);
}
#endif

}  // namespace brush_detail

#endif
