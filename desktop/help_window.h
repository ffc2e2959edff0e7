#pragma once
// The program's own help window: the shipped help page in a text browser.
// Links between the page's sections scroll within it, links to other sites
// go to the desktop's browser, and Escape closes the window. Help so works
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

private:
    QTextBrowser* browser_;
};

}  // namespace zelk
