// Rows of text shown as a table with aligned columns.
#ifndef SC_CLI_TABLE_H
#define SC_CLI_TABLE_H

#include <string>
#include <vector>

class Table {
public:
    explicit Table(std::vector<std::string> header);
    void Add(std::vector<std::string> row);
    // One line per row, the header first, columns two blanks apart.
    std::vector<std::string> Lines() const;

private:
    std::vector<std::vector<std::string>> m_rows;
};

#endif
