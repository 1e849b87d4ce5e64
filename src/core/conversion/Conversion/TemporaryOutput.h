#pragma once

// The file an MP3 is encoded into before it is known to be whole, and the move that makes it the
// MP3. It lives in the MP3's own folder (so the move is a rename on one file system), under a
// hidden name of its own, ".quenby-<process>-<host>-<unique>.mp3.part", that no scan takes for an
// MP3. Its owner holds a shared lock on it for its whole life, from its creation until it is
// published or removed, also while the encoder writes it and after the encoder has exited. One
// left behind by a killed run is removed by the next conversion into that folder: only a file of
// that form made on this machine, by this user, that no process holds locked. One implementation
// per platform.
//
// Nothing reopens the file by its name, which another user who may write to the folder could
// point elsewhere: the encoder, the check and the tags work on descriptor(). The move never
// replaces an existing name unless asked to: renameat2(RENAME_NOREPLACE) where the file system
// has it; else a hard link; else (FAT and exFAT through FUSE, SMB, gvfs refuse both) the name is
// reserved with an exclusive create, which never replaces anything, and the file is renamed over
// that reservation once the reservation is seen to be still the empty file made. A record beside
// the temporary file (".quenby-<process>-<host>-<unique>.name", locked while its owner runs) names
// the reservation before it is made and says once it was made: a run killed before the rename
// leaves its empty reservation under the MP3's name, and the next cleanup of the folder removes
// exactly that one, while it is still empty. After a move the folder is flushed, so that the new
// name survives a crash.

#include "platform/Paths/Path.h"
#include "platform/Result/Result.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <string>

enum class PublishOutcome
{
    Published,
    NameTaken, // something already stands at the name; nothing was replaced
};

struct Publication
{
    PublishOutcome outcome = PublishOutcome::Published;
    // Once published, when the folder could not be flushed: a warning for the user that the name
    // may be lost if the system stops now. Empty otherwise.
    QString folderWarning;
};

class TemporaryOutput
{
public:
    // Removes the file unless it was published.
    virtual ~TemporaryOutput() = default;

    // The file's full path in its folder.
    virtual Path path() const = 0;
    // The file's open read-write descriptor (on Windows a C runtime descriptor over the same
    // handle), through which the encoder writes and tags are written. Stays open until this
    // object goes; its file position is ours to move.
    virtual int descriptor() const = 0;
    // The name under which an encoder started with descriptor() passed on (startEncoderProcess)
    // opens this very file, whatever now stands at path(): "/dev/fd/<n>" on Linux; path() on
    // Windows, where nobody can rename or remove the file while it is held open.
    virtual Path encoderPath() const = 0;

    // Once the encoder has been started with descriptor() passed on: descriptor() is -1 until
    // takeBack(), so that nothing of ours reads or writes the file while the encoder writes it
    // (fusefat garbles a file written through one open of it and read through another). The open
    // stays held, with its lock, also after the encoder has exited: it is the very open the
    // encoder inherited, so the file system sees no other.
    virtual void handOver() = 0;
    // Once the encoder has exited: opens the file again, without following a link, and accepts it
    // only when it is the very file created here; the new open is locked before the held one is
    // let go. Fails with the system's reason otherwise.
    virtual Result<> takeBack() = 0;
    // Opens the file again as takeBack() does, and lets go of the open written through so far.
    // fusefat loses writes into a file's last, partly filled cluster, and reads it wrong, through
    // an open that has written or read that cluster, and then refuses writes behind the end it
    // believes in (EPERM); a new open reads and writes it right. So whoever reads back or changes
    // what was written through descriptor() asks for a new one first. Fails with the system's
    // reason otherwise; then descriptor() is -1.
    virtual Result<> reopen() = 0;

    // After the encoder has closed the file: makes sure the name still leads to the file created
    // here and flushes it to the disk. Fails with the system's reason when either fails; a full
    // disk or a write error of the encoder's that the disk reports late shows here.
    virtual Result<> flush() = 0;

    // Moves the file to name. Without replace an existing entry of any kind is never replaced
    // (NameTaken). With replace an existing file or link at name is replaced at once, as a whole
    // (the link itself, never its target); a folder there fails. Once moved, the folder is
    // flushed; when that fails, the publication's folderWarning says so.
    virtual Result<Publication> publish(const Path& name, bool replace) = 0;
};

// Creates a new, empty temporary file in folder, exclusively. Fails with the system's reason when
// the folder does not take it (missing, read-only, full).
Result<std::unique_ptr<TemporaryOutput>> createTemporaryOutput(const Path& folder);

// The first character of fileName that the file system of folder refuses in a name (FAT and exFAT
// refuse ? : " * < > | and \), asked of the folder itself by creating and removing a probe file
// only when fileName holds such a character; 0 when the folder takes them all. The probe's name,
// ".quenby-<process>-<host>-<unique><character>.probe", is one the cleanup recognises, so a probe
// left by a kill goes with the next cleanup.
char refusedNameCharacter(const Path& folder, const QString& fileName);

// Removes what killed runs left in folder: temporary files whose owner is gone, the empty
// reservations their records prove to be theirs, and probe files. Only entries named so that were
// made on this machine by this user, and regular files; everything else is left alone.
void removeAbandonedTemporaryOutputs(const Path& folder);
// The same, once per folder and process: a folder of thousands of files is not read again for
// every MP3 written into it or found up to date there.
void removeAbandonedTemporaryOutputsOnce(const Path& folder);

// What a file name of ours is: a temporary file, a reservation record, a probe.
enum class ScratchKind
{
    None, // not a name of ours
    Temporary,
    Reservation,
    Probe,
};

struct ScratchName
{
    ScratchKind kind = ScratchKind::None;
    long processId = 0;
    bool madeHere = false; // its host part is this machine's
    std::string stem;      // ".quenby-<process>-<host>-<unique>", shared by a file and its record
};

ScratchName parseScratchName(const std::filesystem::path& fileName);

// True for a file name of one of those forms (a temporary file or a companion of one).
bool isTemporaryOutputName(const std::filesystem::path& fileName);

// A new name of the temporary files' form for this process (ASCII); unique within the process.
std::string makeTemporaryOutputName(long processId);

// The companion names of a temporary file's name.
std::string reservationRecordName(const std::string& temporaryName);
std::string probeName(const std::string& temporaryName, char character);

// Eight hexadecimal digits that tell this machine from others sharing a disk. One per platform.
std::string localHostPart();
