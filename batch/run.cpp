#include "batch/run.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch/line_reader.h"
#include "batch/session.h"

namespace zelk::batch {
namespace {

// Bytes read at a time with one job and several (a window holds up to twice
// that); with several, a chunk's size and the windows read, not written, at most.
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kWindow = std::size_t{256} << 10;
constexpr std::size_t kChunk = std::size_t{16} << 10;
constexpr std::size_t kWindows = 4;

// Whether `a` and `b` hold the same table (as many changes, the same cells).
bool SameTable(const Common& a, const Common& b)
{
    return a.ElemCount == b.ElemCount && a.ElemDat.Changes() == b.ElemDat.Changes();
}

// A chunk is evaluated beside the others in pieces, each cut short by a line
// that may reload the table ("xchg FILE"). A line depends on those before it
// only through the running value and the table. So a piece begins with its
// head, left for the answers in order (where that value is known and a reload
// is carried out in its turn): the reload line that ended the piece before,
// then the lines that read the running value and the command words among
// them. The rest up to the next reload line is its body: its first line does
// not read the running value, so its values are those of a run from the
// start, while the table is the one it was evaluated with.
struct Piece {
    std::size_t headEnd;      // in the chunk's text: the head ends here,
    std::size_t end;          //   the body here
    std::size_t resultsEnd;   // the body's answers end here in Chunk::results
    std::size_t messagesEnd;  //   and Chunk::messages
    std::uint64_t bodyLines;
    std::int64_t formulaMessages;  // of the body
    float last;                    // the running value after the body
    AffineForm lastForm;           // and its composition
};

struct Chunk {
    std::string_view text;        // whole lines, with their line ends
    std::uint64_t firstLine = 0;  // the lines of the input before it
    // Set by its evaluation:
    std::shared_ptr<const Common> table;  // evaluated with; none when there was no memory for it
    std::vector<Piece> pieces;            // they cover its text
    std::string results;
    std::string messages;
    bool taken = false;  // by a thread
    bool done = false;
};

// Evaluates the bodies of the pieces of `c` with the state `local`.
void EvaluateChunk(Chunk& c, Common& local, const Presentation& show)
{
    c.pieces.clear();
    c.results.clear();
    c.messages.clear();
    Session s(local, show);
    s.Target(c.results, c.messages);
    s.HoldResults();
    const std::string_view text = c.text;
    std::size_t pos = 0;
    std::uint64_t line = c.firstLine;  // the lines before pos
    while (pos < text.size()) {
        Piece p{};
        for (FirstLine l{}; pos < text.size(); pos += l.size, ++line) {
            l = FirstLineOf(text.substr(pos));
            if (KindOf(l.text) == LineKind::Formula && !ReadsPrevious(l.text))
                break;
        }
        p.headEnd = pos;
        s.Seek(line);
        const std::int64_t before = s.FormulaMessages();
        for (FirstLine l{}; pos < text.size(); pos += l.size, ++line, ++p.bodyLines) {
            l = FirstLineOf(text.substr(pos));
            if (IsReload(l.text))
                break;
            s.Line(l.text);
        }
        s.Settle();
        p.end = pos;
        p.resultsEnd = c.results.size();
        p.messagesEnd = c.messages.size();
        p.formulaMessages = s.FormulaMessages() - before;
        p.last = local.LastValue;
        if (local.KeepComposition)
            p.lastForm = local.LastComposition;
        c.pieces.push_back(std::move(p));
    }
}

// One session answering lines in order, written out every `flushAt` bytes and on Flush.
class InOrder {
public:
    InOrder(Common& common, const Presentation& show, Output& results, Output& messages, std::size_t flushAt)
        : common_(common), s_(common, show), resultsOut_(results), messagesOut_(messages), flushAt_(flushAt)
    {
        s_.HoldResults();
        s_.Target(results_, messages_);
        if (flushAt <= kBlock)
            results_.reserve(flushAt + Session::kHeld * kLongestResult);  // written into at once
    }

    // Messages first (unreported if their output fails); failed results end it.
    void Flush()
    {
        s_.Settle();
        (void)(messages_.empty() || messagesOut_.Write(messages_));
        failed_ = failed_ || (!results_.empty() && !resultsOut_.Write(results_));
        results_.clear();
        messages_.clear();
    }

