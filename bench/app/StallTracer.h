/*
 * Measures how long the UI thread leaves its event loop unattended, and records what it was
 * running meanwhile. A timer on that thread stores the time of each beat in an atomic; the
 * watchdog started by start() compares it with the clock, and take() lends a sample slot to the
 * signal handler, which runs on the interrupted thread and fills it. Slots and stalls are plain
 * vectors without a lock, so stop() has to join the watchdog before report() reads them. Only
 * report() symbolises: it gathers the addresses of the stalls it will print, resolves them
 * together, then prints.
 */
#pragma once

// What the UI thread was doing when it stalled. A 5 ms timer on the UI thread beats a heartbeat;
// a watchdog thread checks it every 2 ms, and when the beat is late past the threshold it
// interrupts the UI thread with a signal whose handler records the thread's stack into a
// buffer made beforehand, then again every few milliseconds until the beat comes back. Each
// stall keeps how much of it the UI thread spent on a CPU and how much waiting for one (from
// the kernel's schedstat), which tells a busy or locked UI thread from a loaded machine.
// After the run, report() prints the longest stalls with their stacks, symbolised, to
// standard error.
//
// Switched on by TALLOWIN_STALL_TRACE: "1" or a threshold in milliseconds (default 30);
// "all" also takes every other thread's stack once per stall, to see who holds a lock the
// UI thread waits on. TALLOWIN_STALL_TRACE_TOP=N prints the N longest stalls (default 6).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The constructor takes the calling thread as the one to watch and its timer needs that thread's
// event loop, so construct, start and stop it there. The handler finds its tracer through a single
// static slot, which allows for one tracer at a time.
class StallTracer
{
public:
    static constexpr int beatMilliseconds = 5;
    static constexpr int checkMilliseconds = 2;
    static constexpr int sampleEveryMilliseconds = 5;
    static constexpr int framesPerSample = 48;
    static constexpr int samplesPerStall = 40;
    // Storage for all of these is made in the constructor: 6000 samples of 48 pointers come to
    // about 2.3 MB on a 64-bit machine. Once the slots are used up, stalls are still timed but get
    // no more stacks.
    static constexpr int maximumSamples = 6000;
    static constexpr int maximumStalls = 2000;

    // Null unless the environment asks for a trace. Made on the UI thread.
    static std::unique_ptr<StallTracer> fromEnvironment()
    {
        const char *asked = std::getenv("TALLOWIN_STALL_TRACE");
        // Unset, empty and "0" all mean no trace, and the caller gets null.
        if (!asked || !*asked || std::strcmp(asked, "0") == 0)
            return nullptr;
        const bool everyThread = std::strcmp(asked, "all") == 0;
        // Only a number above 1 counts as a threshold: "50" gives 50 ms, while "1", "all" and text
        // that atoi reads as 0 fall back to 30 ms.
        const int threshold = everyThread ? 0 : std::atoi(asked);
        return std::make_unique<StallTracer>(threshold > 1 ? threshold : 30, everyThread);
    }

    StallTracer(int thresholdMilliseconds, bool everyThread)
        : m_threshold(thresholdMilliseconds)
        , m_everyThread(everyThread)
        , m_uiThread(pid_t(::syscall(SYS_gettid)))
        , m_samples(maximumSamples)
    {
        // watch() opens no new stall at this count, so push_back stays within the reserved space.
        m_stalls.reserve(maximumStalls);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The beat is stored from the event loop itself, so whatever keeps the loop from turning
        // also lets the beat grow old.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_beat.store(nowNanoseconds(), std::memory_order_release); });
        // The first backtrace loads the unwinder, which allocates: never inside the handler.
        void *warm[4];
        ::backtrace(warm, 4);
        // Set before the handler is installed, because a signal handler gets no context argument
        // and has to find the tracer here.
        active() = this;
        struct sigaction action = {};
        action.sa_handler = &StallTracer::onSignal;
        // Lets many interrupted system calls resume by themselves. Some, poll and epoll_wait among
        // them, still return EINTR whatever this flag says.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber(), &action, &m_previous);
        // The file of this one thread, not of the process. If it cannot be opened the descriptor
        // stays -1 and the CPU figures of every stall come out as 0.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(m_uiThread));
        m_schedstat = ::open(path, O_RDONLY | O_CLOEXEC);
    }

