/*
 * Serves a recorded USB session to a program running under umockdev. An ioctl handler answers
 * usbdevfs requests on the device node, on a private GLib main context that a background thread
 * runs; delayed actions run on the same context. Each submitted URB is described, judged by
 * UrbMatcher, and kept in a flying queue together with its recorded answer. A reap hands back a
 * ready URB of the current enumeration and copies the recorded status, actual length and answer
 * bytes into the program's memory. Discards and resets follow the recording, including delayed
 * cancellation and re-enumeration. The loop thread and the accessors share state under one mutex.
 */
#include "replay_device.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "urb_matcher.h"

namespace fvreplay {
namespace {

// What the replayed kernel offers: whole bulk transfers in one URB, reaping after unplug.
constexpr guint32 kCapabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
// How long a device that re-enumerates is away: a controller starting its new firmware takes a
// moment before it shows on the bus again.
constexpr guint kAwayMs = 300;

// Each enumeration of the device sits on bus 1 at an address of its own, as the kernel gives a
// device that comes back; the port, and so the sysfs entry, stays.
constexpr const char* kSysPath = "/devices/usb1";
// Every enumeration shares this sysfs path, so removing the device and plugging it again use the
// same entry.
std::string SysfsPath() { return std::string("/sys") + kSysPath; }
std::string DevNode(std::size_t enumeration) {
  char node[32];
  // Nodes count from 001: enumeration 0 is /dev/bus/usb/001/001 and enumeration 2 is
  // /dev/bus/usb/001/003, matching DEVNUM and devnum in Plug.
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03zu", enumeration + 1);
  return node;
}

// A URB the program submitted, with the recorded URB that answers it (null: none).
struct Flying {
  // Unique per submission and taken from nextId, so a delayed discard can find its URB after the
  // deque has changed.
  unsigned id = 0;
  std::size_t enumeration = 0;  // the device node it came through
  // The resolved views of the program's usbdevfs_urb and its data buffer; their references are
  // held until the URB is reaped.
  UMockdevIoctlData* urb = nullptr;
  UMockdevIoctlData* buffer = nullptr;
  // The program's own address of the urb, which DISCARDURB passes to name it.
  gulong address = 0;
  const Urb* recorded = nullptr;
  bool ready = false;  // may be reaped
  bool discarding = false;
  // The status handed back on reap: 0 or a negative errno.
  int status = 0;
};

// Returning G_SOURCE_REMOVE makes each After callback run once; DeleteFn frees the function when
// the source goes.
gboolean RunOnce(gpointer fn) {
  (*static_cast<std::function<void()>*>(fn))();
  return G_SOURCE_REMOVE;
}

void DeleteFn(gpointer fn) { delete static_cast<std::function<void()>*>(fn); }

}  // namespace

struct ReplayDevice::State {
  // recording refers into the matcher's copy, which works only because matcher is declared before
  // it.
  explicit State(Recording r) : matcher(std::move(r)), recording(matcher.recording()) {}

  UrbMatcher matcher;
  const Recording& recording;
  UMockdevTestbed* testbed = nullptr;
  UMockdevIoctlBase* handler = nullptr;
  GMainContext* context = nullptr;
  std::thread loop;
  // Read and written through atomic builtins in Start and the loop thread, not under the mutex.
  bool stopping = false;

  mutable std::mutex mutex;
  std::size_t current = 0;  // the enumeration on the bus, or coming back
  bool present = false;
  unsigned nextId = 1;
  std::deque<Flying> flying;
  // submitted holds a Describe line for every submitted URB, in order; problems collects the
  // failures of delayed re-plugs.
  std::vector<std::string> submitted, problems;

  void Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
  }

  // Runs `fn` on the handler's thread after `ms`; a source the loop never reaches goes with
  // the main context.
  void After(guint ms, std::function<void()> fn) {
    // The source is attached to the handler's context, so its callback runs on the loop thread;
    // the unref drops only the local reference.
    GSource* source = g_timeout_source_new(ms);
    g_source_set_callback(source, &RunOnce, new std::function<void()>(std::move(fn)), &DeleteFn);
    g_source_attach(source, context);
    g_source_unref(source);
  }

