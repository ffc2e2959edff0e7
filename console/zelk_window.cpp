#include "console/zelk_window.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include "board/board.h"
#include "common/version.h"
#include "console/composition_window.h"
#include "console/line_entry.h"
#include "console/save_file.h"
#include "elements/loaddat.h"
#include "desktop/app_icon.h"
#include "desktop/browser.h"
#include "desktop/help_viewer.h"
#include "desktop/launcher.h"
#include "desktop/sent_keys.h"
#include "console/text_area.h"
#include "desktop/twips.h"

namespace zelk {

namespace {

void Move(QWidget* control, int left, int top)
{
    control->move(TwipsToPx(left), TwipsToPx(top));
}

void Move(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}

QPushButton* MakeButton(const QString& caption, QColor colour, int left, int top, int width, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    // A style sheet makes the button paint its own colour on every style.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080;"
                                         " border-radius: 3px; }"
                                         "QPushButton:focus { border: 2px solid #404040; }"
                                         "QPushButton:pressed { background-color: %2; }")
                              .arg(colour.name(), colour.darker(115).name()));
    Move(button, left, top, width, 375);
    return button;
}

// The most message lines kept on the surface and shown over the console.
constexpr std::size_t kSurfaceLines = 1000;
constexpr std::size_t kShownMessages = 8;

}  // namespace

// The window's own drawing surface behind the controls.
class Zelk::Surface : public PrintSurface {
public:
    explicit Surface(Zelk& window) : window_(window) {}
    void Print(std::string_view line) override
    {
        if (window_.printed_.size() < kSurfaceLines)
            window_.printed_.emplace_back(line);
        if (window_.lastMessages_.size() <= kShownMessages)
            window_.lastMessages_.emplace_back(line);
        window_.update();
    }
    void Cls() override
    {
        window_.printed_.clear();
        window_.lastMessages_.clear();
        window_.update();
    }

private:
    Zelk& window_;
};

