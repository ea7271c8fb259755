// readConfigReplyFast(): the server reply document read straight from its bytes, with what
// QJsonDocument::fromJson and the QJsonValue conversions make of it, for the documents the
// service sends: an object of plain members, ASCII or UTF-8 strings with the common escapes,
// integers. It builds no tree: the values the parse does not read are checked and passed over.
//
// Wherever it is not certain that Qt reads a document the same way, it declines and Qt decides:
// anything but whitespace around the top-level object (a byte order mark, a second value), a
// number with an exponent, more than 18 digits or a long fraction (any fraction where it is read
// as an integer), a control byte in a string, UTF-8 that is invalid, overlong or encodes a
// surrogate, a noncharacter, a byte order mark inside a string, an escaped surrogate, an escape in
// a member name where names are compared, a member the parse reads given twice in one object (Qt
// keeps the last one), nesting deeper than kMaxDepth, and every malformed document.

#include "kconfigreply.h"

#include <array>
#include <climits>
#include <cstring>
#include <iterator>

namespace {

constexpr int kMaxDepth = 32;
constexpr int kMaxIntegerDigits = 18; // always within a qint64
constexpr int kMaxFractionDigits = 15;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes that stand for themselves in a string: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> plainBytes()
{
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}
constexpr std::array<bool, 256> kPlainBytes = plainBytes();

bool isPlainByte(uchar c)
{
    return kPlainBytes[c];
}

// Passes over the plain bytes of a string from p on, eight at a time while none of the eight is
// special (a control byte, a byte above 0x7f, the quote, the backslash).
const char* skipPlainBytes(const char* p, const char* end)
{
    constexpr quint64 kOnes = 0x0101010101010101u;
    constexpr quint64 kHighs = 0x8080808080808080u;
    while (end - p >= 8) {
        quint64 bytes = 0;
        std::memcpy(&bytes, p, sizeof bytes);
        const quint64 quotes = bytes ^ (kOnes * '"');
        const quint64 backslashes = bytes ^ (kOnes * '\\');
        // A high bit set marks a byte below 0x20, a zero byte of the two comparisons, or a
        // byte above 0x7f; without one, no borrow runs across the bytes.
        const quint64 special = ((bytes - kOnes * 0x20) & ~bytes) | ((quotes - kOnes) & ~quotes)
                                | ((backslashes - kOnes) & ~backslashes) | bytes;
        if (special & kHighs)
            break;
        p += 8;
    }
    while (p < end && isPlainByte(uchar(*p)))
        ++p;
    return p;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSurrogate(uint codePoint)
{
    return codePoint >= 0xd800 && codePoint <= 0xdfff;
}

bool isNoncharacter(uint codePoint)
{
    return (codePoint >= 0xfdd0 && codePoint <= 0xfdef) || (codePoint & 0xfffe) == 0xfffe;
}

// Four hexadecimal digits at p (which has at least end - p bytes).
bool readHex4(const char* p, const char* end, uint* value)
{
    if (end - p < 4)
        return false;
    uint result = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        uint digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint(c - 'A' + 10);
        else
            return false;
        result = result << 4 | digit;
    }
    *value = result;
    return true;
}

// One UTF-8 sequence of two to four bytes at p: a character that is neither a surrogate nor a
// noncharacter, in its shortest form.
bool readUtf8(const char* p, const char* end, uint* codePoint, int* length)
{
    const auto lead = uchar(*p);
    int size = 0;
    uint value = 0;
    uint smallest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        size = 2;
        value = lead & 0x1fu;
        smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        size = 3;
        value = lead & 0x0fu;
        smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        size = 4;
        value = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return false;
    }
    if (end - p < size)
        return false;
    for (int i = 1; i < size; ++i) {
        const auto next = uchar(p[i]);
        if ((next & 0xc0u) != 0x80u)
            return false;
        value = value << 6 | (next & 0x3fu);
    }
    if (value < smallest || value > 0x10ffff || isSurrogate(value) || isNoncharacter(value))
        return false;
    *codePoint = value;
    *length = size;
    return true;
}

// The text between a string's quotes, checked.
struct StringSpan
{
    const char* begin = nullptr;
    const char* end = nullptr;
    int units = 0;        // UTF-16 code units of the decoded string
    bool ascii = true;    // no byte above 0x7f
    bool escaped = false; // holds a backslash escape
};

