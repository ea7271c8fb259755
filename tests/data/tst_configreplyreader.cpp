// The fast reader of the server reply against QJsonDocument: wherever it answers, its result is
// Qt's, field by field, over the JSON test suite, the fuzz seeds and tens of thousands of
// generated replies, realistic and hostile; and it does answer for the documents the service
// really sends, so that the start-up path gains from it.

#include "kbenchconfig.h"
#include "kfuzzchecks.h"
#include "ktipscontent.h"
#include "kvesktestenv.h"

#include "data/kconfigreply.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace std::string_view_literals;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// relies on the file being there has to check for that itself.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reply that was read is thrown away; only the decision counts. False means that the fast
// reader leaves the document to Qt, not that the document is invalid.
bool answers(const QByteArray& document)
{
    KConfigReply reply;
    return readConfigReplyFast(document, &reply);
}

// Server replies as a service or a hand-edited cache might write them, in every form JSON
// allows, and then damaged the ways a transfer, a disk or a hostile peer damage them.
class ReplyGenerator
{
public:
    // Every choice is drawn from m_random, so in a given build the seed settles the whole run of
    // documents. One draw more or less changes all the documents after it.
    explicit ReplyGenerator(quint32 seed)
        : m_random(seed)
    {
    }

    QByteArray reply()
    {
        // About one reply in five gets an arbitrary number as its code in place of 200, so refused
        // replies are compared as well.
        QList<QByteArray> members{member("code", chance(20) ? number() : QByteArray("200")),
                                  member("msg", chance(50) ? string(text()) : value(2)),
                                  member("time", number()), member("data", data())};
        if (chance(30))
            members.append(member(word(), value(3)));
        return space() + object(members, true) + space();
    }

    // A reply damaged in one of the ways below; sometimes twice.
    QByteArray damaged()
    {
        // A second damage works on the result of the first, so it can hit text that is already
        // broken.
        QByteArray document = reply();
        const int damages = chance(20) ? 2 : 1;
        for (int i = 0; i < damages; ++i)
            document = damage(document);
        return document;
    }

private:
    // The draw runs from 0 to 99, so chance(20) is true for 20 of 100 values.
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    // The result runs from 0 to bound - 1, and the bound must be above zero. That is why damage()
    // looks for an empty document before it picks a byte of it.
    int below(int bound) { return int(m_random.bounded(bound)); }
    template<typename T>
    const T& pick(const std::initializer_list<T>& list)
    {
        // The reference points into the array behind the list, which lives only until the end of
        // the caller's full expression, so the element has to be used or copied there.
        return *(list.begin() + below(int(list.size())));
    }
    // Only the bytes picked are copied: the sanitizer builds unwind every allocation.
    QByteArray pickBytes(const std::initializer_list<std::string_view>& list)
    {
        const std::string_view bytes = pick(list);
        // The length is passed along because one of the choices is a NUL byte; a copy from the
        // bare pointer would end before it and insert nothing.
        return QByteArray(bytes.data(), int(bytes.size()));
    }

    QByteArray space()
    {
        // Most calls give nothing, so documents stay largely compact. The choices use only the
        // whitespace JSON allows; damage() adds the kinds it forbids.
        if (!chance(15))
            return QByteArray();
        return pickBytes({" ", "\n", "\r\n  ", "\t", "  \n\t "});
    }

    QByteArray member(const QByteArray& name, const QByteArray& value)
    {
        // The name is written as it stands, without escaping, so it must not contain a quote or a
        // backslash.
        return space() + '"' + name + '"' + space() + ':' + space() + value + space();
    }

    QByteArray object(QList<QByteArray> members, bool shuffled)
    {
        // Members may come in any order, so now and then they are shuffled. The list is passed by
        // value, which keeps the caller's order as it was.
        if (shuffled && chance(20))
            std::shuffle(members.begin(), members.end(), m_random);
        QByteArray text = "{";
        for (int i = 0; i < members.size(); ++i)
            text += (i ? "," : "") + members.at(i);
        // Members bring their own whitespace, so the space inside the braces is only added when
        // there are none.
        return text + (members.isEmpty() ? space() : QByteArray()) + '}';
    }

    QByteArray array(const QList<QByteArray>& elements)
    {
        QByteArray text = "[";
        // Unlike members, elements come without whitespace of their own, so it is added on both
        // sides here.
        for (int i = 0; i < elements.size(); ++i)
            text += (i ? "," : "") + space() + elements.at(i) + space();
        return text + ']';
    }

