// The controller's scheduler on the event loop: its counts of pending and held
// steps are what the window tests wait for, so they must be exact.
#include "GuiTestSupport.h"

#include "QtScheduler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(QtSchedulerSteps, PendingAndHeldStepsAreCountedUntilTheyRun) {
    QtScheduler scheduler;
    std::vector<int> ran;
    scheduler.schedule(0.0, [&] { ran.push_back(1); });
    scheduler.schedule(0.02, [&] {
        ran.push_back(2);
        // A step that schedules the next leaves exactly that one pending.
        scheduler.schedule(0.0, [&] { ran.push_back(3); });
    });
    EXPECT_EQ(scheduler.pendingSteps(), 2);
    EXPECT_EQ(scheduler.heldSteps(), 0);
    ASSERT_TRUE(WaitFor(QStringLiteral("three steps"), [&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(scheduler.pendingSteps(), 0);

    // Held: a step that comes due waits, and still counts as pending.
    scheduler.setHeld(true);
    scheduler.schedule(0.0, [&] { ran.push_back(4); });
    ASSERT_TRUE(WaitFor(QStringLiteral("the step to come due while held"),
                        [&] { return scheduler.heldSteps() == 1; }));
    EXPECT_EQ(scheduler.pendingSteps(), 1);
    EXPECT_EQ(ran.size(), 3u) << "a held step ran";
    scheduler.setHeld(false);
    EXPECT_EQ(scheduler.heldSteps(), 0);
    ASSERT_TRUE(WaitFor(QStringLiteral("the released step"), [&] { return ran.size() == 4; }));
    EXPECT_EQ(scheduler.pendingSteps(), 0);

    // Posted calls count too, from any thread, and are never held.
    scheduler.setHeld(true);
    std::thread poster([&] { scheduler.postToMainThread([&] { ran.push_back(5); }); });
    poster.join();
    EXPECT_EQ(scheduler.pendingSteps(), 1);
    ASSERT_TRUE(WaitFor(QStringLiteral("the posted call"), [&] { return ran.size() == 5; }));
    EXPECT_EQ(scheduler.pendingSteps(), 0);
    scheduler.setHeld(false);
}
