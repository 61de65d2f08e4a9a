#pragma once
// The settings file's text: the registry export format ("Windows Registry
// Editor Version 5.00"), parsed into a document that writes itself back.
//
// Called by TRegistry (registry.h) and the tests; pure data, any thread, no
// I/O. Parse() never raises: a text it cannot read gives a RegParseError with
// the 1-based line. Lines the program does not change (comments, blank lines,
// sections and values of any type) are written back exactly as they were
// read; only values set through SetValue() are written afresh. The file is
// UTF-8 without a byte-order mark ("\n" line ends); a UTF-8 or UTF-16LE
// byte-order mark and "\r\n" line ends are accepted on reading.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace regfile {

// Registry value types (the numbers of hex(N)).
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

inline const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

struct RegValue {
    QString name;  // as spelled in the file; "" is the key's default value ("@")
    uint32_t type = REG_NONE;
    QByteArray data;  // as the registry stores it: REG_SZ is UTF-16LE
};

struct RegParseError {
    int line = 0;  // 1-based
    QString reason;
};

class RegDocument {
public:
    // An empty document: the header line and nothing else.
    RegDocument() = default;

    // Parses a whole file. An empty file is an empty document.
    static std::optional<RegDocument> Parse(const QByteArray& text, RegParseError* error);
    QByteArray Serialize() const;

    // Key paths are full ("HKEY_CURRENT_USER\\Software\\..."); paths and
    // names compare without regard to case.
    //
    // True when the key has a section of its own or below it.
    bool KeyExists(const QString& keyPath) const;
    // The value as the registry would give it: the last one of that name in
    // the key's sections.
    std::optional<RegValue> Value(const QString& keyPath, const QString& name) const;
    // Sets a value, making the key's section when it is missing. A value
    // that exists keeps its place and the case of its name.
    void SetValue(const QString& keyPath, const RegValue& value);

    // Every value of a key, in file order (for tests).
    std::vector<RegValue> Values(const QString& keyPath) const;

    // UTF-16LE text helpers for REG_SZ / REG_EXPAND_SZ data.
    static QByteArray Utf16Data(const QString& text);
    // The text up to the first zero character (an odd last byte is dropped).
    static QString TextOfData(const QByteArray& data);

private:
    struct Item {
        enum Kind { kTrivia, kSection, kValue } kind = kTrivia;
        QStringList raw;  // the lines as read, without line ends
        QString path;     // Section: the key path
        RegValue value;   // Value
        bool dirty = false;
    };
    static QStringList format(const RegValue& value);

    QString header_ = kHeader;
    std::vector<Item> items_;
};

// The line(s) a value is written as (exposed for the fuzz target and tests).
QStringList FormatValue(const RegValue& value);

}  // namespace regfile
