/*
 * Builds and reads a 32 x 32 table of smooth pseudo-random values that shift stroke points and
 * scale their pressure. SetUpWiggle runs once per render: it integrates the wiggles-per-second
 * parameter over time with IntegrateParamOverTime and turns the result into seed and phase
 * arguments with PhaseFromTicks. It then rebuilds the table with BuildNoiseTable and fills a
 * WiggleBlock from the wiggle parameters and the layer size. WigglePoint reads the table through
 * LatticeValue and Noise for each point. The table is one process-wide array, so it must be built
 * before points are wiggled, and every reader sees the last build.
 */
#include "render/wiggle.h"

#include <algorithm>
#include <cmath>

#include "core/params.h"
#include "render/numeric.h"

namespace {

// Written only by BuildNoiseTable; every read goes through LatticeValue, Noise or the pointer
// NoiseTable returns.
double gNoiseTable[kNoiseTableCells];

constexpr uint32_t kLcgMultiplier = 1103515245u;
constexpr uint32_t kLcgIncrement = 12345u;

// Next value of the generator, as a number in -1..1.
double NextUnit(uint32_t* state) {
    *state = *state * kLcgMultiplier + kLcgIncrement;
    // Takes the 15 bits of the state above its low 16 and maps 0..32767 to -1 .. 0.99994: 0 gives
    // -1, and 16384 gives 0.
    return static_cast<double>((*state / 65536u) % 32768u) / 16384.0 - 1.0;
}

// 16.16 fixed point: 98304 gives 1.5.
double FixedToDouble(PF_Fixed v) { return v / 65536.0; }

double SmoothStep(double f) {
    f = std::clamp(f, 0.0, 1.0);
    // 3f^2 - 2f^3 after clamping: 0.25 gives 0.15625 and 0.5 gives 0.5, with slope 0 at both ends.
    return f * f * (3.0 - 2.0 * f);
}

}  // namespace

double CubicBSpline(double k0, double k1, double k2, double k3, double u) {
    double u2 = u * u;
    double u3 = u2 * u;
    double v = 1.0 - u;
    // The four weights sum to 1. At u = 0 the value is (k0 + 4 k1 + k2) / 6, and at u = 1 it is
    // (k1 + 4 k2 + k3) / 6, so consecutive windows of one sequence join without a jump.
    return (1.0 / 6.0) * (v * v * v * k0 + (3.0 * u3 - 6.0 * u2 + 4.0) * k1 +
                          (3.0 * (u2 + u) - 3.0 * u3 + 1.0) * k2 + u3 * k3);
}

void BuildNoiseTable(int64_t base, int64_t stride, int64_t modulus, double phase) {
    // A non-positive modulus becomes 1, so every seed position reduces to 0 instead of dividing by
    // zero.
    if (modulus <= 0) modulus = 1;
    uint32_t seeds[6];
    // Six seeds from positions base - 2 stride .. base + 3 stride, each reduced into 0..modulus -
    // 1 and mixed into a 32-bit generator state with wrapping unsigned arithmetic.
    for (int k = 0; k < 6; ++k) {
        // Wrapping arithmetic keeps damaged arguments defined; real ones are small.
        int64_t s = static_cast<int64_t>(static_cast<uint64_t>(base) +
                                         static_cast<uint64_t>(k - 2) * static_cast<uint64_t>(stride)) %
                    modulus;
        if (s < 0) s += modulus;
        seeds[k] = 229283573u - static_cast<uint32_t>(s) * 341751747u;
    }
    // The cell generator restarts from the same state on every build, so each cell keeps the same
    // offset from build to build; only the phase and the seeds change.
    uint32_t cell = 12356789u;
    for (int i = 0; i < kNoiseTableCells; ++i) {
        // Each cell draws one value from each of the six seed generators, a six-value sequence,
        // and u = offset + phase says where along it the spline is read. With the phase in 0..1
        // and the offset in -1..1, u lies in -1..2, and one shift of the four-value window below
        // brings it back into 0..1.
        double u = NextUnit(&cell) + phase;
        double values[6];
        for (int k = 0; k < 6; ++k) values[k] = NextUnit(&seeds[k]);
        int first = 1;
        if (u < 0.0) {
            u += 1.0;
            first = 0;
        } else if (u > 1.0) {
            u -= 1.0;
            first = 2;
        }
        // As the phase wraps from near 1 to 0, PhaseFromTicks advances base by one stride, which
        // moves every seed down one slot. The window shift then reads the same four values at the
        // same u, so the table changes without a jump.
        gNoiseTable[i] = CubicBSpline(values[first], values[first + 1], values[first + 2],
                                      values[first + 3], u);
    }
}

const double* NoiseTable() { return gNoiseTable; }

