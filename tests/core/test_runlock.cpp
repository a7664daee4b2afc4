// The run lock of the crop-deskew engine and of form paper: a second caller
// waits until the first ends its run.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/QXLock.h"

TEST(RunLock, SecondCallerWaitsForEnd) {
    QXRunLock lock;
    lock.guard.create();
    lock.run("test", "first");
    std::atomic<bool> entered{false};
    std::thread second([&] {
        lock.run("test", "second", 1000);
        entered = true;
        lock.end();
    });
    usleep(30000);
    EXPECT_FALSE(entered.load());   // still held by the first caller
    lock.end();
    second.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.busy.load(), 0);
    lock.guard.destroy();
}

TEST(RunLock, WorksWithoutMutex) {
    // Before the mutex exists (or after it was destroyed) the busy flag alone excludes.
    QXRunLock lock;
    lock.run("test", "solo");
    EXPECT_EQ(lock.busy.load(), 1);
    lock.end();
    EXPECT_EQ(lock.busy.load(), 0);
}
