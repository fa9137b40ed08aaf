// The pure parts of the tray facility: icon pixels for the bus and the menu rows
// as the menu protocol publishes them.
#include "appshell/tray/icon_pixmap.hpp"
#include "appshell/tray/menu_layout.hpp"

#include <gtest/gtest.h>

namespace appshell {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct PixmapCase {
    const char* name;
    Image image;
    Bytes expected;
};

class Argb32FromRgba : public ::testing::TestWithParam<PixmapCase> {};

TEST_P(Argb32FromRgba, ReordersEachPixelToAlphaFirst) {
    EXPECT_EQ(argb32_from_rgba(GetParam().image), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, Argb32FromRgba,
    ::testing::Values(
        PixmapCase{"OnePixel", {1, 1, {0x10, 0x20, 0x30, 0x40}}, {0x40, 0x10, 0x20, 0x30}},
        // Straight alpha: colour under a transparent pixel is kept, not multiplied.
        PixmapCase{"TransparentKeepsColour", {1, 1, {200, 100, 50, 0}}, {0, 200, 100, 50}},
        PixmapCase{"RowsInOrder",
                   {2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                   {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}},
        PixmapCase{"Empty", {0, 0, {}}, {}},
        // A short buffer never reads past its end: the missing pixels stay clear.
        PixmapCase{
            "ShortBufferPadsTransparent", {2, 1, {9, 8, 7, 255}}, {255, 9, 8, 7, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuLabel, DoublesUnderscoresSoNoAccessKeyIsMarked) {
    EXPECT_EQ(menu_label("Connect to my_server"), "Connect to my__server");
    EXPECT_EQ(menu_label("__"), "____");
    EXPECT_EQ(menu_label(""), "");
    EXPECT_EQ(menu_label("Bağlan 10.0.0.1"), "Bağlan 10.0.0.1");
}

TEST(PublishMenuRows, NumbersRowsFromOneInMenuOrder) {
    const std::vector<TrayMenuRow> rows{{false, "open", "Open"},
                                        {true, "", ""},
                                        {false, "connect", "Connect"},
                                        {false, "quit", "Quit_now"}};
    const auto published = publish_menu_rows(rows);
    ASSERT_EQ(published.size(), 4u);
    EXPECT_EQ(published[0].menu_id, 1);
    EXPECT_EQ(published[0].id, "open");
    EXPECT_EQ(published[0].label, "Open");
    EXPECT_TRUE(published[1].separator);
    EXPECT_EQ(published[1].menu_id, 2);
    EXPECT_EQ(published[2].menu_id, 3);
    EXPECT_EQ(published[3].label, "Quit__now");
}

} // namespace
} // namespace appshell
