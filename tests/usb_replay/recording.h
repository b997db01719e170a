#pragma once
// A recording of the capture device's USB traffic as usbdevfs sees it: the device's descriptors
// and, in order, each request block (URB) with the answer the device gave. Written from the
// simulated device's request trace, replayed to the libusb backend under umockdev.
//
// Text, one item a line:
//   session <protocol|exports>                                (which session; protocol if absent)
//   device <vendor> <product> <descriptors in hex>            (the first: the device as plugged)
//   urb <type> <endpoint> <status> <length> <actual> <sent in hex or -> <answer in hex or ->
//   pending <type> <endpoint> <length> <sent in hex or -> [ms] (answered only when discarded,
//                                                               given back ms after that)
//   reset                                                     (a reset; the device stays)
//   device ...                                                (a later one: a reset here makes
//                                                               the device enumerate anew as this)
//   gone                                                      (the device is unplugged)
// A control URB's sent bytes are its setup packet and, for OUT, the data; its answer is the
// data behind the setup.

#include <cstdint>
#include <string>
#include <vector>

namespace fvreplay {

inline constexpr int kUrbControl = 2;
inline constexpr int kUrbBulk = 3;

// One enumeration of the device: its ids and descriptors (device, then the configuration).
struct Enumeration {
  std::uint16_t vendor = 0, product = 0;
  std::vector<std::uint8_t> descriptors;
  friend bool operator==(const Enumeration&, const Enumeration&) = default;
};

struct Urb {
  enum Kind { kAnswered, kPending, kGone, kReset, kReenumerate } kind = kAnswered;
  int type = 0;
  int endpoint = 0;
  int status = 0;  // 0, or a negative errno as usbdevfs reports it
  int length = 0;  // the URB's buffer length
  int actual = 0;
  std::vector<std::uint8_t> sent;
  std::vector<std::uint8_t> answer;
  int discardDelayMs = 0;  // pending: how long the device takes to give it back once discarded
  std::size_t device = 0;  // re-enumeration: which of the recording's enumerations comes back
};

enum class Session { kProtocol, kExports };

struct Recording {
  Session session = Session::kProtocol;
  std::vector<Enumeration> devices;  // the first as plugged, then one per re-enumeration
  std::vector<Urb> urbs;
};

bool WriteRecording(const Recording& recording, const std::string& path);
// False for a file that is not a recording, also when a line is malformed.
bool ReadRecording(const std::string& path, Recording* recording);

// One line naming a URB as the device saw it, for comparing request sequences.
std::string Describe(const Urb& urb);

// Lower-case hex of the bytes, "-" for none.
std::string Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace fvreplay
