// The console's safeguards, driven with real key and mouse events: the
// folder lock and its question, the read-only window, the recovery copy and
// its offer at start, the question when the save at closing fails, and the
// word at start about a useless element data file. Widgets are found by
// their object names, as a user finds them by their captions.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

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
#include "tests/support/recording_platform.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<missing>"); }
bool Exists(const std::string& name) { return std::filesystem::exists(name); }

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
    Answer(const QString& boxName, std::function<void(QMessageBox&)> act) : act_(std::move(act))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, boxName] {
            QMessageBox* box = VisibleBox(boxName);
            if (box != nullptr && !shown_) {
                text_ = box->text();
                ++times_;
                act_(*box);
            }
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
    int asked = 0;
    int released = 0;
    int cancelled = 0;
};

std::function<void(QMessageBox&)> Key(Qt::Key key)
{
    return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}

// Space on the named button of the box, which has the focus then.
std::function<void(QMessageBox&)> SpaceOn(const char* button)
{
    return [button](QMessageBox& box) {
        auto* b = box.findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    };
}

class Safeguarded : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
    }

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
        ASSERT_TRUE(quitSignals.Installed());
        std::filesystem::create_directory("Zelk.$$$");
        Open({.readOnly = false, .recoveryDelay = 1h});
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, window_.get(), &Zelk::CloseOnSignal);
        Focus();
        Line(line);
    }

    TextArea* Console() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel* Messages() const { return window_->findChild<QLabel*>(QStringLiteral("Messages")); }
    QMessageBox* ShownBox() const
    {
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
        window_->close();
        return !window_->isVisible();
    }

    test::WindowFolder dir_;  // current for the test's life
    Common common_;
    test::RecordingLauncher launcher_;
    test::RecordingHelpViewer help_;
    std::unique_ptr<Zelk> window_;
};

TEST(FolderLock, one_holder_at_a_time_and_a_dead_holders_lock_is_taken_over)
{
    test::TempDir dir;
    const QString name = QString::fromStdString(dir / kLockFileName);
    {
        FolderLock first(name);
        ASSERT_EQ(first.Take(), FolderLock::State::Held);
        FolderLock second(name);
        EXPECT_EQ(second.Take(), FolderLock::State::Taken);
        EXPECT_EQ(second.Holder(), QStringLiteral("process %1 on %2").arg(::getpid()).arg(QSysInfo::machineHostName()));
    }
    // Released with its holder.
    EXPECT_FALSE(Exists(dir / kLockFileName));

    // A holder that was killed leaves its lock file; the next one takes it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(name);
        lock.setStaleLockTime(0);
        ::_exit(lock.tryLock(0) ? 0 : 1);  // never unlocked
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(Exists(dir / kLockFileName));
    FolderLock next(name);
    EXPECT_EQ(next.Take(), FolderLock::State::Held);

    // A folder where no lock file can be made.
    FolderLock nowhere(QString::fromStdString(dir / "no-such-folder/lock"));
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
        Answer answer(QStringLiteral("FolderInUseQuestion"), c.act);
        EXPECT_EQ(AskAboutTakenFolder(QStringLiteral("/home/u/work"), QStringLiteral("process 42 on box")), c.expected)
            << c.name;
        EXPECT_TRUE(answer.seen()) << c.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("/home/u/work"))) << c.name;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("process 42 on box"))) << c.name;
    }
}

