// The printer name inside the device-names block a Windows print dialog returns: four 16-bit
// offsets (driver, device, output port, default flag), the device offset counted in 16-bit units
// from the block's start, the name a zero-terminated UTF-16 text. Pure; the block is given as bytes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace quillmark {

// The block as the dialog returned it: none when it returned no block, a lock failure when it
// could not be read.
struct DeviceNamesBlock {
    std::optional<std::span<const std::byte>> bytes;
    bool locked = true;
};

// The printer name in UTF-8, as returned (not trimmed), or the dialog's error text.
[[nodiscard]] std::expected<std::string, std::string> printer_name_from_device_names(const DeviceNamesBlock& block);

}  // namespace quillmark
