// The console's safeguards, driven with real key and mouse events: the
// folder lock and its question, the read-only window, the recovery copy and
// its offer at start, the question when the save at closing fails, and the
// word at start about a useless element data file. Widgets are found by
// their object names, as a user finds them by their captions.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QLockFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/shared.h"
#include "console/large_text.h"
#include "console/recovery_file.h"
#include "console/save_failed_question.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "desktop/folder_lock.h"
#include "desktop/quit_signals.h"
#include "runtime/files.h"
#include "tests/support/env_guard.h"
#include "tests/support/recording_platform.h"
#include "tests/support/unprivileged.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;

// The word "<missing>" stands for a file that cannot be read, so one comparison can check both
// contents and absence: tables below expect "old\r\n" in one case and "<missing>" in another.
std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<missing>"); }
bool Exists(const std::string& name) { return std::filesystem::exists(name); }

// Searches the whole application, not the children of window_, because some questions are asked
// without any window, as in the FolderLock tests. A message box with a parent is still a top-level
// widget, so it is found too. Gives the first visible match, or nullptr.
QMessageBox* VisibleBox(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible() && box->objectName() == name)
            return box;
    }
    return nullptr;
}

// Answers the modal boxes named `boxName` that will be shown (each running
// its own event loop) after this is made: each time one shows, `act` runs
// with it. `times` tells how many came; `text` is the last one's text.
class Answer {
public:
    // Must be made before the call that opens the box: that call returns only after the box is
    // answered, and meanwhile the box's own event loop keeps this timer running. Polling ends with
    // the object, so its scope decides which questions it answers.
    Answer(const QString& boxName, std::function<void(QMessageBox&)> act) : act_(std::move(act))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, boxName] {
            QMessageBox* box = VisibleBox(boxName);
            // shown_ makes this act once for each showing, not once every 10 ms. The text is
            // copied and the count raised before act_ runs, because act_ may close the box, and
            // some callers read times() inside it to tell the first question from the second.
            if (box != nullptr && !shown_) {
                text_ = box->text();
                ++times_;
                act_(*box);
            }
            // Looked at again after act_: a click that closed the box gives false at once, so a
            // question asked again before the next tick is counted as a new one. A box that act_
            // left open gives true and is not answered twice.
            shown_ = box != nullptr && box->isVisible();
        });
        timer_.start();
    }
    bool seen() const { return times_ > 0; }
    int times() const { return times_; }
    const QString& text() const { return text_; }

private:
    QTimer timer_;
    std::function<void(QMessageBox&)> act_;
    bool shown_ = false;
    int times_ = 0;
    QString text_;
};

// Finds the button by its object name, not its caption. Only the pointer is captured, so the name
// must outlive the function returned; the callers pass string literals. If the button is not
// there, the assertion fails the test and leaves this function without a click.
std::function<void(QMessageBox&)> Click(const char* button)
{
    return [button](QMessageBox& box) {
        auto* b = box.findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    };
}

// The session manager as the window sees it: leave to ask given or not,
// and what the window did with it.
struct RecordingSession : SessionEnd {
    explicit RecordingSession(bool interaction) : interaction(interaction) {}
    bool AllowsInteraction() override
    {
        ++asked;
        return interaction;
    }
    void Release() override { ++released; }
    void Cancel() override { ++cancelled; }
    bool interaction;
    // asked counts requests for leave, granted or refused. released counts how often the leave was
    // given back, once for each question: two Retries make 2. cancelled counts how often the
    // window called off the end of the session.
    int asked = 0;
    int released = 0;
    int cancelled = 0;
};

// The key goes to the box itself, not to a button, so what Enter or Escape does is decided by the
// box's own default and escape buttons. That is what the tests of the defaults rely on.
std::function<void(QMessageBox&)> Key(Qt::Key key)
{
    return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}

// Space on the named button of the box, which has the focus then.
std::function<void(QMessageBox&)> SpaceOn(const char* button)
{
    // Works a button from the keyboard where Click uses the mouse, for a button that is not the
    // box's default and so is not reached by Enter.
    return [button](QMessageBox& box) {
        auto* b = box.findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    };
}

// Answers the file dialog of "Save to another file…" each time it shows:
// types `file` into its name field and presses Enter, or, with an empty
// name, presses Escape. `times` tells how many came.
class FileDialogAnswer {
public:
    // Two timers share the work. timer_ looks for the dialog and for its question about replacing
    // a file; press_ only sends the Enter. Enter can open that question, whose event loop then
    // runs inside press_'s handler, while timer_'s handler has already returned and can go on
    // polling to answer it.
    explicit FileDialogAnswer(std::string file) : file_(std::move(file))
    {
        press_.setSingleShot(true);
        QObject::connect(&press_, &QTimer::timeout, [this] {
            // The dialog may be gone between the start of press_ and its firing. A QPointer
            // becomes null when its object is deleted, so no key is sent to a dead field.
            if (!edit_.isNull())
                QTest::keyClick(edit_.data(), Qt::Key_Return);
        });
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The dialog's question whether to replace a file that
                // exists: yes.
                auto* replace = qobject_cast<QMessageBox*>(w);
                // The question about replacing is told from other message boxes by its parent, a
                // QFileDialog, and by its Yes button. The early return leaves shown_ as it was:
                // the file dialog is still open underneath, and resetting shown_ would have its
                // name typed a second time.
                if (replace != nullptr && replace->isVisible() && qobject_cast<QFileDialog*>(replace->parentWidget()) &&
                    replace->button(QMessageBox::Yes) != nullptr) {
                    ++replaced_;
                    QTest::mouseClick(replace->button(QMessageBox::Yes), Qt::LeftButton);
                    return;
                }
                auto* d = qobject_cast<QFileDialog*>(w);
                // The search goes on after the dialog is found, since its question about replacing
                // may come later in the list and has to be answered first.
                if (d != nullptr && d->isVisible() && d->objectName() == QStringLiteral("SaveElsewhereDialog"))
                    dialog = d;
            }
            if (dialog != nullptr && !shown_) {
                ++times_;
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // A dialog without the expected name field is dismissed as if no name had been
                // given, so the caller sees a cancelled dialog instead of waiting for one that
                // stays open.
                if (file_.empty() || name == nullptr) {
                    QTest::keyClick(name != nullptr ? static_cast<QWidget*>(name) : dialog, Qt::Key_Escape);
                } else {
                    // Set at once: typed, its completer's popup could take
                    // the Enter.
                    name->setText(QString::fromStdString(file_));
                    // Pressed from a timer of its own: the dialog may ask
                    // whether to replace the file, which this one answers.
                    edit_ = name;
                    press_.start(0);
                }
            }
            // Set from the dialog found in this tick, even if Escape has just closed it. A further
            // dialog is therefore counted only after a tick in which none was visible.
            shown_ = dialog != nullptr;
        });
        timer_.start();
    }
    int times() const { return times_; }
    int replaced() const { return replaced_; }

private:
    QTimer timer_;
    QTimer press_;
    QPointer<QLineEdit> edit_;
    std::string file_;
    int replaced_ = 0;
    bool shown_ = false;
    int times_ = 0;
};

