/*
 * Decodes a PNG held in memory through libpng's simplified API. The header is read first. The
 * output format is then set to RGBA, a packed buffer is sized for it, and the pixels are read into
 * that buffer. The reader's message becomes the error text on either failure.
 */
#include "shell/src/tray_menu/png_decode.hpp"

#include <memory>
#include <png.h>

namespace zuvo::shell {

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // png_image_free releases the reader on every path, also after a failure.
    auto release = [](png_image* p) { png_image_free(p); };
    // The guard frees the reader on every return, including the early error returns.
    std::unique_ptr<png_image, decltype(release)> guard(&image, release);

    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return std::unexpected(std::string(image.message));
    }
    // The format is set after the header is read, so the finish step converts whatever layout the
    // file stores into RGBA.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out{image.width, image.height, {}};
    // For RGBA this is width * height * 4 bytes; a 32 x 32 icon needs 4096.
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows; no background colour and no colormap are given.
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        return std::unexpected(std::string(image.message));
    }
    return out;
}

} // namespace zuvo::shell
