#pragma once

#include <QByteArray>
#include <QLocale>
#include <QTimeZone>

#include <ctime>

namespace velmo::test {

// Runs a test in a given time zone (TZ) and default locale, and puts both back afterwards.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone, const char* locale = "en_US")
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_zone(qgetenv("TZ"))
        , m_locale(QLocale())
    {
        pin(zone, locale);
    }
    ~PinnedTimeZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_locale);
    }
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

    // Moves to another zone and locale within the same test.
    void pin(const char* zone, const char* locale = "en_US")
    {
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    }

private:
    bool m_hadZone;
    QByteArray m_zone;
    QLocale m_locale;
};

} // namespace velmo::test
