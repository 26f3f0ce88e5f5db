// Semaphores (unnamed between threads, named between objects), the mutex with its condition
// variable and timed waits, and threads: start-up order, completion, pause and resume.
#include "nubo/Basic/Thread.h"

#include "nubo/Basic/String.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <string>
#include <thread>

using nubo::Mutex;
using nubo::nint;
using nubo::Semaphore;
using nubo::Thread;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits (bounded) until `condition` holds; the bound only keeps a broken build from hanging.
template <typename Condition>
bool Eventually(Condition condition) {
    for (auto start = Clock::now(); SecondsSince(start) < 10;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return condition();
}

// Long enough for a thread that is free to run to have run: used to see that one is blocked.
void GiveOtherThreadsTime() {
    std::this_thread::sleep_for(milliseconds(50));
}

// ---------------------------------------------------------------------------------------------
// Semaphore

// Exposes the count that Open read.
struct ProbedSemaphore : Semaphore {
    nint OpenedValue() const { return value; }
};

// Semaphore names unique to this process and test; each is unlinked when the test ends.
class NamedSemaphoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& name : names)
            sem_unlink(name.c_str());
    }
    std::wstring UniqueName() {
        static int counter = 0;
        std::string name =
            "/nubo-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        names.push_back(name);
        return std::wstring(name.begin(), name.end());
    }
    static std::string Narrow(const std::wstring& name) {
        return std::string(name.begin(), name.end());
    }

private:
    std::vector<std::string> names;
};

TEST(SemaphoreTest, NeverCreatedRefusesEverything) {
    Semaphore s;
    EXPECT_FALSE(s.IsCreated());
    EXPECT_FALSE(s.Post());
    EXPECT_FALSE(s.Wait());
}

