// The noise table, the noise lookup, the point wiggle and the wiggle phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/wiggle.h"
#include "tests/render/render_fixtures.h"

namespace {

// The table's cell i worked out directly from the formulas.
double ExpectedCell(int64_t base, int64_t stride, int64_t modulus, double phase, int cell) {
    // Each of the six seeds belongs to one cycle, from base - 2 * stride to base + 3 * stride. The
    // double modulo keeps a negative cycle in 0..modulus-1. The seed is then mixed in unsigned
    // 32-bit arithmetic, which wraps on overflow.
    uint32_t seeds[6];
    for (int k = 0; k < 6; ++k) {
        int64_t s = ((base + (k - 2) * stride) % modulus + modulus) % modulus;
        seeds[k] = 229283573u - static_cast<uint32_t>(s) * 341751747u;
    }
    uint32_t g = 12356789u;
    double u = 0, v[6] = {};
    // Runs cell + 1 draws of the phase generator and of all six seed generators, so the values
    // used are those of draw number `cell`. Each draw maps the top 15 bits of its state into -1 up
    // to just under 1.
    for (int i = 0; i <= cell; ++i) {
        g = g * 1103515245u + 12345u;
        u = ((g >> 16) % 32768) / 16384.0 - 1 + phase;
        for (int k = 0; k < 6; ++k) {
            seeds[k] = seeds[k] * 1103515245u + 12345u;
            v[k] = ((seeds[k] >> 16) % 32768) / 16384.0 - 1;
        }
    }
    // u falls in [-1 + phase, 1 + phase), and this picks which four of the six seed values form
    // the window. For example, phase 0.999 and a draw of 0.5 give u = 1.499, so first = 2 and u
    // becomes 0.499.
    int first = u < 0 ? 0 : (u > 1 ? 2 : 1);
    if (u < 0) u += 1;
    if (u > 1) u -= 1;
    double a = v[first], b = v[first + 1], c = v[first + 2], d = v[first + 3];
    // These are the uniform cubic B-spline weights; they sum to 6, hence the division.
    return ((1 - u) * (1 - u) * (1 - u) * a + (3 * u * u * u - 6 * u * u + 4) * b +
            (3 * (u * u + u) - 3 * u * u * u + 1) * c + u * u * u * d) / 6;
}

TEST(NoiseTable, CellsFollowTheSeedsAndPhase) {
    for (double phase : {0.0, 0.25, 0.999}) {
        // BuildNoiseTable overwrites the single shared table that NoiseTable() returns, so each
        // phase is checked right after its own build.
        BuildNoiseTable(30, 30, 30000, phase);
        for (int cell : {0, 1, 517, 1023})
            EXPECT_NEAR(NoiseTable()[cell], ExpectedCell(30, 30, 30000, phase, cell), 1e-12) << cell;
    }
}

// Negative seeds wrap into 0..modulus-1: base -60 gives the seeds of
// cycles 996..1001 mod 1000, as does the reduced base 998 * 30.
TEST(NoiseTable, NegativeTimesWrapLikeTheReducedBase) {
    BuildNoiseTable(-60, 30, 30000, 0.5);
    // The copy is needed because the second build replaces the shared table.
    std::vector<double> literal(NoiseTable(), NoiseTable() + kNoiseTableCells);
    // p.base is not checked directly; the bitwise-equal tables below show that it gives the same
    // seeds as base -60.
    WigglePhase p = PhaseFromTicks(-45, 30);  // -1.5 cycles: m = -2 (floor), R = 15
    EXPECT_DOUBLE_EQ(p.phase, 0.5);
    EXPECT_EQ(p.stride, 30);
    EXPECT_EQ(p.modulus, 30000);
    BuildNoiseTable(p.base, p.stride, p.modulus, p.phase);
    // memcmp demands bit-identical doubles, which is stricter than EXPECT_NEAR.
    EXPECT_EQ(std::memcmp(literal.data(), NoiseTable(), sizeof(double) * kNoiseTableCells), 0);
}

TEST(NoiseTable, PhaseFromTicks) {
    WigglePhase p = PhaseFromTicks(45, 30);  // 1.5 cycles
    // 45 ticks at 30 per cycle is 1 whole cycle, so base = 30, plus 15 ticks of phase.
    EXPECT_EQ(p.base, 30);
    EXPECT_DOUBLE_EQ(p.phase, 0.5);
    p = PhaseFromTicks(0, 30);
    EXPECT_EQ(p.base, 0);
    EXPECT_DOUBLE_EQ(p.phase, 0.0);
    // A day at 100 wiggles/s and time scale 30000 overflows 32 bits; the
    // seeds only need the cycle modulo 1000.
    p = PhaseFromTicks(int64_t{86400} * 100 * 30000 + 15000, 30000);
    // 8,640,000 whole cycles is a multiple of 1000, so base reduces to 0; the extra 15000 of 30000
    // gives phase 0.5.
    EXPECT_EQ(p.base, 0);
    EXPECT_DOUBLE_EQ(p.phase, 0.5);
}

double Spline(double a, double b, double c, double d, double u) {
    return ((1 - u) * (1 - u) * (1 - u) * a + (3 * u * u * u - 6 * u * u + 4) * b +
            (3 * (u * u + u) - 3 * u * u * u + 1) * c + u * u * u * d) / 6;
}

double Cell(int i, int j) {
    // Bits 0-4 of one coordinate are XORed with bits 6-10 of the other, giving a 32 x 32 table. An
    // arithmetic shift keeps -1 as -1, so its masked bits are 31.
    return NoiseTable()[(((j >> 6) & 31) ^ (i & 31)) * 32 + (((i >> 6) & 31) ^ (j & 31))];
}

double ExpectedNoise(int i, int j, double fx, double fy) {
    double rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = Spline(Cell(i - 1, j - 1 + r), Cell(i, j - 1 + r), Cell(i + 1, j - 1 + r), Cell(i + 2, j - 1 + r), fx);
    return Spline(rows[0], rows[1], rows[2], rows[3], fy);
}

TEST(Noise, LatticeAndFloorForNegativeCoordinates) {
    BuildNoiseTable(0, 30, 30000, 0.3);
    // (-1, 0): row (0 ^ 31), column (31 ^ 0).
    EXPECT_EQ(LatticeValue(-1, 0), NoiseTable()[31 * 32 + 31]);
    // For (70, 3): row (3 >> 6) ^ (70 & 31) = 0 ^ 6, column (70 >> 6) ^ 3 = 1 ^ 3.
    EXPECT_EQ(LatticeValue(70, 3), NoiseTable()[((0 ^ 6) * 32) + (1 ^ 3)]);
    // -0.5 lies in cell -1 (floor), fraction 0.5; truncation would give 0.
    EXPECT_NEAR(Noise(-0.5, 2.25), ExpectedNoise(-1, 2, 0.5, 0.25), 1e-12);
    EXPECT_NEAR(Noise(-70.75, -0.5), ExpectedNoise(-71, -1, 0.25, 0.5), 1e-12);
    EXPECT_NEAR(Noise(3.0, 4.0), ExpectedNoise(3, 4, 0.0, 0.0), 1e-12);
    // NaN and huge coordinates must still produce a finite value.
    EXPECT_TRUE(std::isfinite(Noise(NAN, 1e300)));
}

TEST(WigglePoint, DisplacementAndPressure) {
    BuildNoiseTable(0, 30, 30000, 0.3);
    WiggleBlock w{};
    w.on = 1;
    w.displacementOn = 1;
    w.displacementFrequencyX = 64.0f;
    w.displacementFrequencyY = 36.0f;
    w.displacementAmplitudeX = 5.0f / 640;
    w.displacementAmplitudeY = 5.0f / 360;
    w.noiseOffsetX = 7.1f;
    w.noiseOffsetY = 17.3f;
    float p[4] = {0.25f, 0.75f, 0.25f, 0.8f};
    WigglePoint(p, w);
    // The noise coordinates are the point coordinates times the frequencies plus the offsets. The
    // y displacement samples 177 units further along y, so it reads a different noise value than
    // x.
    const double nx = 0.25 * 64 + static_cast<double>(7.1f);
    const double ny = -0.25 * 36 + static_cast<double>(17.3f);
    EXPECT_FLOAT_EQ(p[1], static_cast<float>(0.75f + Noise(nx, ny) * (5.0f / 640)));
    EXPECT_FLOAT_EQ(p[2], static_cast<float>(0.25f + Noise(nx, ny + 177.0) * (5.0f / 360)));
    EXPECT_EQ(p[0], 0.25f);
    EXPECT_EQ(p[3], 0.8f);  // pressure wiggle off

    w.displacementOn = 0;
    w.pressureOn = 1;
    w.pressureFrequencyX = 32.0f;
    w.pressureFrequencyY = 18.0f;
    w.pressureVariation = 1.05f;
    float q[4] = {0.0f, 0.5f, 0.5f, 0.8f};
    WigglePoint(q, w);
    // u = v = 0: a = 7.1 + 173, b = 17.3, eased fractions.
    const double a = static_cast<double>(7.1f) + 173.0, b = static_cast<double>(17.3f);
    const int i = static_cast<int>(std::floor(a)), j = static_cast<int>(std::floor(b));
    double fa = a - i, fb = b - j;
    fa = fa * fa * (3 - 2 * fa);
    fb = fb * fb * (3 - 2 * fb);
    const double low = Cell(i, j) + (Cell(i + 1, j) - Cell(i, j)) * fa;
    const double high = Cell(i, j + 1) + (Cell(i + 1, j + 1) - Cell(i, j + 1)) * fa;
    // The gain is 1 - |noise| * variation, clamped at 0 so pressure never turns negative.
    const double g = std::max(0.0, 1 - std::fabs(low + (high - low) * fb) * static_cast<double>(1.05f));
    EXPECT_FLOAT_EQ(q[3], static_cast<float>(0.8f * g));
    EXPECT_EQ(q[1], 0.5f);
}

// "Wiggles/sec" integrated over 45 frames at 1.0 gives 45 ticks, 1.5
// cycles at time scale 30; the block takes the sliders and the layer size.
TEST(SetUpWiggle, PhaseAndBlockFromTheParameters) {
    rt::World input(4, 4);
    rt::FrameParams params(&input.w);
    rt::gParams = &params;
    params.defs[kParamEnableWiggle].u.bd.value = 1;
    // 65536 is 1.0 in 16.16 fixed point.
    params.defs[kParamWigglesPerSec].u.fd.value = 65536;
    PF_InData in = rt::FrameInData(45, 1, 30, 640, 360);
    WiggleBlock w;
    rt::gCheckouts.clear();
    ASSERT_EQ(SetUpWiggle(&in, params.list, &w), PF_Err_NONE);
    std::vector<double> got(NoiseTable(), NoiseTable() + kNoiseTableCells);
    BuildNoiseTable(30, 30, 30000, 0.5);
    EXPECT_EQ(std::memcmp(got.data(), NoiseTable(), sizeof(double) * kNoiseTableCells), 0);
    // The slider is checked out once per frame, 46 times, beginning at time 45.
    ASSERT_EQ(rt::gCheckouts.size(), 46u);
    EXPECT_EQ(rt::gCheckouts[0], std::make_pair(PF_ParamIndex{kParamWigglesPerSec}, A_long{45}));
    EXPECT_EQ(rt::gCheckouts[45].second, 44);
    EXPECT_EQ(w.on, 1);
    EXPECT_EQ(w.displacementOn, 1);
    EXPECT_FLOAT_EQ(w.displacementFrequencyX, 64.0f);
    EXPECT_FLOAT_EQ(w.displacementFrequencyY, 36.0f);
    EXPECT_FLOAT_EQ(w.displacementAmplitudeX, 5.0f / 640);
    EXPECT_FLOAT_EQ(w.displacementAmplitudeY, 5.0f / 360);
    EXPECT_EQ(w.pressureOn, 1);
    EXPECT_FLOAT_EQ(w.pressureFrequencyX, 32.0f);
    EXPECT_FLOAT_EQ(w.pressureFrequencyY, 18.0f);
    EXPECT_FLOAT_EQ(w.pressureVariation, 1.05f);
    EXPECT_EQ(w.individualSeeds, 1);

    // Variation 0 turns the displacement off, Pressure Variation 0 the
    // pressure wiggle; 0 wiggles/s freezes the phase at 0 but keeps wiggling.
    params.defs[kParamDisplacementVariation].u.fd.value = 0;
    params.defs[kParamPressureVariation].u.fd.value = 0;
    params.defs[kParamWigglesPerSec].u.fd.value = 0;
    ASSERT_EQ(SetUpWiggle(&in, params.list, &w), PF_Err_NONE);
    EXPECT_EQ(w.on, 1);
    EXPECT_EQ(w.displacementOn, 0);
    EXPECT_EQ(w.pressureOn, 0);
    got.assign(NoiseTable(), NoiseTable() + kNoiseTableCells);
    BuildNoiseTable(0, 30, 30000, 0.0);
    EXPECT_EQ(std::memcmp(got.data(), NoiseTable(), sizeof(double) * kNoiseTableCells), 0);

    params.defs[kParamEnableWiggle].u.bd.value = 0;
    rt::gCheckouts.clear();
    ASSERT_EQ(SetUpWiggle(&in, params.list, &w), PF_Err_NONE);
    EXPECT_EQ(w.on, 0);
    // With wiggle disabled, SetUpWiggle reads no keyframed values at all.
    EXPECT_TRUE(rt::gCheckouts.empty());
    // Clears the global pointer so no later test sees params that have gone out of scope.
    rt::gParams = nullptr;
}

}  // namespace
