#pragma once
// Output files, all or nothing: the file appears under its name only once it is
// complete. It is written as a temporary file in the same directory and renamed
// into place; on failure, on an exception, or on an interrupt, the temporary
// file is removed.
#include <cstdio>
#include <string>

// Once, before any output: an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// removes the temporary file and then ends the tool as it would have, unless
// it was ignored at start; a file-size limit fails the write (SIGXFSZ ignored).
void GuardOutputsFromSignals();

// A quick look before a long render: false, with a message, when the file
// certainly cannot be written (no such directory, not a directory, not writable, a directory).
bool OutputLooksWritable(const std::string& path, std::string& error);

struct OutputFile {
    std::string path;
    std::string temporary;
    std::FILE* file = nullptr;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // abandons what was not committed
};

// Opens the temporary file, with the permissions a plain create would give.
bool OpenOutput(OutputFile& output, const std::string& path, std::string& error);
// Flushes, closes and renames into place; on failure removes it.
bool CommitOutput(OutputFile& output, std::string& error);
// Closes and removes the temporary file, if any.
void AbandonOutput(OutputFile& output);

// "cannot write 'PATH': WHY", the message of every write failure.
std::string CannotWrite(const std::string& path, const std::string& why);
