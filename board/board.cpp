#include "board/board.h"

#include <QPalette>
#include <QString>
#include <QTextOption>

#include "board/board_list.h"
#include "desktop/app_icon.h"
#include "desktop/fonts.h"
#include "desktop/twips_layout.h"

namespace zelk {
namespace {

constexpr int kClientWidth = 4680;   // twips
constexpr int kClientHeight = 3090;  // twips

}  // namespace

Board::Board(const Common& common, QWidget* parent)
    : QWidget(parent, Qt::Window), common_(common), text1_(new QPlainTextEdit(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("登録データ"));
    setWindowIcon(AppIcon());
    resize(TwipsToPx(kClientWidth), TwipsToPx(kClientHeight));

    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long run without blanks still wraps at the right edge.
    text1_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text1_->setReadOnly(false);
    text1_->setFont(JapaneseGothicFont(12));
    QPalette palette = text1_->palette();
    palette.setColor(QPalette::Base, QColor(255, 224, 192));
    text1_->setPalette(palette);
    text1_->setGeometry(0, 0, TwipsToPx(4695), TwipsToPx(3135));
    new TwipsLayout(this, [this](int width, int height) { PlaceInTwips(text1_, 0, 0, width, height); });
    setFocusProxy(text1_);
    text1_->setFocus();

    Load();
}

void Board::Load()
{
    text1_->setPlainText(QString::fromStdString(BoardList(common_)));
}

void Board::RebuildList() { Load(); }

}  // namespace zelk
