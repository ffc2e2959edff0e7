/*
 * Reports to standard error first, which works at any stage of starting, and then in a box if Qt
 * can show one.
 */
#include "desktop/startup_problem.h"

#include <cstdio>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "desktop/app_icon.h"

namespace zelk {

void ReportStartupProblem(const std::string& message)
{
    std::fprintf(stderr, "zelk: %s\n", message.c_str());
    std::fflush(stderr);
    // The cast gives null both before any application object exists and for one without widgets; a
    // QMessageBox needs a QApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zelk"),
                    QStringLiteral("Zelk cannot start: %1.").arg(QString::fromStdString(message)),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StartupProblem"));
    box.setWindowIcon(AppIcon());
    box.exec();
}

}  // namespace zelk
