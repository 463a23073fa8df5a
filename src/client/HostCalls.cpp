#include "HostCalls.h"

#include <new>
#include <utility>
#include <vector>

namespace {
thread_local int t_depth = 0;
// Calls put off by this thread, oldest first.
thread_local std::vector<std::function<void()>> t_pending;
}  // namespace

void CHostCalls::Enter()
{
    ++t_depth;
}

void CHostCalls::Leave()
{
    if (--t_depth > 0 || t_pending.empty())
        return;
    // Taken out first: the calls may enter and leave scopes of their own,
    // which run what those put off before this batch goes on.
    std::vector<std::function<void()>> calls;
    calls.swap(t_pending);
    for (const std::function<void()>& call : calls)
        RunContained(call);
}

bool CHostCalls::Deferring()
{
    return t_depth > 0;
}

void CHostCalls::Run(std::function<void()> call)
{
    if (t_depth > 0) {
        try {
            t_pending.push_back(std::move(call));
            return;
        } catch (const std::bad_alloc&) {
            // No room to keep it: made now, as the last resort.
        }
    }
    RunContained(call);
}

void CHostCalls::RunContained(const std::function<void()>& call)
{
    try {
        call();
    } catch (...) {
        // A host's exception never crosses into the library.
    }
}
