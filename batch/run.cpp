#include "batch/run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/line_reader.h"
#include "batch/session.h"
#include "console/commands.h"
#include "runtime/files.h"

namespace zelk::batch {
namespace {

constexpr std::size_t kSequentialBlock = std::size_t{1} << 20;
// With several jobs: the bytes read at a time, and the size of the runs of
// lines they are cut into for the threads.
constexpr std::size_t kParallelRead = std::size_t{128} << 10;
constexpr std::size_t kParallelBlock = std::size_t{8} << 10;
// A regular file is read in runs of up to this size, each from its own
// place, and of kParallelBlock at the least: near its end the runs get
// smaller, down to a share of what is left (kRunsLeft for each thread), so
// that the threads finish together. Each run costs two reads and a few
// turns of the lock: with 15 threads, runs of 8 KiB all through made 6,800
// futex calls on the hydrates, 16 KiB 3,900. Runs of 24 and 32 KiB took no
// less time and held 1 and 3 MiB more at the peak with lines of 64 KiB.
constexpr std::size_t kFileRun = std::size_t{16} << 10;
constexpr std::size_t kRunsLeft = 4;
// Bytes of input read and not yet written, with the answers of the runs
// evaluated and not yet written, at most (besides one read and the runs
// being evaluated), so that memory stays small whatever the length of lines
// and the format. 4 and 8 MiB were measured too: no faster, with runs of
// each interleaved, and up to 18 and 24 MiB of memory at peak against 14.
constexpr std::size_t kMaxInFlightBytes = std::size_t{2} << 20;
// The bytes of the buffers of written runs that the writer refers to for
// their answers (Writer::Refer), at most, before it flushes.
constexpr std::size_t kMaxReferredBytes = std::size_t{1} << 20;
// A run of this size or more that is a single line is answered in its turn
// by the writing thread, from the buffer it was read into, so it is held once.
constexpr std::size_t kLongLine = std::size_t{1} << 20;
// The evaluation of a long line takes memory in proportion to its length,
// in each thread. Runs that hold long lines (more than twice the size of a
// run) are evaluated side by side only up to this many bytes in all; one
// is always evaluated.
constexpr std::size_t kLongLineBytes = std::size_t{384} << 10;

bool SingleLong(std::string_view lines)
{
    return lines.size() >= kLongLine && lines.find('\n') >= lines.size() - 1;
}

// The two output buffers, written out together, messages first. The
// results may also take text that stays where it is (Refer): it is written
// from there in its turn, without being copied into the buffer first.
class Writer {
public:
    Writer(Output& results, Output& messages, std::size_t flushAt)
        : resultsOut_(results), messagesOut_(messages), flushAt_(std::max<std::size_t>(flushAt, 1))
    {
        // A session's held lines may come on top of a full buffer.
        results_.reserve(std::min(flushAt_, std::size_t{1} << 22) + Session::kHeldBytes + 256);
    }
    std::string& Results() { return results_; }
    std::string& Messages() { return messages_; }
    // `bytes` follow what Results() holds now. Unless they are few, they are
    // not copied: they must then stay as they are until the next flush, and
    // the answer is true.
    bool Refer(std::string_view bytes)
    {
        if (bytes.size() < kReferAtLeast) {
            results_ += bytes;
            return false;
        }
        referred_.push_back({results_.size(), bytes});
        referredBytes_ += bytes.size();
        return true;
    }
    // Whether a buffer is full.
    bool Full() const { return results_.size() + referredBytes_ >= flushAt_ || messages_.size() >= flushAt_; }
    // Flushes when a buffer is full; true when it did.
    bool Check()
    {
        if (!Full())
            return false;
        Flush();
        return true;
    }
    void Flush()
    {
        // Messages cannot be reported anywhere when their own output fails.
        if (!messages_.empty())
            (void)messagesOut_.Write(messages_);
        messages_.clear();
        if (referred_.empty()) {
            if (!results_.empty() && !failed_ && !resultsOut_.Write(results_))
                failed_ = true;
        } else {
            const std::vector<std::string_view>& parts = Parts();
            if (!failed_ && !resultsOut_.WriteParts(parts.data(), parts.size()))
                failed_ = true;
            referred_.clear();
            referredBytes_ = 0;
        }
        results_.clear();
    }
    bool Failed() const { return failed_; }

private:
    // Text shorter than this is copied: a part of its own would cost more.
    static constexpr std::size_t kReferAtLeast = 512;
    struct Referred {
        std::size_t after;  // the bytes of results_ before it
        std::string_view bytes;
    };
    // The results in order: the buffer cut where text is referred to.
    const std::vector<std::string_view>& Parts()
    {
        parts_.clear();
        const std::string_view buffer = results_;
        std::size_t at = 0;
        for (const Referred& r : referred_) {
            parts_.push_back(buffer.substr(at, r.after - at));
            parts_.push_back(r.bytes);
            at = r.after;
        }
        parts_.push_back(buffer.substr(at));
        return parts_;
    }

