#pragma once
// The main window "Zelk": the console Text1, the buttons CLR, Resume, ? and
// Data, the hidden Edit menu and the print surface behind the controls.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "common/shared.h"
#include "console/commands.h"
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
class Launcher;
class TextArea;

// The desktop services the window uses; the program passes the desktop's
// own, the tests recording stand-ins.
struct Desktop {
    Launcher* launcher = nullptr;
    HelpViewer* help = nullptr;
    std::function<std::unique_ptr<Browser>()> createBrowser;
    std::string homePage;  // the address "web" shows
};

class Zelk : public QWidget, private CommandActions {
    Q_OBJECT

public:
    Zelk(Common& common, Desktop desktop, QWidget* parent = nullptr);
    ~Zelk() override;

    TextArea* Text1() const { return text1_; }
    QPushButton* Command1() const { return command1_; }  // CLR
    QPushButton* Command2() const { return command2_; }  // Resume
    QPushButton* Command3() const { return command3_; }  // ?
    QPushButton* Command4() const { return command4_; }  // Data
    QMenu* mnuE() const { return mnuE_; }
    // The element list window while it exists.
    Board* board() const;
    // What the print surface holds now, and the messages of the last Enter
    // as shown over the console (hidden again at the next key).
    const std::vector<std::string>& PrintedLines() const { return printed_; }
    QLabel* MessageLabel() const { return messageLabel_; }
    const std::string& HelpFile() const { return helpFile_; }

    // Saves the console text to the save file; at closing a failure is told
    // on standard error.
    bool SaveConsole(std::string* error);

    void Form_Activate();
    void Form_Resize();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Surface;

    void Load();
    void Text1_KeyPress(int keyCode);
    void Text1_KeyDone(int keyCode);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void mnuET_Click();
    void mnuEC_Click();
    void mnuEV_Click();
    void mnuED_Click();
    void mnuEA_Click();
    void OpenHelp();
    void ShowProblem(const QString& text);
    void ShowMessages();
    void SaveAtExit();

    // CommandActions: what the command words do here.
    void Help() override;
    void ClearConsole() override;
    void ResumeConsole() override;
    void ShowElementList() override;
    void ShowHomePage() override;
    void StartProgram(const std::string& commandLine) override;
    void ElementsReloaded() override;

    Common& common_;
    Desktop desktop_;
    std::unique_ptr<Surface> surface_;
    std::vector<std::string> printed_;       // the print surface's lines
    std::vector<std::string> lastMessages_;  // printed during the current Enter
    std::string helpFile_;
    std::unique_ptr<Browser> ie_;
    QPointer<Board> board_;
    CompositionWindow* composition_ = nullptr;
    TextArea* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* command4_ = nullptr;
    QMenu* mnuE_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    bool closing_ = false;
};

}  // namespace zelk
