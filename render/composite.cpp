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
            o.alpha = std::min(o.alpha, i.alpha);
            return o;
        case kCompTrackMatteVisible: {
            PF_Pixel r = BlendOver(o, i);
            r.alpha = i.alpha;
            return r;
        }
        case kCompAsMatte: {
            PF_Pixel r = i;
            r.alpha = static_cast<A_u_char>(((i.alpha + 1) * o.alpha) / 256);
            return r;
        }
        case kCompAsInverseMatte: {
            PF_Pixel r = i;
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
        default: return o;
    }
}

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

// "Over Original": most of the frame is either untouched by paint (the
// input shows) or covered by opaque paint (the paint stays); edges mix
// the two within a group, and an opaque input takes any paint over it
// exactly in vector form.
void OverRow(PF_Pixel* out, const PF_Pixel* in, int32_t width) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i alpha_mask = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(out + x);
        const __m128i o = _mm_loadu_si128(at);
        const __m128i a = _mm_and_si128(o, alpha_mask);
        const __m128i clear = _mm_cmpeq_epi32(a, zero);
        const __m128i opaque = _mm_cmpeq_epi32(a, alpha_mask);
        if (_mm_movemask_epi8(opaque) == 0xFFFF) continue;
        const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        if (_mm_movemask_epi8(_mm_or_si128(clear, opaque)) == 0xFFFF) {
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(clear, i), _mm_andnot_si128(clear, o)));
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(i, alpha_mask), alpha_mask)) == 0xFFFF) {
            _mm_storeu_si128(at, OverOpaqueBottom(o, i));
        } else {
            _mm_storeu_si128(at, BlendOverGroup(o, i));
        }
    }
#endif
    for (; x < width; ++x) out[x] = BlendOverFast(out[x], in[x]);
}

}  // namespace

void CompositeLayer(int32_t mode, PF_EffectWorld* output, const PF_EffectWorld* input) {
    if (!ModeHasPass(mode) || output->data == nullptr || input->data == nullptr) return;
    const int32_t width = std::min(output->width, input->width);
    const int32_t height = std::min(output->height, input->height);
    const bool fast = GetRasterPath() == RasterPath::kFast;
    for (int32_t y = 0; y < height; ++y) {
        PF_Pixel* out = Row(output, y);
        const PF_Pixel* in = Row(input, y);
        if (fast && mode == kCompOverOriginal) OverRow(out, in, width);
        else ReferenceRow(mode, out, in, width);
    }
}
