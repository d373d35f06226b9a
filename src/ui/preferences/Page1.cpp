/*
 * Builds the first preference page as a heading over two columns: general switches and the volume
 * step on the left, eight shortcut recorders on the right. Each switch and the step picker is
 * bound through the binder to a Controls getter and setter with its topic, so it shows the current
 * value at once and snaps back if Controls refuses a change. The recorders are made through
 * addRecorder with the bridge, a visible label and a separate stored name.
 */
#include "ui/preferences/Page1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/preferences/PageParts.h"

namespace fadewell {

using namespace page_parts;
using What = ControlsChange::What;

Page1::Page1(ControlBinder& binder, QWidget* parent) : QWidget(parent) {
    setObjectName("Page 1");

    // Switches carry their label, so the label is also their name and a click on it toggles.
    auto* launchAtLogin = new QCheckBox("Launch at login:", this);
    launchAtLogin->setObjectName("launchAtLogin");
    auto* osd = new QCheckBox("UA Device On Screen Volume Display:", this);
    osd->setObjectName("onScreenVolumeDisplay");
    auto* increment = new QComboBox(this);
    increment->setObjectName("volumeIncrement");
    // Each entry carries its enumeration value as item data, which binder.choice uses to find and
    // report the selection; entries appear in the order of allVolumeIncrements.
    for (VolumeIncrement step : allVolumeIncrements)
        increment->addItem(QString::fromUtf8(displayName(step).data(), displayName(step).size()),
                           static_cast<int>(step));
    auto* functionKeys = new QCheckBox("Assign Function Keys as Media Keys", this);
    functionKeys->setObjectName("assignFunctionToSystem");
    functionKeys->setAccessibleName(functionKeys->text());

    binder.toggle(launchAtLogin, &Controls::launchAtLogin, &Controls::setLaunchAtLogin,
                  {What::windows, {}});
    binder.toggle(osd, &Controls::onScreenVolumeDisplay, &Controls::setOnScreenVolumeDisplay,
                  settingKey("onScreenVolumeDisplay"));
    binder.choice(increment, &Controls::volumeIncrement, &Controls::setVolumeIncrement,
                  settingKey("VolumeIncrement"));
    binder.toggle(functionKeys, &Controls::functionKeysAssigned, &Controls::setFunctionKeys,
                  settingKey("assignFunctionToSystem"));

    launchAtLogin->setAccessibleName(launchAtLogin->text());
    osd->setAccessibleName(osd->text());
    auto* general = compactForm();
    general->addRow(labelFor("Volume Increment:", increment, this), increment);
    // Keeps the increment picker at its natural width, overriding the growth policy that
    // compactForm sets.
    general->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* functionRow = new QHBoxLayout;
    functionRow->setSpacing(2);
    functionRow->addWidget(functionKeys);
    functionRow->addWidget(helpButton(
        "Help: Assign Function Keys as Media Keys",
        "F1 and F2 change the screen brightness, F7, F8 and F9 are previous, play and next,\n"
        "F10 mutes, F11 and F12 turn the volume down and up. Mute and volume act on the\n"
        "interface while it is the default output, and on the computer's volume otherwise.\n"
        "Needs a keyboard that sends F1 … F12 as function keys.",
        this));
    functionRow->addStretch();

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(groupHeading("General", this));
    left->addWidget(launchAtLogin);
    left->addWidget(osd);
    left->addLayout(general);
    left->addLayout(functionRow);
    left->addStretch();

    auto* shortcuts = compactForm();
    ControlsBridge& bridge = binder.bridge();
    // The first string is the label the user sees; the second is the name handed to the
    // ShortcutRecorder, which is independent of the label.
    addRecorder(shortcuts, bridge, "Volume Up:", "volumeUp");
    addRecorder(shortcuts, bridge, "Volume Down:", "volumeDown");
    addRecorder(shortcuts, bridge, "Toggle Mute:", "toggleMute");
    addRecorder(shortcuts, bridge, "Toggle Volume:", "toggleVolume");
    addRecorder(shortcuts, bridge, "Default Volume:", "defaultVolume");
    addRecorder(shortcuts, bridge, "Toggle Mono:", "toggleMono");
    addRecorder(shortcuts, bridge, "Secondary Volume:", "secondaryVolume");
    addRecorder(shortcuts, bridge, "Toggle Alt Monitors:", "toggleAltMon");
    auto* right = new QVBoxLayout;
    right->addLayout(shortcuts);
    right->addStretch();

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 6, 10, 6);
    page->setSpacing(6);
    // The heading spans both columns, and the trailing stretch keeps everything at the top when
    // the page is taller than its content.
    page->addWidget(heading("Volume, Mute and Mono Control", this));
    page->addLayout(columns);
    page->addStretch();
}

}  // namespace fadewell
