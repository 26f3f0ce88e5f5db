// Synchronisation objects and threads over POSIX threads.
//
// WaitableObject is the base of everything one can wait for. Semaphore is a counting semaphore,
// unnamed (shared by the threads of this process) or named (shared by processes of the same
// user through its narrow name). Mutex pairs a non-recursive mutex with one condition variable,
// so it also serves as a monitor. Thread runs the virtual Run of an object once on a detached
// system thread; Wait returns once Run has returned, and Pause/Resume stop and release the
// running thread with the signals SIGUSR1 and SIGUSR2, whose process-wide handlers are installed
// the first time any Thread is constructed.
//
// Every object is inert until its Create (or Open) succeeds; operations on an object that is
// not created return false. Nothing throws; failures of the system calls become false.
//
//   nubo::Thread* t = nubo::Thread::Create(
//       [](nubo::Thread*, void* counter) { ++*static_cast<int*>(counter); }, &count);
//   if (t->IsCreated()) t->Wait();
//   delete t;
//
// A class derived from Thread directly calls OpenStartGate() at the end of the constructor of
// the most derived class: Run begins only then (or at the first Wait, Pause or Resume, which
// come once the object is complete), so it never sees a half-built object. Nothing can tell
// when the most derived constructor ends, so a class that opens the gate must be the last in
// its line: a class derived from it would let Run begin before its own part is built.
#ifndef NUBO_BASIC_THREAD_H
#define NUBO_BASIC_THREAD_H

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "nubo/Basic/Basic.h"

namespace nubo {

// Something a thread can wait for.
class NUBO_API WaitableObject : public Object, public virtual Interface {
public:
    ~WaitableObject() override {}
    virtual bool Wait() = 0;       // blocks until the object is ready; false on failure
    virtual bool IsCreated() = 0;  // whether Create (or Open) succeeded
};

// A counting semaphore, unnamed or named.
class NUBO_API Semaphore : public WaitableObject {
public:
    Semaphore();
    ~Semaphore() override;

    // An empty name gives an unnamed semaphore with the initial count `value`. A name opens the
    // named semaphore, creating it (owner-only permissions) with the count `value` when it does
    // not exist yet; an existing one is opened unchanged. False on an object already created.
    bool Create(nint value, const std::wstring& name);
    // Opens an existing named semaphore; false when it does not exist or the object is created.
    bool Open(const std::wstring& name);
    bool IsCreated() override;
    bool Post();  // increments the count, waking one waiting thread
    // Blocks while the count is 0; a signal taken by the calling thread ends it with false.
    bool Wait() override;

    // The state is open to inspection, as the records of the other system objects are; only
    // the operations above change it.
    sem_t sem;       // the unnamed semaphore, initialised in place
    nint value;      // the count read when Open found the named semaphore
    bool isnamed;    // created or opened by name
    bool iscreated;  // after a successful Create or Open

private:
    sem_t* handle;  // &sem, or the shared semaphore a named Create or Open returned
};

// A non-recursive mutex with one condition variable: a monitor.
class NUBO_API Mutex : public WaitableObject {
public:
    Mutex();
    ~Mutex() override;

    // False on an object already created.
    bool Create();
    bool IsCreated() override;
    bool Lock();    // takes the mutex, waiting while another thread holds it
    bool UnLock();  // releases the mutex, which the caller holds
    // Waits on the condition variable; the caller holds the lock, released while waiting.
    bool Wait() override;
    // As Wait, for at most `us` microseconds: true when woken, false on time-out or error.
    bool WaitForTime(nint us);
    bool WakeUp();     // wakes one thread waiting in Wait or WaitForTime
    bool WakeUpAll();  // wakes every thread waiting in Wait or WaitForTime
    // Destroys the mutex and the condition variable; the object is then not created.
    void Release();

    // Open to inspection; only the operations above change it.
    pthread_mutex_t mutex;  // default attributes: not recursive
    pthread_cond_t cond;    // default attributes: deadlines on the wall clock
    bool iscreated;         // after a successful Create, until Release
};

// Runs Run once on a detached system thread, which can be waited for, paused and resumed.
class NUBO_API Thread : public WaitableObject {
    friend void InteralThreadProc(Thread* thread);

public:
    // Where the thread stands.
    enum ThreadState {
        NotStarted = 0,  // the system thread failed to start
        Running = 1,
        Paused = 2,
        Stopped = 3,
    };
    // What Create runs: the thread and the argument given to Create.
    typedef void (*ThreadProcedure)(Thread* thread, void* argument);

    // Starts the system thread (held at the start gate until OpenStartGate, Wait, Pause or
    // Resume).
    Thread();
    // Must not run before Wait has returned, unless the start gate was never opened (Run then
    // never begins) or it runs inside Run itself, on the thread's own system thread (a thread
    // that nobody waits for may delete itself; nothing is posted then).
    ~Thread() override;

    // True once Run has returned; false at once when the thread never started.
    bool Wait() override;
    bool IsCreated() override;
    // Stop and release the system thread; false once it has finished or if it never started.
    // Either opens a start gate left closed: a thread paused before Run stops before it.
    bool Pause();
    bool Resume();  // the counterpart of Pause

    // A new thread that calls procedure(thread, argument) once; the caller deletes it. Null when
    // `procedure` is null.
    static Thread* Create(ThreadProcedure procedure, void* argument);
    static void Sleep(nint seconds);  // sleeps the calling thread

    // Open to inspection (a controller reads `state` to see a pause take effect); only the
    // operations above and derived classes change them.
    pthread_t pid;
    Semaphore semaphore;  // posted once when Run returns
    void* argument;       // for derived classes
    void* result;         // for derived classes
    ThreadState state;    // where the thread stands

    static thread_local volatile nint flag;  // 1 while this thread sleeps in Suspendhandler
    static struct sigaction suspendsig;      // installed for SIGUSR1
    static struct sigaction resumesig;       // installed for SIGUSR2

protected:
    // The thread's work, run once on the system thread.
    virtual void Run() = 0;
    // Lets Run begin; the constructor of the most derived class calls it last.
    void OpenStartGate();

private:
    enum StartGate { GateClosed, GateOpen, GateAbandoned };

    static void InstallSignalHandlers();
    static void Suspendhandler(int signum);
    static void Resumehandler(int signum);

    // Holds the system thread before Run and tells it whether to run at all.
    bool PassStartGate();
    // Lets the system thread through the gate; the caller holds `control`.
    void OpenGateLocked();
    // Records that Run has returned, after which no signal is sent to the system thread.
    void Finish();
    bool Signal(int signum, ThreadState newState);

    std::mutex control;                   // guards the fields below
    std::condition_variable gateChanged;  // `gate` or `gatePassed` changed
    StartGate gate;
    bool gatePassed;   // the system thread has left the start gate
    bool finished;     // there is no running system thread to signal
    sigset_t runMask;  // the signal mask Run runs under (the constructing thread's)
};

}  // namespace nubo

#endif  // NUBO_BASIC_THREAD_H
