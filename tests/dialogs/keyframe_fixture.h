// A stroke whose keyframe text is known by hand, shared by the native
// text tests and the clipboard test under Wine.
//
// 720 x 480 pixels, 25 units per second (a half frame is 1/50 s):
//   time      x       y       pressure   half frame   key
//   0         0.25    0.5     0.5        0            frame 0: 180, 240
//   1/128     0.3125  0.5625  0.75       0            (same half frame)
//   0.125     0.375   0.625   1.0        6            frame 3: 270, 300
//   0.25      0.5     0.5     0.25       12           frame 6: 360, 240
//   0.375     0.625   0.25    0.5        18           frame 9: 450, 120
#ifndef VV_TESTS_DIALOGS_KEYFRAME_FIXTURE_H
#define VV_TESTS_DIALOGS_KEYFRAME_FIXTURE_H

#include <string>
#include <vector>

#include "tests/edit/drawing_builder.h"

inline std::vector<Pt> KnownStroke() {
    return {{0.25f, 0.5f, 0.0f, 0.5f},
            {0.3125f, 0.5625f, 0.0078125f, 0.75f},
            {0.375f, 0.625f, 0.125f, 1.0f},
            {0.5f, 0.5f, 0.25f, 0.25f},
            {0.625f, 0.25f, 0.375f, 0.5f}};
}

// The text of KnownStroke as built, before the clipboard's terminator
// replaces the final blank.
inline std::string KnownStrokeText(int stylusFlags) {
    std::string t =
        "Adobe After Effects 4.0 Keyframe Data\r\n\r\n"
        "\tUnits Per Second\t25.00\r\n"
        "\tSource Width\t720\r\n"
        "\tSource Height\t480\r\n"
        "\tSource Pixel Aspect Ratio\t1\r\n"
        "\tComp Pixel Aspect Ratio\t1\r\n"
        "\r\n"
        "Position\r\n"
        "\tFrame\tX pixels\tY pixels\r\n"
        "\t0\t180.00\t240.00\r\n"
        "\t3\t270.00\t300.00\r\n"
        "\t6\t360.00\t240.00\r\n"
        "\t9\t450.00\t120.00\r\n";
    if (stylusFlags & 1)
        t += "\r\n\r\nScale\r\n"
             "\tFrame\tX percent\tY percent\r\n"
             "\t0\t50.00\t50.00\r\n"
             "\t3\t100.00\t100.00\r\n"
             "\t6\t25.00\t25.00\r\n"
             "\t9\t50.00\t50.00\r\n";
    if (stylusFlags & 2)
        t += "\r\n\r\nOpacity\r\n"
             "\tFrame\tpercent\r\n"
             "\t0\t50.00\r\n"
             "\t3\t100.00\r\n"
             "\t6\t25.00\r\n"
             "\t9\t50.00\r\n";
    t += "\r\n\r\nEnd of Keyframe Data\r\n ";
    return t;
}

#endif
