/*
 * Implements a widget that records a keyboard shortcut for one name in Controls, built around the
 * recording_ flag. startRecording pauses the hot keys through setRecordingShortcut(true). The
 * event filter on field_ then swallows key events and passes presses to press, which classifies
 * them with recordedKey to update the modifier hint, cancel, clear, or hand a combination to take.
 * take asks for a second press when another name already uses the combination, then ends recording
 * before calling bindShortcut. Every exit goes through stopRecording, which does nothing when not
 * recording and otherwise restores the hot keys. redraw always reads the binding back from
 * Controls.
 */
#include "ui/preferences/ShortcutRecorder.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "ui/preferences/KeyEventShortcut.h"

namespace fadewell {
namespace {

// How other names read in the "already used" note.
QString describeName(const std::string& name) {
    // Fixed names map to readable labels; a name not found here goes on to the "Analog " rules
    // below or is shown as it is.
    static constexpr std::array<std::pair<const char*, const char*>, 21> labels{{
        {"volumeUp", "Volume Up"},
        {"volumeDown", "Volume Down"},
        {"toggleMute", "Toggle Mute"},
        {"toggleVolume", "Toggle Volume"},
        {"defaultVolume", "Default Volume"},
        {"toggleMono", "Toggle Mono"},
        {"secondaryVolume", "Secondary Volume"},
        {"toggleAltMon", "Toggle Alt Monitors"},
        {"talkbackToggle", "Talkback Toggle"},
        {"talkbackMomentary", "Talkback Momentary"},
        {"toggleMuteAux1", "Toggle Aux 1 Mute"},
        {"toggleMuteAux2", "Toggle Aux 2 Mute"},
        {"brightnessDown", "Brightness Down (function keys)"},
        {"brightnessUp", "Brightness Up (function keys)"},
        {"mediaBack", "Previous (function keys)"},
        {"mediaPlay", "Play (function keys)"},
        {"mediaForward", "Next (function keys)"},
        {"toggleMuteS", "an old Toggle Mute"},
        {"volumeDownS", "an old Volume Down"},
        {"volumeUpS", "an old Volume Up"},
        {"", ""},
    }};
    for (const auto& [key, label] : labels)
        if (name == key)
            return QString::fromUtf8(label);
    const QString text = QString::fromStdString(name);
    // Example: "Analog 3" has no space from index 7 on, so it becomes "Analog 3 MIC/LINE"; "Analog
    // 3 Phantom" fails that test, loses its 8-character " Phantom" and becomes "Analog 3 48V".
    if (text.startsWith("Analog ") && text.indexOf(' ', 7) < 0)
        return text + " MIC/LINE";
    if (text.startsWith("Analog ") && text.endsWith(" Phantom"))
        return text.chopped(8) + " 48V";
    return text;
}

// Example: a mask with control and shift gives "Ctrl+Shift+…"; a zero mask gives the prompt text.
QString modifierText(std::uint32_t mask) {
    QStringList parts;
    if ((mask & shortcut_modifiers::control) != 0)
        parts << "Ctrl";
    if ((mask & shortcut_modifiers::alt) != 0)
        parts << "Alt";
    if ((mask & shortcut_modifiers::shift) != 0)
        parts << "Shift";
    if ((mask & shortcut_modifiers::super) != 0)
        parts << "Super";
    if (parts.isEmpty())
        return QString::fromUtf8("Press a shortcut…");
    parts << QString::fromUtf8("…");
    return parts.join('+');
}

// "ctrl+alt+Up" as desktops write it: "Ctrl+Alt+Up" (a lone letter in upper case, "Ctrl+A").
QString desktopNotation(const std::string& text) {
    // Splitting on '+' breaks a plus key apart: "ctrl++" splits into "ctrl", "", "". Dropping the
    // last part and setting the new last one to "+" gives "ctrl", "+", which joins back to
    // "Ctrl++".
    QStringList parts = QString::fromStdString(text).split('+');
    if (text.ends_with("++")) {
        parts.removeLast();
        parts.last() = "+";
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& part = parts[i];
        // Skipped so that part[0] is never read from an empty string.
        if (part.isEmpty())
            continue;
        // Every modifier part is capitalised, and so is a final key of one character: "ctrl+alt+a"
        // becomes "Ctrl+Alt+A". A longer final key keeps its case.
        if (i + 1 < parts.size() || part.size() == 1)
            part[0] = part[0].toUpper();
    }
    return parts.join('+');
}

}  // namespace

QString ShortcutRecorder::placeholder() {
    return QStringLiteral("Record Shortcut");
}

ShortcutRecorder::ShortcutRecorder(ControlsBridge& bridge, const QString& label, std::string name,
                                   QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      name_(std::move(name)),
      field_(new QPushButton(this)),
      clear_(new QToolButton(this)),
      message_(new QLabel(this)) {
    setObjectName("recorder:" + label.trimmed());
    field_->setObjectName("field");
    field_->setAccessibleName(label);
    field_->setAutoDefault(false);
    // As wide as the placeholder at least, whatever it shows, so rows do not jump.
    field_->setText(placeholder());
    field_->setMinimumWidth(field_->sizeHint().width());
    // The filter lets the recorder see the field's key, shortcut and focus events before the
    // button does.
    field_->installEventFilter(this);

    clear_->setObjectName("clear");
    clear_->setText(QString::fromUtf8("✕"));
    clear_->setAccessibleName("Clear " + label.trimmed());
    clear_->setToolTip("Clear " + label.trimmed());
    clear_->setAutoRaise(true);

    message_->setObjectName("message");
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = message_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    message_->setFont(small);
    QPalette warning = message_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0x39, 0x2b));
    message_->setPalette(warning);
    message_->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(field_, 1);
    row->addWidget(clear_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    column->addWidget(message_);

    connect(field_, &QPushButton::clicked, this, [this] {
        if (recording_)
            stopRecording();
        else
            startRecording();
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        stopRecording();
        clearBinding();
    });
    connect(
        &bridge_, &ControlsBridge::changed, this,
        [this](ControlsChange::What what, const QString& key) {
            // An empty key means the change concerns every name, so this recorder redraws too.
            if ((what == ControlsChange::What::shortcut || what == ControlsChange::What::outcome) &&
                (key.isEmpty() || key.toStdString() == name_))
                redraw();
        });
    // Quitting does not hide the windows, and the core goes before the widgets do: recording
    // ends while the core is still there to grab the hot keys again.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &ShortcutRecorder::stopRecording);
    // Draws the initial binding or the placeholder; recording_ starts false.
    redraw();
}

// Ends recording if the widget is destroyed mid-recording, so the hot keys are resumed.
ShortcutRecorder::~ShortcutRecorder() {
    stopRecording();
}

// The same name returns early, so an ongoing recording and its message survive.
void ShortcutRecorder::setShortcutName(std::string name) {
    if (name == name_)
        return;
    stopRecording();
    name_ = std::move(name);
    showMessage({});
    redraw();
}

void ShortcutRecorder::startRecording() {
    if (recording_)
        return;
    recording_ = true;
    // A confirmation pending from an earlier session must not let a single press take a shared
    // combination.
    pendingShared_.reset();
    showMessage({});
    // Focus first: a recorder that was recording ends (and grabs again) before this one lifts
    // the grabs, not after.
    field_->setFocus(Qt::OtherFocusReason);
    // Pauses the hot keys in Controls; stopRecording makes the matching false call.
    bridge_.controls().setRecordingShortcut(true);
    field_->setDown(true);
    redraw();
}

void ShortcutRecorder::stopRecording() {
    if (!recording_)
        return;
    // The flag is cleared before redraw so the field shows the binding again. Because of the early
    // return, the destructor, hideEvent, focus loss, quitting and take can all call this safely in
    // any mix, and the false call happens only once per recording.
    recording_ = false;
    pendingShared_.reset();
    field_->setDown(false);
    bridge_.controls().setRecordingShortcut(false);
    redraw();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    // Events for any other object take the normal path.
    if (watched != field_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // While recording, every combination is ours, even the window's own (Ctrl+W).
            if (recording_) {
                // Accepting ShortcutOverride makes the key arrive as a KeyPress on the field,
                // instead of firing a QShortcut such as the view's Ctrl+PageDown.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (recording_) {
                press(*key);
                return true;
            }
            // Enter without modifiers starts recording. Other keys reach the button unchanged
            // while not recording.
            if (key->modifiers() == Qt::NoModifier &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                startRecording();
                return true;
            }
            break;
        }
        case QEvent::KeyRelease:
            // Releases are swallowed too, so nothing else reacts to letting go of the recorded
            // keys.
            if (recording_)
                return true;
            break;
        case QEvent::FocusOut:
            // Not swallowed: the field still handles its own focus change after recording stops.
            stopRecording();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Hiding, for example when another tab's page is shown, ends recording.
void ShortcutRecorder::hideEvent(QHideEvent* event) {
    stopRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::press(const QKeyEvent& event) {
    // recordedKey sorts the press into the four kinds handled below; only a combination continues
    // past the switch.
    const RecordedKey key = recordedKey(event);
    switch (key.kind) {
        case RecordedKey::Kind::modifierOnly:
            field_->setText(modifierText(key.heldModifiers));
            return;
        case RecordedKey::Kind::cancel:
            stopRecording();
            return;
        case RecordedKey::Kind::clear:
            stopRecording();
            clearBinding();
            return;
        case RecordedKey::Kind::combination:
            break;
    }
    // Recording goes on: the warning stays, and the field drops back to the bare prompt for
    // another try.
    if (isPlainTypingKey(key.shortcut)) {
        showMessage("Add Ctrl, Alt or Super: alone, this key would stop typing everywhere.");
        field_->setText(modifierText(0));
        return;
    }
    take(key.shortcut);
}

void ShortcutRecorder::take(const Shortcut& shortcut) {
    Controls& controls = bridge_.controls();
    // Pressing the current binding ends recording without calling bindShortcut.
    if (controls.shortcut(name_) == shortcut) {
        stopRecording();
        showMessage({});
        return;
    }
    QStringList others;
    // The recorder's own name is left out, so only other users of the combination are listed.
    for (const std::string& other : controls.namesBoundTo(shortcut))
        if (other != name_)
            others << describeName(other);
    // Example: a combination used by "volumeUp" is pressed once, stored in pendingShared_, and
    // "Already used by Volume Up…" is shown while recording continues. Pressing it again matches
    // pendingShared_ and falls through to bind it. Pressing a different shared combination
    // replaces the pending one and warns again.
    if (!others.isEmpty() && pendingShared_ != shortcut) {
        pendingShared_ = shortcut;
        showMessage("Already used by " + others.join(", ") +
                    ". Press it again to use it here too, or press another.");
        return;
    }
    // Recording ends, and the hot keys are resumed, before bindShortcut runs. On refusal, redraw
    // shows the binding Controls still holds.
    stopRecording();
    const BindOutcome outcome = controls.bindShortcut(name_, shortcut);
    showMessage(outcome.bound ? QString() : QString::fromStdString(outcome.message));
    redraw();
}

void ShortcutRecorder::clearBinding() {
    bridge_.controls().unbindShortcut(name_);
    showMessage({});
    redraw();
}

void ShortcutRecorder::redraw() {
    // The clear button is off while recording and while the name has no binding.
    clear_->setEnabled(!recording_ && bridge_.controls().shortcut(name_).has_value());
    if (recording_) {
        // While a shared combination waits for its second press, the field text is left as it was.
        if (pendingShared_.has_value())
            return;
        field_->setText(modifierText(0));
        return;
    }
    const auto text = bridge_.controls().shortcutText(name_);
    field_->setText(text ? desktopNotation(*text) : placeholder());
}

void ShortcutRecorder::showMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

}  // namespace fadewell
