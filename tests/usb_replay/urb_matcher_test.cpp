// How a replayed request finds its recorded answer, and the recording's text form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "recording.h"
#include "urb_matcher.h"

namespace {

using fvreplay::Recording;
using fvreplay::Session;
using fvreplay::Urb;
using fvreplay::UrbMatcher;

// Builds a vendor IN control URB whose setup wLength is the answer size. Its length counts the 8
// setup bytes too: an answer of {2, 3} gives length 10 and sent[6] == 2.
Urb ControlIn(std::uint8_t request, std::vector<std::uint8_t> answer) {
  Urb u;
  u.type = fvreplay::kUrbControl;
  u.length = 8 + static_cast<int>(answer.size());
  u.sent = {0xC0, request, 0, 0, 0, 0, static_cast<std::uint8_t>(answer.size()), 0};
  u.actual = static_cast<int>(answer.size());
  u.answer = std::move(answer);
  return u;
}

// Makes a mark with no request. Its device only matters for kReenumerate.
Urb Mark(Urb::Kind kind, std::size_t device = 0) {
  Urb u;
  u.kind = kind;
  u.device = device;
  return u;
}

// The request as the program sends it: no answer yet.
Urb Asked(const Urb& recorded) {
  // The matcher must find the recorded item even with the answer and actual cleared.
  Urb u = recorded;
  u.answer.clear();
  u.actual = 0;
  return u;
}

Recording Of(Session session, std::vector<Urb> urbs) {
  Recording r;
  r.session = session;
  // A second enumeration is needed because the kReenumerate marks below refer to device 1.
  r.devices = {{0xF0F0, 0x8243, {18, 1}}, {0xF0F1, 0x8253, {18, 1}}};
  r.urbs = std::move(urbs);
  return r;
}

TEST(UrbMatcher, ProtocolSessionsMatchStrictlyInOrder) {
  const Urb finger = ControlIn(0xB1, {1}), info = ControlIn(0xB0, {2, 3});
  const Recording r = Of(Session::kProtocol, {finger, Mark(Urb::kReenumerate, 1), info, Mark(Urb::kGone)});
  UrbMatcher m(r);
  // The finger request is due. Because a mismatch leaves the cursor where it is, the finger
  // request still matches next.
  EXPECT_EQ(m.Submit(Asked(info)).kind, UrbMatcher::Verdict::kMismatch) << "out of turn";
  const auto first = m.Submit(Asked(finger));
  ASSERT_EQ(first.kind, UrbMatcher::Verdict::kAnswer);
  EXPECT_EQ(first.urb->answer, finger.answer);
  // The reenumerate mark is due now, so a URB is out of turn even though info comes right after
  // the mark.
  EXPECT_EQ(m.Submit(Asked(info)).kind, UrbMatcher::Verdict::kMismatch) << "the reset comes first";
  const auto reset = m.Reset();
  EXPECT_EQ(reset.kind, UrbMatcher::ResetVerdict::kReenumerates);
  EXPECT_EQ(reset.device, 1u);
  // Info is still owed. The trailing gone mark is not counted.
  EXPECT_EQ(m.Left(), 1u);
  EXPECT_EQ(m.Submit(Asked(info)).urb->answer, info.answer);
  // Answering info makes Due reach the gone mark, so this request ends as gone and adds no
  // mismatch.
  EXPECT_EQ(m.Submit(Asked(finger)).kind, UrbMatcher::Verdict::kGone) << "unplugged: no mismatch";
  EXPECT_TRUE(m.Gone());
  // These are the two out-of-turn info submits.
  EXPECT_EQ(m.Mismatches().size(), 2u);
  EXPECT_EQ(m.Left(), 0u);
}

TEST(UrbMatcher, ResetsAreItemsOfTheOrder) {
  const Urb finger = ControlIn(0xB1, {1});
  // The reset is the first item, so it matches and the finger URB follows without any mismatch.
  UrbMatcher stays(Of(Session::kProtocol, {Mark(Urb::kReset), finger}));
  EXPECT_EQ(stays.Reset().kind, UrbMatcher::ResetVerdict::kStays);
  EXPECT_EQ(stays.Submit(Asked(finger)).kind, UrbMatcher::Verdict::kAnswer);
  EXPECT_TRUE(stays.Mismatches().empty());

  // A reset while a URB is due is a mismatch, and it is recorded.
  UrbMatcher unexpected(Of(Session::kProtocol, {finger}));
  EXPECT_EQ(unexpected.Reset().kind, UrbMatcher::ResetVerdict::kMismatch);
  EXPECT_EQ(unexpected.Mismatches().size(), 1u);
}

TEST(UrbMatcher, ExportsSessionsMatchByRequestRepeatingTheLastAnswer) {
  const Urb lifted = ControlIn(0xB1, {0}), placed = ControlIn(0xB1, {1}), info = ControlIn(0xB0, {9, 9});
  Urb frame1, frame2;
  frame1.type = frame2.type = fvreplay::kUrbBulk;
  frame1.endpoint = frame2.endpoint = 0x82;
  frame1.length = frame2.length = frame1.actual = frame2.actual = 4;
  frame1.answer = {1, 1, 1, 1};
  frame2.answer = {2, 2, 2, 2};
  const Recording r = Of(Session::kExports, {lifted, frame1, placed, info, frame2});
  UrbMatcher m(r);
  // Lifted and placed differ only in their answers, so they are one kind. Frame1 and frame2 are
  // one kind too, and info is the third.
  EXPECT_EQ(m.Left(), 3u) << "three kinds of request";
  // Any order across kinds; each kind's answers in order, the last one again and again.
  EXPECT_EQ(m.Submit(Asked(info)).urb->answer, info.answer);
  EXPECT_EQ(m.Submit(Asked(frame1)).urb->answer, frame1.answer);
  EXPECT_EQ(m.Submit(Asked(lifted)).urb->answer, lifted.answer);
  // The finger kind has two answers. The first request got lifted, this one gets placed, and every
  // request after it gets placed again.
  EXPECT_EQ(m.Submit(Asked(lifted)).urb->answer, placed.answer);
  EXPECT_EQ(m.Submit(Asked(lifted)).urb->answer, placed.answer);
  EXPECT_EQ(m.Submit(Asked(frame1)).urb->answer, frame2.answer);
  EXPECT_EQ(m.Submit(Asked(frame1)).urb->answer, frame2.answer);
  EXPECT_TRUE(m.Mismatches().empty());
  // Every kind has now been asked for at least once.
  EXPECT_EQ(m.Left(), 0u);

  // A request of a kind the recording does not have, also one that differs only in its length
  // or its OUT data, is a mismatch.
  Urb longer = Asked(info);
  // The length and sent[6] are raised together, so the request stays consistent and differs only
  // in its length.
  longer.length += 1;
  longer.sent[6] += 1;
  Urb otherData = Asked(lifted);
  // Bit 7 of 0x40 is clear, so this becomes an OUT request, and the extra byte is its OUT data.
  otherData.sent[0] = 0x40;
  otherData.sent.push_back(7);
  for (const Urb& unknown : {longer, otherData}) {
    EXPECT_EQ(m.Submit(unknown).kind, UrbMatcher::Verdict::kMismatch) << fvreplay::Describe(unknown);
  }
  EXPECT_EQ(m.Mismatches().size(), 2u);
  // Reset never matches in a session matched by request.
  EXPECT_EQ(m.Reset().kind, UrbMatcher::ResetVerdict::kMismatch) << "no resets in such a session";
}

TEST(Recording, TextFormKeepsEveryItem) {
  Urb pending;
  pending.kind = Urb::kPending;
  pending.type = fvreplay::kUrbBulk;
  pending.endpoint = 0x82;
  pending.length = 614400;
  // A pending URB's discard delay must survive the text form.
  pending.discardDelayMs = 300;
  // This has one item of each kind: an answered URB, a reset, a pending URB, a reenumerate mark
  // and a gone mark.
  Recording r = Of(Session::kExports, {ControlIn(0xB0, {0xAB, 0x0F}), Mark(Urb::kReset), pending,
                                       Mark(Urb::kReenumerate, 1), Mark(Urb::kGone)});
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("fv_recording_" + std::to_string(::getpid()) + ".rec");
  ASSERT_TRUE(fvreplay::WriteRecording(r, file.string()));
  Recording back;
  ASSERT_TRUE(fvreplay::ReadRecording(file.string(), &back));
  EXPECT_EQ(back.session, Session::kExports);
  EXPECT_EQ(back.devices, r.devices);
  ASSERT_EQ(back.urbs.size(), r.urbs.size());
  for (std::size_t i = 0; i < r.urbs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.urbs[i].kind, r.urbs[i].kind);
    EXPECT_EQ(fvreplay::Describe(back.urbs[i]), fvreplay::Describe(r.urbs[i]));
    EXPECT_EQ(back.urbs[i].answer, r.urbs[i].answer);
    EXPECT_EQ(back.urbs[i].discardDelayMs, r.urbs[i].discardDelayMs);
    EXPECT_EQ(back.urbs[i].device, r.urbs[i].device);
  }
  // Lines that are not a recording's.
  for (const char* bad : {"urb 2 0 0 9 1 c0b1000000000100 01\n",  // before any device
                          "device 61680 33347 1201\nurb 2 0 0 9 1 c0b10 01\n",  // odd hex
                          "device 61680 33347 1201\nurb 2 0 0 9 1 c0b1000000000100 0g\n",
                          "device 61680 33347 1201\nsession other\n", "device 61680 33347 -\n"}) {
    SCOPED_TRACE(bad);
    // Each bad text overwrites the same file, and reading it must fail.
    std::ofstream(file) << bad;
    EXPECT_FALSE(fvreplay::ReadRecording(file.string(), &back));
  }
  std::filesystem::remove(file);
}

}  // namespace