// Another process that holds the folder's lock (as a first window does)
// until End(), which kills it: its lock is then a dead process's.
class LockHolder {
public:
    // Forks a child that takes the lock and then blocks. The pipe "ready" brings back one byte,
    // 'y' or 'n', and the parent waits for it, so Held() is settled when the constructor returns.
    // The pipe "hold" is never written to: it only keeps the child waiting. If a pipe cannot be
    // made, Held() stays false and End() has nothing to do.
    LockHolder()
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            // The name is relative, so the lock is taken in the current folder: make the
            // LockHolder only after the test's folder has become the current one, as the fixture's
            // dir_ does.
            QLockFile lock(QString::fromLatin1(kLockFileName));
            // With 0, the age of a lock file alone never makes it stale; a lock then falls free
            // only because its process has died.
            lock.setStaleLockTime(0);
            const char locked = lock.tryLock(0) ? 'y' : 'n';
            (void)!::write(ready[1], &locked, 1);
            char byte = 0;
            (void)!::read(hold[0], &byte, 1);  // until killed
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        // Kept open for the child's life. Closing it would end the child's read, and the child
        // would exit by itself before End() kills it.
        hold_ = hold[1];
        char locked = 'n';
        // If the fork failed, closing ready[1] above left no writer, so the read gives 0 bytes and
        // held_ is false. The same happens if the child dies before it reports.
        held_ = ::read(ready[0], &locked, 1) == 1 && locked == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { End(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Held() const { return held_; }
    void End()
    {
        // Waiting for the killed child matters as much as the kill: until it is reaped its process
        // number still exists, and the lock could be taken for a living process's. SIGKILL leaves
        // the child no chance to unlock, so the lock file stays behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            ::close(hold_);
        }
        // Makes a second call do nothing. Tests call End() in the middle of a case and again at
        // its end, and the destructor calls it once more.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool held_ = false;
};

// Uses lstat, so a link is judged as itself and not by its target. Gives only the permission bits,
// and 0 when there is nothing of that name, so a check for 0600 also proves that the file exists.
mode_t ModeOf(const std::string& name)
{
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Safeguarded : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clipboard belongs to the application, not to the window, and would carry one test's
        // text into the next.
        QApplication::clipboard()->clear();
        // Emergency copies go to a state folder of the test's own.
        env_.Set("XDG_STATE_HOME", state_.path());
    }
    void TearDown() override
    {
        // The boxes go first, because they can be children of the window that the next line
        // destroys.
        test::CloseMessageBoxes();
        window_.reset();
    }

    // Stands for one start of the program: common_ is made new each time, and the window finds
    // whatever files the test has left in the folder. Reset window_ before calling it again, since
    // make_unique builds the new window before the old one is deleted. The delay is how long the
    // console must be quiet before its recovery copy is written.
    void Open(Safeguards safeguards = {.readOnly = false, .recoveryDelay = 300ms})
    {
        Desktop desktop;
        desktop.launcher = &launcher_;
        desktop.help = &help_;
        common_ = Common();
        window_ = std::make_unique<Zelk>(common_, desktop, safeguards);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Activation and focus both arrive through the event loop, so each is waited for. Tests whose
    // window starts with a box call this only once that box is gone.
    void Focus()
    {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Console()->hasFocus(); }));
    }

    // A window whose saves fail (a folder takes the save file's name), closed
    // by `quitSignals`, with `line` entered in its console.
    void OpenFailingToSave(QuitSignals& quitSignals, const QString& line)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // look at HasFatalFailure() before they go on.
        ASSERT_TRUE(quitSignals.Installed());
        std::filesystem::create_directory("Zelk.$$$");
        // With a delay of an hour the timer cannot write a recovery copy during the test, so a
        // copy that is found was made by the failed save.
        Open({.readOnly = false, .recoveryDelay = 1h});
        // The connection ends with the window. A test that opens another window has to connect it
        // again.
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, window_.get(), &Zelk::CloseOnSignal);
        Focus();
        Line(line);
    }

    TextArea* Console() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel* Messages() const { return window_->findChild<QLabel*>(QStringLiteral("Messages")); }
    QMessageBox* ShownBox() const
    {
        // Looks among this window's own boxes, whatever their names. VisibleBox is for a box that
        // must be found by name or that has no window.
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }
    void Type(const QString& text) { QTest::keyClicks(Console(), text); }
    void Line(const QString& text)
    {
        Type(text);
        QTest::keyClick(Console(), Qt::Key_Return);
    }
    // Closes the window as the user does; gives whether it closed.
    bool CloseWindow()
    {
        // close() can ask questions and wait for them, so any Answer must exist before this call.
        // A refused close leaves the window visible. A closed window still exists until window_ is
        // reset, which is why ExitStatus() can be read afterwards.
        window_->close();
        return !window_->isVisible();
    }

    // The state folder's emergency copies, by name.
    std::vector<std::string> EmergencyCopies() const
    {
        // The form with an error code does not throw, so a state folder in which nothing has been
        // made yet simply gives an empty list.
        std::error_code ec;
        if (!std::filesystem::is_directory(state_ / "zelk", ec))
            return {};
        return test::Listing(state_ / "zelk");
    }

    test::TempDir state_;
    test::EnvGuard env_;
    test::WindowFolder dir_;  // current for the test's life
    Common common_;
    test::RecordingLauncher launcher_;
    test::RecordingHelpViewer help_;
    // Declared last and so destroyed first: the window was given common_, launcher_ and help_, and
    // its files lie in dir_.
    std::unique_ptr<Zelk> window_;
};

TEST(FolderLock, one_holder_at_a_time_and_a_dead_holders_lock_is_taken_over)
{
    test::TempDir dir;
    const QString name = QString::fromStdString(dir / kLockFileName);
    {
        FolderLock first(name);
        ASSERT_EQ(first.Take(), FolderLock::State::Held);
        // A second lock object in the same process is refused as well, so no other process is
        // needed here. The holder it names is this very process.
        FolderLock second(name);
        EXPECT_EQ(second.Take(), FolderLock::State::Taken);
        EXPECT_EQ(second.Holder(), QStringLiteral("process %1 on %2").arg(::getpid()).arg(QSysInfo::machineHostName()));
    }
    // Released with its holder.
    EXPECT_FALSE(Exists(dir / kLockFileName));

    // A holder that was killed leaves its lock file; the next one takes it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, which runs no destructors. The QLockFile therefore never removes
    // its file, and what stays behind names a process that no longer exists.
    if (child == 0) {
        QLockFile lock(name);
        lock.setStaleLockTime(0);
        ::_exit(lock.tryLock(0) ? 0 : 1);  // never unlocked
    }
    int status = 0;
    // The child must be reaped before the next Take(): only then is its process number free and
    // the lock plainly a dead holder's.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(Exists(dir / kLockFileName));
    FolderLock next(name);
    EXPECT_EQ(next.Take(), FolderLock::State::Held);

    // A folder where no lock file can be made.
    FolderLock nowhere(QString::fromStdString(dir / "no-such-folder/lock"));
    // Unavailable is kept apart from Taken: nobody holds this lock, but its file cannot be created
    // because the folder around it does not exist.
    EXPECT_EQ(nowhere.Take(), FolderLock::State::Unavailable);
    EXPECT_TRUE(nowhere.Problem().contains(QStringLiteral("no-such-folder/lock")));
}

TEST(FolderLock, the_question_opens_read_only_or_quits)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
        TakenFolderChoice expected;
    };
    const Case cases[] = {
        {"read-only button", Click("OpenReadOnly"), TakenFolderChoice::OpenReadOnly},
        {"Enter takes the default", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
         TakenFolderChoice::OpenReadOnly},
        {"quit button", Click("Quit"), TakenFolderChoice::Quit},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, TakenFolderChoice::Quit},
    };
    for (const Case& c : cases) {
        // A new one for each case, made before the call that waits for the answer, so that seen()
        // and text() speak of this case alone.
        Answer answer(QStringLiteral("FolderInUseQuestion"), c.act);
        EXPECT_EQ(AskAboutTakenFolder(QStringLiteral("/home/u/work"), QStringLiteral("process 42 on box")), c.expected)
            << c.name;
        EXPECT_TRUE(answer.seen()) << c.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("/home/u/work"))) << c.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("process 42 on box"))) << c.name;
        // It says what a read-only window does at closing.
        EXPECT_TRUE(answer.text().contains(QStringLiteral("asks whether to save it to another file"))) << c.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("recovery copy of its own"))) << c.name;
    }
}

TEST_F(Safeguarded, a_read_only_window_never_writes_the_save_file_nor_a_recovery_copy)
{
    dir_.Write("Zelk.$$$", "first window\r\n");
    // The short delay is the point: if a read-only window wrote recovery copies, one would appear
    // well within the wait of 200 ms further down.
    Open({.readOnly = true, .recoveryDelay = 20ms});
    Focus();
    EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral("(read-only)")));
    Line(QStringLiteral("H2O"));

    // CLR: not cleared, not saved, and said why.
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
    // The result is 2 x 1.008 + 15.999 = 18.015. The text ends with the line break after the
    // result, so the console's last line is empty.
    EXPECT_EQ(Console()->Text(), "H2O\r\n=  18.015\r\n");
    QMessageBox* box = ShownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("read-only")));
    box->close();
    // The command word must be refused like the button: the first window's save file keeps its
    // text.
    Line(QStringLiteral("clr"));
    EXPECT_EQ(Slurp("Zelk.$$$"), "first window\r\n");

    // Resume reads the save file as usual.
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    EXPECT_EQ(Console()->Text(), "first window\r\n");

    QTest::qWait(200);  // ten times the recovery delay
    EXPECT_FALSE(Exists(kRecoveryFileName));
    // No Answer is set up, so a question here would block the test. After Resume the console holds
    // just the save file's text, and the close goes through unasked.
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(window_->ExitStatus(), 0);
    EXPECT_EQ(Slurp("Zelk.$$$"), "first window\r\n");
    // Lists the whole folder, so a copy, backup or lock file under any name would show. MW.DAT was
    // put there by the fixture.
    EXPECT_EQ(test::Listing("."), (std::vector<std::string>{"MW.DAT", "Zelk.$$$"}));
}

