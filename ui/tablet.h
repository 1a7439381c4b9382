// The tablet (Wintab) seam: opened at start-up and when the global settings
// are built.
#ifndef VV_UI_TABLET_H
#define VV_UI_TABLET_H

struct GlobalSettings;

// Opens the tablet context once per process, when a tablet is present.
void OpenTablet();
// Fills the tablet fields of a settings block: state and mapping, or the
// no-tablet values.
void DescribeTablet(GlobalSettings* settings);

#endif
