// The kept-in-step copy's decisions in memory: facts as a scan would find them, the items that
// decideMirror makes of them. The end-to-end tests (TestMirror) show that the scan finds them.

#include "library/Mirror/MarkForms.h"
#include "library/Mirror/MirrorDecision.h"

#include <QTest>

#include <functional>

namespace {

// These values sit both in the facts and in the marks that ours() makes, so the two sides agree
// until a row changes one of them.
const QString CopyId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString Settings = QStringLiteral("-V 5");
const QString Form = QStringLiteral(";id3v2.4");

// A source below /L/Music, wanting its MP3 at mp3 below /D (the plain name unless given).
SourceFact source(const QString& relative, const QString& audioMd5, const QString& mp3 = {})
{
    // With "A/1.flac" and no mp3 given: relative is Music/A/1.flac, path /L/Music/A/1.flac and mp3
    // /D/Music/A/1.mp3.
    SourceFact fact;
    fact.relative = QStringLiteral("Music/") + relative;
    fact.path = QStringLiteral("/L/") + fact.relative;
    fact.mp3 = mp3.isEmpty() ? QStringLiteral("/D/Music/") +
                                   QString(relative).replace(QStringLiteral(".flac"), QStringLiteral(".mp3"))
                             : QStringLiteral("/D/Music/") + mp3;
    // Both MD5 fields start out equal. A row that clears storedMd5 alone describes a file without
    // a stored checksum whose audio is still known through audioMd5.
    fact.facts.storedMd5 = audioMd5;
    fact.facts.tagDigest = QStringLiteral("tags");
    fact.facts.stat = QStringLiteral("stat");
    fact.audioMd5 = audioMd5;
    return fact;
}

// One of the copy's MP3s at /D/Music/<name>, made from the source relative with audioMd5.
Mp3Fact ours(const QString& name, const QString& relative, const QString& audioMd5)
{
    Mp3Fact fact;
    fact.ours = true;
    fact.mark.copy = CopyId;
    fact.mark.path = QStringLiteral("Music/") + name;
    fact.mark.source = QStringLiteral("Music/") + relative;
    fact.mark.audioMd5 = audioMd5;
    // The mark's digest is the source's tag digest with the tag form appended, here
    // "tags;id3v2.4". A change in either part makes it differ, which is what the two re-tag rows
    // for tags and for ID3v1 rely on.
    fact.mark.tagDigest = QStringLiteral("tags") + Form;
    fact.mark.settings = Settings;
    fact.mark.sourceStat = QStringLiteral("stat");
    // Mp3Fact::source stays at its default here. Rows whose source has disappeared have to set it
    // themselves, since taking the source out of the list does not touch this fact.
    fact.sourcePath = QStringLiteral("/L/Music/") + relative;
    fact.identity = QStringLiteral("1:2:3:4");
    return fact;
}

// The library 1.flac with its MP3, as a run leaves them.
MirrorFacts library()
{
    MirrorFacts facts;
    facts.copyId = CopyId;
    facts.destination = QStringLiteral("/D");
    facts.settingsKey = Settings;
    facts.tagForm = Form;
    facts.sources = {source(QStringLiteral("A/1.flac"), QStringLiteral("m1"))};
    // The key has to equal the mp3 path that source() builds for A/1.flac, or the source and its
    // MP3 would not meet under one name. The retired MP3s stay unset, which
    // asksForRetiredMp3sOnlyToEncode depends on.
    facts.mp3s.insert(QStringLiteral("/D/Music/A/1.mp3"),
                      ours(QStringLiteral("A/1.mp3"), QStringLiteral("A/1.flac"), QStringLiteral("m1")));
    return facts;
}

// "Action target", "Move target <- from", with " (replace)" where it replaces its own.
QStringList itemsOf(const MirrorDecision& decision)
{
    // An action that is not in this table yields an empty name, so its line starts with a space
    // and matches no expected item.
    static const QHash<MirrorAction, QString> Names{
        {MirrorAction::Unchanged, QStringLiteral("unchanged")},
        {MirrorAction::Convert, QStringLiteral("convert")},
        {MirrorAction::Reconvert, QStringLiteral("convert again")},
        {MirrorAction::Retag, QStringLiteral("re-tag")},
        {MirrorAction::Move, QStringLiteral("move")},
        {MirrorAction::Remove, QStringLiteral("remove")},
        {MirrorAction::Fail, QStringLiteral("fail")},
    };
    QStringList lines;
    // The three lists are joined in a fixed order, so expected items must be written with removals
    // first and encodings last: a rename with other encoder options gives "remove" before
    // "convert".
    for (const MirrorItem& item : decision.removals + decision.changes + decision.encodings) {
        // An item without a target is shown by its source. That is how the rows about an
        // unreadable folder and an empty mount come to expect /L/Music/A, not an MP3.
        QString line = Names.value(item.action) + u' ' + (item.target.isEmpty() ? item.source : item.target);
        if (!item.from.isEmpty())
            line += QStringLiteral(" <- ") + item.from;
        if (item.replace)
            line += QStringLiteral(" (replace)");
        // No row expects this suffix, so every expected failure also checks that a reason was
        // given.
        if (item.action == MirrorAction::Fail && item.reason.isEmpty())
            line += QStringLiteral(" without a reason");
        lines.append(line);
    }
    return lines;
}

using Change = std::function<void(MirrorFacts&)>;

} // namespace

