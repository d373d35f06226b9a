#pragma once

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <string>

#include "triggers/Shortcut.h"
#include "ui/ControlsBridge.h"

namespace fadewell {

// Shows the binding of one shortcut name and records a new one: click the field (or press
// Space or Enter on it), then press the combination. Esc cancels, Backspace or Delete clears,
// the clear button unbinds. While recording, the hot keys are paused and Fadewell's grabs
// lifted, so even a combination Fadewell holds reaches this field instead of firing; they come
// back however recording ends (key taken, Esc, focus lost, hidden, application quitting).
// A combination another Fadewell name uses is named
// first and taken on a second press; one the desktop refuses is shown with the reason and the
// old binding stays.
class ShortcutRecorder final : public QWidget {
    Q_OBJECT
  public:
    // `label` is the visible label beside the recorder; it names the field for assistive tools.
    ShortcutRecorder(ControlsBridge& bridge, const QString& label, std::string name,
                     QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // Edits another name from now on (the input, cue and virtual-track pickers).
    void setShortcutName(std::string name);
    const std::string& shortcutName() const { return name_; }

    bool isRecording() const { return recording_; }
    void startRecording();
    void stopRecording();

    QPushButton* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }
    // The refusal or warning shown beside the field, empty when none.
    QString message() const { return message_->text(); }

    // "Record Shortcut": what an unbound field shows.
    static QString placeholder();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void press(const QKeyEvent& event);
    void take(const Shortcut& shortcut);
    void clearBinding();
    void redraw();
    void showMessage(const QString& text);

    ControlsBridge& bridge_;
    std::string name_;
    QPushButton* field_;
    QToolButton* clear_;
    QLabel* message_;
    bool recording_ = false;
    // A combination another name uses, pressed once: a second press takes it.
    std::optional<Shortcut> pendingShared_;
};

}  // namespace fadewell