double LatticeValue(int32_t i, int32_t j) {
    // Bits 6..10 of one coordinate are XORed with the low 5 bits of the other; the masks keep any
    // i and j, negative ones included, inside the table. Example (3, 70): row = 1 ^ 3 = 2, column
    // = 0 ^ 6 = 6, cell 2 * 32 + 6 = 70.
    int32_t row = ((j >> 6) & 31) ^ (i & 31);
    int32_t column = ((i >> 6) & 31) ^ (j & 31);
    return gNoiseTable[row * kNoiseTableSide + column];
}

double Noise(double x, double y) {
    // Clamped lattice coordinates keep i - 1 .. i + 2 inside 32 bits.
    int32_t i = FloorToInt(x);
    int32_t j = FloorToInt(y);
    double fx = x - i;
    double fy = y - j;
    // Only clamped (huge or NaN) coordinates leave 0..1.
    if (!(fx >= 0.0 && fx <= 1.0)) fx = 0.0;
    if (!(fy >= 0.0 && fy <= 1.0)) fy = 0.0;
    double rows[4];
    // Bicubic B-spline over the 4 x 4 lattice points around (i, j): four passes along x at fx,
    // then one along y at fy.
    for (int r = 0; r < 4; ++r) {
        int32_t jj = j - 1 + r;
        rows[r] = CubicBSpline(LatticeValue(i - 1, jj), LatticeValue(i, jj), LatticeValue(i + 1, jj),
                               LatticeValue(i + 2, jj), fx);
    }
    return CubicBSpline(rows[0], rows[1], rows[2], rows[3], fy);
}

void WigglePoint(float point[4], const WiggleBlock& w) {
    // u and v centre the point on the layer, -0.5..0.5, before scaling by frequency.
    double u = point[1] - 0.5;
    double v = point[2] - 0.5;
    if (w.displacementOn) {
        double nx = u * w.displacementFrequencyX + w.noiseOffsetX;
        double ny = v * w.displacementFrequencyY + w.noiseOffsetY;
        point[1] = static_cast<float>(point[1] + Noise(nx, ny) * w.displacementAmplitudeX);
        // The y displacement reads the noise 177 lattice units away in y, a different sample from
        // the one x used at the same point.
        point[2] = static_cast<float>(point[2] + Noise(nx, ny + 177.0) * w.displacementAmplitudeY);
    }
    if (w.pressureOn) {
        // Pressure reads the lattice 173 units away in x from the displacement reads. It
        // interpolates bilinearly, eased by SmoothStep, instead of using the spline.
        double a = u * w.pressureFrequencyX + w.noiseOffsetX + 173.0;
        double b = v * w.pressureFrequencyY + w.noiseOffsetY;
        int32_t i = FloorToInt(a);
        int32_t j = FloorToInt(b);
        double fa = SmoothStep(a - i);
        double fb = SmoothStep(b - j);
        double low = LatticeValue(i, j) + (LatticeValue(i + 1, j) - LatticeValue(i, j)) * fa;
        double high = LatticeValue(i, j + 1) + (LatticeValue(i + 1, j + 1) - LatticeValue(i, j + 1)) * fa;
        double blend = low + (high - low) * fb;
        // The gain falls with the size of the blended value and stops at 0: a blend of 0.4 with
        // variation 0.75 gives 0.7, and a blend of 0.8 with variation 1.5 gives 0.
        double g = 1.0 - std::fabs(blend) * w.pressureVariation;
        if (g < 0.0) g = 0.0;
        point[3] = static_cast<float>(point[3] * g);
    }
}

// ---- per-render set-up ----------------------------------------------------------

A_long FrameStep(const PF_InData* in_data) {
    // A negative, reversed step fails the > 0 test and falls through to the next choice.
    if (in_data->local_time_step > 0) return in_data->local_time_step;
    if (in_data->time_step > 0) return in_data->time_step;
    // A time scale below 30 would give a step of 0 and a division by it.
    A_long q = static_cast<A_long>(in_data->time_scale / 30u);
    return q > 0 ? q : 1;
}

PF_Err AskHostAbort(PF_InData* in_data) {
    if (in_data == nullptr || in_data->inter.abort == nullptr) return PF_Err_NONE;
    return in_data->inter.abort(in_data->effect_ref);
}

