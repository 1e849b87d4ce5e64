#pragma once

// The file an MP3 is encoded into before it is known to be whole, and the move that makes it the
// MP3. It lives in the MP3's own folder (so the move is a rename on one file system), under a
// hidden name of its own, ".quenby-<process>-<unique>.mp3.part", that no scan takes for an MP3.
// While its owner runs it is locked; one left behind by a killed run is removed by the next
// conversion into that folder, once no process holds its lock. One implementation per platform.

#include <filesystem>
#include <memory>
#include <string>

enum class PublishOutcome
{
    Published,
    NameTaken, // something already stands at the name; nothing was replaced
    Failed,    // reason says why
};

class TemporaryOutput
{
public:
    // Removes the file unless it was published.
    virtual ~TemporaryOutput() = default;

    // The file's full path, for the encoder to write into.
    virtual const std::filesystem::path& path() const = 0;

    // The file's open read-write descriptor (POSIX), through which the encoder writes and tags
    // are written; nothing reopens the file by name.
    virtual int descriptor() const = 0;

    // After the encoder has closed the file: makes sure the name still leads to the file created
    // here and flushes it to the disk. False, with the system's reason (UTF-8), when either fails;
    // a full disk or a write error of the encoder's that the disk reports late shows here.
    virtual bool flush(std::string& reason) = 0;

    // Moves the file to name. Without replace an existing entry of any kind is never replaced
    // (NameTaken). With replace an existing file or link at name is replaced at once, as a whole
    // (the link itself, never its target); a folder there fails.
    virtual PublishOutcome publish(const std::filesystem::path& name, bool replace, std::string& reason) = 0;
};

// Creates a new, empty temporary file in folder, exclusively. Null, with the system's reason
// (UTF-8), when the folder does not take it (missing, read-only, full).
std::unique_ptr<TemporaryOutput> createTemporaryOutput(const std::filesystem::path& folder,
                                                       std::string& reason);

// Removes the temporary files in folder whose owner is gone. Leaves everything else alone.
void removeAbandonedTemporaryOutputs(const std::filesystem::path& folder);

// True for a file name of the form the temporary files have.
bool isTemporaryOutputName(const std::filesystem::path& fileName);

// A new name of that form for this process (ASCII); unique within the process.
std::string makeTemporaryOutputName(long processId);
