/*
 * Prepares the bytes of an art file for the terminal and dumps a screen row by row, as readable
 * text or as hexadecimal cells; the functions share no state and leave their input unchanged.
 */
#include "terminal/ansi_art.h"

#include <algorithm>

#include "platform/cp437.h"

namespace ov::terminal {

std::vector<uint8_t> ArtBytes(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> art;
    art.reserve(file.size());
    for (size_t i = 0; i < file.size() && file[i] != 0x1A; ++i) {
        // The byte before is looked up in the file, not in the output, so two bare line feeds in a
        // row become CR LF CR LF.
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) art.push_back('\r');
        art.push_back(file[i]);
    }
    return art;
}

std::string ScreenAsText(const TerminalScreen& screen) {
    std::string out;
    for (int r = 0; r < screen.RowCount(); ++r) {
        for (int c = 0; c < screen.ColumnCount(); ++c)
            platform::AppendCp437AsUtf8(screen.At(c, r).ch, out);
        out.push_back('\n');
    }
    return out;
}

std::string ScreenAsCells(const TerminalScreen& screen) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Four digits a cell and a newline a row: 80 by 25 needs 25 * 321 = 8025 bytes.
    out.reserve(static_cast<size_t>(screen.RowCount()) * (screen.ColumnCount() * 4 + 1));
    for (int r = 0; r < screen.RowCount(); ++r) {
        for (int c = 0; c < screen.ColumnCount(); ++c) {
            const Cell& cell = screen.At(c, r);
            out.push_back(kHex[cell.ch >> 4]);
            out.push_back(kHex[cell.ch & 15]);
            out.push_back(kHex[cell.attr & 0x0F]);
            out.push_back(kHex[attribute::Background(cell.attr)]);
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace ov::terminal
