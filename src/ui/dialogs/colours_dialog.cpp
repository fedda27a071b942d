/*
 * Builds the modeless colour dialog and writes each pick straight into the parameter record, not
 * when OK is pressed. The checked target on the left says what a click in the Normal or Light
 * column changes. That click goes through ApplyColourPick, which stores the colour and then calls
 * a hook so the caller can show it. Choosing the defaults target acts at once and needs no colour.
 * OK and Cancel therefore only close the dialog, and Cancel calls a repaint hook first.
 */
#include "ui/dialogs/colours_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "ui/view/look3d_style.h"

namespace ov::ui {

namespace {

namespace fld = config::fld;

// The position in this table is the palette index. kLight and kColourNames use the same order, so
// an entry moved in one must move in all three.
constexpr std::array<Rgb, 8> kNormal{{{0, 0, 0},
                                      {127, 0, 0},
                                      {0, 127, 0},
                                      {127, 127, 0},
                                      {0, 0, 127},
                                      {255, 0, 255},
                                      {0, 127, 127},
                                      {192, 192, 192}}};
constexpr std::array<Rgb, 8> kLight{{{0, 0, 0},
                                     {255, 0, 0},
                                     {0, 255, 0},
                                     {255, 255, 0},
                                     {0, 0, 255},
                                     {255, 0, 255},
                                     {0, 255, 255},
                                     {255, 255, 255}}};
constexpr const char* kColourNames[] = {"Black", "Red",     "Green", "Yellow",
                                        "Blue",  "Magenta", "Cyan",  "White"};
// Entry i gets the button id 100 + i, which is later cast to ColourTarget, so this order has to
// follow the enum's values.
constexpr const char* kTargetNames[] = {"&Default Colors", "&Menus",          "&Hilight Text",
                                        "&Edit ",          "&Lists",          "&Buttons",
                                        "B&utton Text",    "&Terminal Screen"};

// A colour takes four bytes from the field's offset: red, green, blue and a zero. Light yellow is
// stored as 255, 255, 0, 0.
void SetColour(config::ParameterRecord& record, config::Field field, Rgb c) {
    uint8_t* p = record.At(field.offset);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 0;
}

QString Name(int control) { return QStringLiteral("control%1").arg(control); }

}  // namespace

// The mask keeps every index inside the table by wrapping it: 9 gives entry 1, and -1 gives entry
// 7.
Rgb NormalPaletteColour(int index) { return kNormal[static_cast<size_t>(index & 7)]; }
Rgb LightPaletteColour(int index) { return kLight[static_cast<size_t>(index & 7)]; }

void ApplyColourPick(config::ParameterRecord& record, ColourTarget target, bool light, int index,
                     const ColourHooks& hooks) {
    // Checked before the lookup, whose mask would turn 8 into black, and because the terminal
    // target stores the index itself.
    if (index < 0 || index > 7) return;
    const Rgb c = light ? LightPaletteColour(index) : NormalPaletteColour(index);
    switch (target) {
        case ColourTarget::Defaults:
            return;  // applied when it is chosen, not by a colour
        case ColourTarget::Menus:
            SetColour(record, fld::kColourMenus, c);
            break;
        case ColourTarget::HighlightText:
            SetColour(record, fld::kColourHighlightText, c);
            break;
        case ColourTarget::Edit:
            SetColour(record, fld::kColourEdit, c);
            break;
        case ColourTarget::Lists:
            SetColour(record, fld::kColourListText, c);
            break;
        case ColourTarget::Buttons:
            SetColour(record, fld::kColourButtons, c);
            break;
        case ColourTarget::ButtonText:
            SetColour(record, fld::kColourButtonText, c);
            break;
        case ColourTarget::TerminalScreen:
            // The terminal keeps palette indexes instead of RGB bytes, and the column decides
            // which one is set: Light the foreground, Normal the background. Light with index 2
            // stores 2 as the foreground index.
            if (light) {
                record.SetWord(fld::kTerminalForegroundIndex, index);
                if (hooks.setTerminalForeground) hooks.setTerminalForeground(index);
            } else {
                record.SetWord(fld::kTerminalBackgroundIndex, index);
                if (hooks.setTerminalBackground) hooks.setTerminalBackground(index);
            }
            // Leaves before coloursChanged, since the terminal's own hook has already reported
            // this change.
            return;
    }
    if (hooks.coloursChanged) hooks.coloursChanged();
}

ColoursDialog::ColoursDialog(config::ParameterRecord& record, ColourHooks hooks, QWidget* parent)
    : QDialog(parent), m_record(record), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("PRM_COLORS_EDIT_DIALOG"));
    setWindowTitle(QStringLiteral("Color Select"));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* columns = new QHBoxLayout;
    auto* targetBox = new QGroupBox(QStringLiteral("Color"), this);
    auto* targetColumn = new QVBoxLayout(targetBox);
    m_targets = new QButtonGroup(this);
    for (int i = 0; i < 8; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(kTargetNames[i]), targetBox);
        r->setObjectName(Name(100 + i));
        m_targets->addButton(r, 100 + i);
        targetColumn->addWidget(r);
    }
    // Gives the first colour click a target; with nothing checked, checkedId() would be -1.
    // Setting it in code doesn't emit idClicked.
    m_targets->button(static_cast<int>(ColourTarget::Menus))->setChecked(true);
    // idClicked also comes when the button is already checked, so a second click on the defaults
    // fills them in again after other edits.
    connect(m_targets, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != static_cast<int>(ColourTarget::Defaults)) return;
        config::FillColourDefaults(m_record);
        if (m_hooks.coloursChanged) m_hooks.coloursChanged();
        update();
    });
    columns->addWidget(targetBox);
    for (int column = 0; column < 2; ++column) {
        const bool light = column == 1;
        auto* box = new QGroupBox(light ? QStringLiteral("Light") : QStringLiteral("Normal"), this);
        auto* col = new QVBoxLayout(box);
        // Each column has its own group, so ids 0 to 7 are the palette index in both, and a choice
        // in one column leaves the other's standing.
        auto* group = new QButtonGroup(this);
        for (int i = 0; i < 8; ++i) {
            auto* r = new QRadioButton(QString::fromLatin1(kColourNames[i]), box);
            const int control = (light ? 20 : 10) + i;
            r->setObjectName(Name(control));
            const Rgb c = light ? LightPaletteColour(i) : NormalPaletteColour(i);
            QPixmap swatch(14, 14);
            swatch.fill(ToQColor(c));
            r->setIcon(QIcon(swatch));
            group->addButton(r, i);
            col->addWidget(r);
        }
        // The target is read at the moment of the click, so switching targets alone recolours
        // nothing.
        connect(group, &QButtonGroup::idClicked, this, [this, light](int index) {
            ApplyColourPick(m_record, static_cast<ColourTarget>(m_targets->checkedId()), light,
                            index, m_hooks);
            update();
        });
        columns->addWidget(box);
    }
    outer->addLayout(columns);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(Name(1));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(Name(2));
    // Enter takes the colours, wherever the focus is.
    ok->setDefault(true);
    // A focused auto-default button takes over the default role, so Enter on Cancel's side would
    // otherwise cancel.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ColoursDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    outer->addLayout(row);
    DecorateDialog(this, {.raised = {},
                          .sunken = {},
                          .shadows = {ok, cancel},
                          .frameWidth = 4,
                          .studs = true,
                          .groupStyle = 0});
}

// Escape and the window's close button arrive here too, not just Cancel. The hook runs while the
// dialog is still shown, and the record isn't touched.
void ColoursDialog::reject() {
    if (m_hooks.repaintMainWindow) m_hooks.repaintMainWindow();
    QDialog::reject();
}

// Returns at once with the dialog open. The dialog deletes itself on closing, so the returned
// pointer is good only until then, and whatever the hooks capture must live as long as the dialog.
ColoursDialog* ShowColoursDialog(QWidget* parent, config::ParameterRecord& record,
                                 ColourHooks hooks) {
    auto* dialog = new ColoursDialog(record, std::move(hooks), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

}  // namespace ov::ui