    Output& resultsOut_;
    Output& messagesOut_;
    std::size_t flushAt_;
    std::string results_;
    std::string messages_;
    std::vector<Referred> referred_;
    std::size_t referredBytes_ = 0;
    std::vector<std::string_view> parts_;
    bool failed_ = false;
};

void Finish(Outcome& o, Writer& w, const Session& s)
{
    o.formulaMessages = s.FormulaMessages() > 0;
    w.Flush();
    if (w.Failed() && o.fault == Outcome::Fault::None)
        o.fault = Outcome::Fault::Write;
}

// The lines of `lines`: LFs, and one more for a last line without LF.
std::uint64_t CountLines(std::string_view lines)
{
    // Counted a byte at a time into a small counter over 255 bytes, which the
    // compiler turns into vector compares: several times faster than a count
    // into a wide one, and this runs on the reading thread for every byte.
    std::uint64_t lf = 0;
    std::string_view rest = lines;
    while (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 255);
        unsigned char some = 0;
        for (std::size_t i = 0; i < n; ++i)
            some = static_cast<unsigned char>(some + (rest[i] == '\n' ? 1 : 0));
        lf += some;
        rest.remove_prefix(n);
    }
    return lf + (!lines.empty() && lines.back() != '\n' ? 1 : 0);
}

// One session answering lines in order into `w`. `feed(answer, flush, o)`
// gives it its lines, each through one call of `answer`, and calls `flush`
// to have everything answered so far written out; a lack of memory ends the
// run as a fault at the line after the last one answered.
template <typename Feed>
Outcome AnswerInOrder(Common& common, Writer& w, const Presentation& show, Feed feed)
{
    Outcome o;
    FileLookup files(".");
    Session s(common, show);
    s.Target(w.Results(), w.Messages());
    s.Files(files);
    s.HoldResults();
    std::uint64_t done = 0;  // lines answered
    const auto flush = [&] {
        s.Settle();
        w.Flush();
    };
    const auto answer = [&](auto&& line) {
        s.Line(std::forward<decltype(line)>(line));
        ++done;
        if (w.Full())
            flush();
    };
    try {
        feed(answer, flush, o);
    } catch (const std::bad_alloc&) {
        o.fault = Outcome::Fault::Memory;
        o.line = done + 1;
    }
    o.lines = done;
    s.Settle();
    Finish(o, w, s);
    return o;
}

Outcome RunSequential(Common& common, Input& in, Writer& w, std::size_t block, const Presentation& show)
{
    return AnswerInOrder(common, w, show, [&](const auto& answer, const auto& flush, Outcome& o) {
        LineReader reader(in, block);
        while (!w.Failed()) {
            std::string_view lines;
            const LineReader::Got got = reader.Next(lines);
            if (got == LineReader::Got::Idle) {
                flush();
                continue;
            }
            if (got != LineReader::Got::Lines) {
                if (got == LineReader::Got::Failed)
                    o.fault = Outcome::Fault::Read;
                break;
            }
            std::string line;
            if (SingleLong(lines) && reader.TakeLine(line)) {
                answer(std::move(line));
                continue;
            }
            ForEachLine(lines, [&](std::string_view text) { answer(text); });
        }
    });
}

// A run of whole lines, evaluated by one of the threads.
//
// A line's result depends on the lines before it only through the running
// value it starts with and through the element table. So a thread leaves
// the leading lines that read the running value (and the command words
// among them) to the writing thread, which knows that value once the runs
// before are written, and evaluates from the first line that does not read
// it; from there on its values are the ones of a run from the start.
//
// A line that may reload the table ("xchg FILE") is left to the writing
// thread too, to be carried out in its turn; it cuts the run into segments,
// each with leading lines of its own (whether the line loaded anything
// decides the value that follows it). The thread evaluates on with the
// table it has. When the writing thread finds that the line did change the
// table, what follows it is evaluated again with the new one, and so is
// every run not yet written.
struct Segment {
    std::size_t headEnd;         // the leading lines end here
    std::size_t end;             // the lines after them end here: a reload line or the end of the input
    std::size_t resultsEnd;      // where the results and messages of those lines end
    std::size_t messagesEnd;     //   in Job::results and Job::messages
    std::uint64_t bodyLines;     // how many lines that is
    std::int64_t formulaMessages;  // formula messages of the job up to here
    float last;                  // the running value after them
    AffineForm lastForm;         // and its composition
};

// How far the files of a run's reload lines were looked for ahead of the
// writing thread (see Parallel::LookAhead).
enum class Look : std::uint8_t {
    No,       // not yet
    Looking,  // a thread looks for them now
    Done,     // looked: Job::missing tells the result
    Writer,   // the writing thread looks for them itself, in their turn
};

struct Job {
    std::string input;
    std::uint64_t firstLine = 0;  // lines of the input before this run
    std::uint64_t seq = 0;        // its place in Parallel::order_ (the rest of a run keeps the run's)
    Look look = Look::No;
    // Its first reload lines whose files were found not to be there (of
    // those before its long last line, if it has one).
    std::size_t missing = 0;
    // Set by the evaluating thread:
    std::vector<Segment> segments;
    std::string results;
    std::string messages;
    bool noMemory = false;  // the last segment stops at a line there was no memory for
    unsigned epoch = 0;     // the table the lines were evaluated with
    std::size_t weight = 0; // its bytes when it holds a long line, else 0
    std::size_t answered = 0;  // the bytes of its results and messages, once evaluated
    bool running = false;   // a thread is evaluating it
    int runners = 0;        // threads evaluating it (two when one was held up)
    bool queued = false;    // in Parallel::ready_
    bool retired = false;   // written while a thread still evaluates it
    bool referred = false;  // written, its results still referred to by the writer until its next flush
    bool done = false;      // evaluated, waiting for its turn to be written
    std::size_t held = 0;   // the bytes of input counted as in flight for it
    // Where a last line so long that the writing thread answers it begins
    // (taking the buffer over instead of copying the line); npos for none.
    // The threads evaluate the lines before it. `whole`: it is the only line.
    std::size_t tail = std::string::npos;
    bool whole = false;
    // Read from a file at a place (see Parallel::Fetch):
    std::int64_t offset = 0;  // where its part of the file begins
    std::size_t span = 0;     // and its bytes there
    std::uint64_t lines = 0;  // the lines that begin in it
    bool fetched = false;     // read
    bool atEnd = false;       // the input ends in it (or cannot be read past it), at endOffset
    bool failed = false;      // it could not be read
    std::int64_t endOffset = 0;
};

// A thread's own copy of the element table, to evaluate with.
struct Worker {
    Common local;
    unsigned epoch = 0;
    bool haveTable = false;
    // What it evaluates goes here first, and into the job when it is the
    // first thread to finish it.
    std::vector<Segment> segments;
    std::string results;
    std::string messages;
    bool noMemory = false;
};

// Every thread, the calling one included, does all the parts of the work in
// turn: it reads runs of lines (a pipe one thread at a time, in large reads
// cut into runs; a regular file side by side, each run from its own place);
// it evaluates the runs read or sent back by a reload; and it writes the
// runs that are done in input order (one thread at a time: the one that
// finds the first run not yet written done). So no thread hands a run to
// another and waits for it to be taken, and no single thread's reading or
// writing holds the others up. A thread that has nothing else to do
// evaluates the next run to be written as well, in case its thread is held
// up by other work on the machine: the first to finish gives the answers.
class Parallel {
public:
    // Reads `readSize` bytes at a time and cuts them into runs of `block`;
    // a file read at places, in runs of `block` up to `fileRun`.
    Parallel(Common& common, Input& in, Writer& w, std::size_t readSize, std::size_t block, std::size_t fileRun,
             const Presentation& show)
        : common_(common), show_(show), session_(common, show), w_(w), in_(in),
          snapshot_(std::make_shared<const Common>(common)), block_(std::max<std::size_t>(block, 1)),
          fileRun_(std::max(fileRun, block_)), readSize_(readSize)
    {
        session_.Target(w_.Results(), w_.Messages());
        session_.Files(files_);
    }
    Parallel(const Parallel&) = delete;
    Parallel& operator=(const Parallel&) = delete;
    ~Parallel() { JoinAll(); }