// Which of names the unescaped member name is; -1 for none.
int memberIndex(const StringSpan& name, const QLatin1String* names, int count)
{
    const int length = int(name.end - name.begin);
    for (int i = 0; i < count; ++i) {
        if (names[i].size() == length
            && std::memcmp(names[i].data(), name.begin, size_t(length)) == 0)
            return i;
    }
    return -1;
}

QString decoded(const StringSpan& span)
{
    // From a non-null pointer even when empty: Qt reads "" as an empty string, not a null one.
    if (span.ascii && !span.escaped)
        return QString::fromLatin1(span.begin, int(span.end - span.begin));
    QString text(span.units, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char* p = span.begin; p < span.end;) {
        const auto c = uchar(*p);
        if (c == '\\') {
            const char escape = p[1];
            p += 2;
            switch (escape) {
            case 'b':
                *out++ = QLatin1Char('\b');
                break;
            case 'f':
                *out++ = QLatin1Char('\f');
                break;
            case 'n':
                *out++ = QLatin1Char('\n');
                break;
            case 'r':
                *out++ = QLatin1Char('\r');
                break;
            case 't':
                *out++ = QLatin1Char('\t');
                break;
            case 'u': {
                uint codePoint = 0;
                readHex4(p, span.end, &codePoint);
                *out++ = QChar(ushort(codePoint));
                p += 4;
                break;
            }
            default: // '"', '\\', '/'
                *out++ = QLatin1Char(escape);
                break;
            }
        } else if (c < 0x80) {
            *out++ = QLatin1Char(char(c));
            ++p;
        } else {
            uint codePoint = 0;
            int length = 0;
            readUtf8(p, span.end, &codePoint, &length);
            p += length;
            if (QChar::requiresSurrogates(codePoint)) {
                *out++ = QChar(QChar::highSurrogate(codePoint));
                *out++ = QChar(QChar::lowSurrogate(codePoint));
            } else {
                *out++ = QChar(ushort(codePoint));
            }
        }
    }
    return text;
}

// The last few distinct values of a member that repeats from item to item (the applications,
// the dates of a campaign): a value seen again shares the string read before instead of
// allocating its own.
class RecentStrings
{
public:
    explicit RecentStrings(int count)
        : m_count(count)
    {
    }

    QString take(const StringSpan& span)
    {
        if (!span.ascii || span.escaped)
            return decoded(span);
        const QLatin1String text(span.begin, int(span.end - span.begin));
        // The latest first: an item's date is most often the one of the item before.
        for (int i = m_known.size() - 1; i >= 0; --i) {
            if (m_known.at(i) == text)
                return m_known.at(i);
        }
        if (m_known.size() == m_count)
            m_known.removeFirst();
        m_known.append(decoded(span));
        return m_known.last();
    }

private:
    const int m_count;
    QVector<QString> m_known;
};

// One pass over one document, on the stack of readConfigReplyFast(); each read... function
// returns false to decline.
class Reader
{
public:
    Reader(const char* begin, const char* end)
        : m_p(begin)
        , m_end(end)
    {
    }

    bool readDocument(KConfigReply* reply);

private:
    enum RootMember { Code, Data };
    enum DataMember { VerHash, Items };
    enum ItemMember { Id, Type, Title, Url, StartTime, EndTime, ListOrder, App, PicUrl, PicId };

    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    bool at(char c) const { return m_p < m_end && *m_p == c; }

    bool scanString(StringSpan* span);
    bool scanNumber(bool fractionAllowed, qint64* integer);
    bool scanLiteral(const char* word, int length);
    bool skipValue(int depth);

    // The object or array at m_p, each member's index among names (-1 for another member) or
    // each element handed to read, which must consume the value. A member among names given
    // twice, or any member name with an escape while names are compared, declines.
    template<typename Read>
    bool readObject(int depth, const QLatin1String* names, int count, Read read);
    // The elements of the object or array whose bracket is at m_p, each read by readOne, up to
    // close.
    template<typename ReadOne>
    bool readElements(int depth, char close, ReadOne readOne);
    template<typename Read>
    bool readArray(int depth, Read read);

    bool readInt(int depth, int* value);
    bool readString(int depth, QString* value, RecentStrings* recent = nullptr);
    bool readData(int depth, KConfigReply* reply);
    bool readItem(int depth, KConfigReplyItem* item);

