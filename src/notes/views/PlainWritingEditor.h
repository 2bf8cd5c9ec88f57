#pragma once

#include "platform/DesktopAppearance.h"
#include "text/RtfDocument.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {

class WritingScrollView;
class WritingTextView;

namespace PlainWritingEditor {

// Reads and writes the model string of one note field.
struct TextBinding {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

// Keeps one note field's text view and the note in step: it applies the field's look, takes the
// keyboard focus when the notes pane asks for it, puts model text (and the body's RTF) into the
// view without disturbing the user's selection, scroll offset or composition, and publishes every
// committed change once, the title through its binding and the body as plain text plus RTF through
// `onRichChange`. The model's echo of a publication is recognised and never applied again.
class Coordinator : public QObject {
public:
    explicit Coordinator(TextBinding text, QObject* parent = nullptr);
    ~Coordinator() override;

    // Set for the rich body: every published change, its plain text and RTF.
    std::function<void(const QString& text, const std::optional<QByteArray>& rtf)> onRichChange;

    void attach(WritingTextView* view, WritingScrollView* scroll);
    void configure(double fontSize, double lineSpacing, const QSizeF& inset, ColorScheme colorScheme, bool bold);

    // An eligible field may take the focus; it asks for it once each time it becomes eligible, and
    // a request not yet met stays pending until the window or the application becomes active, the
    // view is shown, or the notes pane asks again.
    void setFocusEligible(bool eligible);
    // The notes were asked for the keyboard: an eligible field takes it again.
    void focusRequested();
    void scheduleFocus();
    bool isFocusEligible() const { return m_eligible; }
    bool hasPendingFocus() const { return m_pendingFocus; }

    // Model into view. `rich` is the body's content; without it the text is set as it is.
    void receiveModelContent(const QString& text, const std::optional<RtfDocument>& rich = std::nullopt);
    // The body: its plain text and stored RTF, shown as RTF only when that reads as the text.
    void receiveModelRichText(const QString& text, const std::optional<QByteArray>& rtf);

    // View into model, when the view's content changed since it was last published or received.
    void publishCommittedText();
    // Commits a composition, starts a new undo step for the next typing, publishes.
    void finishEditing();

    // The text last published or received, and its RTF.
    QString lastCommittedText() const { return m_lastCommittedText; }
    std::optional<QByteArray> lastModelRichData() const { return m_lastModelRichData; }

private:
    // What arrived from the model while a composition was in progress.
    struct SkippedModel {
        QString baseText; // the view's committed text when it arrived
        QString text;
        std::optional<QByteArray> rtf;
        std::optional<RtfDocument> rich;
        bool isRichText = false;
    };

    void textDidChange();
    void resetEmptyTyping();
    void compositionCommitted();
    void applySkippedModel();
    void attemptFocus();
    void queueFocusAttempt();
    void restoreScroll(double y);
    QString viewText() const;

    TextBinding m_text;
    std::optional<RtfDocument> m_lastRichText;
    std::optional<QByteArray> m_lastModelRichData;
    bool m_receivedRichModel = false;
    bool m_richDirty = false;
    QPointer<WritingTextView> m_editor;
    QPointer<WritingScrollView> m_scroll;
    std::vector<QMetaObject::Connection> m_observers;
    bool m_applyingModel = false;
    QString m_lastCommittedText;
    bool m_eligible = false;
    bool m_pendingFocus = false;
    double m_appliedFontSize = -1;
    double m_appliedLineSpacing = -1;
    std::optional<ColorScheme> m_appliedScheme;
    bool m_appliedBold = false;
    std::optional<SkippedModel> m_skippedModel;
};

} // namespace PlainWritingEditor

} // namespace velmo
