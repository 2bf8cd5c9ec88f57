/*
 * Lets the user enter or import the OAuth client for Google Calendar. Showing the page fills the
 * client field from the service's credentials and empties the secret. A change to the client text
 * or to the controller's error runs refresh(), which enables or disables saving and shows or hides
 * the error. Saving hands both texts to the controller, and an error it then reports comes back
 * through errorChanged.
 */
#include "CalendarConnectionSettings.h"

#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarServing.h"
#include "oauth/GoogleOAuth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

using namespace CalendarViewKit;

namespace {

const QUrl cloudConsoleClients(QStringLiteral("https://console.cloud.google.com/auth/clients"));

} // namespace

CalendarConnectionSettings::CalendarConnectionSettings(CalendarController& calendar, QWidget* parent)
    : QWidget(parent)
    , m_calendar(&calendar)
{
    setObjectName(QStringLiteral("connectionSettings"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 28, 0, 28);
    stack->setSpacing(20);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Google Calendar"), this);
    title->setFont(textFont(23, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("Back"), this);
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->setShowConnectionSettings(false);
    });
    header->addWidget(back);
    stack->addLayout(header);

    stack->addWidget(
        secondaryLabel(QStringLiteral("Connect with a Desktop app OAuth client from Google Cloud."), callout, this));

    m_client = new QLineEdit(this);
    m_client->setPlaceholderText(QStringLiteral("Google OAuth client ID"));
    m_client->setAccessibleName(QStringLiteral("Google OAuth client ID"));
    stack->addWidget(m_client);
    m_secret = new QLineEdit(this);
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setPlaceholderText(QStringLiteral("Client secret, if supplied"));
    m_secret->setAccessibleName(QStringLiteral("Google OAuth client secret"));
    stack->addWidget(m_secret);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    auto* import = new QPushButton(QStringLiteral("Import Google JSON…"), this);
    connect(import, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->importConfiguration();
    });
    buttons->addWidget(import);
    m_save = new QPushButton(QStringLiteral("Save setup"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Both texts are copied before the secret field is cleared, or configure() would get an
        // empty secret.
        const QString client = m_client->text();
        const QString secret = m_secret->text();
        // Emptied whatever the outcome: a secret is not left on screen.
        m_secret->clear();
        if (m_calendar)
            m_calendar->configure(client, secret);
    });
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // textChanged is also sent for setText(), so filling the field in showEvent() updates the save
    // button too.
    connect(m_client, &QLineEdit::textChanged, this, &CalendarConnectionSettings::refresh);
    // Enter in either field acts as a press of the save button. click() does nothing while the
    // button is disabled, so Enter cannot get past the check in refresh().
    connect(m_client, &QLineEdit::returnPressed, m_save, &QPushButton::click);
    connect(m_secret, &QLineEdit::returnPressed, m_save, &QPushButton::click);

    stack->addWidget(secondaryLabel(credentialsNote, caption, this));
    auto* link = new QPushButton(QStringLiteral("Google Cloud OAuth clients"), this);
    link->setFlat(true);
    link->setFont(textFont(caption));
    link->setCursor(Qt::PointingHandCursor);
    // A widget's palette is read as a constant, so a copy is changed and set back.
    QPalette linkPalette = link->palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    link->setPalette(linkPalette);
    connect(link, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->openWebPage(cloudConsoleClients);
    });
    stack->addWidget(link, 0, Qt::AlignLeft);

    m_error = secondaryLabel(QString(), callout, this);
    m_error->setObjectName(QStringLiteral("error"));
    stack->addWidget(m_error);
    stack->addStretch(1);

    connect(&calendar, &CalendarController::errorChanged, this, &CalendarConnectionSettings::refresh);
    // Sets the first state before any signal arrives. It comes last because it uses m_save,
    // m_client and m_error.
    refresh();
}

// Filling the fields here rather than in the constructor picks up credentials changed since. Text
// typed but not saved is replaced.
void CalendarConnectionSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starts from the client the service holds now; its secret is never shown.
    QString client;
    // The controller, its service or the credentials may each be missing; the field is then left
    // empty.
    if (m_calendar && m_calendar->service() && m_calendar->service()->credentials())
        client = m_calendar->service()->credentials()->clientID;
    m_client->setText(client);
    m_secret->clear();
}

void CalendarConnectionSettings::refresh()
{
    // The check ignores spaces around the ID, which easily come along when it is pasted.
    m_save->setEnabled(GoogleOAuth::isClientID(m_client->text().trimmed()));
    // Needs both a controller and an error, since the next line dereferences both.
    const bool hasError = m_calendar && m_calendar->error();
    m_error->setText(hasError ? *m_calendar->error() : QString());
    // Hidden rather than merely emptied, so the label takes no room in the column.
    m_error->setVisible(hasError);
}

} // namespace velmo

#include "moc_CalendarConnectionSettings.cpp"
