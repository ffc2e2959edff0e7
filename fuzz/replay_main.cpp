// Runs a fuzz target once on each file given (a folder stands for every
// file in it), the way libFuzzer runs it on one input. A path that does not
// exist is an error, except after "--if-present": the folder of inputs that
// once made a target fail exists only once there is one. Used by the tests to
// replay the seed inputs and every input that once made a target fail, in
// builds that have no fuzzing engine.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    bool optional = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--if-present") {
            optional = true;
            continue;
        }
        std::filesystem::path p(argv[i]);
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) {
            if (optional)
                continue;
            std::fprintf(stderr, "replay: %s does not exist\n", p.c_str());
            return 2;
        }
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto& e : std::filesystem::directory_iterator(p)) {
                if (e.is_regular_file())
                    files.push_back(e.path());
            }
        } else if (std::filesystem::is_regular_file(p, ec)) {
            files.push_back(p);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input files found\n");
        return 2;
    }
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "replay: cannot read %s\n", f.c_str());
            return 2;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replay: %zu inputs ran without a failed check\n", files.size());
    return 0;
}
