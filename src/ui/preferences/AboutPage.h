#pragma once

#include <QWidget>

#include "ui/preferences/ControlBinder.h"

namespace fadewell {

// "About": the application icon, its name and the version it was built as.
class AboutPage final : public QWidget {
    Q_OBJECT
  public:
    explicit AboutPage(ControlBinder& binder, QWidget* parent = nullptr);
};

}  // namespace fadewell
