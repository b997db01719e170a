/*
 * The matcher chooses its mode once, from the recording's session. Strict mode walks a cursor,
 * next_, through the recording's items. Request mode replays answers from per-description index
 * lists. Submit and Reset record a mismatch instead of failing, and a mismatch never moves the
 * cursor. Once a recorded unplug is reached, every later request gets kGone and is not counted as
 * a mismatch.
 */
#include "urb_matcher.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace fvreplay {

UrbMatcher::UrbMatcher(Recording recording)
    : recording_(std::move(recording)), byRequest_(recording_.session == Session::kExports) {
  if (!byRequest_) return;
  for (std::size_t i = 0; i < recording_.urbs.size(); ++i) {
    const Urb& u = recording_.urbs[i];
    // Only URBs that carry a request are indexed. Resets and unplug marks are left out, so this
    // mode has no resets.
    if (u.kind == Urb::kAnswered || u.kind == Urb::kPending) byKind_[Describe(u)].push_back(i);
  }
}

const Urb* UrbMatcher::Due() {
  // Gone marks are skipped, and gone_ stays set from then on. After that Due returns null, even if
  // items follow the mark.
  while (next_ < recording_.urbs.size() && recording_.urbs[next_].kind == Urb::kGone) {
    gone_ = true;
    ++next_;
  }
  return gone_ || next_ >= recording_.urbs.size() ? nullptr : &recording_.urbs[next_];
}

std::string UrbMatcher::Name(const Urb& item) const {
  if (item.kind == Urb::kReset) return "a reset";
  if (item.kind == Urb::kReenumerate) {
    const Enumeration& e = recording_.devices[item.device];
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", e.vendor, e.product);
    return std::string("a reset that re-enumerates as ") + ids;
  }
  return Describe(item);
}

UrbMatcher::Verdict UrbMatcher::Submit(const Urb& seen) {
  Verdict v;
  const std::string name = Describe(seen);
  if (byRequest_) {
    const auto kind = byKind_.find(name);
    if (kind == byKind_.end()) {
      mismatches_.push_back("not in the recording: " + name);
      return v;
    }
    // The count is kept per kind and clamped to the last recorded answer. With two answers, the
    // third and later requests get index 1.
    const std::size_t taken = used_[name]++;
    v.kind = Verdict::kAnswer;
    v.urb = &recording_.urbs[kind->second[std::min(taken, kind->second.size() - 1)]];
    return v;
  }
  const Urb* due = Due();
  if (due == nullptr) {
    if (gone_) {
      v.kind = Verdict::kGone;
    } else {
      mismatches_.push_back("beyond the recording: " + name);
    }
    return v;
  }
  if ((due->kind != Urb::kAnswered && due->kind != Urb::kPending) || Describe(*due) != name) {
    mismatches_.push_back("expected " + Name(*due) + ", got " + name);
    return v;
  }
  ++next_;
  v.kind = Verdict::kAnswer;
  v.urb = due;
  // Due is called again after the cursor moves to look past this URB. If a gone mark follows,
  // gone_ is set now, so the caller knows a pending read ends in an unplug.
  v.unpluggedWhilePending = due->kind == Urb::kPending && Due() == nullptr && gone_;
  return v;
}

UrbMatcher::ResetVerdict UrbMatcher::Reset() {
  ResetVerdict v;
  if (byRequest_) {
    mismatches_.push_back("a reset, which a session matched by request does not have");
    return v;
  }
  const Urb* due = Due();
  if (due == nullptr && gone_) {
    v.kind = ResetVerdict::kGone;
    return v;
  }
  if (due == nullptr || (due->kind != Urb::kReset && due->kind != Urb::kReenumerate)) {
    mismatches_.push_back("expected " + (due != nullptr ? Name(*due) : "the end") + ", got a reset");
    return v;
  }
  ++next_;
  v.kind = due->kind == Urb::kReset ? ResetVerdict::kStays : ResetVerdict::kReenumerates;
  v.device = due->device;
  return v;
}

std::size_t UrbMatcher::Left() const {
  if (byRequest_) {
    // This counts kinds never asked for. A kind asked for once counts as used, even if some of its
    // answers were never taken.
    return static_cast<std::size_t>(std::count_if(byKind_.begin(), byKind_.end(), [&](const auto& kind) {
      return used_.find(kind.first) == used_.end();
    }));
  }
  std::size_t left = 0;
  for (std::size_t i = next_; i < recording_.urbs.size(); ++i) {
    // Gone marks are not owed a request, so they are not counted.
    left += recording_.urbs[i].kind != Urb::kGone;
  }
  return left;
}

}  // namespace fvreplay
