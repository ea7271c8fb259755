#include "kskillcarouselinfoprovider.h"

#include "data/kloadingtipssettings.h"

#include <algorithm>

using namespace KLoadingTipsSettings;

KSkillCarouselInfoProvider::KSkillCarouselInfoProvider(QObject* parent)
    : QObject(parent)
    , m_settings(fileName(kCarouselRecordPath), format())
{
}

KSkillCarouselInfoProvider::~KSkillCarouselInfoProvider() = default;

const QStringList& KSkillCarouselInfoProvider::knownAppTypes()
{
    static const QStringList types = {QStringLiteral("document"), QStringLiteral("spreadsheet"),
                                      QStringLiteral("presentation"), QStringLiteral("pdf")};
    return types;
}

void KSkillCarouselInfoProvider::setSkillInfos(const CarouselInfoTable& infos, bool reset)
{
    m_skillInfos = infos;
    for (QList<CarouselInfo>& list : m_skillInfos)
        std::stable_sort(list.begin(), list.end(), carouselInfoLessThan);
    initIndexes(reset);
}

bool KSkillCarouselInfoProvider::nextSkillInfo(CarouselInfo& info, const QString& app)
{
    const auto list = m_skillInfos.constFind(app);
    if (list == m_skillInfos.constEnd() || !m_skillIndexes.contains(app))
        return false;
    const QList<CarouselInfo>& tips = list.value();

    // Tips with an empty title are passed over; one full pass without a usable tip gives up, so
    // a list of nothing but empty titles cannot hold the caller for ever.
    for (int tried = 0; tried < tips.size(); ++tried) {
        int position = m_skillIndexes.value(app);
        if (position < 0 || position >= tips.size())
            position = 0;
        // Before the position moves on, so that the loading providers start over first.
        if (position == tips.size() - 1)
            emit sigSkillInfoEnd();
        m_skillIndexes.insert(app, position + 1);
        if (!tips.at(position).title.isEmpty()) {
            info = tips.at(position);
            return true;
        }
    }
    return false;
}

int KSkillCarouselInfoProvider::skillInfoCount(const QString& app)
{
    return m_skillInfos.value(app).size();
}

bool KSkillCarouselInfoProvider::isSkillInfoEmpty(const QString& app)
{
    return m_skillInfos.value(app).isEmpty();
}

void KSkillCarouselInfoProvider::saveIndexes()
{
    // A position the store holds already is not set again: any value set makes the store rewrite
    // its file, with two disk syncs, at every unload of a run that showed no skill tip.
    for (auto it = m_skillIndexes.constBegin(); it != m_skillIndexes.constEnd(); ++it) {
        const QString key = kLastIndexPattern.arg(it.key());
        if (!m_settings.contains(key) || m_settings.value(key) != it.value())
            m_settings.setValue(key, it.value());
    }
}

void KSkillCarouselInfoProvider::initIndexes(bool reset)
{
    for (const QString& app : knownAppTypes())
        m_skillIndexes.insert(app, reset ? 0 : lastIndex(app));
}

int KSkillCarouselInfoProvider::lastIndex(const QString& app)
{
    return m_settings.value(kLastIndexPattern.arg(app), kLastIndexDefault).toInt();
}
