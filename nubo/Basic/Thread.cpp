// Semaphores, mutexes and threads over POSIX threads.
//
// Start-up of a Thread: the constructor starts a detached system thread with the pause and
// resume signals blocked. The system thread waits at the start gate until the most derived
// constructor (or the first Wait, Pause or Resume) opens it, then restores the constructing
// thread's signal mask and calls Run. When Run returns it blocks the two signals again, records
// that it has finished (under `control`, so Pause and Resume never signal a thread that has gone)
// and posts the completion semaphore, the last thing it does with the object; when Run deleted
// the object itself, it does none of that and just ends. A Thread destroyed while its gate is
// still closed sends the system thread away without Run and waits until it has left.
//
// Pause sends SIGUSR1: its handler sleeps in sigsuspend, with only SIGUSR2 unblocked, until the
// resume handler clears the thread-local flag.
#include "nubo/Basic/Thread.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "nubo/Basic/String.h"

namespace nubo {

// ---------------------------------------------------------------------------------------------
// Semaphore

Semaphore::Semaphore() : value(0), isnamed(false), iscreated(false), handle(nullptr) {}

Semaphore::~Semaphore() {
    if (!iscreated)
        return;
    if (isnamed) {
        sem_close(handle);
    } else {
        sem_destroy(handle);
    }
}

bool Semaphore::Create(nint value, const std::wstring& name) {
    if (iscreated)
        return false;
    isnamed = !name.empty();
    if (isnamed) {
        std::string narrow;
        if (!TryWtoa(name, narrow))
            return false;
        // Owner-only: any other local user could otherwise post or drain the semaphore.
        sem_t* opened = sem_open(narrow.c_str(), O_CREAT, 0600, static_cast<unsigned>(value));
        if (opened == SEM_FAILED)
            return false;
        handle = opened;
        iscreated = true;
    } else {
        iscreated = sem_init(&sem, 0, static_cast<unsigned>(value)) == 0;
        if (iscreated)
            handle = &sem;
    }
    return iscreated;
}

bool Semaphore::Open(const std::wstring& name) {
    if (iscreated)
        return false;
    std::string narrow;
    if (!TryWtoa(name, narrow))
        return false;
    sem_t* opened = sem_open(narrow.c_str(), O_EXCL);
    if (opened == SEM_FAILED)
        return false;
    handle = opened;
    iscreated = true;
    isnamed = true;
    int count = 0;
    sem_getvalue(handle, &count);
    value = count;
    return true;
}

bool Semaphore::IsCreated() {
    return iscreated;
}

bool Semaphore::Post() {
    return IsCreated() && sem_post(handle) == 0;
}

bool Semaphore::Wait() {
    return IsCreated() && sem_wait(handle) == 0;
}

// ---------------------------------------------------------------------------------------------
// Mutex

Mutex::Mutex() : iscreated(false) {}

Mutex::~Mutex() {
    if (IsCreated())
        Release();
}

bool Mutex::Create() {
    if (iscreated)
        return false;
    if (pthread_mutex_init(&mutex, nullptr) != 0)
        return false;
    if (pthread_cond_init(&cond, nullptr) != 0) {
        pthread_mutex_destroy(&mutex);
        return false;
    }
    iscreated = true;
    return true;
}

bool Mutex::IsCreated() {
    return iscreated;
}

bool Mutex::Lock() {
    return IsCreated() && pthread_mutex_lock(&mutex) == 0;
}

bool Mutex::UnLock() {
    return IsCreated() && pthread_mutex_unlock(&mutex) == 0;
}

bool Mutex::Wait() {
    return IsCreated() && pthread_cond_wait(&cond, &mutex) == 0;
}

bool Mutex::WaitForTime(nint us) {
    if (!IsCreated())
        return false;
    timeval now;
    gettimeofday(&now, nullptr);
    int64_t microseconds = static_cast<int64_t>(now.tv_usec) + us;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(microseconds / 1000000);
    deadline.tv_nsec = static_cast<long>(microseconds % 1000000 * 1000);
    return pthread_cond_timedwait(&cond, &mutex, &deadline) == 0;
}

bool Mutex::WakeUp() {
    return IsCreated() && pthread_cond_signal(&cond) == 0;
}

bool Mutex::WakeUpAll() {
    return IsCreated() && pthread_cond_broadcast(&cond) == 0;
}

void Mutex::Release() {
    if (!IsCreated())
        return;
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&cond);
    iscreated = false;
}

// ---------------------------------------------------------------------------------------------
// Thread

namespace threading_internal {

// The thread of Thread::Create: runs a plain function with its argument.
class ProceduredThread : public Thread {
public:
    ProceduredThread(ThreadProcedure _procedure, void* _argument)
        : procedure(_procedure), argument(_argument) {
        OpenStartGate();
    }

protected:
    void Run() override { procedure(this, argument); }

private:
    ThreadProcedure procedure;
    void* argument;
};

}  // namespace threading_internal

namespace {

sigset_t PauseSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    return set;
}

// Holds a thread's `control` lock with the pause signals blocked in the calling thread: a thread
// paused while holding the lock would stall every Pause, Resume and Wait on that thread, and a
// thread that pauses itself would never be resumed. A pause sent meanwhile takes effect once
// the lock is released.
class ControlLock {
public:
    explicit ControlLock(std::mutex& control) {
        sigset_t blocked = PauseSignals();
        pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
        lock = std::unique_lock<std::mutex>(control);
    }
    ~ControlLock() {
        lock.unlock();
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    }
    std::unique_lock<std::mutex> lock;

private:
    sigset_t savedMask;
};

