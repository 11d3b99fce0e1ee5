// Threads that run on their own: started, detached and never joined.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace kestrel {

// Runs `work()` on a new detached thread. False when no thread could be started; `work` has then
// not run, and whatever it was to take over stays the caller's.
template <class Work>
bool startDetached(Work&& work) {
    try {
        std::thread(std::forward<Work>(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace kestrel
