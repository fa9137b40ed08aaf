#pragma once

// Reading what a window of the real program shows, through a screenshot of it.
#include "shell/src/main/tests/process.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zuvo::testing {

struct Rgb {
    unsigned char r, g, b;
};

// "1a1f26" as a colour.
inline Rgb parse_colour(const std::string& hex) {
    return {static_cast<unsigned char>(std::stoi(hex.substr(0, 2), nullptr, 16)),
            static_cast<unsigned char>(std::stoi(hex.substr(2, 2), nullptr, 16)),
            static_cast<unsigned char>(std::stoi(hex.substr(4, 2), nullptr, 16))};
}

// Pixels of the window's screenshot (written to `file`) within a small distance of the
// colour; 0 when no screenshot could be taken.
inline std::size_t pixels_of_colour(const std::string& window_id, const std::filesystem::path& file,
                                    Rgb colour) {
    if (run_command("timeout 10 import -window " + window_id + " -depth 8 rgb:" + file.string())
            .exit_code != 0) {
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    std::size_t count = 0;
    unsigned char p[3];
    while (in.read(reinterpret_cast<char*>(p), 3)) {
        count += std::abs(p[0] - colour.r) < 8 && std::abs(p[1] - colour.g) < 8 &&
                 std::abs(p[2] - colour.b) < 8;
    }
    return count;
}

} // namespace zuvo::testing
