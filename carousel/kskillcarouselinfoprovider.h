#pragma once

#include "data/carouselinfo.h"

#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

// Hands out each application's skill tips one at a time, in a rotation shared by every strip and
// continued across runs through the "carouselrecord" sub-key. Owned by the tips coordinator,
// which creates it on the loader's first result.
class KSkillCarouselInfoProvider : public QObject
{
    Q_OBJECT
public:
    explicit KSkillCarouselInfoProvider(QObject* parent);
    ~KSkillCarouselInfoProvider() override;

    // The application types the host passes as strType that have a rotation position.
    static const QStringList& knownAppTypes();

    void setSkillInfos(const CarouselInfoTable& infos, bool reset);
    bool nextSkillInfo(CarouselInfo& info, const QString& app);
    int skillInfoCount(const QString& app);
    bool isSkillInfoEmpty(const QString& app);
    void saveIndexes();

signals:
    void sigSkillInfoEnd();

private:
    void initIndexes(bool reset);
    int lastIndex(const QString& app);

    CarouselInfoTable m_skillInfos;
    QMap<QString, qint32> m_skillIndexes;
    QSettings m_settings;
};
