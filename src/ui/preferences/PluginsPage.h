#pragma once

#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include "ui/preferences/ControlBinder.h"

namespace fadewell {

// "Plugins": the plug-in arranger (counts, the coloured scan status, "Rescan", and "Arrange" /
// "Put All Back" for the AAX folders and for Logic Pro, enabled only while the scan is ready),
// or, while no DSP device is reported, a notice with a refresh button.
class PluginsPage final : public QWidget {
    Q_OBJECT
  public:
    explicit PluginsPage(ControlBinder& binder, QWidget* parent = nullptr);

  private:
    void redraw();
    void arranged(const Result<bool>& result);

    Controls& controls_;
    QStackedWidget* views_;
    QWidget* notice_;
    QWidget* arranger_;
    QFormLayout* pluginCounts_;
    QFormLayout* folderCounts_;
    QHash<QString, QLabel*> countLabels_;
    QLabel* status_;
    QLabel* error_;
    QLabel* refusal_;
    QPushButton* aaxArrange_;
    QPushButton* aaxPutBack_;
    QPushButton* logicArrange_;
    QPushButton* logicPutBack_;
};

}  // namespace fadewell
