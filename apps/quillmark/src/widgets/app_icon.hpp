// The application icon, embedded as 32 and 64 pixel PNG images.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <QIcon>

namespace quillmark::app {

struct AppIconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Size 32 or 64; any other size, or an image that does not decode, is an error text.
[[nodiscard]] std::expected<AppIconImage, std::string> decode_app_icon(int size);

// The icon of the 32 or 64 pixel image; the decoder's error text otherwise.
[[nodiscard]] std::expected<QIcon, std::string> app_icon_at(int size);

// The window icon from the 64 pixel image; a null icon when it cannot be made.
[[nodiscard]] QIcon app_window_icon();

}  // namespace quillmark::app
