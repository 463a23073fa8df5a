/**
 * \file Syn.h
 * \brief Lock functions (recursive mutexes), the sleep and tick helpers, the
 * semaphore wrappers, and a scoped guard over SpinOperate().
 */
#ifndef SC_SYN_H
#define SC_SYN_H

#include <pthread.h>
#include <semaphore.h>

#include "Export.h"
#include "HostCalls.h"

extern "C" {
/**
 * \brief Initialises a recursive mutex; every lock of the library is one.
 * \param lock      the mutex
 * \param spinCount accepted and ignored
 * \return `lock`; null when `lock` is null or the mutex cannot be made
 */
SC_EXPORT pthread_mutex_t* SpinLockInit(pthread_mutex_t* lock, int spinCount);
/**
 * \brief Locks or unlocks a mutex made with SpinLockInit().
 * \param lock the mutex
 * \param op   1 locks, 0 unlocks; any other value writes an assertion line
 *             and does nothing
 */
SC_EXPORT void SpinOperate(pthread_mutex_t* lock, int op);
/**
 * \brief Destroys a mutex made with SpinLockInit().
 * \param lock the mutex
 */
SC_EXPORT void SpinFini(pthread_mutex_t* lock);
/** \brief Sleeps `ms` milliseconds (also declared in StreamClient.h). \param ms the time \return 0; -1 when interrupted */
SC_EXPORT int MF_Sleep(unsigned int ms);
/** \brief The wall clock in milliseconds modulo 2^32 (also declared in StreamClient.h). \return the tick */
SC_EXPORT unsigned int GetTickTime(void);

// Named semaphore wrappers: every call opens the same semaphore ("sem_0").
/** \brief Opens "sem_0" with a count of `value` (also declared in StreamClient.h). \param sem receives it \param value the count \return 0 or -1 */
SC_EXPORT int SEM_INIT(sem_t** sem, unsigned int value);
/** \brief Waits on the semaphore (also declared in StreamClient.h). \param sem the semaphore \return 0 or -1 */
SC_EXPORT int SEM_WAIT(sem_t* sem);
/** \brief Posts the semaphore (also declared in StreamClient.h). \param sem the semaphore \return 0 or -1 */
SC_EXPORT int SEM_POST(sem_t* sem);
/** \brief Closes the caller's handle (also declared in StreamClient.h). \param sem the semaphore \return 0 or -1 */
SC_EXPORT int SEM_DESTROY(sem_t* sem);
}

/**
 * \brief Holds a lock made with SpinLockInit() for one scope. Calls into the
 * host made meanwhile wait until the thread holds no such lock.
 */
class CSpinGuard {
public:
    /** Takes the lock. \param lock the mutex */
    explicit CSpinGuard(pthread_mutex_t* lock) : m_lock(lock)
    {
        CHostCalls::Enter();
        SpinOperate(m_lock, 1);
    }
    /** Releases the lock; leaving the thread's outermost guard makes the
     * host calls put off meanwhile. */
    ~CSpinGuard()
    {
        SpinOperate(m_lock, 0);
        CHostCalls::Leave();
    }
    CSpinGuard(const CSpinGuard&) = delete;
    CSpinGuard& operator=(const CSpinGuard&) = delete;

private:
    pthread_mutex_t* m_lock;
};

#endif
