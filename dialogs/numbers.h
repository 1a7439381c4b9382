// Numbers shown in and read from dialog edits and the brush control.
#ifndef VV_DIALOGS_NUMBERS_H
#define VV_DIALOGS_NUMBERS_H

#include "core/pstring.h"

// `decimals` digits after the point, rounding half up by half of the last
// decimal. Negative values therefore round toward zero or up, and a value
// between -1 and 0 that stays negative keeps its sign as "-0.".
PString FormatNumber(double value, int decimals);

// Reads a number the forgiving way of the dialogs: digits make the value,
// the first "." or "," starts the decimals, a "-" anywhere makes it
// negative, anything else is ignored ("abc" is 0). At most 255 characters
// are read.
double ParseNumber(const char* text);

#endif
