// A small program the fault tests run and interrupt from outside.
//
//   zelk_fault_helper load FILE
//       Loads an element data file and prints "<records> <peak RSS in KiB>".
//   zelk_fault_helper read-whole FILE
//       Reads a whole file into memory and prints "<0 or -1> <peak RSS in KiB>":
//       what a reader that does not stream would cost.
//   zelk_fault_helper save-loop FOLDER
//       Saves the console text to FOLDER/Zelk.$$$ over and over, alternating
//       two texts of different lengths (A: lines of "a", B: lines of "b").
//       Prints "ready" once the first save is done, then never stops.
//   zelk_fault_helper save FOLDER BYTES [default-signals]
//       Saves a console text of BYTES bytes to FOLDER/Zelk.$$$ once, after
//       ignoring SIGXFSZ as the window does at start (unless told to keep
//       the default signal actions). Prints "saved <created|replaced|
//       backed-up>" and exits 0, or prints the reason on standard error and
//       exits 1.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/save_file.h"
#include "elements/loaddat.h"
#include "runtime/files.h"
#include "tests/robustness/fault_texts.h"
#include "tests/support/null_console.h"

namespace {

void Report(int n)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %ld\n", n, usage.ru_maxrss);
}

int Load(const std::string& file)
{
    zelk::ElementTable table;
    zelk::test::QuietSurface surface;
    Report(zelk::LoadDat(file, table, surface).value_or(-1));
    return 0;
}

int ReadWhole(const std::string& file)
{
    const zelk::Result<std::string> bytes = zelk::ReadWholeFile(file);
    Report(bytes ? 0 : -1);
    return 0;
}

int SaveLoop(const std::string& folder)
{
    const std::string name = folder + "/Zelk.$$$";
    const std::string a = zelk::test::SaveTextA();
    const std::string b = zelk::test::SaveTextB();
    for (unsigned long i = 0;; ++i) {
        if (const zelk::Result<zelk::Written> saved = zelk::TextSave(i % 2 == 0 ? b : a, name); !saved) {
            std::fprintf(stderr, "save failed: %s\n", saved.error().message.c_str());
            return 1;
        }
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

int SaveOnce(const std::string& folder, const std::string& bytes)
{
    // Lines of 64 bytes with CR LF, as a console holds them.
    std::string text;
    const std::size_t size = std::strtoul(bytes.c_str(), nullptr, 10);
    while (text.size() < size)
        text += (text.size() + 64 <= size) ? std::string(62, 'c') + "\r\n" : std::string(size - text.size(), 'c');
    const zelk::Result<zelk::Written> saved = zelk::TextSave(text, folder + "/Zelk.$$$");
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().message.c_str());
        return 1;
    }
    const char* how = *saved == zelk::Written::Created    ? "created"
                      : *saved == zelk::Written::BackedUp ? "backed-up"
                                                          : "replaced";
    std::printf("saved %s\n", how);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "save") == 0) {
        if (argc == 4)
            zelk::IgnoreFileSizeSignal();
        else if (std::strcmp(argv[4], "default-signals") != 0)
            return 2;
        return SaveOnce(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return Load(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "read-whole") == 0)
        return ReadWhole(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "save-loop") == 0)
        return SaveLoop(argv[2]);
    std::fprintf(stderr, "usage: zelk_fault_helper load FILE | read-whole FILE | save-loop FOLDER"
                         " | save FOLDER BYTES [default-signals]\n");
    return 2;
}