    const char* m_p;
    const char* const m_end;
    RecentStrings m_apps{8};
    // A campaign's items repeat one start and one end; dates of their own would only be
    // compared in vain with more.
    RecentStrings m_dates{2};
};

bool Reader::scanString(StringSpan* span)
{
    const char* p = m_p + 1;
    span->begin = p;
    // Units are counted as bytes, less what each escape or sequence takes beyond its units.
    int surplus = 0;
    for (;;) {
        p = skipPlainBytes(p, m_end);
        if (p >= m_end)
            return false;
        const auto c = uchar(*p);
        if (c == '"')
            break;
        if (c < 0x20)
            return false;
        if (c == '\\') {
            span->escaped = true;
            if (m_end - p < 2)
                return false;
            switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                p += 2;
                surplus += 1;
                break;
            case 'u': {
                uint codePoint = 0;
                if (!readHex4(p + 2, m_end, &codePoint) || isSurrogate(codePoint)
                    || isNoncharacter(codePoint))
                    return false;
                p += 6;
                surplus += 5;
                break;
            }
            default:
                return false;
            }
        } else {
            span->ascii = false;
            uint codePoint = 0;
            int length = 0;
            // Qt drops a byte order mark that opens a string.
            if (!readUtf8(p, m_end, &codePoint, &length) || codePoint == 0xfeff)
                return false;
            p += length;
            surplus += length - (codePoint > 0xffff ? 2 : 1);
        }
    }
    span->end = p;
    span->units = int(p - span->begin) - surplus;
    m_p = p + 1;
    return true;
}

bool Reader::scanNumber(bool fractionAllowed, qint64* integer)
{
    const char* p = m_p;
    const bool negative = p < m_end && *p == '-';
    if (negative)
        ++p;
    if (p >= m_end || !isDigit(*p))
        return false;
    qint64 value = 0;
    if (*p == '0') {
        // A digit after a leading zero, like an exponent, is left where the caller, which
        // takes nothing but a separator after a value, declines.
        ++p;
    } else {
        const char* digits = p;
        for (; p < m_end && isDigit(*p); ++p) {
            if (p - digits == kMaxIntegerDigits)
                return false;
            value = value * 10 + (*p - '0');
        }
    }
    if (p < m_end && *p == '.') {
        if (!fractionAllowed)
            return false;
        const char* digits = ++p;
        for (; p < m_end && isDigit(*p); ++p) {
            if (p - digits == kMaxFractionDigits)
                return false;
        }
        if (p == digits)
            return false;
    }
    m_p = p;
    if (integer)
        *integer = negative ? -value : value;
    return true;
}

bool Reader::scanLiteral(const char* word, int length)
{
    if (m_end - m_p < length || std::memcmp(m_p, word, size_t(length)) != 0)
        return false;
    m_p += length;
    return true;
}

bool Reader::skipValue(int depth)
{
    if (m_p >= m_end)
        return false;
    switch (*m_p) {
    case '"': {
        StringSpan span;
        return scanString(&span);
    }
    case '{':
        return readObject(depth, nullptr, 0, [this, depth](int) { return skipValue(depth + 1); });
    case '[':
        return readArray(depth, [this, depth] { return skipValue(depth + 1); });
    case 't':
        return scanLiteral("true", 4);
    case 'f':
        return scanLiteral("false", 5);
    case 'n':
        return scanLiteral("null", 4);
    default:
        return scanNumber(true, nullptr);
    }
}

template<typename ReadOne>
bool Reader::readElements(int depth, char close, ReadOne readOne)
{
    if (depth > kMaxDepth)
        return false;
    ++m_p;
    skipSpace();
    if (at(close)) {
        ++m_p;
        return true;
    }
    for (;;) {
        if (!readOne())
            return false;
        skipSpace();
        if (at(close)) {
            ++m_p;
            return true;
        }
        if (!at(','))
            return false;
        ++m_p;
        skipSpace();
    }
}

