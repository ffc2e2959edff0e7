#include "batch/run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/line_reader.h"
#include "batch/session.h"

namespace zelk::batch {
namespace {

constexpr std::size_t kSequentialBlock = std::size_t{1} << 20;
constexpr std::size_t kParallelBlock = std::size_t{32} << 10;
// Input bytes handed to the threads and not yet written, at most (besides
// one run more), so that memory stays small whatever the length of lines.
constexpr std::size_t kMaxInFlightBytes = std::size_t{2} << 20;
// A run of this size or more that is a single line is evaluated by the
// thread that read it, from the reader's own buffer, so it is held once.
constexpr std::size_t kLongLine = std::size_t{1} << 20;

bool SingleLong(std::string_view lines)
{
    return lines.size() >= kLongLine && lines.find('\n') >= lines.size() - 1;
}

// The two output buffers, written out together, messages first.
class Writer {
public:
    Writer(Output& results, Output& messages, std::size_t flushAt)
        : resultsOut_(results), messagesOut_(messages), flushAt_(std::max<std::size_t>(flushAt, 1))
    {
        results_.reserve(std::min(flushAt_, std::size_t{1} << 22) + 256);
    }
    std::string& Results() { return results_; }
    std::string& Messages() { return messages_; }
    void Check()
    {
        if (results_.size() >= flushAt_ || messages_.size() >= flushAt_)
            Flush();
    }
    void Flush()
    {
        // Messages cannot be reported anywhere when their own output fails.
        if (!messages_.empty())
            (void)messagesOut_.Write(messages_);
        messages_.clear();
        if (!results_.empty() && !failed_ && !resultsOut_.Write(results_))
            failed_ = true;
        results_.clear();
    }
    bool Failed() const { return failed_; }

private:
    Output& resultsOut_;
    Output& messagesOut_;
    std::size_t flushAt_;
    std::string results_;
    std::string messages_;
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
    const auto lf = static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    return lf + (!lines.empty() && lines.back() != '\n' ? 1 : 0);
}

// One session answering lines in order into `w`. `feed(answer, o)` gives it
// its lines, each through one call of `answer`; a lack of memory ends the run
// as a fault at the line after the last one answered.
template <typename Feed>
Outcome AnswerInOrder(Common& common, Writer& w, const Presentation& show, Feed feed)
{
    Outcome o;
    Session s(common, show);
    s.Target(w.Results(), w.Messages());
    std::uint64_t done = 0;  // lines answered
    const auto answer = [&](auto&& line) {
        s.Line(std::forward<decltype(line)>(line));
        ++done;
        w.Check();
    };
    try {
        feed(answer, o);
    } catch (const std::bad_alloc&) {
        o.fault = Outcome::Fault::Memory;
        o.line = done + 1;
    }
    o.lines = done;
    Finish(o, w, s);
    return o;
}

Outcome RunSequential(Common& common, Input& in, Writer& w, std::size_t block, const Presentation& show)
{
    return AnswerInOrder(common, w, show, [&](const auto& answer, Outcome& o) {
        LineReader reader(in, block);
        while (!w.Failed()) {
            std::string_view lines;
            const LineReader::Got got = reader.Next(lines);
            if (got == LineReader::Got::Idle) {
                w.Flush();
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

struct Job {
    std::string input;
    std::uint64_t firstLine = 0;  // lines of the input before this run
    // Set by the evaluating thread:
    std::vector<Segment> segments;
    std::string results;
    std::string messages;
    bool noMemory = false;  // the last segment stops at a line there was no memory for
    unsigned epoch = 0;     // the table the lines were evaluated with
    bool running = false;
    bool done = false;
};

class Parallel {
public:
    Parallel(Common& common, Input& in, Writer& w, std::size_t block, const Presentation& show)
        : common_(common), show_(show), session_(common, show), w_(w), reader_(in, block),
          snapshot_(std::make_shared<const Common>(common)), block_(block)
    {
        session_.Target(w_.Results(), w_.Messages());
    }
    Parallel(const Parallel&) = delete;
    Parallel& operator=(const Parallel&) = delete;
    ~Parallel()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        work_.notify_all();
        for (auto& t : threads_)
            t.join();
    }

    // Starts up to `count` threads; false when not one could be started.
    bool Start(unsigned count)
    {
        try {
            for (unsigned i = 0; i < count; ++i)
                threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
        }
        maxInFlight_ = 2 * threads_.size() + 2;
        return !threads_.empty();
    }

    Outcome Go();

private:
    void Work();
    void Evaluate(Job& job, Common& local) const;
    void Dispatch(Job* job, bool first);
    void Consume(Job* job);
    void ConsumeFront();
    void DrainAll();
    bool TableChanged() const;
    void NewTable();
    Job* NewJob();
    void Recycle(Job* job);

    Common& common_;  // the state of the run, kept by the writing thread
    const Presentation& show_;
    Session session_;
    Writer& w_;
    LineReader reader_;

    std::mutex m_;
    std::condition_variable work_;  // a job waits, or stop
    std::condition_variable done_;  // a job is done
    std::deque<Job*> queue_;        // waiting for a thread
    unsigned epoch_ = 0;            // bumped by every change of the table
    std::shared_ptr<const Common> snapshot_;  // the table of epoch_, for the threads to copy
    bool stop_ = false;
    std::vector<std::thread> threads_;

    // The writing thread's own:
    std::deque<Job*> order_;  // handed to the threads, not yet written, in input order
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<Job*> free_;
    std::size_t block_;
    std::size_t maxInFlight_ = 2;
    std::size_t inFlightBytes_ = 0;
    Outcome outcome_;
    std::uint64_t doneLines_ = 0;
    std::uint64_t readLines_ = 0;  // lines handed to the threads or answered
    std::int64_t formulaMessages_ = 0;
    bool halted_ = false;
};

void Parallel::Work()
{
    Common local;
    unsigned localEpoch = 0;
    bool haveTable = false;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_)
            return;
        Job* job = queue_.front();
        queue_.pop_front();
        job->running = true;
        const unsigned epoch = epoch_;
        std::shared_ptr<const Common> table = snapshot_;
        lock.unlock();
        job->segments.clear();
        job->results.clear();
        job->messages.clear();
        job->noMemory = false;
        try {
            if (!haveTable || localEpoch != epoch) {
                local = *table;
                localEpoch = epoch;
                haveTable = true;
            }
            Evaluate(*job, local);
        } catch (const std::bad_alloc&) {
            // No memory for the table or the segments: nothing of the run is
            // answered, the report names its first line.
            job->segments.assign(1, Segment{0, 0, 0, 0, 0, 0, 0.0F, {}});
            job->results.clear();
            job->messages.clear();
            job->noMemory = true;
        }
        lock.lock();
        job->epoch = epoch;
        job->running = false;
        job->done = true;
        done_.notify_all();
    }
}

void Parallel::Evaluate(Job& job, Common& local) const
{
    const std::string_view text = job.input;
    Session s(local, show_);
    s.Target(job.results, job.messages);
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
                if (KindOf(line.text) == LineKind::Reload)
                    break;
                // A line there is no memory for is counted: it is the one reported.
                ++seg.bodyLines;
                s.Line(line.text);
                pos += line.size;
                ++lineNo;
            }
        } catch (const std::bad_alloc&) {
            job.noMemory = true;
        }
        seg.end = pos;
        seg.resultsEnd = job.results.size();
        seg.messagesEnd = job.messages.size();
        seg.formulaMessages = s.FormulaMessages();
        seg.last = local.LastValue;
        if (local.KeepComposition)
            seg.lastForm = local.LastComposition;
        job.segments.push_back(seg);
        if (job.noMemory || pos == text.size())
            return;
        pos += FirstLineOf(text.substr(pos)).size;  // the reload line
        ++lineNo;
        if (pos == text.size())
            return;
    }
}

void Parallel::Dispatch(Job* job, bool first)
{
    {
        std::lock_guard<std::mutex> lock(m_);
        job->done = false;
        if (first)
            queue_.push_front(job);
        else
            queue_.push_back(job);
    }
    work_.notify_one();
}

bool Parallel::TableChanged() const
{
    if (common_.ElemCount != snapshot_->ElemCount)
        return true;
    for (int row = 0; row <= kMaxElements; ++row) {
        for (int col = 0; col < kElemColumns; ++col) {
            if (common_.ElemDat(row, col) != snapshot_->ElemDat(row, col))
                return true;
        }
    }
    return false;
}

// The table has changed: every run not yet written is evaluated again with
// the new one (a run being evaluated now is sent again when its turn comes).
void Parallel::NewTable()
{
    auto table = std::make_shared<const Common>(common_);
    {
        std::lock_guard<std::mutex> lock(m_);
        ++epoch_;
        snapshot_ = std::move(table);
        queue_.clear();
        for (Job* job : order_) {
            if (!job->running) {
                job->done = false;
                queue_.push_back(job);
            }
        }
    }
    work_.notify_all();
}

void Parallel::Consume(Job* job)
{
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            done_.wait(lock, [job] { return job->done; });
            if (job->epoch == epoch_)
                break;
            job->done = false;
            queue_.push_front(job);
            work_.notify_one();
        }
    }
    const std::string_view text = job->input;
    const std::string_view results = job->results;
    const std::string_view messages = job->messages;
    std::size_t begin = 0;
    std::size_t resultsAt = 0;
    std::size_t messagesAt = 0;
    std::int64_t counted = 0;
    for (std::size_t i = 0; i < job->segments.size(); ++i) {
        const Segment& seg = job->segments[i];
        // The leading lines, now that the value they start with is known.
        ForEachLine(text.substr(begin, seg.headEnd - begin), [this](std::string_view line) {
            session_.Seek(doneLines_);
            session_.Line(line);
            ++doneLines_;
            w_.Check();
        });
        w_.Results() += results.substr(resultsAt, seg.resultsEnd - resultsAt);
        w_.Messages() += messages.substr(messagesAt, seg.messagesEnd - messagesAt);
        resultsAt = seg.resultsEnd;
        messagesAt = seg.messagesEnd;
        formulaMessages_ += seg.formulaMessages - counted;
        counted = seg.formulaMessages;
        if (job->noMemory && i + 1 == job->segments.size()) {
            outcome_.fault = Outcome::Fault::Memory;
            outcome_.line = doneLines_ + std::max<std::uint64_t>(seg.bodyLines, 1);
            halted_ = true;
            return;
        }
        doneLines_ += seg.bodyLines;
        if (seg.bodyLines > 0) {
            common_.LastValue = seg.last;
            if (common_.KeepComposition)
                common_.LastComposition = seg.lastForm;
        }
        w_.Check();
        if (seg.end == text.size())
            return;
        // The line that may reload the table, in its turn.
        const FirstLine reload = FirstLineOf(text.substr(seg.end));
        session_.Seek(doneLines_);
        session_.Line(reload.text);
        ++doneLines_;
        w_.Check();
        begin = seg.end + reload.size;
        if (TableChanged()) {
            // What follows was evaluated with the old table.
            NewTable();
            if (begin < text.size()) {
                Job* rest = NewJob();
                rest->input.assign(text.substr(begin));
                rest->firstLine = doneLines_;
                inFlightBytes_ += rest->input.size();
                Dispatch(rest, true);
                order_.push_front(rest);
            }
            return;
        }
    }
}

