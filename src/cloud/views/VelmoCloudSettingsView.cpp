/*
 * Builds both the signed-in and the signed-out widgets of the cloud section once, then shows,
 * hides, enables and relabels them from the controller's state. The controller's changed signal
 * drives refresh, so the click handlers start operations without redrawing anything themselves.
 * Sharing the calendar and syncing start directly, while connecting, keeping one side and signing
 * out pass through ask, which stores the choice and opens a sheet, then confirm, then run.
 * Callbacks handed in by the owner can destroy the section, so the code after them either checks
 * for that first or touches nothing more.
 */
#include "VelmoCloudSettingsView.h"

#include "cloud/VelmoCloudController.h"
#include "common/AsyncOutcome.h"
#include "platform/UrlOpener.h"
#include "ui/DashboardControls.h"
#include "ui/SettingsControls.h"
#include "ui/SymbolView.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

namespace {

namespace Text = CloudSettingsText;

// A column without margins, its items `spacing` apart. Buttons keep their own width, so they
// stand at the leading edge; wrapping texts take the whole width.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QString lastSyncedText(Date when)
{
    // Date counts seconds and Qt counts milliseconds, so 1.5 becomes 1500; the cast drops what is
    // finer than a millisecond.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(when.secondsSince1970() * 1000)).toLocalTime();
    const QLocale locale;
    return Text::lastSyncedPrefix + locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

// The controller is held weakly and may go away before the section, which then stays as last
// drawn. The opener is held by reference and has to outlive the section.
VelmoCloudSettingsView::VelmoCloudSettingsView(VelmoCloudController& cloud, Actions actions, UrlOpener& opener,
                                               QWidget* parent)
    : QWidget(parent)
    , m_cloud(&cloud)
    , m_actions(std::move(actions))
    , m_opener(opener)
{
    setObjectName(QStringLiteral("VelmoCloudSettings"));
    setAccessibleName(Text::title);
    QVBoxLayout* items = column(this, 12);

    // Header: the section's name and the account page.
    auto* header = new QHBoxLayout;
    auto* symbol = new SymbolView(QStringLiteral("icloud"), 14, this);
    header->addWidget(symbol);
    header->addWidget(SettingsControls::text(Text::title, 14, this, QFont::Medium));
    // The stretch takes the spare width and so pushes the account button to the trailing edge.
    header->addStretch(1);
    m_account = SettingsControls::plainButton(Text::account, 12, this, true);
    QObject::connect(m_account, &QPushButton::clicked, this, &VelmoCloudSettingsView::openAccount);
    header->addWidget(m_account);
    items->addLayout(header);

    // Signed in: the address, the calendar hand-over and the sync choices.
    m_signedIn = new QWidget(this);
    QVBoxLayout* signedIn = column(m_signedIn, 12);
    m_email = SettingsControls::text(QString(), 13, m_signedIn);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_email->setObjectName(QStringLiteral("cloudEmail"));
    signedIn->addWidget(m_email);
    m_signInAgain = button(Text::signInAgain, true, 13, m_signedIn);
    signedIn->addWidget(m_signInAgain);
    m_shareCalendar = button(Text::shareCalendar, true, 12, m_signedIn);
    signedIn->addWidget(m_shareCalendar);
    // The row and the column below are alternatives: refresh shows the row while sync is enabled
    // and the column otherwise. Both need a sign-out, and a widget can sit in only one layout,
    // hence two buttons for the same choice.
    m_connectedRow = new QWidget(m_signedIn);
    auto* row = new QHBoxLayout(m_connectedRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_keepComputer = button(Text::keepComputer, true, 12, m_connectedRow);
    m_keepCloud = button(Text::keepCloud, true, 12, m_connectedRow);
    m_syncNow = button(Text::syncNow, true, 12, m_connectedRow);
    m_signOutInRow = button(Text::signOut, true, 12, m_connectedRow);
    for (QPushButton* each : {m_keepComputer, m_keepCloud, m_syncNow, m_signOutInRow})
        row->addWidget(each);
    row->addStretch(1);
    signedIn->addWidget(m_connectedRow);
    m_unconnectedColumn = new QWidget(m_signedIn);
    QVBoxLayout* unconnected = column(m_unconnectedColumn, 10);
    m_connectComputer = button(Text::connectComputer, true, 12, m_unconnectedColumn);
    m_connectCloud = button(Text::connectCloud, true, 12, m_unconnectedColumn);
    m_signOutInColumn = button(Text::signOut, true, 12, m_unconnectedColumn);
    for (QPushButton* each : {m_connectComputer, m_connectCloud, m_signOutInColumn})
        unconnected->addWidget(each);
    signedIn->addWidget(m_unconnectedColumn);
    items->addWidget(m_signedIn);

    // Signed out: the sign-in and what it does.
    m_signedOut = new QWidget(this);
    QVBoxLayout* signedOut = column(m_signedOut, 12);
    m_signIn = button(Text::signIn, true, 13, m_signedOut);
    signedOut->addWidget(m_signIn);
    signedOut->addWidget(SettingsControls::text(Text::explanation, 12, m_signedOut, QFont::Normal, true));
    m_registration = SettingsControls::text(Text::registrationUnavailable, 12, m_signedOut, QFont::Normal, true);
    signedOut->addWidget(m_registration);
    m_returnToLocal = button(Text::returnToLocal, false, 12, m_signedOut);
    signedOut->addWidget(m_returnToLocal);
    items->addWidget(m_signedOut);

    // From here on the widgets belong to the section itself, not to one of the two groups, so they
    // can show whether or not there is an address, and even when the cloud is not configured and
    // both groups are hidden.
    m_cancelSignIn = button(Text::cancelSignIn, false, 12, this);
    items->addWidget(m_cancelSignIn);
    m_showBackups = button(Text::showBackups, false, 12, this);
    items->addWidget(m_showBackups);
    m_status = SettingsControls::text(QString(), 12, this, QFont::Normal, true);
    m_status->setObjectName(QStringLiteral("cloudStatus"));
    items->addWidget(m_status);
    m_lastSynced = SettingsControls::text(QString(), 11, this, QFont::Normal, true);
    items->addWidget(m_lastSynced);
    items->addWidget(SettingsControls::divider(this));

    // The callback is copied to a local before the call. If the call destroys the section,
    // m_actions goes with it, and a std::function must not be destroyed while it is running.
    const auto signIn = [this] {
        // The sign-in may close the window this section is in: nothing of it is touched after.
        if (const std::function<void()> start = m_actions.signIn)
            start();
    };
    QObject::connect(m_signIn, &QPushButton::clicked, this, signIn);
    QObject::connect(m_signInAgain, &QPushButton::clicked, this, signIn);
    // Builds a click handler for a controller operation that needs no confirmation: first
    // beforeAction commits the edit in progress, then the operation starts with nobody waiting for
    // it. In the other order the operation could read the workspace without that edit.
    const auto startAfterFlush = [this](QCoro::Task<> (VelmoCloudController::*operation)()) {
        return [this, operation] {
            const QPointer<VelmoCloudSettingsView> self(this);
            if (m_actions.beforeAction)
                m_actions.beforeAction();
            // The section is tested first because m_cloud is one of its members and cannot be read
            // once the section is gone.
            if (self && m_cloud)
                startDetached((m_cloud.data()->*operation)());
        };
    };
    QObject::connect(m_shareCalendar, &QPushButton::clicked, this,
                     startAfterFlush(&VelmoCloudController::shareGoogleCalendar));
    QObject::connect(m_syncNow, &QPushButton::clicked, this, startAfterFlush(&VelmoCloudController::sync));
    // These buttons open a question instead of acting. Three of them lead to signOut, so they
    // share its question and its operation.
    const std::pair<QPushButton*, Choice> choices[] = {
        {m_connectComputer, Choice::connectComputer},
        {m_connectCloud, Choice::connectCloud},
        {m_keepComputer, Choice::keepComputer},
        {m_keepCloud, Choice::keepCloud},
        {m_signOutInRow, Choice::signOut},
        {m_signOutInColumn, Choice::signOut},
        {m_returnToLocal, Choice::signOut},
    };
    // The handler captures its own copy of the choice, since the array ends with the constructor.
    for (const auto& [control, choice] : choices)
        QObject::connect(control, &QPushButton::clicked, this, [this, choice] { ask(choice); });
    QObject::connect(m_cancelSignIn, &QPushButton::clicked, this, [this] {
        if (m_cloud)
            m_cloud->cancelBrowserSignIn();
    });
    QObject::connect(m_showBackups, &QPushButton::clicked, this, &VelmoCloudSettingsView::openBackups);
    QObject::connect(&cloud, &VelmoCloudController::changed, this, &VelmoCloudSettingsView::refresh);
    // The first drawing has to come last: refresh uses the widgets without null checks, and
    // changed only reports what happens from now on.
    refresh();
}

// The pixel size reaches a plain button through its factory, but a bordered one only through the
// font set afterwards.
QPushButton* VelmoCloudSettingsView::button(const QString& label, bool bordered, int pixels, QWidget* parent)
{
    QPushButton* made =
        bordered ? SettingsControls::button(label, parent) : SettingsControls::plainButton(label, pixels, parent);
    if (bordered)
        made->setFont(DashboardControls::sizedFont(made->font(), pixels));
    // Maximum makes the size hint the upper limit of the width, which keeps the column from
    // stretching the button.
    made->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return made;
}

// Redraws everything from the controller on each call and keeps no earlier state, so it can run at
// any time and any number of times.
void VelmoCloudSettingsView::refresh()
{
    if (!m_cloud)
        return;
    const VelmoCloudController& cloud = *m_cloud;
    const bool busy = cloud.busy();
    const std::optional<QString> email = cloud.email();
    // Being bound comes from the local state, not from the address. A computer can be signed out
    // and still bound, and then the return to local work is offered.
    const bool bound = cloud.localState().accountID.has_value();

    m_account->setEnabled(!busy);
    // Without a configured cloud neither group shows; otherwise the presence of an address picks
    // exactly one.
    m_signedIn->setVisible(cloud.configured() && email);
    m_signedOut->setVisible(cloud.configured() && !email);

    m_email->setText(email.value_or(QString()));
    m_email->setAccessibleName(email.value_or(QString()));
    m_signInAgain->setVisible(cloud.requiresSignIn());
    const bool enabled = cloud.enabled();
    const bool resolving = cloud.needsResolution();
    // While a conflict waits for an answer, the row offers the two keep buttons and the sign-out;
    // otherwise it offers syncing and the sign-out.
    m_connectedRow->setVisible(enabled);
    m_keepComputer->setVisible(resolving);
    m_keepCloud->setVisible(resolving);
    m_syncNow->setVisible(!resolving);
    m_unconnectedColumn->setVisible(!enabled);
    // The cancel button is not in this list, so a browser sign-in can still be cancelled while the
    // controller is busy.
    for (QPushButton* each : {m_signInAgain, m_shareCalendar, m_keepComputer, m_keepCloud, m_syncNow, m_signOutInRow,
                              m_connectComputer, m_connectCloud, m_signOutInColumn, m_signIn})
        each->setEnabled(!busy);

    m_signIn->setText(busy ? Text::finishInBrowser : Text::signIn);
    m_signIn->setAccessibleName(m_signIn->text());
    m_registration->setVisible(cloud.registrationAvailable() == false);
    m_returnToLocal->setVisible(bound);

    m_cancelSignIn->setVisible(cloud.signingInInBrowser());
    m_showBackups->setVisible(bound);
    m_status->setText(cloud.status());
    const std::optional<Date> lastSync = cloud.lastSync();
    // An earlier sync time stays hidden while sync is off, even if the controller still knows it.
    m_lastSynced->setVisible(lastSync && enabled);
    m_lastSynced->setText(lastSync ? lastSyncedText(*lastSync) : QString());
}

void VelmoCloudSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Whether new accounts can register is asked each time the section comes into view; the
    // answer arrives through the controller like everything else.
    if (m_cloud)
        startDetached(m_cloud->refreshAvailability());
}

void VelmoCloudSettingsView::ask(Choice choice)
{
    // One question at a time: a click while a sheet exists is ignored, so the stored choice keeps
    // matching the text on screen. The pointer clears itself when the sheet is destroyed.
    if (m_sheet)
        return;
    m_confirmation = choice;
    // The general wording also serves the return to local work, which is asked when there is no
    // address to name.
    const QString accountName = m_cloud ? m_cloud->email().value_or(Text::yourAccount) : Text::yourAccount;
    QMessageBox* sheet = DashboardControls::confirmationSheet(Text::title, Text::question(choice, accountName), this);
    sheet->setIcon(QMessageBox::NoIcon);
    QPushButton* proceed = sheet->addButton(Text::continueButton, QMessageBox::AcceptRole);
    sheet->addButton(Text::cancel, QMessageBox::RejectRole);
    sheet->setDefaultButton(proceed);
    m_sheet = sheet;
    // The message box emits buttonClicked before finished, so confirm still finds the choice that
    // the handler below clears.
    QObject::connect(sheet, &QMessageBox::buttonClicked, this, [this, proceed](QAbstractButton* clicked) {
        if (clicked == proceed)
            confirm();
    });
    // Closed by either button or by Escape: the question is over.
    QObject::connect(sheet, &QDialog::finished, this, [this] { m_confirmation.reset(); });
    // Returns at once; the answer arrives through the two signals above.
    sheet->open();
}

void VelmoCloudSettingsView::confirm()
{
    // Takes the choice out before closing, because closing emits finished, whose handler clears
    // m_confirmation. With connectCloud pending, the local keeps connectCloud and the member is
    // already empty. A second call finds nothing and runs nothing.
    const std::optional<Choice> choice = std::exchange(m_confirmation, std::nullopt);
    if (m_sheet)
        m_sheet->close();
    // Stays last, since the section may be gone when run returns.
    if (choice)
        run(*choice);
}

void VelmoCloudSettingsView::run(Choice choice)
{
    // Turns null if beforeAction destroys the section, which a plain this could not show.
    const QPointer<VelmoCloudSettingsView> self(this);
    if (m_actions.beforeAction)
        m_actions.beforeAction();
    if (!self || !m_cloud)
        return;
    // The controller's own guards decide whether the operation runs; it reports through its
    // state and outlives this section.
    VelmoCloudController& cloud = *m_cloud;
    // In both connect and resolve, true stands for the computer's side and false for the cloud's.
    // Swapping them would start the opposite of what the user confirmed.
    switch (choice) {
    case Choice::connectComputer: startDetached(cloud.connect(true)); break;
    case Choice::connectCloud: startDetached(cloud.connect(false)); break;
    case Choice::keepComputer: startDetached(cloud.resolve(true)); break;
    case Choice::keepCloud: startDetached(cloud.resolve(false)); break;
    case Choice::signOut: startDetached(cloud.signOut()); break;
    }
}

void VelmoCloudSettingsView::openAccount()
{
    if (!m_cloud)
        return;
    // Without an address there is no account page to show, so the same button starts the sign-in.
    if (!m_cloud->email()) {
        if (const std::function<void()> start = m_actions.signIn)
            start();
        return;
    }
    const QUrl page = m_cloud->accountPage();
    m_opener.open(page);
}

void VelmoCloudSettingsView::openBackups()
{
    if (!m_cloud)
        return;
    // A folder not made yet has nothing to show; a file manager that cannot start changes nothing.
    const QString folder = m_cloud->folderPath();
    // A bare path given to QUrl would have no scheme; fromLocalFile makes it a file URL.
    if (QDir(folder).exists())
        m_opener.open(QUrl::fromLocalFile(folder));
}

} // namespace velmo

#include "moc_VelmoCloudSettingsView.cpp"
