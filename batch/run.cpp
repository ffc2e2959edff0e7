#include "batch/run.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/line_reader.h"
#include "batch/session.h"

namespace zelk::batch {
namespace {

// The bytes read at a time, and so the size of a window of lines (a window
// holds up to twice that, see LineReader).
constexpr std::size_t kWindow = std::size_t{1} << 20;
// With several jobs: the size of the chunks a window is cut into for the
// threads. A window smaller than two chunks is answered in order.
constexpr std::size_t kChunk = std::size_t{16} << 10;
// A window of this size or more that is a single line is answered taking
// the reader's buffer over, so that the line is held once.
constexpr std::size_t kLongLine = std::size_t{1} << 20;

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
    }
    std::string& Results() { return results_; }
    std::string& Messages() { return messages_; }
    // `bytes` follow what Results() holds now; unless they are few, they
    // are not copied, and must stay as they are until the next Flush.
    void Refer(std::string_view bytes)
    {
        if (bytes.size() < kReferAtLeast) {
            results_ += bytes;
            return;
        }
        referred_.push_back({results_.size(), bytes});
        referredBytes_ += bytes.size();
    }
    // Whether a buffer is full.
    bool Full() const { return results_.size() + referredBytes_ >= flushAt_ || messages_.size() >= flushAt_; }
    void Flush()
    {
        // Messages cannot be reported anywhere when their own output fails.
        if (!messages_.empty())
            (void)messagesOut_.Write(messages_);
        messages_.clear();
        // The results in order: the buffer cut where text is referred to.
        parts_.clear();
        std::size_t at = 0;
        for (const Referred& r : referred_) {
            parts_.push_back(std::string_view(results_).substr(at, r.after - at));
            parts_.push_back(r.bytes);
            at = r.after;
        }
        parts_.push_back(std::string_view(results_).substr(at));
        if (!failed_ && (results_.size() + referredBytes_ != 0) &&
            !resultsOut_.WriteParts(parts_.data(), parts_.size()))
            failed_ = true;
        referred_.clear();
        referredBytes_ = 0;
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

// The lines of `lines`: LFs, and one more for a last line without LF.
std::uint64_t CountLines(std::string_view lines)
{
    return static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n')) +
           (!lines.empty() && lines.back() != '\n' ? 1 : 0);
}

// A chunk of a window is evaluated beside the others in pieces, each cut
// short by a line that may reload the table ("xchg FILE").
//
// A line's result depends on the lines before it only through the running
// value it starts with and through the element table. So a piece begins
// with its head, the lines that read the running value, the command words
// among them and the reload line that ends the piece before: they are left
// for the answers in order, where that value is known and the reload is
// carried out in its turn. The lines after the head, up to the next reload
// line, are the piece's body: its first line does not read the running
// value, so from there on its values are the ones of a run from the start,
// as long as the table is the one in force when the window was read.
struct Piece {
    std::size_t headEnd;   // in the chunk's text: the head ends here
    std::size_t end;       // and the body here (before a reload line, or the end of the chunk)
    std::size_t resultsEnd;   // where the body's answers end
    std::size_t messagesEnd;  //   in Chunk::results and Chunk::messages
    std::uint64_t bodyLines;
    std::int64_t formulaMessages;  // of the body
    float last;                    // the running value after the body
    AffineForm lastForm;           // and its composition
};

struct Chunk {
    std::string_view text;        // whole lines, with their line ends
    std::uint64_t firstLine = 0;  // the lines of the input before it
    // Set by its evaluation:
    std::vector<Piece> pieces;    // they cover its text
    std::string results;
    std::string messages;
    bool noMemory = false;        // answered in order instead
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

// Threads that evaluate the chunks of a window beside the calling thread,
// each with its own copy of the element table.
class Pool {
public:
    // Up to `threads` more threads; one that cannot be started is left out.
    Pool(const Common& common, const Presentation& show, unsigned threads) : common_(common), show_(show)
    {
        for (unsigned i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool()
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Evaluates every chunk with the table of `common`, which does not
    // change meanwhile, and returns when all are done.
    void Map(std::vector<Chunk>& chunks)
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            chunks_ = &chunks;
            next_ = 0;
            ++round_;
        }
        wake_.notify_all();
        std::unique_lock<std::mutex> lock(m_);
        Take(mine_, lock);
        done_.wait(lock, [this] { return busy_ == 0; });
        chunks_ = nullptr;
    }

private:
    // A thread's own state to evaluate with, and the table it holds.
    struct Worker {
        Common local;
        bool copied = false;
    };

    // With m_ held: evaluates chunks until none is left to take.
    void Take(Worker& me, std::unique_lock<std::mutex>& lock)
    {
        ++busy_;
        while (chunks_ != nullptr && next_ < chunks_->size()) {
            Chunk& c = (*chunks_)[next_++];
            lock.unlock();
            try {
                // The same number of changes means the same cells.
                if (!me.copied || me.local.ElemCount != common_.ElemCount ||
                    me.local.ElemDat.Changes() != common_.ElemDat.Changes()) {
                    me.copied = false;
                    me.local = common_;
                    me.copied = true;
                }
                EvaluateChunk(c, me.local, show_);
            } catch (const std::bad_alloc&) {
                c.noMemory = true;
            }
            lock.lock();
        }
        if (--busy_ == 0)
            done_.notify_all();
    }

    void Serve()
    {
        Worker me;
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_)
                return;
            seen = round_;
            Take(me, lock);
        }
    }

    const Common& common_;
    const Presentation& show_;
    Worker mine_;  // the calling thread's
    std::vector<std::thread> threads_;
    std::mutex m_;  // guards what follows
    std::condition_variable wake_;  // a round began, or the pool stops
    std::condition_variable done_;  // no thread evaluates
    std::vector<Chunk>* chunks_ = nullptr;  // those of the round
    std::size_t next_ = 0;     // the next chunk to take
    std::size_t busy_ = 0;     // threads taking chunks
    std::uint64_t round_ = 0;  // windows handed out
    bool stop_ = false;
};

// The answers in input order, into the writer: lines answered one by one
// by one session, and the bodies evaluated beside, written in their turn.
class InOrder {
public:
    InOrder(Common& common, Writer& w, const Presentation& show) : common_(common), w_(w), s_(common, show)
    {
        s_.Target(w.Results(), w.Messages());
        s_.HoldResults();
    }