    QByteArray word()
    {
        // Names that differ from the real ones by case or a letter, the empty name, and msg, which
        // repeats a member when it is added to the root object.
        return pickBytes({"extra", "ID", "Type", "titles", "app_list", "msg", "ver", ""});
    }

    QString text()
    {
        // The texts cover plain ASCII, runs of three-byte characters, a mix of all UTF-8 lengths,
        // characters that JSON must escape, the empty string, a URL and a date.
        switch (below(7)) {
        case 0:
            return QStringLiteral("Tip %1: press Ctrl+Shift+L to filter the rows").arg(below(1000));
        case 1:
            return QString::fromUtf8("按 F1 打开帮助，快速了解表格的筛选功能");
        case 2:
            return QString::fromUtf8("Überschrift für «Tabellen» — 表格 \xF0\x9F\x93\x84 ok");
        case 3:
            return QStringLiteral("quote \" backslash \\ slash / tab \t line \n end");
        case 4:
            return QString();
        case 5:
            return QStringLiteral("https://cdn.kvesk.example/p/%1/tip.svg?v=2#x").arg(below(50));
        default:
            // The day is drawn without regard to the month, so texts such as 2021-02-31, which
            // name no real day, come up too.
            return QStringLiteral("%1-%2-%3 %4:%5:%6")
                .arg(2020 + below(10))
                .arg(1 + below(12), 2, 10, QLatin1Char('0'))
                .arg(1 + below(31), 2, 10, QLatin1Char('0'))
                .arg(below(24), 2, 10, QLatin1Char('0'))
                .arg(below(60), 2, 10, QLatin1Char('0'))
                .arg(below(60), 2, 10, QLatin1Char('0'));
        }
    }

