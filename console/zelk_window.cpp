#include "console/zelk_window.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include <QAccessible>
#include <QAccessibleEvent>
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
#include <QTextCursor>
#include <QTextDocument>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include "board/board.h"
#include "common/version.h"
#include "console/composition_window.h"
#include "console/large_text.h"
#include "console/line_entry.h"
#include "console/notice.h"
#include "console/save_file.h"
#include "console/text_area.h"
#include "desktop/app_icon.h"
#include "desktop/browser.h"
#include "desktop/busy_cursor.h"
#include "desktop/help_viewer.h"
#include "desktop/launcher.h"
#include "desktop/sent_keys.h"
#include "desktop/twips_layout.h"
#include "elements/loaddat.h"

namespace zelk {

namespace {

// The buttons act on the console and leave it the keyboard focus: a click
// does not take it (Tab still reaches them), and a focused button is pressed
// by Enter as by Space. Their colours are their own, so the text colour is
// set beside the background (a dark desktop scheme would give light text),
// and a focused button shows a dark frame twice the usual width.
QPushButton* MakeButton(const QString& caption, QColor colour, int left, int top, int width, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #000000;"
                                         " border: 1px solid #808080; border-radius: 3px; }"
                                         "QPushButton:focus { border: 2px solid #000080; }"
                                         "QPushButton:pressed { background-color: %2; }")
                              .arg(colour.name(), colour.darker(115).name()));
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(true);
    PlaceInTwips(button, left, top, width, 375);
    return button;
}

void Describe(QWidget* control, const QString& name, const QString& tip)
{
    control->setAccessibleName(name);
    control->setToolTip(tip);
}

// The message strip above the buttons is at most this part of the console.
constexpr int kMessageStripShare = 2;  // one half

// The folder relative names are looked up in.
std::string CurrentFolder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

// The most message lines kept on the surface and shown over the console.
constexpr std::size_t kSurfaceLines = 1000;
constexpr std::size_t kShownMessages = 8;