  // Puts enumeration `e` on the bus with its node answered by the handler.
  bool Plug(std::size_t e, std::string* error) {
    const Enumeration& device = recording.devices[e];
    const std::string node = DevNode(e);
    char ids[32];
    // Vendor and product are written as four lower-case hex digits each, e.g. 1234/abcd/100.
    std::snprintf(ids, sizeof ids, "%04x/%04x/100", device.vendor, device.product);
    std::ostringstream text;
    // node.substr(5) drops the leading "/dev/" for the N: line, and DEVNUM takes the node's last
    // three digits, e.g. 003.
    text << "P: " << kSysPath << "\nN: " << node.substr(5) << "\nE: DEVNAME=" << node
         << "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\nE: BUSNUM=001\nE: DEVNUM="
         << node.substr(node.size() - 3) << "\nE: PRODUCT=" << ids << "\nA: busnum=1\\n\nA: devnum="
         << e + 1 << "\\n\nA: speed=480\\n\nA: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n"
         << "\nH: descriptors=" << Hex(device.descriptors) << "\n";
    // The handler answers on the main context of the handler's thread. It is in place before
    // the device is: a program that finds the device at once must reach the handler.
    GError* gerror = nullptr;
    // The push lasts only for the attach call, so this thread's default context is left as it was.
    g_main_context_push_thread_default(context);
    const bool attached = umockdev_testbed_attach_ioctl(testbed, node.c_str(), handler, &gerror);
    g_main_context_pop_thread_default(context);
    if (!attached) {
      *error = gerror != nullptr ? gerror->message : "the handler does not attach";
      g_clear_error(&gerror);
      return false;
    }
    if (!umockdev_testbed_add_from_string(testbed, text.str().c_str(), &gerror)) {
      *error = gerror != nullptr ? gerror->message : "the device does not load";
      g_clear_error(&gerror);
      return false;
    }
    // Callers hold the mutex, so Handle sees current and present change together.
    current = e;
    present = true;
    return true;
  }

  // The device leaves the bus and comes back as enumeration `e` after a moment.
  void Reenumerate(std::size_t e) {
    umockdev_testbed_uevent(testbed, SysfsPath().c_str(), "remove");
    umockdev_testbed_remove_device(testbed, SysfsPath().c_str());
    // With present false, Handle refuses every node until the delayed Plug runs.
    present = false;
    // The caller already holds the mutex, so the re-plug is scheduled for the loop thread, and it
    // takes the lock itself there.
    After(kAwayMs, [this, e] {
      std::lock_guard<std::mutex> lock(mutex);
      std::string error;
      if (Plug(e, &error)) {
        // The add uevent comes only after Plug has attached the handler and loaded the device.
        umockdev_testbed_uevent(testbed, SysfsPath().c_str(), "add");
      } else {
        problems.push_back("the device does not come back: " + error);
      }
    });
  }

