// What each console control event asks of the run, and how long its handler holds the
// system off.
#include "stop_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace cli {
namespace {

using namespace std::chrono_literals;

TEST(StopRequests, CtrlCAndBreakStopOnceThenLeaveItToTheSystem) {
  for (const ConsoleEvent first : {ConsoleEvent::ctrl_c, ConsoleEvent::ctrl_break}) {
    StopRequests stop(10s);
    EXPECT_FALSE(stop.requested());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(stop.on_event(first));
    EXPECT_TRUE(stop.requested());
    EXPECT_EQ(stop.reason(), "Ctrl+C");
    EXPECT_FALSE(stop.on_event(ConsoleEvent::ctrl_c)) << "the second ends the program";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "neither waits";
  }
}

// The system ends the program once the handler returns: the handler returns only after the
// grace, by which the run has ended the program itself.
TEST(StopRequests, CloseLogoffAndShutdownStopAndHoldTheSystemOff) {
  struct Case {
    ConsoleEvent event;
    std::string reason;
  };
  for (const Case& c :
       {Case{ConsoleEvent::close, "closing the console window"},
        Case{ConsoleEvent::logoff, "logging off"}, Case{ConsoleEvent::shutdown, "shutting down"}}) {
    SCOPED_TRACE(c.reason);
    StopRequests stop(300ms);
    auto handler = std::async(std::launch::async, [&] { return stop.on_event(c.event); });
    for (int wait = 0; wait < 100 && !stop.requested(); ++wait) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(stop.requested()) << "the stop is asked for at once";
    EXPECT_EQ(stop.reason(), c.reason);
    EXPECT_EQ(handler.wait_for(100ms), std::future_status::timeout) << "the system is held off";
    ASSERT_EQ(handler.wait_for(10s), std::future_status::ready) << "but only for the grace";
    EXPECT_TRUE(handler.get());
  }
  EXPECT_LE(StopRequests::kGrace, 5000ms) << "within what Windows grants";
}

// A run that has ended lets the system go on at once, for every handler still waiting, and
// for one that comes after.
TEST(StopRequests, TheRunsEndLetsTheHeldOffSystemGoOn) {
  StopRequests stop(60s);
  auto close = std::async(std::launch::async, [&] { return stop.on_event(ConsoleEvent::close); });
  auto logoff = std::async(std::launch::async, [&] { return stop.on_event(ConsoleEvent::logoff); });
  for (int wait = 0; wait < 100 && !stop.requested(); ++wait) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(close.wait_for(50ms), std::future_status::timeout);
  stop.run_ended();
  ASSERT_EQ(close.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(logoff.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(close.get());
  EXPECT_TRUE(logoff.get());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop.on_event(ConsoleEvent::shutdown));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(StopRequests, TheFirstStopNamesTheReasonAndOtherEventsAreNotOurs) {
  StopRequests stop(1ms);
  EXPECT_FALSE(stop.on_event(ConsoleEvent::other));
  EXPECT_FALSE(stop.requested());
  EXPECT_TRUE(stop.on_event(ConsoleEvent::ctrl_c));
  EXPECT_TRUE(stop.on_event(ConsoleEvent::close)) << "a close after Ctrl+C is still held off";
  EXPECT_EQ(stop.reason(), "Ctrl+C");
}

}  // namespace
}  // namespace cli
