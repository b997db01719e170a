#pragma once
// The image a cold controller is given. A real controller runs only on the image its maker
// supplies, which the user names by FV_FIRMWARE_IMAGE; the built-in placeholder starts only the
// simulated device.

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/firmware_image.h"

namespace dravex {

inline constexpr const char* kFirmwareImageEnv = "FV_FIRMWARE_IMAGE";

using FirmwareImage = std::array<std::uint8_t, kFirmwareImageSize>;

// The file FV_FIRMWARE_IMAGE names when it is a regular file of exactly 8192 bytes; without the
// setting, the placeholder on the simulated device. Nothing (with a log line) otherwise.
std::optional<FirmwareImage> firmwareForDownload();

}  // namespace dravex
