#pragma once

#include "data/carouselinfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KVeskLoadingTipsHelper;

// Decides which tip a strip shows next: the application's usable loading information entries in
// order, else its skill tips, else the tips of the default document. Owned by its strip; holds
// the coordinator through a guarded pointer only.
class KLoadingInfoProvider : public QObject
{
    Q_OBJECT
public:
    KLoadingInfoProvider(const QString& strType, KVeskLoadingTipsHelper* pHelper, QObject* parent);
    ~KLoadingInfoProvider() override;

    // May overwrite info also when it returns false.
    bool nextInfo(CarouselInfo& info);
    bool hasMultipleInfos();

public slots:
    void reSetIndex();

private slots:
    void onDataReady();

private:
    void takeDataIfReady();

    QList<CarouselInfo> m_loadingInfos;
    QList<CarouselInfo> m_defaultTips;
    QPointer<KVeskLoadingTipsHelper> m_pHelper;
    QString m_strType;
    // One position shared by m_loadingInfos and m_defaultTips.
    qint32 m_index = 0;
    bool m_dataTaken = false; // the lists are filled once
};
