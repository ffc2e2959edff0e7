// zelk-cli: evaluates formula lines the way the console does, for scripts.
//
//   zelk-cli [options] [FILE...]
//
// The lines of -e, then of each FILE in turn (standard input for "-", or
// when neither -e nor a FILE is given) are one session: the previous result
// carries from line to line and from file to file. Each line is answered on
// standard output in the chosen format; messages go to standard error with
// the input and line they come from. "xchg NAME" loads another element data
// file as the console does; the other command words need the desktop.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/rows.h"
#include "batch/run.h"
#include "batch/streams.h"
#include "common/shared.h"
#include "common/version.h"
#include "elements/loaddat.h"
#include "runtime/data_dir.h"
#include "runtime/user_folder.h"

namespace {

constexpr const char* kElementFile = "MW.DAT";

constexpr const char* kUsage =
    "Usage: zelk-cli [options] [FILE...]\n"
    "Evaluates formula lines as the Zelk console does: each line is answered\n"
    "with \"= \" and its value, and the previous result carries from line to line.\n"
    "The lines of -e come first, then those of each FILE in turn (\"-\" is\n"
    "standard input), all as one session; without -e or FILE, standard input.\n"
    "Lines end at LF or CR LF; a byte-order mark at the start of a file is ignored.\n"
    "\"xchg FILE\" loads another element data file; the other command words\n"
    "(help, clear, clr, resume, data, web, calc, edit) need the desktop window.\n"
    "\n"
    "  -e LINE       evaluate LINE; may be given several times\n"
    "  --format F    text (default): the console's result lines, \"=  58.44\";\n"
    "                tsv: a header line, then per line: line, input, value,\n"
    "                exact, hill, messages, separated by tabs;\n"
    "                json: one JSON object per line (JSON Lines), with the\n"
    "                value, its text, the messages, the formula in Hill order\n"
    "                and the composition (count, mass and mass % per element)\n"
    "  --exact       show results with the shortest digits that read back as the\n"
    "                same single-precision value (58.440002) instead of 7\n"
    "                significant digits (58.44)\n"
    "  --data FILE   the element data file to load. Without it, the first MW.DAT\n"
    "                found: in the working folder, in the user folder of the\n"
    "                window (zelk --user-folder), then the one installed with\n"
    "                zelk-cli (share/zelk)\n"
    "  --strict      report a line the evaluator did not read to its end\n"
    "                (\"2 H2O\", \"K4[Fe(CN)6]\") as \"not read past column N\";\n"
    "                it counts as a line with a message\n"
    "  -v, --verbose say on standard error which element data file was loaded\n"
    "  --jobs N, -j N\n"
    "                evaluate on N threads (default 1; 0: one per core). The\n"
    "                output is the same as with one: answers in order on\n"
    "                standard output, each line's messages in order on\n"
    "                standard error, written no later than its answer.\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Messages name their input and line: \"zelk-cli: FILE:LINE: Formula ERR  (...)\",\n"
    "FILE being \"-\" for standard input and -e. Answers are written when no more\n"
    "input is waiting, so a program may send a line and wait for its answer.\n"
    "\n"
    "Exit status: 0 when no line printed a formula message or failed --strict,\n"
    "1 when one did, 2 for a usage error, an element data file or input that\n"
    "cannot be read, unwritable output or a line too long for the memory there is.\n";

int UsageError(const std::string& what)
{
    std::cerr << "zelk-cli: " << what << "\n" << kUsage;
    return 2;
}

struct Arguments {
    std::optional<std::string> dataFile;  // --data
    std::vector<std::string> lines;       // from -e
    std::vector<std::string> files;
    std::string format = "text";
    bool exact = false;
    bool verbose = false;
    bool strict = false;
    zelk::batch::Settings settings;
};

// The element data file to load: --data, else the first MW.DAT that is
// there in the working folder, the window's user folder and the installed
// share/zelk. Nothing when there is none.
std::optional<std::string> ElementFileToLoad(const Arguments& a)
{
    if (a.dataFile)
        return a.dataFile;
    struct stat st {};
    if (::stat(kElementFile, &st) == 0)
        return kElementFile;
    const std::string user = zelk::DefaultUserFolder();
    if (!user.empty()) {
        std::string name = user + "/" + kElementFile;
        if (::stat(name.c_str(), &st) == 0)
            return name;
    }
    return zelk::FindDataFile(kElementFile);
}

// Reads the options into `a`. Returns the exit status when the program ends
// here: after --help or --version, or on a usage error.
std::optional<int> ReadArguments(int argc, char** argv, Arguments& a)
{
    try {
        bool help = false;
        bool version = false;
        CLI::App app("Formula weight calculator", "zelk-cli");
        app.set_help_flag();  // the usage text above, not one made from the options
        app.add_flag("-h,--help", help);
        app.add_flag("--version", version);
        app.add_option("--data", a.dataFile)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_option("-e", a.lines)->allow_extra_args(false);
        app.add_option("-j,--jobs", a.settings.jobs)
            ->check(CLI::Range(0U, 4096U))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_option("--format", a.format)
            ->check(CLI::IsMember({"text", "tsv", "json"}))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_flag("--exact", a.exact);
        app.add_flag("-v,--verbose", a.verbose);
        app.add_flag("--strict", a.strict);
        app.add_option("FILE", a.files);
        // CLI11 takes the arguments last first. "--data=" names the empty
        // file, as "--data ''" does.
        std::vector<std::string> args;
        for (int i = argc - 1; i >= 1; --i) {
            if (std::string_view(argv[i]) == "--data=") {
                args.emplace_back();
                args.emplace_back("--data");
            } else {
                args.emplace_back(argv[i]);
            }
        }
        app.parse(args);
        if (help) {
            std::cout << kUsage;
            const std::optional<std::string> data = ElementFileToLoad(a);
            std::cout << "\nElement data file here: "
                      << (data ? "\"" + *data + "\"" : std::string("none found")) << "\n";
            return 0;
        }
        if (version) {
            std::cout << "zelk-cli (Zelk) " << zelk::kVersion << "\n";
            return 0;
        }
        return std::nullopt;
    } catch (const CLI::Error& e) {
        return UsageError(e.what());
    }
}

// Loads the element table. False (after saying why) when the file chosen
// cannot be read: the run would give wrong answers for every element.
bool LoadElements(const Arguments& a, zelk::Common& common)
{
    const std::optional<std::string> name = ElementFileToLoad(a);
    if (!name) {
        std::cerr << "zelk-cli: no element data file found (" << kElementFile
                  << " in the working folder, the user folder or share/zelk of the installation); "
                     "going on with an empty element table\n";
        return true;
    }
    struct stat st {};
    if (::stat(name->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::cerr << "zelk-cli: cannot read the element data file \"" << *name << "\": not a normal file\n";
        return false;
    }
    // Loading prints nothing but clears the surface it is given.
    class Quiet : public zelk::PrintSurface {
    public:
        void Print(std::string_view) override {}
        void Cls() override {}
    } quiet;
    const zelk::Result<int> loaded = zelk::LoadDat(*name, common.ElemDat, quiet);
    if (!loaded) {
        std::cerr << "zelk-cli: " << loaded.error().message << "\n";
        return false;
    }
    common.ElemCount = static_cast<std::int16_t>(*loaded);
    if (a.verbose)
        std::cerr << "zelk-cli: element data file \"" << *name << "\" (" << *loaded << " elements)\n";
    return true;
}

zelk::batch::Format FormatOf(const std::string& name)
{
    if (name == "tsv")
        return zelk::batch::Format::Tsv;
    if (name == "json")
        return zelk::batch::Format::Json;
    return zelk::batch::Format::Text;
}

// Says what stopped a run; the run's outcome is then status 2.
void Report(const zelk::batch::Outcome& outcome, const std::string& source)
{
    const std::string name = source == "-" ? "standard input" : "\"" + source + "\"";
    switch (outcome.fault) {
    case zelk::batch::Outcome::Fault::None: break;
    case zelk::batch::Outcome::Fault::Read: std::cerr << "zelk-cli: cannot read " << name << "\n"; break;
    case zelk::batch::Outcome::Fault::Write: std::cerr << "zelk-cli: cannot write standard output\n"; break;
    case zelk::batch::Outcome::Fault::Memory:
        std::cerr << "zelk-cli: " << source << ":" << outcome.line << ": the line is too long for the memory there is\n";
        break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    Arguments a;
    if (std::optional<int> status = ReadArguments(argc, argv, a))
        return *status;

    zelk::Common common;
    if (!LoadElements(a, common))
        return 2;

    zelk::batch::Settings settings = a.settings;
    settings.show.format = FormatOf(a.format);
    settings.show.exact = a.exact;
    settings.show.strict = a.strict;
    // Rows show the composition of each value.
    common.KeepComposition = settings.show.format != zelk::batch::Format::Text;
    zelk::batch::FdOutput results(STDOUT_FILENO);
    zelk::batch::FdOutput messages(STDERR_FILENO);
    if (settings.show.format == zelk::batch::Format::Tsv) {
        std::string header;
        zelk::batch::AppendTsvHeader(header);
        if (!results.Write(header)) {
            std::cerr << "zelk-cli: cannot write standard output\n";
            return 2;
        }
    }

    bool formulaMessages = false;
    std::uint64_t done = 0;  // lines of the session answered
    // Runs one input; false when it stopped the session.
    auto account = [&](const zelk::batch::Outcome& outcome, const std::string& source) {
        formulaMessages = formulaMessages || outcome.formulaMessages;
        done += outcome.lines;
        Report(outcome, source);
        return outcome.fault == zelk::batch::Outcome::Fault::None;
    };
    if (!a.lines.empty()) {
        settings.show.source = "-";
        settings.show.linesBefore = done;
        if (!account(zelk::batch::RunLines(common, a.lines, results, messages, settings.show), "-"))
            return 2;
    }
    std::vector<std::string> files = a.files;
    if (files.empty() && a.lines.empty())
        files.emplace_back("-");
    for (const std::string& file : files) {
        int fd = STDIN_FILENO;
        if (file != "-") {
            fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                std::cerr << "zelk-cli: cannot open \"" << file << "\": " << std::strerror(errno) << "\n";
                return 2;
            }
        }
        settings.show.source = file;
        settings.show.linesBefore = done;
        zelk::batch::FdInput input(fd);
        const zelk::batch::Outcome outcome = zelk::batch::Run(common, input, results, messages, settings);
        if (fd != STDIN_FILENO)
            ::close(fd);
        if (!account(outcome, file))
            return 2;
    }
    return formulaMessages ? 1 : 0;
}
