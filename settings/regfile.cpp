/*
 * Turns registry export text into an ordered list of items and back, rewriting just the values
 * that were set. Parse decodes the bytes into lines, checks the header and makes one item per
 * blank line, comment, key or value, a value taking its continuation lines with it. A value
 * belongs to the nearest section item above it, so lookups walk the list in order and note whether
 * the current section matches. SetValue marks what it touches as dirty; Serialize formats those
 * items afresh and copies the raw lines of the others.
 */
#include "regfile.h"

#include <QStringDecoder>
#include <QtEndian>

namespace regfile {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Strips spaces and tabs alone, where QString::trimmed() would also take other white space, such
// as a no-break space, that may belong to the text.
QString trimmed(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b])) {
        ++b;
    }
    while (e > b && isBlank(s[e - 1])) {
        --e;
    }
    return s.mid(b, e - b);
}

bool samePath(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True when key is path or lies below it.
bool isAtOrBelow(const QString& key, const QString& path) {
    if (samePath(key, path)) {
        return true;
    }
    // The backslash test keeps out siblings that merely begin alike: for the path A\B the key
    // A\B\C matches, while A\BC has a C where the separator must be. The size test comes first so
    // that the index stays inside key.
    return key.size() > path.size() && key[path.size()] == u'\\' &&
           samePath(key.left(path.size()), path);
}

// Escapes the same two characters that Parser::quoted() unescapes, so C:\a is written as "C:\\a"
// and reads back as C:\a.
QString quote(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (const QChar c : s) {
        if (c == u'\\' || c == u'"') {
            out += u'\\';
        }
        out += c;
    }
    out += u'"';
    return out;
}

// A REG_SZ whose data read back from "text" would be the same bytes.
bool plainText(const QByteArray& data, QString* text) {
    if (data.size() % 2 != 0) {
        return false;
    }
    const QString s = RegDocument::TextOfData(data);
    // TextOfData stops at the first zero, so a stored terminator makes the sizes differ and the
    // value is written as hex instead. The bytes 41 00 pass as "A"; 41 00 00 00 give one character
    // for four bytes and fail. Unpaired surrogates are refused because UTF-8 cannot carry them.
    if (s.size() * 2 != data.size() || !QStringView(s).isValidUtf16()) {
        return false;
    }
    // A line feed inside the quotes would split the value over two lines on the next read, so data
    // with control characters other than tab goes out as hex.
    for (const QChar c : s) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f) {
            return false;
        }
    }
    *text = s;
    return true;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// A run of 1 to maxDigits hex digits making up all of s.
std::optional<uint32_t> parseHex(QStringView s, int maxDigits) {
    // The length limit also keeps v from overflowing: callers allow at most 8 digits, and ffffffff
    // just fills 32 bits.
    if (s.isEmpty() || s.size() > maxDigits) {
        return std::nullopt;
    }
    uint32_t v = 0;
    for (const QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        v = v * 16 + uint32_t(d);
    }
    return v;
}

// Reads values out of the decoded lines, which it holds by reference, so the list must outlive the
// parser. A failure leaves its reason in error and returns nullopt; the line number is added by
// Parse, which knows where the value began.
class Parser {
public:
    explicit Parser(const QStringList& lines) : lines_(lines) {}

    RegParseError error;

    // Reads a quoted string starting at pos (which holds the opening quote);
    // pos ends after the closing quote.
    std::optional<QString> quoted(const QString& line, qsizetype& pos) {
        QString out;
        ++pos;
        while (pos < line.size()) {
            const QChar c = line[pos++];
            if (c == u'"') {
                return out;
            }
            if (c == u'\\') {
                // Both characters of an escape are taken in one step, so an escaped quote does not
                // reach the test for the closing one.
                if (pos < line.size() && (line[pos] == u'\\' || line[pos] == u'"')) {
                    out += line[pos++];
                    continue;
                }
                return fail(QStringLiteral("a \\ must be followed by \\ or \" inside quotes"));
            }
            out += c;
        }
        return fail(QStringLiteral("a quote is not closed"));
    }

    // Returning nullopt_t lets one return statement record the reason and fail, both in quoted()
    // and in value(), whose optionals hold different types.
    std::nullopt_t fail(const QString& reason) {
        error.reason = reason;
        return std::nullopt;
    }

