#pragma once

#include <QComboBox>
#include <QWidget>

#include "ui/preferences/ControlBinder.h"

namespace fadewell {

class ShortcutRecorder;

// "Page 2": talkback, the per-input, virtual-track, aux and cue shortcuts, and the reset.
// The pickers choose which names their recorders edit ("Analog 5" → "Analog 5 Mute", ...).
class Page2 final : public QWidget {
    Q_OBJECT
  public:
    explicit Page2(ControlBinder& binder, QWidget* parent = nullptr);

    QString focusedInput() const { return input_->currentText(); }
    QString focusedVirtualTrack() const { return virtualTrack_->currentText(); }
    QString focusedCue() const { return cue_->currentText(); }

  private:
    void focusInput(const QString& input);

    QComboBox* input_;
    QComboBox* virtualTrack_;
    QComboBox* cue_;
    ShortcutRecorder* inputMute_ = nullptr;
    ShortcutRecorder* inputPhantom_ = nullptr;
    ShortcutRecorder* inputType_ = nullptr;
};

}  // namespace fadewell
