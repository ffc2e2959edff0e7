// The main window in a process of its own, made to end by an exception
// that nothing catches, for the tests of the last resort.
//
//   zelk_last_resort_helper FOLDER LINE memory|exception [unguarded]
//       Opens the window (on the platform QT_QPA_PLATFORM names) in FOLDER
//       with LINE in its console. Then, from the event loop: with "memory"
//       it limits its address space to what it uses plus 256 MiB and asks
//       for memory until there is none (a real std::bad_alloc); with
//       "exception" it throws a std::runtime_error. With "unguarded" the
//       window has no LastResort, as before it existed.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "common/shared.h"
#include "console/recovery_last_resort.h"
#include "console/text_area.h"
#include "console/zelk_window.h"

namespace {

// The process's address space now, in bytes.
rlim_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoul(line.substr(7))) * 1024;
    }
    return 0;
}

[[noreturn]] void RunOutOfMemory()
{
    constexpr rlim_t kMore = rlim_t{256} << 20;
    const rlimit limit{AddressSpace() + kMore, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::perror("setrlimit");
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;)
        blocks.emplace_back(new char[std::size_t{16} << 20]);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (std::strcmp(argv[3], "memory") != 0 && std::strcmp(argv[3], "exception") != 0)) {
        std::fprintf(stderr, "usage: zelk_last_resort_helper FOLDER LINE memory|exception [unguarded]\n");
        return 2;
    }
    if (::chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    const bool memory = std::strcmp(argv[3], "memory") == 0;
    const bool guarded = argc == 4;
    QApplication app(argc, argv);
    zelk::Common common;
    zelk::Zelk window(common, zelk::Desktop{});
    std::unique_ptr<zelk::LastResort> lastResort;
    if (guarded)
        lastResort = std::make_unique<zelk::LastResort>(window);
    window.show();
    window.findChild<zelk::TextArea*>(QStringLiteral("Text1"))->ReplaceAllText(argv[2]);
    QTimer fault;
    fault.setSingleShot(true);
    QObject::connect(&fault, &QTimer::timeout, [memory] {
        if (memory)
            RunOutOfMemory();
        throw std::runtime_error("a fault of the test");
    });
    fault.start(50);
    return QApplication::exec();
}