// The characters selected in a text area.
qsizetype Selected(const QPlainTextEdit* text)
{
    const QTextCursor cursor = text->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

// The item `name` of a context menu made by the text widget does `act`
// instead: an item like it takes its place.
void TakeOver(QMenu& menu, const QString& name, std::function<void()> act)
{
    QAction* own = menu.findChild<QAction*>(name);
    if (own == nullptr)
        return;
    auto* item = new QAction(own->icon(), own->text(), &menu);
    item->setObjectName(name);
    item->setEnabled(own->isEnabled());
    QObject::connect(item, &QAction::triggered, &menu, std::move(act));
    menu.insertAction(own, item);
    menu.removeAction(own);
}

// The submenu of Unicode control characters that the text widget's menu
// gains where the desktop asks for right-to-left extensions puts its
// character in over the selection at once, unchecked: a submenu like it
// takes its place, each item of which puts its character in through the
// item it stands for, unless the console refuses the edit (RefusesEdit)
// because a line would be too long. Qt's own submenu stays, unshown, as it
// is, for it tells its characters by their places among its items. It is
// known by the name of its class, which is Qt's own and has no header.
void CheckControlCharacters(QMenu& menu, TextArea& area)
{
    for (QAction* entry : menu.actions()) {
        QMenu* own = entry->menu();
        if (own == nullptr || !own->inherits("QUnicodeControlCharacterMenu"))
            continue;
        auto* checked = new QMenu(own->title(), &menu);
        for (QAction* character : own->actions()) {
            QAction* item = checked->addAction(character->text());
            QObject::connect(item, &QAction::triggered, item, [&area, character] {
                // Each item puts in one character, none of them a line break:
                // counted as this one.
                const QTextCursor cursor = area.textCursor();
                if (area.RefusesEdit(cursor.selectionStart(), cursor.selectionEnd(), u"\u200E"))
                    return;
                const BusyCursor busy(Selected(&area));
                character->trigger();
            });
        }
        menu.insertMenu(entry, checked);
        menu.removeAction(entry);
    }
}

#if QT_CONFIG(sessionmanager)
// The desktop's session manager, as the window sees it.
class DesktopSessionEnd : public SessionEnd {
public:
    explicit DesktopSessionEnd(QSessionManager& manager) : manager_(manager) {}
    bool AllowsInteraction() override { return manager_.allowsInteraction(); }
    void Release() override { manager_.release(); }
    void Cancel() override { manager_.cancel(); }

private:
    QSessionManager& manager_;
};
#endif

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

Zelk::Zelk(Common& common, Desktop desktop, Safeguards safeguards, QWidget* parent)
    : QWidget(parent),
      common_(common),
      desktop_(std::move(desktop)),
      surface_(std::make_unique<Surface>(*this)),
      safeguards_(safeguards)
{
    setWindowTitle(QStringLiteral("Orunoの分子量計算 Zelk ") + QString::fromLatin1(kVersion));
    setWindowIcon(AppIcon());
    setAccessibleName(QStringLiteral("Zelk"));
    // The windows keep their light backgrounds on every desktop scheme, and
    // their text takes the dark colour that reads on them.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    background.setColor(QPalette::WindowText, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
    resize(TwipsToPx(4980), TwipsToPx(3180));

    MakeConsole();
    MakeButtons();
    QList<QKeySequence> taken = MakeEditMenu();
    taken.append(MakeContextMenu());
    text1_->SetTakenKeys(taken);
    MakeMessageStrip();
    new TwipsLayout(this, [this](int width, int height) { Arrange(width, height); });
    FollowSession();

    Load();
    text1_->setFocus();
    StartSafeguards();
}

// The console Text1: a serif text on a light yellow page, with a vertical
// scroll bar always shown and no horizontal one (its lines wrap).
void Zelk::MakeConsole()
{
    text1_ = new TextArea(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    PlaceInTwips(text1_, 0, 0, 4695, 2535);
    text1_->setFrameShape(QFrame::NoFrame);
    // Tab goes on to the buttons, in the tab order below.
    text1_->setTabChangesFocus(true);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette console = text1_->palette();
    console.setColor(QPalette::Base, QColor(255, 255, 192));
    console.setColor(QPalette::Text, Qt::black);
    text1_->setPalette(console);
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(14.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    text1_->setFont(font);
    connect(text1_, &TextArea::keyPressed, this, &Zelk::Text1_KeyPress);
    connect(text1_, &TextArea::keyDone, this, &Zelk::Text1_KeyDone);
    large_ = new LargeText(*text1_, this);
    large_->setObjectName(QStringLiteral("LargeText"));
    // The paste of the console's context menu and a drop go as Ctrl+V does.
    text1_->SetInsertHandler([this](const QString& text) { PasteText(text); });
    // An edit that would make a line too long is refused, and says so.
    connect(text1_, &TextArea::editRefused, this, &Zelk::ShowProblem);
}

// The buttons CLR, Resume, ? and Data below the console, in the tab order
// after it.
void Zelk::MakeButtons()
{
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
    Describe(text1_, QStringLiteral("Console"),
             QStringLiteral("Type a formula and press Enter for its formula weight.\n"
                            "Command words: clear, resume, help, data."));
    Describe(command1_, QStringLiteral("CLR"),
             QStringLiteral("Saves the console to Zelk.$$$ and empties it (Ctrl+Z brings the text back).\n"
                            "Command word: clear or clr."));
    Describe(command2_, QStringLiteral("Resume"),
             QStringLiteral("Puts the text of Zelk.$$$ back in the console (Ctrl+Z undoes it).\n"
                            "Command word: resume."));
    Describe(command3_, QStringLiteral("Help"), QStringLiteral("Opens the help (F1).\nCommand word: help."));
    Describe(command4_, QStringLiteral("Data"),
             QStringLiteral("Shows the list of the element symbols loaded.\nCommand word: data."));
    setTabOrder(text1_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, command3_);
    setTabOrder(command3_, command4_);
}

// The hidden Edit menu; returns the keys its visible items take.
QList<QKeySequence> Zelk::MakeEditMenu()
{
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
    return taken;
}

// The composition window's key and the console's context menu; returns the
// key the composition takes.
QKeySequence Zelk::MakeContextMenu()
{
    // The composition of each result is kept from the first line on; its
    // window is made when it is first opened, by its key or by the item the
    // console's context menu gains.
    common_.KeepComposition = true;
    auto* openComposition = new QAction(QStringLiteral("Composition"), this);
    openComposition->setShortcut(CompositionWindow::OpenKey());
    openComposition->setShortcutContext(Qt::WindowShortcut);
    connect(openComposition, &QAction::triggered, this, &Zelk::OpenComposition);
    addAction(openComposition);
    text1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text1_, &QWidget::customContextMenuRequested, this, [this, openComposition](const QPoint& pos) {
        QMenu* menu = text1_->createStandardContextMenu(pos);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Its cut and delete are the edit keys', which refuse to join lines
        // into one too long; its control characters are checked the same.
        TakeOver(*menu, QStringLiteral("edit-cut"), [this] { mnuET_Click(); });
        TakeOver(*menu, QStringLiteral("edit-delete"), [this] { mnuED_Click(); });
        // Its undo and redo show the caret's lines afterwards, as the keys do.
        TakeOver(*menu, QStringLiteral("edit-undo"), [this] { text1_->UndoEdit(); });
        TakeOver(*menu, QStringLiteral("edit-redo"), [this] { text1_->RedoEdit(); });
        CheckControlCharacters(*menu, *text1_);
        menu->addSeparator();
        menu->addAction(openComposition);
        menu->popup(text1_->viewport()->mapToGlobal(pos));
    });
    return CompositionWindow::OpenKey();
}

void Zelk::MakeMessageStrip()
{
    // The messages of the last Enter show in a strip above the buttons: the
    // console gives up the strip's height, so the line they are about stays
    // in sight, and the buttons keep their places.
    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName(QStringLiteral("Messages"));
    messageLabel_->setAccessibleName(QStringLiteral("Messages"));
    messageLabel_->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #fff4f0; color: #a00000; border: 1px solid #a00000; padding: 2px 4px; }"));
    messageLabel_->setFont(QApplication::font());  // the print surface's font
    messageLabel_->setWordWrap(true);              // between words only
    messageLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messageLabel_->hide();
    // The window's own notices below them, in a colour of their own.
    noticeLabel_ = new QLabel(this);
    noticeLabel_->setObjectName(QStringLiteral("Notices"));
    noticeLabel_->setAccessibleName(QStringLiteral("Notices"));
    noticeLabel_->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #eef4ff; color: #003078; border: 1px solid #003078; padding: 2px 4px; }"));
    noticeLabel_->setFont(QApplication::font());
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noticeLabel_->hide();
    consoleArea_ = text1_->geometry();
    // Any change of the console's text dismisses them; an Enter shows the
    // new ones after its own changes.
    connect(text1_->document(), &QTextDocument::contentsChanged, this, &Zelk::HideMessages);
}

// The desktop session is ending: keep the console.
void Zelk::FollowSession()
{
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        DesktopSessionEnd session(manager);
        CommitData(session);
    });
#endif
}