PF_Err IntegrateParamOverTime(PF_InData* in_data, PF_ParamIndex index, double* integral) {
    *integral = 0.0;
    const A_long q = FrameStep(in_data);
    // n whole steps and a remainder r, both truncated toward zero, so r has the sign of
    // current_time: q = 100 and time 250 give n = 2, r = 50; time -250 gives n = -2, r = -50.
    const A_long n = in_data->current_time / q;
    const A_long r = in_data->current_time - n * q;
    PF_ParamDef def;
    PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, index, n * q, 0, in_data->time_scale, &def);
    if (err != PF_Err_NONE) return err;
    // The partial step uses the value at n * q, weighted by r / q; each whole step below adds the
    // value at its own start, k * q, counted negatively before time 0.
    double sum = FixedToDouble(def.u.fd.value) * r / q;
    in_data->inter.checkin_param(in_data->effect_ref, &def);
    // Before time 0 the whole steps lie between now and 0 and count
    // negatively, so that at speed 1 the integral is still the time itself.
    const A_long first = n < 0 ? n : 0;
    const A_long end = n < 0 ? 0 : n;
    const double sign = n < 0 ? -1.0 : 1.0;
    for (A_long k = first; k < end; ++k) {
        // Late in a long composition this is hundreds of thousands of
        // check-outs: the host may cancel meanwhile.
        if ((k - first) % kCheckoutsBetweenAborts == kCheckoutsBetweenAborts - 1) {
            err = AskHostAbort(in_data);
            if (err != PF_Err_NONE) return err;
        }
        err = in_data->inter.checkout_param(in_data->effect_ref, index, k * q, 0, in_data->time_scale, &def);
        if (err != PF_Err_NONE) return err;
        sum += sign * FixedToDouble(def.u.fd.value);
        in_data->inter.checkin_param(in_data->effect_ref, &def);
    }
    *integral = q * sum;
    return PF_Err_NONE;
}

// Splits the ticks into whole cycles m and a phase in 0..1 over the time scale.
WigglePhase PhaseFromTicks(int64_t ticks, A_u_long time_scale) {
    const int64_t scale = time_scale > 0 ? time_scale : 1;
    double cycles = static_cast<double>(ticks) / static_cast<double>(scale);
    double m = std::floor(cycles);
    int64_t whole = TruncToInt64(m * static_cast<double>(scale));
    WigglePhase p;
    // Example: scale 30 with ticks 75 gives m = 2, phase 0.5, base 60, stride 30 and modulus
    // 30000. Ticks -15 give m = -1, phase 0.5 and base 999 * 30 = 29970, which the modulus treats
    // as -30.
    p.phase = static_cast<double>(ticks - whole) / static_cast<double>(scale);
    // The seeds only depend on m modulo 1000; reducing it first keeps the
    // base in range for any length of composition.
    int64_t m_mod = TruncToInt64(m) % 1000;
    if (m_mod < 0) m_mod += 1000;
    p.base = m_mod * scale;
    p.stride = scale;
    p.modulus = 1000 * scale;
    return p;
}

PF_Err SetUpWiggle(PF_InData* in_data, PF_ParamDef* params[], WiggleBlock* block) {
    *block = WiggleBlock{};
    // With wiggling off, the block stays all zero and the table is not rebuilt.
    if (params[kParamEnableWiggle]->u.bd.value == 0) return PF_Err_NONE;

    double integral = 0.0;
    PF_Err err = IntegrateParamOverTime(in_data, kParamWigglesPerSec, &integral);
    if (err != PF_Err_NONE) return err;
    // The integral of wiggles per second over time units is a count of ticks; PhaseFromTicks
    // divides it by the time scale to get cycles.
    WigglePhase p = PhaseFromTicks(TruncToInt64(integral), in_data->time_scale);
    BuildNoiseTable(p.base, p.stride, p.modulus, p.phase);

    // A zero or negative layer size is taken as 1, so the amplitude divisions stay finite.
    const double width = in_data->width > 0 ? in_data->width : 1;
    const double height = in_data->height > 0 ? in_data->height : 1;
    const double variation = FixedToDouble(params[kParamDisplacementVariation]->u.fd.value);
    const double detail = FixedToDouble(params[kParamDisplacementDetail]->u.fd.value);
    const double pressure_variation = FixedToDouble(params[kParamPressureVariation]->u.fd.value);
    const double pressure_detail = FixedToDouble(params[kParamPressureDetail]->u.fd.value);
    block->on = 1;
    block->displacementOn = variation != 0.0;
    // Detail sets lattice units across the layer: width 1920 with detail 10 gives 19.2. Variation
    // becomes a layer fraction: 20 on a 1920-wide layer is 20 / 1920, about 0.0104 layer widths
    // per unit of noise.
    block->displacementFrequencyX = static_cast<float>(width * detail * 0.001);
    block->displacementFrequencyY = static_cast<float>(height * detail * 0.001);
    block->displacementAmplitudeX = static_cast<float>(variation / width);
    block->displacementAmplitudeY = static_cast<float>(variation / height);
    block->pressureOn = pressure_variation != 0.0;
    block->pressureFrequencyX = static_cast<float>(width * pressure_detail * 0.001);
    block->pressureFrequencyY = static_cast<float>(height * pressure_detail * 0.001);
    // A pressure variation of 50 becomes 0.75 in the gain WigglePoint computes.
    block->pressureVariation = static_cast<float>(pressure_variation * 0.015);
    // The noise offsets keep the zero from the reset above.
    block->individualSeeds = params[kParamIndividualSeeds]->u.bd.value != 0;
    return PF_Err_NONE;
}