TEST_F(Safeguarded, the_recovery_copy_follows_the_console_once_it_has_been_quiet_for_the_delay)
{
    Open({.readOnly = false, .recoveryDelay = 400ms});
    Focus();
    Type(QStringLiteral("H2"));
    Type(QStringLiteral("O"));
    EXPECT_FALSE(Exists(kRecoveryFileName));  // not while typing goes on
    ASSERT_TRUE(QTest::qWaitFor([] { return Exists(kRecoveryFileName); }, 5000));
    // The recovery copy is the console's text as it stands, with no line end added after an
    // unfinished line. The save at closing does add one.
    EXPECT_EQ(Slurp(kRecoveryFileName), "H2O");

    QTest::keyClick(Console(), Qt::Key_Return);
    // Waits for the new contents, not for the file, because the copy with "H2O" is still there
    // until it is replaced.
    ASSERT_TRUE(QTest::qWaitFor([] { return Slurp(kRecoveryFileName) == "H2O\r\n=  18.015\r\n"; }, 5000));

    // A paste counts as one change.
    QApplication::clipboard()->setText(QStringLiteral("NaCl\nKCl"));
    QTest::keyClick(Console(), Qt::Key_V, Qt::ControlModifier);
    // The clipboard's "\n" arrives as "\r\n", the line end the console uses throughout.
    ASSERT_TRUE(QTest::qWaitFor([] { return Slurp(kRecoveryFileName) == "H2O\r\n=  18.015\r\nNaCl\r\nKCl"; }, 5000));
    EXPECT_FALSE(Exists("Zelk.$$$"));  // the save file is never written by it

    // A normal save at closing removes it.
    EXPECT_TRUE(CloseWindow());
    // The console's text plus one "\r\n": the last line "KCl" was never ended with Enter, and the
    // save ends it.
    EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\nNaCl\r\nKCl\r\n");
    EXPECT_FALSE(Exists(kRecoveryFileName));
    EXPECT_EQ(window_->ExitStatus(), 0);
}

TEST_F(Safeguarded, a_recovery_copy_newer_than_the_save_file_is_offered_at_start)
{
    using Clock = std::filesystem::file_time_type::clock;
    struct Case {
        const char* name;
        bool saveFile;             // a save file older than the copy
        const char* button;        // the answer
        std::string console;       // the console after it
        bool copyStays;            // until the end of the run
    };
    // The copy ends in the middle of a line, "H2", and must come back just so. With Restore the
    // copy stays until the console has been saved, since it is still the only file with that text;
    // Discard deletes it at once.
    const Case cases[] = {
        {"no save file, restored", false, "Restore", "CuSO4\r\n=  159.602\r\nH2", true},
        {"older save file, restored", true, "Restore", "CuSO4\r\n=  159.602\r\nH2", true},
        {"discarded", true, "Discard", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.Write(kRecoveryFileName, "CuSO4\r\n=  159.602\r\nH2");
        std::filesystem::remove("Zelk.$$$");
        if (c.saveFile) {
            dir_.Write("Zelk.$$$", "old\r\n");
            // Set back a whole hour, so that the order of the two files does not hang on how
            // finely the file system keeps its times.
            std::filesystem::last_write_time("Zelk.$$$", Clock::now() - 1h);
        }
        Open({.readOnly = false, .recoveryDelay = 50ms});
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
        QMessageBox* box = ShownBox();
        EXPECT_EQ(box->objectName(), QStringLiteral("RecoveryQuestion"));
        EXPECT_TRUE(box->text().contains(QString::fromLatin1(kRecoveryFileName)));
        // Until the user decides, nothing writes over the copy.
        QTest::qWait(200);
        EXPECT_EQ(Slurp(kRecoveryFileName), "CuSO4\r\n=  159.602\r\nH2");
        QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        EXPECT_EQ(Console()->Text(), c.console);
        EXPECT_EQ(Exists(kRecoveryFileName), c.copyStays);
        // Answering the question does not touch the save file, which changes only with the close
        // below.
        EXPECT_EQ(Slurp("Zelk.$$$"), c.saveFile ? "old\r\n" : "<missing>");
        EXPECT_TRUE(CloseWindow());
        // After Discard the console is empty, so the save file becomes a single "\r\n" in place of
        // "old\r\n".
        EXPECT_EQ(Slurp("Zelk.$$$"), c.console + "\r\n");
        EXPECT_FALSE(Exists(kRecoveryFileName));
        window_.reset();
    }
}

TEST_F(Safeguarded, a_recovery_copy_that_is_not_newer_or_empty_is_not_offered_and_an_open_question_keeps_it)
{
    using Clock = std::filesystem::file_time_type::clock;
    // Older than the save file: the last run ended with its save.
    dir_.Write(kRecoveryFileName, "stale");
    std::filesystem::last_write_time(kRecoveryFileName, Clock::now() - 1h);
    dir_.Write("Zelk.$$$", "saved\r\n");
    Open();
    // A question at start comes through the event loop, so it needs time to appear; a check
    // straight after Open() would prove little.
    QTest::qWait(100);
    EXPECT_EQ(ShownBox(), nullptr);
    window_.reset();

    // Empty: nothing to restore; it goes without a word.
    std::filesystem::remove("Zelk.$$$");
    dir_.Write(kRecoveryFileName, "");
    Open();
    QTest::qWait(100);
    EXPECT_EQ(ShownBox(), nullptr);
    EXPECT_FALSE(Exists(kRecoveryFileName));
    window_.reset();

    // Closing while the question is open leaves the save file and the copy
    // as they are, so the next start offers it again.
    dir_.Write("Zelk.$$$", "saved\r\n");
    std::filesystem::last_write_time("Zelk.$$$", Clock::now() - 1h);
    dir_.Write(kRecoveryFileName, "H2O");
    // The second start is what shows that closing over the open question changed nothing: the same
    // copy is offered again.
    for (int start = 0; start < 2; ++start) {
        Open();
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; })) << "start " << start;
        EXPECT_EQ(ShownBox()->objectName(), QStringLiteral("RecoveryQuestion"));
        EXPECT_TRUE(CloseWindow());
        EXPECT_EQ(Slurp(kRecoveryFileName), "H2O");
        EXPECT_EQ(Slurp("Zelk.$$$"), "saved\r\n");
        window_.reset();
    }
}

TEST_F(Safeguarded, a_save_that_fails_at_closing_asks_to_retry_quit_or_cancel)
{
    std::filesystem::create_directory("Zelk.$$$");  // the save cannot replace a folder
    Open();
    Focus();
    Line(QStringLiteral("H2O"));

    {
        Answer cancel(QStringLiteral("SaveFailedQuestion"), Click("Cancel"));
        EXPECT_FALSE(CloseWindow());
        EXPECT_TRUE(cancel.seen());
        EXPECT_TRUE(cancel.text().contains(QStringLiteral("\"Zelk.$$$\"")));
    }
    EXPECT_EQ(Console()->Text(), "H2O\r\n=  18.015\r\n");
    Line(QStringLiteral("NaCl"));  // the window goes on

    {
        // Retry, twice: the first fails again and asks again, the second
        // finds the folder gone.
        int answered = 0;
        // The first Retry meets the folder again and leads to a second question. This removes the
        // folder before pressing Retry the second time, so that save succeeds and times() ends at
        // 2.
        Answer retry(QStringLiteral("SaveFailedQuestion"), [&answered](QMessageBox& box) {
            if (++answered == 2)
                std::filesystem::remove("Zelk.$$$");
            Click("Retry")(box);
        });
        EXPECT_TRUE(CloseWindow());
        EXPECT_EQ(retry.times(), 2);
    }
    // The second line typed after Cancel is in it too. The final empty line comes from the save,
    // which adds "\r\n" to a console already ending in one.
    EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\nNaCl\r\n=  58.44\r\n\r\n");
    EXPECT_EQ(window_->ExitStatus(), 0);
    EXPECT_FALSE(Exists(kRecoveryFileName));
}

TEST_F(Safeguarded, quitting_without_saving_keeps_the_console_in_the_recovery_copy_and_ends_with_status_1)
{
    std::filesystem::create_directory("Zelk.$$$");
    Open({.readOnly = false, .recoveryDelay = 1h});  // only the copy made at the end
    Focus();
    Line(QStringLiteral("H2O"));
    Answer quit(QStringLiteral("SaveFailedQuestion"), Click("QuitWithoutSaving"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CloseWindow());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quit.seen());
    EXPECT_EQ(window_->ExitStatus(), 1);
    // Text that went into no save file must be in the recovery copy before the window goes, and
    // the exit status 1 tells whoever started the program that the save failed.
    EXPECT_EQ(Slurp(kRecoveryFileName), "H2O\r\n=  18.015\r\n");
    EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
    EXPECT_NE(said.find(kRecoveryFileName), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::is_directory("Zelk.$$$"));
}

TEST_F(Safeguarded, a_quit_signal_with_a_failing_save_asks_nothing_keeps_the_copy_and_ends_with_status_1)
{
    QuitSignals quitSignals;
    OpenFailingToSave(quitSignals, QStringLiteral("H2O"));
    if (HasFatalFailure())
        return;

    testing::internal::CaptureStderr();
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The signal is not acted on inside raise(): the close comes later through the event loop,
    // which this wait keeps running.
    const bool closed = QTest::qWaitFor([this] { return !window_->isVisible(); });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_EQ(window_->ExitStatus(), 1);
    EXPECT_EQ(Slurp(kRecoveryFileName), "H2O\r\n=  18.015\r\n");
    EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
    window_.reset();

    // A signal while the user is being asked ends the question the same way.
    std::filesystem::remove(kRecoveryFileName);
    // The copy of the first half was removed before this, so that this start offers nothing and a
    // copy found at the end can only be the new one.
    Open({.readOnly = false, .recoveryDelay = 1h});
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, window_.get(), &Zelk::CloseOnSignal);
    Focus();
    Line(QStringLiteral("NaCl"));
    // No button is pressed here. The question ends only because of the signal, and CloseWindow()
    // below would not return otherwise.
    Answer signalled(QStringLiteral("SaveFailedQuestion"), [](QMessageBox&) { ::raise(SIGHUP); });
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CloseWindow());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_TRUE(signalled.seen());
    EXPECT_EQ(window_->ExitStatus(), 1);
    EXPECT_EQ(Slurp(kRecoveryFileName), "NaCl\r\n=  58.44\r\n");
}

