/*
 * A top-level window filled by one text browser. The constructor builds the empty window,
 * ShowPage() checks the file and loads it, and the key handler closes the window on a plain
 * Escape.
 */
#include "desktop/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/app_icon.h"

namespace zelk {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this))
{
    // Closing destroys the window, so a pointer kept elsewhere must notice that, as the QPointer
    // in the help viewer does.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Zelk Help"));
    setWindowIcon(AppIcon());
    resize(760, 600);

    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // "#section" links scroll the page; other sites open in the browser.
    browser_->setOpenExternalLinks(true);
    browser_->document()->setDocumentMargin(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    setFocusProxy(browser_);
}

bool HelpWindow::ShowPage(const QString& path, QString* error)
{
    QFile file(path);
    // setSource() returns no result, so the file is opened here first, to get an error text while
    // the old page and title are still untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    file.close();
    // The type is given, so the page is read as HTML whatever the file's name ends in.
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), QTextDocument::HtmlResource);
    const QString title = browser_->documentTitle();
    if (!title.isEmpty())
        setWindowTitle(title);
    return true;
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys arrive here when the browser, which has the focus, leaves them unhandled.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zelk
