// zelk: the desktop window.
//
//   zelk [--folder DIR | --user-folder] [--home-page URL]
//
// Zelk reads "MW.DAT" and keeps "Zelk.$$$" in its working folder. With
// --folder it first makes DIR that folder (creating it, and giving it a copy
// of the shipped MW.DAT when it holds none); --user-folder does the same with
// the per-user data folder ($XDG_DATA_HOME/zelk, by default
// ~/.local/share/zelk), as the desktop menu starts it.
//
// The options are read before the toolkit starts, so --help, --version and a
// mistyped command line are answered without a display, and a session
// without any display is told so in one line instead of the toolkit's abort.

#include <cstdio>
#include <future>
#include <optional>
#include <string>

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QStringList>
#include <QThread>

#include "app/zelk_start.h"
#include "common/shared.h"
#include "common/version.h"
#include "console/recovery_file.h"
#include "console/recovery_last_resort.h"
#include "console/save_file.h"
#include "console/zelk_window.h"
#include "desktop/app_icon.h"
#include "desktop/browser.h"
#include "desktop/folder_lock.h"
#include "desktop/fonts.h"
#include "desktop/help_viewer.h"
#include "desktop/launch_plan.h"
#include "desktop/launcher.h"
#include "desktop/quit_signals.h"
#include "desktop/settings.h"
#include "desktop/startup_problem.h"
#include "runtime/data_dir.h"
#include "runtime/files.h"
#include "runtime/memory.h"
#include "runtime/side_thread.h"
#include "runtime/user_folder.h"

namespace {

struct Options {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption folder{QStringLiteral("folder"),
                              QStringLiteral("Work in DIR: read MW.DAT and keep Zelk.$$$ there."),
                              QStringLiteral("DIR")};
    QCommandLineOption userFolder{QStringLiteral("user-folder"),
                                  QStringLiteral("Work in the per-user data folder (%1).")
                                      .arg(QString::fromStdString(zelk::DefaultUserFolder()))};
    QCommandLineOption homePage{QStringLiteral("home-page"), QStringLiteral("The address the \"web\" command shows."),
                                QStringLiteral("URL")};

