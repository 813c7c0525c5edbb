#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace quarlinsim {

struct SimCommand {
    enum class Kind { Request, Output };
    Kind kind = Kind::Request;
    QByteArray text; // "A1", "D1" or the whole output command "O1dddd"
    int value = 0;   // the number of an output command
};

// Finds the device's commands in the bytes a client sends. The client may switch both line-end
// characters off, so commands are not cut at line ends: the byte stream is scanned for the
// tokens "A1", "D1" and "O1" followed by four digits, and everything else (CR, LF, other
// text) is passed over. A token cut off at the end of a read is kept until the rest arrives,
// so at most five bytes are ever held.
class CommandScanner {
public:
    std::vector<SimCommand> feed(QByteArrayView bytes);

private:
    QByteArray m_pending;
};

} // namespace quarlinsim
