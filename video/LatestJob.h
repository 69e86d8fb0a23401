// One job at a time on a thread of its own, where only the newest request counts: a job posted while
// another runs waits, a newer one replaces a waiting one unrun, and the posting thread takes only the
// result of the newest job it posted (an older one that finishes late is dropped unseen). The window
// rebuilds its output clip this way, so that no rebuild blocks the UI thread and a burst of undos
// builds the last one only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Video {

template <class Result>
class LatestJob {
public:
    using Job = std::function<Result()>;

    // onFinished runs on the job's thread after each result is there to take (to wake the posting
    // thread); it must be safe to call from any thread.
    explicit LatestJob(std::function<void()> onFinished = {})
        : m_OnFinished(std::move(onFinished)), m_Thread([this] { Run(); })
    {
    }
    // Drops the waiting job, waits for the running one, and drops every result.
    ~LatestJob()
    {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        m_Thread.join();
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // Asks for job's result; it supersedes every job posted before.
    void Post(Job job)
    {
        std::optional<Job> replaced;
        std::optional<Result> superseded;
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            replaced = std::exchange(m_Waiting, std::move(job));
            superseded = std::exchange(m_Done, std::nullopt);
            ++m_Newest;
        }
        m_Changed.notify_all();
        // The replaced job and a result not taken, with whatever they hold, go here, outside the lock.
    }

    // The result of the newest job posted, once it has finished; nothing before that, and nothing
    // for an older job.
    std::optional<Result> TakeNewest()
    {
        std::optional<Result> taken;
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            taken = std::exchange(m_Done, std::nullopt);
        }
        return taken;
    }

    // No result comes for the jobs posted so far: the waiting one is dropped, and this returns once
    // the running one has finished, its onFinished included (its result is dropped too).
    void Cancel()
    {
        std::optional<Job> dropped;
        std::optional<Result> result;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            dropped = std::exchange(m_Waiting, std::nullopt);
            m_Changed.wait(lock, [this] { return !m_Running; });
            result = std::exchange(m_Done, std::nullopt);
        }
        // What they held goes here, outside the lock.
    }

    // The newest job posted has not been taken yet: it waits, runs, or its result is ready.
    bool Pending() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return NewestPending();
    }

    // Blocks until the newest job's result is ready to take, or nothing is pending (tests and
    // benchmarks).
    void WaitForNewest() const
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return !NewestPending() || m_Done; });
    }

private:
    bool NewestPending() const
    {
        return m_Waiting || (m_Running && !m_Finished && m_RunningNumber == m_Newest) || m_Done;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (true) {
            m_Changed.wait(lock, [this] { return m_Stop || m_Waiting.has_value(); });
            if (m_Stop)
                return;
            Job job = std::move(*m_Waiting);
            m_Waiting.reset();
            m_Running = true;
            m_Finished = false;
            m_RunningNumber = m_Newest; // a job that waits is always the newest
            lock.unlock();
            std::optional<Result> result(job());
            job = nullptr; // what it held goes before the next one runs
            lock.lock();
            // Only the newest job's result is kept; a superseded one goes at once.
            std::optional<Result> dropped;
            if (m_RunningNumber == m_Newest)
                m_Done = std::move(result);
            else
                dropped = std::move(result);
            m_Finished = true;
            lock.unlock();
            dropped.reset();
            m_Changed.notify_all();
            // Still running while it wakes the other side, so that Cancel returns only after it.
            if (m_OnFinished)
                m_OnFinished();
            lock.lock();
            m_Running = false;
            m_Changed.notify_all();
        }
    }

    const std::function<void()> m_OnFinished;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    uint64_t m_Newest = 0;
    std::optional<Job> m_Waiting;
    // A job runs; once it has finished (its result kept or dropped) it still runs onFinished.
    bool m_Running = false;
    bool m_Finished = false;
    uint64_t m_RunningNumber = 0;
    // The newest job's result, until it is taken; never an older one's.
    std::optional<Result> m_Done;
    bool m_Stop = false;
    // Last, so that it starts once the state above exists.
    std::thread m_Thread;
};

} // namespace Video