    template <typename Line>
    void Answer(Line&& line)
    {
        s_.Line(std::forward<Line>(line));
        ++done_;
        if (w_.Full())
            Flush();
    }
    void Answer(std::string_view lines, std::size_t from, std::size_t to)
    {
        ForEachLine(lines.substr(from, to - from), [this](std::string_view line) { Answer(line); });
    }
    void Flush()
    {
        s_.Settle();
        w_.Flush();
    }

    // The chunks of a window, evaluated with the table in force when it
    // was read: after a reload that changed the table, the rest of the
    // window is answered line by line. Flushes at the end, so that the
    // chunks' answers are no longer referred to.
    void Window(const std::vector<Chunk>& chunks)
    {
        const std::int16_t count = common_.ElemCount;
        const std::uint64_t changes = common_.ElemDat.Changes();
        const auto changed = [&] { return common_.ElemCount != count || common_.ElemDat.Changes() != changes; };
        for (const Chunk& c : chunks) {
            std::size_t at = 0;
            std::size_t resultsAt = 0;
            std::size_t messagesAt = 0;
            for (std::size_t i = 0; !c.noMemory && i < c.pieces.size(); ++i) {
                const Piece& p = c.pieces[i];
                Answer(c.text, at, p.headEnd);
                at = p.headEnd;
                if (changed())
                    break;
                s_.Settle();
                w_.Refer(std::string_view(c.results).substr(resultsAt, p.resultsEnd - resultsAt));
                w_.Messages().append(c.messages, messagesAt, p.messagesEnd - messagesAt);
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
            // What is not answered yet: all of a chunk that ran out of
            // memory, and what follows a change of the table.
            Answer(c.text, at, c.text.size());
        }
        Flush();
    }

    std::uint64_t Done() const { return done_; }
    std::int64_t FormulaMessages() const { return formulaMessages_ + s_.FormulaMessages(); }

private:
    Common& common_;
    Writer& w_;
    Session s_;
    std::uint64_t done_ = 0;  // lines answered
    std::int64_t formulaMessages_ = 0;  // those of the bodies
};

// Cuts `lines` into chunks of about `size` bytes at line ends; the first
// begins after `before` lines of the input.
void Cut(std::string_view lines, std::size_t size, std::uint64_t before, std::vector<Chunk>& chunks)
{
    std::size_t n = 0;
    for (std::size_t at = 0; at < lines.size(); ++n) {
        std::size_t end = lines.size();
        if (end - at > size) {
            const std::size_t lf = lines.find('\n', at + size - 1);
            if (lf != std::string_view::npos)
                end = lf + 1;
        }
        if (n == chunks.size())
            chunks.emplace_back();
        chunks[n].text = lines.substr(at, end - at);
        chunks[n].firstLine = before;
        chunks[n].noMemory = false;
        before += CountLines(chunks[n].text);
        at = end;
    }
    chunks.resize(n);
}

// Reads `in` a window at a time. With one job every line is answered in
// turn; with more, a window is cut into chunks that `jobs` threads (the
// calling one among them) evaluate side by side, and then answered in order.
Outcome RunWindows(Common& common, Input& in, Writer& w, const Presentation& show, std::size_t window,
                   std::size_t chunk, unsigned jobs)
{
    Outcome o;
    InOrder order(common, w, show);
    std::unique_ptr<Pool> pool;
    std::vector<Chunk> chunks;
    try {
        LineReader reader(in, window);
        while (!w.Failed()) {
            std::string_view lines;
            const LineReader::Got got = reader.Next(lines);
            if (got == LineReader::Got::Idle) {
                order.Flush();  // the input waits for an answer, perhaps
                continue;
            }
            if (got != LineReader::Got::Lines) {
                if (got == LineReader::Got::Failed)
                    o.fault = Outcome::Fault::Read;
                break;
            }
            std::string line;
            if (SingleLong(lines) && reader.TakeLine(line)) {
                order.Answer(std::move(line));
            } else if (jobs <= 1 || lines.size() < 2 * chunk) {
                order.Answer(lines, 0, lines.size());
            } else {
                if (pool == nullptr)
                    pool = std::make_unique<Pool>(common, show, jobs - 1);
                Cut(lines, chunk, order.Done(), chunks);
                pool->Map(chunks);
                order.Window(chunks);
            }
        }
    } catch (const std::bad_alloc&) {
        o.fault = Outcome::Fault::Memory;
        o.line = order.Done() + 1;
    }
    pool.reset();
    o.lines = order.Done();
    o.formulaMessages = order.FormulaMessages() > 0;
    order.Flush();
    if (w.Failed() && o.fault == Outcome::Fault::None)
        o.fault = Outcome::Fault::Write;
    return o;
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
    // The rows of the other formats are several times as long as the lines
    // they answer: their windows are smaller, for the same memory.
    const std::size_t shrink = settings.show.format == Format::Json ? 16 : settings.show.format == Format::Tsv ? 4 : 1;
    const std::size_t window = settings.block != 0 ? 8 * settings.block : kWindow / shrink;
    const std::size_t chunk = settings.block != 0 ? settings.block : kChunk / shrink;
    return RunWindows(common, in, w, settings.show, window, chunk, JobsFor(settings.jobs));
}

Outcome RunLines(Common& common, const std::vector<std::string>& lines, Output& results, Output& messages,
                 const Presentation& show)
{
    Writer w(results, messages, std::size_t{1} << 20);
    Outcome o;
    InOrder order(common, w, show);
    try {
        for (const std::string& line : lines)
            order.Answer(std::string_view(line));
    } catch (const std::bad_alloc&) {
        o.fault = Outcome::Fault::Memory;
        o.line = order.Done() + 1;
    }
    o.lines = order.Done();
    o.formulaMessages = order.FormulaMessages() > 0;
    order.Flush();
    if (w.Failed() && o.fault == Outcome::Fault::None)
        o.fault = Outcome::Fault::Write;
    return o;
}

}  // namespace zelk::batch