    void Answer(std::string_view line)
    {
        s_.Line(line);
        ++done_;
        if (results_.size() >= flushAt_ || messages_.size() >= flushAt_)
            Flush();
    }
    void Answer(std::string_view lines, std::size_t from, std::size_t to)
    {
        ForEachLine(lines.substr(from, to - from), [this](std::string_view line) { Answer(line); });
    }

    // Answers `c`, with its bodies' answers while the table is theirs, the rest line by line.
    void AnswerChunk(const Chunk& c, bool bodies)
    {
        std::size_t at = 0;
        std::size_t resultsAt = 0;
        std::size_t messagesAt = 0;
        for (std::size_t i = 0; bodies && i < c.pieces.size(); ++i) {
            const Piece& p = c.pieces[i];
            Answer(c.text, at, p.headEnd);
            at = p.headEnd;
            if (!SameTable(common_, *c.table))
                break;
            s_.Settle();
            messages_.append(c.messages, messagesAt, p.messagesEnd - messagesAt);
            results_.append(c.results, resultsAt, p.resultsEnd - resultsAt);
            resultsAt = p.resultsEnd;
            messagesAt = p.messagesEnd;
            formulaMessages_ += p.formulaMessages;
            done_ += p.bodyLines;
            s_.Seek(done_);
            if (p.bodyLines > 0) {
                common_.LastValue = p.last;
                if (common_.KeepComposition)
                    common_.LastComposition = p.lastForm;
            }
            at = p.end;
        }
        Answer(c.text, at, c.text.size());
    }

    bool Failed() const { return failed_; }

    // Answers what `feed(*this, o)` gives; no memory ends it at the line after the last answered.
    template <typename Feed>
    Outcome Go(Feed feed)
    {
        Outcome o;
        try {
            feed(*this, o);
        } catch (const std::bad_alloc&) {
            o.fault = Outcome::Fault::Memory;
            o.line = done_ + 1;
        }
        Flush();
        if (failed_ && o.fault == Outcome::Fault::None)
            o.fault = Outcome::Fault::Write;
        o.lines = done_;
        o.formulaMessages = formulaMessages_ + s_.FormulaMessages() > 0;
        return o;
    }

private:
    Common& common_;
    Session s_;
    Output& resultsOut_;
    Output& messagesOut_;
    std::size_t flushAt_;
    std::string results_;
    std::string messages_;
    std::uint64_t done_ = 0;            // lines answered
    std::int64_t formulaMessages_ = 0;  // those of the bodies
    bool failed_ = false;               // the results could not be written
};

// Cuts `lines` at line ends into the first of `chunks`, of about `size` bytes
// each, after `before` lines (which then counts those too): returns how many.
std::size_t Cut(std::string_view lines, std::size_t size, std::uint64_t& before, std::vector<Chunk>& chunks)
{
    std::size_t n = 0;
    for (std::size_t at = 0; at < lines.size(); ++n) {
        const std::size_t lf = lines.size() - at > size ? lines.find('\n', at + size - 1) : std::string_view::npos;
        const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        if (n == chunks.size())
            chunks.emplace_back();  // the others keep their buffers
        chunks[n].text = lines.substr(at, end - at);
        chunks[n].firstLine = before;
        chunks[n].taken = chunks[n].done = false;
        before += CountLines(chunks[n].text);
        at = end;
    }
    return n;
}

// Several jobs, up to kWindows windows at a time: a thread reads a window and
// cuts it into chunks; threads evaluate those side by side, each with a copy of
// the table in force (again after a reload changed it); the calling thread
// answers them in order, evaluating chunks while it waits, and writes them out.
class SideBySide {
public:
    SideBySide(Common& common, const Presentation& show, Input& in, Output& results, Output& messages,
               std::size_t window, std::size_t chunk)
        : common_(common), show_(show), order_(common, show, results, messages, ~std::size_t{0}),
          reader_(in, window), chunk_(chunk), table_(std::make_shared<const Common>(common))
    {
        for (Window& w : slots_)
            free_.push_back(&w);
        windows_.reserve(slots_.size());
    }
    ~SideBySide()
    {
        Lock lock(m_);
        stop_ = true;
        lock.unlock();
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Answers on the calling thread and up to `threads` more (if they start).
    Outcome Go(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::exception&) {
            }
        }
        return order_.Go([this](InOrder&, Outcome& o) {
            Lock lock(m_);
            AnswerAll(lock);
            if (noMemory_)
                throw std::bad_alloc();
            if (read_ == LineReader::Got::Failed)
                o.fault = Outcome::Fault::Read;
        });
    }

private:
    struct Window {
        std::string copy;       // the lines, copied from the reader
        std::string_view text;  // those, or a single long line in the reader's buffer
        std::vector<Chunk> chunks;
        std::size_t count = 0;       // its chunks: the first of `chunks`
        std::size_t evaluating = 0;  // and not yet evaluated
        bool whole = false;          // the single long line: no more is read until it is answered
    };
    struct Worker {
        Common local;                         // the state to evaluate with
        std::shared_ptr<const Common> table;  // the table it was copied from
    };
    using Lock = std::unique_lock<std::mutex>;

