#pragma once

// Where the encoder program named at the head of a command line is found: the running
// program's own folder first (where an installation puts it), then the folders of the search
// path. The current folder is not searched unless the search path names it.

#include <filesystem>
#include <vector>

// The running program's folder, then each folder of the search path, in order.
std::vector<std::filesystem::path> programSearchFolders();

// The program to start for name: name itself when it contains a folder, otherwise the first of
// folders that holds a runnable file of that name (on Windows, name + ".exe" when name has no
// extension). Empty when there is none.
std::filesystem::path findProgram(const std::filesystem::path& name,
                                  const std::vector<std::filesystem::path>& folders);
