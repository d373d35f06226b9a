/*
 * Builds the preferences content: one ControlBinder shared by all five pages, a row of checkable
 * buttons in an exclusive QButtonGroup whose ids are indexes into tabTitles(), and a
 * QStackedWidget holding each page, wrapped in a scroll area, at the same index. Clicking a tab
 * sets the stack index from the button id. setCurrentTab and the Ctrl+PageDown/PageUp shortcuts
 * work by title and move both the button and the stack. A non-spontaneous show refreshes the audio
 * devices and redraws every bound control.
 */
#include "ui/preferences/PreferencesView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/preferences/AboutPage.h"
#include "ui/preferences/AdvancedPage.h"
#include "ui/preferences/ControlBinder.h"
#include "ui/preferences/Page1.h"
#include "ui/preferences/Page2.h"
#include "ui/preferences/PageParts.h"
#include "ui/preferences/PluginsPage.h"

namespace fadewell {

// This order fixes the button ids, the stack indexes and the page list below; all three are
// matched by index, so they must stay in step.
const QStringList& PreferencesView::tabTitles() {
    static const QStringList titles{"Page 1", "Page 2", "Advanced", "Plugins", "About"};
    return titles;
}

PreferencesView::PreferencesView(ControlsBridge& bridge, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      binder_(new ControlBinder(bridge, this)),
      tabs_(new QButtonGroup(this)),
      pages_(new QStackedWidget(this)) {
    setObjectName("PreferencesView");
    pages_->setObjectName("pages");

    // Listed in tabTitles() order; the loop reads pages[i] for each title, so both lists must have
    // the same length.
    const QList<QWidget*> pages{new Page1(*binder_), new Page2(*binder_),
                                new AdvancedPage(*binder_), new PluginsPage(*binder_),
                                new AboutPage(*binder_)};
    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(2);
    tabRow->addStretch();
    for (int i = 0; i < tabTitles().size(); ++i) {
        auto* tab = new QPushButton(tabTitles()[i], this);
        tab->setObjectName("tab:" + tabTitles()[i]);
        tab->setCheckable(true);
        tab->setAutoDefault(false);
        tab->setFocusPolicy(Qt::StrongFocus);
        tabs_->addButton(tab, i);
        tabRow->addWidget(tab);
        pages_->addWidget(page_parts::scrollable(pages[i], pages_));
    }
    tabRow->addStretch();
    tabs_->setExclusive(true);
    connect(tabs_, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);

    // Keyboard users can also step through the pages from anywhere in the window.
    auto step = [this](int by) {
        const int count = static_cast<int>(tabTitles().size());
        // Adding count keeps the dividend non-negative: with five tabs, index 0 and by -1 gives (0
        // - 1 + 5) % 5 = 4, and index 4 with by +1 wraps to 0.
        setCurrentTab(tabTitles()[(pages_->currentIndex() + by + count) % count]);
    };
    for (const auto& [keys, by] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                   std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcuts fire only while focus is inside this view or its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [step, by = by] { step(by); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(tabRow);
    layout->addWidget(pages_, 1);

    setCurrentTab(tabTitles().front());
}

PreferencesView::~PreferencesView() = default;

// value() returns an empty string for an index outside the list, such as -1 from an empty stack.
QString PreferencesView::currentTab() const {
    return tabTitles().value(pages_->currentIndex());
}

void PreferencesView::setCurrentTab(const QString& title) {
    const auto index = tabTitles().indexOf(title);
    if (index < 0)
        return;
    // The exclusive group unchecks the previous button. setChecked does not emit idClicked, so the
    // stack index has to be set here as well.
    tabs_->button(static_cast<int>(index))->setChecked(true);
    pages_->setCurrentIndex(static_cast<int>(index));
}

void PreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the application asks for rebuild the device list and redraw.
    if (event->spontaneous())
        return;
    bridge_.controls().refreshAllAudioDevices();
    binder_->redrawAll();
}

}  // namespace fadewell
