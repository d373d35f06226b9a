/*
 * Small factories the preference pages share for headings, labelled controls, help buttons,
 * compact forms, shortcut rows and scroll areas. Widgets get the given parent, while layouts are
 * returned without one for the caller to nest; addRecorder makes its recorder and label without a
 * parent too, and they pass to the widget that ends up holding the form.
 */
#include "ui/preferences/PageParts.h"

#include <QToolTip>

#include "ui/preferences/ShortcutRecorder.h"

namespace fadewell::page_parts {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* groupHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* labelFor(const QString& text, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    // The label text also becomes the control's accessible name, trailing colon included.
    control->setAccessibleName(text);
    return label;
}

QToolButton* helpButton(const QString& accessibleName, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText("?");
    button->setAccessibleName(accessibleName);
    button->setAccessibleDescription(text);
    button->setToolTip(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    // A click shows the same text as the hover tooltip just below the button's lower left corner,
    // so it can be read without hovering.
    QObject::connect(button, &QToolButton::clicked, button, [button] {
        QToolTip::showText(button->mapToGlobal(button->rect().bottomLeft()), button->toolTip(),
                           button);
    });
    return button;
}

QFormLayout* compactForm() {
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(3);
    form->setHorizontalSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

ShortcutRecorder* addRecorder(QFormLayout* form, ControlsBridge& bridge, const QString& label,
                              std::string name) {
    auto* recorder = new ShortcutRecorder(bridge, label, std::move(name));
    auto* text = new QLabel(label);
    // The label is buddy to field() rather than to the recorder itself, so focus through the label
    // lands on that field.
    text->setBuddy(recorder->field());
    // Long labels ("Toggle Virtual Track Mute") take two lines rather than widen the page.
    const int widest = text->fontMetrics().horizontalAdvance("Talkback Momentary: ");
    if (text->fontMetrics().horizontalAdvance(label) > widest) {
        text->setWordWrap(true);
        text->setFixedWidth(widest);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    form->addRow(text, recorder);
    return recorder;
}

QScrollArea* scrollable(QWidget* page, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // The area is named after its page, such as "scroll:Page 1"; widgetResizable lets the page
    // fill the viewport and scroll only once the viewport is smaller than the page needs.
    area->setObjectName("scroll:" + page->objectName());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(page);
    return area;
}

}  // namespace fadewell::page_parts