    // Evaluates on the calling thread and on up to `threads` - 1 more.
    Outcome Go(unsigned threads);

private:
    using Lock = std::unique_lock<std::mutex>;

    void StartThreads();
    void AwaitStart() const;
    void JoinAll();
    void Work(Worker& me);
    bool Room() const;
    void ReadMore(Worker& me, Lock& lock);
    std::size_t RunSize() const;
    void Fetch(Lock& lock);
    void FetchRange(Job& job);
    void FindLineEnd(std::string& buf, std::int64_t from);
    bool Step(Worker& me, Lock& lock);
    void Enter(Job* job);
    bool LookReady() const;
    void LookAhead(Lock& lock);
    template <typename Until>
    void Help(Worker& me, Lock& lock, Until until);
    bool Quiet(Worker& me, Lock& lock);
    void Wake(std::size_t n);
    void EvaluateTaken(Worker& me, Job* job, Lock& lock);
    void Evaluate(const Job& job, Worker& me) const;
    void WriteDone(Lock& lock);
    bool Consume(Job* job, bool& referred, std::size_t missing);
    bool AnswerTail(Job* job);
    bool TableChanged() const;
    void NewTable();
    Job* NewJob();
    void Recycle(Job* job);
    bool CheckOutput();
    void Flushed();

    Common& common_;  // the state of the run, kept by the writing thread
    const Presentation& show_;
    FileLookup files_{"."};  // where the files of reload lines are looked for
    Session session_;  // the writing thread's
    Writer& w_;        // the writing thread's
    Input& in_;
    std::optional<LineReader> reader_;  // the reading thread's, unless the input is read at places

    std::size_t nodes_ = 1;  // threads wanted, the calling one included
    std::vector<std::thread> threads_;  // the others started
    std::atomic<bool> started_{false};  // all the threads were started (see StartThreads)

    std::mutex m_;      // guards what follows
    std::condition_variable changed_;  // a run was written, sent back, or the run ended
    std::condition_variable looked_;   // a run was looked in (see LookAhead)
    std::deque<Job*> order_;  // read, not yet written, in input order
    std::deque<Job*> ready_;  // runs waiting for a thread: read, or sent back by a reload
    std::vector<Job*> referred_;  // written runs whose results the writer has not flushed yet
    std::size_t referredHeld_ = 0;  // the bytes of their buffers
    unsigned epoch_ = 0;      // bumped by every change of the table
    std::shared_ptr<const Common> snapshot_;  // the table of epoch_, for the threads to copy
    bool writing_ = false;  // a thread writes (or uses the session)
    bool ended_ = false;    // the input ended or failed
    bool halted_ = false;   // the run stops: no more reading, evaluating or writing
    bool noMemory_ = false;  // a thread ran out of memory outside an evaluation
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<Job*> free_;
    std::size_t maxInFlight_ = 2;
    std::size_t inFlightBytes_ = 0;
    std::size_t evaluatingLong_ = 0;  // the weight of the runs being evaluated
    std::size_t idle_ = 0;            // threads waiting for work

    // Looking ahead for the files of reload lines (see LookAhead):
    static constexpr std::uint64_t kNoRun = ~std::uint64_t{0};
    std::uint64_t nextSeq_ = 0;    // the seq of the next run put in order_
    std::uint64_t lookNext_ = 0;   // the run to look in next
    std::uint64_t heldUntil_ = kNoRun;  // no run is looked in until the one of this seq is written
    bool looking_ = false;              // a thread looks in a run

    bool reading_ = false;  // a thread reads (or answers a long line)

    // A file read at a place: runs are read by any thread, side by side.
    bool positional_ = false;
    std::int64_t start_ = 0;  // where the input begins in the file
    std::int64_t next_ = 0;   // where the next run to read begins
    std::int64_t endAt_ = -1;  // where the file was found to end
    std::int64_t size_ = -1;   // where it ended when the run began, if that can be told
    std::deque<Job*> fetching_;  // being read, in file order, not yet counted

    // The reading thread's own (guarded by m_ when the input is read at places):
    std::size_t block_;     // the size of a run
    std::size_t fileRun_;   // the largest run of a file read at places
    std::size_t readSize_;  // bytes read at a time
    std::vector<std::size_t> cuts_;  // where the runs of a read end
    std::vector<Job*> made_;         // and their jobs
    std::uint64_t readLines_ = 0;  // lines read
    bool readFailed_ = false;

