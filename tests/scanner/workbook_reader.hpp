// Reads an .xlsx workbook back through read_workbook.py (openpyxl), so that the
// tests check the files with a reader that shares nothing with the writer.
// VORLAN_PYTHON and VORLAN_READ_WORKBOOK are set by tests/scanner/CMakeLists.txt.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::testing {

struct WorkbookCell {
    std::string kind; // int, float, str, datetime
    std::string value;
    std::string format;
    bool operator==(const WorkbookCell&) const = default;
};

struct WorkbookContents {
    bool read = false;
    std::string output;                        // the reader's whole output, for failure messages
    std::map<std::string, WorkbookCell> cells; // "B259" -> cell
    std::map<std::string, double> widths;      // "A" -> width
    int rows = 0;
};

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline WorkbookContents ReadWorkbook(const std::string& path) {
    WorkbookContents contents;
    const std::string command =
        ShellQuoted(VORLAN_PYTHON) + " " + ShellQuoted(VORLAN_READ_WORKBOOK) + " " + ShellQuoted(path) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return contents;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) contents.output.append(buffer, n);
    contents.read = ::pclose(pipe) == 0;
    std::istringstream lines(contents.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (fields.size() == 5 && fields[0] == "cell")
            contents.cells[fields[1]] = {fields[2], fields[3], fields[4]};
        else if (fields.size() == 3 && fields[0] == "width")
            contents.widths[fields[1]] = std::stod(fields[2]);
        else if (fields.size() == 2 && fields[0] == "rows")
            contents.rows = std::stoi(fields[1]);
    }
    return contents;
}

} // namespace vorlan::testing
