/*
 * Reads and writes the line-based recording text, and turns URBs into one-line descriptions.
 * Writing emits the session, then the first enumeration, then one line per URB, where a
 * re-enumeration URB prints the device line it points at. Reading rebuilds the same structure:
 * each device line after the first becomes both a new enumeration and a kReenumerate URB that
 * indexes it. Byte strings pass through Hex and Unhex, with "-" standing for no bytes.
 */
#include "recording.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fvreplay {
namespace {

// Accepts both cases of hex digit; -1 marks any other character, which makes Unhex fail.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Frames make lines of a megabyte and more: read in one pass.
bool Unhex(const std::string& text, std::vector<std::uint8_t>* out) {
  out->clear();
  // "-" is the marker that Hex writes for no bytes, so an empty vector round-trips.
  if (text == "-") return true;
  // An odd length fails, e.g. "abc" is rejected before any digit is checked.
  if (text.size() % 2 != 0) return false;
  out->reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // E.g. "3f" gives 3 << 4 | 15 = 63.
    out->push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

const char* SessionName(Session s) { return s == Session::kExports ? "exports" : "protocol"; }

}  // namespace

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  // A field is never blank, because a blank field would shift the whitespace-separated fields on
  // reading.
  if (bytes.empty()) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool WriteRecording(const Recording& r, const std::string& path) {
  // Nothing is written without a device, since the reader rejects a file that has none.
  if (r.devices.empty()) return false;
  std::ofstream out(path);
  auto device = [&](const Enumeration& e) {
    out << "device " << e.vendor << " " << e.product << " " << Hex(e.descriptors) << "\n";
  };
  out << "session " << SessionName(r.session) << "\n";
  // Only the first enumeration is written here; each later one is written where its kReenumerate
  // URB stands.
  device(r.devices.front());
  for (const Urb& u : r.urbs) {
    switch (u.kind) {
      case Urb::kGone:
        out << "gone\n";
        break;
      case Urb::kReset:
        out << "reset\n";
        break;
      case Urb::kReenumerate:
        // An index past the devices fails the whole write, after the earlier lines have already
        // gone out.
        if (u.device >= r.devices.size()) return false;
        device(r.devices[u.device]);
        break;
      case Urb::kPending:
        out << "pending " << u.type << " " << u.endpoint << " " << u.length << " " << Hex(u.sent);
        // The delay is written only when positive, which matches the reader's default of 0 when
        // the field is absent.
        if (u.discardDelayMs > 0) out << " " << u.discardDelayMs;
        out << "\n";
        break;
      case Urb::kAnswered:
        out << "urb " << u.type << " " << u.endpoint << " " << u.status << " " << u.length << " "
            << u.actual << " " << Hex(u.sent) << " " << Hex(u.answer) << "\n";
        break;
    }
  }
  // Reports any stream failure from the open or from the writes.
  return static_cast<bool>(out);
}

bool ReadRecording(const std::string& path, Recording* r) {
  std::ifstream in(path);
  std::string line;
  *r = {};
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string what, sent, answer;
    fields >> what;
    Urb u;
    if (what == "session") {
      std::string name;
      fields >> name;
      // An unknown session name rejects the file; a file without a session line stays kProtocol.
      if (name != "protocol" && name != "exports") return false;
      r->session = name == "exports" ? Session::kExports : Session::kProtocol;
      continue;
    }
    if (what == "device") {
      Enumeration e;
      std::string descriptors;
      fields >> e.vendor >> e.product >> descriptors;
      // Empty descriptors reject the device, so a "-" field fails here.
      if (!fields || !Unhex(descriptors, &e.descriptors) || e.descriptors.empty()) return false;
      r->devices.push_back(std::move(e));
      // The first device line is the device as plugged and adds no URB. Each later one becomes a
      // re-enumeration that points at its index, e.g. the third device line gives device 2.
      if (r->devices.size() == 1) continue;
      u.kind = Urb::kReenumerate;
      u.device = r->devices.size() - 1;
    } else if (r->devices.empty()) {
      return false;  // the device comes first
    } else if (what == "gone") {
      u.kind = Urb::kGone;
    } else if (what == "reset") {
      u.kind = Urb::kReset;
    } else if (what == "pending") {
      u.kind = Urb::kPending;
      fields >> u.type >> u.endpoint >> u.length >> sent;
      if (!fields || !Unhex(sent, &u.sent)) return false;
      // The trailing delay is optional; if it cannot be read, it is set to 0.
      if (!(fields >> u.discardDelayMs)) u.discardDelayMs = 0;
      if (u.discardDelayMs < 0) return false;
    } else if (what == "urb") {
      fields >> u.type >> u.endpoint >> u.status >> u.length >> u.actual >> sent >> answer;
      if (!fields || !Unhex(sent, &u.sent) || !Unhex(answer, &u.answer)) return false;
    } else {
      return false;
    }
    r->urbs.push_back(std::move(u));
  }
  // A file with no device line, e.g. one with only a session line, is not a recording.
  return !r->devices.empty();
}

std::string Describe(const Urb& u) {
  std::ostringstream out;
  out << "type " << u.type << " endpoint " << u.endpoint << " length " << u.length;
  // A control URB names its request by its setup packet; OUT data shows in full.
  const bool out_data = u.type == kUrbControl ? u.sent.size() > 8 : (u.endpoint & 0x80) == 0;
  // A control URB without OUT data shows only its setup; every other URB shows all its sent bytes.
  const std::size_t shown = u.type == kUrbControl && !out_data ? std::min<std::size_t>(8, u.sent.size())
                                                               : u.sent.size();
  out << " sent " << Hex({u.sent.begin(), u.sent.begin() + static_cast<long>(shown)});
  return out.str();
}

}  // namespace fvreplay
