#pragma once
// The two console texts the interrupted-save test alternates between. They
// differ in every byte and in length, so that any mix of them, or a cut
// one, is told apart from both.

#include <string>

namespace zelk::test {

inline std::string SaveTextA()
{
    std::string s;
    for (int i = 0; i < 4000; ++i)
        s += "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    return s;
}

inline std::string SaveTextB()
{
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\r\n";
    return s;
}

}  // namespace zelk::test
