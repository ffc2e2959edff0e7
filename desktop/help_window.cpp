#include "desktop/help_window.h"

#include <utility>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/app_icon.h"

namespace zelk {

namespace {

// Room left for a window manager's borders (and four times it for the title
// bar) before the window is framed.
constexpr int kFrameAllowance = 8;

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Zelk Help"));
    setAccessibleName(QStringLiteral("Zelk Help"));
    setWindowIcon(AppIcon());
    resize(760, 600);

    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setAccessibleName(QStringLiteral("Help page"));
    // The page is dark text on white on every desktop scheme: its own
    // colours say so, and what the browser draws in the palette's colours
    // (the bullets of its lists, its links, the selection) takes the same
    // light colours, or a dark scheme would draw near-white bullets on the
    // white page.
    QPalette page = browser_->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, QColor(0x22, 0x22, 0x22));
    page.setColor(QPalette::Link, QColor(0x0b, 0x4f, 0xa8));
    page.setColor(QPalette::LinkVisited, QColor(0x5a, 0x2d, 0x91));
    page.setColor(QPalette::Highlight, QColor(0x2a, 0x64, 0xc5));
    page.setColor(QPalette::HighlightedText, Qt::white);
    browser_->setPalette(page);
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

void HelpWindow::showEvent(QShowEvent* event)
{
    if (!std::exchange(placed_, true))
        Place();
    QWidget::showEvent(event);
}

void HelpWindow::Place()
{
    const QWidget* opener = QApplication::activeWindow();
    QScreen* screen = opener != nullptr && opener != this ? opener->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    setScreen(screen);
    const QRect area = screen->availableGeometry();
    // The frame's size is known only once the window manager has framed the
    // window: until then an allowance for a title bar and borders.
    const QMargins frame = frameGeometry() != geometry() ? QMargins(geometry().left() - frameGeometry().left(),
                                                                    geometry().top() - frameGeometry().top(),
                                                                    frameGeometry().right() - geometry().right(),
                                                                    frameGeometry().bottom() - geometry().bottom())
                                                         : QMargins(kFrameAllowance, 4 * kFrameAllowance,
                                                                    kFrameAllowance, kFrameAllowance);
    const QRect room = area.marginsRemoved(frame);
    resize(size().boundedTo(room.size()));
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(room.center());
    // A window's position is its frame's.
    move(placed.topLeft() - QPoint(frame.left(), frame.top()));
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
