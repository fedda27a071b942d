/*
 * Turns a character byte and an attribute into a painted QImage and keeps it for reuse. Cell looks
 * the pair up and on a miss calls Make, which colours a stretched mask from BlockMask or, when
 * that gives none, draws text in the current font. SetFont has to drop both images and masks,
 * since both were made for the old cell size.
 */
#include "terminal/view/glyph_cache.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/cp437.h"
#include "terminal/ansi_emulator.h"
#include "terminal/view/terminal_font.h"

namespace ov::terminal {

namespace {

constexpr uint8_t kFirstBlock = 0xB0;  // ░ ... ▀: shades, box drawing, blocks
constexpr uint8_t kLastBlock = 0xDF;
constexpr int kMaxCachedCells = 8192;

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// The shapes come from the VGA face's own 8 x 16 bitmaps, which meet the cell edges
// exactly; scaling them without smoothing keeps them meeting the edges in any cell.
QImage VgaMask(uint8_t ch) {
    QImage mask(8, 16, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setFont(DefaultTerminalFont());
    p.setPen(Qt::white);
    p.drawText(0, QFontMetrics(DefaultTerminalFont()).ascent(),
               QString(QChar(char16_t(platform::Cp437ToUnicode(ch)))));
    return mask;
}

}  // namespace

void GlyphCache::SetFont(const QFont& font, QSize cellSize) {
    m_font = font;
    m_cell = cellSize;
    m_ascent = QFontMetrics(font).ascent();
    m_cells.clear();
    m_masksMade = false;
}

// Null sends Make to the font path: the byte is outside the range, or the default face the masks
// are drawn from is absent. The first request in range makes all 48 masks at once.
const QImage* GlyphCache::BlockMask(uint8_t ch) {
    if (ch < kFirstBlock || ch > kLastBlock || !DefaultFontAvailable()) return nullptr;
    if (!m_masksMade) {
        for (int c = kFirstBlock; c <= kLastBlock; ++c)
            m_blockMasks[c - kFirstBlock] =
                VgaMask(static_cast<uint8_t>(c))
                    .scaled(m_cell, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_masksMade = true;
    }
    return &m_blockMasks[ch - kFirstBlock];
}

QImage GlyphCache::Make(uint8_t ch, uint8_t attr) {
    QColor fg = ToQColor(ForegroundColour(attr));
    QColor bg = ToQColor(BackgroundColour(attr));
    QImage img(m_cell, QImage::Format_RGB32);
    img.fill(bg);
    if (const QImage* mask = BlockMask(ch)) {
        QRgb ink = fg.rgb();
        for (int y = 0; y < m_cell.height(); ++y) {
            const uchar* in = mask->constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < m_cell.width(); ++x)
                if (in[x] >= 128) out[x] = ink;
        }
        return img;
    }
    char32_t uc = platform::Cp437ToUnicode(ch);
    // Blanks need no drawing; the background fill above is the whole picture.
    if (uc == 0 || uc == U' ' || uc == 0xA0) return img;
    QPainter p(&img);
    p.setFont(m_font);
    p.setPen(fg);
    p.setClipRect(QRect(QPoint(0, 0), m_cell));
    p.drawText(0, m_ascent, QString(QChar(char16_t(uc))));
    return img;
}

// The reference points into the hash, so use it before the next call, which may insert or clear.
const QImage& GlyphCache::Cell(uint8_t ch, uint8_t attr) {
    // Blink has no visible effect, so it does not make a different picture.
    uint16_t key = static_cast<uint16_t>(ch << 8 | (attr & 0x7F));
    auto it = m_cells.find(key);
    if (it != m_cells.end()) return *it;
    if (m_cells.size() >= kMaxCachedCells) m_cells.clear();
    return *m_cells.insert(key, Make(ch, attr));
}

}  // namespace ov::terminal
