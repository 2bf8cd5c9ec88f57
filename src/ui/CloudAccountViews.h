#pragma once

class QWidget;

namespace velmo {

// What the cloud account offers the views of other features: its account section (the
// Settings page, the guide's connections step) and a sign-in through the browser. The cloud's
// feature implements it; others find it through `context.features` and do without it where
// no cloud is part of the shell.
class CloudAccountViews {
public:
    virtual ~CloudAccountViews() = default;

    // The cloud account section, parented to `parent`.
    virtual QWidget* makeAccountSection(QWidget* parent) = 0;
    // Signs in through the browser.
    virtual void signIn() = 0;
};

} // namespace velmo