TEST_F(Safeguarded, an_element_data_file_of_no_use_is_said_once_at_start)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* said;
    };
    // The order counts, since each case starts from what the last one left: first the file goes,
    // then a folder takes its name, and then that folder must go (hence remove_all) before an
    // empty file can be written.
    const Case cases[] = {
        {"missing", [] { std::filesystem::remove("MW.DAT"); }, "there is no element data file \"MW.DAT\""},
        {"a folder", [] { std::filesystem::remove("MW.DAT"); std::filesystem::create_directory("MW.DAT"); },
         "there is no element data file \"MW.DAT\""},
        {"empty", [this] { std::filesystem::remove_all("MW.DAT"); dir_.Write("MW.DAT", ""); },
         "\"MW.DAT\" holds no element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // The message is written while the window is being opened, so the capture has to begin
        // before Open().
        testing::internal::CaptureStderr();
        Open();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Messages()->isVisible(); }));
        const QString shown = Messages()->text();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.said))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromStdString(dir_.path()))) << shown.toStdString();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(dir_.path()), std::string::npos) << said;
        EXPECT_EQ(common_.ElemCount, 0);

        // The next key hides it; the table behaves as before.
        Focus();
        Type(QStringLiteral("H2O"));
        EXPECT_FALSE(Messages()->isVisible());
        QTest::keyClick(Console(), Qt::Key_Return);
        // With no element in the table even H is unknown, so the line gives 0 and the usual
        // message for an unknown element.
        EXPECT_EQ(Console()->Text(), "H2O\r\n=  0\r\n");
        EXPECT_EQ(Messages()->text(), QStringLiteral("Formula ERR  (Unknown element)"));
        window_.reset();
    }

    // A good file: no word.
    std::filesystem::remove_all("MW.DAT");
    // The cases above left an empty file in its place, so the shipped one is copied in again.
    std::filesystem::copy_file(test::ShippedFile("MW.DAT"), "MW.DAT");
    testing::internal::CaptureStderr();
    Open();
    // Gives a late message time to appear while standard error is still being captured.
    QTest::qWait(50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Messages()->isVisible());
}

TEST_F(Safeguarded, resume_of_a_save_file_that_is_not_utf8_says_once_that_it_was_converted)
{
    dir_.Write("Zelk.$$$", "\x90\x85\r\n");  // 水 in CP932
    Open();
    Focus();
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    // The byte 0x90 cannot begin a character in UTF-8, so the file cannot be read as UTF-8. The
    // two bytes of the one character become three in the console.
    EXPECT_EQ(Console()->Text(), "\xE6\xB0\xB4\r\n");
    QMessageBox* box = ShownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("CP932")));
    EXPECT_TRUE(box->text().contains(QStringLiteral("Zelk.$$$.bak")));
    box->close();
    // The same window resumes the same name again; the notice must not come back for it.
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    EXPECT_EQ(ShownBox(), nullptr);  // once

    // UTF-8 save files are read without a word.
    window_.reset();
    dir_.Write("Zelk.$$$", "\xE6\xB0\xB4\r\n");
    Open();
    Focus();
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    EXPECT_EQ(Console()->Text(), "\xE6\xB0\xB4\r\n");
    EXPECT_EQ(ShownBox(), nullptr);
}

