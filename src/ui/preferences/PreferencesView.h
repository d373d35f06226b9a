#pragma once

#include <QButtonGroup>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/ControlsBridge.h"

namespace fadewell {

class ControlBinder;

// The preferences window's content: a row of five tab buttons ("Page 1", "Page 2",
// "Advanced", "Plugins", "About") and the page of the selected one below. Every control writes
// through to Controls at once. The view keeps its tab and pickers while the window is hidden;
// each showing rebuilds the host's device list.
class PreferencesView final : public QWidget {
    Q_OBJECT
  public:
    explicit PreferencesView(ControlsBridge& bridge, QWidget* parent = nullptr);
    ~PreferencesView() override;

    static const QStringList& tabTitles();
    QString currentTab() const;
    // Selects the page titled `title`; other texts change nothing.
    void setCurrentTab(const QString& title);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    ControlsBridge& bridge_;
    ControlBinder* binder_;
    QButtonGroup* tabs_;
    QStackedWidget* pages_;
};

}  // namespace fadewell
