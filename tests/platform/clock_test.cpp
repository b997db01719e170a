/*
 * Checks the clock that a test installs for its scope. Fake time starts at zero and moves only by
 * Sleep or Advance. Nested scopes give back the clock they replaced. Sleeps from many threads all
 * add to the one shared time, while each thread's own tally counts only its sleeps on that clock.
 * The system clock is checked to move forward.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "fvplatform/clock.h"

namespace {

TEST(FakeClock, MovesOnlyOnSleepOrAdvance) {
  fvplat::ScopedFakeClock fake;
  EXPECT_EQ(fvplat::ClockMs(), 0u);
  Sleep(60000);  // a one-minute limit passes at once
  EXPECT_EQ(fvplat::ClockMs(), 60000u);
  // GetTickCount reads the same fake time as ClockMs.
  EXPECT_EQ(GetTickCount(), 60000u);
  // Advance moves the time by 5 without any sleep.
  fake.clock().Advance(5);
  EXPECT_EQ(fvplat::ClockMs(), 60005u);
}

TEST(FakeClock, ScopeRestoresPreviousClock) {
  {
    fvplat::ScopedFakeClock outer;
    outer.clock().Advance(100);
    {
      fvplat::ScopedFakeClock inner;
      // The inner clock starts at zero, not at the outer clock's 100.
      EXPECT_EQ(fvplat::ClockMs(), 0u);
    }
    EXPECT_EQ(fvplat::ClockMs(), 100u);
  }
  EXPECT_EQ(&fvplat::CurrentClock(), &fvplat::SystemClock());
}

TEST(FakeClock, SleepsFromManyThreadsAllCount) {
  fvplat::ScopedFakeClock fake;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) Sleep(1);
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 threads times 100 sleeps of 1 ms give 800, so every concurrent sleep must be counted.
  EXPECT_EQ(fvplat::ClockMs(), 800u);
}

TEST(FakeClock, EachThreadCountsOnlyItsOwnSleeps) {
  fvplat::ScopedFakeClock fake;
  fvplat::FakeClock& clock = fake.clock();
  Sleep(600);
  std::uint64_t otherSlept = 0;
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) Sleep(10);
    otherSlept = clock.SleptByThisThreadMs();
  });
  other.join();
  clock.Advance(7);
  Sleep(1);
  // 600 from this thread, plus 50 x 10 from the other, plus 7 advanced, plus 1 slept gives 1108:
  // every thread moves the one clock.
  EXPECT_EQ(fvplat::ClockMs(), 1108u);
  // This thread's tally is 600 + 1 = 601; the advance and the other thread's 500 are not in it.
  EXPECT_EQ(clock.SleptByThisThreadMs(), 601u);
  EXPECT_EQ(otherSlept, 500u);
  std::uint64_t fresh = 99;
  std::thread idle([&] { fresh = clock.SleptByThisThreadMs(); });
  idle.join();
  EXPECT_EQ(fresh, 0u) << "a thread that never slept";
}

TEST(FakeClock, SleepsCountOnTheClockSleptOnOnly) {
  fvplat::ScopedFakeClock outer;
  Sleep(5);
  {
    fvplat::ScopedFakeClock inner;
    Sleep(40);
    EXPECT_EQ(inner.clock().SleptByThisThreadMs(), 40u);
  }
  // The 40 ms slept on the inner clock do not reach the outer clock's tally.
  EXPECT_EQ(outer.clock().SleptByThisThreadMs(), 5u);
  // A clock made where an earlier one was starts from nothing, as a test's clock does on the
  // stack of the test before it.
  std::optional<fvplat::FakeClock> clock(std::in_place);
  const void* first = &*clock;
  clock->SleepMs(30);
  clock.emplace();
  // The new clock sits at the same address as the first, so this checks that the earlier 30 ms do
  // not carry over.
  ASSERT_EQ(&*clock, first);
  EXPECT_EQ(clock->SleptByThisThreadMs(), 0u);
  clock->SleepMs(2);
  EXPECT_EQ(clock->SleptByThisThreadMs(), 2u);
}

TEST(SystemClock, NeverGoesBackwards) {
  const auto first = fvplat::SystemClock().NowMs();
  fvplat::SystemClock().SleepMs(2);
  // After a 2 ms sleep, at least 1 ms of progress is required.
  EXPECT_GE(fvplat::SystemClock().NowMs(), first + 1);
}

}  // namespace