TEST_F(Safeguarded, a_session_end_whose_save_fails_asks_when_let_and_cancel_keeps_the_session)
{
    std::filesystem::create_directory("Zelk.$$$");  // the save cannot replace a folder
    Open({.readOnly = false, .recoveryDelay = 1h});  // only the copies made for the end
    Focus();
    Line(QStringLiteral("H2O"));
    const std::string console = "H2O\r\n=  18.015\r\n";

    {
        SCOPED_TRACE("Escape: Cancel");
        // Leave to ask is granted, so a failing save may show its question, here answered with
        // Escape.
        RecordingSession session(true);
        Answer cancel(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        window_->CommitData(session);
        EXPECT_EQ(cancel.times(), 1);
        EXPECT_TRUE(cancel.text().contains(QStringLiteral("\"Zelk.$$$\"")));
        EXPECT_EQ(session.asked, 1);
        // The leave is given back after the question even when the answer is to cancel the
        // session's end; both counts are 1.
        EXPECT_EQ(session.released, 1);
        EXPECT_EQ(session.cancelled, 1);
        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(window_->ExitStatus(), 0);
        // Written before the question, which says so.
        EXPECT_EQ(Slurp(kRecoveryFileName), console);
        EXPECT_TRUE(cancel.text().contains(QStringLiteral("kept in the recovery copy")));
    }
    {
        SCOPED_TRACE("Enter: Retry, twice; the second finds the folder gone");
        RecordingSession session(true);
        Answer retry(QStringLiteral("SaveFailedQuestion"), [&retry](QMessageBox& box) {
            // times() already counts the box being answered, because Answer raises it before this
            // runs. At 2 the folder goes, and the Retry pressed next can succeed.
            if (retry.times() == 2)
                std::filesystem::remove("Zelk.$$$");
            QTest::keyClick(&box, Qt::Key_Return);
        });
        window_->CommitData(session);
        EXPECT_EQ(retry.times(), 2);
        // Each of the two questions had its own leave, and each leave was given back.
        EXPECT_EQ(session.released, 2);
        EXPECT_EQ(session.cancelled, 0);
        EXPECT_EQ(Slurp("Zelk.$$$"), console + "\r\n");
        // Saving for the session's end does not close the window: the session may still be called
        // off by another program.
        EXPECT_TRUE(window_->isVisible());
    }
    // The Retry above left a real save file. It gives way to a folder again, so that the following
    // saves fail.
    std::filesystem::remove("Zelk.$$$");
    std::filesystem::create_directory("Zelk.$$$");
    {
        SCOPED_TRACE("Quit without saving");
        RecordingSession session(true);
        Answer quit(QStringLiteral("SaveFailedQuestion"), SpaceOn("QuitWithoutSaving"));
        testing::internal::CaptureStderr();
        window_->CommitData(session);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(quit.times(), 1);
        EXPECT_EQ(session.released, 1);
        EXPECT_EQ(session.cancelled, 0);
        // The status is already 1 while the window is still open, because the session manager may
        // end the program without a close.
        EXPECT_EQ(window_->ExitStatus(), 1);
        EXPECT_EQ(Slurp(kRecoveryFileName), console);
        EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
        EXPECT_TRUE(window_->isVisible());  // the session manager ends the program
    }
    {
        SCOPED_TRACE("a change since: the close asks again");
        // Leave to lose the text was given for the console as it was. One more character makes it
        // a different text, so the close has to ask again.
        Type(QStringLiteral("N"));
        Answer cancel(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        EXPECT_FALSE(CloseWindow());
        EXPECT_EQ(cancel.times(), 1);
    }
    {
        SCOPED_TRACE("Quit without saving, then the close asks nothing");
        RecordingSession session(true);
        Answer quit(QStringLiteral("SaveFailedQuestion"), SpaceOn("QuitWithoutSaving"));
        testing::internal::CaptureStderr();
        window_->CommitData(session);
        EXPECT_EQ(quit.times(), 1);
        // Nothing has changed since the answer, so the same close that asked in the block above
        // now goes through. The Answer is still polling, and its count stays at 1.
        EXPECT_TRUE(CloseWindow());
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(quit.times(), 1);
        EXPECT_EQ(window_->ExitStatus(), 1);
        // The copy is brought up to date with the "N" typed after the first answer.
        EXPECT_EQ(Slurp(kRecoveryFileName), console + "N");
        EXPECT_TRUE(std::filesystem::is_directory("Zelk.$$$"));
    }
}

TEST_F(Safeguarded, a_session_end_without_leave_to_ask_keeps_the_copy_and_tells_standard_error)
{
    Open({.readOnly = false, .recoveryDelay = 1h});
    Focus();
    Line(QStringLiteral("H2O"));
    const std::string console = "H2O\r\n=  18.015\r\n";
    {
        SCOPED_TRACE("a save that works asks for nothing");
        RecordingSession session(true);
        window_->CommitData(session);
        // Leave is asked for only when there is something to ask: a save that works never comes to
        // that.
        EXPECT_EQ(session.asked, 0);
        EXPECT_EQ(Slurp("Zelk.$$$"), console + "\r\n");
    }
    std::filesystem::remove("Zelk.$$$");
    std::filesystem::create_directory("Zelk.$$$");
    Line(QStringLiteral("NaCl"));
    // What the console holds from here on: the two lines with their results. The expected copies
    // are built on it.
    const std::string more = console + "NaCl\r\n=  58.44\r\n";
    {
        SCOPED_TRACE("no leave to ask");
        RecordingSession session(false);
        Answer never(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        testing::internal::CaptureStderr();
        window_->CommitData(session);
        const std::string said = testing::internal::GetCapturedStderr();
        // Five ticks of Answer's timer, so that a box left open without waiting would be noticed
        // and counted.
        QTest::qWait(50);
        EXPECT_FALSE(never.seen());
        EXPECT_EQ(session.asked, 1);
        // Leave was asked for once and refused, so there is none to give back. The session is not
        // cancelled either: it ends, and the text lives on in the copy.
        EXPECT_EQ(session.released, 0);
        EXPECT_EQ(session.cancelled, 0);
        EXPECT_EQ(Slurp(kRecoveryFileName), more);
        EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
        EXPECT_NE(said.find(kRecoveryFileName), std::string::npos) << said;
    }
#if QT_CONFIG(sessionmanager)
    {
        // The toolkit's own request: this platform gives no leave to ask.
        SCOPED_TRACE("the toolkit's commitDataRequest");
        // The application's own session manager object, needed as the argument of the signal. The
        // window is then reached through its connection to the toolkit and not through CommitData
        // called by the test.
        auto* manager = qApp->findChild<QSessionManager*>();
        ASSERT_NE(manager, nullptr);
        Line(QStringLiteral("KCl"));
        Answer never(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        testing::internal::CaptureStderr();
        emit qApp->commitDataRequest(*manager);
        const std::string said = testing::internal::GetCapturedStderr();
        QTest::qWait(50);
        EXPECT_FALSE(never.seen());
        // The copy grows by the line typed since the last request, so each request writes the
        // console as it is then.
        EXPECT_EQ(Slurp(kRecoveryFileName), more + "KCl\r\n=  74.548\r\n");
        EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
    }
#endif
    // The close that follows asks nothing either.
    EXPECT_TRUE(window_->isVisible());
    // The console is unchanged since the last request for the session's end, so the close finds
    // its text already kept and has nothing to ask. The status remains 1, as the save file was not
    // written.
    Answer never(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CloseWindow());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_FALSE(never.seen());
    EXPECT_EQ(window_->ExitStatus(), 1);
}

TEST_F(Safeguarded, a_session_end_saves_nothing_while_the_recovery_question_is_open_and_a_signal_ends_its_question)
{
    dir_.Write(kRecoveryFileName, "H2O");
    Open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
    RecordingSession open(true);
    // While the recovery question is open the console is still empty. Saving it now would make a
    // save file newer than the copy, and the copy would then no longer be offered at the next
    // start.
    window_->CommitData(open);
    EXPECT_EQ(open.asked, 0);
    EXPECT_FALSE(Exists("Zelk.$$$"));
    EXPECT_EQ(Slurp(kRecoveryFileName), "H2O");
    window_.reset();
    std::filesystem::remove(kRecoveryFileName);

    QuitSignals quitSignals;
    OpenFailingToSave(quitSignals, QStringLiteral("NaCl"));
    if (HasFatalFailure())
        return;
    RecordingSession session(true);
    // The signal arrives while the session's question is open and ends it without a button. The
    // window then closes, unlike after the answer to quit without saving, where it waits for the
    // session manager.
    Answer signalled(QStringLiteral("SaveFailedQuestion"), [](QMessageBox&) { ::raise(SIGTERM); });
    testing::internal::CaptureStderr();
    window_->CommitData(session);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(signalled.seen());
    EXPECT_EQ(session.released, 1);
    EXPECT_EQ(session.cancelled, 0);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->ExitStatus(), 1);
    EXPECT_EQ(Slurp(kRecoveryFileName), "NaCl\r\n=  58.44\r\n");
    EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
}

TEST_F(Safeguarded, a_recovery_copy_with_a_line_beyond_the_limit_is_moved_aside_as_it_was)
{
    const std::string copy = "NaCl\r\n" + std::string(kMaxLineCharacters + 1, 'H');
    const std::string aside = std::string(kRecoveryFileName) + ".bak";
    struct Case {
        const char* name;
        bool asideIsAFolder;  // the copy cannot be renamed
    };
    for (const Case c : {Case{"moved aside", false}, Case{"cannot be moved", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("Zelk.$$$");
        std::filesystem::remove_all(aside);
        // A folder with something in it takes the name that the copy would be moved to, so the
        // renaming fails.
        if (c.asideIsAFolder)
            std::filesystem::create_directories(aside + "/x");
        dir_.Write(kRecoveryFileName, copy);
        Open({.readOnly = false, .recoveryDelay = 50ms});
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
        QTest::mouseClick(ShownBox()->findChild<QPushButton*>(QStringLiteral("Restore")), Qt::LeftButton);
        // The click ends the recovery question; the box waited for here is the next one, which
        // says why nothing was restored.
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
        const QString said = ShownBox()->text();
        EXPECT_TRUE(said.startsWith(QStringLiteral("The recovery copy was not restored: line 2 of the recovery copy "
                                                   "\"Zelk.$$$.recovery\" is 6,000,001 characters long")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString(dir_.path()))) << said.toStdString();
        EXPECT_EQ(Console()->Text(), "");
        if (c.asideIsAFolder) {
            EXPECT_TRUE(said.contains(QStringLiteral("could not be renamed"))) << said.toStdString();
            // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both texts of six
            // million characters on a failure.
            EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
        } else {
            EXPECT_TRUE(said.contains(QString::fromStdString(aside))) << said.toStdString();
            EXPECT_FALSE(Exists(kRecoveryFileName));
            EXPECT_TRUE(Slurp(aside) == copy);
        }
        test::CloseMessageBoxes();

        // The window goes on; the copy moved aside, or left, is never
        // written over, and the close saves the console.
        Focus();
        Line(QStringLiteral("H2O"));
        // A copy that could not be moved still has the recovery name, so the window must write no
        // copies of its own there: it would destroy the only copy of that text. Where the move
        // worked, the name is free and the usual copies appear.
        if (c.asideIsAFolder) {
            QTest::qWait(300);  // six times the recovery delay
            EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([] { return Slurp(kRecoveryFileName) == "H2O\r\n=  18.015\r\n"; }, 5000));
        }
        EXPECT_TRUE(CloseWindow());
        EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\n\r\n");
        // The close removes only a recovery copy that the window wrote itself. The old copy
        // outlives it, under its first name or under the new one.
        if (c.asideIsAFolder) {
            EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
        } else {
            EXPECT_FALSE(Exists(kRecoveryFileName));
            EXPECT_TRUE(Slurp(aside) == copy);
        }
        window_.reset();
    }
    // Not offered again: older than the save file, or out of the way.
    Open();
    QTest::qWait(100);
    EXPECT_EQ(ShownBox(), nullptr);
}

TEST_F(Safeguarded, a_big_recovery_copy_goes_in_stepwise_and_escape_asks_again)
{
    std::string copy;
    // Each row is 78 letters and "\r\n", 80 bytes, so the loop ends after 37,500 rows at exactly
    // 3,000,000 bytes. The rows are far below the limit for a line; it is the size as a whole that
    // makes the text go in by steps.
    while (copy.size() < 3'000'000)
        copy += std::string(78, 'H') + "\r\n";
    dir_.Write(kRecoveryFileName, copy);
    Open({.readOnly = false, .recoveryDelay = 50ms});
    auto* large = window_->findChild<LargeText*>(QStringLiteral("LargeText"));
    ASSERT_NE(large, nullptr);
    // Waits for the recovery question and presses Restore. Used once for each time the question is
    // asked, including the second time after Escape.
    const auto restore = [] {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = VisibleBox(QStringLiteral("RecoveryQuestion"))) != nullptr; }));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Restore")), Qt::LeftButton);
    };

    restore();
    // The click returns before the text is in: the rest follows through the event loop, which
    // gives the Escape below something to interrupt.
    ASSERT_TRUE(large->Loading());
    QTest::keyClick(Console(), Qt::Key_Escape);
    EXPECT_FALSE(large->Loading());
    // What had gone in before Escape is taken out again; a part of the copy must not pass for the
    // whole.
    EXPECT_EQ(Console()->Text(), "");
    restore();  // asked again
    ASSERT_TRUE(large->Loading());
    ASSERT_TRUE(QTest::qWaitFor([large] { return !large->Loading(); }, 60000));
    EXPECT_TRUE(Console()->Text() == copy);
    QTest::qWait(200);  // four times the recovery delay
    EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
    EXPECT_TRUE(CloseWindow());
    EXPECT_TRUE(Slurp("Zelk.$$$") == copy + "\r\n");
    EXPECT_FALSE(Exists(kRecoveryFileName));
    window_.reset();

    // A close while it goes in saves nothing: the copy is offered again.
    std::filesystem::remove("Zelk.$$$");
    dir_.Write(kRecoveryFileName, copy);
    Open({.readOnly = false, .recoveryDelay = 50ms});
    restore();
    // The pointer from the first window died with it, so it is looked up again in the new one.
    large = window_->findChild<LargeText*>(QStringLiteral("LargeText"));
    ASSERT_TRUE(large->Loading());
    // The console holds only part of the copy at this point. A save would make that part the
    // newest file and remove the complete copy.
    EXPECT_TRUE(CloseWindow());
    EXPECT_FALSE(Exists("Zelk.$$$"));
    EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
}

