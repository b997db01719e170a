// The simulated device's request trace as the usbdevfs traffic a real device gives: control
// transfers and bulk reads become URBs with the device's answers; requests the driver keeps to
// itself (transfer sizes, pipe aborts, driver facts) have no traffic, and a reconnect is the
// device's reset.
#include "trace_recording.h"

#include <cerrno>

#include "fvplatform/usb_requests.h"
#include "sim_device/sim_device.h"

namespace fvreplay {
namespace {

namespace usb = fvplat::usb;

std::vector<std::uint8_t> WholeData(int i) {
  const int n = fvsim_trace_data(i, nullptr, 0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(n > 0 ? n : 0));
  if (n > 0) fvsim_trace_data(i, data.data(), n);
  return data;
}

std::vector<std::uint8_t> Setup(const FvSimTraceEntry& e) {
  return {e.requestType, e.request,
          static_cast<std::uint8_t>(e.value), static_cast<std::uint8_t>(e.value >> 8),
          static_cast<std::uint8_t>(e.index), static_cast<std::uint8_t>(e.index >> 8),
          static_cast<std::uint8_t>(e.length), static_cast<std::uint8_t>(e.length >> 8)};
}

bool IsReconnect(const FvSimTraceEntry& e) {
  return e.kind == FVSIM_TRACE_IOCTL && e.code == usb::kIoctlReconnect && e.device >= 0 &&
         e.outcome == FVSIM_DONE;
}

// The device as it answered its descriptor requests between two reconnects: the longest
// answers, the ids from the device descriptor.
class EnumerationSeen {
 public:
  void Note(const FvSimTraceEntry& e, const std::vector<std::uint8_t>& data) {
    if (e.value == 0x0100 && data.size() >= device_.size()) device_ = data;
    if (e.value == 0x0200 && data.size() >= config_.size()) config_ = data;
  }
  bool Empty() const { return device_.size() < 12; }
  Enumeration Get() const {
    Enumeration e;
    if (!Empty()) {
      e.vendor = usb::GetU16(&device_[8]);
      e.product = usb::GetU16(&device_[10]);
    }
    e.descriptors = device_;
    e.descriptors.insert(e.descriptors.end(), config_.begin(), config_.end());
    return e;
  }

 private:
  std::vector<std::uint8_t> device_, config_;
};

}  // namespace

Recording RecordingFromTrace() {
  Recording r;
  const int n = fvsim_trace_count();
  // The device of each stretch between reconnects, before the URBs that refer to them.
  std::vector<EnumerationSeen> seen(1);
  for (int i = 0; i < n; ++i) {
    FvSimTraceEntry e{};
    fvsim_trace_get(i, &e);
    if (IsReconnect(e)) seen.emplace_back();
    if (e.kind == FVSIM_TRACE_IOCTL && e.code == usb::kIoctlControlTransfer && e.request == 6 &&
        e.requestType == 0x80 && e.outcome == FVSIM_DONE && !e.refused) {
      seen.back().Note(e, WholeData(i));
    }
  }
  r.devices.push_back(seen.front().Get());
  std::size_t stretch = 0;
  for (int i = 0; i < n; ++i) {
    FvSimTraceEntry e{};
    fvsim_trace_get(i, &e);
    if (e.kind != FVSIM_TRACE_IOCTL) continue;
    if (IsReconnect(e)) {
      const EnumerationSeen& next = seen[++stretch];
      Urb reset;
      reset.kind = Urb::kReset;
      if (!next.Empty() && !(next.Get() == r.devices.back())) {
        r.devices.push_back(next.Get());
        reset.kind = Urb::kReenumerate;
        reset.device = r.devices.size() - 1;
      }
      r.urbs.push_back(reset);
      continue;
    }
    const bool control = e.code == usb::kIoctlControlTransfer;
    if (!control && e.code != usb::kIoctlDataIn) continue;
    if (e.outcome == FVSIM_FAILED && e.device < 0) {
      Urb gone;
      gone.kind = Urb::kGone;
      r.urbs.push_back(gone);
      break;  // nothing reaches an unplugged device
    }
    Urb u;
    u.endpoint = control ? 0 : e.endpoint;
    u.type = control ? kUrbControl : kUrbBulk;
    const bool in = control ? (e.requestType & 0x80) != 0 : true;
    const std::vector<std::uint8_t> data = WholeData(i);
    u.length = control ? 8 + e.length : static_cast<int>(e.transferLength);
    if (control) {
      u.sent = Setup(e);
      if (!in) u.sent.insert(u.sent.end(), data.begin(), data.end());
    }
    if (e.outcome == FVSIM_PENDING) {
      u.kind = Urb::kPending;
    } else if (e.outcome == FVSIM_FAILED || e.refused) {
      u.status = -EPIPE;  // the device stalls a request it refuses
    } else {
      u.actual = in ? static_cast<int>(data.size()) : e.length;
      if (in) u.answer = data;
    }
    r.urbs.push_back(std::move(u));
  }
  return r;
}

}  // namespace fvreplay