TEST(SemaphoreTest, WaitBlocksUntilAnotherThreadPosts) {
    Semaphore s;
    ASSERT_TRUE(s.Create(0, L""));
    EXPECT_TRUE(s.IsCreated());
    std::atomic<bool> posted{false}, returned{false};
    std::thread waiter([&] {
        EXPECT_TRUE(s.Wait());
        EXPECT_TRUE(posted.load());
        returned = true;
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(returned.load());
    posted = true;
    EXPECT_TRUE(s.Post());
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST(SemaphoreTest, CountLetsThatManyWaitsThrough) {
    Semaphore s;
    ASSERT_TRUE(s.Create(2, L""));
    EXPECT_TRUE(s.Wait());
    EXPECT_TRUE(s.Wait());
    std::atomic<bool> returned{false};
    std::thread third([&] {
        EXPECT_TRUE(s.Wait());
        returned = true;
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(s.Post());
    third.join();
}

TEST(SemaphoreTest, CreateTwiceIsRefused) {
    Semaphore s;
    ASSERT_TRUE(s.Create(0, L""));
    EXPECT_FALSE(s.Create(1, L""));
    EXPECT_TRUE(s.IsCreated());
    EXPECT_TRUE(s.Post());
    EXPECT_TRUE(s.Wait());
}

TEST_F(NamedSemaphoreTest, NegativeCountIsRefused) {
    // A count below zero has no semaphore: it is beyond the largest count once unsigned.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        Semaphore s;
        EXPECT_FALSE(s.Create(-1, named ? UniqueName() : L""));
        EXPECT_FALSE(s.IsCreated());
        EXPECT_FALSE(s.Post());
    }
}

TEST(SemaphoreTest, SignalEndsAWaitWithFalse) {
    // The pause and resume handlers are installed without SA_RESTART once a thread is made.
    Thread* installer = Thread::Create([](Thread*, void*) {}, nullptr);
    ASSERT_TRUE(installer->Wait());
    delete installer;

    Semaphore s;
    ASSERT_TRUE(s.Create(0, L""));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = s.Wait() ? 1 : 0; });
    // A signal that arrives before the wait begins is handled and gone, so repeat it.
    bool ended = Eventually([&] {
        pthread_kill(waiter.native_handle(), SIGUSR2);
        return result.load() != -1;
    });
    if (!ended)
        s.Post();  // never leave the waiter blocked
    waiter.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.load(), 0);
}

TEST_F(NamedSemaphoreTest, TwoObjectsOfOneNameShareTheCount) {
    std::wstring name = UniqueName();
    Semaphore first;
    ASSERT_TRUE(first.Create(0, name));
    ProbedSemaphore opened;
    ASSERT_TRUE(opened.Open(name));
    EXPECT_EQ(opened.OpenedValue(), 0);
    Semaphore second;
    ASSERT_TRUE(second.Create(7, name));  // exists already: opened unchanged, 7 ignored
    EXPECT_TRUE(first.Post());
    EXPECT_TRUE(opened.Wait());
    EXPECT_TRUE(second.Post());
    EXPECT_TRUE(first.Post());
    ProbedSemaphore counted;
    ASSERT_TRUE(counted.Open(name));
    EXPECT_EQ(counted.OpenedValue(), 2);
}

TEST_F(NamedSemaphoreTest, PostOnOneObjectReleasesAWaitOnTheOther) {
    std::wstring name = UniqueName();
    Semaphore poster, waiter;
    ASSERT_TRUE(poster.Create(0, name));
    ASSERT_TRUE(waiter.Open(name));
    std::thread t([&] { EXPECT_TRUE(waiter.Wait()); });
    EXPECT_TRUE(poster.Post());
    t.join();
}

TEST_F(NamedSemaphoreTest, OpenNeedsAnExistingNameAndAFreshObject) {
    std::wstring name = UniqueName();
    Semaphore s;
    EXPECT_FALSE(s.Open(name));
    EXPECT_FALSE(s.IsCreated());
    ASSERT_TRUE(s.Create(1, name));
    EXPECT_FALSE(s.Open(name));
    EXPECT_FALSE(s.Create(1, name));
    // A refused Open leaves a created unnamed semaphore as it was, with its own count.
    Semaphore unnamed;
    ASSERT_TRUE(unnamed.Create(1, L""));
    EXPECT_FALSE(unnamed.Open(name));
    EXPECT_TRUE(unnamed.Wait());
    EXPECT_TRUE(s.Wait());
}

// Reports itself not created, to show that the operations ask the virtual IsCreated.
struct SemaphoreShownNotCreated : Semaphore {
    bool IsCreated() override { return false; }
};

TEST(SemaphoreTest, OperationsAskTheVirtualIsCreated) {
    SemaphoreShownNotCreated shownNotCreated;
    ASSERT_TRUE(shownNotCreated.Create(1, L""));
    EXPECT_FALSE(shownNotCreated.Post());
    EXPECT_FALSE(shownNotCreated.Wait());
}

TEST_F(NamedSemaphoreTest, NamedSemaphoreOutlivesItsObjects) {
    std::wstring name = UniqueName();
    {
        Semaphore s;
        ASSERT_TRUE(s.Create(2, name));
        EXPECT_TRUE(s.Post());
    }
    // Closed, not removed: the name still holds the count the first object left.
    ProbedSemaphore reopened;
    ASSERT_TRUE(reopened.Open(name));
    EXPECT_EQ(reopened.OpenedValue(), 3);
}

TEST_F(NamedSemaphoreTest, OnlyTheOwnerMayUseIt) {
    std::wstring name = UniqueName();
    Semaphore s;
    ASSERT_TRUE(s.Create(0, name));
    struct stat info;
    ASSERT_EQ(stat(("/dev/shm/sem." + Narrow(name).substr(1)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(NamedSemaphoreTest, NamesThatWouldBeCutAreRefused) {
    std::wstring name = UniqueName();
    std::wstring withZero = name + std::wstring(1, L'\0') + L"x";
    Semaphore s;
    EXPECT_FALSE(s.Create(0, withZero));
    EXPECT_FALSE(s.IsCreated());
    EXPECT_FALSE(s.Open(withZero));
    Semaphore probe;
    EXPECT_FALSE(probe.Open(name));  // the shortened name was not created either
}

TEST(SemaphoreTest, NamesLongerInTheLocaleThanTheConversionAllowsAreRefused) {
    // The locale writes this code in six bytes, where the conversion allows five a character:
    // a short ASCII start leaves too little slack and the converted name loses its end.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    std::string start = "/" + std::to_string(getpid() % 100000);
    std::wstring name = std::wstring(start.begin(), start.end()) +
                        std::wstring(4 * start.size() + 2, wchar_t(0x7FFFFFFF));
    std::string cut = nubo::wtoa(name);
    ASSERT_LT(cut.size(), 250u);  // the shortened name is a valid name of its own
    Semaphore s;
    EXPECT_FALSE(s.Create(0, name));
    EXPECT_FALSE(s.Open(name));
    sem_t* shortened = sem_open(cut.c_str(), 0);
    EXPECT_EQ(shortened, SEM_FAILED);
    if (shortened != SEM_FAILED) {
        sem_close(shortened);
        sem_unlink(cut.c_str());
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// ---------------------------------------------------------------------------------------------
// Mutex

TEST(MutexTest, NeverCreatedRefusesEverything) {
    Mutex m;
    EXPECT_FALSE(m.IsCreated());
    EXPECT_FALSE(m.Lock());
    EXPECT_FALSE(m.UnLock());
    EXPECT_FALSE(m.Wait());
    EXPECT_FALSE(m.WaitForTime(1000));
    EXPECT_FALSE(m.WakeUp());
    EXPECT_FALSE(m.WakeUpAll());
    m.Release();
}

TEST(MutexTest, ReleasedMutexRefusesEverything) {
    Mutex m;
    ASSERT_TRUE(m.Create());
    EXPECT_FALSE(m.Create());
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.UnLock());
    EXPECT_TRUE(m.WakeUp());
    m.Release();
    EXPECT_FALSE(m.IsCreated());
    EXPECT_FALSE(m.Lock());
    EXPECT_FALSE(m.WakeUpAll());
    // Released, the object can be created again.
    ASSERT_TRUE(m.Create());
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.UnLock());
}

// Reports itself not created, to show that the operations ask the virtual IsCreated.
struct MutexShownNotCreated : Mutex {
    bool IsCreated() override { return false; }
};

TEST(MutexTest, OperationsAskTheVirtualIsCreated) {
    MutexShownNotCreated m;
    ASSERT_TRUE(m.Create());
    EXPECT_FALSE(m.Lock());
    EXPECT_FALSE(m.UnLock());
    EXPECT_FALSE(m.Wait());
    EXPECT_FALSE(m.WaitForTime(0));
    EXPECT_FALSE(m.WakeUp());
    EXPECT_FALSE(m.WakeUpAll());
}

TEST(MutexTest, LockExcludesOtherThreads) {
    Mutex m;
    ASSERT_TRUE(m.Create());
    ASSERT_TRUE(m.Lock());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_TRUE(m.Lock());
        entered = true;
        EXPECT_TRUE(m.UnLock());
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(m.UnLock());
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(MutexTest, WaitForTimeTimesOut) {
    const nint timeouts[] = {0, 250000, 1000000};  // the last always carries into the seconds
    Mutex m;
    ASSERT_TRUE(m.Create());
    ASSERT_TRUE(m.Lock());
    for (nint us : timeouts) {
        auto start = Clock::now();
        EXPECT_FALSE(m.WaitForTime(us)) << us;
        EXPECT_GE(SecondsSince(start), us / 1e6 - 0.01) << us;
    }
    EXPECT_FALSE(m.WaitForTime(-5));
    EXPECT_TRUE(m.UnLock());
}

TEST(MutexTest, WakeUpEndsATimedWait) {
    for (bool timed : {true, false}) {
        SCOPED_TRACE(timed);
        Mutex m;
        ASSERT_TRUE(m.Create());
        ASSERT_TRUE(m.Lock());
        // The waker can take the lock only once this thread waits, so its WakeUp is never lost.
        std::thread waker([&] {
            EXPECT_TRUE(m.Lock());
            EXPECT_TRUE(m.WakeUp());
            EXPECT_TRUE(m.UnLock());
        });
        EXPECT_TRUE(timed ? m.WaitForTime(10000000) : m.Wait());
        EXPECT_TRUE(m.UnLock());
        waker.join();
    }
}

TEST(MutexTest, WakeUpAllReleasesEveryWaiter) {
    Mutex m;
    ASSERT_TRUE(m.Create());
    int waiting = 0, woken = 0;
    bool go = false;
    auto waiter = [&] {
        EXPECT_TRUE(m.Lock());
        ++waiting;
        while (!go)
            EXPECT_TRUE(m.Wait());
        ++woken;
        EXPECT_TRUE(m.UnLock());
    };
    std::thread a(waiter), b(waiter);
    ASSERT_TRUE(Eventually([&] {
        m.Lock();
        bool both = waiting == 2;
        if (both) {
            go = true;
            m.WakeUpAll();
        }
        m.UnLock();
        return both;
    }));
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
}

// ---------------------------------------------------------------------------------------------
// Thread

struct Calls {
    std::atomic<int> count{0};
    std::atomic<Thread*> thread{nullptr};
    std::atomic<void*> argument{nullptr};
    std::thread::id id;
};

TEST(ThreadTest, CreateWithoutProcedureStartsNothing) {
    EXPECT_EQ(Thread::Create(nullptr, nullptr), nullptr);
}

TEST(ThreadTest, CreateRunsTheProcedureOnceOnANewThread) {
    Calls calls;
    Thread* t = Thread::Create(
        [](Thread* thread, void* argument) {
            Calls* c = static_cast<Calls*>(argument);
            c->thread = thread;
            c->argument = argument;
            c->id = std::this_thread::get_id();
            ++c->count;
        },
        &calls);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->IsCreated());
    EXPECT_TRUE(t->Wait());
    EXPECT_EQ(calls.count.load(), 1);
    EXPECT_EQ(calls.thread.load(), t);
    EXPECT_EQ(calls.argument.load(), &calls);
    EXPECT_NE(calls.id, std::this_thread::get_id());
    delete t;
}

// Finishes its own construction slowly: Run must still see every member in place.
class SlowlyBuiltThread : public Thread {
public:
    explicit SlowlyBuiltThread(bool openGate) {
        std::this_thread::sleep_for(milliseconds(20));
        marker = 42;
        if (openGate)
            OpenStartGate();
    }
    std::atomic<int> seen{0};
    std::atomic<int> runs{0};

protected:
    void Run() override {
        seen = marker;
        ++runs;
    }

private:
    int marker = 0;
};

TEST(ThreadTest, RunBeginsOnlyOnceTheObjectIsComplete) {
    SlowlyBuiltThread t(true);
    ASSERT_TRUE(t.IsCreated());
    EXPECT_TRUE(t.Wait());
    EXPECT_EQ(t.seen.load(), 42);
}

TEST(ThreadTest, WaitOpensAGateLeftClosed) {
    SlowlyBuiltThread t(false);
    GiveOtherThreadsTime();
    EXPECT_EQ(t.runs.load(), 0);
    EXPECT_TRUE(t.Wait());
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_EQ(t.seen.load(), 42);
}

TEST(ThreadTest, DestroyingAThreadWhoseGateNeverOpenedSkipsRun) {
    for (int i = 0; i < 3; i++) {
        SlowlyBuiltThread t(false);
        EXPECT_EQ(t.runs.load(), 0);
    }
    // A Run started after destruction would touch a destroyed object: the sanitizer build
    // reports that, the release build most likely dies of a pure virtual call.
}

// Counts as fast as it can until told to stop; constructed directly, so no Create has to come
// first for Pause to be handled.
class CountingThread : public Thread {
public:
    explicit CountingThread(bool openGate = true) {
        if (openGate)
            OpenStartGate();
    }
    std::atomic<long> counter{0};
    std::atomic<bool> stop{false};
    ThreadState State() const { return state; }

protected:
    void Run() override {
        while (!stop)
            counter.fetch_add(1, std::memory_order_relaxed);
    }
};

// True once the counter has stopped moving for a while.
bool CounterStands(const std::atomic<long>& counter) {
    return Eventually([&] {
        long before = counter.load();
        GiveOtherThreadsTime();
        return counter.load() == before;
    });
}

TEST(ThreadTest, PauseStopsAndResumeReleasesTheThread) {
    CountingThread t;
    ASSERT_TRUE(t.IsCreated());
    EXPECT_EQ(t.State(), Thread::Running);
    ASSERT_TRUE(Eventually([&] { return t.counter.load() > 0; }));

    EXPECT_TRUE(t.Resume());  // not paused: it keeps running
    long beforeResume = t.counter.load();
    ASSERT_TRUE(Eventually([&] { return t.counter.load() > beforeResume; }));

    ASSERT_TRUE(t.Pause());
    EXPECT_EQ(t.State(), Thread::Paused);
    EXPECT_TRUE(CounterStands(t.counter));

    ASSERT_TRUE(t.Resume());
    EXPECT_EQ(t.State(), Thread::Running);
    long paused = t.counter.load();
    EXPECT_TRUE(Eventually([&] { return t.counter.load() > paused; }));

    t.stop = true;
    EXPECT_TRUE(t.Wait());
    EXPECT_EQ(t.State(), Thread::Running);  // finishing leaves the state as it was
}

// The same through Create: the procedure counts until told to stop.
struct CountingWork {
    std::atomic<long> counter{0};
    std::atomic<bool> stop{false};
};

TEST(ThreadTest, PauseStopsAndResumeReleasesAProcedure) {
    CountingWork work;
    Thread* t = Thread::Create(
        [](Thread*, void* argument) {
            CountingWork* w = static_cast<CountingWork*>(argument);
            while (!w->stop)
                w->counter.fetch_add(1, std::memory_order_relaxed);
        },
        &work);
    ASSERT_TRUE(t->IsCreated());
    ASSERT_TRUE(Eventually([&] { return work.counter.load() > 0; }));
    ASSERT_TRUE(t->Pause());
    EXPECT_TRUE(CounterStands(work.counter));
    long paused = work.counter.load();
    ASSERT_TRUE(t->Resume());
    EXPECT_TRUE(Eventually([&] { return work.counter.load() > paused; }));
    work.stop = true;
    EXPECT_TRUE(t->Wait());
    delete t;
}

// Runs in a fresh process, where no Create has installed the signal handlers: without them the
// pause signal would end the process.
void PauseAndResumeBeforeAnyCreate() {
    CountingThread t;
    bool counted = Eventually([&] { return t.counter.load() > 0; });
    bool paused = t.Pause() && CounterStands(t.counter);
    long stood = t.counter.load();
    bool resumed = t.Resume() && Eventually([&] { return t.counter.load() > stood; });
    t.stop = true;
    _exit(counted && paused && resumed && t.Wait() ? 0 : 1);
}

TEST(ThreadTest, DirectlyConstructedThreadCanBePausedWithoutCreate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process that runs only this test
    EXPECT_EXIT(PauseAndResumeBeforeAnyCreate(), ::testing::ExitedWithCode(0), "");
}

TEST(ThreadTest, PauseOrResumeOpenAGateLeftClosed) {
    for (bool pauseFirst : {true, false}) {
        SCOPED_TRACE(pauseFirst);
        CountingThread t(false);
        GiveOtherThreadsTime();
        EXPECT_EQ(t.counter.load(), 0);
        if (pauseFirst) {
            // The thread leaves the gate and stops before Run.
            ASSERT_TRUE(t.Pause());
            GiveOtherThreadsTime();
            EXPECT_EQ(t.counter.load(), 0);
        }
        ASSERT_TRUE(t.Resume());
        EXPECT_EQ(t.State(), Thread::Running);
        EXPECT_TRUE(Eventually([&] { return t.counter.load() > 0; }));
        t.stop = true;
        EXPECT_TRUE(t.Wait());
    }
}

// Pauses itself in the middle of Run.
class SelfPausingThread : public Thread {
public:
    SelfPausingThread() { OpenStartGate(); }
    std::atomic<bool> pausing{false};
    std::atomic<bool> resumed{false};

protected:
    void Run() override {
        pausing = true;
        Pause();
        resumed = true;
    }
};

TEST(ThreadTest, ThreadThatPausesItselfCanBeResumed) {
    SelfPausingThread t;
    ASSERT_TRUE(Eventually([&] { return t.pausing.load(); }));
    GiveOtherThreadsTime();
    EXPECT_FALSE(t.resumed.load());
    // A Resume that comes before the thread's own pause signal is lost, so repeat it (once the
    // thread has finished, Resume says so with false).
    EXPECT_TRUE(t.Resume());
    EXPECT_TRUE(Eventually([&] {
        t.Resume();
        return t.resumed.load();
    }));
    EXPECT_TRUE(t.Wait());
}

// A thread nobody waits for may delete itself in its procedure: nothing of the object may be
// touched once the procedure returns (the sanitizer builds report it).
TEST(ThreadTest, ProcedureMayDeleteItsOwnThread) {
    Semaphore done;
    ASSERT_TRUE(done.Create(0, L""));
    const int count = 8;
    for (int i = 0; i < count; i++) {
        Thread* t = Thread::Create(
            [](Thread* thread, void* argument) {
                delete thread;
                static_cast<Semaphore*>(argument)->Post();
            },
            &done);
        ASSERT_NE(t, nullptr);  // and no longer ours to touch
    }
    for (int i = 0; i < count; i++)
        EXPECT_TRUE(done.Wait());
}

// The number of system threads of this process.
nint SystemThreads() {
    nint count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// Deletes itself in Run and then builds and drops a thread that never starts. The allocator
// mostly hands that one the address just freed; its destructor must still send its system
// thread away from the gate rather than take the object for the running thread's own.
class SelfDeletingThread : public Thread {
public:
    SelfDeletingThread(bool openGate, Semaphore* _done) : done(_done) {
        if (openGate)
            OpenStartGate();
    }

protected:
    void Run() override {
        Semaphore* signal = done;
        delete this;
        delete new SelfDeletingThread(false, nullptr);
        signal->Post();
    }

private:
    Semaphore* done;
};

TEST(ThreadTest, ThreadBuiltWhereItsRunningThreadWasIsStillSentAway) {
    const nint before = SystemThreads();
    ASSERT_GT(before, 0);
    Semaphore done;
    ASSERT_TRUE(done.Create(0, L""));
    (void)new SelfDeletingThread(true, &done);
    ASSERT_TRUE(done.Wait());
    // Both system threads end: the first after its Run, the other without one.
    EXPECT_TRUE(Eventually([&] { return SystemThreads() <= before; }));
}

TEST(ThreadTest, FinishedThreadIsNotSignalled) {
    Thread* t = Thread::Create([](Thread*, void*) {}, nullptr);
    ASSERT_TRUE(t->Wait());
    EXPECT_FALSE(t->Pause());
    EXPECT_FALSE(t->Resume());
    EXPECT_TRUE(t->IsCreated());
    delete t;
}

// Sanitizers need far more address space than this test leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NUBO_SANITIZED 1
#endif

#ifndef NUBO_SANITIZED
// Runs in a child process: with no address space left for a new thread's stack, the start
// fails. Exits with 0 when the thread reports that and never runs.
void StartWithoutRoomForAThread() {
    static Calls calls;
    rlimit limit = {0, 0};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_AS, &limit);
    Thread* t = Thread::Create([](Thread*, void* c) { ++static_cast<Calls*>(c)->count; }, &calls);
    bool reported = t && !t->IsCreated() && !t->Wait() && !t->Pause() && !t->Resume();
    delete t;
    _exit(reported && calls.count == 0 ? 0 : 1);
}
#endif

TEST(ThreadTest, ThreadThatCannotStartReportsIt) {
#ifdef NUBO_SANITIZED
    GTEST_SKIP() << "a sanitizer cannot run in the address space this test leaves";
#else
    // A fresh child process: a forked one could reuse the cached stack of an earlier thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutRoomForAThread(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(ThreadTest, SleepWaitsWholeSeconds) {
    auto start = Clock::now();
    Thread::Sleep(0);
    Thread::Sleep(-1);
    EXPECT_LT(SecondsSince(start), 0.5);
    Thread::Sleep(1);
    EXPECT_GE(SecondsSince(start), 0.99);
}

}  // namespace
