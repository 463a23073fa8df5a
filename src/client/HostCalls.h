// Calls into the host that the library makes while the calling thread holds
// locks of the library are put off until that thread holds none. A host
// callback may call the API again, for its own handle or another, and it
// then finds no lock of ours held (no lock order to break) and no operation
// of ours half done beneath it (nothing it stops or replaces is still in use
// on the stack). Every lock guard of the library (CSpinGuard) opens a scope;
// the end of a thread's outermost scope runs what was put off, in order.
#ifndef SC_HOST_CALLS_H
#define SC_HOST_CALLS_H

#include <functional>

class CHostCalls {
public:
    // Opens a scope on this thread; scopes nest.
    static void Enter();
    // Closes a scope; closing the outermost runs the calls put off.
    static void Leave();
    // True while this thread is inside a scope.
    static bool Deferring();
    // Runs `call` at once outside any scope; inside one, when the thread
    // leaves its outermost scope. An exception from the host is contained.
    static void Run(std::function<void()> call);

private:
    static void RunContained(const std::function<void()>& call);
};

#endif
