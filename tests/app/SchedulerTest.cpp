// The scheduler the command-line tool and the tests run the controller on.
#include "Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(ImmediateScheduler, RunsInOrderAndNestedStepsAfterTheirParent) {
    ImmediateScheduler s;
    std::string trace;
    s.schedule(0.075, [&] {
        trace += "a(";
        s.schedule(0.075, [&] { trace += "c"; });
        s.postToMainThread([&] { trace += "d"; });
        trace += ")";
    });
    // The outermost call drained everything before returning.
    EXPECT_EQ(trace, "a()cd");
    s.schedule(1.0, [&] { trace += "e"; });
    EXPECT_EQ(trace, "a()cde");
    EXPECT_EQ(s.stepsSeen(), 4);
}

TEST(ImmediateScheduler, StepsPostedFromAnotherThreadRun) {
    ImmediateScheduler s;
    int ran = 0;
    std::thread worker([&] { s.postToMainThread([&] { ++ran; }); });
    worker.join();
    s.drain();
    EXPECT_EQ(ran, 1);
}

} // namespace
