#pragma once
// The program's own help window: the shipped help page in a text browser.
// Links between the page's sections scroll within it, links to other sites
// go to the desktop's browser, and Escape closes the window. It opens in the
// middle of the main window's screen and fits within it. Help so works
// on a desktop without any program for HTML files.

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace zelk {

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page of that file, from its top. False, with the window
    // unchanged, when the file cannot be read.
    bool ShowPage(const QString& path, QString* error);

    QTextBrowser* Browser() const { return browser_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The first show places the window in the middle of the screen of the
    // active window (the main window, which opened it), within what that
    // screen leaves free of panels, its frame included.
    void Place();

    QTextBrowser* browser_;
    bool placed_ = false;
};

}  // namespace zelk