TEST_F(Safeguarded, a_failed_save_where_no_recovery_copy_can_be_written_keeps_an_emergency_copy_the_next_start_offers)
{
    // Neither the save file nor the recovery copy can be written: folders
    // have their names.
    std::filesystem::create_directory("Zelk.$$$");
    std::filesystem::create_directories(std::string(kRecoveryFileName) + "/x");
    Open({.readOnly = false, .recoveryDelay = 1h});
    Focus();
    Line(QStringLiteral("H2O"));
    const std::string console = "H2O\r\n=  18.015\r\n";
    {
        SCOPED_TRACE("Cancel: the question says where the text is");
        Answer cancel(QStringLiteral("SaveFailedQuestion"), Click("Cancel"));
        EXPECT_FALSE(CloseWindow());
        EXPECT_TRUE(cancel.text().contains(QStringLiteral("emergency copy"))) << cancel.text().toStdString();
        EXPECT_TRUE(cancel.text().contains(QString::fromStdString(state_.path() + "/zelk/")))
            << cancel.text().toStdString();
        EXPECT_TRUE(cancel.text().contains(QStringLiteral("loses nothing")));
    }
    // Only one file, although the failed close has already asked its question.
    ASSERT_EQ(EmergencyCopies().size(), 1U);
    const std::string name = EmergencyCopies().front();
    // Named after the folder (its path, readable) and the time.
    const std::string last = std::filesystem::path(dir_.path()).filename().string();
    // The name begins with the folder's path, its separators replaced, so this expects the test's
    // folder to lie under /tmp.
    EXPECT_EQ(name.rfind("tmp-", 0), 0U) << name;
    EXPECT_NE(name.find(last), std::string::npos) << name;
    EXPECT_TRUE(name.ends_with(".recovery")) << name;
    const std::string copy = state_ / ("zelk/" + name);
    EXPECT_EQ(Slurp(copy), console);
    // The copy lies outside the user's working folder, so it is readable and writable by its owner
    // alone, and its folder is open to the owner alone.
    EXPECT_EQ(ModeOf(copy), 0600U);
    EXPECT_EQ(ModeOf(state_ / "zelk"), 0700U);

    Line(QStringLiteral("NaCl"));
    const std::string more = console + "NaCl\r\n=  58.44\r\n";
    {
        SCOPED_TRACE("Quit without saving");
        Answer quit(QStringLiteral("SaveFailedQuestion"), Click("QuitWithoutSaving"));
        testing::internal::CaptureStderr();
        EXPECT_TRUE(CloseWindow());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(window_->ExitStatus(), 1);
        EXPECT_NE(said.find(copy), std::string::npos) << said;
        EXPECT_NE(said.find("emergency copy"), std::string::npos) << said;
    }
    // The same copy, brought up to date: one file, not one a question.
    EXPECT_EQ(EmergencyCopies(), std::vector<std::string>{name});
    EXPECT_EQ(Slurp(copy), more);
    window_.reset();

    // The next start in the folder offers it.
    std::filesystem::remove_all("Zelk.$$$");
    std::filesystem::remove_all(kRecoveryFileName);
    Open({.readOnly = false, .recoveryDelay = 50ms});
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBox(QStringLiteral("RecoveryQuestion")) != nullptr; }));
    QMessageBox* box = VisibleBox(QStringLiteral("RecoveryQuestion"));
    // The offer names the full path of the copy, since it does not lie in the folder the window
    // was opened in.
    EXPECT_TRUE(box->text().contains(QString::fromStdString(copy))) << box->text().toStdString();
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Restore")), Qt::LeftButton);
    EXPECT_EQ(Console()->Text(), more);
    EXPECT_TRUE(Exists(copy));  // until the console is saved
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(Slurp("Zelk.$$$"), more + "\r\n");
    EXPECT_EQ(window_->ExitStatus(), 0);
    // Once the console is in the save file, the emergency copy has done its work and is removed.
    EXPECT_TRUE(EmergencyCopies().empty());
    window_.reset();

    // No copy anywhere: the state folder cannot be made either. The
    // question says so before the user chooses.
    dir_.Write("state-file", "");
    // The variable now names an ordinary file, and no folder can be made below a file, so the
    // third and last place for a copy fails too.
    env_.Set("XDG_STATE_HOME", dir_ / "state-file");
    std::filesystem::remove("Zelk.$$$");
    std::filesystem::create_directory("Zelk.$$$");
    std::filesystem::create_directories(std::string(kRecoveryFileName) + "/x");
    Open({.readOnly = false, .recoveryDelay = 1h});
    Focus();
    Line(QStringLiteral("KCl"));
    Answer nowhere(QStringLiteral("SaveFailedQuestion"), Click("Cancel"));
    EXPECT_FALSE(CloseWindow());
    EXPECT_TRUE(nowhere.text().contains(QStringLiteral("loses the console"))) << nowhere.text().toStdString();
}

TEST_F(Safeguarded, a_failed_save_at_closing_can_save_to_another_file)
{
    std::filesystem::create_directory("Zelk.$$$");
    Open({.readOnly = false, .recoveryDelay = 1h});
    Focus();
    Line(QStringLiteral("NaCl"));
    const std::string console = "NaCl\r\n=  58.44\r\n";
    // The question says that the recovery copy holds the text now.
    {
        SCOPED_TRACE("the dialog cancelled: asked again");
        // The first question is answered with the file dialog, and the one that follows the
        // cancelled dialog with Cancel, so the loop of questions ends.
        Answer twice(QStringLiteral("SaveFailedQuestion"),
                     [&twice](QMessageBox& box) { Click(twice.times() == 1 ? "SaveElsewhere" : "Cancel")(box); });
        // With an empty name it presses Escape in the dialog.
        FileDialogAnswer none("");
        EXPECT_FALSE(CloseWindow());
        EXPECT_EQ(twice.times(), 2);
        EXPECT_EQ(none.times(), 1);
        EXPECT_TRUE(twice.text().contains(QStringLiteral("kept in the recovery copy \"Zelk.$$$.recovery\"")))
            << twice.text().toStdString();
        EXPECT_EQ(Slurp(kRecoveryFileName), console);
    }
    {
        SCOPED_TRACE("a file that cannot be written: asked again, naming it");
        // Made read-only by its owner: the safe write does not replace it.
        const std::string folder = state_.Write("read-only.txt", "kept\r\n");
        // This sets the permissions to exactly 0400, read by the owner only. Despite its name,
        // "folder" holds the path of the file.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read);
        int asked = 0;
        QString second;
        Answer again(QStringLiteral("SaveFailedQuestion"), [&](QMessageBox& box) {
            // The text is kept from the second question alone, since only that one can tell about
            // the other file.
            if (++asked == 2)
                second = box.text();
            Click(asked == 1 ? "SaveElsewhere" : "Cancel")(box);
        });
        FileDialogAnswer bad(folder);
        EXPECT_FALSE(CloseWindow());
        EXPECT_EQ(asked, 2);
        // The file exists, so the dialog asks whether to replace it and gets a Yes; the refusal
        // comes only afterwards, from the write.
        EXPECT_EQ(bad.replaced(), 1);
        EXPECT_EQ(Slurp(folder), "kept\r\n");
        EXPECT_TRUE(second.contains(QStringLiteral("could not be saved to \"%1\" either").arg(QString::fromStdString(folder))))
            << second.toStdString();
    }
    const std::string other = state_ / "elsewhere.txt";
    Answer elsewhere(QStringLiteral("SaveFailedQuestion"), Click("SaveElsewhere"));
    FileDialogAnswer file(other);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CloseWindow());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.times(), 1);
    EXPECT_EQ(Slurp(other), console + "\r\n");  // as a save file, with the same safe write
    // umask() can be read only by setting it: the call returns the mask in force when the file was
    // written and leaves 022 behind. With an old mask of 022 the expected mode is 0644, that of
    // any newly made file and not the 0600 of the recovery copies.
    EXPECT_EQ(ModeOf(other), 0666U & ~static_cast<mode_t>(::umask(022)));
    EXPECT_NE(said.find(other), std::string::npos) << said;
    // The text was saved, though elsewhere, so the run counts as a success. The folder in the save
    // file's place is left alone.
    EXPECT_EQ(window_->ExitStatus(), 0);
    EXPECT_TRUE(std::filesystem::is_directory("Zelk.$$$"));
}

