#pragma once
// Ready-painted cells: one image per (character byte, attribute) for the current
// font and cell size, made on first use.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QSize>
#include <array>
#include <cstdint>

namespace ov::terminal {

class GlyphCache {
public:
    // Forgets every image; cells are made anew in font at cellSize.
    void SetFont(const QFont& font, QSize cellSize);

    // The cell's picture: the glyph of ch in the attribute's foreground over its
    // background. Shade, block and box-drawing characters fill the cell edge to edge.
    const QImage& Cell(uint8_t ch, uint8_t attr);

private:
    QImage Make(uint8_t ch, uint8_t attr);
    const QImage* BlockMask(uint8_t ch);

    QFont m_font;
    QSize m_cell{8, 16};
    int m_ascent = 12;
    QHash<uint16_t, QImage> m_cells;
    std::array<QImage, 48> m_blockMasks;  // 0xB0..0xDF scaled to the cell
    bool m_masksMade = false;
};

}  // namespace ov::terminal
