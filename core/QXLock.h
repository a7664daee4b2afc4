/*
 * QXLock.h - the two lock shapes the library uses: a default mutex with a
 * created flag (created at load or at a first initialisation, destroyed at
 * the last termination), and a run lock built on it, a busy flag that a
 * second caller waits on in fixed sleeps after logging "Waiting..." once.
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
    QXFlaggedMutex guard;
    // Read again on every pass of the wait and cleared by end() without the
    // mutex, so it must be atomic.
    std::atomic<int32_t> busy{0};

    // Takes the lock; `source` and `func` name the caller in the wait line.
    void run(const char *source, const char *func, useconds_t sleepUs = 10000) {
        bool logged = false;
        for (;;) {
            const bool locked = guard.lock();
            if (busy.load() == 0) {
                busy.store(1);
                guard.unlock(locked);
                return;
            }
            guard.unlock(locked);
            if (!logged) {
                WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Waiting...\n", source, __LINE__, func);
                logged = true;
            }
            usleep(sleepUs);
        }
    }
    // Releases the lock; no mutex, cannot fail.
    void end() { busy.store(0); }
};
