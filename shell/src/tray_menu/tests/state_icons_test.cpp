/*
 * Checks the coloured state bar painted onto the tray and window icons: inside its rectangle every
 * pixel has the state colour, and every other pixel matches the decoded artwork. The tests decode
 * the embedded PNGs with decode_png and compare them pixel by pixel with what tray_state_icon and
 * window_state_icon return. A grey PNG, encoded through libpng's simplified API, drives
 * make_state_icon directly. It checks that grey pixels are widened to RGBA and that a bar too
 * thick for the image is left unpainted. Undecodable bytes must end the process, while a truncated
 * file only makes decode_png return nothing.
 */
#include "shell/src/tray_menu/icon_files.hpp"
#include "shell/src/tray_menu/png_decode.hpp"
#include "shell/src/tray_menu/state_icons.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <png.h>
#include <vector>

namespace zuvo::shell {
namespace {

using Colour = std::array<std::uint8_t, 4>;

// Reads one pixel from a row-major RGBA buffer with four bytes per pixel. In a 4-wide image, row
// 1, column 3 starts at byte (1 * 4 + 3) * 4 = 28. The product is formed in size_t, not in 32
// bits.
Colour pixel(const RgbaImage& image, std::uint32_t row, std::uint32_t col) {
    const std::size_t at = (static_cast<std::size_t>(row) * image.width + col) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Describes one icon and state to check. make builds the icon, artwork yields the PNG it is
// painted on, and the bar is the inclusive rectangle from first_row to last_row and from first_col
// to last_col.
struct IconCase {
    const char* name;
    std::function<RgbaImage(TrayState)> make;
    std::function<std::span<const std::uint8_t>()> artwork;
    std::uint32_t size;
    std::uint32_t first_row, last_row, first_col, last_col;
    TrayState state;
    Colour colour;
};

// Lets GoogleTest name a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.name;
}

class StateIconTest : public ::testing::TestWithParam<IconCase> {};

// Inside the bar every pixel has the state colour; outside it the artwork is
// untouched.
TEST_P(StateIconTest, PaintsExactlyTheBar) {
    const IconCase& c = GetParam();
    // The artwork is decoded separately so that pixels outside the bar can be compared with the
    // image the icon was made from.
    const auto artwork = decode_png(c.artwork());
    ASSERT_TRUE(artwork.has_value());
    const RgbaImage icon = c.make(c.state);
    ASSERT_EQ(icon.width, c.size);
    ASSERT_EQ(icon.height, c.size);
    // Checked before the loop so that pixel() never reads past the end of a short buffer.
    ASSERT_EQ(icon.pixels.size(), std::size_t{c.size} * c.size * 4);
    for (std::uint32_t row = 0; row < c.size; ++row) {
        for (std::uint32_t col = 0; col < c.size; ++col) {
            // The bounds are inclusive on all four sides, matching the case tables below.
            const bool in_bar =
                row >= c.first_row && row <= c.last_row && col >= c.first_col && col <= c.last_col;
            const Colour expected = in_bar ? c.colour : pixel(*artwork, row, col);
            ASSERT_EQ(pixel(icon, row, col), expected) << "row " << row << " column " << col;
        }
    }
}

// The tray cases expect a 32-pixel icon with its bar on rows 26 to 29 and columns 2 to 29. The
// columns leave 32 / 16 = 2 pixels at each side, and two rows stay below the bar. Disconnected and
// Error share one colour.
INSTANTIATE_TEST_SUITE_P(Icons, StateIconTest,
                         ::testing::Values(IconCase{"TrayConnected",
                                                    tray_state_icon,
                                                    tray_icon_png,
                                                    32,
                                                    26,
                                                    29,
                                                    2,
                                                    29,
                                                    TrayState::Connected,
                                                    {107, 158, 138, 255}},
                                           IconCase{"TrayBusy",
                                                    tray_state_icon,
                                                    tray_icon_png,
                                                    32,
                                                    26,
                                                    29,
                                                    2,
                                                    29,
                                                    TrayState::Busy,
                                                    {196, 168, 107, 255}},
                                           IconCase{"TrayDisconnected",
                                                    tray_state_icon,
                                                    tray_icon_png,
                                                    32,
                                                    26,
                                                    29,
                                                    2,
                                                    29,
                                                    TrayState::Disconnected,
                                                    {192, 0, 0, 255}},
                                           IconCase{"TrayError",
                                                    tray_state_icon,
                                                    tray_icon_png,
                                                    32,
                                                    26,
                                                    29,
                                                    2,
                                                    29,
                                                    TrayState::Error,
                                                    {192, 0, 0, 255}},
                                           // 12.8 rows truncate to 12: rows 108 to 119, not 107.
                                           IconCase{"WindowConnected",
                                                    window_state_icon,
                                                    window_icon_png,
                                                    128,
                                                    108,
                                                    119,
                                                    8,
                                                    119,
                                                    TrayState::Connected,
                                                    {107, 158, 138, 255}},
                                           IconCase{"WindowBusy",
                                                    window_state_icon,
                                                    window_icon_png,
                                                    128,
                                                    108,
                                                    119,
                                                    8,
                                                    119,
                                                    TrayState::Busy,
                                                    {196, 168, 107, 255}},
                                           IconCase{"WindowError",
                                                    window_state_icon,
                                                    window_icon_png,
                                                    128,
                                                    108,
                                                    119,
                                                    8,
                                                    119,
                                                    TrayState::Error,
                                                    {192, 0, 0, 255}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window list above has no Disconnected case; this equality covers it through the Error case.
TEST(StateIcons, DisconnectedAndErrorAreTheSameImage) {
    EXPECT_EQ(tray_state_icon(TrayState::Disconnected), tray_state_icon(TrayState::Error));
    EXPECT_EQ(window_state_icon(TrayState::Disconnected), window_state_icon(TrayState::Error));
}

// Encodes a small image of one grey level, so the decoder must widen it.
std::vector<std::uint8_t> grey_png(std::uint32_t width, std::uint32_t height) {
    // The simplified libpng API expects the struct zeroed apart from the version and the image
    // description set below.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    // PNG_FORMAT_GRAY takes one byte per pixel, so there are width * height bytes, each with the
    // grey level 50.
    const std::vector<std::uint8_t> pixels(std::size_t{width} * height, 50);
    png_alloc_size_t size = 0;
    // This first pass, with a null buffer, only reports the encoded size in size; the second pass
    // writes into a buffer of that size.
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
    std::vector<std::uint8_t> out(size);
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr),
              0);
    // Trims the buffer to the length the second pass actually wrote.
    out.resize(size);
    return out;
}

TEST(StateIcons, GreyImageIsWidenedToRgba) {
    // A 4 by 2 grey image must come back as 4 * 2 * 4 = 32 RGBA bytes, with the grey copied into
    // red, green and blue and alpha opaque. Pixel (1, 3) is the last one.
    const auto decoded = decode_png(grey_png(4, 2));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->pixels.size(), 4u * 2u * 4u);
    EXPECT_EQ(pixel(*decoded, 1, 3), (Colour{50, 50, 50, 255}));
}

// bar_rows lists the rows that must carry the bar; an empty list means the image must come back
// plain grey.
struct FitCase {
    const char* name;
    std::uint32_t width, height;
    float factor;
    std::vector<std::uint32_t> bar_rows; // margin = width / 16
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class BarFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(BarFitTest, PaintsOnlyRowsThatFit) {
    const FitCase& c = GetParam();
    // Busy is used because its colour differs from grey 50, so any painted pixel shows.
    const RgbaImage icon = make_state_icon(grey_png(c.width, c.height), TrayState::Busy, c.factor);
    // For the 32-wide cases the margin is 2, so the bar columns run from 2 up to, but not
    // including, 30.
    const std::uint32_t margin = c.width / 16;
    for (std::uint32_t row = 0; row < c.height; ++row) {
        const bool bar = std::find(c.bar_rows.begin(), c.bar_rows.end(), row) != c.bar_rows.end();
        for (std::uint32_t col = 0; col < c.width; ++col) {
            const bool in_bar = bar && col >= margin && col < c.width - margin;
            const Colour expected = in_bar ? Colour{196, 168, 107, 255} : Colour{50, 50, 50, 255};
            EXPECT_EQ(pixel(icon, row, col), expected) << "row " << row << " column " << col;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BarFitTest,
    ::testing::Values(FitCase{"JustFits", 32, 3, 0.5f, {0}},       // 1 + 2 == 3
                      FitCase{"TooThick", 32, 2, 0.5f, {}},        // 1 + 2 > 2
                      FitCase{"NegativeFactor", 32, 8, -1.0f, {}}, // thickness 0
                      FitCase{"NanFactor", 32, 8, std::numeric_limits<float>::quiet_NaN(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The call runs in a child process that must exit with code 101 and print a message matching
// "Failed to load icon".
TEST(StateIconsDeathTest, UndecodableBytesAreFatal) {
    const std::vector<std::uint8_t> garbage{1, 2, 3, 4};
    EXPECT_EXIT(make_state_icon(garbage, TrayState::Connected, 0.125f),
                ::testing::ExitedWithCode(101), "Failed to load icon");
}

// Cuts off half of the real tray PNG. decode_png must report the failure as an empty optional
// rather than end the process as make_state_icon does.
TEST(PngDecode, RejectsTruncatedFile) {
    const auto bytes = tray_icon_png();
    EXPECT_FALSE(decode_png(bytes.first(bytes.size() / 2)).has_value());
}

} // namespace
} // namespace zuvo::shell
