#pragma once

// Driving the real program's home and speed-test screens as a person does, with
// xdotool clicks and keys on its window, and reading back what the page draws there.
#include "shell/src/main/tests/process.hpp"
#include "tools/fake-account-service/sample_servers.hpp"
#include "tools/speedtest-server/speedtest_server.hpp"

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace zuvo::testing {

// Where the page draws what the tests click and look at, in the 450 x 715 window: the
// country list's button under the header, the big switch above the tab bar, its inner
// disc beside the icon, the speed-test tab in the middle of the bar, and the header's
// logo.
struct Spot {
    int x, y;
};
inline constexpr Spot country_button{225, 100};
inline constexpr Spot big_switch{225, 505};
inline constexpr Spot switch_disc{225, 467};
inline constexpr Spot speedtest_tab{225, 683};
struct Area {
    int x, y, w, h;
};
inline constexpr Area logo_area{125, 12, 200, 40};

struct PageColour {
    int r = 0, g = 0, b = 0;
    int distance(const PageColour& other) const {
        return std::abs(r - other.r) + std::abs(g - other.g) + std::abs(b - other.b);
    }
};
inline constexpr PageColour vpn_accent{0x6B, 0x9E, 0x8A};
inline constexpr PageColour speedtest_accent{0x8B, 0x8C, 0xAE};
// The switch's disc counts as lit within this distance of its accent.
inline constexpr int lit_within = 60;

// The address of the one free server of a country of the sample tree.
inline std::string free_server_of(std::string_view country_id) {
    for (const auto& country : fake_account::sample_locations()) {
        if (country.at("id").as_string() != country_id) {
            continue;
        }
        for (const auto& city : country.at("children").as_array()) {
            for (const auto& server : city.at("children").as_array()) {
                if (server.at("free").as_bool()) {
                    return std::string(server.at("ip").as_string());
                }
            }
        }
    }
    return "";
}

// The country list's keys from "Automatic" to a country: Germany, then the Netherlands.
inline std::string keys_to_country(std::string_view country_id) {
    return country_id == "de" ? "Down Return" : "Down Down Return";
}

// A row of the open country list, under "Automatic" and its divider: Germany, then
// the Netherlands.
inline Spot country_row(std::string_view country_id) {
    return {225, country_id == "de" ? 183 : 215};
}

// How many requests for `target` the speed-test server has had.
inline std::size_t requests_to(speedtest_server::SpeedtestServer& server, std::string_view target) {
    std::size_t count = 0;
    for (const auto& request : server.http().requests()) {
        count += request.target == target;
    }
    return count;
}

class HomePage {
  public:
    explicit HomePage(std::string window) : window_(std::move(window)) {}

    void click(Spot spot) const {
        run_command(
            fmt::format("xdotool mousemove --window {} {} {} click 1", window_, spot.x, spot.y));
    }

    void keys(std::string_view names) const {
        run_command(
            fmt::format("xdotool windowfocus --sync {} key --delay 100 {}", window_, names));
    }

    // The web view may hold back a repaint until the next input event: the pointer
    // moves in an empty margin before each look.
    void nudge() const {
        run_command(fmt::format("xdotool mousemove --window {0} 4 300 mousemove --window {0} 5 300",
                                window_));
    }

    void picture(const std::string& folder, const std::string& name) const {
        nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run_command(fmt::format("timeout 10 import -window {} '{}/{}.png'", window_, folder, name));
    }

    PageColour pixel(Spot spot) const {
        nudge();
        const auto text = run_command(fmt::format(
            "timeout 10 import -window {} -crop 1x1+{}+{} +repage -depth 8 txt:- 2>/dev/null",
            window_, spot.x, spot.y));
        const auto hash = text.output.find('#', text.output.find('\n'));
        if (hash == std::string::npos || hash + 7 > text.output.size()) {
            return {-1000, -1000, -1000};
        }
        const auto part = [&](std::size_t at) {
            return std::stoi(text.output.substr(hash + 1 + at, 2), nullptr, 16);
        };
        return {part(0), part(2), part(4)};
    }

    // Whether the header's logo is drawn dark on the light page; the start screen before
    // it is dark all over, with a faint logo in the middle. Clicks before go nowhere.
    bool painted() const {
        nudge();
        const auto text = run_command(
            fmt::format("timeout 10 import -window {} -crop {}x{}+{}+{} +repage -colorspace gray "
                        "-format '%[fx:minima] %[fx:mean]' info: 2>/dev/null",
                        window_, logo_area.w, logo_area.h, logo_area.x, logo_area.y));
        double darkest = 1, mean = 0;
        std::istringstream(text.output) >> darkest >> mean;
        return darkest < 0.5 && mean > 0.6;
    }

    bool lit(const PageColour& accent) const {
        return pixel(switch_disc).distance(accent) < lit_within;
    }

  private:
    std::string window_;
};

} // namespace zuvo::testing
