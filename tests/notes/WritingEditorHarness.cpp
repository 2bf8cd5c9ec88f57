// One note's title and body editors bound to a store in a temporary folder, to try the writing
// editor by hand on a display: Ctrl+B, Ctrl+Shift+L, Ctrl+Alt+1 (Heading), Ctrl+Alt+0 (Body) and
// the context menu format the body, Ctrl+Z undoes, and the line at the bottom shows what the store
// holds and the name of the step Undo would take back.
//
//   velmo_writing_editor_harness [--text <body>]
#include "notes/views/PlainWritingEditor.h"
#include "notes/views/WritingScrollView.h"
#include "notes/views/WritingTextView.h"
#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace velmo;

// The lambdas below capture main's locals by reference, which holds because the locals live until
// app.exec() returns.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption text(QStringLiteral("text"), QStringLiteral("The note's body."), QStringLiteral("body"));
    parser.addOption(text);
    parser.process(app);

    // Declared before the store, so the folder is removed only after the store is destroyed.
    QTemporaryDir folder;
    AppStore store(
        folder.path(), [] { return Clock::system().now(); }, 0);
    const QUuid id = store.notes().create(QStringLiteral("A note"), parser.value(text));
    // Returns a copy read anew on each call, so callers see the latest state. front() is enough as
    // this program creates a single note.
    const auto note = [&] { return store.notes().list().front(); };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Writing editor"));
    auto* layout = new QVBoxLayout(&window);
    auto* status = new QLabel(&window);
    status->setAccessibleName(QStringLiteral("Stored note"));
    status->setWordWrap(true);

    // Builds one field, the body or the title. The two differ in rich text, in what Return does,
    // in spacing and in how changes are saved.
    const auto makeField = [&](bool body) {
        auto* scroll = new WritingScrollView(&window);
        auto* view = new WritingTextView(scroll);
        scroll->setDocumentView(view);
        view->setRichText(body);
        // In the title Return submits, which moves on to the body; in the body it is left for a
        // new line.
        view->setSubmitsOnReturn(!body);
        view->setPlaceholder(body ? QStringLiteral("Write a note…") : QStringLiteral("New note"));
        view->setAccessibleName(body ? QStringLiteral("Note body") : QStringLiteral("Note title"));
        // body is captured by value because the binding is used long after this call has returned.
        PlainWritingEditor::TextBinding binding{
            [&, body] { return body ? note().body : note().title; },
            [&](const QString& title) { store.notes().update(id, title, std::nullopt, std::nullopt); }};
        auto* coordinator = new PlainWritingEditor::Coordinator(binding, scroll);
        coordinator->attach(view, scroll);
        coordinator->configure(15, body ? 4 : 0, QSizeF(0, body ? 6 : 0), ColorScheme::light, !body);
        if (body) {
            // Passes no title, since this editor owns only the body. Plain text and RTF go in one
            // update, so they stay in step.
            coordinator->onRichChange = [&](const QString& plain, const std::optional<QByteArray>& rtf) {
                store.notes().update(id, std::nullopt, plain, rtf);
            };
            // The first text comes in by the same path as later changes from the store.
            coordinator->receiveModelRichText(note().body, note().richBody);
        } else {
            coordinator->receiveModelContent(note().title);
        }
        // Runs for every change of the store, also those this editor caused, so the coordinator
        // gets its own text back. With the coordinator as context, the connection ends when it is
        // destroyed.
        QObject::connect(&store.notes(), &NoteStore::changed, coordinator, [&, coordinator, body] {
            if (body)
                coordinator->receiveModelRichText(note().body, note().richBody);
            else
                coordinator->receiveModelContent(note().title);
        });
        // The stretch gives spare height to the body; the title keeps its fixed height.
        layout->addWidget(scroll, body ? 1 : 0);
        // Only the body may take the keyboard at the start.
        coordinator->setFocusEligible(body);
        return view;
    };
    WritingTextView* title = makeField(false);
    title->setFixedHeight(38);
    WritingTextView* body = makeField(true);
    // Set after both fields exist, because it needs the body's pointer.
    title->onSubmit = [body] { body->setFocus(); };
    layout->addWidget(status);

    // The shell's Format commands, reaching the focused editor.
    const auto addCommand = [&](const QString& name, const char* method, const QKeySequence& key) {
        auto* action = new QAction(name, &window);
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, &window, [method] {
            if (QWidget* focused = QApplication::focusWidget())
                QMetaObject::invokeMethod(focused, method);
        });
        // Adding the action to the window is what makes its shortcut work, as there is no menu to
        // hold it.
        window.addAction(action);
    };
    addCommand(QStringLiteral("Bold"), "velmoBold", QKeySequence(Qt::CTRL | Qt::Key_B));
    addCommand(QStringLiteral("Checklist"), "velmoChecklist", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    addCommand(QStringLiteral("Heading"), "velmoHeading", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));
    addCommand(QStringLiteral("Body"), "velmoBody", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));

    // Line breaks in the body are shown as a sign so that it stays on one line, and a note without
    // RTF counts as 0 bytes.
    const auto showStored = [&] {
        status->setText(QStringLiteral("Stored title: %1\nStored body: %2\nRTF bytes: %3\nUndo: %4")
                            .arg(note().title, QString(note().body).replace(QLatin1Char('\n'), QStringLiteral("⏎")))
                            .arg(note().richBody ? note().richBody->size() : 0)
                            .arg(body->undoActionName()));
    };
    QObject::connect(&store.notes(), &NoteStore::changed, status, showStored);
    // The undo name has its own signal, so the line also follows a change of name that comes
    // without a change in the store.
    QObject::connect(body, &WritingTextView::undoNamesChanged, status, showStored);
    // Fills the line once by hand, since the note was created before the signals were connected.
    showStored();

    window.resize(520, 420);
    window.show();
    return app.exec();
}