TEST_F(Safeguarded, a_recovery_copy_that_is_not_the_users_own_file_is_named_and_neither_read_nor_offered)
{
    const std::string secret = state_.Write("secret", "private words\r\n");
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct Case {
        const char* name;
        // Puts the foreign file in place just before the window opens. The case is skipped, and
        // said to be, when it gives false.
        std::function<bool()> plant;  // false: cannot be tried here
        const char* said;
    };
    const Case cases[] = {
        {"a link to a 0600 file",
         [&] { return ::symlink(secret.c_str(), kRecoveryFileName) == 0; },
         "is a symbolic link to"},
        {"another user's file",
         [this] {
             dir_.Write(kRecoveryFileName, "planted\r\n");
             test::OwnByNobody(kRecoveryFileName);
             // Only root can give a file to another user, so this case is tried only when the
             // tests run as root.
             return ::geteuid() == 0;
         },
         "belongs to another user"},
        {"a read-only window's copy that is a link",
         [&] { return ::symlink(secret.c_str(), ReadOnlyRecoveryName(4242).c_str()) == 0; },
         "is a symbolic link to"},
        {"an emergency copy that is a link",
         [&] {
             std::filesystem::create_directories(state_ / "zelk");
             const std::string name = state_ / ("zelk/" + EmergencyCopyName(dir_.path(), 0, 1));
             return ::symlink(secret.c_str(), name.c_str()) == 0;
         },
         "is a symbolic link to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.plant()) {
            std::printf("not tried here: %s\n", c.name);
            continue;
        }
        testing::internal::CaptureStderr();
        Open({.readOnly = false, .recoveryDelay = 50ms});
        // The notice must come up in place of the recovery question, which is looked for after a
        // further wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
        const std::string said = testing::internal::GetCapturedStderr();
        QTest::qWait(100);
        EXPECT_EQ(VisibleBox(QStringLiteral("RecoveryQuestion")), nullptr);
        const QString shown = ShownBox()->text();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.said))) << shown.toStdString();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // For a link the notice also says where it points, so that the user can find the file; for
        // another user's file there is no target to name.
        if (std::string(c.said).find("link") != std::string::npos) {
            EXPECT_TRUE(shown.contains(QString::fromStdString(secret))) << shown.toStdString();
        }
        EXPECT_FALSE(shown.contains(QStringLiteral("private words")));
        EXPECT_EQ(Console()->Text(), "");
        test::CloseMessageBoxes();
        EXPECT_TRUE(CloseWindow());
        // The empty console is saved as one line end to a file of its own, and the next check
        // shows that nothing was written through the link.
        EXPECT_EQ(Slurp("Zelk.$$$"), "\r\n");
        EXPECT_EQ(Slurp(secret), "private words\r\n");
        window_.reset();
        // Each case plants its file under a different name, so the folder is emptied down to
        // MW.DAT. Removing a link removes the link alone, so "secret" is still there for the next
        // case.
        for (const std::string& n : test::Listing("."))
            if (n != "MW.DAT")
                std::filesystem::remove(n);
        std::filesystem::remove_all(state_ / "zelk");
    }
}

TEST_F(Safeguarded, resume_of_a_save_file_that_is_a_link_or_another_users_reads_it_only_after_a_question)
{
    const std::string target = state_.Write("target", "CuSO4\r\n");
    ASSERT_EQ(::symlink(target.c_str(), "Zelk.$$$"), 0);
    Open();
    Focus();
    Type(QStringLiteral("H2O"));
    {
        Answer no(QStringLiteral("StrangeSaveFileQuestion"), Key(Qt::Key_Return));  // the default: Cancel
        QTest::mouseClick(Button("Command2"), Qt::LeftButton);
        EXPECT_TRUE(no.seen());
        EXPECT_TRUE(no.text().contains(QString::fromStdString(target))) << no.text().toStdString();
        EXPECT_EQ(Console()->Text(), "H2O");
    }
    {
        Answer yes(QStringLiteral("StrangeSaveFileQuestion"), Click("ReadIt"));
        // Selects the whole console, so that the word typed next replaces it and "resume" stands
        // alone on its line.
        QTest::keyClick(Console(), Qt::Key_A, Qt::ControlModifier);
        Line(QStringLiteral("resume"));  // the command word asks the same (its Enter breaks the line after)
        EXPECT_TRUE(yes.seen());
        EXPECT_EQ(Console()->Text(), "CuSO4\r\n\r\n");
    }
    // The rest needs a file owned by someone else, which only root can make.
    if (::geteuid() != 0)
        return;
    // Removes the link itself. Otherwise the write below would go through it into the target.
    std::filesystem::remove("Zelk.$$$");
    dir_.Write("Zelk.$$$", "KCl\r\n");
    test::OwnByNobody("Zelk.$$$");
    Answer other(QStringLiteral("StrangeSaveFileQuestion"), Key(Qt::Key_Escape));
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    EXPECT_TRUE(other.seen());
    EXPECT_TRUE(other.text().contains(QStringLiteral("belongs to another user"))) << other.text().toStdString();
    EXPECT_EQ(Console()->Text(), "CuSO4\r\n\r\n");
}

TEST_F(Safeguarded, resume_of_a_blank_save_file_offers_the_backup_and_its_default_changes_nothing)
{
    using Clock = std::filesystem::file_time_type::clock;
    const std::string before = "CuSO4\r\n=  159.602\r\n\r\n";
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
        bool word;            // the command word instead of the button
        std::string console;  // after it
    };
    // Both Enter and Escape must leave "H2O" alone: the default may not replace what was typed.
    // The last case ends with one more "\r\n" than the backup, from the Enter that sent the
    // command word.
    const Case cases[] = {
        {"Enter: the default", Key(Qt::Key_Return), false, "H2O"},
        {"Escape", Key(Qt::Key_Escape), false, "H2O"},
        {"resume the backup", Click("ResumeBackup"), false, before},
        {"resume the empty save file", Click("ResumeSaveFile"), false, "\r\n \r\n"},
        {"the command word, the backup", Click("ResumeBackup"), true, before + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.Write("Zelk.$$$.bak", before);
        // A time well away from now, so that the date in the question can only be the backup's own
        // and not that of the moment.
        const auto when = Clock::now() - 49h;
        std::filesystem::last_write_time("Zelk.$$$.bak", when);
        // Blank does not mean of zero length: line ends and a space are in it, and still it counts
        // as holding no text.
        dir_.Write("Zelk.$$$", "\r\n \r\n");
        Open();
        Focus();
        if (c.word)
            QTest::keyClick(Console(), Qt::Key_A, Qt::ControlModifier);
        Type(c.word ? QStringLiteral("resume") : QStringLiteral("H2O"));
        Answer answer(QStringLiteral("ResumeBackupQuestion"), c.act);
        if (c.word)
            QTest::keyClick(Console(), Qt::Key_Return);
        else
            QTest::mouseClick(Button("Command2"), Qt::LeftButton);
        EXPECT_EQ(answer.times(), 1);
        // Read back from the file, in the question's own format and in local time, so the check
        // does not depend on the time zone.
        const QString date = QFileInfo(QStringLiteral("Zelk.$$$.bak")).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        EXPECT_TRUE(answer.text().contains(date)) << answer.text().toStdString();
        EXPECT_TRUE(answer.text().contains(QStringLiteral("CuSO4"))) << answer.text().toStdString();
        EXPECT_TRUE(answer.text().contains(QStringLiteral("Zelk.$$$.bak")));
        EXPECT_EQ(Console()->Text(), c.console);
        window_.reset();
    }
    // A save file that holds text, or a backup that holds none: no question.
    for (const auto& [save, backup] : {std::pair{"NaCl\r\n", before.c_str()}, std::pair{"\r\n", "\r\n\r\n"}}) {
        dir_.Write("Zelk.$$$", save);
        dir_.Write("Zelk.$$$.bak", backup);
        Open();
        Focus();
        // The two pairs leave out one condition each: in the first the save file holds text, in
        // the second the backup is as blank as the save file. Either way Resume reads the save
        // file at once.
        Answer never(QStringLiteral("ResumeBackupQuestion"), Key(Qt::Key_Escape));
        QTest::mouseClick(Button("Command2"), Qt::LeftButton);
        EXPECT_FALSE(never.seen()) << save;
        EXPECT_EQ(Console()->Text(), save);
        window_.reset();
    }
}