    void Serve()
    {
        try {
            Worker me;
            Lock lock(m_);
            while (!stop_) {
                if (!Step(me, lock))
                    work_.wait(lock);
            }
        } catch (const std::bad_alloc&) {
            // No room for the thread's own state: the others go on.
        }
    }

    // With m_ held: reads a window or evaluates a chunk; false when neither is to do.
    bool Step(Worker& me, Lock& lock)
    {
        if (!reading_ && read_ == LineReader::Got::Lines && !free_.empty()) {
            Read(lock);
            return true;
        }
        for (Window* w : windows_) {
            for (std::size_t i = 0; i < w->count; ++i) {
                if (!w->chunks[i].taken) {
                    Evaluate(*w, w->chunks[i], me, lock);
                    return true;
                }
            }
        }
        return false;
    }

    // With m_ held: reads the next window, or finds the input ended or with nothing ready.
    void Read(Lock& lock)
    {
        reading_ = true;
        Window* w = free_.back();
        free_.pop_back();
        lock.unlock();
        std::string_view lines;
        LineReader::Got got = LineReader::Got::End;
        try {
            got = reader_.Next(lines);
            if (got == LineReader::Got::Lines) {
                // A single line of 1 MiB or more is answered where it is, held once.
                w->whole = lines.size() >= kBlock && lines.find('\n') >= lines.size() - 1;
                w->text = w->whole ? lines : std::string_view(w->copy.assign(lines));
                w->count = w->whole ? 0 : Cut(w->text, chunk_, readLines_, w->chunks);
                readLines_ += w->whole ? 1 : 0;
            }
        } catch (const std::bad_alloc&) {
            got = LineReader::Got::End;
            noMemory_ = true;  // (only the reading thread sets it)
        }
        lock.lock();
        reading_ = got == LineReader::Got::Lines && w->whole;
        (got == LineReader::Got::Lines ? windows_ : free_).push_back(w);
        read_ = got;
        work_.notify_all();
        done_.notify_all();
    }

    // With m_ held: evaluates the chunk `c` of `w` with the table in force.
    void Evaluate(Window& w, Chunk& c, Worker& me, Lock& lock)
    {
        c.taken = true;
        ++w.evaluating;
        c.table = table_;
        lock.unlock();
        try {
            if (me.table != c.table) {
                me.table.reset();  // until the copy is whole
                me.local = *c.table;
                me.table = c.table;
            }
            EvaluateChunk(c, me.local, show_);
        } catch (const std::bad_alloc&) {
            c.table.reset();  // answered line by line
        }
        lock.lock();
        // One evaluated with a table that changed meanwhile is evaluated again.
        c.taken = c.done = c.table == table_ || c.table == nullptr;
        --w.evaluating;
        done_.notify_all();
    }

