// Lock functions (recursive mutexes), the sleep and tick helpers, and a
// scoped guard over SpinOperate.
#ifndef SC_SYN_H
#define SC_SYN_H

#include <pthread.h>
#include <semaphore.h>

#include "Export.h"
#include "HostCalls.h"

extern "C" {
SC_EXPORT pthread_mutex_t* SpinLockInit(pthread_mutex_t* lock, int spinCount);
SC_EXPORT void SpinOperate(pthread_mutex_t* lock, int op);
SC_EXPORT void SpinFini(pthread_mutex_t* lock);
SC_EXPORT int MF_Sleep(unsigned int ms);
SC_EXPORT unsigned int GetTickTime(void);

// Named semaphore wrappers: every call opens the same semaphore ("sem_0").
SC_EXPORT int SEM_INIT(sem_t** sem, unsigned int value);
SC_EXPORT int SEM_WAIT(sem_t* sem);
SC_EXPORT int SEM_POST(sem_t* sem);
SC_EXPORT int SEM_DESTROY(sem_t* sem);
}

// Holds a lock made with SpinLockInit for one scope. Calls into the host
// made meanwhile wait until the thread holds no such lock (see CHostCalls).
class CSpinGuard {
public:
    explicit CSpinGuard(pthread_mutex_t* lock) : m_lock(lock)
    {
        CHostCalls::Enter();
        SpinOperate(m_lock, 1);
    }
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
