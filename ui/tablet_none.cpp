// No tablet support is built yet: every build behaves as a machine
// without a tablet.
#include "core/global_settings.h"
#include "ui/tablet.h"

void OpenTablet() {}

void DescribeTablet(GlobalSettings* s) {
    s->tabletWindow = nullptr;
    s->tabletAvailable = 0;
    s->tabletHasPressure = 0;
    s->tabletPresent = 0;
    s->tabletScaleX = 1.0f;
    s->tabletScaleY = 1.0f;
    s->tabletOffsetX = 0.0f;
    s->tabletOffsetY = 0.0f;
    s->pressureScale = 1.0f;
    s->pressureOffset = 0.0f;
}
