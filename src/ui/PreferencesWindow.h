#pragma once

#include <QWidget>

namespace fadewell {

class Log;

// The preferences window's frame: "Fadewell Preferences", 580 × 300 at least, centred when
// opened. Closing it only hides it, so the pages keep their state; Ctrl+W hides every
// preferences window. It hosts whatever content widget it is given (the preference pages).
class PreferencesWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int contentWidth = 580;
    static constexpr int contentHeight = 300;

    // Takes ownership of `content` (may be null: an empty frame).
    PreferencesWindow(Log& log, QWidget* content, QWidget* parent = nullptr);

    // Shows the window, brings it to the front, gives it the keyboard and centres it.
    void open();

    QWidget* content() const { return content_; }

  signals:
    void visibilityChanged(bool visible);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void hidePreferenceWindows();

    Log& log_;
    QWidget* content_ = nullptr;
};

}  // namespace fadewell
