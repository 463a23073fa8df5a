/*
 * Thin POSIX wrappers: a recursive pthread mutex behind the spin-lock names, a millisecond sleep,
 * a millisecond tick count, and named semaphores whose calls return 0 or -1.
 */
#include "Syn.h"

#include "Log.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

pthread_mutex_t* SpinLockInit(pthread_mutex_t* lock, int /*spinCount*/)
{
    if (lock == nullptr)
        return nullptr;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return nullptr;
    // Recursive, so a thread that already holds the lock can take it again without deadlocking, as
    // long as each lock is matched by an unlock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(lock, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? lock : nullptr;
}

void SpinOperate(pthread_mutex_t* lock, int op)
{
    // Operation 1 locks, 0 unlocks, and any other value only logs an assertion.
    if (op == 1)
        pthread_mutex_lock(lock);
    else if (op == 0)
        pthread_mutex_unlock(lock);
    else
        CLog::Assert("DEBUG", "QN: lock operation is invalid\n", "src/client/Syn", 157);
}

void SpinFini(pthread_mutex_t* lock)
{
    if (lock != nullptr)
        pthread_mutex_destroy(lock);
}

// Sleeps ms milliseconds. nanosleep rather than usleep(ms * 1000), whose
// 32-bit microsecond count wraps for waits above about 71 minutes; the result
// is the same 0 or -1.
int MF_Sleep(unsigned int ms)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000u);
    // For example, 2500 ms becomes 2 seconds and 500,000,000 nanoseconds.
    ts.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    return nanosleep(&ts, nullptr);
}

unsigned int GetTickTime(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    unsigned long long ms = static_cast<unsigned long long>(tv.tv_sec) * 1000ull + static_cast<unsigned long long>(tv.tv_usec) / 1000ull;
    // Truncated to 32 bits, so the value wraps every 2^32 ms (about 49.7 days); only differences
    // between nearby readings are meaningful.
    return static_cast<unsigned int>(ms);
}

int SEM_INIT(sem_t** sem, unsigned int value)
{
    if (sem == nullptr)
        return -1;
    char name[32];
    // The name is always "sem_0", so every call opens the same named semaphore.
    snprintf(name, sizeof name, "sem_%d", 0);
    // Owner-only: the semaphore is shared by name with the whole machine.
    sem_t* s = sem_open(name, O_CREAT, 0600, value);
    if (s == SEM_FAILED)
        return -1;
    // Drains any count left from earlier users, then posts value times, so the count starts at
    // exactly value.
    while (sem_trywait(s) == 0) {
    }
    for (unsigned int i = 0; i < value; ++i)
        sem_post(s);
    *sem = s;
    return 0;
}

int SEM_WAIT(sem_t* sem)
{
    if (sem == nullptr)
        return -1;
    int rc;
    do {
        // A wait interrupted by a signal is retried.
        rc = sem_wait(sem);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}

int SEM_POST(sem_t* sem)
{
    return (sem != nullptr && sem_post(sem) == 0) ? 0 : -1;
}

int SEM_DESTROY(sem_t* sem)
{
    // Closes only this process's handle; the named semaphore itself is not unlinked.
    return (sem != nullptr && sem_close(sem) == 0) ? 0 : -1;
}
