// Images, worlds with padded rows, resampling and the sheet's font.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/contact_sheet.h"
#include "host/host_services.h"
#include "host/image.h"

namespace {

// Every channel varies with position, and alpha cycles through 0, 128 and 255, so some pixels
// carry colour under zero alpha.
vvhost::Image Pattern(int w, int h) {
    vvhost::Image img = vvhost::SolidImage(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.At(x, y);
            p[0] = static_cast<uint8_t>(x * 37 + y);
            p[1] = static_cast<uint8_t>(y * 53 + 1);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>((x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 128 : 255);
        }
    return img;
}

TEST(Png, StraightAlphaPixelsRoundTripExactly) {
    vvhost::Image img = Pattern(13, 7);
    std::string error;
    ASSERT_TRUE(vvhost::SavePng("image_test.png", img, &error)) << error;
    vvhost::Image back;
    ASSERT_TRUE(vvhost::LoadImageFile("image_test.png", &back, &error)) << error;
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.height, 7);
    // Exact equality means colour under alpha 0 and 128 survives saving and loading, so nothing is
    // premultiplied on the way.
    EXPECT_EQ(back.rgba, img.rgba);
    std::remove("image_test.png");
}

TEST(Png, AFileThatIsNoImageIsRefused) {
    std::FILE* f = std::fopen("image_test.txt", "wb");
    std::fputs("hello", f);
    std::fclose(f);
    vvhost::Image img;
    std::string error;
    EXPECT_FALSE(vvhost::LoadImageFile("image_test.txt", &img, &error));
    // The refusal message must name the file that failed.
    EXPECT_NE(error.find("image_test.txt"), std::string::npos);
    std::remove("image_test.txt");
}

TEST(Worlds, RowsArePaddedAndPixelsAreArgb) {
    PF_EffectWorld world;
    ASSERT_EQ(vvhost::NewWorld(nullptr, 5, 3, 0, &world), PF_Err_NONE);
    EXPECT_EQ(world.width, 5);
    EXPECT_EQ(world.height, 3);
    // Rows are longer than 5 pixels of 4 bytes, so any code that assumes rowbytes == width * 4
    // fails here.
    EXPECT_GT(world.rowbytes, 5 * 4);
    // The padding must survive: fill it with a marker first.
    for (int y = 0; y < 3; ++y) std::memset(reinterpret_cast<char*>(vvhost::WorldRow(world, y)) + 20, 0xAB, world.rowbytes - 20);
    vvhost::Image img = Pattern(5, 3);
    vvhost::ImageToWorld(img, &world);
    // World pixels are PF_Pixel with alpha first, while Image pixels are red, green, blue, alpha.
    const PF_Pixel p = vvhost::WorldRow(world, 2)[4];
    const uint8_t* q = img.At(4, 2);
    EXPECT_EQ(p.alpha, q[3]);
    EXPECT_EQ(p.red, q[0]);
    EXPECT_EQ(p.green, q[1]);
    EXPECT_EQ(p.blue, q[2]);
    // Bytes from 20 onward, past the 5 pixels, must still hold the marker after the copy in.
    for (int y = 0; y < 3; ++y)
        for (int b = 20; b < world.rowbytes; ++b)
            ASSERT_EQ(reinterpret_cast<uint8_t*>(vvhost::WorldRow(world, y))[b], 0xAB) << y << " " << b;
    EXPECT_EQ(vvhost::WorldToImage(world).rgba, img.rgba);
    vvhost::DisposeWorld(nullptr, &world);
}

TEST(Worlds, FillKeepsToTheRectangleInsideTheWorldAndLeavesThePadding) {
    PF_EffectWorld world;
    ASSERT_EQ(vvhost::NewWorld(nullptr, 6, 4, 0, &world), PF_Err_NONE);
    for (int y = 0; y < 4; ++y) std::memset(vvhost::WorldRow(world, y), 0xAB, world.rowbytes);
    PF_UtilCallbacks* utils = vvhost::UtilCallbacks();
    const PF_Pixel red{255, 200, 10, 20};
    // The rect order is left, top, right, bottom. This one reaches past the right edge and above
    // the top, so only x 3-5 and y 0-1 may be filled.
    const PF_Rect overhanging{3, -2, 9, 2};
    ASSERT_EQ(utils->fill(nullptr, &red, &overhanging, &world), PF_Err_NONE);
    const PF_Rect empty{4, 0, 4, 4};
    // Zero width: no pixel is touched, even with a null colour.
    ASSERT_EQ(utils->fill(nullptr, nullptr, &empty, &world), PF_Err_NONE);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const PF_Pixel p = vvhost::WorldRow(world, y)[x];
            const PF_Pixel want = x >= 3 && y < 2 ? red : PF_Pixel{0xAB, 0xAB, 0xAB, 0xAB};
            EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0) << x << "," << y;
        }
    // With a null rectangle and null colour the whole world becomes zero. This applies only to the
    // first 24 bytes (6 pixels × 4) of each row, and the padding keeps its marker.
    ASSERT_EQ(utils->fill(nullptr, nullptr, nullptr, &world), PF_Err_NONE);
    for (int y = 0; y < 4; ++y) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(vvhost::WorldRow(world, y));
        for (int b = 0; b < world.rowbytes; ++b) ASSERT_EQ(bytes[b], b < 24 ? 0 : 0xAB) << y << " " << b;
    }
    vvhost::DisposeWorld(nullptr, &world);
}

TEST(Resize, AveragesAreasAndTransparentPixelsLendNoColour) {
    // 2x2 blocks -> one pixel each.
    vvhost::Image img = vvhost::SolidImage(4, 2, 0x000000FF);
    for (int y = 0; y < 2; ++y) {
        img.At(0, y)[0] = 100;
        img.At(1, y)[0] = 200;
        img.At(2, y)[0] = 255;  // opaque red ...
        img.At(3, y)[1] = 255;  // ... beside transparent green
        img.At(3, y)[3] = 0;
    }
    // Left: red averages 100 and 200 to 150. Right: alpha averages 255 and 0 to 128, and colour is
    // weighted by alpha, so the transparent green adds nothing and red stays 255.
    vvhost::Image half = vvhost::ResizeImage(img, 2, 1);
    ASSERT_EQ(half.rgba.size(), 8u);
    EXPECT_EQ(half.At(0, 0)[0], 150);
    EXPECT_EQ(half.At(0, 0)[3], 255);
    EXPECT_EQ(half.At(1, 0)[0], 255);
    EXPECT_EQ(half.At(1, 0)[1], 0);
    EXPECT_EQ(half.At(1, 0)[3], 128);
}

TEST(SheetFont, DigitsAreDrawnFromTheBitmap) {
    vvhost::Image img = vvhost::SolidImage(12, 7, 0x000000FF);
    vvhost::DrawText(&img, 0, 0, "1", 1, 0xFFFFFFFF);
    // "1": the stem is column 2, the foot row 6 spans columns 1-3.
    for (int y = 0; y < 7; ++y) EXPECT_EQ(img.At(2, y)[0], 255) << y;
    EXPECT_EQ(img.At(1, 6)[0], 255);
    EXPECT_EQ(img.At(3, 6)[0], 255);
    // Cells off the glyph stay black.
    EXPECT_EQ(img.At(0, 0)[0], 0);
    EXPECT_EQ(img.At(4, 3)[0], 0);
    EXPECT_EQ(vvhost::TextWidth("10", 2), 22);
}

}  // namespace
