#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "support/AlertPresenter.h"

namespace fadewell {

// Asks the program's questions in a dialog, modal to the window it is asked from, with the
// texts, buttons and style exactly as given. Keyboard: Tab between the buttons, Enter for the
// first one, Esc for "Cancel" (or the last button).
class DialogAlertPresenter final : public AlertPresenter {
  public:
    // `parent` says which window the dialog belongs to right now (may return null).
    explicit DialogAlertPresenter(std::function<QWidget*()> parent = {});

    std::size_t present(const Alert& alert) override;

    // Called with the open dialog before it waits for an answer (tests answer it from here).
    void setOnShown(std::function<void(QWidget& dialog)> onShown) { onShown_ = std::move(onShown); }

  private:
    std::function<QWidget*()> parent_;
    std::function<void(QWidget&)> onShown_;
};

}  // namespace fadewell