Zelk::Zelk(Common& common, Desktop desktop, QWidget* parent)
    : QWidget(parent), common_(common), desktop_(std::move(desktop)), surface_(std::make_unique<Surface>(*this))
{
    setWindowTitle(QStringLiteral("Orunoの分子量計算 Zelk ") + QString::fromLatin1(kVersion));
    setWindowIcon(AppIcon());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(background);
    setAutoFillBackground(true);
    resize(TwipsToPx(4980), TwipsToPx(3180));

    text1_ = new TextArea(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    Move(text1_, 0, 0, 4695, 2535);
    text1_->setFrameShape(QFrame::NoFrame);
    // Tab goes on to the buttons, in the tab order below.
    text1_->setTabChangesFocus(true);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette console = text1_->palette();
    console.setColor(QPalette::Base, QColor(255, 255, 192));
    text1_->setPalette(console);
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(14.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    text1_->setFont(font);
    text1_->setPlainText(QStringLiteral("Text1"));
    text1_->keyPress = [this](int code) { Text1_KeyPress(code); };
    text1_->keyDone = [this](int code) { Text1_KeyDone(code); };

    command4_ = MakeButton(QStringLiteral("Data"), QColor(255, 192, 128), 120, 2640, 615, this);
    command3_ = MakeButton(QStringLiteral("?"), QColor(255, 192, 128), 840, 2640, 375, this);
    command2_ = MakeButton(QStringLiteral("Resume"), QColor(192, 192, 255), 3000, 2640, 855, this);
    command1_ = MakeButton(QStringLiteral("CLR"), QColor(255, 192, 128), 3960, 2640, 615, this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command2_->setObjectName(QStringLiteral("Command2"));
    command3_->setObjectName(QStringLiteral("Command3"));
    command4_->setObjectName(QStringLiteral("Command4"));
    connect(command1_, &QPushButton::clicked, this, &Zelk::Command1_Click);
    connect(command2_, &QPushButton::clicked, this, &Zelk::Command2_Click);
    connect(command3_, &QPushButton::clicked, this, &Zelk::Command3_Click);
    connect(command4_, &QPushButton::clicked, this, &Zelk::Command4_Click);
    setTabOrder(text1_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, command3_);
    setTabOrder(command3_, command4_);

    // The Edit menu is never shown; its visible items' keys work while the
    // window is active, ahead of the focused control. Copy is hidden, so
    // Ctrl+C reaches the console's own copy.
    mnuE_ = new QMenu(QStringLiteral("編集(E)"), this);
    mnuE_->menuAction()->setVisible(false);
    struct Item {
        const char* caption;
        QKeySequence key;
        void (Zelk::*click)();
        bool visible;
    };
    const Item items[] = {
        {"カット", QKeySequence(Qt::CTRL | Qt::Key_X), &Zelk::mnuET_Click, true},
        {"コピー", QKeySequence(Qt::CTRL | Qt::Key_C), &Zelk::mnuEC_Click, false},
        {"ペースト", QKeySequence(Qt::CTRL | Qt::Key_V), &Zelk::mnuEV_Click, true},
        {"削除", QKeySequence(Qt::Key_Delete), &Zelk::mnuED_Click, true},
        {"全部選択", QKeySequence(Qt::CTRL | Qt::Key_A), &Zelk::mnuEA_Click, true},
    };
    QList<QKeySequence> taken;
    for (const Item& item : items) {
        QAction* action = mnuE_->addAction(QString::fromUtf8(item.caption));
        action->setShortcut(item.key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setVisible(item.visible);
        connect(action, &QAction::triggered, this, item.click);
        addAction(action);
        if (item.visible)
            taken.append(item.key);
    }
    // The composition window follows the console, from the first line on.
    common_.KeepComposition = true;
    composition_ = new CompositionWindow(common_, this);
    composition_->OfferIn(text1_);
    taken.append(CompositionWindow::OpenKey());
    text1_->SetTakenKeys(taken);

    messageLabel_ = new QLabel(text1_->viewport());
    messageLabel_->setObjectName(QStringLiteral("Messages"));
    messageLabel_->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #fff4f0; color: #a00000; border: 1px solid #a00000; padding: 2px 4px; }"));
    messageLabel_->setFont(QApplication::font());  // the print surface's font
    messageLabel_->setWordWrap(true);
    messageLabel_->hide();

#if QT_CONFIG(sessionmanager)
    // The desktop session is ending: keep the console.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SaveAtExit(); });
#endif

    Load();
    text1_->setFocus();
}

Zelk::~Zelk() = default;

Board* Zelk::board() const { return board_.data(); }

void Zelk::Load()
{
    text1_->SetText("");
    const Result<int> count = LoadDat("MW.DAT", common_.ElemDat, *surface_);
    common_.ElemCount = static_cast<std::int16_t>(count.value_or(0));
    helpFile_ = "Zelk.chm";
}

void Zelk::Text1_KeyPress(int keyCode)
{
    messageLabel_->hide();
    if (keyCode != 13)
        return;
    lastMessages_.clear();
    TextAreaConsole console(*text1_);
    if (PressEnter(console, common_, *surface_, *this) == EnterOutcome::Evaluated)
        composition_->Refresh();
}

void Zelk::Text1_KeyDone(int keyCode)
{
    if (keyCode == 13 && !lastMessages_.empty())
        ShowMessages();
}

// The messages of the last Enter, next to the caret: the surface they are
// printed on lies under the console.
void Zelk::ShowMessages()
{
    QStringList lines;
    for (std::size_t i = 0; i < lastMessages_.size() && i < kShownMessages; ++i)
        lines << QString::fromStdString(lastMessages_[i]);
    if (lastMessages_.size() > kShownMessages)
        lines << QStringLiteral("…");
    messageLabel_->setText(lines.join(u'\n'));
    messageLabel_->setMaximumWidth(std::max(40, text1_->viewport()->width() - 8));
    messageLabel_->adjustSize();
    const QRect caret = text1_->cursorRect();
    const QSize room = text1_->viewport()->size() - messageLabel_->size();
    int x = std::clamp(caret.left(), 0, std::max(0, room.width()));
    int y = caret.bottom() + 2;
    if (y > room.height())  // no room below the caret's line: above it
        y = std::max(0, caret.top() - messageLabel_->height() - 2);
    messageLabel_->move(x, y);
    messageLabel_->show();
    messageLabel_->raise();
}

bool Zelk::SaveConsole(std::string* error)
{
    std::string reason;
    if (TextSave(text1_->Text(), &reason))
        return true;
    if (error != nullptr)
        *error = "the console could not be saved to \"" + std::string(kSaveFileName) + "\": " + reason;
    return false;
}

// At the end of the run nobody is left to ask: a failed save is told on
// standard error.
void Zelk::SaveAtExit()
{
    std::string error;
    if (!SaveConsole(&error))
        std::fprintf(stderr, "zelk: %s\n", error.c_str());
}

void Zelk::Command1_Click()
{
    std::string error;
    if (!SaveConsole(&error)) {
        ShowProblem(QStringLiteral("The console was not cleared, because ") + QString::fromStdString(error) +
                    QStringLiteral(".\nIts text is still here; CLR clears it once the save file can be written."));
        return;
    }
    text1_->SetText("");
}

void Zelk::Command2_Click() { text1_->SetText(TextLoad()); }

void Zelk::Command3_Click() { SendKey(this, Qt::Key_F1); }

void Zelk::Command4_Click()
{
    if (board_.isNull())
        board_ = new Board(common_, this);
    board_->Present();
}

void Zelk::Help() { Command3_Click(); }
void Zelk::ClearConsole() { Command1_Click(); }
void Zelk::ResumeConsole() { Command2_Click(); }
void Zelk::ShowElementList() { Command4_Click(); }

void Zelk::ShowHomePage()
{
    if (!ie_ && desktop_.createBrowser)
        ie_ = desktop_.createBrowser();
    if (!ie_) {
        ShowProblem(QStringLiteral("The home page cannot be shown: there is no browser."));
        return;
    }
    std::optional<std::string> problem = ie_->Navigate(desktop_.homePage);
    if (!problem)
        problem = ie_->SetVisible(true);
    if (problem)
        ShowProblem(QString::fromStdString(*problem));
}

void Zelk::StartProgram(const std::string& commandLine)
{
    if (desktop_.launcher == nullptr)
        return;
    if (std::optional<std::string> problem = desktop_.launcher->Start(commandLine))
        ShowProblem(QString::fromStdString(*problem));
}

void Zelk::ElementsReloaded()
{
    if (!board_.isNull() && board_->isVisible())
        board_->RebuildList();
}

void Zelk::OpenHelp()
{
    if (desktop_.help == nullptr)
        return;
    if (std::optional<std::string> problem = desktop_.help->Open(helpFile_))
        ShowProblem(QString::fromStdString(*problem));
}

// A problem the user should know of, without stopping the console.
void Zelk::ShowProblem(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// The edit keys act on the console, also while a button has the focus: a
// button has no text of its own. Cut and copy with nothing selected leave the
// clipboard as it was.
void Zelk::mnuET_Click()
{
    if (text1_->HasSelection())
        QApplication::clipboard()->setText(text1_->SelTextForClipboard());
    text1_->SetSelText(QString());
}

void Zelk::mnuEC_Click()
{
    if (text1_->HasSelection())
        QApplication::clipboard()->setText(text1_->SelTextForClipboard());
}

void Zelk::mnuEV_Click() { text1_->SetSelText(QApplication::clipboard()->text()); }

void Zelk::mnuED_Click() { text1_->SetSelText(QString()); }

void Zelk::mnuEA_Click() { text1_->SelectAllText(); }

void Zelk::Form_Activate()
{
    const int w = PxToTwips(width());
    const int h = PxToTwips(height());
    if (w < 2800 || h < 1000)
        return;
    Move(text1_, 10, 10, w - 10, h - 550);
    Move(command1_, w - 700, h - 460);
    Move(command2_, w - 1650, h - 460);
    Move(command3_, 840, h - 460);
    Move(command4_, 120, h - 460);
}

void Zelk::Form_Resize() { Form_Activate(); }

void Zelk::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Zelk::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void Zelk::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OpenHelp();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Zelk::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    int y = metrics.ascent();
    for (const std::string& line : printed_) {
        if (y - metrics.ascent() > height())
            break;
        painter.drawText(0, y, QString::fromStdString(line));
        y += metrics.lineSpacing();
    }
}

// Every way of closing saves the console and ends the program, the element
// list window with it. A save that fails is told on standard error.
void Zelk::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        SaveAtExit();
    }
    if (!board_.isNull())
        board_->close();
    event->accept();
    QCoreApplication::quit();
}

}  // namespace zelk
