// The fast kernels (being written: forward to the reference for now).
#include "render/brush.h"

namespace fast {

void BeginStroke(const PF_EffectWorld*) {}

void DabSolid(float r, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    reference::DabSolid(r, x, y, c, b, s);
}
void DabPaint(float r, float f, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    reference::DabPaint(r, f, x, y, c, b, s);
}
void DabAir(float r, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    reference::DabAir(r, x, y, c, b, s);
}
void DabSquare(float r, float f, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    reference::DabSquare(r, f, x, y, c, b, s);
}
void CompositeStroke(const StrokeRenderRecord& record, PF_EffectWorld* buffer, PF_EffectWorld* output,
                     SpanRecord* spans) {
    reference::CompositeStroke(record, buffer, output, spans);
}

}  // namespace fast