  void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    GError* error = nullptr;
    // The call fails with EFAULT when the program's urb cannot be read.
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
    if (urbData == nullptr) {
      g_clear_error(&error);
      Complete(client, -1, EFAULT);
      return;
    }
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(urbData->data);
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(std::max(urb->buffer_length, 0)), &error);
    if (buffer == nullptr) {
      g_clear_error(&error);
      g_object_unref(urbData);
      Complete(client, -1, EFAULT);
      return;
    }
    Urb seen;
    seen.type = urb->type;
    seen.endpoint = urb->endpoint;
    seen.length = urb->buffer_length;
    const bool control = urb->type == kUrbControl;
    // A control URB's direction comes from bit 0x80 of the setup packet's first byte; a bulk URB's
    // comes from the endpoint's 0x80 bit.
    const bool outData = control ? (buffer->data_len >= 8 && (buffer->data[0] & 0x80) == 0)
                                 : (urb->endpoint & 0x80) == 0;
    // An OUT URB records its whole buffer, a control IN only its setup, and a bulk IN nothing.
    // E.g. a control IN with a 64-byte buffer records 8 bytes.
    const int sentBytes = outData ? buffer->data_len : control ? std::min(buffer->data_len, 8) : 0;
    seen.sent.assign(buffer->data, buffer->data + sentBytes);
    submitted.push_back(Describe(seen));

    const UrbMatcher::Verdict verdict = matcher.Submit(seen);
    if (verdict.kind == UrbMatcher::Verdict::kGone) {
      g_object_unref(buffer);
      g_object_unref(urbData);
      // Refused at submission; the references resolved above are dropped because no Flying keeps
      // them.
      Complete(client, -1, ENODEV);
      return;
    }
    Flying f;
    f.id = nextId++;
    // Tagged with the current enumeration, so a reap or discard through a later node never touches
    // it.
    f.enumeration = current;
    f.urb = urbData;
    f.buffer = buffer;
    f.address = urbData->client_addr;
    if (verdict.kind == UrbMatcher::Verdict::kAnswer) {
      f.recorded = verdict.urb;
      // A recorded pending URB is not ready; it waits for a discard or an unplug.
      f.ready = verdict.urb->kind == Urb::kAnswered;
      f.status = verdict.urb->status;
      // Unplugged while this one waited: it ends as the device goes.
      if (verdict.unpluggedWhilePending) {
        f.ready = true;
        f.status = -ENODEV;
      }
    } else {
      f.ready = true;
      // Any other verdict still lets the submission succeed, and the URB is reaped at once with
      // EPROTO.
      f.status = -EPROTO;
    }
    flying.push_back(f);
    // The submission itself succeeds; the outcome shows only on reap.
    Complete(client, 0, 0);
  }

  void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    auto mine = [&](const Flying& f) { return f.enumeration == current; };
    auto it = std::find_if(flying.begin(), flying.end(), [&](const Flying& f) { return mine(f) && f.ready; });
    // Once the matcher reports the device gone, a URB that is not ready is taken as well and ends
    // with ENODEV below.
    if (it == flying.end() && matcher.Gone()) it = std::find_if(flying.begin(), flying.end(), mine);  // unplugged: all end
    if (it == flying.end()) {
      // REAPURB and REAPURBNDELAY both get EAGAIN while nothing is ready and the device is still
      // there.
      Complete(client, -1, matcher.Gone() ? ENODEV : EAGAIN);
      return;
    }
    Flying f = *it;
    flying.erase(it);
    // A URB that is not ready reaches this point only after an unplug, so it ends with -ENODEV.
    int status = f.ready ? f.status : -ENODEV;
    int actual = 0;
    if (f.recorded != nullptr && status == 0 && f.ready) {
      const Urb& u = *f.recorded;
      actual = u.actual;
      if (!u.answer.empty()) {
        // A control answer goes after the 8-byte setup in the buffer; a bulk answer starts at 0.
        const gsize at = u.type == kUrbControl ? 8 : 0;
        // The copy is cut to the room left, e.g. a 100-byte answer into a 72-byte control buffer
        // copies 64 bytes.
        const gsize n = std::min<gsize>(u.answer.size(), static_cast<gsize>(f.buffer->data_len) - at);
        umockdev_ioctl_data_update(f.buffer, at, const_cast<guint8*>(u.answer.data()), static_cast<gint>(n));
      }
    }
    // Status and actual length are written into the program's urb; for an error, actual stays 0.
    umockdev_ioctl_data_update(f.urb, offsetof(usbdevfs_urb, status), reinterpret_cast<guint8*>(&status),
                               sizeof status);
    umockdev_ioctl_data_update(f.urb, offsetof(usbdevfs_urb, actual_length),
                               reinterpret_cast<guint8*>(&actual), sizeof actual);
    GError* error = nullptr;
    UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
    if (out == nullptr) {
      g_clear_error(&error);
      Complete(client, -1, EFAULT);
    } else {
      // The pointer handed back is the resolved urb itself, which umockdev writes as the program's
      // own address.
      umockdev_ioctl_data_set_ptr(out, 0, f.urb);
      Complete(client, 0, 0);
      g_object_unref(out);
    }
    // The references from Submit are released here, the only place where a flying URB's references
    // are dropped.
    g_object_unref(f.buffer);
    g_object_unref(f.urb);
  }

  // A discarded URB ends as cancelled, at once or as late as the recording says.
  void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // DISCARDURB's argument is the urb pointer value itself, compared with the addresses recorded
    // at submission.
    const gulong address = *reinterpret_cast<const gulong*>(arg->data);
    for (Flying& f : flying) {
      // Ready URBs and URBs of an earlier enumeration are skipped; with no match, the call fails
      // with EINVAL below.
      if (f.address != address || f.ready || f.enumeration != current) continue;
      const int delay = f.recorded != nullptr ? f.recorded->discardDelayMs : 0;
      if (delay == 0) {
        f.ready = true;
        f.status = -ENOENT;
      } else if (!f.discarding) {
        f.discarding = true;
        // The URB is looked up by id when the timer fires, since it may have been reaped by then;
        // a missing id does nothing.
        After(static_cast<guint>(delay), [this, id = f.id] {
          std::lock_guard<std::mutex> lock(mutex);
          for (Flying& late : flying) {
            if (late.id == id) {
              late.ready = true;
              late.status = -ENOENT;
            }
          }
        });
      }
      Complete(client, 0, 0);
      return;
    }
    Complete(client, -1, EINVAL);
  }

  void Reset(UMockdevIoctlClient* client) {
    const UrbMatcher::ResetVerdict verdict = matcher.Reset();
    switch (verdict.kind) {
      case UrbMatcher::ResetVerdict::kReenumerates:
        // The kernel finds new descriptors after the reset and takes the device off the bus.
        Reenumerate(verdict.device);
        // The reset call fails with ENODEV, and the node has already left the bus.
        Complete(client, -1, ENODEV);
        break;
      case UrbMatcher::ResetVerdict::kGone:
        Complete(client, -1, ENODEV);
        break;
      case UrbMatcher::ResetVerdict::kStays:
      // A reset the matcher does not expect still succeeds for the program.
      case UrbMatcher::ResetVerdict::kMismatch:
        Complete(client, 0, 0);
        break;
    }
  }

  gboolean Handle(UMockdevIoctlClient* client) {
    // Serialized with the delayed callbacks and the accessors through the one mutex.
    std::lock_guard<std::mutex> lock(mutex);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // A node of an enumeration that left the bus reaches nothing.
    const char* node = umockdev_ioctl_client_get_devnode(client);
    // E.g. after a re-enumeration from node 001 to node 002, requests on a handle to 001 fail with
    // ENODEV.
    if (!present || node == nullptr || DevNode(current) != node) {
      Complete(client, -1, ENODEV);
      return TRUE;
    }
    switch (umockdev_ioctl_client_get_request(client)) {
      case USBDEVFS_GET_CAPABILITIES: {
        GError* error = nullptr;
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error);
        if (data == nullptr) {
          g_clear_error(&error);
          Complete(client, -1, EFAULT);
          break;
        }
        guint32 caps = kCapabilities;
        umockdev_ioctl_data_update(data, 0, reinterpret_cast<guint8*>(&caps), sizeof caps);
        Complete(client, 0, 0);
        g_object_unref(data);
        break;
      }
      case USBDEVFS_RESET:
        Reset(client);
        break;
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESETEP: {
        const bool gone = matcher.Gone();
        // These succeed without effect until the matcher reports the device gone, and fail with
        // ENODEV after that.
        Complete(client, gone ? -1 : 0, gone ? ENODEV : 0);
        break;
      }
      case USBDEVFS_GETDRIVER:
      case USBDEVFS_IOCTL:  // the disconnect of a kernel driver
        Complete(client, -1, ENODATA);  // no kernel driver holds the interface
        break;
      case USBDEVFS_SUBMITURB:
        Submit(client, arg);
        break;
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        Reap(client, arg);
        break;
      case USBDEVFS_DISCARDURB:
        Discard(client, arg);
        break;
      default:
        // Any other request is refused as unsupported.
        Complete(client, -1, ENOTTY);
        break;
    }
    return TRUE;
  }

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<State*>(self)->Handle(client);
  }
};

