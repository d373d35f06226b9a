/*
 * Builds the second preference page of shortcut recorders, several of which edit a shortcut whose
 * name depends on a picker. The input, virtual-track and cue pickers are filled in the initializer
 * list, ahead of the body, because the body reads their current text to give the recorders their
 * first names; later picks rename the recorders through currentTextChanged. The reset button calls
 * Controls directly, and focusInput keeps the three input recorders on the chosen input.
 */
#include "ui/preferences/Page2.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/preferences/PageParts.h"
#include "ui/preferences/ShortcutRecorder.h"

namespace fadewell {
namespace {

// Entries are numbered from 1 without item data, so stem "Cue " and count 4 give Cue 1 … Cue 4,
// and only the current text is read later.
QComboBox* picker(const QString& objectName, const QString& stem, int count, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    for (int n = 1; n <= count; ++n)
        box->addItem(stem + QString::number(n));
    return box;
}

// A group heading with its picker beside it; the heading names the picker.
QHBoxLayout* headingWithPicker(const QString& text, QComboBox* box, QWidget* parent) {
    // The heading is buddy to the picker, so focus reached through the heading lands on the
    // picker, and the same text becomes the picker's accessible name.
    auto* label = page_parts::groupHeading(text, parent);
    label->setBuddy(box);
    box->setAccessibleName(text);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(box);
    row->addStretch();
    return row;
}

}  // namespace

using namespace page_parts;

Page2::Page2(ControlBinder& binder, QWidget* parent)
    : QWidget(parent),
      input_(picker("focusedInput", "Analog ", 16, this)),
      virtualTrack_(picker("focusedVirtualTrack", "Virtual Track ", 4, this)),
      cue_(picker("focusedCue", "Cue ", 4, this)) {
    setObjectName("Page 2");
    ControlsBridge& bridge = binder.bridge();

    auto* talkback = compactForm();
    addRecorder(talkback, bridge, "Talkback Toggle:", "talkbackToggle");
    addRecorder(talkback, bridge, "Talkback Momentary:", "talkbackMomentary");

    auto* inputs = compactForm();
    // These three start without a name; focusInput below names all of them, so that call must stay
    // after all three assignments.
    inputMute_ = addRecorder(inputs, bridge, "Toggle Mute", {});
    inputPhantom_ = addRecorder(inputs, bridge, "Toggle 48V", {});
    inputType_ = addRecorder(inputs, bridge, "Toggle MIC/LINE", {});
    // Called once by hand because the connection is made only afterwards, and the picker already
    // shows Analog 1.
    focusInput(input_->currentText());
    connect(input_, &QComboBox::currentTextChanged, this, &Page2::focusInput);

    auto* virtualTracks = compactForm();
    // The first name comes from the picker's current entry, giving "Toggle Virtual Track 1 Mute";
    // the lambda below renames it on every change.
    auto* virtualTrackMute = addRecorder(virtualTracks, bridge, "Toggle Virtual Track Mute",
                                         "Toggle " + focusedVirtualTrack().toStdString() + " Mute");
    connect(virtualTrack_, &QComboBox::currentTextChanged, this,
            [virtualTrackMute](const QString& track) {
                virtualTrackMute->setShortcutName("Toggle " + track.toStdString() + " Mute");
            });

    auto* reset = new QPushButton("Reset all Shortcuts", this);
    reset->setObjectName("resetAllShortcuts");
    reset->setAutoDefault(false);
    connect(reset, &QPushButton::clicked, this,
            [&controls = binder.controls()] { controls.resetAllShortcuts(); });

    auto* aux = compactForm();
    addRecorder(aux, bridge, "Toggle Aux 1 Mute", "toggleMuteAux1");
    addRecorder(aux, bridge, "Toggle Aux 2 Mute ", "toggleMuteAux2");
    auto* cueRow = new QHBoxLayout;
    cueRow->addWidget(cue_);
    cueRow->addStretch();
    aux->addRow(labelFor("Cue:", cue_, this), cueRow);
    auto* cueSource = addRecorder(aux, bridge, "Toggle Cue Source",
                                  "Toggle " + focusedCue().toStdString() + " Source");
    connect(cue_, &QComboBox::currentTextChanged, this, [cueSource](const QString& cue) {
        cueSource->setShortcutName("Toggle " + cue.toStdString() + " Source");
    });

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(groupHeading("Talkback", this));
    left->addLayout(talkback);
    left->addSpacing(4);
    left->addLayout(headingWithPicker("Input Tracks", input_, this));
    left->addLayout(inputs);
    left->addStretch();

    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    right->addLayout(headingWithPicker("Virtual Tracks", virtualTrack_, this));
    right->addLayout(virtualTracks);
    right->addLayout(resetRow);
    right->addSpacing(4);
    right->addWidget(groupHeading("Aux Tracks", this));
    right->addLayout(aux);
    right->addStretch();

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(10, 6, 10, 6);
    page->setSpacing(16);
    page->addLayout(left, 1);
    page->addLayout(right, 1);
}

// For input "Analog 5" the names become "Analog 5 Mute", "Analog 5 Phantom" and plain "Analog 5"
// for the mic/line toggle.
void Page2::focusInput(const QString& input) {
    const std::string name = input.toStdString();
    inputMute_->setShortcutName(name + " Mute");
    inputPhantom_->setShortcutName(name + " Phantom");
    inputType_->setShortcutName(name);
}

}  // namespace fadewell
