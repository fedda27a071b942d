#pragma once
// The colour chooser (PRM_COLORS_EDIT_DIALOG, "Color Select"), modeless: radio buttons
// 100..107 choose what is coloured, the "Normal" column (10..17) and the "Light"
// column (20..27) a colour by index 0..7 (black, red, green, yellow, blue, magenta,
// cyan, white). A pick takes effect at once; "OK" closes, "Cancel" and closing also
// repaint the main window. Nothing is undone.

#include <QDialog>
#include <functional>

#include "config/parameter_record.h"
#include "ui/look3d.h"

class QButtonGroup;

namespace ov::ui {

struct ColourHooks {
    std::function<void()> coloursChanged;            // the look follows the table (restyle)
    std::function<void(int)> setTerminalBackground;  // terminal colour indices, at once
    std::function<void(int)> setTerminalForeground;
    std::function<void()> repaintMainWindow;
};

// The palettes of the two columns.
Rgb NormalPaletteColour(int index);
Rgb LightPaletteColour(int index);

enum class ColourTarget {
    Defaults = 100,
    Menus,
    HighlightText,
    Edit,
    Lists,
    Buttons,
    ButtonText,
    TerminalScreen
};

// What a pick does to the record: colour index c (0..7) of the Normal or the Light
// column for the target.
void ApplyColourPick(config::ParameterRecord& record, ColourTarget target, bool light, int index,
                     const ColourHooks& hooks);

class ColoursDialog : public QDialog {
    Q_OBJECT
public:
    ColoursDialog(config::ParameterRecord& record, ColourHooks hooks, QWidget* parent = nullptr);

public slots:
    void reject() override;

private:
    config::ParameterRecord& m_record;
    ColourHooks m_hooks;
    QButtonGroup* m_targets = nullptr;
};

// Opens the dialog without waiting (it deletes itself when closed) and returns it.
ColoursDialog* ShowColoursDialog(QWidget* parent, config::ParameterRecord& record,
                                 ColourHooks hooks = {});

}  // namespace ov::ui
