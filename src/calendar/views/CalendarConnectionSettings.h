#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo {

class CalendarController;

// The form for the user's own Google OAuth client of the desktop kind: typed in or imported
// from the file Google Cloud offers. A stored secret is never shown.
class CalendarConnectionSettings : public QWidget {
    Q_OBJECT
public:
    explicit CalendarConnectionSettings(CalendarController& calendar, QWidget* parent = nullptr);

    // Where the credentials go, under the form.
    static inline const QString credentialsNote =
        QStringLiteral("Credentials are kept in the keyring. Calendar access is granted on Google’s sign-in screen.");

    QLineEdit* clientField() const { return m_client; }
    QLineEdit* secretField() const { return m_secret; }
    QPushButton* saveButton() const { return m_save; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<CalendarController> m_calendar;
    QLineEdit* m_client;
    QLineEdit* m_secret;
    QPushButton* m_save;
    QLabel* m_error;
};

} // namespace velmo
