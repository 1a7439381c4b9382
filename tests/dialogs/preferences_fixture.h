// Preferences records known by hand, shared by the record tests and the
// registry tests under Wine.
#ifndef VV_TESTS_DIALOGS_PREFERENCES_FIXTURE_H
#define VV_TESTS_DIALOGS_PREFERENCES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "dialogs/preferences.h"

inline PreferencesRecord Custom() {
    PreferencesRecord r;
    r.showActualBrushSize = 0;
    r.betterPreview = 1;
    r.disableMouseDrawing = 1;
    r.useHighResCoordinates = 1;
    r.showToolbar = 0;
    r.swedishUi = 1;
    r.onionSkin = OnionSkinSettings{0.75f, 7, 1000, {0.25f, 0.5f, 1.0f}, {0.0f, 0.125f, 0.75f}};
    return r;
}

inline void ExpectSameRecord(const PreferencesRecord& a, const PreferencesRecord& b) {
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// The defaults as stored, worked out by hand: fields in order, 32-bit
// little-endian words, floats by their IEEE bits.
const uint8_t kDefaultBytes[60] = {
    1, 0, 0, 0,  1, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,
    0x4f, 0x40, 0xb3, 0x3e,   // 0.3501
    2, 0, 0, 0,  2, 0, 0, 0,
    0, 0, 0x80, 0x3f,  0, 0, 0, 0x3f,  0, 0, 0, 0x3f,   // 1.0 0.5 0.5
    0, 0, 0, 0x3f,  0, 0, 0x80, 0x3f,  0, 0, 0, 0x3f,   // 0.5 1.0 0.5
};

#endif