TEST_F(Safeguarded, a_read_only_window_asks_before_its_console_is_lost_and_saves_here_once_the_lock_is_free)
{
    struct Case {
        const char* name;
        const char* button;  // none: Escape
        std::string saved;   // the save file after it
        std::string backup;  // "<missing>" when none
        bool lockFree;       // the first window has gone by the close
        bool closes;
        bool elsewhere;      // saved to another file
    };
    const std::string first = "first window\r\n";
    const std::string console = "H2O\r\n=  18.015\r\n";
    // Only the last case may write the save file, because only there has the first window gone;
    // the text it replaces, "first window", becomes the backup.
    const Case cases[] = {
        {"Escape: cancel", nullptr, first, "<missing>", false, false, false},
        {"quit without saving", "QuitWithoutSaving", first, "<missing>", false, true, false},
        {"save to another file", "SaveElsewhere", first, "<missing>", false, true, true},
        {"save here once the lock is free", "SaveHere", console + "\r\n", first, true, true, false},
    };
    const std::string other = state_ / "read-only.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("Zelk.$$$.bak");
        std::filesystem::remove(other);
        dir_.Write("Zelk.$$$", first);
        // Must be a process of its own that can die without unlocking, as a first window that was
        // killed would.
        LockHolder holder;  // the first window, another process
        ASSERT_TRUE(holder.Held());
        Open({.readOnly = true, .recoveryDelay = 20ms});
        Focus();
        Line(QStringLiteral("H2O"));
        if (c.lockFree)
            holder.End();
        bool offeredHere = false;
        Answer answer(QStringLiteral("ReadOnlyCloseQuestion"), [&](QMessageBox& box) {
            // Noted while the box is open. Whether the button is offered depends on the lock at
            // the time of the close, not at the time the window was opened.
            offeredHere = box.findChild<QPushButton*>(QStringLiteral("SaveHere")) != nullptr;
            if (c.button == nullptr)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                Click(c.button)(box);
        });
        FileDialogAnswer file(other);
        EXPECT_EQ(CloseWindow(), c.closes);
        EXPECT_EQ(answer.times(), 1);
        EXPECT_EQ(offeredHere, c.lockFree);
        EXPECT_TRUE(answer.text().contains(QString::fromStdString(dir_.path())));
        EXPECT_EQ(answer.text().contains(QStringLiteral("kept as \"Zelk.$$$.bak\"")), c.lockFree)
            << answer.text().toStdString();
        EXPECT_EQ(Slurp("Zelk.$$$"), c.saved);
        EXPECT_EQ(Slurp("Zelk.$$$.bak"), c.backup);
        EXPECT_EQ(Slurp(other), c.elsewhere ? console + "\r\n" : "<missing>");
        // After an answered question no copy under the window's own name may remain, and after
        // Cancel none either.
        EXPECT_FALSE(Exists(ReadOnlyRecoveryName(::getpid())));
        if (c.closes) {
            EXPECT_EQ(window_->ExitStatus(), 0);
        }
        window_.reset();
        // A killed holder leaves its lock file behind, so the process is ended first and the file
        // then removed, for the next case to start without a lock.
        holder.End();
        std::filesystem::remove(kLockFileName);
    }
}

TEST_F(Safeguarded, a_read_only_window_ended_by_a_signal_keeps_its_console_under_its_own_name_for_the_next_window)
{
    dir_.Write("Zelk.$$$", "first window\r\n");
    std::string own;
    {
        LockHolder holder;
        ASSERT_TRUE(holder.Held());
        QuitSignals quitSignals;
        ASSERT_TRUE(quitSignals.Installed());
        // A fixed mask that would let others read new files. The check for 0600 below then shows
        // that the copy's mode was chosen on purpose and does not come from a strict mask.
        const mode_t umask = ::umask(022);
        Open({.readOnly = true, .recoveryDelay = 20ms});
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, window_.get(), &Zelk::CloseOnSignal);
        Focus();
        Line(QStringLiteral("NaCl"));
        testing::internal::CaptureStderr();
        ASSERT_EQ(::raise(SIGTERM), 0);
        const bool closed = QTest::qWaitFor([this] { return !window_->isVisible(); });
        const std::string said = testing::internal::GetCapturedStderr();
        ::umask(umask);
        EXPECT_TRUE(closed);
        EXPECT_EQ(window_->ExitStatus(), 1);
        // The name holds the process number, so several read-only windows on one folder do not
        // write over each other's copies.
        own = ReadOnlyRecoveryName(::getpid());
        EXPECT_EQ(Slurp(own), "NaCl\r\n=  58.44\r\n");
        EXPECT_EQ(ModeOf(own), 0600U);
        EXPECT_NE(said.find(own), std::string::npos) << said;
        EXPECT_EQ(Slurp("Zelk.$$$"), "first window\r\n");
        window_.reset();
    }
    std::filesystem::remove(kLockFileName);
    // The next window on the folder offers it, whatever its age.
    Open({.readOnly = false, .recoveryDelay = 50ms});
    // The copy carries the dead window's own name, not the usual recovery name, and must be found
    // all the same.
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBox(QStringLiteral("RecoveryQuestion")) != nullptr; }));
    QMessageBox* box = VisibleBox(QStringLiteral("RecoveryQuestion"));
    EXPECT_TRUE(box->text().contains(QString::fromStdString(own))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("read-only")));
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Restore")), Qt::LeftButton);
    EXPECT_EQ(Console()->Text(), "NaCl\r\n=  58.44\r\n");
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(Slurp("Zelk.$$$"), "NaCl\r\n=  58.44\r\n\r\n");
    // The save replaces a file whose text this window never showed, so the old contents are kept
    // as the backup.
    EXPECT_EQ(Slurp("Zelk.$$$.bak"), "first window\r\n");
    EXPECT_FALSE(Exists(own));
}

TEST(FolderLock, a_lock_file_that_holds_no_lock_is_said_and_can_be_taken_over)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* said;
    };
    // Four things that can have the lock file's name without being a lock. None of them names a
    // living holder, so each must give NoLock and not Taken, and say what was found.
    const Case cases[] = {
        {"a link that points nowhere",
         [](const std::string& lock) { ASSERT_EQ(::symlink("nowhere/at-all", lock.c_str()), 0); },
         "is a symbolic link to \"nowhere/at-all\", which does not exist"},
        {"an empty file", [](const std::string& lock) { std::ofstream{lock}; }, "is an empty file"},
        {"a file that holds no lock", [](const std::string& lock) { std::ofstream{lock} << "\x01\x02 no lock"; },
         "holds no lock"},
        {"an empty folder", [](const std::string& lock) { std::filesystem::create_directory(lock); }, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string lock = dir / kLockFileName;
        c.make(lock);
        FolderLock first(QString::fromStdString(lock));
        EXPECT_EQ(first.Take(), FolderLock::State::NoLock);
        EXPECT_TRUE(first.WhatIsThere().contains(QString::fromLatin1(c.said))) << first.WhatIsThere().toStdString();
        // Replaces what is there with a real lock. The refusal of the second FolderLock below
        // shows that it is one that others respect.
        EXPECT_EQ(first.TakeOver(), FolderLock::State::Held);
        // A real lock now, held by this process.
        FolderLock second(QString::fromStdString(lock));
        EXPECT_EQ(second.Take(), FolderLock::State::Taken);
        EXPECT_EQ(second.Holder(), QStringLiteral("process %1 on %2").arg(::getpid()).arg(QSysInfo::machineHostName()));
        // The link was replaced and not followed: nothing was created at the place it pointed to.
        EXPECT_FALSE(Exists(dir / "nowhere"));
    }

    struct Answered {
        const char* name;
        std::function<void(QMessageBox&)> act;
        TakenFolderChoice expected;
    };
    // Enter takes the lock over here, while in the question about a folder in use it opens
    // read-only: there a holder is known, here none is.
    const Answered answers[] = {
        {"Enter takes the default", Key(Qt::Key_Return), TakenFolderChoice::TakeOver},
        {"read-only", Click("OpenReadOnly"), TakenFolderChoice::OpenReadOnly},
        {"Escape", Key(Qt::Key_Escape), TakenFolderChoice::Quit},
    };
    for (const Answered& a : answers) {
        Answer answer(QStringLiteral("FalseLockQuestion"), a.act);
        EXPECT_EQ(AskAboutFalseLock(QStringLiteral("/home/u/work"), QStringLiteral("\"Zelk.$$$.lock\" is an empty file")),
                  a.expected)
            << a.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("/home/u/work"))) << a.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("is an empty file"))) << a.name;
    }
}

TEST_F(Safeguarded, a_read_only_window_at_the_session_end_asks_when_let_and_otherwise_keeps_its_own_copy)
{
    dir_.Write("Zelk.$$$", "first window\r\n");
    LockHolder holder;
    ASSERT_TRUE(holder.Held());
    Open({.readOnly = true, .recoveryDelay = 20ms});
    Focus();
    Line(QStringLiteral("H2O"));
    const std::string own = ReadOnlyRecoveryName(::getpid());
    {
        SCOPED_TRACE("asked: Cancel keeps the session");
        RecordingSession session(true);
        Answer cancel(QStringLiteral("ReadOnlyCloseQuestion"), Key(Qt::Key_Escape));
        window_->CommitData(session);
        EXPECT_EQ(cancel.times(), 1);
        EXPECT_EQ(session.cancelled, 1);
        EXPECT_EQ(session.released, 1);
        // The user keeps the window and its console, so no copy under its own name is left behind.
        EXPECT_FALSE(Exists(own));
        EXPECT_TRUE(window_->isVisible());
    }
    {
        SCOPED_TRACE("no leave to ask: its own copy, and the close asks no more");
        RecordingSession session(false);
        Answer never(QStringLiteral("ReadOnlyCloseQuestion"), Key(Qt::Key_Escape));
        testing::internal::CaptureStderr();
        // With leave refused, the window does what it does on a signal: it writes the console
        // under its own name, says so on standard error and sets the status to 1.
        window_->CommitData(session);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Slurp(own), "H2O\r\n=  18.015\r\n");
        EXPECT_NE(said.find(own), std::string::npos) << said;
        EXPECT_EQ(window_->ExitStatus(), 1);
        // The unchanged console is already in that copy, so this close asks nothing, though the
        // window is read-only and its text is in no save file.
        EXPECT_TRUE(CloseWindow());
        EXPECT_FALSE(never.seen());
    }
    EXPECT_EQ(Slurp("Zelk.$$$"), "first window\r\n");
}

}  // namespace
}  // namespace zelk
