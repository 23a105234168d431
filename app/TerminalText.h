#pragma once
// Text from plug-ins (names, categories, parameter names, the manager's log)
// goes to a terminal: control characters in it would move the cursor,
// recolour or retitle the terminal, or forge table rows and log lines.
#include <string>
#include <vector>

namespace pendrel::host {

// UTF-8 with every control character (C0, DEL, C1) written as an escape:
// "\n", "\r", "\t", "\e", "\xNN" for the other C0 codes and DEL, "\u{NN}"
// for C1. Printable text, line feeds included, is not changed otherwise.
std::string Printable(const std::wstring& text);
std::string Printable(const std::string& utf8);

// Prints rows of printable cells in columns two spaces apart.
void PrintTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace pendrel::host