    Options() : help(parser.addHelpOption()), version(parser.addVersionOption())
    {
        parser.setApplicationDescription(QStringLiteral("Formula weight calculator"));
        // "-bogus" is one unknown option, as the toolkit's own words are.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(folder);
        parser.addOption(userFolder);
        parser.addOption(homePage);
    }
};

QStringList Arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// The answers that need no window. Returns the exit status when the command
// line is answered here, nothing when the program goes on.
std::optional<int> Answer(Options& options, const QStringList& arguments)
{
    QCommandLineParser& parser = options.parser;
    // The same texts, and in the same order, as the toolkit's own answers.
    if (parser.isSet(options.version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (parser.isSet(options.help)) {
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), arguments.value(0, QStringLiteral("zelk")));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "zelk: unexpected argument \"%s\"\n",
                     parser.positionalArguments().constFirst().toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(options.folder) && parser.isSet(options.userFolder)) {
        std::fprintf(stderr, "zelk: --folder and --user-folder cannot be used together\n");
        return 2;
    }
    return std::nullopt;
}

// The first step of taking the working folder, which needs no toolkit and
// runs while the toolkit starts: the lock, and for its holder the clearing
// away of what interrupted saves left. The lock file is written through to
// the disk, a wait the start-up need not stand still for.
zelk::FolderLock::State LockFolder(zelk::FolderLock& lock)
{
    const zelk::FolderLock::State state = lock.Take();
    if (state == zelk::FolderLock::State::Held)
        (void)zelk::RemoveStaleSaveTemporaries(".");
    return state;
}

// Takes the working folder for this window, given what LockFolder found. A
// second window on it opens read-only or not at all. Returns the exit status
// when the program stops here.
std::optional<int> TakeFolder(zelk::FolderLock& lock, zelk::FolderLock::State state, zelk::Safeguards& safeguards)
{
    switch (state) {
    case zelk::FolderLock::State::Held:
        break;
    case zelk::FolderLock::State::Taken: {
        const QString holder = lock.Holder();
        std::fprintf(stderr, "zelk: this folder is in use by another Zelk (%s)\n", qPrintable(holder));
        if (zelk::AskAboutTakenFolder(QDir::currentPath(), holder) == zelk::TakenFolderChoice::Quit)
            return 0;
        safeguards.readOnly = true;
        break;
    }
    case zelk::FolderLock::State::NoLock:  // the lock file holds no lock: taken over, or read-only
        return zelk::SettleFalseLock(lock, QDir::currentPath(), safeguards.readOnly) ? std::nullopt : std::optional(0);
    case zelk::FolderLock::State::Unavailable:
        std::fprintf(stderr, "zelk: %s; going on without it\n", qPrintable(lock.Problem()));
        break;
    }
    return std::nullopt;
}

// The folder named on the command line, when one is: entered before the
// lock is taken. Empty when the program stays in its working directory.
std::optional<std::string> NamedFolder(const Options& options)
{
    if (options.parser.isSet(options.folder))
        return options.parser.value(options.folder).toStdString();
    if (options.parser.isSet(options.userFolder))
        return zelk::DefaultUserFolder();
    return std::nullopt;
}

// Enters the folder named on the command line; the problem, told as the
// start-up reports it, when it cannot be used.
std::optional<std::string> EnterNamedFolder(const Options& options)
{
    const std::optional<std::string> workFolder = NamedFolder(options);
    if (!workFolder)
        return std::nullopt;
    const zelk::Result<void> entered = zelk::EnterFolder(*workFolder, zelk::FindDataFile("MW.DAT"));
    if (entered)
        return std::nullopt;
    const std::string& error = entered.error().message;
    return options.parser.isSet(options.folder) ? "the folder given with --folder cannot be used: " + error
                                                : "the per-user folder cannot be used: " + error;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything can look a program up or start one, and before any
    // thread runs: PATH keeps only its absolute folders.
    zelk::KeepAbsolutePathEntries();

    // The toolkit takes the first thread that uses it for the main thread.
    // The font configuration and the folder lock start on threads of their
    // own before the application object exists (and the lock uses the
    // toolkit's files): this thread uses it first.
    (void)QThread::currentThread();
    zelk::IgnoreFileSizeSignal();  // a save beyond `ulimit -f` fails like any other, never kills
    zelk::KeepLargeBlocksInHeap();  // the layouts of long lines reuse their memory
    QApplication::setApplicationName(QStringLiteral("zelk"));
    QApplication::setApplicationVersion(QString::fromLatin1(zelk::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.zelkcalc.Zelk"));

    Options options;
    // The toolkit's own options (-platform, -style, ...) are taken off as the
    // toolkit will take them; whatever else the parser does not know is a
    // usage error, told before the toolkit starts.
    const zelk::StartArguments start = zelk::SplitToolkitOptions(Arguments(argc, argv));
    if (!start.problem.isEmpty()) {
        std::fprintf(stderr, "zelk: %s\n", qPrintable(start.problem));
        return 2;
    }
    if (!options.parser.parse(start.own)) {
        std::fprintf(stderr, "zelk: %s\n", qPrintable(options.parser.errorText()));
        return 2;
    }
    if (const std::optional<int> status = Answer(options, start.own))
        return *status;
    // --help-all lists the toolkit's options too, which only the toolkit
    // knows: without a display it starts on the platform that needs none.
    const bool helpAll = options.parser.isSet(QStringLiteral("help-all"));
    if (!zelk::DisplayNamed(start)) {
        if (!helpAll) {
            std::fprintf(stderr, "zelk: %s\n", qPrintable(zelk::NoDisplayText()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // The window's text needs the desktop's font configuration: read while
    // the toolkit starts.
    const std::future<void> fontConfiguration = zelk::StartReadingFontConfiguration();
    // The folder is entered and the lock taken before the toolkit starts; the
    // problems are told once it has.
    zelk::FolderLock lock;  // held for the life of the window
    std::optional<std::string> folderProblem;
    std::future<zelk::FolderLock::State> locking;
    if (!helpAll) {
        folderProblem = EnterNamedFolder(options);
        if (!folderProblem)
            locking = zelk::RunBeside([&lock] { return LockFolder(lock); });
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(zelk::AppIcon());
    options.parser.process(start.own);  // --help-all ends the program here
    if (folderProblem) {
        zelk::ReportStartupProblem(*folderProblem);
        return 1;
    }

    std::optional<std::string> homePageValue;
    if (options.parser.isSet(options.homePage))
        homePageValue = options.parser.value(options.homePage).toStdString();

    const std::unique_ptr<zelk::Launcher> launcher = zelk::MakeDesktopLauncher();
    const std::unique_ptr<zelk::HelpViewer> help = zelk::MakeDesktopHelpViewer();
    const std::unique_ptr<zelk::Browser> browser = zelk::MakeDesktopBrowser();
    zelk::Desktop desktop;
    desktop.launcher = launcher.get();
    desktop.help = help.get();
    desktop.browser = browser.get();
    desktop.homePage = zelk::HomePageAddress(homePageValue);

    zelk::Safeguards safeguards;
    const zelk::FolderLock::State lockState = locking.valid() ? locking.get() : LockFolder(lock);
    if (const std::optional<int> status = TakeFolder(lock, lockState, safeguards))
        return *status;

    zelk::Common common;
    zelk::Zelk window(common, desktop, safeguards);
    const zelk::LastResort lastResort(window);  // out of memory anywhere: an emergency copy of the console
    zelk::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &zelk::QuitSignals::quitRequested, &window, &zelk::Zelk::CloseOnSignal);
    window.show();
    const int status = QApplication::exec();
    return status != 0 ? status : window.ExitStatus();
}