    // Parses the value line at index i (and its continuation lines); i ends
    // at the last line used.
    std::optional<RegValue> value(qsizetype& i, QStringList& raw) {
        const QString line = trimmed(lines_[i]);
        raw << lines_[i];
        RegValue v;
        qsizetype pos = 0;
        // Parse calls this just for lines starting with a quote or @, so the trimmed line has a
        // first character.
        if (line[0] == u'@') {
            pos = 1;
        } else {
            const auto name = quoted(line, pos);
            if (!name) {
                return std::nullopt;
            }
            // RegValue uses the empty name for the default value, so "" accepted here would be
            // taken for @.
            if (name->isEmpty()) {
                return fail(QStringLiteral("a value name is empty (the default value is @)"));
            }
            v.name = *name;
        }
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        if (pos >= line.size() || line[pos] != u'=') {
            return fail(QStringLiteral("a value name must be followed by ="));
        }
        ++pos;
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        const QString rest = line.mid(pos);
        if (rest.startsWith(u'"')) {
            qsizetype p = 0;
            const auto text = quoted(rest, p);
            if (!text) {
                return std::nullopt;
            }
            if (!trimmed(rest.mid(p)).isEmpty()) {
                return fail(QStringLiteral("text follows the closing quote"));
            }
            v.type = REG_SZ;
            // No terminating zero is stored, which is what lets plainText accept the data and
            // write it as quoted text again.
            v.data = RegDocument::Utf16Data(*text);
            return v;
        }
        if (rest.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
            const auto n = parseHex(trimmed(rest.mid(6)), 8);
            if (!n) {
                return fail(QStringLiteral("dword: must be followed by 1 to 8 hex digits"));
            }
            v.type = REG_DWORD;
            v.data.resize(4);
            // The digits are a number, stored low byte first: dword:1a becomes the bytes 1a 00 00
            // 00.
            qToLittleEndian<uint32_t>(*n, v.data.data());
            return v;
        }
        qsizetype colon = -1;
        if (rest.startsWith(QStringLiteral("hex:"), Qt::CaseInsensitive)) {
            v.type = REG_BINARY;
            colon = 3;
        } else if (rest.startsWith(QStringLiteral("hex("), Qt::CaseInsensitive)) {
            // In hex(2): the closing bracket is at 5, so the type is the one character at 4 and
            // the colon must be at 6. Empty brackets fail in parseHex.
            const qsizetype close = rest.indexOf(u')');
            const auto type =
                close < 0 ? std::nullopt : parseHex(QStringView(rest).mid(4, close - 4), 8);
            if (!type || close + 1 >= rest.size() || rest[close + 1] != u':') {
                return fail(QStringLiteral("hex( must be followed by a type number and \"):\""));
            }
            v.type = *type;
            colon = close + 1;
        } else if (rest == u'-') {
            return fail(
                QStringLiteral("deleting a value (=-) is not allowed in the settings file"));
        } else {
            return fail(QStringLiteral("a value must be \"text\", dword: or hex:"));
        }
        QString list = trimmed(rest.mid(colon + 1));
        // Each round drops the backslash and joins the next line, so "01,\" followed by "02" gives
        // "01,02". Moving i on makes Parse resume after the last line used, and raw keeps every
        // line as read for writing back.
        while (list.endsWith(u'\\')) {
            list.chop(1);
            if (i + 1 >= lines_.size()) {
                return fail(QStringLiteral("the last line ends in a continuation \\"));
            }
            ++i;
            raw << lines_[i];
            list += trimmed(lines_[i]);
            list = trimmed(list);
        }
        // No bytes at all is a valid value. Without this return, split() would give one empty
        // piece and parseHex would refuse it, as it does after a trailing comma.
        if (list.isEmpty()) {
            return v;
        }
        const QStringList bytes = list.split(u',');
        v.data.reserve(bytes.size());
        for (const QString& b : bytes) {
            const auto n = parseHex(trimmed(b), 2);
            if (!n) {
                return fail(
                    QStringLiteral("hex data must be bytes of two hex digits separated by commas"));
            }
            v.data.append(char(*n));
        }
        return v;
    }

private:
    const QStringList& lines_;
};

// Splits the file into lines, decoding it; nullopt with the failing line.
std::optional<QStringList> decodeLines(const QByteArray& text, RegParseError* error) {
    QStringList lines;
    if (text.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        const QString all = decoder(QByteArrayView(text).sliced(2));
        if (decoder.hasError() || text.size() % 2 != 0) {
            *error = {1, QStringLiteral("the file is not valid UTF-16 text")};
            return std::nullopt;
        }
        lines = all.split(u'\n');
    } else {
        QByteArrayView body(text);
        if (body.startsWith("\xEF\xBB\xBF")) {
            body = body.sliced(3);
        }
        qsizetype start = 0;
        // The <= makes whatever follows the last line feed a line too, even when empty, as split()
        // does for UTF-16. Both branches then rely on the removal below, which drops one empty
        // line and keeps earlier blank ones.
        while (start <= body.size()) {
            qsizetype end = body.indexOf('\n', start);
            if (end < 0) {
                end = body.size();
            }
            // Decoding line by line gives an error its line number. Cutting at the byte \n cannot
            // divide a character, since UTF-8 uses that byte for nothing else, and a stateless
            // decoder reports a sequence left incomplete at the line's end.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            lines << decoder(body.sliced(start, end - start));
            if (decoder.hasError()) {
                *error = {int(lines.size()), QStringLiteral("the line is not valid UTF-8 text")};
                return std::nullopt;
            }
            start = end + 1;
        }
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();  // the final line end
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith(u'\r')) {
            lines[i].chop(1);
        }
        if (!QStringView(lines[i]).isValidUtf16()) {
            *error = {int(i + 1), QStringLiteral("the line is not valid text")};
            return std::nullopt;
        }
        // The \r of a line end is already gone here, so one that is found stands inside the line.
        if (lines[i].contains(QChar(0)) || lines[i].contains(u'\r')) {
            *error = {int(i + 1), QStringLiteral("the line holds a control character")};
            return std::nullopt;
        }
    }
    return lines;
}

}  // namespace