TEST_F(Safeguarded, a_read_only_window_never_writes_the_save_file_nor_a_recovery_copy)
{
    dir_.Write("Zelk.$$$", "first window\r\n");
    Open({.readOnly = true, .recoveryDelay = 20ms});
    Focus();
    EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral("(read-only)")));
    Line(QStringLiteral("H2O"));

    // CLR: not cleared, not saved, and said why.
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
    EXPECT_EQ(Console()->Text(), "H2O\r\n=  18.015\r\n");
    QMessageBox* box = ShownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("read-only")));
    box->close();
    Line(QStringLiteral("clr"));
    EXPECT_EQ(Slurp("Zelk.$$$"), "first window\r\n");

    // Resume reads the save file as usual.
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    EXPECT_EQ(Console()->Text(), "first window\r\n");

    QTest::qWait(200);  // ten times the recovery delay
    EXPECT_FALSE(Exists(kRecoveryFileName));
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(window_->ExitStatus(), 0);
    EXPECT_EQ(Slurp("Zelk.$$$"), "first window\r\n");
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
    EXPECT_EQ(Slurp(kRecoveryFileName), "H2O");

    QTest::keyClick(Console(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return Slurp(kRecoveryFileName) == "H2O\r\n=  18.015\r\n"; }, 5000));

    // A paste counts as one change.
    QApplication::clipboard()->setText(QStringLiteral("NaCl\nKCl"));
    QTest::keyClick(Console(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return Slurp(kRecoveryFileName) == "H2O\r\n=  18.015\r\nNaCl\r\nKCl"; }, 5000));
    EXPECT_FALSE(Exists("Zelk.$$$"));  // the save file is never written by it

    // A normal save at closing removes it.
    EXPECT_TRUE(CloseWindow());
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
        EXPECT_EQ(Slurp("Zelk.$$$"), c.saveFile ? "old\r\n" : "<missing>");
        EXPECT_TRUE(CloseWindow());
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
        Answer retry(QStringLiteral("SaveFailedQuestion"), [&answered](QMessageBox& box) {
            if (++answered == 2)
                std::filesystem::remove("Zelk.$$$");
            Click("Retry")(box);
        });
        EXPECT_TRUE(CloseWindow());
        EXPECT_EQ(retry.times(), 2);
    }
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
    const bool closed = QTest::qWaitFor([this] { return !window_->isVisible(); });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_EQ(window_->ExitStatus(), 1);
    EXPECT_EQ(Slurp(kRecoveryFileName), "H2O\r\n=  18.015\r\n");
    EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
    window_.reset();

    // A signal while the user is being asked ends the question the same way.
    std::filesystem::remove(kRecoveryFileName);
    Open({.readOnly = false, .recoveryDelay = 1h});
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, window_.get(), &Zelk::CloseOnSignal);
    Focus();
    Line(QStringLiteral("NaCl"));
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
        EXPECT_EQ(Console()->Text(), "H2O\r\n=  0\r\n");
        EXPECT_EQ(Messages()->text(), QStringLiteral("Formula ERR  (Unknown element)"));
        window_.reset();
    }

    // A good file: no word.
    std::filesystem::remove_all("MW.DAT");
    std::filesystem::copy_file(test::ShippedFile("MW.DAT"), "MW.DAT");
    testing::internal::CaptureStderr();
    Open();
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
    EXPECT_EQ(Console()->Text(), "\xE6\xB0\xB4\r\n");
    QMessageBox* box = ShownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("CP932")));
    EXPECT_TRUE(box->text().contains(QStringLiteral("Zelk.$$$.bak")));
    box->close();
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
        RecordingSession session(true);
        Answer cancel(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        window_->CommitData(session);
        EXPECT_EQ(cancel.times(), 1);
        EXPECT_TRUE(cancel.text().contains(QStringLiteral("\"Zelk.$$$\"")));
        EXPECT_EQ(session.asked, 1);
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
            if (retry.times() == 2)
                std::filesystem::remove("Zelk.$$$");
            QTest::keyClick(&box, Qt::Key_Return);
        });
        window_->CommitData(session);
        EXPECT_EQ(retry.times(), 2);
        EXPECT_EQ(session.released, 2);
        EXPECT_EQ(session.cancelled, 0);
        EXPECT_EQ(Slurp("Zelk.$$$"), console + "\r\n");
        EXPECT_TRUE(window_->isVisible());
    }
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
        EXPECT_EQ(window_->ExitStatus(), 1);
        EXPECT_EQ(Slurp(kRecoveryFileName), console);
        EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
        EXPECT_TRUE(window_->isVisible());  // the session manager ends the program
    }
    {
        SCOPED_TRACE("a change since: the close asks again");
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
        EXPECT_TRUE(CloseWindow());
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(quit.times(), 1);
        EXPECT_EQ(window_->ExitStatus(), 1);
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
        EXPECT_EQ(session.asked, 0);
        EXPECT_EQ(Slurp("Zelk.$$$"), console + "\r\n");
    }
    std::filesystem::remove("Zelk.$$$");
    std::filesystem::create_directory("Zelk.$$$");
    Line(QStringLiteral("NaCl"));
    const std::string more = console + "NaCl\r\n=  58.44\r\n";
    {
        SCOPED_TRACE("no leave to ask");
        RecordingSession session(false);
        Answer never(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        testing::internal::CaptureStderr();
        window_->CommitData(session);
        const std::string said = testing::internal::GetCapturedStderr();
        QTest::qWait(50);
        EXPECT_FALSE(never.seen());
        EXPECT_EQ(session.asked, 1);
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
        auto* manager = qApp->findChild<QSessionManager*>();
        ASSERT_NE(manager, nullptr);
        Line(QStringLiteral("KCl"));
        Answer never(QStringLiteral("SaveFailedQuestion"), Key(Qt::Key_Escape));
        testing::internal::CaptureStderr();
        emit qApp->commitDataRequest(*manager);
        const std::string said = testing::internal::GetCapturedStderr();
        QTest::qWait(50);
        EXPECT_FALSE(never.seen());
        EXPECT_EQ(Slurp(kRecoveryFileName), more + "KCl\r\n=  74.548\r\n");
        EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
    }
#endif
    // The close that follows asks nothing either.
    EXPECT_TRUE(window_->isVisible());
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
        if (c.asideIsAFolder)
            std::filesystem::create_directories(aside + "/x");
        dir_.Write(kRecoveryFileName, copy);
        Open({.readOnly = false, .recoveryDelay = 50ms});
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
        QTest::mouseClick(ShownBox()->findChild<QPushButton*>(QStringLiteral("Restore")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return ShownBox() != nullptr; }));
        const QString said = ShownBox()->text();
        EXPECT_TRUE(said.startsWith(QStringLiteral("The recovery copy was not restored: line 2 of the recovery copy "
                                                   "\"Zelk.$$$.recovery\" is 6,000,001 characters long")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString(dir_.path()))) << said.toStdString();
        EXPECT_EQ(Console()->Text(), "");
        if (c.asideIsAFolder) {
            EXPECT_TRUE(said.contains(QStringLiteral("could not be renamed"))) << said.toStdString();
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
        if (c.asideIsAFolder) {
            QTest::qWait(300);  // six times the recovery delay
            EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([] { return Slurp(kRecoveryFileName) == "H2O\r\n=  18.015\r\n"; }, 5000));
        }
        EXPECT_TRUE(CloseWindow());
        EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\n\r\n");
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
    while (copy.size() < 3'000'000)
        copy += std::string(78, 'H') + "\r\n";
    dir_.Write(kRecoveryFileName, copy);
    Open({.readOnly = false, .recoveryDelay = 50ms});
    auto* large = window_->findChild<LargeText*>(QStringLiteral("LargeText"));
    ASSERT_NE(large, nullptr);
    const auto restore = [] {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = VisibleBox(QStringLiteral("RecoveryQuestion"))) != nullptr; }));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Restore")), Qt::LeftButton);
    };

    restore();
    ASSERT_TRUE(large->Loading());
    QTest::keyClick(Console(), Qt::Key_Escape);
    EXPECT_FALSE(large->Loading());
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
    large = window_->findChild<LargeText*>(QStringLiteral("LargeText"));
    ASSERT_TRUE(large->Loading());
    EXPECT_TRUE(CloseWindow());
    EXPECT_FALSE(Exists("Zelk.$$$"));
    EXPECT_TRUE(Slurp(kRecoveryFileName) == copy);
}

}  // namespace
}  // namespace zelk