    // The text as a JSON string, each character written plainly or escaped in one of the ways
    // JSON allows.
    QByteArray string(const QString& text)
    {
        // Byte by byte into one buffer: the sanitizer builds unwind every allocation.
        QByteArray out;
        out.reserve(text.size() * 6 + 2);
        out += '"';
        // Surrogate pairs are joined into one code point. A character beyond U+FFFF is therefore
        // written as four UTF-8 bytes and never as two escapes, a form the fast reader leaves to
        // Qt.
        const QVector<uint> codePoints = text.toUcs4();
        for (const uint c : codePoints) {
            const bool escape = chance(5);
            // The quote and the backslash must always be escaped, or they would end the string or
            // swallow the next character. Control characters always take the branch below; other
            // characters go there in 5 of 100 cases.
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || (escape && c < 0x10000)) {
                const char* named = c == '\n'   ? "\\n"
                                    : c == '\t' ? "\\t"
                                    : c == '/'  ? "\\/"
                                                : nullptr;
                if (named && chance(70)) {
                    out += named;
                } else {
                    // JSON takes hex digits in either case, so both occur.
                    const char* digits = chance(50) ? "0123456789ABCDEF" : "0123456789abcdef";
                    out += "\\u";
                    // The highest four bits come first: for U+00E9 the shifts 12, 8, 4 and 0 pick
                    // 0, 0, e and 9.
                    for (int shift = 12; shift >= 0; shift -= 4)
                        out += digits[(c >> shift) & 0xf];
                }
            } else {
                appendUtf8(&out, c);
            }
        }
        out += '"';
        return out;
    }

    static void appendUtf8(QByteArray* out, uint c)
    {
        // The bits are spread over a lead byte and continuation bytes of six bits each. U+8868
        // takes the three-byte branch: 0xe0 | 0x8 is E8, 0x80 | 0x21 is A1 and 0x80 | 0x28 is A8.
        if (c < 0x80) {
            *out += char(c);
        } else if (c < 0x800) {
            *out += char(0xc0 | c >> 6);
            *out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            *out += char(0xe0 | c >> 12);
            *out += char(0x80 | (c >> 6 & 0x3f));
            *out += char(0x80 | (c & 0x3f));
        } else {
            *out += char(0xf0 | c >> 18);
            *out += char(0x80 | (c >> 12 & 0x3f));
            *out += char(0x80 | (c >> 6 & 0x3f));
            *out += char(0x80 | (c & 0x3f));
        }
    }

    QByteArray number()
    {
        // Four of the twelve cases give a small number. The others sit at limits: 2147483647 still
        // fits an int, 2147483648 and -2147483649 do not and must read as 0, and
        // 999999999999999999 has 18 digits, one fewer than a number the fast reader declines.
        switch (below(12)) {
        case 0:
            return "-" + QByteArray::number(below(100000));
        case 1:
            return "2147483647";
        case 2:
            return "2147483648";
        case 3:
            return "-2147483649";
        case 4:
            return "999999999999999999";
        case 5:
            return "1.5";
        case 6:
            return "7.0";
        case 7:
            return "-0";
        default:
            return QByteArray::number(below(3000));
        }
    }

    // Any value, nested at most depth levels.
    QByteArray value(int depth)
    {
        // At depth 0 the last two cases cannot be drawn, so the recursion ends there. Numbers and
        // strings own two cases each and come up twice as often as null or a boolean.
        switch (below(depth > 0 ? 8 : 6)) {
        case 0:
            return "null";
        case 1:
            return pickBytes({"true", "false"});
        case 2:
        case 3:
            return number();
        case 4:
        case 5:
            return string(text());
        case 6:
            return array({value(depth - 1), value(depth - 1)});
        default:
            return object({member("k", value(depth - 1)), member(word(), value(depth - 1))}, false);
        }
    }

    // Mostly the right type; now and then another one.
    QByteArray intValue() { return chance(90) ? number() : value(1); }
    QByteArray stringValue(const QString& text) { return chance(92) ? string(text) : value(1); }

    QByteArray item()
    {
        QList<QByteArray> apps;
        const int appCount = below(5);
        // There are zero to four applications, so an empty array occurs, and the same name can
        // come up twice in one item.
        for (int i = 0; i < appCount; ++i)
            apps.append(chance(95) ? string(
                            pick<QString>({QStringLiteral("document"), QStringLiteral("pdf"),
                                           QStringLiteral("表格"), QString()}))
                                   : value(1));
        // The type is mostly 1 or 2, the two that lead to a record; with arbitrary numbers most
        // items would be dropped and their other fields never compared.
        QList<QByteArray> members{
            member("id", intValue()),
            member("type", chance(90) ? QByteArray::number(1 + below(2)) : intValue()),
            member("title", stringValue(text())),
            member("url", stringValue(QStringLiteral("https://help.kvesk.example/t"))),
            member("start_time", stringValue(QStringLiteral("2024-01-02 03:04:05"))),
            member("end_time", stringValue(text())),
            member("list_order", intValue()),
            member("app", chance(92) ? array(apps) : value(1)),
            member("pic_url", stringValue(text())),
            member("pic_id", stringValue(QStringLiteral("pic-%1").arg(below(9))))};
        // Roughly 30 items in 100 lose at least one member and 9 lose at least two, so absent
        // members, type and app included, are compared as well.
        while (chance(30))
            members.removeAt(below(members.size()));
        if (chance(20))
            members.append(member(word(), value(2)));
        // The few items that are no objects at all stand between proper ones, so the parse has to
        // skip them and go on.
        return chance(96) ? object(members, true) : value(1);
    }

    QByteArray data()
    {
        QList<QByteArray> items;
        const int count = below(4);
        for (int i = 0; i < count; ++i)
            items.append(item());
        QList<QByteArray> members{
            member("ver_hash", stringValue(QStringLiteral("h-%1").arg(below(99)))),
            member("items", chance(95) ? array(items) : value(1))};
        // One reply in ten lacks either its tag or its items.
        if (chance(10))
            members.removeAt(below(members.size()));
        return chance(95) ? object(members, true) : value(1);
    }

    // Bytes of a character written raw: valid, or a form UTF-8 forbids.
    QByteArray rawCharacter()
    {
        // The first three are ordinary characters that may stand in any string. The noncharacters
        // are well-formed UTF-8, and yet the fast reader leaves such a document to Qt, as
        // readsAsQtDoes() shows for U+FFFF.
        return pickBytes({
            "\xE8\xA1\xA8",     // U+8868
            "\xF0\x9F\x93\x84", // U+1F4C4, outside the 16-bit plane
            "\xC3\xA9",         // U+00E9
            "\xEF\xBF\xBF",     // U+FFFF, a noncharacter
            "\xEF\xB7\x90",     // U+FDD0, a noncharacter
            "\xF4\x8F\xBF\xBF", // U+10FFFF, a noncharacter
            "\xED\xA0\x80",     // an encoded surrogate
            "\xC0\xAF",         // an overlong "/"
            "\xE0\x80\xAF",     // an overlong "/"
            "\xF4\x90\x80\x80", // beyond U+10FFFF
            "\x80",             // a lone continuation byte
            "\xE8\xA1",         // a cut sequence
            "\x7F",             // DEL, plain ASCII
            "\0"sv,             // NUL
            "\x1F",             // a control byte
            "\xEF\xBB\xBF",     // a byte order mark inside
        });
    }

    QByteArray escape()
    {
        return pickBytes({"\\uD800", "\\uDC00", "\\uD83D\\uDE00", "\\uFFFF", "\\uFDD0", "\\u0000",
                          "\\u001f", "\\uFEFF", "\\u00e9", "\\u8868", "\\x41", "\\U0041", "\\u12",
                          "\\'", "\\a", "\\/", "\\\"", "\\"});
    }

    QByteArray numberForm()
    {
        // Valid forms with an exponent or a fraction stand next to forms JSON forbids (.5, 5., 01,
        // +1, 0x10, NaN), integers with 19 digits and more, and 1e400, which is beyond the range
        // of a double.
        return pickBytes({"1e2",
                          "1E+2",
                          "-1e-2",
                          "0.5",
                          ".5",
                          "5.",
                          "01",
                          "-",
                          "+1",
                          "1234567890123456789",
                          "12345678901234567890123",
                          "0x10",
                          "1.000000000000000000001",
                          "-0.0",
                          "NaN",
                          "Infinity",
                          "1e400",
                          "2.5e0",
                          "-9223372036854775808",
                          "9223372036854775807"});
    }

    // Just after a quote at or after at, most of the time; else at itself.
    int insideString(const QByteArray& document, int at)
    {
        // The quote found may just as well close a string. The insertion then lands between two
        // tokens and damages the structure instead of the text.
        const int quote = chance(70) ? document.indexOf('"', at) : -1;
        return quote < 0 ? at : quote + 1;
    }

    QByteArray damage(QByteArray document)
    {
        // The position may equal the size, which means the very end: an insertion then appends,
        // and a cut removes nothing.
        const int at = document.isEmpty() ? 0 : below(document.size() + 1);
        switch (below(11)) {
        case 0: // cut short
            return document.left(at);
        case 1: { // bytes flipped
            const int flips = 1 + below(3);
            for (int i = 0; i < flips && !document.isEmpty(); ++i) {
                const int where = below(document.size());
                // Half the time any byte is written, else one that matters to a JSON reader:
                // punctuation, or a byte at the edge of a class, such as 0x1f, the last control
                // byte, and 0x80, the first beyond ASCII.
                document[where] = chance(50) ? char(below(256))
                                             : pick<char>({'"', '\\', ',', ':', '{', '}', '[', ']',
                                                           ' ', '\0', '\x1f', '\x80', '\xff', 'e'});
            }
            return document;
        }
        case 2:
            return document.insert(insideString(document, at), rawCharacter());
        case 3:
            return document.insert(insideString(document, at), escape());
        case 4: // a number in another form where a value begins
        {
            // A colon inside a string counts too, as in a URL or a time: in 03:04:05 it may be the
            // 04 that gets replaced.
            const int colon = document.indexOf(':', at);
            if (colon < 0)
                return document;
            // This counts the sign and digits right after the colon: in "id":42 two bytes are
            // replaced. When a space or a quote follows the colon the count is zero, and the form
            // is put in front of the old value.
            const int end
                = colon + 1 + int(std::strspn(document.constData() + colon + 1, "-0123456789"));
            return document.replace(colon + 1, end - colon - 1, numberForm());
        }
        case 5: { // a member given again in the same object
            const QByteArray name
                = pickBytes({"\"type\"", "\"id\"", "\"title\"", "\"app\"", "\"code\"", "\"data\"",
                             "\"items\"", "\"ver_hash\"", "\"msg\"", "\"pic_id\""});
            const int where = document.indexOf(name);
            if (where < 0)
                return document;
            // The new member goes in front of the first one with that name and ends in a comma, so
            // "id":7 can become "id":null,"id":7. The object stays well-formed, and both readers
            // must settle on the same one of the two.
            return document.insert(where, name + ':' + value(1) + ',');
        }
        case 6: { // deep nesting where a value begins
            const int colon = document.indexOf(':', at);
            if (colon < 0)
                return document;
            // The smaller depths lie around the bound on nesting that readsAsQtDoes() probes with
            // 30 and 40 levels; 600 and 1100 go far beyond it.
            const int depth = pick<int>({28, 30, 31, 32, 33, 40, 600, 1100});
            const bool arrays = chance(50);
            QByteArray nest;
            for (int i = 0; i < depth; ++i)
                nest += arrays ? "[" : "{\"n\":";
            nest += "1";
            for (int i = 0; i < depth; ++i)
                nest += arrays ? "]" : "}";
            return document.insert(colon + 1, nest + ',').replace(",,", ",");
        }
        case 7:
            // A form feed and a vertical tab look like whitespace, but JSON does not count them as
            // such, so a reader that skips them would accept too much.
            return pickBytes({"\xEF\xBB\xBF", "\xFE\xFF", "\f", "\v", "\0"sv, "[", "x"}) + document;
        case 8:
            // Of these only " \n" may follow a complete document. The others are trailing garbage,
            // which a reader that stops at the closing brace would miss.
            return document
                   + pickBytes(
                       {"x", "\0"sv, " {}", ",", "]", "}", "\f", "\xEF\xBB\xBF", " \n", "null"});
        case 9: { // a member name escaped
            const int quote = document.indexOf("\"", at);
            if (quote < 0 || quote + 1 >= document.size())
                return document;
            return document.insert(quote + 1, pickBytes({"\\u0063", "\\\"", "\\/"}));
        }
        default: // a value of another type
        {
            const int colon = document.indexOf(':', at);
            if (colon < 0)
                return document;
            return document.insert(colon + 1, value(2) + ' ');
        }
        }
    }

    QRandomGenerator m_random;
};

