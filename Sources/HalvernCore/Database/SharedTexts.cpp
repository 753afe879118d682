#include "HalvernCore/Database/SharedTexts.h"

QString SharedTexts::text(QByteArrayView utf8)
{
    // Longer values (paths, titles, text) rarely repeat; past the bound, values not seen
    // yet are read apart.
    constexpr qsizetype longestShared = 40;
    constexpr qsizetype mostShared = 512;
    if (utf8.isEmpty() || utf8.size() > longestShared)
        return QString::fromUtf8(utf8);
    const auto found = m_texts.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
    if (found != m_texts.cend())
        return *found;
    QString text = QString::fromUtf8(utf8);
    if (m_texts.size() < mostShared)
        m_texts.insert(utf8.toByteArray(), text);
    return text;
}
