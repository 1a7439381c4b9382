// Contact sheets: frames tiled in a grid, each labelled below, over a
// checkerboard where they are transparent. Text is drawn with a small
// built-in 5x7 bitmap font (digits, capitals, a little punctuation;
// lower case is shown as capitals).
#ifndef VV_HOST_CONTACT_SHEET_H
#define VV_HOST_CONTACT_SHEET_H

#include <string>
#include <vector>

#include "host/image.h"

namespace vvhost {

// Draws `text` with its top-left corner at (x, y), each font pixel a
// `scale` x `scale` block; clipped to the image.
void DrawText(Image* image, int x, int y, const std::string& text, int scale, uint32_t rgba);
int TextWidth(const std::string& text, int scale);
int TextHeight(int scale);

struct SheetCell {
    std::string label;
    const Image* image;
};

// A grid of `columns` cells (0: about square), each frame scaled to fit
// `tile_width` pixels wide; `title` above the grid when not empty.
Image MakeContactSheet(const std::vector<SheetCell>& cells, int columns, int tile_width, const std::string& title);

// Images one below the other, left-aligned, on the sheet background.
Image StackImages(const std::vector<Image>& images);

}  // namespace vvhost

#endif