// Values of the JSON test suite placed where the parse reads values and where it skips them.
QList<QByteArray> placedInReplies(const QByteArray& value)
{
    // The value is pasted in as raw bytes, so a malformed one breaks the reply around it, and the
    // readers must agree on that too. In turn it stands alone, then as msg, code, ver_hash, an
    // item, a title, an element of app and the whole of app. The good record after the item shows
    // whether the parse picks up again behind it.
    return {
        value,
        "{\"code\":200,\"msg\":" + value + ",\"data\":{\"items\":[]}}",
        "{\"code\":" + value + ",\"data\":{}}",
        "{\"code\":200,\"data\":{\"ver_hash\":" + value + "}}",
        "{\"code\":200,\"data\":{\"items\":[" + value + ",{\"type\":1,\"app\":[\"pdf\"]}]}}",
        "{\"code\":200,\"data\":{\"items\":[{\"type\":1,\"title\":" + value
            + ",\"app\":[\"pdf\"]}]}}",
        "{\"code\":200,\"data\":{\"items\":[{\"type\":2,\"app\":[\"pdf\"," + value + "]}]}}",
        "{\"code\":200,\"data\":{\"items\":[{\"type\":2,\"app\":" + value + "}]}}",
    };
}

QByteArray chineseReply(QJsonDocument::JsonFormat format)
{
    // Long runs of three-byte characters, mixed with ASCII and with one four-byte character in the
    // last title, make the raw UTF-8 path work harder than English titles do.
    const QStringList titles{
        QString::fromUtf8("按 F1 打开帮助，快速了解筛选功能"),
        QString::fromUtf8("双击标尺即可设置制表位"),
        QString::fromUtf8("使用“格式刷”复制格式：Ctrl+Shift+C"),
        QString::fromUtf8("演示文稿里按 F5 从头开始放映 \xF0\x9F\x8E\xAC"),
    };
    QJsonArray items;
    for (int i = 0; i < titles.size(); ++i) {
        // The types alternate 1, 2, 1, 2, so both tables receive records.
        items.append(QJsonObject{
            {QStringLiteral("id"), 300 + i},
            {QStringLiteral("type"), 1 + i % 2},
            {QStringLiteral("title"), titles.at(i)},
            {QStringLiteral("url"), QStringLiteral("https://tips.kvesk.example/help/zh/%1").arg(i)},
            {QStringLiteral("start_time"), QStringLiteral("2025-01-01 00:00:00")},
            {QStringLiteral("end_time"), QStringLiteral("2035-12-31 23:59:59")},
            {QStringLiteral("list_order"), i},
            {QStringLiteral("app"), QJsonArray{QStringLiteral("document"), QStringLiteral("pdf")}},
            {QStringLiteral("pic_url"),
             QStringLiteral("https://tips.kvesk.example/p/%1.svg").arg(i)},
            {QStringLiteral("pic_id"), QString::fromUtf8("图片-%1").arg(i)}});
    }
    const QJsonObject data{{QStringLiteral("ver_hash"), QStringLiteral("zh-1")},
                           {QStringLiteral("items"), items}};
    const QJsonObject root{{QStringLiteral("code"), 200},
                           {QStringLiteral("msg"), QString::fromUtf8("成功")},
                           {QStringLiteral("time"), 1735689600},
                           {QStringLiteral("data"), data}};
    // QJsonObject keeps its members sorted by name, so the text begins with code and data whatever
    // the order above. toJson() writes the Chinese characters as raw UTF-8 and not as escapes.
    return QJsonDocument(root).toJson(format);
}

} // namespace

