#include "protocol/firmware_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/log.h"
#include "fvplatform/usb_driver.h"

namespace dravex {
namespace {

// A worker retries a cold device every turn: a refusal is logged once, until the outcome
// changes (an empty line is an image taken).
void noteOutcome(const std::string& line) {
  static std::mutex mutex;
  static std::string* last = new std::string;  // never destroyed: a worker may download at exit
  std::lock_guard<std::mutex> lock(mutex);
  if (line == *last) return;
  *last = line;
  if (!line.empty()) logMessage(0, "%s", line.c_str());
}

// Exactly 8192 bytes of a regular file, read without blocking on a pipe or a device node.
std::optional<FirmwareImage> readImageFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    noteOutcome(std::string("firmware image ") + path + " cannot be read\n");
    return std::nullopt;
  }
  struct stat st {};
  std::optional<FirmwareImage> image;
  std::string refusal;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = "is not a file";
  } else if (st.st_size != kFirmwareImageSize) {
    refusal = "has " + std::to_string(st.st_size) + " bytes, not 8192";
  } else {
    image.emplace();
    std::size_t got = 0;
    while (got < image->size()) {
      const ssize_t n = ::read(fd, image->data() + got, image->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    std::uint8_t more = 0;
    ssize_t beyond;
    do {
      beyond = ::read(fd, &more, 1);
    } while (beyond < 0 && errno == EINTR);
    if (got != image->size() || beyond != 0) {
      image.reset();
      refusal = "changed while it was read";
    }
  }
  ::close(fd);
  noteOutcome(image ? "" : std::string("firmware image ") + path + " refused: it " + refusal + "\n");
  return image;
}

}  // namespace

std::optional<FirmwareImage> firmwareForDownload() {
  const char* path = std::getenv(kFirmwareImageEnv);
  if (path != nullptr && *path != '\0') return readImageFile(path);
  if (fvplat::UsbBackendSimulated()) {
    noteOutcome("");
    return kFirmwareImage;
  }
  noteOutcome("no firmware image for the controller: FV_FIRMWARE_IMAGE names none\n");
  return std::nullopt;
}

}  // namespace dravex
