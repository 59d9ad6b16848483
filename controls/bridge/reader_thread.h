// The one thread that talks to the reader: every call of every page runs
// here, one after the other, so the reader sees one exchange at a time
// whatever the number of pages and connections.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bridge {

class ReaderThread {
public:
    // Calls waiting beyond the running one; more are refused as busy, so a
    // page cannot queue work without bound while a PIN entry waits.
    static constexpr std::size_t kMaxWaiting = 64;

    ReaderThread();
    ~ReaderThread();  // runs what is queued, then stops
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // False when the queue is full (the job is not taken).
    bool post(std::function<void()> job);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace bridge