// Two questions are put to a document. answers() tells whether the fast reader takes it at all,
// and KFuzzChecks::configReplyAgreement() returns an empty text when the outcome matches Qt's, or
// else a description of the difference. A document that is declined still passes the second check,
// so the tests that care about speed ask the first one as well.
class tst_ConfigReplyReader : public QObject
{
    Q_OBJECT
private slots:
    void realDocumentsTakeTheFastPath_data();
    void realDocumentsTakeTheFastPath();
    void readsAsQtDoes_data();
    void readsAsQtDoes();
    void jsonTestSuiteAgrees_data();
    void jsonTestSuiteAgrees();
    void fuzzSeedsAgree();
    void generatedRepliesAgree_data();
    void generatedRepliesAgree();
    void everyCutAgrees();
};

void tst_ConfigReplyReader::realDocumentsTakeTheFastPath_data()
{
    QTest::addColumn<QByteArray>("document");

    const QDateTime now = QDateTime::currentDateTime();
    QTest::newRow("bench, 100 items") << KBenchConfig::serviceReply(100, now, QString());
    QTest::newRow("bench, 1000 items") << KBenchConfig::serviceReply(1000, now, QString());
    QTest::newRow("bench, one shared picture")
        << KBenchConfig::serviceReply(20, now, KBenchConfig::unreachablePictureUrl("welcome"));
    KTipsContent content;
    QString error;
    // A failed check leaves the data slot at once, so content that does not load is reported and
    // does not just drop the rows below.
    QVERIFY2(content.load(&error), qPrintable(error));
    QTest::newRow("embedded service")
        << content.configuration(QStringLiteral("http://127.0.0.1:8080"), now);
    QTest::newRow("sample as written")
        << readWhole(QStringLiteral(KVESK_SOURCE_DIR "/hostapp/content/loading.json"));
    // The same reply is taken with and without indentation, so the whitespace between tokens is
    // covered with otherwise equal content.
    QTest::newRow("Chinese titles, compact") << chineseReply(QJsonDocument::Compact);
    QTest::newRow("Chinese titles, indented") << chineseReply(QJsonDocument::Indented);
    QTest::newRow("fuzz seed valid-crlf")
        << readWhole(QStringLiteral(KVESK_SOURCE_DIR "/fuzz/corpus/configreply/valid-crlf"));
}

