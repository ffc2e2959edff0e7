// Another program for the window scripts to drag the console's text to: a
// window titled "drop target" at (400, 0) that takes each text dropped on
// it as a move where the drag offers one, and as the drag proposes
// otherwise. For each drop it prints a line on standard output: the action
// taken ("move" or "copy") and the text, a line break in it written "\n".
//
// With --always-move it is "forcing drop target" at (400, 250) and takes
// every drop as a move, also one the drag offers as a copy only, as some
// programs of other toolkits do. (The toolkit's own setDropAction keeps to
// the actions offered, so the action is set past it.)

#include <cstdio>

#include <QApplication>
#include <QByteArrayView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace {

// Sets the action of a drop whatever the drag offers, through a pointer to
// the event's protected member, which a class derived from it may form.
class ForcedDrop : public QDropEvent {
public:
    static void Move(QDropEvent& event) { event.*kAction = Qt::MoveAction; }

private:
    static constexpr Qt::DropAction QDropEvent::*kAction = &ForcedDrop::m_dropAction;
};

class DropTarget : public QWidget {
public:
    explicit DropTarget(bool alwaysMove) : alwaysMove_(alwaysMove)
    {
        setWindowTitle(alwaysMove ? QStringLiteral("forcing drop target") : QStringLiteral("drop target"));
        setAcceptDrops(true);
        setGeometry(400, alwaysMove ? 250 : 0, 300, 200);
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
    void Take(QDropEvent& event) const
    {
        if (!event.mimeData()->hasText())
            return;
        event.setDropAction((event.possibleActions() & Qt::MoveAction) != 0 ? Qt::MoveAction : event.proposedAction());
        if (alwaysMove_)
            ForcedDrop::Move(event);
        event.accept();
    }

    bool alwaysMove_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DropTarget target(argc > 1 && QByteArrayView(argv[1]) == "--always-move");
    target.show();
    return QApplication::exec();
}
