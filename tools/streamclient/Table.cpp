#include "Table.h"

#include <algorithm>

Table::Table(std::vector<std::string> header)
{
    m_rows.push_back(std::move(header));
}

void Table::Add(std::vector<std::string> row)
{
    m_rows.push_back(std::move(row));
}

std::vector<std::string> Table::Lines() const
{
    std::vector<std::size_t> widths;
    for (const auto& row : m_rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    std::vector<std::string> lines;
    for (const auto& row : m_rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}
