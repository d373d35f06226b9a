#pragma once

#include <QWidget>

#include "ui/preferences/ControlBinder.h"

namespace fadewell {

// "Page 1": the general switches, the volume step and the eight monitor shortcuts.
class Page1 final : public QWidget {
    Q_OBJECT
  public:
    explicit Page1(ControlBinder& binder, QWidget* parent = nullptr);
};

}  // namespace fadewell
