#pragma once

#include <QString>

namespace wavelo::recording {

// Writes a CSV text as UTF-8 with a byte order mark (so a spreadsheet opened by double-click
// reads it as UTF-8), all or nothing: a file that was there stays as it was when the write
// fails. Throws std::runtime_error with the user's message then.
void saveCsvFile(const QString& path, const QString& text);

} // namespace wavelo::recording