template<typename Read>
bool Reader::readObject(int depth, const QLatin1String* names, int count, Read read)
{
    Q_ASSERT(count <= 32); // one bit of seen each
    quint32 seen = 0;
    return readElements(depth, '}', [this, names, count, &read, &seen] {
        if (!at('"'))
            return false;
        StringSpan name;
        if (!scanString(&name))
            return false;
        if (count > 0 && name.escaped)
            return false;
        const int index = memberIndex(name, names, count);
        if (index >= 0) {
            if (seen & (1u << index))
                return false;
            seen |= 1u << index;
        }
        skipSpace();
        if (!at(':'))
            return false;
        ++m_p;
        skipSpace();
        return read(index);
    });
}

template<typename Read>
bool Reader::readArray(int depth, Read read)
{
    return readElements(depth, ']', read);
}

// QJsonValue::toInt(): an integer within int's range; 0 for a larger one and any other type.
bool Reader::readInt(int depth, int* value)
{
    if (!at('-') && !(m_p < m_end && isDigit(*m_p))) {
        *value = 0;
        return skipValue(depth);
    }
    qint64 integer = 0;
    if (!scanNumber(false, &integer))
        return false;
    *value = integer >= INT_MIN && integer <= INT_MAX ? int(integer) : 0;
    return true;
}

// QJsonValue::toString(): the string; a null string for any other type.
bool Reader::readString(int depth, QString* value, RecentStrings* recent)
{
    if (!at('"'))
        return skipValue(depth);
    StringSpan span;
    if (!scanString(&span))
        return false;
    *value = recent ? recent->take(span) : decoded(span);
    return true;
}

bool Reader::readItem(int depth, KConfigReplyItem* item)
{
    static const QLatin1String names[]
        = {QLatin1String("id"),         QLatin1String("type"),       QLatin1String("title"),
           QLatin1String("url"),        QLatin1String("start_time"), QLatin1String("end_time"),
           QLatin1String("list_order"), QLatin1String("app"),        QLatin1String("pic_url"),
           QLatin1String("pic_id")};
    return readObject(depth, names, int(std::size(names)), [this, depth, item](int member) {
        switch (member) {
        case Id:
            return readInt(depth + 1, &item->id);
        case Type:
            return readInt(depth + 1, &item->type);
        case Title:
            return readString(depth + 1, &item->title);
        case Url:
            return readString(depth + 1, &item->url);
        case StartTime:
            return readString(depth + 1, &item->startTime, &m_dates);
        case EndTime:
            return readString(depth + 1, &item->endTime, &m_dates);
        case ListOrder:
            return readInt(depth + 1, &item->listOrder);
        case App:
            if (!at('['))
                return skipValue(depth + 1);
            return readArray(depth + 1, [this, depth, item] {
                item->apps.append(QString());
                return readString(depth + 2, &item->apps.last(), &m_apps);
            });
        case PicUrl:
            return readString(depth + 1, &item->picUrl);
        case PicId:
            return readString(depth + 1, &item->picId);
        default:
            return skipValue(depth + 1);
        }
    });
}

bool Reader::readData(int depth, KConfigReply* reply)
{
    static const QLatin1String names[] = {QLatin1String("ver_hash"), QLatin1String("items")};
    return readObject(depth, names, int(std::size(names)), [this, depth, reply](int member) {
        switch (member) {
        case VerHash:
            return readString(depth + 1, &reply->verHash);
        case Items:
            if (!at('['))
                return skipValue(depth + 1);
            return readArray(depth + 1, [this, depth, reply] {
                reply->items.append(KConfigReplyItem());
                if (!at('{'))
                    return skipValue(depth + 2);
                return readItem(depth + 2, &reply->items.last());
            });
        default:
            return skipValue(depth + 1);
        }
    });
}

bool Reader::readDocument(KConfigReply* reply)
{
    static const QLatin1String names[] = {QLatin1String("code"), QLatin1String("data")};
    skipSpace();
    if (!at('{'))
        return false;
    const bool read = readObject(1, names, int(std::size(names)), [this, reply](int member) {
        switch (member) {
        case Code:
            return readInt(2, &reply->code);
        case Data:
            if (!at('{'))
                return skipValue(2);
            return readData(2, reply);
        default:
            return skipValue(2);
        }
    });
    skipSpace();
    return read && m_p == m_end;
}

} // namespace

bool readConfigReplyFast(const QByteArray& data, KConfigReply* reply)
{
    KConfigReply read;
    Reader reader(data.constData(), data.constData() + data.size());
    if (!reader.readDocument(&read))
        return false;
    *reply = std::move(read);
    return true;
}
