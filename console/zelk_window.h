#pragma once
// The main window "Zelk": the console Text1, the buttons CLR, Resume, ? and
// Data, the hidden Edit menu and the print surface behind the controls.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "common/shared.h"
#include "console/commands.h"
#include "console/recovery.h"
#include "console/recovery_file.h"
#include "console/save_failed_question.h"
#include "formula/engine.h"
#include "runtime/print_surface.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace zelk {

class Board;
class Browser;
class CompositionWindow;
class HelpViewer;
class LargeText;
class Launcher;
class TextArea;

namespace test {
struct WindowProbe;
}

// The desktop services the window uses; the program passes the desktop's
// own, the tests recording stand-ins. Any of them may be missing.
struct Desktop {
    Launcher* launcher = nullptr;
    HelpViewer* help = nullptr;
    Browser* browser = nullptr;  // the browser object "ie" of the "web" command
    std::string homePage;        // the address "web" shows
};

// What the desktop's session manager lets the window do while the session
// ends (the calls of QSessionManager; the tests stand in for it).
class SessionEnd {
public:
    virtual ~SessionEnd() = default;
    SessionEnd() = default;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;
    // Asks for leave to ask the user something; true when it is given.
    virtual bool AllowsInteraction() = 0;
    // The question is over: other programs may ask theirs.
    virtual void Release() = 0;
    // The user wants to go on working: the session is not to end.
    virtual void Cancel() = 0;
};

// Its controls carry their names as object names (Text1, Command1 … Command4,
// Messages for the label of the last Enter's messages and Notices for that of
// its notices): the tests and the benchmarks find them by those.
class Zelk : public QWidget, private CommandActions {
    Q_OBJECT

public:
    Zelk(Common& common, Desktop desktop, Safeguards safeguards = {}, QWidget* parent = nullptr);
    ~Zelk() override;

    // A quit signal (SIGTERM, SIGHUP, SIGINT): close without asking; a save
    // that fails keeps the recovery copy and ends with status 1.
    void CloseOnSignal(int signal);
    // The program's exit status once the window has closed: 1 when the
    // console could not be saved.
    int ExitStatus() const { return exitStatus_; }
    // The desktop session is ending (QGuiApplication::commitDataRequest):
    // saves the console. A save that fails asks what to do, as the close
    // does, when the session manager lets the window ask (Cancel then keeps
    // the session going); otherwise the text goes to the recovery copy and
    // the reason to standard error, as when the user quits without saving.
    // The window stays open either way: the session manager ends the
    // program.
    void CommitData(SessionEnd& session);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Surface;

    // What the tests read of the print surface, which lies under the console.
    friend struct test::WindowProbe;

    // The steps of building the window.
    void MakeConsole();
    void MakeButtons();
    QList<QKeySequence> MakeEditMenu();
    QKeySequence MakeContextMenu();
    void MakeMessageStrip();
    void FollowSession();

    void Load();
    void Arrange(int width, int height);
    void Text1_KeyPress(int keyCode);
    void Text1_KeyDone(int keyCode);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void OpenComposition();
    void mnuET_Click();
    void mnuEC_Click();
    void mnuEV_Click();
    void PasteText(const QString& text);
    void mnuED_Click();
    void mnuEA_Click();
    void OpenHelp();
    void ShowProblem(const QString& text);
    void ShowMessages();
    void HideMessages();
    void PlaceMessages();
    // Saves the console text to the save file; false with the reason in
    // *error when it could not be written.
    bool SaveConsole(std::string* error);

