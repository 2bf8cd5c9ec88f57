/*
 * Holds a title within the limit while it is typed and offers to save it once it differs from the
 * stored one. A text change reaches edited(), which either sets a cut text and is called again, or
 * refreshes the button. Model remembers the id last shown and returns text only for a different
 * one, so repeated showRecording() calls leave typing alone until a hide forgets the id.
 */
#include "RecordingTitleField.h"

#include "RecordingControls.h"

#include "ui/DashboardControls.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace velmo {

QString RecordingTitleField::Model::cut(const QString& text, int limit)
{
    // Most titles are short: fewer code units than the limit cannot hold more characters.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // With a limit of 2, "e", a combining accent, "b" and "c" have boundaries at 2 and 3, so the
    // first three code units are kept.
    while (boundaries.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(boundaries.position());
    }
    // Reached when the code units exceed the limit but the characters do not reach it.
    return text;
}

bool RecordingTitleField::Model::saveEnabled(const QString& text, const QString& stored)
{
    return !text.trimmed().isEmpty() && text != stored;
}

std::optional<QString> RecordingTitleField::Model::show(const QUuid& id, const QString& stored)
{
    if (m_id == id)
        return std::nullopt;
    m_id = id;
    return cut(stored);
}

RecordingTitleField::RecordingTitleField(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_field = DashboardControls::plainField(QStringLiteral("Recording title"), QStringLiteral("Recording title"), 20,
                                            this);
    m_field->setFont(DashboardControls::sizedFont(m_field->font(), 20, QFont::Medium));
    m_field->setFrame(false);
    m_save = new RecordingButton(QStringLiteral("Save title"), QString(), false, false, this);
    m_save->setAccessibleName(QStringLiteral("Save title"));
    row->addWidget(m_field, 1);
    row->addWidget(m_save);
    connect(m_field, &QLineEdit::textChanged, this, &RecordingTitleField::edited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { Q_EMIT saveRequested(m_field->text()); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { Q_EMIT saveRequested(m_field->text()); });
    refreshSave();
}

void RecordingTitleField::showRecording(const QUuid& id, const QString& stored)
{
    // Set before the field, whose textChanged runs refreshSave() against it.
    m_stored = stored;
    if (const std::optional<QString> text = m_model.show(id, stored))
        m_field->setText(*text);
    // Needed when only the stored title changed, as the field then sends no signal.
    refreshSave();
}

QString RecordingTitleField::text() const
{
    return m_field->text();
}

void RecordingTitleField::setText(const QString& text)
{
    m_field->setText(text);
}

void RecordingTitleField::edited()
{
    const QString text = m_field->text();
    const QString kept = Model::cut(text);
    if (kept != text) {
        // Where the cursor was, as far as the kept text reaches.
        const int cursor = std::min(m_field->cursorPosition(), int(kept.size()));
        m_field->setText(kept);
        m_field->setCursorPosition(cursor);
        return; // the change above comes back here with the kept text
    }
    refreshSave();
}

void RecordingTitleField::refreshSave()
{
    const bool enabled = Model::saveEnabled(m_field->text(), m_stored);
    if (m_save->isEnabled() != enabled)
        m_save->setEnabled(enabled);
}

void RecordingTitleField::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising, and keeps the typed
    // text.
    if (!event->spontaneous())
        m_model.forget();
}

} // namespace velmo

#include "moc_RecordingTitleField.cpp"