ReplayDevice::ReplayDevice(Recording recording) : state_(std::make_unique<State>(std::move(recording))) {}

ReplayDevice::~ReplayDevice() { Stop(); }

bool ReplayDevice::Start(std::string* error) {
  State& s = *state_;
  // Start refuses to run unless the program is under umockdev's preload.
  if (!umockdev_in_mock_environment()) {
    *error = "not under umockdev's preload (run the program with umockdev-run)";
    return false;
  }
  if (s.recording.devices.empty()) {
    *error = "the recording has no device";
    return false;
  }
  s.testbed = umockdev_testbed_new();
  s.context = g_main_context_new();
  s.handler = umockdev_ioctl_base_new();
  // The State is passed as user data to the handler, and Stop unrefs the handler before the State
  // is destroyed.
  g_signal_connect(s.handler, "handle-ioctl", G_CALLBACK(&State::OnIoctl), &s);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The first enumeration is plugged before the loop thread starts, so a failure here leaves no
    // thread to join.
    if (!s.Plug(0, error)) return false;
  }
  s.loop = std::thread([&s] {
    while (!__atomic_load_n(&s.stopping, __ATOMIC_ACQUIRE)) g_main_context_iteration(s.context, TRUE);
  });
  return true;
}

void ReplayDevice::Stop() {
  State& s = *state_;
  if (s.loop.joinable()) {
    // The flag is set before the wakeup, so the woken iteration's check sees it and the loop ends.
    __atomic_store_n(&s.stopping, true, __ATOMIC_RELEASE);
    g_main_context_wakeup(s.context);
    s.loop.join();
  }
  // The unrefs come after the join, so no callback runs on freed objects.
  if (s.handler != nullptr) g_object_unref(s.handler);
  if (s.testbed != nullptr) g_object_unref(s.testbed);
  if (s.context != nullptr) g_main_context_unref(s.context);
  // The pointers are cleared so that a second Stop, e.g. the one in the destructor, frees nothing
  // twice.
  s.handler = nullptr;
  s.testbed = nullptr;
  s.context = nullptr;
}

std::vector<std::string> ReplayDevice::Submitted() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->submitted;
}

std::vector<std::string> ReplayDevice::Mismatches() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The matcher's mismatches come first, then the problems from delayed re-plugs.
  std::vector<std::string> all = state_->matcher.Mismatches();
  all.insert(all.end(), state_->problems.begin(), state_->problems.end());
  return all;
}

std::size_t ReplayDevice::Left() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Read under the lock, because the loop thread updates the matcher.
  return state_->matcher.Left();
}

}  // namespace fvreplay
