#include "Syn.h"

#include <stdio.h>
#include <sys/time.h>
#include <unistd.h>

pthread_mutex_t* SpinLockInit(pthread_mutex_t* lock, int /*spinCount*/)
{
    if (lock == nullptr)
        return nullptr;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return nullptr;
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(lock, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? lock : nullptr;
}

void SpinOperate(pthread_mutex_t* lock, int op)
{
    if (op == 1)
        pthread_mutex_lock(lock);
    else if (op == 0)
        pthread_mutex_unlock(lock);
    else
        fprintf(stderr, "ASSERT DEBUG:%s,FILE: %s,LINE:%d\n", "QN: lock operation is invalid\n", "src/client/Syn", 157);
}

void SpinFini(pthread_mutex_t* lock)
{
    if (lock != nullptr)
        pthread_mutex_destroy(lock);
}

int MF_Sleep(unsigned int ms)
{
    return usleep(static_cast<useconds_t>(ms) * 1000u);
}

unsigned int GetTickTime(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    unsigned long long ms = static_cast<unsigned long long>(tv.tv_sec) * 1000ull + static_cast<unsigned long long>(tv.tv_usec) / 1000ull;
    return static_cast<unsigned int>(ms);
}
