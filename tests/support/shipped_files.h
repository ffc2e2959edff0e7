#pragma once
// The shipped read-only files (MW.DAT, the help page) for tests: the test
// runner names their folder in ZELK_DATA_DIR, the build's copy of share/zelk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zelk::test {

inline std::string ShippedFile(const std::string& name)
{
    const char* dir = std::getenv("ZELK_DATA_DIR");
    if (dir == nullptr || *dir == '\0') {
        ADD_FAILURE() << "ZELK_DATA_DIR is not set: run the tests through ctest";
        return name;
    }
    return std::string(dir) + "/" + name;
}

}  // namespace zelk::test
