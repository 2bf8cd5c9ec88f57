#pragma once

#include "workspace/UnifiedSearchModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmo {

class ViewContext;
class AppStore;

// The search sheet over the dashboard: one field searching active tasks, notes, completed
// tasks and clips at once, and a row per match that takes the user to it. Each time the
// sheet is shown a new view is made, so the query starts empty.
// Every way out turns the coordinator's searchPresented off; the host drops the view when
// that happens, with deleteLater, since the view may still be inside the click that did it.
class UnifiedSearchView : public QWidget {
    Q_OBJECT

public:
    UnifiedSearchView(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    UnifiedSearchModel model() const;

    // Return in the field: opens the first match; nothing happens without one.
    void openFirst();
    // What choosing a row does.
    void open(const UnifiedSearchResult& result);
    // "Done" and Escape: the sheet ends; no search is changed.
    void dismiss();

    QLineEdit* field() const { return m_field; }
    QLabel* statusLabel() const { return m_status; }
    // The result rows in their order.
    QList<QPushButton*> resultRows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void copyClip(const QUuid& id);

    AppStore& m_store;
    ViewContext& m_app;
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_rows = nullptr;
};

} // namespace velmo