    // The writing thread's own:
    std::uint64_t doneLines_ = 0;
    std::uint64_t memoryLine_ = 0;  // the line a run stopped at for lack of memory
    std::int64_t formulaMessages_ = 0;
};

Outcome Parallel::Go(unsigned threads)
{
    nodes_ = std::max(1U, threads);
    maxInFlight_ = 64 * nodes_ + 2;
    positional_ = in_.Positional();
    if (positional_) {
        start_ = next_ = in_.Position();
        size_ = in_.Size();
        readSize_ = fileRun_;
    } else {
        reader_.emplace(in_, readSize_);
    }
    StartThreads();
    started_.store(true, std::memory_order_release);
    started_.notify_all();
    {
        auto me = std::make_unique<Worker>();
        Work(*me);
    }
    JoinAll();
    if (positional_)
        in_.MoveTo(endAt_ >= 0 ? endAt_ : next_);  // past what was read, as reading does
    Outcome o;
    if (memoryLine_ != 0) {
        o.fault = Outcome::Fault::Memory;
        o.line = memoryLine_;
    } else if (noMemory_) {
        o.fault = Outcome::Fault::Memory;
        o.line = doneLines_ + 1;
    } else if (readFailed_) {
        o.fault = Outcome::Fault::Read;
    }
    formulaMessages_ += session_.FormulaMessages();
    o.lines = doneLines_;
    o.formulaMessages = formulaMessages_ > 0;
    w_.Flush();
    if (w_.Failed() && o.fault == Outcome::Fault::None)
        o.fault = Outcome::Fault::Write;
    return o;
}

// The calling thread starts all the others, one after the other, before
// any of them works; a thread that cannot be started is left out. Each
// waits for the last to be started (AwaitStart).
//
// A thread that began to work at once, taking memory and reading, held up
// the start of the next ones for a clock tick at a time: the kernel's map of
// the process's memory, which starting a thread changes, was busy with it.
// A probe of 14 threads that each take and fill memory saw the last begin
// 1.2-17 ms after the first was started, against 0.6-4.8 ms when they
// waited so (12 runs each); zelk-cli with all cores took 18.2 against
// 23.8 ms on the hydrates and 16.9 against 20.2 ms on the plain formulas
// (medians of 31 and 21 rounds, each build in turn). Started as a tree, each
// thread starting two, they began later still: every level of the tree
// waited for a tick. Each was also tried placed on a processor of its own to
// begin with: they all began within 1 ms, but the hydrates took 42.9 ms.
void Parallel::StartThreads()
{
    threads_.reserve(nodes_ - 1);
    for (std::size_t node = 1; node < nodes_; ++node) {
        try {
            threads_.emplace_back([this] {
                AwaitStart();
                try {
                    auto me = std::make_unique<Worker>();
                    Work(*me);
                } catch (const std::bad_alloc&) {
                    Lock lock(m_);
                    noMemory_ = true;
                    halted_ = true;
                    changed_.notify_all();
                }
            });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
}

// Waits until the calling thread has started all the others: spins for up
// to a few milliseconds (starting 14 took under one), so that no thread
// waits for a wake-up, then sleeps.
void Parallel::AwaitStart() const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
    for (unsigned spin = 1; !started_.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (spin % 256 == 0 && std::chrono::steady_clock::now() > until) {
            started_.wait(false, std::memory_order_acquire);
            return;
        }
    }
}

void Parallel::JoinAll()
{
    for (auto& t : threads_) {
        if (t.joinable())
            t.join();
    }
}

void Parallel::Work(Worker& me)
{
    try {
        Lock lock(m_);
        Help(me, lock,
             [this] { return ended_ && !reading_ && !writing_ && order_.empty() && fetching_.empty(); });
    } catch (const std::bad_alloc&) {
        Lock lock(m_);
        noMemory_ = true;
        halted_ = true;
    }
    changed_.notify_all();
}

// With m_ held: whether another read fits into what may be in flight.
bool Parallel::Room() const
{
    return order_.size() < maxInFlight_ && (order_.empty() || inFlightBytes_ + readSize_ <= kMaxInFlightBytes);
}

// With m_ held and no other thread reading: reads once more and cuts what
// came into runs for the threads; or, when nothing is there yet, answers
// everything read so far before the input is waited for.
void Parallel::ReadMore(Worker& me, Lock& lock)
{
    reading_ = true;
    lock.unlock();
    std::string_view lines;
    const LineReader::Got got = reader_->Next(lines);
    if (got == LineReader::Got::Idle) {
        lock.lock();
        if (Quiet(me, lock)) {
            lock.unlock();
            w_.Flush();
            lock.lock();
            Flushed();
            writing_ = false;
            halted_ = halted_ || w_.Failed();
        }
        reading_ = false;
        changed_.notify_all();
        return;
    }
    if (got != LineReader::Got::Lines) {
        lock.lock();
        readFailed_ = got == LineReader::Got::Failed;
        ended_ = true;
        reading_ = false;
        changed_.notify_all();
        return;
    }
    if (SingleLong(lines)) {
        // Answered here, in its turn, from the reader's own buffer.
        lock.lock();
        if (!Quiet(me, lock)) {
            reading_ = false;
            return;
        }
        lock.unlock();
        std::string line;
        const bool taken = reader_->TakeLine(line);
        if (taken) {
            session_.Seek(doneLines_);
            session_.Line(std::move(line));
            ++doneLines_;
            ++readLines_;
            CheckOutput();
        }
        lock.lock();
        writing_ = false;
        halted_ = halted_ || w_.Failed();
        if (taken || halted_) {
            reading_ = false;
            changed_.notify_all();
            return;
        }
        lock.unlock();
    }
    // Runs of about block_ bytes, each ending with a line.
    cuts_.clear();
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.size();
        if (lines.size() - at > block_) {
            const std::size_t lf = lines.find('\n', at + block_ - 1);
            if (lf != std::string_view::npos)
                end = lf + 1;
        }
        cuts_.push_back(end);
        at = end;
    }
    lock.lock();
    made_.clear();
    for (std::size_t i = 0; i < cuts_.size(); ++i)
        made_.push_back(NewJob());
    lock.unlock();
    std::size_t at = 0;
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
        Job* job = made_[i];
        const std::string_view run = lines.substr(at, cuts_[i] - at);
        job->input.assign(run);
        job->firstLine = readLines_;
        readLines_ += CountLines(run);
        job->weight = run.size() > 2 * block_ ? run.size() : 0;
        job->tail = std::string::npos;
        job->whole = false;
        job->answered = 0;
        job->done = false;
        job->running = false;
        at = cuts_[i];
    }
    lock.lock();
    for (Job* job : made_) {
        job->held = job->input.size();
        inFlightBytes_ += job->held;
        Enter(job);
        ready_.push_back(job);
        job->queued = true;
    }
    reading_ = false;
    Wake(made_.size());
}

// With m_ held: the size of the next run of a file.
std::size_t Parallel::RunSize() const
{
    if (size_ < 0)
        return fileRun_;
    const auto left = static_cast<std::size_t>(std::max<std::int64_t>(size_ - next_, 0));
    return std::clamp(left / (kRunsLeft * nodes_), block_, fileRun_);
}

