/*
 * Makes the small labels the AI views share, with size, weight and colour role set in one place,
 * and the link to the API-key page built on top of them.
 */
#include "AIViewText.h"

#include "platform/linux/DesktopUrlOpener.h"

#include <QLabel>

namespace velmo::ai_views {

const QUrl apiKeyPage(QStringLiteral("https://platform.openai.com/api-keys"));

QLabel* text(const QString& content, int pixelSize, QWidget* parent, bool secondary, QFont::Weight weight)
{
    // The font starts as a copy of the label's own, so the family stays as the desktop set it.
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* apiKeyLink(QWidget* parent)
{
    QLabel* link = text(QStringLiteral("<a href=\"%1\">Get an API key</a>").arg(apiKeyPage.toString()), 11, parent);
    link->setTextFormat(Qt::RichText);
    // text() turns wrapping on; the link is kept on one line.
    link->setWordWrap(false);
    link->setAccessibleName(QStringLiteral("Get an API key"));
    // The label does not open links by itself unless told to, so activation is passed to the
    // desktop here.
    QObject::connect(link, &QLabel::linkActivated, link,
                     [](const QString& url) { DesktopUrlOpener::openWithDesktop(QUrl(url)); });
    return link;
}

} // namespace velmo::ai_views
