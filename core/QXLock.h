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
#include <cstdint>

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
    // Taken with a compare-and-swap, waited on (blocking, not polling) and
    // cleared by end() without the mutex.
    std::atomic<int32_t> busy{0};

    // Takes the lock; `source` and `func` name the caller in the wait line.
    // The last argument is not used (the wait blocks until end()).
    void run(const char *source, const char *func, useconds_t = 0) {
        const bool locked = guard.lock();
        bool logged = false;
        for (;;) {
            int32_t clear = 0;
            if (busy.compare_exchange_strong(clear, 1)) break;
            // Held: log once and sleep until end() changes the flag.
            if (!logged) {
                WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Waiting...\n", source, __LINE__, func);
                logged = true;
            }
            busy.wait(1);
        }
        guard.unlock(locked);
    }
    // Releases the lock and wakes a waiter; no mutex, cannot fail.
    void end() {
        busy.store(0);
        busy.notify_all();
    }
};
