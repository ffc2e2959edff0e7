// The least a line evaluator must do with its input, for comparison with
// zelk-cli: read each line of standard input, parse one number out of it
// (the first run of digits and points) and write a result line "= " and the
// number as zelk-cli does. No formula rules, no element table.
//
// Output is written in large blocks. With --flush-each-line the output is
// handed to the system before each line is read, as a program that answers
// every line at once in a pipe must do.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const bool flushEachLine = argc > 1 && std::string(argv[1]) == "--flush-each-line";
    if (!flushEachLine)
        std::cin.tie(nullptr);
    std::string line;
    std::string out;
    char buf[64];
    while (std::getline(std::cin, line)) {
        std::size_t i = line.find_first_of("0123456789.");
        double value = 0;
        if (i != std::string::npos)
            std::from_chars(line.data() + i, line.data() + line.size(), value);
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value));
        out.assign("=  ");
        out.append(buf, res.ptr);
        out.push_back('\n');
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    }
    return 0;
}