// Writes each code unit low byte first whatever the machine's own order, with no byte-order mark
// and no terminator: "A" becomes 41 00.
QByteArray RegDocument::Utf16Data(const QString& text) {
    QByteArray data(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        qToLittleEndian<char16_t>(text[i].unicode(), data.data() + 2 * i);
    }
    return data;
}

QString RegDocument::TextOfData(const QByteArray& data) {
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = qFromLittleEndian<char16_t>(data.constData() + i);
        if (c == 0) {
            break;
        }
        text += QChar(c);
    }
    return text;
}

std::optional<RegDocument> RegDocument::Parse(const QByteArray& text, RegParseError* error) {
    // Takes the report when the caller passes no error, so the code below can write to err without
    // testing for null.
    RegParseError scratch;
    RegParseError& err = error ? *error : scratch;
    RegDocument doc;
    if (text.isEmpty()) {
        return doc;
    }
    const auto decoded = decodeLines(text, &err);
    if (!decoded) {
        return std::nullopt;
    }
    const QStringList& lines = *decoded;
    if (lines.isEmpty() || trimmed(lines[0]) != kHeader) {
        err = {1, QStringLiteral("the first line is not \"%1\"").arg(kHeader)};
        return std::nullopt;
    }
    // Kept as read, with any blanks around it, so that it is written back unchanged.
    doc.header_ = lines[0];
    Parser parser(lines);
    bool inSection = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString t = trimmed(lines[i]);
        Item item;
        if (t.isEmpty() || t.startsWith(u';')) {
            item.raw << lines[i];
        } else if (t.startsWith(u'[')) {
            const QString path = t.mid(1, t.size() - 2);
            if (!t.endsWith(u']') || t.size() < 3) {
                err = {int(i + 1), QStringLiteral("a key line must be [path]")};
                return std::nullopt;
            }
            if (path.startsWith(u'-')) {
                err = {
                    int(i + 1),
                    QStringLiteral("deleting a key ([-path]) is not allowed in the settings file")};
                return std::nullopt;
            }
            // split() keeps empty parts, so a leading, trailing or doubled backslash shows up here
            // as an empty string.
            if (path.split(u'\\').contains(QString())) {
                err = {int(i + 1), QStringLiteral("a key path has an empty part")};
                return std::nullopt;
            }
            item.kind = Item::kSection;
            item.raw << lines[i];
            item.path = path;
            inSection = true;
        } else if (t.startsWith(u'"') || t.startsWith(u'@')) {
            // Noted before value() moves i over continuation lines, so that an error names the
            // line where the value starts.
            const int first = int(i + 1);
            if (!inSection) {
                err = {first, QStringLiteral("a value comes before the first [key] line")};
                return std::nullopt;
            }
            const auto v = parser.value(i, item.raw);
            if (!v) {
                err = {first, parser.error.reason};
                return std::nullopt;
            }
            item.kind = Item::kValue;
            item.value = *v;
        } else {
            err = {int(i + 1),
                   QStringLiteral("the line is not a [key], a value, a comment or blank")};
            return std::nullopt;
        }
        doc.items_.push_back(std::move(item));
    }
    return doc;
}

QByteArray RegDocument::Serialize() const {
    QString out = header_;
    out += u'\n';
    for (const Item& item : items_) {
        // SetValue changes the parsed value and not raw, so the raw lines of a dirty item are out
        // of date and must not be written.
        const QStringList lines = item.dirty ? format(item.value) : item.raw;
        for (const QString& line : lines) {
            out += line;
            out += u'\n';
        }
    }
    return out.toUtf8();
}