void tst_ConfigReplyReader::realDocumentsTakeTheFastPath()
{
    QFETCH(QByteArray, document);
    // readWhole() gives an empty array for a missing file. Without this check that would look like
    // a fault of the reader on the next line.
    QVERIFY2(!document.isEmpty(), "the document exists");
    // Declining would still be correct, as Qt then reads the document, so the agreement check
    // below would not notice that the fast path had been lost.
    QVERIFY2(answers(document), "the fast reader answers");
    const QString difference = KFuzzChecks::configReplyAgreement(document);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Small documents on both sides of the line: what the fast reader must answer (and answer as Qt
// does), and what it must leave to Qt.
void tst_ConfigReplyReader::readsAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("document");
    // The expected result of answers(). A false does not mean that Qt rejects the document, only
    // that the decision is left to Qt.
    QTest::addColumn<bool>("fast");

    // The item already has a type and an app, so a row adds only the members it is about, without
    // a leading comma. The row "read member repeated" relies on this when it adds a second type.
    const auto item = [](const QByteArray& members) -> QByteArray {
        return "{\"code\":200,\"data\":{\"ver_hash\":\"h\",\"items\":[{\"type\":1,\"app\":[\"pdf\"]"
               ","
               + members + "}]}}";
    };
    // The raw literal passes the backslashes on, so the reader itself has to resolve these
    // escapes. In the next row the compiler resolves the \x forms, and the reader sees the bytes.
    QTest::newRow("escapes") << item(R"("title":"a\"b\\c\/d\b\f\n\r\t\u00e9\u8868\u0000")") << true;
    QTest::newRow("raw UTF-8, four-byte")
        << item("\"title\":\"\xF0\x9F\x93\x84 \xE8\xA1\xA8\"") << true;
    QTest::newRow("empty strings are not null")
        << item(R"("title":"","url":"","pic_id":"")") << true;
    QTest::newRow("wrong types read empty")
        << item(R"("id":"7","title":5,"url":[],"start_time":{},"pic_url":null,"pic_id":true)")
        << true;
    QTest::newRow("app elements of other types")
        << QByteArray(R"({"code":200,"data":{"items":[{"type":1,"app":["pdf",1,null,"",["x"]]}]}})")
        << true;
    QTest::newRow("integers at int's bounds")
        << item(R"("id":-2147483648,"list_order":2147483647)") << true;
    // The second number has 18 digits and is still answered; the row with nineteen digits below is
    // declined whatever its value.
    QTest::newRow("integers beyond int read 0")
        << item(R"("id":2147483648,"list_order":-999999999999999999)") << true;
    // A fraction is fine in a member that is only skipped. Where an integer is read, as in the row
    // with "code":200.0, it is left to Qt.
    QTest::newRow("fraction where it is skipped")
        << item(R"("extra":[1.25,-0.5,0.000001])") << true;
    QTest::newRow("unread member repeated") << item(R"("extra":1,"extra":"2")") << true;
    QTest::newRow("item not an object")
        << QByteArray(R"({"code":200,"data":{"items":[7,"x",null,[],{"type":2,"app":["a"]}]}})")
        << true;
    QTest::newRow("data not an object") << QByteArray(R"({"code":200,"data":[1]})") << true;
    QTest::newRow("code 500") << QByteArray(R"({"code":500})") << true;
    // With the root object this makes 31 levels. The row "nesting beyond the bound" makes 41, so
    // the bound may move between the two without failing a row.
    QTest::newRow("nesting within the bound")
        << QByteArray("{\"code\":200,\"x\":" + QByteArray(30, '[') + QByteArray(30, ']') + "}")
        << true;

    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"code\":200}") << false;
    QTest::newRow("trailing garbage") << QByteArray("{\"code\":200} x") << false;
    QTest::newRow("two objects") << QByteArray("{\"code\":200}{}") << false;
    QTest::newRow("top-level array") << QByteArray("[{\"code\":200}]") << false;
    // 2e2 is 200, so Qt can take this reply over; a reader that stopped at the 2 would refuse it.
    // The next row shows that an exponent is declined even in a member nobody reads.
    QTest::newRow("exponent") << QByteArray(R"({"code":2e2})") << false;
    QTest::newRow("exponent where skipped") << QByteArray(R"({"code":200,"time":1e9})") << false;
    QTest::newRow("nineteen digits") << QByteArray(R"({"code":1000000000000000000})") << false;
    QTest::newRow("fraction read as integer") << QByteArray(R"({"code":200.0})") << false;
    QTest::newRow("fraction without digits") << QByteArray(R"({"code":200,"time":1.})") << false;
    QTest::newRow("fraction without integer") << QByteArray(R"({"code":200,"time":.5})") << false;
    // Qt takes control bytes, but whether it always keeps them is not ours to guess. In the
    // middle of a long run of plain bytes too, where they are passed over eight at a time.
    QTest::newRow("control byte") << item("\"title\":\"a\x01z\"") << false;
    // The newline is the twelfth byte of the title, with eleven plain bytes on either side, so a
    // look at the first or the last eight bytes alone would miss it.
    QTest::newRow("control byte in a run")
        << item("\"title\":\"abcdefghijk\nmnopqrstuvw\"") << false;
    QTest::newRow("overlong UTF-8") << item("\"title\":\"\xC0\xAF\"") << false;
    QTest::newRow("encoded surrogate") << item("\"title\":\"\xED\xA0\x80\"") << false;
    QTest::newRow("noncharacter") << item("\"title\":\"\xEF\xBF\xBF\"") << false;
    QTest::newRow("invalid UTF-8") << item("\"title\":\"\xE8\xA1\"") << false;
    // The raw four-byte form of such a character is answered, as a row above shows; only the
    // escaped pair is left to Qt.
    QTest::newRow("escaped surrogate pair") << item(R"("title":"\uD83D\uDE00")") << false;
    QTest::newRow("escaped noncharacter") << item(R"("title":"\uFDD0")") << false;
    QTest::newRow("read member repeated") << item(R"("type":2)") << false;
    // The two codes lead to opposite outcomes, so it matters which of them counts, and that choice
    // is left to Qt.
    QTest::newRow("code repeated") << QByteArray(R"({"code":500,"code":200})") << false;
    QTest::newRow("escaped member name") << item(R"("ti\u0074le":"x")") << false;
    QTest::newRow("nesting beyond the bound")
        << QByteArray("{\"code\":200,\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}")
        << false;
}

