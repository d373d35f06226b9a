#pragma once

#include <QWidget>

#include "app/Controls.h"
#include "ui/PopoverPlacement.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace fadewell {

class ControlsBridge;
class VolumeSlider;

// The tray's popover: the monitor's volume controls in a frameless popup under the icon. Draws
// what Controls reports and calls Controls; a change made elsewhere (front panel, keys, script)
// moves its controls while it is open, and a drag in progress is never pulled back by reports.
class PopoverWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit PopoverWindow(ControlsBridge& bridge, QWidget* parent = nullptr);

    // Opens next to `anchor` (closing it again when it is open).
    void toggle(const PopoverAnchor& anchor);
    void open(const PopoverAnchor& anchor);

    // Draws the current state (done on every change; public for tests).
    void refresh();

  signals:
    void visibilityChanged(bool visible);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void onChanged(ControlsChange::What what);
    void presetEdited(VolumePresetKind which, double value);

    Controls& controls_;
    PopoverAnchor anchor_;

    QLabel* stateLine_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* controlsPage_ = nullptr;
    QLabel* noDevice_ = nullptr;
    QLabel* speaker_ = nullptr;
    VolumeSlider* slider_ = nullptr;
    QLabel* level_ = nullptr;
    QDoubleSpinBox* defaultVolume_ = nullptr;
    QDoubleSpinBox* secondaryVolume_ = nullptr;
    QPushButton* recallDefault_ = nullptr;
    QPushButton* recallSecondary_ = nullptr;
    QPushButton* mute_ = nullptr;
    QCheckBox* surround_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* preferences_ = nullptr;
    QPushButton* quit_ = nullptr;
};

}  // namespace fadewell