// Quoted text and dword: are used just where they read back as the same bytes. A REG_SZ that is
// not plain text becomes hex(1):, and a REG_DWORD that is not four bytes long becomes hex(4):, so
// odd data keeps both its type and its content.
QStringList FormatValue(const RegValue& value) {
    const QString name = value.name.isEmpty() ? QStringLiteral("@") : quote(value.name);
    QString text;
    if (value.type == REG_SZ && plainText(value.data, &text)) {
        return {name + u'=' + quote(text)};
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const uint32_t n = qFromLittleEndian<uint32_t>(value.data.constData());
        // arg() fills the literal before the name is joined to it, so a name that contains %1
        // stays as it is. The number 26 gives dword:0000001a.
        return {name + QStringLiteral("=dword:%1").arg(n, 8, 16, QChar(u'0'))};
    }
    QStringList lines;
    QString line = name + u'=' +
                   (value.type == REG_BINARY ? QStringLiteral("hex:")
                                             : QStringLiteral("hex(%1):").arg(value.type, 0, 16));
    for (qsizetype i = 0; i < value.data.size(); ++i) {
        QString token = QStringLiteral("%1").arg(uint8_t(value.data[i]), 2, 16, QChar(u'0'));
        if (i + 1 < value.data.size()) {
            token += u',';
        }
        // The limit leaves room for the backslash. A continuation line holds two spaces and up to
        // 25 tokens of three characters, 77 in all, and the backslash makes 78. A long name may
        // pass the limit by itself; the first line then ends right after the colon, which the
        // parser accepts.
        if (line.size() + token.size() > 77) {
            lines << line + u'\\';
            line = QStringLiteral("  ");
        }
        line += token;
    }
    lines << line;
    return lines;
}

QStringList RegDocument::format(const RegValue& value) {
    return FormatValue(value);
}

bool RegDocument::KeyExists(const QString& keyPath) const {
    for (const Item& item : items_) {
        if (item.kind == Item::kSection && isAtOrBelow(item.path, keyPath)) {
            return true;
        }
    }
    return false;
}

std::optional<RegValue> RegDocument::Value(const QString& keyPath, const QString& name) const {
    std::optional<RegValue> found;
    bool in = false;
    for (const Item& item : items_) {
        if (item.kind == Item::kSection) {
            in = samePath(item.path, keyPath);
        } else if (in && item.kind == Item::kValue &&
                   item.value.name.compare(name, Qt::CaseInsensitive) == 0) {
            // The search goes on after a match, because the key may have another section further
            // down whose copy replaces this one.
            found = item.value;
        }
    }
    return found;
}

// A name that occurs twice is returned twice here, whereas Value gives the last copy alone.
std::vector<RegValue> RegDocument::Values(const QString& keyPath) const {
    std::vector<RegValue> values;
    bool in = false;
    for (const Item& item : items_) {
        if (item.kind == Item::kSection) {
            in = samePath(item.path, keyPath);
        } else if (in && item.kind == Item::kValue) {
            values.push_back(item.value);
        }
    }
    return values;
}

// One pass updates the existing copies and also finds the place for a new value: after the last
// value of the key's last section, or after the section line if that has none. With the items [A],
// x, blank, [B] and the key A, insertAfter ends at 1 and the new value goes in at 2, above the
// blank line.
void RegDocument::SetValue(const QString& keyPath, const RegValue& value) {
    bool in = false;
    bool found = false;
    std::optional<size_t> insertAfter;
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        if (item.kind == Item::kSection) {
            in = samePath(item.path, keyPath);
            if (in) {
                insertAfter = i;
            }
        } else if (in && item.kind == Item::kValue) {
            insertAfter = i;
            if (item.value.name.compare(value.name, Qt::CaseInsensitive) == 0) {
                // Every copy of the name gets the new data, so that no
                // earlier copy comes back when the file is read again.
                item.value.type = value.type;
                item.value.data = value.data;
                item.dirty = true;
                found = true;
            }
        }
    }
    if (found) {
        return;
    }
    Item v;
    v.kind = Item::kValue;
    v.value = value;
    v.dirty = true;
    if (insertAfter) {
        items_.insert(items_.begin() + std::ptrdiff_t(*insertAfter + 1), std::move(v));
        return;
    }
    const auto blank = [] {
        Item t;
        t.raw << QString();
        return t;
    };
    // A new section is set off by a blank line, also from the header of an empty document, unless
    // the last item is blank already. Comments are trivia too, hence the look at the text.
    if (items_.empty() || items_.back().kind != Item::kTrivia ||
        !trimmed(items_.back().raw.value(0)).isEmpty()) {
        items_.push_back(blank());
    }
    Item s;
    s.kind = Item::kSection;
    s.path = keyPath;
    // The section item is not dirty, so its raw line is what reaches the file; path serves the
    // lookups. The value after it has no raw line and is formatted from its data.
    s.raw << u'[' + keyPath + u']';
    items_.push_back(std::move(s));
    items_.push_back(std::move(v));
    // The next new key finds this blank line at the end and adds no second one before its section.
    items_.push_back(blank());
}

}  // namespace regfile