void tst_ConfigReplyReader::readsAsQtDoes()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, fast);
    // The decision is checked on its own, so a document that moves from one side of the line to
    // the other fails even when the results still agree.
    QCOMPARE(answers(document), fast);
    const QString difference = KFuzzChecks::configReplyAgreement(document);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_ConfigReplyReader::jsonTestSuiteAgrees_data()
{
    QTest::addColumn<QString>("file");

    const QDir corpus(QStringLiteral(KVESK_JSON_TEST_SUITE_DIR "/test_parsing"));
    if (!corpus.exists())
        QSKIP("the JSON parsing test suite corpus is not installed here");
    // Every file in the directory becomes a row, so a larger corpus is covered without a change
    // here.
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << corpus.filePath(file);
}

void tst_ConfigReplyReader::jsonTestSuiteAgrees()
{
    QFETCH(QString, file);
    const QByteArray contents = readWhole(file);
    // The suite's documents whole, and as values where the parse reads and skips them.
    QList<QByteArray> documents = placedInReplies(contents);
    // Most of them are one value in brackets: the value alone too.
    const QByteArray trimmed = contents.trimmed();
    // From [1.5] this takes 1.5, and from [] an empty value. Both conditions hold only for at
    // least two bytes, so the length passed to mid() is never negative.
    if (trimmed.startsWith('[') && trimmed.endsWith(']'))
        documents += placedInReplies(trimmed.mid(1, trimmed.size() - 2));
    for (const QByteArray& document : qAsConst(documents)) {
        const QString difference = KFuzzChecks::configReplyAgreement(document);
        // The document may hold control bytes or broken UTF-8, so it is printed percent-encoded,
        // with the JSON punctuation left readable.
        QVERIFY2(difference.isEmpty(),
                 qPrintable(difference + QLatin1String(" in ")
                            + QString::fromLatin1(document.toPercentEncoding(" {}[]:,\""))));
    }
}

