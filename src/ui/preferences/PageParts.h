#pragma once

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "ui/ControlsBridge.h"

namespace fadewell {

class ShortcutRecorder;

// Small pieces every preference page is made of, so the pages read like their tables.
namespace page_parts {

// A page's heading ("Volume, Mute and Mono Control").
QLabel* heading(const QString& text, QWidget* parent);
// A group's heading ("General", "Talkback").
QLabel* groupHeading(const QString& text, QWidget* parent);
// A label for `control`: its buddy, and the control's accessible name.
QLabel* labelFor(const QString& text, QWidget* control, QWidget* parent);
// A "?" button whose tooltip explains `text`; pressing it (mouse or keyboard) shows the tip.
QToolButton* helpButton(const QString& accessibleName, const QString& text, QWidget* parent);
// A row of `form`: the label and a recorder for `name`.
ShortcutRecorder* addRecorder(QFormLayout* form, ControlsBridge& bridge, const QString& label,
                              std::string name);
// A compact form: labels right of nothing, fields grow, tight spacing.
QFormLayout* compactForm();
// The page inside a frameless scroll area: at larger fonts it scrolls rather than clips.
QScrollArea* scrollable(QWidget* page, QWidget* parent);

}  // namespace page_parts
}  // namespace fadewell
