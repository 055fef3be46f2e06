// A check for code that runs in a child process of a death test (EXPECT_EXIT): a
// failure names the line on standard error and ends the child with status 1.
#pragma once

#include <cstdio>
#include <cstdlib>

#define REQUIRE(cond)                                                  \
    do {                                                               \
        if (!(cond)) {                                                 \
            std::fprintf(stderr, "line %d: %s\n", __LINE__, #cond);   \
            std::_Exit(1);                                             \
        }                                                              \
    } while (0)