// With m_ held: reads the next run of a file, beside the other threads
// doing the same. A run holds the lines that begin in its bytes of the file,
// [offset, offset + span): whether a line begins at its first byte is told
// by the byte before it, and its last line is read to its end. The runs
// read are counted and handed out in file order.
void Parallel::Fetch(Lock& lock)
{
    Job* job = NewJob();
    job->offset = next_;
    job->span = RunSize();
    next_ += static_cast<std::int64_t>(job->span);
    job->fetched = false;
    job->atEnd = false;
    job->failed = false;
    job->held = job->span;
    inFlightBytes_ += job->held;
    fetching_.push_back(job);
    lock.unlock();
    FetchRange(*job);
    lock.lock();
    inFlightBytes_ -= job->held;
    job->held = job->input.size();
    inFlightBytes_ += job->held;
    job->fetched = true;
    std::size_t made = 0;
    while (!fetching_.empty() && fetching_.front()->fetched) {
        Job* got = fetching_.front();
        fetching_.pop_front();
        if (!ended_ && !got->input.empty()) {
            got->firstLine = readLines_;
            readLines_ += got->lines;
            const std::size_t evaluated = std::min(got->tail, got->input.size());
            got->weight = !got->whole && evaluated > 2 * got->span ? evaluated : 0;
            got->answered = 0;
            got->running = false;
            got->done = got->whole;  // answered by the writing thread
            got->segments.clear();
            Enter(got);
            if (!got->whole) {
                ready_.push_back(got);
                got->queued = true;
                ++made;
            }
        } else {
            inFlightBytes_ -= got->held;
            got->held = 0;
            got->input.clear();
            Recycle(got);
        }
        if (got->atEnd && !ended_) {
            ended_ = true;
            readFailed_ = got->failed;
            endAt_ = got->endOffset;
        }
    }
    if (ended_)
        changed_.notify_all();
    else
        Wake(made);
}

