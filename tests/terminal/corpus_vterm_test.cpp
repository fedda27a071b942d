// Real BBS screens and scene art through this terminal and through libvterm (another
// terminal, VT100 to the letter) at 80 x 25, compared cell by cell: character,
// foreground, background and bold.
//
// The bytes libvterm gets are adjusted where this terminal does on purpose what a
// PC's ANSI driver does and a VT100 does not: ESC[2J (and FF) also homes the cursor,
// the bracket after ESC may be left out, ESC[s and ESC[u save and restore the
// cursor's place, and every byte that is not a control this terminal acts on is a
// character of the PC set (libvterm gets it as a private-use code point, U+E000 + the
// byte, so none of them is taken as a control).

#include <gtest/gtest.h>

#include <vterm.h>
#include "common/shared_corpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "terminal/ansi_art.h"
#include "terminal/terminal_display.h"

namespace ov::terminal {
namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr char32_t kPcCharacters = 0xE000;

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void AppendUtf8(char32_t u, std::string& out) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

bool ActedOnControl(uint8_t b) {
    return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27;
}

// Feeds libvterm the same screen as a VT100 must be sent it, as explained at the
// top. ESC[s and ESC[u save and restore only the cursor's place on a PC (a VT100's
// ESC 7 and ESC 8 also save the colours), so the place is read from libvterm when
// saved and sent back as a cursor position.
class Vt100Feed {
public:
    explicit Vt100Feed(VTerm* vt) : m_vt(vt) {}

    void Feed(const std::vector<uint8_t>& art) {
        for (size_t i = 0; i < art.size(); ++i) {
            uint8_t b = art[i];
            if (b == 27) {
                m_inSequence = true;
                m_sequence = "\x1b[";
                if (i + 1 < art.size() && art[i + 1] == '[') ++i;
            } else if (m_inSequence && ActedOnControl(b)) {
                m_out.push_back(static_cast<char>(b));  // acted on inside a sequence too
            } else if (m_inSequence) {
                Sequence(b);
            } else if (b == 12) {
                m_out += "\x1b[2J\x1b[H";
            } else if (ActedOnControl(b)) {
                m_out.push_back(static_cast<char>(b));
            } else if (b < 0x20 || b >= 0x7F) {
                AppendUtf8(kPcCharacters + b, m_out);
            } else {
                m_out.push_back(static_cast<char>(b));
            }
        }
        Flush();
    }

private:
    void Sequence(uint8_t b) {
        if (b == '[') return;
        m_sequence.push_back(static_cast<char>(b));
        if ((b >= '0' && b <= '9') || b == ';' || b == '?' || b == '=' || b == '<' || b == '>')
            return;
        m_inSequence = false;
        if (b == 's') {
            Flush();
            vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &m_saved);
        } else if (b == 'u') {
            m_out += "\x1b[" + std::to_string(m_saved.row + 1) + ";" +
                     std::to_string(m_saved.col + 1) + "H";
        } else {
            m_out += m_sequence;
            if (m_sequence == "\x1b[2J") m_out += "\x1b[H";
        }
    }
    void Flush() {
        vterm_input_write(m_vt, m_out.data(), m_out.size());
        m_out.clear();
    }

    VTerm* m_vt;
    std::string m_out;
    std::string m_sequence;
    bool m_inSequence = false;
    VTermPos m_saved{0, 0};
};

struct Seen {
    uint8_t ch;
    int fg, bg;
    bool bold;
};

Seen Ours(const TerminalScreen& s, int column, int row) {
    const Cell& c = s.At(column, row);
    return Seen{c.ch, attribute::Foreground(c.attr), attribute::Background(c.attr),
                attribute::Bold(c.attr)};
}

int ColourIndex(const VTermColor& c, int fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return fallback;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx & 7 : -1;
}

