/*
 * Draws frames into a contact-sheet image. Each frame is scaled by a common factor, blended over a
 * checkerboard, labelled with a built-in bitmap font, and placed in a grid with margins and an
 * optional title. Text goes glyph by glyph through FindGlyph and FillRect, each font pixel
 * becoming a scale-sized block clipped to the image. StackImages is separate: it joins whole
 * images vertically without scaling.
 */
#include "host/contact_sheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vvhost {

namespace {

// Glyph size in font pixels. Text advances kGlyphW + 1 per character, leaving one blank column
// between glyphs.
constexpr int kGlyphW = 5, kGlyphH = 7;
constexpr uint32_t kBackground = 0x202226FF;
constexpr uint32_t kLabel = 0xE8E8E8FF;
// Sheet pixels around the grid and between tiles, both across and down.
constexpr int kMargin = 12;

struct Glyph {
    char c;
    const char* rows[kGlyphH];  // '#' set
};

// clang-format off
const Glyph kFont[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'\'', {"  #  ", "  #  ", "     ", "     ", "     ", "     ", "     "}},
};
// clang-format on

const Glyph* FindGlyph(char c) {
    // Lower case maps to the table's capitals. A character with no entry gets null, and DrawText
    // leaves its cell blank while still advancing.
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont)
        if (g.c == upper) return &g;
    return nullptr;  // blank
}

void FillRect(Image* img, int x0, int y0, int w, int h, uint32_t rgba) {
    // Clipped on every side, so a negative origin or a block running past the edge draws only its
    // visible part. A rectangle wholly outside the image draws nothing.
    int x1 = std::min(img->width, x0 + w), y1 = std::min(img->height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x) StoreRgba(img->At(x, y), rgba);
}

// Straight-alpha frame over an opaque checkerboard at (x0, y0).
void PlaceOverChecker(Image* sheet, const Image& frame, int x0, int y0) {
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            int sx = x0 + x, sy = y0 + y;
            if (sx < 0 || sy < 0 || sx >= sheet->width || sy >= sheet->height) continue;
            // Checker squares are 8x8 frame pixels, alternating between two greys by the parity of
            // the square's column plus row.
            int check = ((x / 8) + (y / 8)) % 2 ? 0x99 : 0x66;
            const uint8_t* f = frame.At(x, y);
            uint8_t* o = sheet->At(sx, sy);
            int a = f[3];
            // Straight-alpha blend with rounding. For example, with f = 255, a = 128 and check =
            // 0x66 (102): (32640 + 12954 + 127) / 255 = 179.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((f[c] * a + check * (255 - a) + 127) / 255);
            // The result is opaque whatever the frame's alpha.
            o[3] = 255;
        }
}

}  // namespace

int TextWidth(const std::string& text, int scale) {
    // Each character takes (5 + 1) * scale pixels, and the trailing gap is dropped. "AB" at scale
    // 2 is 2 * 12 - 2 = 22 pixels.
    return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphW + 1) * scale - scale;
}

int TextHeight(int scale) { return kGlyphH * scale; }

void DrawText(Image* image, int x, int y, const std::string& text, int scale, uint32_t rgba) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = FindGlyph(text[i]);
        if (g == nullptr) continue;
        // Characters sit at fixed advances whether or not they have a glyph, so positions agree
        // with TextWidth.
        int gx = x + static_cast<int>(i) * (kGlyphW + 1) * scale;
        for (int row = 0; row < kGlyphH; ++row)
            for (int col = 0; col < kGlyphW; ++col)
                if (g->rows[row][col] == '#') FillRect(image, gx + col * scale, y + row * scale, scale, scale, rgba);
    }
}

Image MakeContactSheet(const std::vector<SheetCell>& cells, int columns, int tile_width, const std::string& title) {
    int n = static_cast<int>(cells.size());
    // A count of 0 or less picks ceil(sqrt(n)), so 10 cells give 4 columns and 3 rows. Any count
    // is then clamped to 1..n, so no column is empty.
    if (columns <= 0) columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    columns = std::max(1, std::min(columns, std::max(n, 1)));
    int rows = (n + columns - 1) / columns;
    // Start at 1, so an empty list still has a nonzero reference size to divide by.
    int frame_w = 1, frame_h = 1;
    for (const SheetCell& c : cells) {
        frame_w = std::max(frame_w, c.image->width);
        frame_h = std::max(frame_h, c.image->height);
    }
    // Tiles are never larger than the widest frame. The tile height keeps the ratio of the largest
    // height to the largest width: frames of 1920x1080 with tile_width 320 give 320x180 tiles.
    int tile_w = std::max(1, std::min(tile_width, frame_w));
    int tile_h = std::max(1, static_cast<int>(std::lround(static_cast<double>(frame_h) * tile_w / frame_w)));
    const int scale = 2, label_h = TextHeight(scale) + 8;
    // The title is drawn at scale 3, so it takes 21 pixels plus a margin.
    int title_h = title.empty() ? 0 : TextHeight(3) + kMargin;
    Image sheet = SolidImage(kMargin + columns * (tile_w + kMargin),
                             kMargin + title_h + rows * (tile_h + label_h + kMargin), kBackground);
    if (!title.empty()) DrawText(&sheet, kMargin, kMargin, title, 3, kLabel);
    for (int i = 0; i < n; ++i) {
        const Image& f = *cells[static_cast<size_t>(i)].image;
        // Every frame shrinks by the same factor, tile_w / frame_w, so a smaller frame fills less
        // than the tile and sits at its top-left corner.
        int w = std::max(1, static_cast<int>(std::lround(static_cast<double>(f.width) * tile_w / frame_w)));
        int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(f.height) * tile_w / frame_w)));
        int x = kMargin + (i % columns) * (tile_w + kMargin);
        int y = kMargin + title_h + (i / columns) * (tile_h + label_h + kMargin);
        PlaceOverChecker(&sheet, ResizeImage(f, w, h), x, y);
        // The label sits 5 pixels below the tile, inside the label_h of text height plus 8 that
        // each row reserves.
        DrawText(&sheet, x, y + tile_h + 5, cells[static_cast<size_t>(i)].label, scale, kLabel);
    }
    return sheet;
}

Image StackImages(const std::vector<Image>& images) {
    // Width starts at 1 and height is clamped to at least 1, so an empty list still yields a 1x1
    // background image. A narrower image leaves the background showing to its right.
    int w = 1, h = 0;
    for (const Image& img : images) {
        w = std::max(w, img.width);
        h += img.height;
    }
    Image out = SolidImage(w, std::max(h, 1), kBackground);
    int y = 0;
    for (const Image& img : images) {
        for (int row = 0; row < img.height; ++row)
            std::copy(img.At(0, row), img.At(0, row) + img.width * 4, out.At(0, y + row));
        y += img.height;
    }
    return out;
}

}  // namespace vvhost