void tst_ConfigReplyReader::fuzzSeedsAgree()
{
    const QDir seeds(QStringLiteral(KVESK_SOURCE_DIR "/fuzz/corpus/configreply"));
    const QStringList files = seeds.entryList(QDir::Files, QDir::Name);
    // A missing directory gives an empty list, and without this check the loop would pass without
    // having compared anything.
    QVERIFY2(!files.isEmpty(), "the fuzz target has seeds");
    for (const QString& file : files) {
        const QString difference
            = KFuzzChecks::configReplyAgreement(readWhole(seeds.filePath(file)));
        QVERIFY2(difference.isEmpty(), qPrintable(file + QLatin1String(": ") + difference));
    }
}

void tst_ConfigReplyReader::generatedRepliesAgree_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("count");

    QTest::newRow("well-formed") << false << 10000;
    QTest::newRow("damaged") << true << 20000;
}

void tst_ConfigReplyReader::generatedRepliesAgree()
{
    QFETCH(bool, damaged);
    QFETCH(int, count);

    // The seeds are fixed, so a failing document comes up again in the next run. They differ, so
    // the damaged replies are not just the well-formed ones once more.
    ReplyGenerator generator(damaged ? 1717 : 17);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray document = damaged ? generator.damaged() : generator.reply();
        const QString difference = KFuzzChecks::configReplyAgreement(document);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference + QLatin1String(" in ")
                             + QString::fromLatin1(document.toPercentEncoding(" {}[]:,\""))));
        // A reader that declined everything would agree with Qt everywhere, so the answers are
        // counted. More than 5000 of the 10000 well-formed replies and more than 1000 of the 20000
        // damaged ones are required.
        answered += answers(document) ? 1 : 0;
    }
    qInfo("the fast reader answered %d of %d", answered, count);
    // Well-formed replies decline only for the forms left to Qt (1.5 or 7.0 read as an integer,
    // a repeated member); of the damaged ones, those whose damage keeps them a document it reads
    // (an odd character in a string, a value of another type) answer.
    QVERIFY2(answered > count / (damaged ? 20 : 2), "the fast reader answers often enough");
}

// A cache file cut by a full disk or a transfer that stops: at every few bytes.
void tst_ConfigReplyReader::everyCutAgrees()
{
    const QByteArray documents[]
        = {chineseReply(QJsonDocument::Indented),
           KBenchConfig::serviceReply(10, QDateTime::currentDateTime(), QString())};
    for (const QByteArray& document : documents) {
        // The cuts start with the empty document. A step of three still falls inside three-byte
        // characters, because the ASCII between them shifts the offsets. The uncut document is
        // among them only when its length is a multiple of three.
        for (int size = 0; size <= document.size(); size += 3) {
            const QByteArray cut = document.left(size);
            const QString difference = KFuzzChecks::configReplyAgreement(cut);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("cut at %1: ").arg(size) + difference));
        }
    }
}

KVESK_TEST_MAIN(tst_ConfigReplyReader)
#include "tst_configreplyreader.moc"
