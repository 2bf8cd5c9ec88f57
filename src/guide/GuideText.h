#pragma once

#include "VelmoGuideStep.h"

#include <QString>

#include <vector>

namespace velmo {

class AppInfo;

// One element of a guide step, shown one below the other. Most are texts; a few stand for
// controls that do real work on the workspace, whose labels are below in GuideText.
struct GuideElement {
    enum class Kind {
        heading, // title (may hold a line break) and detail
        notchPreview, // a task pinned beside the notch; title (the ready step's comes from the workspace)
        tip, // symbol, title, detail
        note, // a free-standing text (detail) at textSize
        taskForm, // the first task's field and "Add and pin"
        shortcutsToggle,
        clipboardToggle,
        loginToggle,
        loginNote, // the text under the login toggle, which depends on where Velmo is installed
        cloudAccount, // the cloud account section
        calendarTip, // a tip whose detail depends on the build's Google client
    };

    Kind kind;
    QString symbol = {};
    QString title = {};
    QString detail = {};
    int textSize = 0;

    bool operator==(const GuideElement&) const = default;
};

// The quick start guide's sentences, as they stand, in their Linux wording.
namespace GuideText {

extern const QString windowTitle;
extern const QString brand;
extern const QString setUpLater;
extern const QString back;
extern const QString continueLabel;
extern const QString openWorkspace;

extern const QString previewAccessiblePrefix;
extern const QString readyPreviewFallback;

extern const QString taskPlaceholder;
extern const QString taskFieldName;
extern const QString addAndPin;
extern const QString addedTask;

extern const QString shortcutsToggle;
extern const QString clipboardToggle;
extern const QString loginToggle;
extern const QString loginNoteAllowed;
extern const QString loginNoteNotInstalled;

extern const QString cloudSignIn;
extern const QString calendarTipTitle;
extern const QString calendarEarlyAccess;
extern const QString calendarOwnConnection;

// The elements of a step, in order.
std::vector<GuideElement> elements(VelmoGuideStep step);

// The calendar tip's detail: the early-access text only when the build's own Google client
// is the one Velmo once had built in.
QString calendarDetail(const AppInfo& info);

// Every sentence above and in the steps, for the wording checks.
QStringList allSentences();

} // namespace GuideText

} // namespace velmo
