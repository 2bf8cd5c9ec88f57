#pragma once

#include <QFont>
#include <QString>
#include <QUrl>

class QLabel;
class QWidget;

namespace velmo::ai_views {

// Where OpenAI account holders make API keys.
extern const QUrl apiKeyPage;

// A wrapping text at `pixelSize`, in the secondary colour unless told otherwise.
QLabel* text(const QString& content, int pixelSize, QWidget* parent, bool secondary = true,
             QFont::Weight weight = QFont::Normal);
// "Get an API key", which opens OpenAI's API-key page in the browser.
QLabel* apiKeyLink(QWidget* parent);

} // namespace velmo::ai_views