    // The safeguards of the console (console/zelk_window_guard.cpp).
    void StartSafeguards();
    void OfferNextCopy();
    void OfferRecovery(const LeftCopy& copy);
    void RestoreRecovery(const LeftCopy& copy);
    void KeepRefusedRecovery(const QString& reason, const LeftCopy& copy);
    // The file Resume reads: the save file, or its backup when the save file
    // holds only blank lines and the user asks for the backup; nothing when
    // the user said no (to a save file that is not their own, or to both).
    std::optional<std::string> ChooseResumeFile();
    void ReportElementFile(const Result<int>& count);
    bool SaveAtClose();
    // The question about the last run's recovery copy is still open, or the
    // copy is still going in: nothing is saved, so that the copy stays newer
    // than the save file.
    bool RecoveryQuestionOpen() const;
    // Where the console's text as it is now is kept (KeepConsoleNow): the
    // path of the copy written, empty when none could be.
    struct KeptConsole {
        std::string path;
        bool emergency = false;  // in the state folder: nothing could be written here
        std::string failures;    // why the copies before it could not be written
    };
    // Writes the console to the recovery copy (a read-only window: to one
    // under its own name), or, when that fails, to an emergency copy in the
    // state folder; with `watchOn` the recovery copy goes on following the
    // console.
    KeptConsole KeepConsoleNow(bool watchOn);
    QString KeptForQuestion(const KeptConsole& kept) const;
    // After a save that failed with `error`: keeps the console where it can,
    // then asks what to do, saying where the console is kept (after
    // `problem`, that of a save to another file a moment ago, if any).
    AfterFailedSave AskAboutFailedSave(const std::string& error, const QString& problem);
    // Writes the copy after a failed save and tells standard error; with
    // `watchOn` the copy goes on following the console.
    void KeepRecoveryAtExit(const std::string& saveError, bool watchOn = false);
    // The question at the session's end is settled: the close that follows
    // asks no more while the console stays as it is (quitWithoutSaving_).
    void AskNoMoreWhileUnchanged();
    // The close of a read-only window; false when the user keeps it open.
    bool CloseReadOnly();
    bool HoldsUnsavedText() const;
    // Saves the console to a file the user chooses; true when it was saved.
    // `problem` says why a chosen file could not be written.
    bool SaveElsewhere(QString* problem);
    // After a save of the console: the copies it made of no more use.
    void RemoveCopiesAfterSave();

    // CommandActions: what the command words do here.
    void Help() override;
    void ClearConsole() override;
    void ResumeConsole() override;
    void ShowElementList() override;
    void ShowHomePage() override;
    void StartProgram(const std::string& commandLine) override;
    void ElementsReloaded() override;
    void ElementFileRead(const std::string& name, const Result<int>& loaded) override;

    Common& common_;
    Desktop desktop_;
    std::unique_ptr<Surface> surface_;
    Evaluator evaluator_;  // the storage of a long line's evaluation, from Enter to Enter
    std::vector<std::string> printed_;       // the print surface's lines
    std::vector<std::string> lastMessages_;  // printed during the current Enter
    std::vector<std::string> lastNotices_;   // the window's own words on it (console/notice.h)
    QString compositionNote_;                // under the composition's table: of the line it is of
    std::string helpFile_;
    QPointer<Board> board_;
    CompositionWindow* composition_ = nullptr;

    // The controls.
    TextArea* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* command4_ = nullptr;
    QMenu* mnuE_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* noticeLabel_ = nullptr;  // the notices, below the messages in the same strip
    LargeText* large_ = nullptr;  // big Resumes and pastes, stepwise
    QRect consoleArea_;  // the console's place when no messages are shown
    bool closing_ = false;

    Safeguards safeguards_;
    RecoveryKeeper* recovery_ = nullptr;  // none in a read-only window
    std::vector<LeftCopy> leftCopies_;    // still to be offered at start
    // Copies restored into the console from elsewhere than the folder's own
    // recovery copy: removed once the console is saved.
    std::vector<std::string> restoredCopies_;
    std::string emergencyCopy_;           // the emergency copy made by this run
    int quitSignal_ = 0;                  // the signal that closes the window
    int exitStatus_ = 0;
    bool askingAtClose_ = false;
    // The save failed as the session ended and the console went to the
    // recovery copy instead (the user chose to quit without saving, or could
    // not be asked), and it has not changed since: the close that follows
    // asks no more.
    bool quitWithoutSaving_ = false;
    bool conversionNoticeShown_ = false;
};

}  // namespace zelk
