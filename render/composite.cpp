/*
 * Combines the painted output with the input layer in place, pixel by pixel, by the composite
 * mode. ComposePixel holds each mode's rule, and ModeHasPass names the modes that have one.
 * CompositeLayer walks the rows both worlds share and gives each row to the reference loop or,
 * when the fast raster path is selected, to FastRow. FastRow does groups of four pixels with SSE2
 * for each mode's rule. It hands the last width % 4 pixels, unknown modes and builds without SSE2
 * to the reference loop.
 */
#include "render/composite.h"

#include <algorithm>
#include <cstring>

#include "core/params.h"
#include "render/brush.h"
#include "render/brush_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace brush_detail;

PF_Pixel ComposePixel(int32_t mode, PF_Pixel o, PF_Pixel i) {
    switch (mode) {
        case kCompOverOriginal: return BlendOver(o, i);
        case kCompUnderOriginal: return BlendOver(i, o);
        case kCompTrackMatte:
            // Painted colour kept, alpha cut to whichever is lower.
            o.alpha = std::min(o.alpha, i.alpha);
            return o;
        case kCompTrackMatteVisible: {
            // Painted over input, but with the input's alpha, so the result is never more opaque
            // than the input.
            PF_Pixel r = BlendOver(o, i);
            r.alpha = i.alpha;
            return r;
        }
        case kCompAsMatte: {
            PF_Pixel r = i;
            // An input alpha of 255 passes the painted alpha unchanged (256 * a / 256), and 0
            // gives 0; input 128 under painted 200 gives 129 * 200 / 256 = 100.
            r.alpha = static_cast<A_u_char>(((i.alpha + 1) * o.alpha) / 256);
            return r;
        }
        case kCompAsInverseMatte: {
            PF_Pixel r = i;
            // Painted alpha 0 passes the input alpha unchanged, and 255 leaves ia / 256, which is
            // 0; painted 128 over input 200 gives 128 * 200 / 256 = 100.
            r.alpha = static_cast<A_u_char>(((256 - o.alpha) * i.alpha) / 256);
            return r;
        }
        case kCompInOriginalAlphaOnly: {
            PF_Pixel r = i;
            r.alpha = o.alpha;
            return r;
        }
        case kCompUnderOriginalAlphaOnly: {
            PF_Pixel r = i;
            r.alpha = std::max(i.alpha, o.alpha);
            return r;
        }
        // No pass: the painted pixel stays as it is.
        default: return o;
    }
}

// The same eight modes ComposePixel has cases for; CompositeLayer does nothing at all for any
// other.
bool ModeHasPass(int32_t mode) {
    switch (mode) {
        case kCompOverOriginal:
        case kCompUnderOriginal:
        case kCompTrackMatte:
        case kCompTrackMatteVisible:
        case kCompAsMatte:
        case kCompAsInverseMatte:
        case kCompInOriginalAlphaOnly:
        case kCompUnderOriginalAlphaOnly: return true;
        default: return false;
    }
}

namespace {

void ReferenceRow(int32_t mode, PF_Pixel* out, const PF_Pixel* in, int32_t width) {
    for (int32_t x = 0; x < width; ++x) out[x] = ComposePixel(mode, out[x], in[x]);
}

#if defined(__SSE2__)
// Four pixels of `top` over `bottom` as BlendOver gives them, the usual
// groups first: each pixel a clear top (the bottom), an opaque top or one
// over nothing (the top); then an opaque bottom, exact in integers.
inline __m128i OverGroup(__m128i top, __m128i bottom) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ta = _mm_and_si128(top, mask);
    // Alpha is the low byte of each 32-bit lane, and a compare is all ones in a lane that matches,
    // so a movemask of 0xFFFF means all four lanes match.
    const __m128i clear = _mm_cmpeq_epi32(ta, zero);
    __m128i plain = _mm_or_si128(clear, _mm_cmpeq_epi32(ta, mask));
    // Clear tops give the bottom and opaque tops the top, as BlendOver does.
    if (_mm_movemask_epi8(plain) == 0xFFFF)
        return SelectBits(clear, bottom, top);
    const __m128i ba = _mm_and_si128(bottom, mask);
    // A clear bottom under a non-clear top also gives the top, so the same select still holds.
    plain = _mm_or_si128(plain, _mm_cmpeq_epi32(ba, zero));
    if (_mm_movemask_epi8(plain) == 0xFFFF)
        return SelectBits(clear, bottom, top);
    // All four bottoms opaque: the exact integer route; otherwise the float one.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(ba, mask)) == 0xFFFF) return OverOpaqueBottom(top, bottom);
    return BlendOverGroup(top, bottom);
}