// Reads the lines of the run at job.offset into job.input. Unlocked: the
// job is this thread's until it is marked fetched.
void Parallel::FetchRange(Job& job)
{
    std::string& buf = job.input;
    const bool first = job.offset == start_;
    const std::size_t lead = first ? 0 : 1;  // buf[i] is the byte at from + i
    const std::int64_t from = job.offset - static_cast<std::int64_t>(lead);
    // The input ends, or cannot be read, after what was read: like reading,
    // a failed read still answers the lines before it.
    bool end = false;
    bool failed = false;
    // Reads up to `size` more bytes.
    const auto more = [&](std::size_t size) {
        const std::size_t have = buf.size();
        buf.resize(have + size);
        std::size_t got = 0;
        while (got < size) {
            const long n = in_.ReadAt(buf.data() + have + got, size - got, from + static_cast<std::int64_t>(have + got));
            if (n <= 0) {
                failed = n < 0;
                end = true;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        buf.resize(have + got);
    };
    // Read after the run at first, for the rest of its last line: the usual
    // line is far shorter. (A whole run more, as before, made each run read
    // and keep twice its size.)
    constexpr std::size_t kRest = std::size_t{4} << 10;
    const std::size_t span = job.span;
    buf.clear();
    buf.reserve(lead + span + kRest);
    job.lines = 0;
    job.tail = std::string::npos;
    job.whole = false;
    more(lead + span);
    job.failed = failed;
    std::size_t begin = lead;
    if (!first) {
        // The first line that begins in the run: after the first LF from the byte before it on.
        const std::size_t lf = std::string_view(buf).substr(0, span).find('\n');
        if (lf == std::string_view::npos) {
            job.atEnd = end;
            job.endOffset = from + static_cast<std::int64_t>(buf.size());
            buf.clear();
            return;
        }
        begin = lf + 1;
    }
    // The last line ends at the first LF from the last byte of the run on.
    std::size_t look = lead + span - 1;
    std::size_t stop = 0;
    for (;;) {
        if (look < buf.size()) {
            const std::size_t lf = std::string_view(buf).find('\n', look);
            if (lf != std::string_view::npos) {
                stop = lf + 1;
                break;
            }
            look = buf.size();
        }
        if (end) {
            stop = buf.size();
            job.atEnd = true;
            job.endOffset = from + static_cast<std::int64_t>(buf.size());
            break;
        }
        if (buf.size() < kLongLine) {
            // Then as much again as was read past the run.
            more(std::max(kRest, buf.size() - (lead + span)));
        } else {
            // A long line: into the room found for it, at most twice its size.
            if (buf.capacity() < buf.size() + span)
                FindLineEnd(buf, from);
            more(buf.capacity() >= buf.size() + span ? buf.capacity() - buf.size() : std::max(span, buf.size()));
        }
        job.failed = failed;
    }
    buf.resize(stop);
    buf.erase(0, begin);
    if (first && std::string_view(buf).starts_with("\xEF\xBB\xBF"))
        buf.erase(0, 3);  // a byte-order mark at the start of the input is no part of its first line
    if (buf.capacity() > 2 * buf.size() + 4 * span)
        buf.shrink_to_fit();  // what the reads of a long line left over
    job.lines = CountLines(buf);
    if (buf.size() >= kLongLine) {
        // Its last line (the one read past the end of the run) may be long.
        const std::size_t lastLf = buf.size() >= 2 ? std::string_view(buf).rfind('\n', buf.size() - 2) : std::string::npos;
        const std::size_t last = lastLf == std::string::npos ? 0 : lastLf + 1;
        if (buf.size() - last >= kLongLine)
            job.tail = last;
    }
    job.whole = job.tail == 0;
}

// A line read into `buf` (whose byte i is at `from` + i) is long and has no
// end yet: finds where it ends (or where the input does) with reads of a
// piece at a time, then makes the buffer that size at once, so that it does
// not grow to twice the line. No line begins between, so no run is to be
// read there: the next one is read from the line's end on.
void Parallel::FindLineEnd(std::string& buf, std::int64_t from)
{
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    std::string piece(kPiece, '\0');
    std::int64_t at = from + static_cast<std::int64_t>(buf.size());
    std::int64_t lineEnd = -1;
    for (;;) {
        const long n = in_.ReadAt(piece.data(), piece.size(), at);
        if (n <= 0)
            break;  // the reads of the line meet the end, or the fault, themselves
        const std::size_t lf = std::string_view(piece).substr(0, static_cast<std::size_t>(n)).find('\n');
        if (lf != std::string_view::npos) {
            lineEnd = at + static_cast<std::int64_t>(lf) + 1;
            break;
        }
        at += n;
    }
    const std::int64_t upTo = lineEnd >= 0 ? lineEnd : at;
    buf.reserve(static_cast<std::size_t>(upTo - from) + block_);
    if (lineEnd >= 0) {
        Lock lock(m_);
        next_ = std::max(next_, lineEnd);
    }
}

// With m_ held: puts a run read into the order of the runs to write.
void Parallel::Enter(Job* job)
{
    job->seq = nextSeq_++;
    job->look = Look::No;
    job->missing = 0;
    order_.push_back(job);
}

// The reload lines of `text` in order, with their files looked for, up to
// the first whose file is there (the writing thread loads it in its turn):
// true when it stopped at one. `missing` counts the files not there before.
bool FindMissingFiles(std::string_view text, FileLookup& files, std::size_t& missing)
{
    // A reload line begins with an x or an X; each is found with memchr,
    // which skips the lines between many bytes at a time.
    const auto next = [text](char c, std::size_t from) {
        return from < text.size() ? text.find(c, from) : std::string_view::npos;
    };
    std::size_t small = next('x', 0);
    std::size_t capital = next('X', 0);
    while (small != std::string_view::npos || capital != std::string_view::npos) {
        const std::size_t at = std::min(small, capital);
        if (at == small)
            small = next('x', at + 1);
        else
            capital = next('X', at + 1);
        if (at != 0 && text[at - 1] != '\n')
            continue;
        const FirstLine line = FirstLineOf(text.substr(at));
        if (!IsReload(line.text))
            continue;
        // As the reload looks for it (LoadDat).
        if (files.Exists(Recognise(line.text).argument))
            return true;
        ++missing;
    }
    return false;
}

// With m_ held: whether the next run to look in is there and free.
bool Parallel::LookReady() const
{
    if (heldUntil_ != kNoRun || order_.empty() || lookNext_ < order_.front()->seq)
        return false;
    const std::uint64_t at = lookNext_ - order_.front()->seq;
    return at < order_.size() && order_[at]->look == Look::No;
}

// With m_ held: looks for the files of the reload lines ("xchg FILE") of
// the next run, ahead of the writing thread. The writing thread carries out
// every reload line in its turn, and all the other threads wait for what it
// writes; a look-up of a name that is not there took a few microseconds of
// the kernel's time, so here it is made beforehand, and a file found not to
// be there is not looked for again (its line is answered as a failed
// reload). The files are looked for in the order of their lines, each
// after its line was read, as one job does it: up to the first that is
// there, which the writing thread then loads in its turn before any later
// file is looked for. A run the looking has not reached when its turn comes
// is carried out by the writing thread alone, and the looking goes on after
// it.
void Parallel::LookAhead(Lock& lock)
{
    Job* job = order_[lookNext_ - order_.front()->seq];
    job->look = Look::Looking;
    looking_ = true;
    lock.unlock();
    std::size_t missing = 0;
    // The long last line of a run is the writing thread's.
    bool stopped = job->tail != std::string::npos;
    try {
        stopped = FindMissingFiles(std::string_view(job->input).substr(0, job->tail), files_, missing) || stopped;
    } catch (const std::bad_alloc&) {
        stopped = true;  // the writing thread looks for the rest
    }
    lock.lock();
    job->missing = missing;
    job->look = Look::Done;
    looking_ = false;
    lookNext_ = job->seq + 1;
    if (stopped)
        heldUntil_ = job->seq;
    looked_.notify_all();
}

// With m_ held: one part of the work, the writing first, then the reading
// when the runs waiting for a thread run short. False when there was none.
bool Parallel::Step(Worker& me, Lock& lock)
{
    if (!writing_ && !order_.empty() && order_.front()->done) {
        WriteDone(lock);
        return true;
    }
    if (!looking_ && LookReady()) {
        LookAhead(lock);
        return true;
    }
    if (positional_) {
        if (!ended_ && ready_.size() + fetching_.size() < nodes_ + 2 && Room()) {
            Fetch(lock);
            return true;
        }
    } else if (!reading_ && !ended_ && ready_.size() < 2 * nodes_ && Room()) {
        ReadMore(me, lock);
        return true;
    }
    if (!ready_.empty()) {
        Job* job = ready_.front();
        if (job->weight != 0 && evaluatingLong_ != 0 && evaluatingLong_ + job->weight > kLongLineBytes)
            return false;
        ready_.pop_front();
        job->queued = false;
        EvaluateTaken(me, job, lock);
        return true;
    }
    // Nothing else to do: the thread that evaluates the run to be written
    // next may be held up (the machine has other work too), and everything
    // read waits for that run. Evaluate it as well; the first to finish gives
    // the answers.
    if (!order_.empty()) {
        Job* front = order_.front();
        if (front->runners == 1 && !front->done && front->tail == std::string::npos &&
            (front->weight == 0 || evaluatingLong_ + front->weight <= kLongLineBytes)) {
            EvaluateTaken(me, front, lock);
            return true;
        }
    }
    return false;
}

// With m_ held: wakes up to `n` of the threads that have nothing to do.
void Parallel::Wake(std::size_t n)
{
    for (n = std::min(n, idle_); n > 0; --n)
        changed_.notify_one();
}

// With m_ held: works until `until()` holds or the run stops.
template <typename Until>
void Parallel::Help(Worker& me, Lock& lock, Until until)
{
    while (!halted_ && !until()) {
        if (!Step(me, lock)) {
            ++idle_;
            changed_.wait(lock);
            --idle_;
        }
    }
}

// With m_ held: works until every run read is written, then takes the
// session and the output. False when the run stopped.
bool Parallel::Quiet(Worker& me, Lock& lock)
{
    Help(me, lock, [this] { return order_.empty() && !writing_; });
    if (halted_)
        return false;
    writing_ = true;
    return true;
}

// With m_ held: evaluates `job` (unlocked) with the table of now, then
// writes what is done if no other thread does.
void Parallel::EvaluateTaken(Worker& me, Job* job, Lock& lock)
{
    const unsigned epoch = epoch_;
    std::shared_ptr<const Common> table = snapshot_;
    evaluatingLong_ += job->weight;
    ++job->runners;
    job->running = true;
    lock.unlock();
    me.segments.clear();
    me.results.clear();
    me.messages.clear();
    me.noMemory = false;
    try {
        if (!me.haveTable || me.epoch != epoch) {
            me.local = *table;
            me.epoch = epoch;
            me.haveTable = true;
        }
        Evaluate(*job, me);
    } catch (const std::bad_alloc&) {
        // No memory for the table or the segments: nothing of the run is
        // answered, the report names its first line.
        me.segments.assign(1, Segment{0, 0, 0, 0, 0, 0, 0.0F, {}});
        me.results.clear();
        me.messages.clear();
        me.noMemory = true;
    }
    table.reset();
    lock.lock();
    evaluatingLong_ -= job->weight;
    if (job->weight != 0)
        Wake(1);
    job->running = --job->runners > 0;
    if (job->retired) {
        // Written with the answers of the other thread.
        if (!job->running) {
            job->retired = false;
            if (!job->referred)
                Recycle(job);
        }
        return;
    }
    if (job->done)
        return;  // the other thread was first
    if (job->queued) {
        // Sent back by a reload while this thread evaluated it with the new table.
        ready_.erase(std::find(ready_.begin(), ready_.end(), job));
        job->queued = false;
    }
    job->segments.swap(me.segments);
    job->results.swap(me.results);
    job->messages.swap(me.messages);
    job->noMemory = me.noMemory;
    inFlightBytes_ -= job->answered;
    job->answered = job->results.size() + job->messages.size();
    inFlightBytes_ += job->answered;
    job->epoch = epoch;
    job->done = true;
    if (!writing_ && order_.front() == job)
        WriteDone(lock);
}

void Parallel::Evaluate(const Job& job, Worker& me) const
{
    Common& local = me.local;
    const std::string_view text = std::string_view(job.input).substr(0, job.tail);
    Session s(local, show_);
    s.Target(me.results, me.messages);
    s.HoldResults();
    std::size_t pos = 0;
    std::uint64_t lineNo = job.firstLine;  // lines of the input before pos
    for (;;) {
        Segment seg{};
        while (pos < text.size()) {
            const FirstLine line = FirstLineOf(text.substr(pos));
            const LineKind kind = KindOf(line.text);
            if (kind == LineKind::Reload || (kind == LineKind::Formula && !ReadsPrevious(line.text)))
                break;
            pos += line.size;
            ++lineNo;
        }
        seg.headEnd = pos;
        s.Seek(lineNo);
        try {
            while (pos < text.size()) {
                const FirstLine line = FirstLineOf(text.substr(pos));
                if (IsReload(line.text))
                    break;
                // A line there is no memory for is counted: it is the one reported.
                ++seg.bodyLines;
                s.Line(line.text);
                pos += line.size;
                ++lineNo;
            }
        } catch (const std::bad_alloc&) {
            me.noMemory = true;
        }
        s.Settle();
        seg.end = pos;
        seg.resultsEnd = me.results.size();
        seg.messagesEnd = me.messages.size();
        seg.formulaMessages = s.FormulaMessages();
        seg.last = local.LastValue;
        if (local.KeepComposition)
            seg.lastForm = local.LastComposition;
        me.segments.push_back(seg);
        if (me.noMemory || pos == text.size())
            return;
        pos += FirstLineOf(text.substr(pos)).size;  // the reload line
        ++lineNo;
        if (pos == text.size())
            return;
    }
}

bool Parallel::TableChanged() const
{
    // The snapshot is a copy of the table: the same number of changes means
    // the same cells.
    return common_.ElemCount != snapshot_->ElemCount || common_.ElemDat.Changes() != snapshot_->ElemDat.Changes();
}

// The table has changed: every run not yet written is evaluated again with
// the new one (a run being evaluated now is sent back when its turn comes).
void Parallel::NewTable()
{
    auto table = std::make_shared<const Common>(common_);
    Lock lock(m_);
    ++epoch_;
    snapshot_ = std::move(table);
    for (Job* job : ready_)
        job->queued = false;
    ready_.clear();
    for (Job* job : order_) {
        if (!job->running && !job->whole) {
            job->done = false;
            ready_.push_back(job);
            job->queued = true;
        }
    }
    changed_.notify_all();
}

// With m_ held and no other thread writing: writes the runs at the front
// of the order that are done, as long as there are any.
void Parallel::WriteDone(Lock& lock)
{
    writing_ = true;
    while (!halted_ && !order_.empty() && order_.front()->done) {
        Job* job = order_.front();
        if (job->epoch != epoch_ && !job->whole) {
            // Evaluated with a table that has changed since.
            job->done = false;
            ready_.push_front(job);
            job->queued = true;
            break;
        }
        while (job->look == Look::Looking)
            looked_.wait(lock);
        if (job->look == Look::No) {
            // Not looked in: the files of its reload lines are looked for
            // in their turn below, and no later run is looked in before.
            job->look = Look::Writer;
            heldUntil_ = job->seq;
            lookNext_ = job->seq + 1;
        }
        const std::size_t missing = job->look == Look::Done ? job->missing : 0;
        order_.pop_front();
        lock.unlock();
        bool referred = false;
        const bool goOn = Consume(job, referred, missing) && !w_.Failed();
        lock.lock();
        if (heldUntil_ == job->seq && (order_.empty() || order_.front()->seq != job->seq)) {
            // Its reload lines are all carried out (no rest of it waits).
            heldUntil_ = kNoRun;
            lookNext_ = std::max(lookNext_, job->seq + 1);
        }
        inFlightBytes_ -= job->held + job->answered;
        if (referred) {
            // Recycled once the writer has flushed its results.
            job->referred = true;
            referred_.push_back(job);
            referredHeld_ += job->input.capacity() + job->results.capacity() + job->messages.capacity();
        }
        if (job->runners > 0)
            job->retired = true;  // recycled by the last thread that evaluates it
        else if (!job->referred)
            Recycle(job);
        halted_ = halted_ || !goOn;
    }
    if (referredHeld_ > kMaxReferredBytes && !halted_) {
        // Runs of long lines with few answers each: their buffers are not
        // held on until the answers fill a flush.
        lock.unlock();
        w_.Flush();
        lock.lock();
        Flushed();
        halted_ = halted_ || w_.Failed();
    }
    writing_ = false;
    if (halted_ || order_.empty())
        changed_.notify_all();  // the run may have ended, or a thread waits for all to be written
    else if (!ready_.empty() || (!reading_ && !ended_ && Room()))
        Wake(1);
}

// Writes the answers of `job`, with its leading lines and reload lines
// answered in their turn; the files of its first `missing` reload lines
// were found not to be there. False when the run stops at one of its lines.
bool Parallel::Consume(Job* job, bool& referred, std::size_t missing)
{
    if (job->whole)
        return AnswerTail(job);
    const std::string_view text = std::string_view(job->input).substr(0, job->tail);
    const std::string_view results = job->results;
    const std::string_view messages = job->messages;
    std::size_t begin = 0;
    std::size_t resultsAt = 0;
    std::size_t messagesAt = 0;
    std::int64_t counted = 0;
    std::size_t reloads = 0;  // reload lines answered
    for (std::size_t i = 0; i < job->segments.size(); ++i) {
        const Segment& seg = job->segments[i];
        // The leading lines, now that the value they start with is known.
        ForEachLine(text.substr(begin, seg.headEnd - begin), [this](std::string_view line) {
            session_.Seek(doneLines_);
            session_.Line(line);
            ++doneLines_;
            CheckOutput();
        });
        referred = w_.Refer(results.substr(resultsAt, seg.resultsEnd - resultsAt)) || referred;
        w_.Messages() += messages.substr(messagesAt, seg.messagesEnd - messagesAt);
        resultsAt = seg.resultsEnd;
        messagesAt = seg.messagesEnd;
        formulaMessages_ += seg.formulaMessages - counted;
        counted = seg.formulaMessages;
        if (job->noMemory && i + 1 == job->segments.size()) {
            memoryLine_ = doneLines_ + std::max<std::uint64_t>(seg.bodyLines, 1);
            return false;
        }
        doneLines_ += seg.bodyLines;
        if (seg.bodyLines > 0) {
            common_.LastValue = seg.last;
            if (common_.KeepComposition)
                common_.LastComposition = seg.lastForm;
        }
        CheckOutput();
        if (seg.end == text.size())
            return AnswerTail(job);
        // The line that may reload the table, in its turn.
        const FirstLine reload = FirstLineOf(text.substr(seg.end));
        session_.Seek(doneLines_);
        if (reloads++ < missing)
            session_.MissingReload(reload.text);
        else
            session_.Line(reload.text);
        ++doneLines_;
        CheckOutput();
        begin = seg.end + reload.size;
        if (TableChanged()) {
            // What follows was evaluated with the old table.
            NewTable();
            if (begin < job->input.size()) {
                Lock lock(m_);
                Job* rest = NewJob();
                rest->seq = job->seq;
                rest->look = Look::Writer;  // the writing thread's: looking is held until it is written
                rest->missing = 0;
                rest->input.assign(std::string_view(job->input).substr(begin));
                rest->tail = job->tail == std::string::npos ? job->tail : job->tail - begin;
                rest->whole = rest->tail == 0;
                rest->firstLine = doneLines_;
                rest->done = rest->whole;
                rest->running = false;
                const std::size_t evaluated = std::min(rest->tail, rest->input.size());
                rest->span = job->span;
                rest->weight = !rest->whole && evaluated > 2 * std::max(block_, rest->span) ? evaluated : 0;
                rest->answered = 0;
                rest->held = rest->input.size();
                inFlightBytes_ += rest->held;
                order_.push_front(rest);
                if (!rest->whole) {
                    ready_.push_front(rest);
                    rest->queued = true;
                }
                changed_.notify_all();
            }
            return true;
        }
    }
    return true;
}

// Answers the long last line of `job`, if it has one, taking its buffer
// over. No other thread reads the job's input any more: a run with such a
// line is evaluated by one thread at a time.
bool Parallel::AnswerTail(Job* job)
{
    if (job->tail == std::string::npos)
        return true;
    std::string line = std::move(job->input);
    line.erase(0, job->tail);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    session_.Seek(doneLines_);
    session_.Line(std::move(line));
    ++doneLines_;
    CheckOutput();
    return true;
}

// With m_ held.
Job* Parallel::NewJob()
{
    if (free_.empty()) {
        jobs_.push_back(std::make_unique<Job>());
        return jobs_.back().get();
    }
    Job* job = free_.back();
    free_.pop_back();
    return job;
}

// Unlocked, by the writing thread: flushes the output when a buffer is full.
bool Parallel::CheckOutput()
{
    if (!w_.Check())
        return false;
    Lock lock(m_);
    Flushed();
    return true;
}

// With m_ held, after a flush: the runs whose results the writer referred to
// can be read into again.
void Parallel::Flushed()
{
    for (Job* job : referred_) {
        job->referred = false;
        if (!job->retired)
            Recycle(job);
    }
    referred_.clear();
    referredHeld_ = 0;
}

// With m_ held.
void Parallel::Recycle(Job* job)
{
    // A run is read into the buffer of one that was written just before,
    // so buffers are kept up to the size of a read: a thread's memory is not
    // given back to be taken anew by another. Runs that grew for long lines
    // give their memory back.
    const std::size_t keep = 2 * kParallelRead + 4096;
    for (std::string* s : {&job->input, &job->results, &job->messages}) {
        if (s->capacity() > keep)
            std::string().swap(*s);
    }
    free_.push_back(job);
}

}  // namespace

int Outcome::Status() const
{
    if (fault != Fault::None)
        return 2;
    return formulaMessages ? 1 : 0;
}

unsigned JobsFor(unsigned requested)
{
    if (requested != 0)
        return requested;
#ifdef __linux__
    // The processors this process may run on (taskset, a container's share).
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
#endif
    return std::max(1U, std::thread::hardware_concurrency());
}

Outcome Run(Common& common, Input& in, Output& results, Output& messages, const Settings& settings)
{
    Writer w(results, messages, settings.flushAt);
    const unsigned jobs = JobsFor(settings.jobs);
    if (jobs > 1) {
        // The rows of the other formats are several times as long as the
        // lines they answer: their runs are shorter, for the same memory.
        const std::size_t shrink = settings.show.format == Format::Json  ? 16
                                   : settings.show.format == Format::Tsv ? 4
                                                                         : 1;
        Parallel p(common, in, w, settings.block != 0 ? settings.block : kParallelRead / shrink,
                   settings.block != 0 ? settings.block : kParallelBlock / shrink,
                   settings.block != 0 ? settings.block * (kFileRun / kParallelBlock) : kFileRun / shrink, settings.show);
        return p.Go(jobs);
    }
    return RunSequential(common, in, w, settings.block != 0 ? settings.block : kSequentialBlock, settings.show);
}

Outcome RunLines(Common& common, const std::vector<std::string>& lines, Output& results, Output& messages,
                 const Presentation& show)
{
    Writer w(results, messages, std::size_t{1} << 20);
    return AnswerInOrder(common, w, show, [&](const auto& answer, const auto&, Outcome&) {
        for (const std::string& line : lines)
            answer(std::string_view(line));
    });
}

}  // namespace zelk::batch
