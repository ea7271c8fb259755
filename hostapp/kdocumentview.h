#pragma once

#include <QString>
#include <QWidget>

// The view of a document once it has loaded: a sample page of its application type. Owned by
// the central area's tab.
class KDocumentView : public QWidget
{
    Q_OBJECT
public:
    KDocumentView(const QString& appType, const QString& title, QWidget* parent = nullptr);
};
