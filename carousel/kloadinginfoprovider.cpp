#include "kloadinginfoprovider.h"

#include "data/kveskloadingtipshelper.h"

#include <algorithm>

KLoadingInfoProvider::KLoadingInfoProvider(const QString& strType, KVeskLoadingTipsHelper* pHelper,
                                           QObject* parent)
    : QObject(parent)
    , m_pHelper(pHelper)
    , m_strType(strType)
{
    if (!m_pHelper)
        return;
    connect(m_pHelper.data(), &KVeskLoadingTipsHelper::sigSkillInfoEnd, this,
            &KLoadingInfoProvider::reSetIndex);
    if (m_pHelper->isReady())
        onDataReady();
    else
        connect(m_pHelper.data(), &KVeskLoadingTipsHelper::sigReady, this,
                &KLoadingInfoProvider::onDataReady);
}

KLoadingInfoProvider::~KLoadingInfoProvider() = default;

void KLoadingInfoProvider::reSetIndex()
{
    m_index = 0;
}

void KLoadingInfoProvider::onDataReady()
{
    if (!m_pHelper || m_dataTaken)
        return;
    m_dataTaken = true;
    m_pHelper->getLoadingInfos(m_loadingInfos, m_strType);
    m_pHelper->getDefaultSkillTips(m_defaultTips, m_strType);
    // A list already in order stays shared with the loader's table; sorting it anyway would
    // make every strip hold a copy of its own.
    if (!std::is_sorted(m_loadingInfos.cbegin(), m_loadingInfos.cend(), carouselInfoLessThan))
        std::sort(m_loadingInfos.begin(), m_loadingInfos.end(), carouselInfoLessThan);
}

void KLoadingInfoProvider::takeDataIfReady()
{
    // A host that answers the factory's readiness signal at once starts the carousel inside the
    // coordinator's sigReady(), before this provider's own slot for it has run.
    if (!m_dataTaken && m_pHelper && m_pHelper->isReady())
        onDataReady();
}

bool KLoadingInfoProvider::nextInfo(CarouselInfo& info)
{
    if (!m_pHelper)
        return false;
    takeDataIfReady();

    // Without skill tips in between the entries wrap around on their own; one full pass without
    // a usable entry ends the search here instead of looping for ever.
    const int count = m_loadingInfos.size();
    for (int tried = 0; tried < count; ++tried) {
        if (m_index >= count && m_pHelper->isSkillInfoEmpty(m_strType))
            m_index = 0;
        if (m_index >= count)
            break;
        info = m_loadingInfos.at(m_index++);
        if (!info.title.isEmpty() && info.isWithinPeriod())
            return true;
    }

    if (m_pHelper->getNextSkillInfo(info, m_strType))
        return true;
    if (m_defaultTips.isEmpty())
        return false;
    if (m_index >= m_defaultTips.size())
        m_index = 0;
    info = m_defaultTips.at(m_index++);
    return true;
}

bool KLoadingInfoProvider::hasMultipleInfos()
{
    takeDataIfReady();
    if (!m_defaultTips.isEmpty())
        return m_defaultTips.size() > 1;
    const int skillCount = m_pHelper ? m_pHelper->skillInfoCount(m_strType) : 0;
    return m_loadingInfos.size() + skillCount > 1;
}
