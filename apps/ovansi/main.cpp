// ovansi [--columns N] [--rows N] [--png FILE] [--cells FILE] [--text FILE] INPUT
//
// Runs INPUT through the terminal's emulator, screen model and view (offscreen) and
// writes what the terminal would show. --rows 0 makes the screen as tall as the
// content, without scrolling: it grows as the text does.
//
// Limits: the input is read up to kMaxInputBytes, a growing screen up to
// kMaxGrownRows rows (and the screen model's cell limit), the picture up to
// kMaxPicturePixels pixels; past any of them ovansi stops with a message and exit
// status 1.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/outside_file.h"
#include "terminal/ansi_art.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"

namespace {

constexpr size_t kMaxInputBytes = size_t{64} << 20;    // 64 MiB
constexpr int kMaxGrownRows = 1 << 20;                 // 1,048,576 rows
constexpr qint64 kMaxPicturePixels = qint64{1} << 26;  // 67,108,864 pixels (256 MiB)

struct Options {
    int columns = 80;
    int rows = 25;
    std::string png, cells, text, input;
};

constexpr char kUsage[] =
    "usage: ovansi [--columns N] [--rows N] [--png FILE] [--cells FILE] [--text FILE] INPUT\n"
    "  --columns N  screen width, 1..1024 (default 80)\n"
    "  --rows N     screen height, 1..8192, or 0 for as tall as the content, at most\n"
    "               1,048,576 rows (default 25)\n"
    "  --png FILE   write the painted screen, at most 67,108,864 pixels\n"
    "  --text FILE  write the characters as UTF-8, one line per row\n"
    "  --cells FILE write one line per row, each cell as four hex digits:\n"
    "               character, foreground (+8 when bold), background\n"
    "INPUT is read up to 64 MiB (67,108,864 bytes).\n";

bool ParseNumber(const char* s, int lo, int hi, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// Returns an empty text on success, else what was wrong.
std::string ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--columns" || a == "--rows") {
            const char* v = value();
            bool columns = a == "--columns";
            if (!v || !ParseNumber(v, columns ? 1 : 0, columns ? 1024 : 8192,
                                   columns ? &o->columns : &o->rows))
                return "bad value for " + a;
        } else if (a == "--png" || a == "--cells" || a == "--text") {
            const char* v = value();
            if (!v) return "missing file name after " + a;
            (a == "--png" ? o->png : a == "--cells" ? o->cells : o->text) = v;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else if (o->input.empty()) {
            o->input = a;
        } else {
            return "more than one input file";
        }
    }
    return o->input.empty() ? "no input file" : "";
}

// The whole input (a file, or a pipe read to its end). False with errno set when it
// cannot be opened or read, a directory among them, and EFBIG when it holds more
// than kMaxInputBytes.
bool ReadInput(const std::string& path, std::vector<uint8_t>* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t chunk[65536];
    ssize_t n;
    int err = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (out->size() + static_cast<size_t>(n) > kMaxInputBytes) {
            err = EFBIG;
            break;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
    ::close(fd);
    errno = err;
    return err == 0;
}

bool Save(const std::string& path, const void* data, size_t size) {
    std::string why;
    if (ov::platform::WriteFileAtomically(path, data, size, 0644, &why)) return true;
    std::fprintf(stderr, "ovansi: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

bool Save(const std::string& path, const std::string& text) {
    return Save(path, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    Options o;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::string err = ParseOptions(argc, argv, &o); !err.empty()) {
        std::fprintf(stderr, "ovansi: %s\n%s", err.c_str(), kUsage);
        return 2;
    }
    std::vector<uint8_t> file;
    if (!ReadInput(o.input, &file)) {
        if (errno == EFBIG)
            std::fprintf(stderr, "ovansi: %s is larger than %zu bytes, the most ovansi reads\n",
                         o.input.c_str(), kMaxInputBytes);
        else
            std::fprintf(stderr, "ovansi: cannot read %s: %s\n", o.input.c_str(),
                         std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> art = ov::terminal::ArtBytes(file);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A growing screen starts as one row and gains rows as the text reaches them.
    ov::terminal::TerminalDisplay display(o.columns, o.rows == 0 ? 1 : o.rows);
    if (o.rows == 0) display.Screen().SetGrowLimit(kMaxGrownRows);
    // Fed as the line would feed it: at most 1,024 bytes at a time.
    for (size_t at = 0; at < art.size(); at += 1024)
        display.DisplayBlock(art.data() + at,
                             static_cast<int>(std::min<size_t>(1024, art.size() - at)));
    if (o.rows == 0) {
        if (display.Screen().GrowLimitReached()) {
            std::fprintf(stderr,
                         "ovansi: %s is taller than %d rows of %d columns, the most ovansi draws\n",
                         o.input.c_str(), display.Screen().GrowLimit(), o.columns);
            return 1;
        }
        display.Screen().TrimToUsedRows();
    }

    bool ok = true;
    if (!o.text.empty()) ok &= Save(o.text, ov::terminal::ScreenAsText(display.Screen()));
    if (!o.cells.empty()) ok &= Save(o.cells, ov::terminal::ScreenAsCells(display.Screen()));
    if (!o.png.empty()) {
        ov::terminal::TerminalView view(&display);
        view.SetFollowWidgetSize(false);
        QSize size = view.GridPixelSize();
        if (qint64{size.width()} * size.height() > kMaxPicturePixels) {
            std::fprintf(stderr,
                         "ovansi: a picture of %d x %d pixels is larger than %lld pixels, the "
                         "most ovansi draws\n",
                         size.width(), size.height(), static_cast<long long>(kMaxPicturePixels));
            return 1;
        }
        view.resize(size);
        QImage image = view.grab().toImage();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            std::fprintf(stderr, "ovansi: cannot encode the picture\n");
            ok = false;
        } else {
            ok &= Save(o.png, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }
    return ok ? 0 : 1;
}
