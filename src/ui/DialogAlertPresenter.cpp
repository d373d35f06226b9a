/*
 * Shows an Alert as a blocking QMessageBox and returns the index of the button chosen. The parent
 * window is asked for on every call; with one the dialog is window-modal, without one
 * application-modal. Buttons keep the given order, the first is the default, and Esc maps to the
 * last button labelled "Cancel" or else to the last button.
 */
#include "ui/DialogAlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

namespace fadewell {

namespace {

QMessageBox::Icon iconOf(Alert::Style style) {
    switch (style) {
        case Alert::Style::informational:
            return QMessageBox::Information;
        case Alert::Style::warning:
            return QMessageBox::Warning;
        case Alert::Style::critical:
            return QMessageBox::Critical;
    }
    // Reached only for a value outside the three enumerators.
    return QMessageBox::Warning;
}

}  // namespace

DialogAlertPresenter::DialogAlertPresenter(std::function<QWidget*()> parent)
    : parent_(std::move(parent)) {}

std::size_t DialogAlertPresenter::present(const Alert& alert) {
    QWidget* parent = parent_ ? parent_() : nullptr;
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("alert"));
    box.setWindowTitle(QStringLiteral("Fadewell"));
    box.setIcon(iconOf(alert.style));
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);

    std::vector<QPushButton*> buttons;
    // An alert without buttons gets a single "OK", so the answer is then always 0.
    const std::size_t count = alert.buttons.empty() ? 1 : alert.buttons.size();
    for (std::size_t i = 0; i < count; ++i) {
        const QString text =
            alert.buttons.empty() ? QStringLiteral("OK") : QString::fromStdString(alert.buttons[i]);
        // Roles keep the given order on every desktop style: the first button accepts, the
        // others are plain actions laid out after it.
        auto* pushButton =
            box.addButton(text, i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        pushButton->setAccessibleName(text);
        buttons.push_back(pushButton);
    }
    box.setDefaultButton(buttons.front());
    QPushButton* escape = buttons.back();
    // No break: when several buttons read "Cancel", the last one becomes the escape button.
    for (QPushButton* candidate : buttons)
        if (candidate->text() == QStringLiteral("Cancel"))
            escape = candidate;
    box.setEscapeButton(escape);

    if (onShown_)
        QTimer::singleShot(0, &box, [this, &box] { onShown_(box); });
    box.exec();

    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return i;
    // Closed some other way (window manager): the escape answer.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == escape)
            return i;
    return buttons.size() - 1;
}

}  // namespace fadewell