Zelk::~Zelk() = default;

void Zelk::Load()
{
    const Result<int> count = LoadDat("MW.DAT", common_.ElemDat, *surface_);
    common_.ElemCount = static_cast<std::int16_t>(count.value_or(0));
    ReportElementFile(count);
    helpFile_ = "Zelk.chm";
}

void Zelk::Text1_KeyPress(int keyCode)
{
    if (keyCode == 27)
        HideMessages();
    if (keyCode != 13)
        return;
    lastMessages_.clear();
    lastNotices_.clear();
    TextAreaConsole console(*text1_);
    EnterReport report;
    if (PressEnter(console, common_, *surface_, *this, evaluator_, &report) != EnterOutcome::Evaluated)
        return;
    // A line read only in part gets a notice, unless it printed a message
    // (which tells of it already) or was a failed xchg (told of above).
    const Unread unread = FindUnread(common_.CurLine, report.unreadColumn);
    if (!report.printed && lastNotices_.empty() && unread.column != 0)
        lastNotices_.push_back(UnreadNotice(unread));
    compositionNote_ = QString::fromStdString(report.printed ? std::string(kFaultyLineNote)
                                                             : UnreadCompositionNote(unread));
    if (composition_ != nullptr) {
        composition_->SetNote(compositionNote_);
        if (composition_->isVisible())
            composition_->Refresh();
    }
}

