/*
 * Builds the popover's widgets once and keeps them in step with Controls. User actions call
 * Controls directly. Each relevant change the bridge reports triggers refresh, which rewrites
 * every widget from deviceState. refresh blocks each widget's signals while setting it, so drawing
 * a reported value is never taken for a user edit and sent back to Controls. A slider being
 * dragged and a focused, visible preset field are left untouched, so reports do not fight the
 * user. hideEvent ends any drag still in progress.
 */
#include "ui/PopoverWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "ui/ControlsBridge.h"
#include "ui/SpeakerGlyph.h"
#include "ui/VolumeSlider.h"

namespace fadewell {

namespace {

// Fixed width of the popup; its height follows the contents through adjustSize.
constexpr int popoverWidth = 340;

// A missing or non-finite reading shows a dash instead of a number; otherwise one decimal is kept,
// so -12.34 becomes "-12.3 dB".
QString decibelText(const std::optional<double>& decibels) {
    if (!decibels || !std::isfinite(*decibels))
        return QStringLiteral("– dB");
    return QStringLiteral("%1 dB").arg(*decibels, 0, 'f', 1);
}

// A control whose accessible name is its visible label.
template <class Widget>
Widget* named(Widget* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

QDoubleSpinBox* presetField(const QString& objectName, const QString& label) {
    auto* field = named(new QDoubleSpinBox, objectName, label);
    // From -96 to 0 dB in one-dB steps; the spin box itself keeps typed values within this range.
    field->setRange(-96.0, 0.0);
    field->setDecimals(1);
    field->setSingleStep(1.0);
    field->setSuffix(QStringLiteral(" dB"));
    field->setKeyboardTracking(false);  // a value counts once typed and confirmed
    field->setFocusPolicy(Qt::StrongFocus);
    return field;
}

QPushButton* button(const QString& objectName, const QString& label) {
    auto* pushButton = named(new QPushButton(label), objectName, label);
    pushButton->setFocusPolicy(Qt::StrongFocus);
    pushButton->setAutoDefault(true);  // Enter presses the focused button, as Space does
    return pushButton;
}

}  // namespace

PopoverWindow::PopoverWindow(ControlsBridge& bridge, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), controls_(bridge.controls()) {
    setObjectName(QStringLiteral("popover"));
    setWindowTitle(QStringLiteral("Fadewell"));
    setAccessibleName(QStringLiteral("Fadewell"));
    // The popup itself holds the focus when it opens, so that no control has it.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(popoverWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);

    stateLine_ = named(new QLabel, QStringLiteral("stateLine"), QString());
    stateLine_->setWordWrap(true);
    QFont bold = stateLine_->font();
    bold.setBold(true);
    stateLine_->setFont(bold);
    outer->addWidget(stateLine_);

    pages_ = new QStackedWidget;
    outer->addWidget(pages_);

    // The controls, while a device is controlled.
    controlsPage_ = new QWidget;
    auto* grid = new QGridLayout(controlsPage_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    speaker_ = named(new QLabel, QStringLiteral("speaker"), QStringLiteral("Speaker"));
    speaker_->setFixedSize(24, 24);
    slider_ = named(new VolumeSlider, QStringLiteral("volumeSlider"), QStringLiteral("Volume"));
    level_ = named(new QLabel, QStringLiteral("level"), QStringLiteral("Level"));
    // Reserves room for the widest expected reading, so the slider row does not reflow as the
    // level text changes length.
    level_->setMinimumWidth(level_->fontMetrics().horizontalAdvance(QStringLiteral("-96.0 dB ")));
    level_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(speaker_);
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(level_);
    grid->addLayout(sliderRow, 0, 0, 1, 3);

    auto* defaultLabel = new QLabel(QStringLiteral("Default"));
    defaultVolume_ = presetField(QStringLiteral("defaultVolume"), QStringLiteral("Default"));
    defaultLabel->setBuddy(defaultVolume_);
    recallDefault_ = button(QStringLiteral("recallDefault"), QStringLiteral("Recall Default"));
    grid->addWidget(defaultLabel, 1, 0);
    grid->addWidget(defaultVolume_, 1, 1);
    grid->addWidget(recallDefault_, 1, 2);

    auto* secondaryLabel = new QLabel(QStringLiteral("Secondary"));
    secondaryVolume_ = presetField(QStringLiteral("secondaryVolume"), QStringLiteral("Secondary"));
    secondaryLabel->setBuddy(secondaryVolume_);
    recallSecondary_ =
        button(QStringLiteral("recallSecondary"), QStringLiteral("Recall Secondary"));
    grid->addWidget(secondaryLabel, 2, 0);
    grid->addWidget(secondaryVolume_, 2, 1);
    grid->addWidget(recallSecondary_, 2, 2);

    mute_ = button(QStringLiteral("mute"), QStringLiteral("Mute"));
    // Checkable so it can show the muted state; refresh sets that state from the engine's report.
    mute_->setCheckable(true);
    grid->addWidget(mute_, 3, 0, 1, 3);

    surround_ = named(new QCheckBox(QStringLiteral("Enable Surround Support")),
                      QStringLiteral("surround"), QStringLiteral("Enable Surround Support"));
    surround_->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(surround_, 4, 0, 1, 3);
    pages_->addWidget(controlsPage_);

    // The text shown instead of the controls while no device is controlled.
    noDevice_ = named(new QLabel, QStringLiteral("noDevice"), QString());
    noDevice_->setAlignment(Qt::AlignCenter);
    noDevice_->setWordWrap(true);
    noDevice_->setMinimumHeight(80);
    pages_->addWidget(noDevice_);

    update_ = button(QStringLiteral("updateLink"), QStringLiteral("Click to Download Update"));
    update_->setFlat(true);
    // Flat, link-coloured and underlined, so the button looks like a link while still taking focus
    // and Enter like the other buttons.
    update_->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline;"));
    outer->addWidget(update_);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    preferences_ = button(QStringLiteral("preferencesButton"), QStringLiteral("Preferences"));
    quit_ = button(QStringLiteral("quitButton"), QStringLiteral("Quit"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(preferences_);
    bottom->addStretch(1);
    bottom->addWidget(quit_);
    outer->addLayout(bottom);

    // Tab order: top to bottom, left to right.
    setTabOrder(slider_, defaultVolume_);
    setTabOrder(defaultVolume_, recallDefault_);
    setTabOrder(recallDefault_, secondaryVolume_);
    setTabOrder(secondaryVolume_, recallSecondary_);
    setTabOrder(recallSecondary_, mute_);
    setTabOrder(mute_, surround_);
    setTabOrder(surround_, update_);
    setTabOrder(update_, preferences_);
    setTabOrder(preferences_, quit_);

    // The user's actions go to Controls; what they change comes back through the bridge.
    connect(slider_, &QSlider::sliderPressed, this,
            [this] { controls_.sliderEditingChanged(true); });
    // Press and release bracket a drag for Controls; hideEvent relies on this release to end a
    // drag cut short.
    connect(slider_, &QSlider::sliderReleased, this,
            [this] { controls_.sliderEditingChanged(false); });
    // Fires for every value change, whether from a drag step, a key or a page click; refresh sets
    // reported values with signals blocked, so they do not arrive here.
    connect(slider_, &QSlider::valueChanged, this,
            [this] { controls_.sliderMoved(slider_->position()); });
    // A tap passes the click's x and the slider's width on to Controls unchanged.
    connect(slider_, &VolumeSlider::tapped, this,
            [this](double x, double width) { controls_.sliderTapped(x, width); });
    // With keyboard tracking off, this fires once per confirmed value or arrow step, not per
    // keystroke.
    connect(defaultVolume_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { presetEdited(VolumePresetKind::defaultVolume, value); });
    connect(secondaryVolume_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { presetEdited(VolumePresetKind::secondaryVolume, value); });
    connect(recallDefault_, &QPushButton::clicked, this,
            [this] { controls_.recallVolume(VolumePresetKind::defaultVolume); });
    connect(recallSecondary_, &QPushButton::clicked, this,
            [this] { controls_.recallVolume(VolumePresetKind::secondaryVolume); });
    connect(mute_, &QPushButton::clicked, this, [this] {
        refresh();  // the button shows the engine's mute, not its own toggling
        controls_.toggleMute();
    });
    connect(surround_, &QCheckBox::clicked, this, [this](bool on) {
        refresh();  // on only once confirmed and done
        controls_.setSurround(on);
    });
    connect(update_, &QPushButton::clicked, this, [this] { controls_.openUpdateDownload(); });
    connect(preferences_, &QPushButton::clicked, this, [this] {
        hide();  // the popup would keep the keyboard and mouse from the window
        controls_.openPreferences();
    });
    connect(quit_, &QPushButton::clicked, this, [this] { controls_.quit(); });
    // Only the change kinds listed in onChanged redraw the popover.
    connect(&bridge, &ControlsBridge::changed, this,
            [this](ControlsChange::What what) { onChanged(what); });

    refresh();
    adjustSize();
}

// Any change kind not listed falls to default and is ignored, so a new kind that affects what the
// popover shows must be added here.
void PopoverWindow::onChanged(ControlsChange::What what) {
    switch (what) {
        case ControlsChange::What::level:
        case ControlsChange::What::switches:
        case ControlsChange::What::devices:
        case ControlsChange::What::presets:
        case ControlsChange::What::surround:
        case ControlsChange::What::connection:
        case ControlsChange::What::update:
            refresh();
            break;
        default:
            break;
    }
}

// Rewrites every widget from deviceState; called on construction, on open, for each listed change
// and when a preset edit is refused.
void PopoverWindow::refresh() {
    const DeviceState& state = controls_.deviceState();
    const bool haveDevice = state.uaDevice.has_value();

    // Checked in order: not connected to the server, then connected with no device, then the
    // device's name, which is empty when none is known.
    if (!state.connectedToServer)
        stateLine_->setText(QStringLiteral("Connecting to the mixer engine…"));
    else if (!haveDevice)
        stateLine_->setText(QStringLiteral("No supported device"));
    else
        stateLine_->setText(QString::fromStdString(controls_.deviceName().value_or("")));
    // The accessible name mirrors the text, so assistive tools read the current state rather than
    // a fixed label.
    stateLine_->setAccessibleName(stateLine_->text());

    noDevice_->setText(QString::fromStdString(state.noDeviceLabel));
    noDevice_->setAccessibleName(noDevice_->text());
    pages_->setCurrentWidget(haveDevice ? controlsPage_ : static_cast<QWidget*>(noDevice_));
    // Hidden pages' controls must not take part in the tab order.
    controlsPage_->setEnabled(haveDevice);

    const bool muted = state.deviceMute.value_or(false);
    // A missing level counts as zero for the speaker's waves and the slider position; the slider
    // is also disabled below in that case.
    const float taper = state.CRMonitorLevelTapered.value_or(0.0f);
    speaker_->setPixmap(speakerPixmap(muted, speakerWaves(taper), 24,
                                      palette().windowText().color(), devicePixelRatioF()));
    speaker_->setAccessibleName(muted ? QStringLiteral("Muted") : QStringLiteral("Speaker"));

    // A drag in progress belongs to the user: reports do not move the handle under the mouse.
    if (!slider_->isSliderDown()) {
        const QSignalBlocker block(slider_);
        // The tapered level is scaled by VolumeSlider::steps and rounded to the nearest step. The
        // blocker keeps valueChanged from turning this report into a sliderMoved call.
        slider_->setValue(static_cast<int>(std::lround(taper * VolumeSlider::steps)));
    }
    slider_->setEnabled(state.CRMonitorLevelTapered.has_value());
    level_->setText(decibelText(state.CRMonitorLevel));

    // A field being typed into keeps what the user typed.
    const std::pair<QDoubleSpinBox*, double> presets[] = {
        {defaultVolume_, state.defaultVolume}, {secondaryVolume_, state.secondaryVolume}};
    for (const auto& [field, value] : presets) {
        // Focus alone is not enough to skip: open calls refresh before showing, so a field that
        // kept focus from an earlier opening still gets the stored value.
        if (field->hasFocus() && field->isVisible())
            continue;
        // Blocking signals keeps setValue from reaching presetEdited and writing the reported
        // value back.
        const QSignalBlocker block(field);
        field->setValue(value);
    }

    {
        const QSignalBlocker block(mute_);
        mute_->setChecked(muted);
    }
    {
        const QSignalBlocker block(surround_);
        surround_->setChecked(state.surroundSupport);
    }
    update_->setVisible(controls_.updateOffered());
    // Resizes only while shown, because open calls adjustSize itself before placing the window. A
    // shown or hidden update link changes the height.
    if (isVisible())
        adjustSize();
}

// An unchanged value costs no call. A false return from setPresetVolume means the value was not
// taken, and refresh redraws the stored one.
void PopoverWindow::presetEdited(VolumePresetKind which, double value) {
    const DeviceState& state = controls_.deviceState();
    const double current =
        which == VolumePresetKind::defaultVolume ? state.defaultVolume : state.secondaryVolume;
    if (value == current)
        return;
    if (!controls_.setPresetVolume(which, value))
        refresh();  // refused: show the kept value again
}

void PopoverWindow::toggle(const PopoverAnchor& anchor) {
    if (isVisible())
        hide();
    else
        open(anchor);
}

// refresh and adjustSize run before placement, so popoverPosition gets the height for the current
// page and update link.
void PopoverWindow::open(const PopoverAnchor& anchor) {
    anchor_ = anchor;
    refresh();
    adjustSize();
    // Picks the screen from the same anchor priority popoverPosition uses: icon centre, then
    // click, then cursor.
    const QPoint point = anchor.iconGeometry.isValid() ? anchor.iconGeometry.center()
                         : anchor.clickKnown           ? anchor.click
                                                       : anchor.cursor;
    QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        move(popoverPosition(sizeHint().expandedTo(size()), anchor, screen->availableGeometry()));
    show();
    raise();
    activateWindow();
    // Focus goes to the popup itself, so no control starts focused and Escape reaches
    // keyPressEvent.
    setFocus(Qt::PopupFocusReason);
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::mousePressEvent(QMouseEvent* event) {
    // A press on the tray icon while open closes the popover; without this, Qt would hand the
    // press on to the icon, which would open it again at once.
    if (!rect().contains(event->position().toPoint()) &&
        anchor_.iconGeometry.contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    // The base handler closes the popup for a press outside it.
    QWidget::mousePressEvent(event);
}

void PopoverWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A thin edge, so the popup stands out from a window of the same colour behind it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Shrinking by one pixel keeps the right and bottom edges of the outline inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopoverWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Visibility is reported after the base handling, for both shows and hides.
    emit visibilityChanged(true);
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A drag cut short by closing the popover must not leave reports ignored.
    if (slider_->isSliderDown())
        slider_->setSliderDown(false);  // emits sliderReleased: the drag ends as a release would
    emit visibilityChanged(false);
}

}  // namespace fadewell
