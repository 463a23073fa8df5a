/*
 * Collects goal rows in the order they are added, on one function-local board, and prints them as
 * a Markdown table in which an unmet goal shows a bold no.
 */
#include "Goals.h"

#include <stdio.h>

#include <vector>

namespace goals {

namespace {

struct goal {
    std::string name;
    std::string measured;
    bool met;
};

std::vector<goal>& Board()
{
    static std::vector<goal> board;
    return board;
}

}  // namespace

void Add(const std::string& name, const std::string& measured, bool met)
{
    Board().push_back(goal{name, measured, met});
}

void Print()
{
    // An empty board prints nothing, not even the heading.
    if (Board().empty())
        return;
    printf("\n### Goals\n\n| goal | measured in this run | met |\n|---|---|---|\n");
    for (const goal& g : Board())
        printf("| %s | %s | %s |\n", g.name.c_str(), g.measured.c_str(), g.met ? "yes" : "**no**");
}

}  // namespace goals
