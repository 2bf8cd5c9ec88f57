/*
 * Builds the settings section for the AI service in one of two forms, fixed at construction by
 * isShared: plain text, or a key row, a model row and a footer. In the key form, save and
 * removeKey go to the key storage first, then setHasKey and setMessage bring the row and the
 * footer into line with the outcome. showEvent asks the storage whether a key exists, and
 * hideEvent drops a key typed but not saved. The model name takes another path: it is written to
 * the settings as it is typed and read back when they change.
 */
#include "OpenAISettingsView.h"

#include "AIViewText.h"
#include "ai/NoteAIError.h"
#include "ai/OpenAIKeyStorage.h"
#include "store/AppStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

using ai_views::text;

const QString OpenAISettingsView::keyringNote = QStringLiteral("Your key stays in the keyring.");

OpenAISettingsView::OpenAISettingsView(AppStore& store, OpenAIKeyStorage& keys, bool isShared, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_keys(keys)
    , m_isShared(isShared)
{
    setAccessibleName(QStringLiteral("Notes AI"));
    auto* column = new QVBoxLayout(this);
    // Lined up with the settings page's other sections.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // In the shared form the key, model and footer pointers stay null. Anything that uses them has
    // to check m_isShared or the pointer first, as save, removeKey, showEvent and hideEvent do.
    if (isShared) {
        column->addWidget(text(QStringLiteral("Notes AI included"), 14, this, false, QFont::Medium));
        column->addWidget(text(QStringLiteral("No API key needed. The AI button sends only your selected note "
                                              "through Velmo’s service to OpenAI. Review and edit the suggestions "
                                              "before confirming."),
                               12, this));
        column->addWidget(
            text(QStringLiteral("Requires internet. Shared usage limits apply. Your note is kept."), 11, this));
    } else {
        auto* header = new QHBoxLayout;
        header->addWidget(text(QStringLiteral("Notes AI · OpenAI"), 14, this, false, QFont::Medium));
        header->addStretch(1);
        m_keySaved = text(QStringLiteral("Key saved"), 11, this);
        m_keySaved->setWordWrap(false);
        header->addWidget(m_keySaved);
        column->addLayout(header);
        column->addWidget(text(QStringLiteral("The AI button sends only the selected note to OpenAI for task "
                                              "suggestions. You review them before adding. API usage is billed to "
                                              "your OpenAI account."),
                               12, this));
        auto* keyRow = new QHBoxLayout;
        m_keyField = new QLineEdit(this);
        m_keyField->setEchoMode(QLineEdit::Password);
        m_keyField->setAccessibleName(QStringLiteral("OpenAI API key"));
        keyRow->addWidget(m_keyField, 1);
        m_save = new QPushButton(QStringLiteral("Save"), this);
        // In a dialog, Return pressed in another field, such as the model name, would otherwise
        // click an auto-default button.
        m_save->setAutoDefault(false);
        m_save->setEnabled(false);
        keyRow->addWidget(m_save);
        m_remove = new QPushButton(QStringLiteral("Remove"), this);
        m_remove->setToolTip(QStringLiteral("Remove API key"));
        m_remove->setAccessibleName(QStringLiteral("Remove API key"));
        m_remove->setAutoDefault(false);
        keyRow->addWidget(m_remove);
        column->addLayout(keyRow);
        connect(m_keyField, &QLineEdit::returnPressed, this, &OpenAISettingsView::save);
        connect(m_save, &QPushButton::clicked, this, &OpenAISettingsView::save);
        connect(m_remove, &QPushButton::clicked, this, &OpenAISettingsView::removeKey);
        // Two typed spaces trim to nothing and leave Save disabled. The clear() in save and
        // hideEvent also arrives here and disables the button again.
        connect(m_keyField, &QLineEdit::textChanged, this,
                [this](const QString& typed) { m_save->setEnabled(!typed.trimmed().isEmpty()); });

        auto* modelRow = new QHBoxLayout;
        modelRow->addWidget(text(QStringLiteral("Model"), 12, this));
        m_modelField = new QLineEdit(store.settings().current().openAIModel, this);
        m_modelField->setPlaceholderText(QStringLiteral("gpt-5-mini"));
        m_modelField->setAccessibleName(QStringLiteral("OpenAI model"));
        modelRow->addWidget(m_modelField, 1);
        column->addLayout(modelRow);
        // Stored as typed, also when typed through the accessibility interface; the generator
        // trims and checks it when drafting.
        connect(m_modelField, &QLineEdit::textChanged, this, [this](const QString& model) {
            // m_store is a QPointer, so typing after the store is gone changes nothing.
            if (m_store)
                m_store->settings().update([&](Settings& settings) { settings.openAIModel = model; });
        });
        // A model changed elsewhere (an import, a synced workspace) shows here too; the text
        // being typed is already the stored one, so the cursor never jumps.
        connect(&store.settings(), &SettingsStore::changed, this, [this] {
            // The comparison also ends the round trip: setText fires textChanged, which stores the
            // same model again, and by then the texts are equal.
            if (m_store && m_modelField->text() != m_store->settings().current().openAIModel)
                m_modelField->setText(m_store->settings().current().openAIModel);
        });

        auto* footerRow = new QHBoxLayout;
        m_footer = text(keyringNote, 11, this);
        footerRow->addWidget(m_footer, 1);
        footerRow->addWidget(ai_views::apiKeyLink(this));
        column->addLayout(footerRow);
        // Starts as if there were no key, without asking the keyring; showEvent finds out. The
        // label, the button and the field this call changes must exist by now.
        setHasKey(false);
    }
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
}

// Changes what the section shows and leaves the storage alone, so callers run it after the storage
// has answered. Key form only.
void OpenAISettingsView::setHasKey(bool hasKey)
{
    m_hasKey = hasKey;
    m_keySaved->setVisible(hasKey);
    m_remove->setVisible(hasKey);
    m_keyField->setPlaceholderText(hasKey ? QStringLiteral("Replace API key") : QStringLiteral("OpenAI API key"));
}

void OpenAISettingsView::setMessage(const QString& message)
{
    m_footer->setText(message);
}

// The field is emptied before the storage is called, so the typed key does not stay in it whether
// saving succeeds or fails; after a failure it has to be typed again.
void OpenAISettingsView::save()
{
    if (m_isShared)
        return;
    const QString typed = m_keyField->text();
    m_keyField->clear();
    try {
        m_keys.saveKey(typed);
        // Reached when saveKey did not throw. If replacing a key fails, m_hasKey keeps its earlier
        // value and "Key saved" stays visible beside the error.
        setHasKey(true);
        setMessage(QStringLiteral("Key saved."));
    } catch (const NoteAIError& error) {
        setMessage(error.localizedDescription());
    } catch (...) {
        // An exception of another type has no text meant for the user, so the general keychain
        // message stands in.
        setMessage(NoteAIError::message(NoteAIError::Code::keychain));
    }
}

// If deleteKey throws, setHasKey(false) is skipped: the Remove button stays and the user can try
// again.
void OpenAISettingsView::removeKey()
{
    if (m_isShared)
        return;
    try {
        m_keys.deleteKey();
        setHasKey(false);
        setMessage(QStringLiteral("Key removed."));
    } catch (...) {
        setMessage(NoteAIError::message(NoteAIError::Code::keychain));
    }
}

// Asked again at every show, so a key stored or deleted elsewhere while the section was hidden is
// noticed.
void OpenAISettingsView::showEvent(QShowEvent* event)
{
    // The shared service needs no key: the keyring is never asked.
    if (!m_isShared)
        setHasKey(m_keys.containsKey());
    QWidget::showEvent(event);
}

void OpenAISettingsView::hideEvent(QHideEvent* event)
{
    // Null in the shared form. The model field needs no such clearing, as its text is already
    // stored.
    if (m_keyField)
        m_keyField->clear();
    QWidget::hideEvent(event);
}

} // namespace velmo

#include "moc_OpenAISettingsView.cpp"