void Parallel::ConsumeFront()
{
    Job* job = order_.front();
    order_.pop_front();
    inFlightBytes_ -= job->input.size();
    Consume(job);
    Recycle(job);
    if (w_.Failed())
        halted_ = true;
}

void Parallel::DrainAll()
{
    while (!order_.empty() && !halted_)
        ConsumeFront();
}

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

void Parallel::Recycle(Job* job)
{
    // Runs that grew for long lines give their memory back.
    const std::size_t keep = 4 * block_ + 4096;
    for (std::string* s : {&job->input, &job->results, &job->messages}) {
        if (s->capacity() > keep)
            std::string().swap(*s);
    }
    free_.push_back(job);
}

Outcome Parallel::Go()
{
    bool ended = false;
    try {
        while (!halted_) {
            while (!ended && !halted_ && order_.size() < maxInFlight_ && inFlightBytes_ < kMaxInFlightBytes) {
                std::string_view lines;
                const LineReader::Got got = reader_.Next(lines);
                if (got == LineReader::Got::Idle) {
                    // Nothing more is there yet: everything read so far is answered.
                    DrainAll();
                    w_.Flush();
                    if (w_.Failed())
                        halted_ = true;
                    continue;
                }
                if (got != LineReader::Got::Lines) {
                    ended = true;
                    if (got == LineReader::Got::Failed)
                        outcome_.fault = Outcome::Fault::Read;
                    break;
                }
                if (SingleLong(lines)) {
                    DrainAll();
                    std::string line;
                    if (!halted_ && reader_.TakeLine(line)) {
                        session_.Seek(doneLines_);
                        session_.Line(std::move(line));
                        ++doneLines_;
                        ++readLines_;
                        w_.Check();
                        continue;
                    }
                    if (halted_)
                        break;
                }
                Job* job = NewJob();
                job->input.assign(lines);
                job->firstLine = readLines_;
                readLines_ += CountLines(lines);
                inFlightBytes_ += job->input.size();
                Dispatch(job, false);
                order_.push_back(job);
            }
            if (order_.empty()) {
                if (ended || halted_)
                    break;
                continue;
            }
            ConsumeFront();
        }
    } catch (const std::bad_alloc&) {
        outcome_.fault = Outcome::Fault::Memory;
        outcome_.line = doneLines_ + 1;
    }
    formulaMessages_ += session_.FormulaMessages();
    outcome_.lines = doneLines_;
    outcome_.formulaMessages = formulaMessages_ > 0;
    w_.Flush();
    if (w_.Failed() && outcome_.fault == Outcome::Fault::None)
        outcome_.fault = Outcome::Fault::Write;
    return outcome_;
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
    return std::max(1U, std::thread::hardware_concurrency());
}

Outcome Run(Common& common, Input& in, Output& results, Output& messages, const Settings& settings)
{
    Writer w(results, messages, settings.flushAt);
    const unsigned jobs = JobsFor(settings.jobs);
    if (jobs > 1) {
        Parallel p(common, in, w, settings.block != 0 ? settings.block : kParallelBlock, settings.show);
        if (p.Start(jobs))
            return p.Go();
    }
    return RunSequential(common, in, w, settings.block != 0 ? settings.block : kSequentialBlock, settings.show);
}

Outcome RunLines(Common& common, const std::vector<std::string>& lines, Output& results, Output& messages,
                 const Presentation& show)
{
    Writer w(results, messages, std::size_t{1} << 20);
    return AnswerInOrder(common, w, show, [&](const auto& answer, Outcome&) {
        for (const std::string& line : lines)
            answer(std::string_view(line));
    });
}

}  // namespace zelk::batch
