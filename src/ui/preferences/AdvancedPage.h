#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/preferences/ControlBinder.h"

namespace fadewell {

// "Advanced": the host output devices that contain the interface (one tick box per device,
// stored by device id) and the script examples with their fadewell-ctl equivalents.
class AdvancedPage final : public QWidget {
    Q_OBJECT
  public:
    explicit AdvancedPage(ControlBinder& binder, QWidget* parent = nullptr);

    // The resting text of the copy button.
    static QString copyText() { return QStringLiteral("Copy to clipboard"); }
    static QString copiedText() { return QStringLiteral("Copied!"); }

  private:
    void redrawDevices();
    void showExample(int index);
    void copyExample();

    Controls& controls_;
    QVBoxLayout* deviceRows_;
    struct DeviceRow {
        std::string uid;
        QCheckBox* box;
    };
    std::vector<DeviceRow> devices_;
    std::vector<ScriptExampleRow> examples_;
    QComboBox* examplePicker_;
    QLabel* exampleText_;
    QLabel* ctlText_;
    QPushButton* copy_;
    int copyGeneration_ = 0;
};

}  // namespace fadewell
