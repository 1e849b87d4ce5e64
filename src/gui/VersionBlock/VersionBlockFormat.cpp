#include "VersionBlockFormat.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint16_t TypeBinary = 0;
constexpr std::uint16_t TypeText = 1;
constexpr std::size_t NodeHeaderSize = 6; // wLength, wValueLength, wType

std::size_t Align4(std::size_t Offset)
{
    return (Offset + 3) & ~std::size_t(3);
}

void Pad4(QByteArray& Out)
{
    while (Out.size() % 4 != 0)
        Out.append('\0');
}

void AppendWord(QByteArray& Out, std::uint16_t Word)
{
    Out.append(char(Word & 0xFF));
    Out.append(char(Word >> 8));
}

void AppendDword(QByteArray& Out, std::uint32_t Dword)
{
    AppendWord(Out, std::uint16_t(Dword & 0xFFFF));
    AppendWord(Out, std::uint16_t(Dword >> 16));
}

void AppendText(QByteArray& Out, const QString& Text)
{
    for (const QChar C : Text)
        AppendWord(Out, C.unicode());
    AppendWord(Out, 0);
}

// One node: header, key, value and children, with wLength patched once the children are in.
QByteArray Node(const QString& Key, std::uint16_t Type, const QByteArray& Value, std::uint16_t ValueLength,
                const QByteArray& Children = {})
{
    QByteArray Out;
    AppendWord(Out, 0);
    AppendWord(Out, ValueLength);
    AppendWord(Out, Type);
    AppendText(Out, Key);
    Pad4(Out);
    Out.append(Value);
    if (!Children.isEmpty()) {
        Pad4(Out);
        Out.append(Children);
    }
    qToLittleEndian(std::uint16_t(Out.size()), Out.data());
    return Out;
}

QByteArray Padded(QByteArray Node)
{
    Pad4(Node);
    return Node;
}

QByteArray FixedFileInfo(const VersionBlockValues& Values)
{
    const auto Ms = [](const std::array<std::uint16_t, 4>& V) { return std::uint32_t(V[0]) << 16 | V[1]; };
    const auto Ls = [](const std::array<std::uint16_t, 4>& V) { return std::uint32_t(V[2]) << 16 | V[3]; };
    QByteArray Out;
    AppendDword(Out, 0xFEEF04BD); // dwSignature
    AppendDword(Out, 0x00010000); // dwStrucVersion
    AppendDword(Out, Ms(Values.FileVersion));
    AppendDword(Out, Ls(Values.FileVersion));
    AppendDword(Out, Ms(Values.ProductVersion));
    AppendDword(Out, Ls(Values.ProductVersion));
    AppendDword(Out, 0x3F);       // dwFileFlagsMask: every VS_FF_* flag
    AppendDword(Out, 0);          // dwFileFlags
    AppendDword(Out, 0x00040004); // dwFileOS: VOS_NT_WINDOWS32
    AppendDword(Out, 1);          // dwFileType: VFT_APP
    AppendDword(Out, 0);          // dwFileSubtype
    AppendDword(Out, 0);          // dwFileDateMS
    AppendDword(Out, 0);          // dwFileDateLS
    return Out;
}

std::uint16_t ReadWord(const unsigned char* P)
{
    return qFromLittleEndian<std::uint16_t>(P);
}

struct NodeView
{
    std::size_t Begin = 0;
    std::size_t End = 0; // Begin + wLength
    std::size_t ValueBegin = 0;
    std::size_t ValueBytes = 0;
    std::uint16_t ValueLength = 0;
    std::size_t ChildrenBegin = 0;
    QString Key;
};

// Reads the node at Begin if it lies within [Begin, Limit).
bool ReadNode(const unsigned char* Data, std::size_t Begin, std::size_t Limit, NodeView& Out)
{
    if (Begin > Limit || Limit - Begin < NodeHeaderSize)
        return false;
    const std::uint16_t Length = ReadWord(Data + Begin);
    if (Length < NodeHeaderSize || Length > Limit - Begin)
        return false;
    Out.Begin = Begin;
    Out.End = Begin + Length;
    Out.ValueLength = ReadWord(Data + Begin + 2);
    const std::uint16_t Type = ReadWord(Data + Begin + 4);

    Out.Key.clear();
    std::size_t P = Begin + NodeHeaderSize;
    for (;;) {
        if (Out.End - P < 2)
            return false; // unterminated key
        const std::uint16_t C = ReadWord(Data + P);
        P += 2;
        if (C == 0)
            break;
        Out.Key.append(QChar(C));
    }
    Out.ValueBegin = std::min(Align4(P), Out.End);
    Out.ValueBytes = Type == TypeText ? std::size_t(Out.ValueLength) * 2 : Out.ValueLength;
    if (Out.ValueBytes > Out.End - Out.ValueBegin)
        return false;
    Out.ChildrenBegin = std::min(Align4(Out.ValueBegin + Out.ValueBytes), Out.End);
    return true;
}

} // namespace

QByteArray BuildVersionBlock(const VersionBlockValues& Values)
{
    QByteArray Strings;
    for (const auto& [Name, Text] : Values.Strings) {
        QByteArray Value;
        AppendText(Value, Text);
        Strings.append(Padded(Node(Name, TypeText, Value, std::uint16_t(Text.size() + 1))));
    }
    const QString TableName = QString::asprintf("%.4X%.4X", Values.Language, Values.CodePage);
    const QByteArray StringFileInfo =
        Node(u"StringFileInfo"_s, TypeText, {}, 0, Node(TableName, TypeText, {}, 0, Strings));

    QByteArray Translation;
    AppendWord(Translation, Values.Language);
    AppendWord(Translation, Values.CodePage);
    const QByteArray VarFileInfo =
        Node(u"VarFileInfo"_s, TypeText, {}, 0, Node(u"Translation"_s, TypeBinary, Translation, 4));

    const QByteArray Fixed = FixedFileInfo(Values);
    return Node(u"VS_VERSION_INFO"_s, TypeBinary, Fixed, std::uint16_t(Fixed.size()),
                Padded(StringFileInfo) + VarFileInfo);
}

bool QueryVersionBlock(const void* Block, std::size_t BlockSize, const QString& SubBlock, const void** Value,
                       std::uint32_t* Length)
{
    const auto* Data = static_cast<const unsigned char*>(Block);
    NodeView Current;
    if (Data == nullptr || !ReadNode(Data, 0, BlockSize, Current))
        return false;
    const QStringList Keys = SubBlock.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& Key : Keys) {
        bool Found = false;
        NodeView Child;
        for (std::size_t P = Current.ChildrenBegin; P < Current.End; P = Align4(Child.End)) {
            if (!ReadNode(Data, P, Current.End, Child))
                return false;
            if (Child.Key == Key) {
                Found = true;
                break;
            }
        }
        if (!Found)
            return false;
        Current = Child;
    }
    *Value = Data + Current.ValueBegin;
    *Length = Current.ValueLength;
    return true;
}

std::array<std::uint16_t, 4> ParseVersionNumber(const QString& Text)
{
    std::array<std::uint16_t, 4> Parts{};
    const QStringList Fields = Text.split(u'.');
    for (qsizetype I = 0; I < Fields.size() && I < 4; ++I)
        Parts[std::size_t(I)] = Fields[I].toUShort();
    return Parts;
}
