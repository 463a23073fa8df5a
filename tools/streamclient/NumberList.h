// Comma-separated whole numbers of an option value, such as "3,10" or
// "128,128,128,128".
#ifndef SC_CLI_NUMBER_LIST_H
#define SC_CLI_NUMBER_LIST_H

#include <string>
#include <vector>

class NumberList {
public:
    // Exactly `count` numbers in [low, high]; false otherwise.
    static bool Parse(const std::string& text, std::size_t count, long low, long high, std::vector<long>& out);
    // A CLI11 check for such a value: "" when it parses, else the reason.
    static std::string Check(const std::string& text, std::size_t count, long low, long high, const std::string& form);
};

#endif
