/*
 * Checks that a FakeClock replaces the global clock while it lives, records sleeps as waits
 * instead of blocking, and that SetClock(nullptr) falls back to the system clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace {

using std::chrono::milliseconds;

TEST(Clock, InjectedClockReplacesAndRestores) {
  const platform::IClock* system = &platform::Clock();
  {
    test_support::FakeClock fake;  // injects itself
    EXPECT_EQ(&platform::Clock(), &fake);
    platform::Clock().Sleep(std::chrono::seconds(1));
    EXPECT_EQ(fake.Waits(), std::vector<milliseconds>{milliseconds(1000)});
    EXPECT_EQ(platform::Clock().Now().date(), QDate(2026, 12, 6));
    platform::SetClock(nullptr);
    EXPECT_EQ(&platform::Clock(), system);
    platform::SetClock(&fake);
    EXPECT_EQ(&platform::Clock(), &fake);
  }
  // Destroying the fake restores the system clock, even after it was reinstalled by hand.
  EXPECT_EQ(&platform::Clock(), system);
}

}  // namespace
