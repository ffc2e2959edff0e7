#pragma once
// How a batch run shows its answers, for the session that answers a line
// and for the rows of the machine-readable formats alike.

#include <cstdint>
#include <string>

namespace zelk::batch {

enum class Format { Text, Tsv, Json };

// How a run shows its answers, and where its lines come from.
struct Presentation {
    Format format = Format::Text;
    // Results as the shortest text that reads back as the same single-
    // precision value ("58.440002"), instead of 7 significant digits ("58.44").
    bool exact = false;
    // A line the evaluator did not read to its end is reported and counts
    // as failed ("not read past column N").
    bool strict = false;
    // The input's name in messages: a file name, "-" for standard input and
    // the lines given with -e.
    std::string source = "-";
    // Lines of the session before this input, for the line numbers of rows.
    std::uint64_t linesBefore = 0;
};

}  // namespace zelk::batch
