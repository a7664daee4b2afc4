/*
 * QXLock.h - the two lock shapes the library uses: a default mutex with a
 * created flag (created at load or at a first initialisation, destroyed at
 * the last termination), and a run lock built on it, a busy flag that a
 * second caller blocks on (no polling) after logging "Waiting..." once.
 */
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/Public.h"

struct QXFlaggedMutex {
    pthread_mutex_t mutex;
    bool created = false;

    void create() {
        if (!created) {
            pthread_mutex_init(&mutex, nullptr);
            created = true;
        }
    }
    void destroy() {
        if (created) {
            pthread_mutex_destroy(&mutex);
            created = false;
        }
    }
    // Locking is skipped while the mutex does not exist.
    bool lock() {
        if (created) pthread_mutex_lock(&mutex);
        return created;
    }
    void unlock(bool locked) {
        if (locked) pthread_mutex_unlock(&mutex);
    }
};

struct QXRunLock {
    // Held by the caller that waits, so that further callers queue on it
    // without logging until the waiter has taken the lock.
    QXFlaggedMutex guard;
    std::atomic<int32_t> busy{0};
    std::mutex state;   // hands the busy flag from end() to the waiter
    std::condition_variable released;

    // Takes the lock; `source` and `func` name the caller in the wait line.
    // The last argument is not used (the wait blocks until end()).
    void run(const char *source, const char *func, useconds_t = 0) {
        const bool locked = guard.lock();
        std::unique_lock<std::mutex> hold(state);
        // Held: log once and sleep on the condition until end() clears the
        // flag (the wait releases `state`, so end() can take it).
        if (busy.load() != 0) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Waiting...\n", source, __LINE__, func);
            released.wait(hold, [this] { return busy.load() == 0; });
        }
        busy.store(1);
        hold.unlock();
        guard.unlock(locked);
    }
    // Releases the lock; never takes the guard, cannot fail.
    void end() {
        {
            const std::lock_guard<std::mutex> hold(state);
            busy.store(0);
        }
        released.notify_all();
    }
};