void Zelk::Text1_KeyDone(int keyCode)
{
    if (keyCode == 13 && (!lastMessages_.empty() || !lastNotices_.empty()))
        ShowMessages();
}

// The messages of the last Enter, in the strip above the buttons: the
// surface they are printed on lies under the console. Its notices follow
// them in a label of their own.
void Zelk::ShowMessages()
{
    QStringList lines;
    for (std::size_t i = 0; i < lastMessages_.size() && i < kShownMessages; ++i)
        lines << QString::fromStdString(lastMessages_[i]);
    if (lastMessages_.size() > kShownMessages)
        lines << QStringLiteral("…");
    messageLabel_->setText(lines.join(u'\n'));
    messageLabel_->setVisible(!lines.isEmpty());
    messageLabel_->raise();
    QStringList notices;
    for (const std::string& notice : lastNotices_)
        notices << QString::fromStdString(notice);
    noticeLabel_->setText(notices.join(u'\n'));
    noticeLabel_->setVisible(!notices.isEmpty());
    noticeLabel_->raise();
    PlaceMessages();
    // Told to assistive technology as an alert, read out without a move of
    // the focus.
    if (!lines.isEmpty() || !notices.isEmpty()) {
        QAccessibleEvent alert(lines.isEmpty() ? noticeLabel_ : messageLabel_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void Zelk::HideMessages()
{
    if (messageLabel_->isHidden() && noticeLabel_->isHidden())
        return;
    messageLabel_->hide();
    noticeLabel_->hide();
    PlaceMessages();
}

// The console fills its area but for the message strip, when one is shown,
// at the area's foot, the messages above the notices; the caret's line and
// the one before it are scrolled into what is left.
void Zelk::PlaceMessages()
{
    if (messageLabel_->isHidden() && noticeLabel_->isHidden()) {
        text1_->setGeometry(consoleArea_);
        return;
    }
    const int width = consoleArea_.width();
    const int most = consoleArea_.height() / kMessageStripShare;
    const int wanted = noticeLabel_->isHidden() ? 0 : noticeLabel_->heightForWidth(width);
    // Messages and notices share the strip; each keeps at least half of it
    // when the other wants more.
    const int messages =
        messageLabel_->isHidden() ? 0 : std::min(messageLabel_->heightForWidth(width), most - std::min(wanted, most / 2));
    const int notices = std::min(wanted, most - messages);
    QRect console = consoleArea_;
    console.setHeight(consoleArea_.height() - messages - notices);
    text1_->setGeometry(console);
    messageLabel_->setGeometry(consoleArea_.left(), console.bottom() + 1, width, messages);
    noticeLabel_->setGeometry(consoleArea_.left(), console.bottom() + 1 + messages, width, notices);
    text1_->ShowCaretLines();
}

bool Zelk::SaveConsole(std::string* error)
{
    // A save never writes a half-loaded text: a stepwise Resume or paste
    // under way (a close or a quit signal came in the middle of it) is
    // cancelled first, so the console saved is the one before it, or, once
    // all of its text is in, saved as it will be.
    const BusyCursor busy(text1_->document()->characterCount());
    ConsolePieces text = large_->TextToSave();
    const Result<Written> saved = TextSave([&text] { return text.Next(); });
    if (saved)
        return true;
    if (error != nullptr)
        *error = "the console could not be saved to \"" + std::string(kSaveFileName) + "\": " + saved.error().message;
    return false;
}

void Zelk::Command1_Click()
{
    if (safeguards_.readOnly) {
        ShowProblem(QStringLiteral("The console was not cleared: this window is read-only, because another Zelk "
                                   "window holds this folder, and CLR would save over its console.\n"
                                   "Ctrl+A, Delete empties the console without saving."));
        return;
    }
    const BusyCursor busy(text1_->document()->characterCount());
    std::string error;
    if (!SaveConsole(&error)) {
        ShowProblem(QStringLiteral("The console was not cleared, because ") + QString::fromStdString(error) +
                    QStringLiteral(".\nIts text is still here; CLR clears it once the save file can be written."));
        return;
    }
    text1_->ReplaceAllText("");
}

void Zelk::Command2_Click()
{
    // The save file, or its backup when the save file holds only blank
    // lines; nothing when the user said no to what was found.
    const std::optional<std::string> file = ChooseResumeFile();
    if (!file)
        return;
    // A save file beyond what the console holds is not read at all.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(*file, ec);
    if (const QString refused = RefusalToResume(ec ? 0 : static_cast<long long>(bytes));
        !refused.isEmpty()) {
        ShowProblem(refused);
        return;
    }
    const Result<LoadedText> loaded = ReadSaveFile(*file);
    if (!loaded) {
        // A save file that is there but cannot be read is not an empty one:
        // the console stays as it is.
        ShowProblem(QStringLiteral("Resume did not change the console: it ") +
                    QString::fromStdString(loaded.error().message) + QStringLiteral("."));
        return;
    }
    QString widgetText = ToWidgetText(loaded->text);
    // A line the window cannot lay out in good time is not put in either.
    if (const std::optional<LongLine> line = FindLongLine(widgetText)) {
        ShowProblem(QStringLiteral("Resume was refused: ") +
                    LongLineReason(*line, QStringLiteral(" of the save file \"%1\"")
                                                         .arg(QString::fromStdString(*file))) +
                    QStringLiteral(".\nThe console and the save file are kept as they are."));
        return;
    }
    // A big text goes in stepwise (Escape cancels it, a close saves the
    // console as it was before it): one edit block, each piece joined to the
    // one before with QTextCursor::joinPreviousEditBlock, then the old text
    // removed in the same block, so an undoable Resume stays one undo step.
    large_->ReplaceAll(std::move(widgetText));
    if (loaded->Converted() && !conversionNoticeShown_) {
        conversionNoticeShown_ = true;
        ShowProblem(QString::fromStdString(ConversionNotice(*loaded, *file)));
    }
}

void Zelk::Command3_Click() { SendKey(this, Qt::Key_F1); }

void Zelk::Command4_Click()
{
    if (board_.isNull())
        board_ = new Board(common_, this);
    board_->Present();
}

void Zelk::OpenComposition()
{
    if (composition_ == nullptr) {
        composition_ = new CompositionWindow(common_, this);
        composition_->SetNote(compositionNote_);
    }
    composition_->Open();  // refreshed as it shows
}

void Zelk::Help() { Command3_Click(); }
void Zelk::ClearConsole() { Command1_Click(); }
void Zelk::ResumeConsole() { Command2_Click(); }
void Zelk::ShowElementList() { Command4_Click(); }

void Zelk::ShowHomePage()
{
    Browser* ie = desktop_.browser;
    if (ie == nullptr) {
        ShowProblem(desktop_.homePage.empty()
                        ? QStringLiteral("The home page cannot be shown: no browser was found.")
                        : QStringLiteral("The home page %1 cannot be shown: no browser was found.")
                              .arg(QString::fromStdString(desktop_.homePage)));
        return;
    }
    std::optional<std::string> problem = ie->Navigate(desktop_.homePage);
    if (!problem)
        problem = ie->SetVisible(true);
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
    // The last result has no composition now: the note about its line goes.
    compositionNote_.clear();
    if (composition_ != nullptr) {
        composition_->SetNote(compositionNote_);
        if (composition_->isVisible())
            composition_->Refresh();
    }
}

// "xchg" tells in the message strip what it loaded, or where it looked for
// the file it could not load; the element list follows as before.
void Zelk::ElementFileRead(const std::string& name, const Result<int>& loaded)
{
    if (loaded && *loaded > 0)
        lastNotices_.push_back(ElementsLoadedNotice(name, *loaded));
    else
        lastNotices_.push_back(ElementsNotLoadedNotice(name, CurrentFolder(), loaded));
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
    if (text1_->RefusesRemovingSelection(true))
        return;  // the clipboard is kept too
    const BusyCursor busy(Selected(text1_));
    if (text1_->HasSelection())
        QApplication::clipboard()->setText(text1_->SelTextForClipboard());
    text1_->SetSelText(QString());
}

void Zelk::mnuEC_Click()
{
    const BusyCursor busy(Selected(text1_));
    if (text1_->HasSelection())
        QApplication::clipboard()->setText(text1_->SelTextForClipboard());
}

void Zelk::mnuEV_Click() { PasteText(QApplication::clipboard()->text()); }

// A big paste or drop goes in stepwise, as one edit block (see
// Command2_Click); one beyond what the console holds is refused.
void Zelk::PasteText(const QString& text)
{
    if (const QString refused = large_->ReplaceSelection(text); !refused.isEmpty())
        ShowProblem(refused);
}

void Zelk::mnuED_Click()
{
    if (!text1_->RefusesRemovingSelection())
        text1_->SetSelText(QString());
}

void Zelk::mnuEA_Click() { text1_->SelectAllText(); }

// The console fills the client area but for a margin and the row of
// buttons; CLR and Resume keep to the right edge, ? and Data to the left.
void Zelk::Arrange(int width, int height)
{
    PlaceInTwips(text1_, 10, 10, width - 10, height - 550);
    consoleArea_ = text1_->geometry();
    PlaceInTwips(command1_, width - 700, height - 460);
    PlaceInTwips(command2_, width - 1650, height - 460);
    PlaceInTwips(command3_, 840, height - 460);
    PlaceInTwips(command4_, 120, height - 460);
    PlaceMessages();
}

void Zelk::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OpenHelp();
        return;
    }
    // Escape on a focused button, which leaves it to the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        HideMessages();
        return;
    }
    // A character typed on a focused button (which presses on Space and
    // Enter only, and leaves other keys to the window) is the console's: it
    // goes in at the caret, and the focus with it, so that the Enter after
    // it is the console's too. (Only while the console lacks the focus: a
    // key it leaves comes back here.)
    if (const QString typed = event->text(); !typed.isEmpty() && typed.front().isPrint() && !text1_->hasFocus() &&
                                             (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0) {
        text1_->setFocus(Qt::OtherFocusReason);
        QKeyEvent key(event->type(), event->key(), event->modifiers(), typed, event->isAutoRepeat(), event->count());
        QApplication::sendEvent(text1_, &key);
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
// list window with it. A save that fails asks the user what to do; at a quit
// signal it is told on standard error.
void Zelk::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        if (!SaveAtClose()) {  // the user keeps the window open
            closing_ = false;
            event->ignore();
            return;
        }
    }
    if (!board_.isNull())
        board_->close();
    event->accept();
    QCoreApplication::quit();
}

}  // namespace zelk
