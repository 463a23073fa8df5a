// A small thread-safe FIFO of integers with a fixed capacity of 499 values.
#ifndef SC_INT_QUEUE_H
#define SC_INT_QUEUE_H

#include <pthread.h>

#include "Export.h"

class SC_EXPORT CIntQueue {
public:
    CIntQueue();
    ~CIntQueue();
    CIntQueue(const CIntQueue&) = delete;
    CIntQueue& operator=(const CIntQueue&) = delete;

    unsigned int size();
    // The first value; 0 when the queue is empty.
    int front();
    // Drops the first value (nothing on an empty queue); returns 0.
    int pop_front();
    // Appends a value; false, storing nothing, when 499 values are held.
    bool push_back(int value);
    void clear();

    enum { kSlots = 500 };

    // Ring of slots; one always stays free so that a full ring never looks
    // empty. m_head is the slot before the first value, m_tail the last one.
    int m_items[kSlots];
    int m_head;
    int m_tail;
    // Recursive lock guarding the three members above; held inside every
    // operation only.
    pthread_mutex_t m_lock;
};

#endif