Seen Theirs(VTermScreen* screen, int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    char32_t u = cell.chars[0];
    uint8_t ch = u == 0 ? ' '
                 : (u >= kPcCharacters && u < kPcCharacters + 256)
                     ? static_cast<uint8_t>(u - kPcCharacters)
                     : static_cast<uint8_t>(u < 0x80 ? u : '?');
    int fg = ColourIndex(cell.fg, 7);
    int bg = ColourIndex(cell.bg, 0);
    if (cell.attrs.reverse) std::swap(fg, bg);
    return Seen{ch, fg, bg, cell.attrs.bold != 0};
}

// What a person would see differ: the character, its ink where it has any, the
// paper behind it.
bool Differ(const Seen& a, const Seen& b) {
    if (a.ch != b.ch || a.bg != b.bg) return true;
    if (a.ch == ' ' || a.ch == 0) return false;
    return a.fg != b.fg || (a.bold != b.bold && a.fg != 0);
}

struct Comparison {
    int differing = 0;
    std::string first;
};

Comparison Compare(const std::vector<uint8_t>& art) {
    TerminalDisplay ours(kColumns, kRows);
    for (size_t at = 0; at < art.size(); at += 1024)
        ours.DisplayBlock(art.data() + at,
                          static_cast<int>(std::min<size_t>(1024, art.size() - at)));

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(kRows, kColumns), vterm_free);
    vterm_set_utf8(vt.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt.get()), 0);
    Vt100Feed(vt.get()).Feed(art);

    Comparison result;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Seen a = Ours(ours.Screen(), c, r), b = Theirs(screen, c, r);
            if (!Differ(a, b)) continue;
            if (result.differing++ == 0)
                result.first = "first at column " + std::to_string(c) + " row " +
                               std::to_string(r) + ": ours " + std::to_string(a.ch) + "/" +
                               std::to_string(a.fg) + (a.bold ? "+" : "") + "/" +
                               std::to_string(a.bg) + ", libvterm " + std::to_string(b.ch) + "/" +
                               std::to_string(b.fg) + (b.bold ? "+" : "") + "/" +
                               std::to_string(b.bg);
        }
    return result;
}

TEST(TerminalCorpusVersusLibvterm, EveryScreenCellByCell) {
    OV_SHARED_OR_SKIP(corpus, "corpus/ansi");
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("LICENSE", 0) == 0 || e.path().extension() == ".txt")
            continue;
        Comparison c = Compare(ArtBytes(ReadFile(e.path())));
        EXPECT_EQ(c.differing, 0) << name << ": " << c.first;
        ++files;
    }
    EXPECT_GE(files, 19);
}

// Streams a real screen may send around the last column and the edges: the wait to
// wrap after the last column ends with every cursor movement.
TEST(TerminalCorpusVersusLibvterm, CursorMovesAtTheEdges) {
    const std::string eighty(80, 'a');
    const std::string streams[] = {
        "\r\n\x1b[79CX\x1b[AY",
        "\x1b[79CX\x1b[BY",
        "\x1b[79CX\x1b[CY",
        "\x1b[79CX\x1b[DY",
        "\x1b[79CX\x1b[2;5HY",
        "\x1b[79CX\rY",
        "\x1b[79CX\bY",
        // Left out, where this terminal does as a PC does: a tab also ends the wait
        // (libvterm keeps waiting), and erasing while waiting keeps the character in
        // the last column (a VT100 erases it; a PC has already wrapped).
        "\x1b[3;5H\x1b[s\x1b[1;80HX\x1b[uY",
        "\x1b[1;80HX\x1b[s\r\n\x1b[uY",
        "\x1b[25;79HXY\x1b[BZ",
        "\x1b[25;80HX\r\nY",
        eighty + "\r\n\x1b[A\x1b[3Cb\x1b[79Cc\x1b[A\x1b[Bd",
        eighty + eighty + "b\x1b[Ac",
        "\x1b[44m\x1b[2J\x1b[1;31m\x1b[2;79HXYZ\x1b[K",
    };
    for (const std::string& s : streams) {
        Comparison c = Compare(std::vector<uint8_t>(s.begin(), s.end()));
        EXPECT_EQ(c.differing, 0) << testing::PrintToString(s) << ": " << c.first;
    }
}

}  // namespace
}  // namespace ov::terminal