    // With m_ held: answers and writes the windows in turn, as their chunks are done.
    void AnswerAll(Lock& lock)
    {
        Worker mine;
        while (!order_.Failed()) {
            if (windows_.empty()) {
                if (!reading_ && read_ != LineReader::Got::Lines && read_ != LineReader::Got::Idle)
                    return;
                if (!reading_ && read_ == LineReader::Got::Idle) {
                    read_ = LineReader::Got::Lines;  // everything is written: the input may be waited for
                    work_.notify_all();
                } else if (!Step(mine, lock)) {
                    done_.wait(lock);
                }
                continue;
            }
            Window& w = *windows_.front();
            for (std::size_t i = 0; i < w.count; ++i) {
                Chunk& c = w.chunks[i];
                while (!c.done) {
                    if (!c.taken)
                        Evaluate(w, c, mine, lock);
                    else if (!Step(mine, lock))
                        done_.wait(lock);
                }
                lock.unlock();
                order_.AnswerChunk(c, c.table != nullptr);
                auto changed = SameTable(common_, *table_) ? nullptr : std::make_shared<const Common>(common_);
                lock.lock();
                if (changed) {
                    // The chunks after it evaluated with the old table are evaluated again.
                    table_ = std::move(changed);
                    for (Window* v : windows_) {
                        for (std::size_t j = v == &w ? i + 1 : 0; j < v->count; ++j) {
                            if (v->chunks[j].done)
                                v->chunks[j].taken = v->chunks[j].done = false;
                        }
                    }
                    work_.notify_all();
                }
            }
            lock.unlock();
            if (w.whole)
                order_.Answer(w.text, 0, w.text.size());
            order_.Flush();
            lock.lock();
            reading_ = reading_ && !w.whole;
            // Its buffers are read into again once no thread evaluates its chunks.
            done_.wait(lock, [&w] { return w.evaluating == 0; });
            windows_.erase(windows_.begin());
            free_.push_back(&w);
            work_.notify_all();
        }
    }

    Common& common_;  // the state of the run, the calling thread's
    const Presentation& show_;
    InOrder order_;      // the calling thread's
    LineReader reader_;  // the reading thread's
    std::size_t chunk_;
    std::uint64_t readLines_ = 0;  // the reading thread's: the lines read
    std::vector<std::thread> threads_;

    std::mutex m_;  // guards what follows
    std::condition_variable work_;  // there may be work for the threads, or the run ends
    std::condition_variable done_;  // a chunk was evaluated or a window read, for the calling thread
    std::array<Window, kWindows> slots_;
    std::vector<Window*> free_;
    std::vector<Window*> windows_;  // read, not yet written, in input order
    std::shared_ptr<const Common> table_;  // the table in force, to evaluate with
    bool reading_ = false;  // a thread reads
    // What the last read gave: after Idle no read until all is written, after End or Failed none.
    LineReader::Got read_ = LineReader::Got::Lines;
    bool noMemory_ = false;  // no memory for a window
    bool stop_ = false;
};

}  // namespace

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
    const unsigned jobs = JobsFor(settings.jobs);
    if (jobs > 1) {
        // The rows of the other formats are several times as long as the
        // lines they answer: their windows are smaller, for the same memory.
        const std::size_t shrink = settings.show.format == Format::Json ? 16 : settings.show.format == Format::Tsv ? 4 : 1;
        const std::size_t window = settings.block != 0 ? 8 * settings.block : kWindow / shrink;
        const std::size_t chunk = settings.block != 0 ? settings.block : kChunk / shrink;
        return SideBySide(common, settings.show, in, results, messages, window, chunk).Go(jobs - 1);
    }
    InOrder one(common, settings.show, results, messages, std::max<std::size_t>(settings.flushAt, 1));
    return one.Go([&](InOrder& answer, Outcome& o) {
        LineReader reader(in, settings.block != 0 ? settings.block : kBlock);
        std::string_view lines;
        for (LineReader::Got got; !answer.Failed() && (got = reader.Next(lines)) != LineReader::Got::End;) {
            if (got == LineReader::Got::Failed) {
                o.fault = Outcome::Fault::Read;
                return;
            }
            if (got == LineReader::Got::Idle)
                answer.Flush();  // the input waits for an answer, perhaps
            else
                answer.Answer(lines, 0, lines.size());
        }
    });
}

Outcome RunLines(Common& common, const std::vector<std::string>& lines, Output& results, Output& messages,
                 const Presentation& show)
{
    InOrder one(common, show, results, messages, std::size_t{1} << 20);
    return one.Go([&](InOrder& answer, Outcome&) {
        for (const std::string& line : lines)
            answer.Answer(line);
    });
}

}  // namespace zelk::batch
