/*
 * Writes and searches the version block, a tree of length-prefixed nodes. buildVersionBlock works
 * from the inside out, because a parent's length covers its finished children: the strings, their
 * table, then the root around both branches. queryVersionBlock goes the other way, reading the
 * root with readNode and descending one key per level. Both sides rely on one layout of header,
 * zero-terminated key, value and children, with value and children starting on multiples of four.
 */
#include "VersionBlockFormat.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint16_t TypeBinary = 0;
constexpr std::uint16_t TypeText = 1;
constexpr std::size_t NodeHeaderSize = 6; // wLength, wValueLength, wType

// Rounds up to a multiple of four: 38 gives 40, and 40 stays 40.
std::size_t align4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t(3);
}

void pad4(QByteArray& out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

void appendWord(QByteArray& out, std::uint16_t word)
{
    out.append(char(word & 0xFF));
    out.append(char(word >> 8));
}

void appendDword(QByteArray& out, std::uint32_t dword)
{
    appendWord(out, std::uint16_t(dword & 0xFFFF));
    appendWord(out, std::uint16_t(dword >> 16));
}

void appendText(QByteArray& out, const QString& text)
{
    for (const QChar c : text)
        appendWord(out, c.unicode());
    appendWord(out, 0);
}

// One node: header, key, value and children, with wLength patched once the children are in.
QByteArray node(const QString& key, std::uint16_t type, const QByteArray& value, std::uint16_t valueLength,
                const QByteArray& children = {})
{
    QByteArray out;
    appendWord(out, 0);
    appendWord(out, valueLength);
    appendWord(out, type);
    appendText(out, key);
    pad4(out);
    out.append(value);
    if (!children.isEmpty()) {
        pad4(out);
        out.append(children);
    }
    // Padding that padded adds behind the node later is not counted in this length, only in the
    // parent's.
    qToLittleEndian(std::uint16_t(out.size()), out.data());
    return out;
}

// node aligns from its own start, readNode from the start of the block. The two agree only while
// each node begins on a multiple of four, so a node that another one follows is padded.
QByteArray padded(QByteArray node)
{
    pad4(node);
    return node;
}

QByteArray fixedFileInfo(const VersionBlockValues& values)
{
    const auto ms = [](const std::array<std::uint16_t, 4>& v) { return std::uint32_t(v[0]) << 16 | v[1]; };
    const auto ls = [](const std::array<std::uint16_t, 4>& v) { return std::uint32_t(v[2]) << 16 | v[3]; };
    QByteArray out;
    appendDword(out, 0xFEEF04BD); // dwSignature
    appendDword(out, 0x00010000); // dwStrucVersion
    appendDword(out, ms(values.fileVersion));
    appendDword(out, ls(values.fileVersion));
    appendDword(out, ms(values.productVersion));
    appendDword(out, ls(values.productVersion));
    appendDword(out, 0x3F);       // dwFileFlagsMask: every VS_FF_* flag
    appendDword(out, 0);          // dwFileFlags
    appendDword(out, 0x00040004); // dwFileOS: VOS_NT_WINDOWS32
    appendDword(out, 1);          // dwFileType: VFT_APP
    appendDword(out, 0);          // dwFileSubtype
    appendDword(out, 0);          // dwFileDateMS
    appendDword(out, 0);          // dwFileDateLS
    return out;
}

std::uint16_t readWord(const unsigned char* p)
{
    return qFromLittleEndian<std::uint16_t>(p);
}

struct NodeView
{
    std::size_t begin = 0;
    std::size_t end = 0; // Begin + wLength
    std::size_t valueBegin = 0;
    std::size_t valueBytes = 0;
    std::uint16_t valueLength = 0;
    std::size_t childrenBegin = 0;
    QString key;
};

// Reads the node at Begin if it lies within [Begin, Limit).
bool readNode(const unsigned char* data, std::size_t begin, std::size_t limit, NodeView& out)
{
    if (begin > limit || limit - begin < NodeHeaderSize)
        return false;
    const std::uint16_t length = readWord(data + begin);
    if (length < NodeHeaderSize || length > limit - begin)
        return false;
    out.begin = begin;
    out.end = begin + length;
    out.valueLength = readWord(data + begin + 2);
    const std::uint16_t type = readWord(data + begin + 4);

    out.key.clear();
    std::size_t p = begin + NodeHeaderSize;
    for (;;) {
        // The length is at least the header's, so p never passes the end and this subtraction
        // cannot wrap.
        if (out.end - p < 2)
            return false; // unterminated key
        const std::uint16_t c = readWord(data + p);
        p += 2;
        if (c == 0)
            break;
        out.key.append(QChar(c));
    }
    // A node without a value may end before the padding behind its key, so the start is held at
    // the node's end and the subtraction below cannot wrap.
    out.valueBegin = std::min(align4(p), out.end);
    // Text lengths count characters: "1.4" is stored as 4 with its terminating zero, which is 8
    // bytes.
    out.valueBytes = type == TypeText ? std::size_t(out.valueLength) * 2 : out.valueLength;
    if (out.valueBytes > out.end - out.valueBegin)
        return false;
    out.childrenBegin = std::min(align4(out.valueBegin + out.valueBytes), out.end);
    return true;
}

} // namespace