    ~StallTracer()
    {
        // The watchdog has to be joined before the former action comes back: a real-time signal
        // sent after that would meet that action, and the default one ends the process.
        stop();
        ::sigaction(signalNumber(), &m_previous, nullptr);
        active() = nullptr;
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }

    // What the program is doing, printed beside each stall that begins while it holds. A
    // string that lives as long as the tracer.
    void phase(const char *name) { m_phase.store(name, std::memory_order_release); }

    void start()
    {
        // Assigning to a std::thread that is still joinable would terminate the program, so a
        // second start() does nothing.
        if (m_running)
            return;
        // A fresh beat before the watchdog looks: the initial 0, or the last beat before an
        // earlier stop(), would read as one huge stall.
        m_beat.store(nowNanoseconds(), std::memory_order_release);
        m_timer.start(beatMilliseconds);
        m_running = true;
        m_watchdog = std::thread([this] { watch(); });
    }

    // May be called repeatedly, and the destructor relies on that. The watchdog leaves its loop at
    // its next check; a stall still open then is not recorded, since a stall is stored only when
    // the beat returns.
    void stop()
    {
        m_timer.stop();
        m_running = false;
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

    // The longest stalls, their stacks symbolised, on standard error. After stop().
    void report(int longestCount = -1) const
    {
        // A negative count leaves the choice to the environment, where anything below 1 or not a
        // number becomes 1.
        if (longestCount < 0) {
            const char *top = std::getenv("TALLOWIN_STALL_TRACE_TOP");
            longestCount = top ? std::max(1, std::atoi(top)) : 6;
        }
        // Pointers are sorted rather than the stalls, which keeps m_stalls in order of time and
        // this method const.
        std::vector<const Stall *> order;
        for (const Stall &stall : m_stalls)
            order.push_back(&stall);
        std::sort(order.begin(), order.end(), [](const Stall *a, const Stall *b) { return a->milliseconds > b->milliseconds; });
        std::fprintf(stderr, "\n=== stall trace: %zu stalls over %d ms of the UI thread (%d samples) ===\n", m_stalls.size(),
                     m_threshold, m_nextSample);
        std::map<std::string, std::pair<int, double>> byPhase;
        for (const Stall &stall : m_stalls) {
            auto &entry = byPhase[stall.phase ? stall.phase : "-"];
            ++entry.first;
            entry.second = std::max(entry.second, stall.milliseconds);
        }
        for (const auto &[name, entry] : byPhase)
            std::fprintf(stderr, "  %-28s %4d stalls, longest %.1f ms\n", name.c_str(), entry.first, entry.second);
        Symbols symbols;
        {
            // Only the stalls about to be printed are resolved, all in one batch, because each
            // call to resolve() starts a process per module.
            std::vector<uintptr_t> addresses;
            for (size_t rank = 0; rank < order.size() && int(rank) < longestCount; ++rank) {
                // A stall's samples lie side by side in m_samples, since the watchdog works on one
                // stall at a time and hands out slots in order.
                for (int index = order[rank]->firstSample; index < order[rank]->firstSample + order[rank]->sampleCount; ++index) {
                    const Sample &sample = m_samples[size_t(index)];
                    for (int frame = skippedFrames; frame < sample.depth; ++frame)
                        addresses.push_back(Symbols::key(sample.frames[frame], frame == skippedFrames));
                }
            }
            std::sort(addresses.begin(), addresses.end());
            addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
            symbols.resolve(addresses);
        }
        for (size_t rank = 0; rank < order.size() && int(rank) < longestCount; ++rank) {
            const Stall &stall = *order[rank];
            std::fprintf(stderr,
                         "\n--- stall %zu: %.1f ms, %.1f s into the trace, while \"%s\"; the UI thread ran %.1f ms of it "
                         "and waited for a CPU %.1f ms; %d samples ---\n",
                         rank + 1, stall.milliseconds, stall.beganSeconds, stall.phase ? stall.phase : "-",
                         stall.cpuMilliseconds, stall.runQueueMilliseconds, stall.sampleCount);
            // Runs of equal UI stacks are folded: the first is printed and the rest counted. Four
            // equal samples in a row give one stack and "3 more times".
            const Sample *previous = nullptr;
            int repeated = 0;
            for (int index = stall.firstSample; index < stall.firstSample + stall.sampleCount; ++index) {
                const Sample &sample = m_samples[size_t(index)];
                // With "all", samples of other threads lie between those of the UI thread; passing
                // over them here keeps them from breaking up a run, and the loop further down
                // prints them.
                if (sample.thread != m_uiThread)
                    continue;
                if (previous && sameStack(*previous, sample)) {
                    ++repeated;
                    continue;
                }
                // The count belongs to the stack printed before, so it has to go out before the
                // new one.
                if (repeated)
                    std::fprintf(stderr, "  (the same stack %d more times)\n", repeated);
                repeated = 0;
                std::fprintf(stderr, "  at %.1f ms:\n", sample.atMilliseconds);
                printStack(sample, symbols, framesPerSample);
                previous = &sample;
            }
            // A run that lasts to the end of the stall has no later stack to trigger its count.
            if (repeated)
                std::fprintf(stderr, "  (the same stack %d more times)\n", repeated);
            for (int index = stall.firstSample; index < stall.firstSample + stall.sampleCount; ++index) {
                const Sample &sample = m_samples[size_t(index)];
                if (sample.thread == m_uiThread || sample.depth <= skippedFrames || idle(sample, symbols))
                    continue;
                std::fprintf(stderr, "  another thread (%d) at %.1f ms:\n", int(sample.thread), sample.atMilliseconds);
                printStack(sample, symbols, 16);
            }
        }
        std::fprintf(stderr, "=== end of the stall trace ===\n");
    }

private:
    // The handler's own frame and the kernel's return trampoline.
    static constexpr int skippedFrames = 2;

    // Filled by the interrupted thread, except for the time, which the watchdog sets before
    // signalling. A thread of 0 and a depth of 0 mean that nobody answered. The frames are a fixed
    // array so that the handler needs no memory for them.
    struct Sample
    {
        pid_t thread = 0;
        int depth = 0;
        double atMilliseconds = 0;
        void *frames[framesPerSample] = {};
    };

    // Its samples are the sampleCount slots from firstSample on, whichever thread they show. The
    // UI thread's are also counted apart, so that samples of other threads do not use up its limit
    // per stall.
    struct Stall
    {
        const char *phase = nullptr;
        double beganSeconds = 0;
        double milliseconds = 0;
        double cpuMilliseconds = 0;
        double runQueueMilliseconds = 0;
        int firstSample = 0;
        int sampleCount = 0;
        int uiSamples = 0;
    };

    // Running totals in nanoseconds since the thread began: time on a CPU, then time spent
    // runnable but waiting for one. Only the difference between two readings says anything about a
    // stall.
    struct SchedStat
    {
        long long cpu = 0;
        long long runQueue = 0;
    };

    // A function because SIGRTMIN is not a compile-time constant in glibc, which keeps the first
    // few real-time signals for itself.
    static int signalNumber() { return SIGRTMIN + 5; }
    static StallTracer *&active()
    {
        static StallTracer *tracer = nullptr;
        return tracer;
    }
    static long long nowNanoseconds()
    {
        // The steady clock does not jump when the system time is set, so such a change cannot pass
        // for a stall.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Runs on the thread being sampled, at whatever point it was interrupted, perhaps inside
    // malloc or holding a lock. It therefore only writes into a slot that already exists and takes
    // no lock of its own.
    static void onSignal(int)
    {
        // The interrupted code may be between a failed call and its look at errno, which the calls
        // below could change.
        const int savedErrno = errno;
        if (StallTracer *tracer = active()) {
            const int slot = tracer->m_pending.load(std::memory_order_acquire);
            // -1 means the watchdog has stopped waiting; a signal delivered that late records
            // nothing.
            if (slot >= 0 && slot < maximumSamples) {
                Sample &sample = tracer->m_samples[size_t(slot)];
                sample.depth = ::backtrace(sample.frames, framesPerSample);
                sample.thread = pid_t(::syscall(SYS_gettid));
                // Stored last, with release order, so that a watchdog which sees this slot number
                // also sees the frames and depth written before it.
                tracer->m_taken.store(slot, std::memory_order_release);
            }
        }
        errno = savedErrno;
    }

    SchedStat readSchedStat() const
    {
        SchedStat stat;
        char text[96];
        if (m_schedstat < 0)
            return stat;
        // Reading at offset 0 gets current figures from the same open descriptor each time,
        // without a seek.
        const ssize_t length = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (length > 0) {
            text[length] = 0;
            std::sscanf(text, "%lld %lld", &stat.cpu, &stat.runQueue);
        }
        return stat;
    }

    // Interrupts one thread and waits (a little) for its stack.
    void take(pid_t thread, Stall &stall, long long stallBegan, int waitMicroseconds = 20'000)
    {
        if (m_nextSample >= maximumSamples)
            return;
        // Slots are never reused, so each number is unique and m_taken cannot match it because of
        // an earlier sample.
        const int slot = m_nextSample++;
        m_samples[size_t(slot)].atMilliseconds = (nowNanoseconds() - stallBegan) / 1e6;
        // Has to come before the signal, or the handler would find no slot and record nothing.
        m_pending.store(slot, std::memory_order_release);
        // tgkill aims at one thread of the process, where kill would let the kernel choose. It
        // fails if the thread has ended meanwhile, and then there is nothing to wait for.
        if (::syscall(SYS_tgkill, ::getpid(), thread, signalNumber()) == 0) {
            const long long giveUp = nowNanoseconds() + waitMicroseconds * 1'000LL;
            while (m_taken.load(std::memory_order_acquire) != slot && nowNanoseconds() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        // Withdraws the slot, answered or not, so that a late handler leaves it alone.
        m_pending.store(-1, std::memory_order_release);
        // Counted even without an answer, because the slot is used up and the stall's range of
        // slots has to cover it.
        ++stall.sampleCount;
        if (thread == m_uiThread)
            ++stall.uiSamples;
    }

    // The UI thread stays sampled on time meanwhile: its stacks matter most.
    void takeEveryOtherThread(Stall &stall, long long stallBegan, long long &nextSampleAt)
    {
        DIR *tasks = ::opendir("/proc/self/task");
        if (!tasks)
            return;
        const pid_t self = pid_t(::syscall(SYS_gettid));
        // The list is complete before the first signal goes out. The entries "." and ".." turn
        // into 0 and drop out, and the watchdog leaves itself out because it is the one that waits
        // for the answers.
        std::vector<pid_t> threads;
        while (const dirent *entry = ::readdir(tasks)) {
            const pid_t thread = pid_t(std::atoi(entry->d_name));
            if (thread > 0 && thread != self && thread != m_uiThread)
                threads.push_back(thread);
        }
        ::closedir(tasks);
        for (const pid_t thread : threads) {
            // A beat other than the one the stall began with means the UI thread is back, and the
            // remaining stacks would show nothing of the stall.
            if (m_beat.load(std::memory_order_acquire) != stallBegan)
                return;
            // 2 ms instead of the usual 20, so that a thread which does not answer delays the UI
            // thread's next sample only a little.
            take(thread, stall, stallBegan, 2'000);
            if (nowNanoseconds() >= nextSampleAt && stall.uiSamples < samplesPerStall) {
                take(m_uiThread, stall, stallBegan);
                nextSampleAt = nowNanoseconds() + sampleEveryMilliseconds * 1'000'000LL;
            }
        }
    }

    // Moves between two states, beating and stalled. A stall opens when the beat is too old and
    // closes when a different beat appears; it is recorded only at the close, when its length is
    // known.
    void watch()
    {
        const long long beat = beatMilliseconds * 1'000'000LL;
        const long long threshold = m_threshold * 1'000'000LL;
        const long long traceBegan = nowNanoseconds();
        // The baseline for a stall's CPU figures: the counters as last read while the beat was on
        // time.
        SchedStat fresh = readSchedStat();
        bool stalled = false;
        long long stalledBeat = 0;
        long long nextSampleAt = 0;
        Stall current;
        while (m_running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(checkMilliseconds));
            const long long now = nowNanoseconds();
            const long long lastBeat = m_beat.load(std::memory_order_acquire);
            const SchedStat stat = readSchedStat();
            if (!stalled) {
                // Up to 7 ms old (5 for the beat, 2 for the check) counts as on time and moves the
                // baseline on. Between that and the threshold the baseline stays put, so the CPU
                // time of a stall's first milliseconds is not lost.
                if (now - lastBeat <= beat + checkMilliseconds * 1'000'000LL) {
                    fresh = stat;
                    continue;
                }
                // With a threshold of 30 ms, a stall opens once the last beat is more than 35 ms
                // old.
                if (now - lastBeat <= beat + threshold || int(m_stalls.size()) >= maximumStalls)
                    continue;
                // The old beat identifies the stall from here on: as long as m_beat still holds
                // it, the UI thread has not returned to its timer.
                stalled = true;
                stalledBeat = lastBeat;
                current = Stall();
                current.phase = m_phase.load(std::memory_order_acquire);
                current.beganSeconds = (lastBeat - traceBegan) / 1e9;
                current.firstSample = m_nextSample;
                take(m_uiThread, current, lastBeat);
                nextSampleAt = nowNanoseconds() + sampleEveryMilliseconds * 1'000'000LL;
                if (m_everyThread)
                    takeEveryOtherThread(current, lastBeat, nextSampleAt);
                continue;
            }
            if (lastBeat != stalledBeat) {
                // The length is the gap between the two beats less the 5 ms that are normal: beats
                // 100 ms apart make a stall of 95 ms.
                current.milliseconds = std::max(0.0, (lastBeat - stalledBeat - beat) / 1e6);
                // The baseline was read shortly after the last good beat and the end is read at
                // this check, so the span differs from the stall's own by a few milliseconds.
                current.cpuMilliseconds = (stat.cpu - fresh.cpu) / 1e6;
                current.runQueueMilliseconds = (stat.runQueue - fresh.runQueue) / 1e6;
                m_stalls.push_back(current);
                stalled = false;
                fresh = stat;
                continue;
            }
            // Past 40 UI samples, about 200 ms at this pace, a stall is timed on without further
            // stacks, which leaves slots for later ones.
            if (now >= nextSampleAt && current.uiSamples < samplesPerStall) {
                take(m_uiThread, current, stalledBeat);
                nextSampleAt = nowNanoseconds() + sampleEveryMilliseconds * 1'000'000LL;
            }
        }
    }

    static bool sameStack(const Sample &a, const Sample &b)
    {
        // Compares raw addresses, so two samples at different instructions of one function count
        // as different. The equal depth is checked first, which keeps the comparison within both
        // stacks.
        return a.depth == b.depth && std::equal(a.frames, a.frames + a.depth, b.frames);
    }

    // Names for return addresses: addr2line over each module's symbol table (one run per
    // module), the dynamic symbols (dladdr) where it has none.
    class Symbols
    {
    public:
        // A return address points past its call; the interrupted one is exact.
        static uintptr_t key(void *address, bool interrupted)
        {
            // Stepping back one byte lands inside the call instruction, so a call that ends its
            // function is not put down to the next one: 0x1005 becomes 0x1004. Collecting,
            // printing and idle() must pass the same flag for a frame, or the name is not found.
            return reinterpret_cast<uintptr_t>(address) - (interrupted ? 0 : 1);
        }

        // Works in two passes. The first gives each address a name from dladdr and sorts the
        // addresses by module; the second replaces those names wherever addr2line knows better, so
        // a failure there still leaves something to print.
        void resolve(const std::vector<uintptr_t> &addresses)
        {
            struct Place
            {
                uintptr_t address;
                uintptr_t offset;
            };
            std::map<std::string, std::vector<Place>> byModule;
            for (const uintptr_t address : addresses) {
                if (m_names.count(address))
                    continue;
                Dl_info info = {};
                if (!::dladdr(reinterpret_cast<void *>(address), &info) || !info.dli_fname) {
                    m_names[address] = "?";
                    continue;
                }
                std::string path = info.dli_fname;
                // For the main program dladdr can give the bare name it was started by, which
                // addr2line could not find from the current folder; the link in /proc gives the
                // full path.
                if (path.find('/') == std::string::npos) {
                    char self[4096];
                    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
                    if (length > 0)
                        path.assign(self, size_t(length));
                }
                const auto *header = static_cast<const ElfW(Ehdr) *>(info.dli_fbase);
                // addr2line expects addresses as the file has them. An ET_EXEC program runs at its
                // linked addresses and needs no change; shared libraries and position-independent
                // programs are loaded elsewhere, so 0x7f0000001234 in a module based at
                // 0x7f0000000000 becomes 0x1234.
                const uintptr_t offset
                    = header && header->e_type == ET_EXEC ? address : address - reinterpret_cast<uintptr_t>(info.dli_fbase);
                const char *slash = std::strrchr(path.c_str(), '/');
                const std::string module = slash ? slash + 1 : path;
                std::string fallback;
                // The nearest dynamic symbol and the distance from it. Without a symbol, the
                // offset in the module is printed, which can still be looked up by hand.
                if (info.dli_sname) {
                    char plus[32];
                    std::snprintf(plus, sizeof plus, "+0x%lx",
                                  static_cast<unsigned long>(address - reinterpret_cast<uintptr_t>(info.dli_saddr)));
                    fallback = demangled(info.dli_sname) + plus;
                } else {
                    char at[32];
                    std::snprintf(at, sizeof at, "0x%lx", static_cast<unsigned long>(offset));
                    fallback = at;
                }
                m_names[address] = fallback + "  (" + module + ")";
                byModule[path].push_back({address, offset});
            }
            for (const auto &[path, places] : byModule) {
                // One run takes all of a module's offsets as arguments. With -f it answers each
                // with two lines, the function and then the source position, in the order asked;
                // -C demangles the names.
                std::string command = "addr2line -f -C -e '" + path + "'";
                for (const Place &place : places) {
                    char offset[32];
                    std::snprintf(offset, sizeof offset, " 0x%lx", static_cast<unsigned long>(place.offset));
                    command += offset;
                }
                command += " 2>/dev/null";
                FILE *pipe = ::popen(command.c_str(), "r");
                if (!pipe)
                    continue;
                const char *slash = std::strrchr(path.c_str(), '/');
                const std::string module = slash ? slash + 1 : path;
                char function[4096], where[4096];
                for (const Place &place : places) {
                    // The source position is not used but has to be read, to keep the pairs of
                    // lines in step with the places. If the output ends early, as when the tool is
                    // not installed, the remaining addresses keep their first names.
                    if (!std::fgets(function, sizeof function, pipe) || !std::fgets(where, sizeof where, pipe))
                        break;
                    std::string name = function;
                    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                        name.pop_back();
                    if (!name.empty() && name != "??")
                        m_names[place.address] = name + "  (" + module + ")";
                }
                ::pclose(pipe);
            }
        }

        std::string name(uintptr_t address) const
        {
            const auto found = m_names.find(address);
            return found == m_names.end() ? "?" : found->second;
        }

    private:
        static std::string demangled(const char *symbol)
        {
            int status = 0;
            char *text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
            // A C function's name is not a mangled one, so demangling fails and the symbol is used
            // as it stands. The buffer comes from malloc and is the caller's to free; freeing null
            // does nothing.
            std::string name = status == 0 && text ? text : symbol;
            std::free(text);
            return name;
        }

        std::map<uintptr_t, std::string> m_names;
    };

    // A thread waiting for work, or in its event loop, has nothing to say about a stall.
    static bool idle(const Sample &sample, const Symbols &symbols)
    {
        // Looks only at the eight innermost frames, where a blocking wait shows up; the same names
        // further out do not make a thread idle.
        for (int frame = skippedFrames; frame < sample.depth && frame < skippedFrames + 8; ++frame) {
            const std::string name = symbols.name(Symbols::key(sample.frames[frame], frame == skippedFrames));
            if (name.find("QWaitCondition::wait") != std::string::npos || name.find("__GI___poll") != std::string::npos
                || name.find("epoll_wait") != std::string::npos || name.find("QSemaphore::acquire") != std::string::npos)
                return true;
        }
        return false;
    }

    static void printStack(const Sample &sample, const Symbols &symbols, int frames)
    {
        if (sample.depth <= skippedFrames) {
            std::fprintf(stderr, "    (no stack: the thread did not answer in time)\n");
            return;
        }
        for (int frame = skippedFrames; frame < sample.depth && frame < skippedFrames + frames; ++frame) {
            std::string name = symbols.name(Symbols::key(sample.frames[frame], frame == skippedFrames));
            // Long template names are cut to 217 characters and three dots, 220 in all.
            if (name.size() > 220)
                name = name.substr(0, 217) + "...";
            std::fprintf(stderr, "    %s\n", name.c_str());
        }
    }

    const int m_threshold;
    const bool m_everyThread;
    const pid_t m_uiThread;
    int m_schedstat = -1;
    QTimer m_timer;
    std::atomic<long long> m_beat = 0;
    std::atomic<const char *> m_phase = nullptr;
    std::atomic<bool> m_running = false;
    std::thread m_watchdog;
    // The handshake between take() and the handler: the slot on offer, or -1 for none, and the
    // slot filled last.
    std::atomic<int> m_pending = -1;
    std::atomic<int> m_taken = -1;
    // Written by the watchdog (and the handler, into the slot it is given) while it runs;
    // read once it is stopped.
    std::vector<Sample> m_samples;
    // The next free slot, advanced only by the watchdog. start() resets neither this nor the
    // stalls, so a trace that is stopped and started again adds to the same report.
    int m_nextSample = 0;
    std::vector<Stall> m_stalls;
    struct sigaction m_previous = {};
};
