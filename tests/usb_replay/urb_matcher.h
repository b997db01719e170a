#pragma once
// Which recorded answer a replayed request gets. A protocol session is matched strictly: each
// URB and reset must be the next item of the recording. A session of the library's exports,
// whose worker thread polls as often as time allows, is matched by request: each kind of URB
// (its setup packet and OUT data, or its bulk endpoint and length) takes that kind's recorded
// answers in order, the last one again once they are used up. Either way a request the
// recording does not have is a mismatch.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "recording.h"

namespace fvreplay {

class UrbMatcher {
 public:
  explicit UrbMatcher(Recording recording);

  const Recording& recording() const { return recording_; }

  struct Verdict {
    enum Kind { kAnswer, kGone, kMismatch } kind = kMismatch;
    const Urb* urb = nullptr;         // kAnswer: the recorded URB, answered or pending
    bool unpluggedWhilePending = false;  // kAnswer: it waits, and the device goes right after
  };
  Verdict Submit(const Urb& seen);

  struct ResetVerdict {
    enum Kind { kStays, kReenumerates, kGone, kMismatch } kind = kMismatch;
    std::size_t device = 0;  // kReenumerates: the enumeration that comes back
  };
  ResetVerdict Reset();

  // The device was unplugged (a recorded unplug came due).
  bool Gone() const { return gone_; }
  const std::vector<std::string>& Mismatches() const { return mismatches_; }
  // Recorded items never asked for: URBs and resets in order, or kinds of request.
  std::size_t Left() const;

 private:
  const Urb* Due();
  std::string Name(const Urb& item) const;

  const Recording recording_;
  const bool byRequest_;
  std::size_t next_ = 0;
  bool gone_ = false;
  std::map<std::string, std::vector<std::size_t>> byKind_;  // kind -> recorded URBs in order
  std::map<std::string, std::size_t> used_;                 // kind -> answers taken
  std::vector<std::string> mismatches_;
};

}  // namespace fvreplay