QByteArray buildVersionBlock(const VersionBlockValues& values)
{
    QByteArray strings;
    for (const auto& [Name, Text] : values.strings) {
        QByteArray value;
        appendText(value, Text);
        strings.append(padded(node(Name, TypeText, value, std::uint16_t(Text.size() + 1))));
    }
    // Four hexadecimal digits each: the defaults 0x0409 and 0x04E4 give "040904E4".
    const QString tableName = QString::asprintf("%.4X%.4X", values.language, values.codePage);
    const QByteArray stringFileInfo =
        node(u"StringFileInfo"_s, TypeText, {}, 0, node(tableName, TypeText, {}, 0, strings));

    QByteArray translation;
    appendWord(translation, values.language);
    appendWord(translation, values.codePage);
    const QByteArray varFileInfo =
        node(u"VarFileInfo"_s, TypeText, {}, 0, node(u"Translation"_s, TypeBinary, translation, 4));

    // The root's header and key end at 38, so these 52 bytes start at 40 and the children at 92.
    const QByteArray fixed = fixedFileInfo(values);
    return node(u"VS_VERSION_INFO"_s, TypeBinary, fixed, std::uint16_t(fixed.size()),
                padded(stringFileInfo) + varFileInfo);
}

bool queryVersionBlock(const void* block, std::size_t blockSize, const QString& subBlock, const void** value,
                       std::uint32_t* length)
{
    const auto* data = static_cast<const unsigned char*>(block);
    NodeView current;
    if (data == nullptr || !readNode(data, 0, blockSize, current))
        return false;
    // A path of "\" alone leaves no keys, so the loop is passed over and the root's own value, the
    // fixed part, is the answer.
    const QStringList keys = subBlock.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& key : keys) {
        bool found = false;
        NodeView child;
        // readNode accepts no node shorter than its header, so each step moves forward and the
        // loop ends.
        for (std::size_t p = current.childrenBegin; p < current.end; p = align4(child.end)) {
            if (!readNode(data, p, current.end, child))
                return false;
            if (child.key == key) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        current = child;
    }
    *value = data + current.valueBegin;
    *length = current.valueLength;
    return true;
}

std::array<std::uint16_t, 4> parseVersionNumber(const QString& text)
{
    std::array<std::uint16_t, 4> parts{};
    const QStringList fields = text.split(u'.');
    // toUShort gives 0 for a field that is no number or is above 65535, and fields past the fourth
    // are dropped: "1.x.70000.2.9" gives {1, 0, 0, 2}.
    for (qsizetype i = 0; i < fields.size() && i < 4; ++i)
        parts[std::size_t(i)] = fields[i].toUShort();
    return parts;
}