// The Thread whose Run this system thread is running, and whether Run deleted that object: a
// procedure may delete its own thread when it has no owner left to wait for it, and then
// nothing of the object may be touched after Run returns.
thread_local const Thread* runningThread = nullptr;
thread_local bool runningThreadDeleted = false;

}  // namespace

void InteralThreadProc(Thread* thread) {
    if (!thread->PassStartGate())
        return;
    pthread_sigmask(SIG_SETMASK, &thread->runMask, nullptr);
    runningThread = thread;
    thread->Run();
    runningThread = nullptr;
    if (runningThreadDeleted)
        return;
    thread->Finish();
    if (thread->semaphore.IsCreated())
        thread->semaphore.Post();
}

void* InteralThreadProcWrapper(void* lpParameter) {
    InteralThreadProc(static_cast<Thread*>(lpParameter));
    return nullptr;
}

thread_local volatile nint Thread::flag = 0;
struct sigaction Thread::suspendsig = {};
struct sigaction Thread::resumesig = {};

Thread::Thread()
    : pid(),
      argument(nullptr),
      result(nullptr),
      state(NotStarted),
      gate(GateClosed),
      gatePassed(false),
      finished(true) {
    semaphore.Create(0, std::wstring());
    InstallSignalHandlers();
    // The system thread inherits a mask with the pause signals blocked, so that no pause stops
    // it before Run; Run gets the constructing thread's mask back.
    sigset_t blocked = PauseSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, &runMask);
    bool started = pthread_create(&pid, nullptr, InteralThreadProcWrapper, this) == 0;
    pthread_sigmask(SIG_SETMASK, &runMask, nullptr);
    if (started) {
        state = Running;
        finished = false;
        pthread_detach(pid);
    }
}

Thread::~Thread() {
    if (runningThread == this) {
        // Forgotten at once: a Thread that Run builds later may get the same address.
        runningThread = nullptr;
        runningThreadDeleted = true;
        return;
    }
    ControlLock guard(control);
    if (state == NotStarted || gate != GateClosed)
        return;
    gate = GateAbandoned;
    gateChanged.notify_all();
    gateChanged.wait(guard.lock, [this] { return gatePassed; });
}

bool Thread::PassStartGate() {
    ControlLock guard(control);
    gateChanged.wait(guard.lock, [this] { return gate != GateClosed; });
    gatePassed = true;
    if (gate == GateAbandoned) {
        // The destructor is waiting for this; afterwards the object is gone.
        gateChanged.notify_all();
        return false;
    }
    return true;
}

void Thread::OpenStartGate() {
    ControlLock guard(control);
    OpenGateLocked();
}

void Thread::OpenGateLocked() {
    if (gate != GateClosed)
        return;
    gate = GateOpen;
    gateChanged.notify_all();
}

void Thread::Finish() {
    sigset_t blocked = PauseSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    ControlLock guard(control);
    finished = true;
}

bool Thread::Wait() {
    if (!semaphore.IsCreated() || state == NotStarted)
        return false;
    OpenStartGate();
    return semaphore.Wait();
}

bool Thread::IsCreated() {
    return state != NotStarted;
}

bool Thread::Signal(int signum, ThreadState newState) {
    ControlLock guard(control);
    if (finished || pthread_kill(pid, signum) != 0)
        return false;
    state = newState;
    // A thread controlled from outside is complete: a gate still closed opens, so that Running
    // means running. A pause sent here is still pending when the thread leaves the gate.
    OpenGateLocked();
    return true;
}

bool Thread::Pause() {
    return Signal(SIGUSR1, Paused);
}

bool Thread::Resume() {
    return Signal(SIGUSR2, Running);
}

Thread* Thread::Create(ThreadProcedure procedure, void* argument) {
    if (!procedure)
        return nullptr;
    InstallSignalHandlers();
    return new threading_internal::ProceduredThread(procedure, argument);
}

void Thread::Sleep(nint seconds) {
    if (seconds > 0)
        sleep(static_cast<unsigned>(seconds));
}

void Thread::InstallSignalHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        suspendsig.sa_handler = Suspendhandler;
        sigemptyset(&suspendsig.sa_mask);
        sigaddset(&suspendsig.sa_mask, SIGUSR2);  // resume only inside the handler's wait
        suspendsig.sa_flags = 0;
        sigaction(SIGUSR1, &suspendsig, nullptr);

        resumesig.sa_handler = Resumehandler;
        sigemptyset(&resumesig.sa_mask);
        sigaddset(&resumesig.sa_mask, SIGUSR1);
        resumesig.sa_flags = 0;
        sigaction(SIGUSR2, &resumesig, nullptr);
    });
}

// Keeps errno as the interrupted code left it (sigsuspend always sets it).
void Thread::Suspendhandler(int) {
    int savedErrno = errno;
    flag = 1;
    sigset_t waitMask;
    pthread_sigmask(SIG_BLOCK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGUSR2);
    while (flag != 0)
        sigsuspend(&waitMask);
    errno = savedErrno;
}

void Thread::Resumehandler(int) {
    flag = 0;
}

}  // namespace nubo
