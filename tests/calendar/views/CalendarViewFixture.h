#pragma once

#include "../CalendarControllerFixture.h"

#include "calendar/views/CalendarPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace velmo::test {

// The calendar views on a controller with the fake service, offscreen: the controller of the
// controller tests (Berlin, 15 May 2024), in US English.
class CalendarViewFixture : public CalendarControllerFixture {
protected:
    void SetUp() override
    {
        zone.pin("Europe/Berlin", "en_US");
        CalendarControllerFixture::SetUp();
    }

    void TearDown() override
    {
        pane.reset();
        CalendarControllerFixture::TearDown();
    }

    CalendarPane& showPane(int width = 1000)
    {
        pane = std::make_unique<CalendarPane>(*controller);
        pane->resize(width, 800);
        pane->show();
        QApplication::processEvents();
        return *pane;
    }

    // The visible texts and the visible buttons' texts or accessible names under a widget.
    // A button's text as Qt shows it: "&&" is an ampersand, a single "&" marks a mnemonic and
    // is not shown.
    static QString shownText(const QString& text)
    {
        QString shown;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && ++i == text.size())
                break;
            shown += text[i];
        }
        return shown;
    }

    static QStringList shownTexts(const QWidget& root)
    {
        QStringList texts;
        for (const QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && !label->text().isEmpty())
                texts.append(label->text());
        for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&root))
                texts.append(button->text().isEmpty() ? button->accessibleName() : shownText(button->text()));
        return texts;
    }

    template <typename T = QAbstractButton>
    static T* named(const QWidget& root, const QString& name)
    {
        for (T* widget : root.findChildren<T*>()) {
            const QAbstractButton* button = qobject_cast<const QAbstractButton*>(widget);
            if (widget->accessibleName() == name || (button && shownText(button->text()) == name))
                return widget;
        }
        return nullptr;
    }

    static bool shows(const QWidget& root, const QString& text) { return shownTexts(root).contains(text); }

    std::unique_ptr<CalendarPane> pane;
};

} // namespace velmo::test
