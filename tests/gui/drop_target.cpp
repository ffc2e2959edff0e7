// Another program for the window scripts to drag the console's text to: a
// window titled "drop target" at (400, 0) that takes each text dropped on
// it as a move where the drag offers one, and as the drag proposes
// otherwise. For each drop it prints a line on standard output: the action
// taken ("move" or "copy") and the text, a line break in it written "\n".

#include <cstdio>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace {

class DropTarget : public QWidget {
public:
    DropTarget()
    {
        setWindowTitle(QStringLiteral("drop target"));
        setAcceptDrops(true);
        setGeometry(400, 0, 300, 200);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { Take(*event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Take(*event); }
    void dropEvent(QDropEvent* event) override
    {
        Take(*event);
        QString text = event->mimeData()->text();
        text.replace(u'\n', QStringLiteral("\\n"));
        std::printf("%s %s\n", event->dropAction() == Qt::MoveAction ? "move" : "copy", text.toUtf8().constData());
        std::fflush(stdout);
    }

private:
    static void Take(QDropEvent& event)
    {
        if (!event.mimeData()->hasText())
            return;
        event.setDropAction((event.possibleActions() & Qt::MoveAction) != 0 ? Qt::MoveAction : event.proposedAction());
        event.accept();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DropTarget target;
    target.show();
    return QApplication::exec();
}