// QTest keeps column values in QVariants, which need the metatype of std::function. The macro
// specializes a template of Qt's and so has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Change)

class TestMirrorDecision : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a change to the facts of library() and the items expected afterwards. The
    // changes run later, in decides(), so a lambda that needs the local one has to capture it by
    // value.
    void decides_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("items");
        const QString one = QStringLiteral("/D/Music/A/1.mp3");
        QTest::newRow("nothing changed")
            << Change([](MirrorFacts&) {}) << QStringList{QStringLiteral("unchanged ") + one};
        QTest::newRow("tags edited") << Change([](MirrorFacts& f) {
            f.sources[0].facts.tagDigest = QStringLiteral("edited");
        }) << QStringList{QStringLiteral("re-tag ") + one};
        // The source's digest is still "tags", so the re-tag depends on tagForm() giving these
        // options a text other than the ";id3v2.3;id3v1" in the mark.
        QTest::newRow("ID3v1 made when it held whole Latin-1 fields alone") << Change([one](MirrorFacts& f) {
            Mp3TagOptions tagging = fullTagging();
            tagging.id3v1 = true;
            f.tagForm = tagForm(tagging);
            f.mp3s[one].mark.tagDigest = QStringLiteral("tags;id3v2.3;id3v1");
        }) << QStringList{QStringLiteral("re-tag ") + one};
        // The mark still says m1, and new tags cannot mend old sound, so the MP3 has to be encoded
        // again under its name.
        QTest::newRow("audio changed") << Change([](MirrorFacts& f) {
            f.sources[0].facts.storedMd5 = f.sources[0].audioMd5 = QStringLiteral("m2");
        }) << QStringList{QStringLiteral("convert again ") + one};
        QTest::newRow("encoder options changed")
            << Change([](MirrorFacts& f) { f.settingsKey = QStringLiteral("-V 2"); })
            << QStringList{QStringLiteral("convert again ") + one};
        // The stored MD5 still equals the mark's m1, which settles that the audio is the same
        // although the stat differs.
        QTest::newRow("only the time changed, MD5 stored")
            << Change([](MirrorFacts& f) { f.sources[0].facts.stat = QStringLiteral("restored"); })
            << QStringList{QStringLiteral("unchanged ") + one};
        // audioMd5 is still m1, so nothing is encoded. Without a stored MD5, however, the stat
        // "restored" against the mark's "stat" is enough to have the MP3 tagged again, unlike in
        // the row above.
        QTest::newRow("only the time changed, no MD5 stored") << Change([](MirrorFacts& f) {
            f.sources[0].facts.stat = QStringLiteral("restored");
            f.sources[0].facts.storedMd5.clear();
        }) << QStringList{QStringLiteral("re-tag ") + one};
        QTest::newRow("a new file") << Change([](MirrorFacts& f) {
            f.sources.append(source(QStringLiteral("A/2.flac"), QStringLiteral("m2")));
        }) << QStringList{QStringLiteral("unchanged ") + one, QStringLiteral("convert /D/Music/A/2.mp3")};
        // No MP3 lies at the new name, but the one whose source is Gone carries the same audio
        // MD5, m1. It is moved there instead of the audio being encoded anew.
        QTest::newRow("renamed") << Change([](MirrorFacts& f) {
            f.sources = {source(QStringLiteral("A/1b.flac"), QStringLiteral("m1"))};
            f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].source = Mp3Fact::Source::Gone;
        }) << QStringList{QStringLiteral("move /D/Music/A/1b.mp3 <- ") + one};
        // The old MP3 was made with "-V 5" and "-V 2" is wanted now, so moving it would keep the
        // wrong encoding: it is removed and the source converted.
        QTest::newRow("renamed, other encoder options") << Change([](MirrorFacts& f) {
            f.sources = {source(QStringLiteral("A/1b.flac"), QStringLiteral("m1"))};
            f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].source = Mp3Fact::Source::Gone;
            f.settingsKey = QStringLiteral("-V 2");
        }) << QStringList{QStringLiteral("remove ") + one, QStringLiteral("convert /D/Music/A/1b.mp3")};
        QTest::newRow("deleted") << Change([](MirrorFacts& f) {
            f.sources.clear();
            f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].source = Mp3Fact::Source::Gone;
        }) << QStringList{QStringLiteral("remove ") + one};
        // Removal needs proof that the source is gone. Short of that the MP3 is reported as a
        // failure and no removal is listed.
        QTest::newRow("not found, but not provably gone") << Change([](MirrorFacts& f) {
            f.sources.clear();
            f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].source = Mp3Fact::Source::NotProvablyGone;
        }) << QStringList{QStringLiteral("fail ") + one};
        // The failure names the folder, not the MP3 below it, and it is the only item: the MP3 is
        // neither removed nor reported by itself.
        QTest::newRow("below a folder that cannot be read") << Change([](MirrorFacts& f) {
            f.sources.clear();
            f.unreadable = {{QStringLiteral("/L/Music/A"), QStringLiteral("Permission denied")}};
            f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].source = Mp3Fact::Source::BelowUnreadable;
        }) << QStringList{QStringLiteral("fail /L/Music/A")};
        // Here the folder in the failure comes from the MP3's own mount field, as the list of
        // unreadable folders is empty.
        QTest::newRow("below an empty mount point") << Change([](MirrorFacts& f) {
            f.sources.clear();
            Mp3Fact& mp3 = f.mp3s[QStringLiteral("/D/Music/A/1.mp3")];
            mp3.source = Mp3Fact::Source::OnEmptyMount;
            mp3.mount = QStringLiteral("/L/Music/A");
        }) << QStringList{QStringLiteral("fail /L/Music/A")};
        // The source still wants this name, but the file there is not the copy's own, so the item
        // is a failure and not a conversion over it.
        QTest::newRow("the user's file at the name")
            << Change([](MirrorFacts& f) { f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].ours = false; })
            << QStringList{QStringLiteral("fail ") + one};
        QTest::newRow("a folder at a new file's name") << Change([](MirrorFacts& f) {
            f.sources.append(source(QStringLiteral("A/2.flac"), QStringLiteral("m2")));
            f.sources.last().atName = Standing::Folder;
        }) << QStringList{QStringLiteral("unchanged ") + one, QStringLiteral("fail /D/Music/A/2.mp3")};
        // Unlike the folder in the row above, a reservation does not block the name, and the
        // conversion goes ahead.
        QTest::newRow("a stopped run's reservation at a new file's name") << Change([](MirrorFacts& f) {
            f.sources.append(source(QStringLiteral("A/2.flac"), QStringLiteral("m2")));
            f.sources.last().atName = Standing::Reservation;
        }) << QStringList{QStringLiteral("unchanged ") + one, QStringLiteral("convert /D/Music/A/2.mp3")};
        // On such a disk, looking up One.mp3 finds one.mp3, so the wanted name seems taken by a
        // regular file. It is the very MP3 to be moved, hence a move with replace set and not a
        // failure.
        QTest::newRow("renamed in case only, on a disk that ignores case") << Change([](MirrorFacts& f) {
            f.sources = {source(QStringLiteral("A/One.flac"), QStringLiteral("m1"))};
            f.sources[0].atName = Standing::Regular;
            f.mp3s.clear();
            Mp3Fact mp3 =
                ours(QStringLiteral("A/one.mp3"), QStringLiteral("A/one.flac"), QStringLiteral("m1"));
            mp3.source = Mp3Fact::Source::Gone;
            f.mp3s.insert(QStringLiteral("/D/Music/A/one.mp3"), mp3);
        }) << QStringList{QStringLiteral("move /D/Music/A/One.mp3 <- /D/Music/A/one.mp3 (replace)")};
        // The source is still listed, only with a problem. The single failure shows that its
        // present MP3 is not removed.
        QTest::newRow("unreadable: its MP3 kept") << Change([](MirrorFacts& f) {
            f.sources[0].facts.problem = QStringLiteral("The file is damaged.");
        }) << QStringList{QStringLiteral("fail ") + one};
        QTest::newRow("a new file that cannot be decoded") << Change([](MirrorFacts& f) {
            f.sources.append(source(QStringLiteral("A/2.flac"), QString()));
            f.sources.last().decodeProblem = QStringLiteral("The file is damaged.");
        }) << QStringList{QStringLiteral("unchanged ") + one, QStringLiteral("fail /D/Music/A/2.mp3")};
        // The source kept its name and the mark still names it; only the MP3 name wanted for it
        // differs, A/1_.mp3 instead of A/1?.mp3. That takes a move, though the source is not Gone.
        QTest::newRow("a new name rule") << Change([](MirrorFacts& f) {
            f.sources = {
                source(QStringLiteral("A/1?.flac"), QStringLiteral("m1"), QStringLiteral("A/1_.mp3"))};
            f.mp3s.clear();
            f.mp3s.insert(
                QStringLiteral("/D/Music/A/1?.mp3"),
                ours(QStringLiteral("A/1?.mp3"), QStringLiteral("A/1?.flac"), QStringLiteral("m1")));
        }) << QStringList{QStringLiteral("move /D/Music/A/1_.mp3 <- /D/Music/A/1?.mp3")};
        // Nothing lies below the new folder's name yet. The old MP3 is offered through retired,
        // which is keyed by audio MD5, and the mark's path is set to Old/A/1.mp3 to agree with
        // where that file lies.
        QTest::newRow("the library folder renamed") << Change([](MirrorFacts& f) {
            f.sources = {source(QStringLiteral("A/1.flac"), QStringLiteral("m1"))};
            f.mp3s.clear();
            Mp3Mark mark =
                ours(QStringLiteral("A/1.mp3"), QStringLiteral("A/1.flac"), QStringLiteral("m1")).mark;
            mark.path = QStringLiteral("Old/A/1.mp3");
            f.retired.emplace();
            f.retired->insert(QStringLiteral("m1"), {QStringLiteral("/D/Old/A/1.mp3"), mark});
        }) << QStringList{QStringLiteral("move /D/Music/A/1.mp3 <- /D/Old/A/1.mp3")};
        // With no source wanting the name, a file that is not the copy's own yields no item at
        // all, not even a failure.
        QTest::newRow("another copy's MP3 whose source is gone") << Change([](MirrorFacts& f) {
            f.sources.clear();
            f.mp3s[QStringLiteral("/D/Music/A/1.mp3")].ours = false;
        }) << QStringList{};
    }

    void decides()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, items);
        MirrorFacts facts = library();
        change(facts);
        // Keeps what the row put into retired and otherwise sets an empty hash, so decideMirror
        // sees a search already made. value_or() returns a copy, which is why the old value may be
        // replaced in the same statement.
        facts.retired.emplace(facts.retired.value_or(QMultiHash<QString, std::pair<QString, Mp3Mark>>()));
        QCOMPARE(itemsOf(decideMirror(facts)), items);
    }

    // What can only be encoded asks for the folders of a library folder since renamed, once.
    void asksForRetiredMp3sOnlyToEncode()
    {
        MirrorFacts facts = library();
        // retired is unset here too, but the only MP3 is up to date, so no search is needed.
        QVERIFY(!decideMirror(facts).wantsRetired);
        facts.sources.append(source(QStringLiteral("A/2.flac"), QStringLiteral("m2")));
        QVERIFY(decideMirror(facts).wantsRetired);
        // An empty hash differs from an unset one: it says that the search was made and found
        // nothing. A.2.flac still has to be encoded, yet the question is not asked again.
        facts.retired.emplace();
        QVERIFY(!decideMirror(facts).wantsRetired);
    }
};

// The class is declared in this .cpp file, so the moc output has to be included below it. The
// guiless main needs no display.
QTEST_GUILESS_MAIN(TestMirrorDecision)
#include "TestMirrorDecision.moc"
