// The one-job worker the output is rebuilt on: only the newest job's result is ever taken, a job
// replaced while it waits never runs, and cancelling leaves nothing to take. Jobs are held at a gate
// the test opens, so every order here is certain without timing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video/LatestJob.h"

namespace {

// Jobs that block until the test lets them go, and record that they ran.
class Gate {
public:
    std::function<std::string()> Job(const std::string& name)
    {
        return [this, name] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Started.push_back(name);
            m_Changed.notify_all();
            m_Changed.wait(lock, [&] { return m_Open; });
            return name;
        };
    }
    void WaitUntilStarted(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Started.size() >= count; });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }
    std::vector<std::string> Started()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Started;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = false;
    std::vector<std::string> m_Started;
};

TEST(LatestJobTest, OnlyTheNewestJobsResultIsTakenAndAReplacedJobNeverRuns)
{
    Gate gate;
    Video::LatestJob<std::string> worker;
    EXPECT_FALSE(worker.Pending());
    EXPECT_FALSE(worker.TakeNewest());

    worker.Post(gate.Job("first"));
    gate.WaitUntilStarted(1);
    // While the first runs, the second waits and the third replaces it.
    worker.Post(gate.Job("second"));
    worker.Post(gate.Job("third"));
    EXPECT_TRUE(worker.Pending());
    EXPECT_FALSE(worker.TakeNewest()) << "nothing has finished yet";

    gate.Open();
    worker.WaitForNewest();
    EXPECT_EQ(worker.TakeNewest(), "third");
    EXPECT_EQ(gate.Started(), (std::vector<std::string>{"first", "third"})) << "the replaced job never ran";
    EXPECT_FALSE(worker.Pending());
    EXPECT_FALSE(worker.TakeNewest()) << "a result is taken once; the first one's never";
}

TEST(LatestJobTest, AResultNotTakenIsSupersededByTheNextPost)
{
    Gate gate;
    gate.Open();
    Video::LatestJob<std::string> worker;
    worker.Post(gate.Job("old"));
    worker.WaitForNewest();
    worker.Post(gate.Job("new"));
    worker.WaitForNewest();
    EXPECT_EQ(worker.TakeNewest(), "new");
    EXPECT_FALSE(worker.TakeNewest());
}

TEST(LatestJobTest, CancelWaitsForTheRunningJobAndLeavesNothingToTake)
{
    Gate gate;
    Video::LatestJob<std::string> worker;
    worker.Post(gate.Job("running"));
    gate.WaitUntilStarted(1);
    worker.Post(gate.Job("waiting"));

    // Whenever the gate opens, before Cancel or while it waits, no result of either is taken after it.
    std::thread opener([&] { gate.Open(); });
    worker.Cancel();
    opener.join();
    EXPECT_FALSE(worker.Pending());
    EXPECT_FALSE(worker.TakeNewest());

    // The worker goes on with what is posted after.
    worker.Post(gate.Job("after"));
    worker.WaitForNewest();
    EXPECT_EQ(worker.TakeNewest(), "after");
}

TEST(LatestJobTest, WhatAJobHoldsIsLetGoWhenItIsReplacedOrDone)
{
    Gate gate;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    {
        Video::LatestJob<std::string> worker;
        worker.Post(gate.Job("blocking"));
        gate.WaitUntilStarted(1);
        worker.Post([held = std::move(held)] { return std::to_string(*held); });
        EXPECT_FALSE(watch.expired());
        worker.Post(gate.Job("newest"));
        EXPECT_TRUE(watch.expired()) << "the replaced job's captures went with it";
        gate.Open();
        worker.WaitForNewest();
    }
}

TEST(LatestJobTest, FinishingWakesThePostingSide)
{
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    Video::LatestJob<int> worker([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        ++wakes;
        woken.notify_all();
    });
    worker.Post([] { return 7; });
    std::unique_lock<std::mutex> lock(mutex);
    woken.wait(lock, [&] { return wakes == 1; });
    lock.unlock();
    EXPECT_EQ(worker.TakeNewest(), 7);
}

} // namespace