// The colour of `px` with the alpha bytes of `alpha` (nothing else set there).
inline __m128i ColorWithAlpha(__m128i px, __m128i alpha) {
    return _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0xFF), px), alpha);
}

// Each group of four through `group(out, in)`, the last few pixels one by one.
template <typename Group>
void GroupRow(int32_t mode, PF_Pixel* out, const PF_Pixel* in, int32_t width, Group group) {
    int32_t x = 0;
    // Loads and stores are unaligned and write back over `out`. Width 10 gives groups at 0 and 4,
    // then pixels 8 and 9 one by one; a width below 4 goes entirely to ReferenceRow.
    for (; x + 4 <= width; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(at, group(_mm_loadu_si128(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x))));
    }
    ReferenceRow(mode, out + x, in + x, width - x);
}

void FastRow(int32_t mode, PF_Pixel* out, const PF_Pixel* in, int32_t width) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i c256 = _mm_set1_epi32(256);
    // Products of alphas below 2^16, so 16-bit multiplies are exact.
    switch (mode) {
        case kCompOverOriginal: {
            int32_t x = 0;
            for (; x + 4 <= width; x += 4) {
                __m128i* at = reinterpret_cast<__m128i*>(out + x);
                const __m128i o = _mm_loadu_si128(at);
                // Opaque paint stays: nothing to read or write.
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(o, mask), mask)) == 0xFFFF) continue;
                _mm_storeu_si128(at, OverGroup(o, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x))));
            }
            ReferenceRow(mode, out + x, in + x, width - x);
            return;
        }
        case kCompUnderOriginal:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) { return OverGroup(i, o); });
            return;
        case kCompTrackMatte:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) {
                // The byte minimum of the two masked alphas is the lower alpha.
                return ColorWithAlpha(o, _mm_min_epu8(_mm_and_si128(o, mask), _mm_and_si128(i, mask)));
            });
            return;
        case kCompTrackMatteVisible:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) {
                return ColorWithAlpha(OverGroup(o, i), _mm_and_si128(i, mask));
            });
            return;
        case kCompAsMatte:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) {
                // (ia + 1) * oa is at most 256 * 255, and the shift by 8 is ComposePixel's
                // division by 256.
                const __m128i ia = _mm_add_epi32(_mm_and_si128(i, mask), one);
                return ColorWithAlpha(i, _mm_srli_epi32(_mm_mullo_epi16(ia, _mm_and_si128(o, mask)), 8));
            });
            return;
        case kCompAsInverseMatte:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) {
                const __m128i oa = _mm_sub_epi32(c256, _mm_and_si128(o, mask));
                return ColorWithAlpha(i, _mm_srli_epi32(_mm_mullo_epi16(oa, _mm_and_si128(i, mask)), 8));
            });
            return;
        case kCompInOriginalAlphaOnly:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) { return ColorWithAlpha(i, _mm_and_si128(o, mask)); });
            return;
        case kCompUnderOriginalAlphaOnly:
            GroupRow(mode, out, in, width, [&](__m128i o, __m128i i) {
                return ColorWithAlpha(i, _mm_max_epu8(_mm_and_si128(i, mask), _mm_and_si128(o, mask)));
            });
            return;
        // Any other mode goes through ComposePixel one pixel at a time.
        default: ReferenceRow(mode, out, in, width);
    }
}
#else
// Without SSE2 the fast path is the reference loop.
void FastRow(int32_t mode, PF_Pixel* out, const PF_Pixel* in, int32_t width) { ReferenceRow(mode, out, in, width); }
#endif

}  // namespace

void CompositeLayer(int32_t mode, PF_EffectWorld* output, const PF_EffectWorld* input) {
    // Modes without a pass and worlds without pixels leave the output untouched.
    if (!ModeHasPass(mode) || output->data == nullptr || input->data == nullptr) return;
    // Only the overlap of the two worlds is combined; each row is addressed through its own
    // world's rowbytes.
    const int32_t width = std::min(output->width, input->width);
    const int32_t height = std::min(output->height, input->height);
    const bool fast = GetRasterPath() == RasterPath::kFast;
    for (int32_t y = 0; y < height; ++y) {
        PF_Pixel* out = Row(output, y);
        const PF_Pixel* in = Row(input, y);
        if (fast) FastRow(mode, out, in, width);
        else ReferenceRow(mode, out, in, width);
    }
}
