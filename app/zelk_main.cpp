// zelk: the desktop window.
//
//   zelk [--folder DIR | --user-folder] [--home-page URL]
//
// Zelk reads "MW.DAT" and keeps "Zelk.$$$" in its working folder. With
// --folder it first makes DIR that folder (creating it, and giving it a copy
// of the shipped MW.DAT when it holds none); --user-folder does the same with
// the per-user data folder ($XDG_DATA_HOME/zelk, by default
// ~/.local/share/zelk), as the desktop menu starts it.

#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>
#include <QCommandLineParser>

#include "common/shared.h"
#include "common/version.h"
#include "console/zelk_window.h"
#include "desktop/app_icon.h"
#include "desktop/browser.h"
#include "runtime/data_dir.h"
#include "desktop/help_viewer.h"
#include "desktop/launcher.h"
#include "desktop/quit_signals.h"
#include "desktop/settings.h"
#include "runtime/user_folder.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelk"));
    QApplication::setApplicationVersion(QString::fromLatin1(zelk::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.zelkcalc.Zelk"));
    QApplication::setWindowIcon(zelk::AppIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Formula weight calculator"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Work in DIR: read MW.DAT and keep Zelk.$$$ there."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption userFolder(QStringLiteral("user-folder"),
                                        QStringLiteral("Work in the per-user data folder (%1).")
                                            .arg(QString::fromStdString(zelk::DefaultUserFolder())));
    const QCommandLineOption homePage(QStringLiteral("home-page"),
                                      QStringLiteral("The address the \"web\" command shows."),
                                      QStringLiteral("URL"));
    parser.addOption(folder);
    parser.addOption(userFolder);
    parser.addOption(homePage);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "zelk: unexpected argument \"%s\"\n",
                     parser.positionalArguments().constFirst().toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(folder) && parser.isSet(userFolder)) {
        std::fprintf(stderr, "zelk: --folder and --user-folder cannot be used together\n");
        return 2;
    }

    std::optional<std::string> workFolder;
    if (parser.isSet(folder))
        workFolder = parser.value(folder).toStdString();
    else if (parser.isSet(userFolder))
        workFolder = zelk::DefaultUserFolder();
    if (workFolder) {
        std::string error;
        if (!zelk::EnterFolder(*workFolder, zelk::FindDataFile("MW.DAT"), &error)) {
            std::fprintf(stderr, "zelk: %s\n", error.c_str());
            return 1;
        }
    }

    std::optional<std::string> homePageValue;
    if (parser.isSet(homePage))
        homePageValue = parser.value(homePage).toStdString();

    const std::unique_ptr<zelk::Launcher> launcher = zelk::MakeDesktopLauncher();
    const std::unique_ptr<zelk::HelpViewer> help = zelk::MakeDesktopHelpViewer();
    const std::unique_ptr<zelk::Browser> browser = zelk::MakeDesktopBrowser();
    zelk::Desktop desktop;
    desktop.launcher = launcher.get();
    desktop.help = help.get();
    desktop.browser = browser.get();
    desktop.homePage = zelk::HomePageAddress(homePageValue);

    zelk::Common common;
    zelk::Zelk window(common, desktop);
    zelk::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &zelk::QuitSignals::quitRequested, &window, &QWidget::close);
    window.show();
    return QApplication::exec();
}
