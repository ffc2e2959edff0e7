#pragma once
// File services: the existence test, whole-file read, and the one safe write
// of 8-bit text that every file the program writes goes through (bytes are
// passed through unchanged; UTF-8 text stays UTF-8).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace zelk {

// True only for a normal file: a regular file (or a link to one) whose name
// does not begin with "." (a hidden file). Directories, devices, sockets,
// missing names and the empty name count as missing. The name is taken
// literally: "*" and "?" are ordinary characters.
bool FileExists(const std::string& name);

// The whole content of a file, or why it cannot be opened or read.
Result<std::string> ReadWholeFile(const std::string& name);

// What a name of a folder is, when it is not a regular file of the current
// user's own: a symbolic link (where it points, and whether anything is
// there), another kind of file, or a regular file of another user. Empty
// for a regular file of the user's own and for a missing name.
std::string StrangerFile(const std::string& name);

// ReadWholeFile for a file the program reads on its own initiative from a
// folder that others may write: the name is opened without following a
// symbolic link, and read only when it is a regular file owned by the
// current user; anything else gives an error whose message says what it is
// (StrangerFile's words).
Result<std::string> ReadOwnFile(const std::string& name);

// What a write does when something already has the target's name.
enum class IfExists {
    Replace,  // the new content replaces it
    Keep,     // it stays as it is, whatever it is (a file, a folder, even a
              // link that points nowhere), and nothing is written
};

struct WriteOptions {
    IfExists ifExists = IfExists::Replace;
    // When not empty, the name of the backup generation in the same folder:
    // a write that replaces a regular file whose bytes differ from the new
    // content first keeps that file under this name, in place of the one
    // kept before. The replaced file is hard-linked there (renamed where
    // the file system has no hard links), never copied, so the cost does
    // not grow with its size. Writing the same bytes again leaves the backup
    // alone.
    std::string backup;
    // The file is the user's alone: it gets rw for its owner only (0600),
    // whether it is new or replaces an earlier one.
    bool privateFile = false;
};

enum class Written {
    Created,   // nothing had the name before
    Replaced,  // an earlier file was replaced
    BackedUp,  // an earlier file was replaced and kept under the backup name
    Kept,      // IfExists::Keep found the name taken: nothing was written
};

// Writes `content` to `name` so that a failure or a crash at any moment
// leaves the earlier file or the new one, never a mix: the bytes go to a
// temporary file in the same folder (see RemoveStaleTemporaryFiles for its
// name), which is flushed to disk and then renamed to `name`; the folder is
// flushed after the rename, so that the rename itself survives a power cut.
// A replaced regular file keeps its permission bits; a new file gets rw for
// everyone less the umask (0600 either way with privateFile). The temporary
// file is rw for its owner only until all of it is written and flushed, and
// takes its permission bits just before its rename. A file its owner has made read-only is not
// replaced. On failure the temporary file is removed, the error names the
// file, and the earlier file is as it was; so is the backup, unless the
// failure was the rename of the new file after the backup was made (the
// backup then holds the earlier file, which also keeps its name). When only
// the folder cannot be flushed (an I/O error) the new file is in place but
// the failure is still reported: it may not survive a power cut.
Result<Written> WriteFileAtomic(const std::string& name, const std::string& content,
                                const WriteOptions& options = {});

// The content of a write handed over a piece at a time, so that it need
// never be in memory whole: each call gives the next piece, which stays
// valid until the next call; an empty piece ends the content. A call that
// throws ends the write as a failure would (the temporary file is removed,
// the earlier file stays), and the exception goes on to the caller.
using NextPiece = std::function<std::string_view()>;

// The pieces of a content given whole: all of it, then the end.
inline NextPiece OnePiece(std::string_view content)
{
    return [content, given = false]() mutable -> std::string_view {
        if (given)
            return {};
        given = true;
        return content;
    };
}

// WriteFileAtomic for content given piece by piece.
Result<Written> WriteFileAtomic(const std::string& name, const NextPiece& next, const WriteOptions& options = {});

// Removes, from `dir`, the temporary files that interrupted writes to the
// named files left behind (a write killed before its rename leaves one).
// Only regular files of the current user whose name is exactly that of a
// temporary file of one of `names` (".<name>.XXXXXX", six letters or
// digits) are removed; nothing else is touched. Call it only while no other
// copy of the program can be writing in `dir`. Returns how many were
// removed, or why the folder could not be read.
Result<int> RemoveStaleTemporaryFiles(const std::string& dir, const std::vector<std::string>& names);

// A write beyond the process's file size limit (ulimit -f) raises SIGXFSZ,
// which by default ends the process on the spot. With the signal ignored the
// write fails with EFBIG instead and takes the path of any failed write.
// Called once at the start of each program that saves.
void IgnoreFileSizeSignal();

}  // namespace zelk
