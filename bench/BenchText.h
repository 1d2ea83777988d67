// Text the benchmarks type into: words of varying length, no line breaks.
#pragma once

#include <cstddef>
#include <string>

namespace tavora::bench {

inline std::string MakeText(std::size_t length) {
    static const char* words[] = {"lorem",      "ipsum", "dolor",  "sit",  "amet",    "consectetur",
                                  "adipiscing", "elit",  "sed",    "do",   "eiusmod", "tempor",
                                  "incididunt", "ut",    "labore", "magna"};
    std::string s;
    std::size_t i = 0;
    while (s.size() < length) {
        s += words[(i * 7 + 3) % 16];
        s += ' ';
        ++i;
    }
    s.resize(length);
    return s;
}

}  // namespace tavora::bench
